/*
 * Batches a panel's widgets into draw calls, clips them and places the result in the render order.
 * The first LateUpdate of a frame serves every listed panel: UpdatePanel brings the widgets up to
 * date, then rebuilds, refills or patches the draw calls, and afterwards the render queues are
 * handed out in list order. Setters mostly just record what changed, in rebuildPending,
 * regionChanged and each draw call's isDirty, and that pass acts on it. Setting matrixFrame or
 * alphaFrame to -1 marks the clip bounds or the alpha as stale within the same frame. The corner
 * and side methods mostly answer in one static array shared by all panels, so a result must be
 * read before the next such call.
 */
#include "Scripts/Kit/Drawing/UIPanel.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Elements/UIElementFrame.h"
#include "Scripts/Kit/Drawing/UIMeshGeometry.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace Kiru
{
namespace
{
using PanelObject = VornaEngine::Object;

// In this level every draw call's sorting order follows its panel's depth.
constexpr const char* kPanelDepthSortedLevel = "Kiru Depth Sorted";
// A graphics device whose version text holds this draws pixel centres on whole coordinates.
constexpr std::u16string_view kHalfPixelDeviceMarker = u"[half-pixel]";

bool PanelLive(VornaEngine::Object* object)
{
    return PanelObject::IsAlive(object);
}

float PanelNow()
{
    return RealTime::GetTime();
}

// A widget's visibility as UIElement::get_isVisible gives it, for a widget in a panel's list: listed
// widgets are enabled and active (they leave the list when disabled or deactivated), so the engine's
// active test is not asked again for each of them every frame.
bool PanelListedWidgetVisible(Kiru::UIElement* w)
{
    return w->m_IsVisibleByPanel && w->m_IsVisibleByAlpha && w->m_IsInFront && w->finalAlpha > 0.001f;
}

// A difference of up to 0.001 counts as none, so float noise does not set off invalidation and
// callbacks.
bool PanelDiffers(float a, float b)
{
    return std::fabs(a - b) > 0.001f;
}

VornaEngine::Vector3 PanelMapPoint(const VornaEngine::Matrix4x4& m, VornaEngine::Vector3 p)
{
    return m.MultiplyPoint3x4(p);
}
}  // namespace

BufferList<UIPanel*>* UIPanel::s_PanelList = nullptr;
dorvan::Array<float>* UIPanel::s_Temp = nullptr;
// Scratch array for corners and sides. GetPanelList creates it, which is why the corner methods
// call that first.
dorvan::Array<VornaEngine::Vector3>* UIPanel::s_Corners = nullptr;
// The frame in which all panels were last updated; -1 matches no frame and lets the next
// LateUpdate run.
int32_t UIPanel::s_LastUpdateFrame = -1;
// One counter for all panels, raised at each fill of a draw call. A widget keeps the number it was
// written under, so an equal number proves that its recorded vertex range belongs to that very
// fill.
int32_t UIPanel::s_FillGeneration = 0;

void UIPanel::Ctor()
{
    UIRectBase::Ctor();
    cullDuringDrag = true;
    padBySoftness = true;
    baseRenderQueue = kFirstRenderQueue;
    m_Alpha = 1.0f;
    // x and y are the centre, z and w the full width and height: this default reaches from -150 to
    // 150 across and from -100 to 100 upwards.
    m_BaseClipRegion = Vector4(0.0f, 0.0f, 300.0f, 200.0f);
    m_ClipSoftness = Vector2(4.0f, 4.0f);
    widgets = BufferList<UIElement*>::New();
    drawCalls = BufferList<UIDrawCall*>::New();
    m_Patches = BufferList<UIElement*>::New();
    worldToPanel = VornaEngine::Matrix4x4::identity();
    shaderClipRange = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    matrixFrame = -1;
    layer = -1;
}

BufferList<UIPanel*>* UIPanel::GetPanelList()
{
    if (s_PanelList == nullptr)
    {
        // The list and both scratch arrays are made together, so one null test covers all three.
        s_PanelList = BufferList<UIPanel*>::New();
        s_Temp = dorvan::NewArrayOf<float>(4);
        s_Corners = dorvan::NewArrayOf<Vector3>(4);
    }
    return s_PanelList;
}

// ---- settings ----

void UIPanel::SortPanelList()
{
    // The list order decides both the order of updates and, in LateUpdate, which panel gets the
    // lower render queues.
    GetPanelList()->SortWith([](UIPanel* a, UIPanel* b) { return CompareFunc(a, b); });
}

void UIPanel::SetDepth(int32_t value)
{
    if (m_Depth == value)
        return;
    m_Depth = value;
    SortPanelList();
}

void UIPanel::SetSortingOrder(int32_t value)
{
    if (m_SortingOrder == value)
        return;
    m_SortingOrder = value;
    // Existing draw calls take the new order at once instead of waiting for the next LateUpdate.
    UpdateDrawCallPlacement();
}

void UIPanel::SetAlpha(float value)
{
    const float a = std::clamp(value, 0.0f, 1.0f);
    // The comparison uses the clamped value, so setting 1.5 on a panel that is already at 1 does
    // nothing.
    if (a == m_Alpha)
        return;
    alphaFrame = -1;
    // This makes UpdateWidgetStates test the visibility of widgets that did not move, which a
    // change of alpha can turn on or off.
    regionChanged = true;
    m_Alpha = a;
    MarkDrawCallsDirty();
}

void UIPanel::SetClipping(int32_t value)
{
    if (m_Clipping == value)
        return;
    regionChanged = true;
    m_Clipping = value;
    // The clip mode decides what GetVisibleSize returns, so bounds already computed in this frame
    // no longer hold.
    matrixFrame = -1;
}

void UIPanel::TouchClipMoveTime()
{
    // The first call stores only 0.001, so placing the region at start hardly counts as a drag.
    // Later calls reach 0.15 seconds ahead: a move at time 10 gives 10.15, and UpdateWidgetStates
    // sees the region as moving until its update time has caught up with that.
    clipMoveTime = clipMoveTime == 0.0f ? 0.001f : PanelNow() + 0.15f;
}

void UIPanel::SetClipOffset(Vector2 value)
{
    if (!PanelDiffers(m_ClipOffset.x, value.x) && !PanelDiffers(m_ClipOffset.y, value.y))
        return;
    m_ClipOffset = value;
    // The region is invalidated before the callback, so a handler that tests visibility gets
    // bounds made from the new offset.
    InvalidateClipRegion();
    if (onClipMoved != nullptr)
        onClipMoved->Invoke(this);
}

void UIPanel::SetBaseClipRegion(Vector4 value)
{
    const Vector4& r = m_BaseClipRegion;
    if (!PanelDiffers(r.x, value.x) && !PanelDiffers(r.y, value.y) && !PanelDiffers(r.z, value.z) &&
        !PanelDiffers(r.w, value.w))
        return;
    regionChanged = true;
    TouchClipMoveTime();
    m_BaseClipRegion = value;
    // The stamp is dropped before the scroll view and the handler run, as either may ask for the
    // clip bounds within this frame.
    matrixFrame = -1;
    if (UIScrollView* sv = GetCachedGameObject()->GetComponent<UIScrollView>(); PanelLive(sv))
        sv->UpdatePosition();
    if (onClipMoved != nullptr)
        onClipMoved->Invoke(this);
}

void UIPanel::SetClipSoftness(Vector2 value)
{
    // The cached clip bounds do not contain the softness, and ComputeConstrainOffset reads it on
    // each call, so no stale mark is needed here.
    if (m_ClipSoftness != value)
        m_ClipSoftness = value;
}

VornaEngine::Vector4 UIPanel::GetFinalClipRegion()
{
    const Vector2 size = GetVisibleSize();
    // A base region (10, 20, 300, 200) with offset (5, -5) gives (15, 15, 300, 200). Without
    // clipping the base region and offset are ignored and the result is the screen size around the
    // origin.
    if (m_Clipping != None)
        return Vector4(m_BaseClipRegion.x + m_ClipOffset.x, m_BaseClipRegion.y + m_ClipOffset.y, size.x, size.y);
    return Vector4(0.0f, 0.0f, size.x, size.y);
}

int32_t UIPanel::GetClipCount()
{
    int32_t count = 0;
    for (UIPanel* p = this; p != nullptr; p = p->m_ParentPanel)
    {
        // Only Soft panels count; ConstrainOnly limits where content may be moved and hides
        // nothing.
        if (p->m_Clipping == Soft)
            ++count;
        // A panel linked to itself would keep this loop going for ever. FindParentPanel clears
        // such a link, and this stops the walk should one still be met.
        if (p->m_ParentPanel == p)
            break;
    }
    return count;
}

bool UIPanel::GetIsOrthoUI()
{
    VornaEngine::Camera* camera = GetAnchorCamera();
    return PanelLive(camera) && camera->GetOrthographic();
}

VornaEngine::Vector3 UIPanel::GetHalfPixelShift()
{
    if (m_HalfPixel && GetIsOrthoUI())
    {
        const Vector2 size = GetScaledScreenSize();
        // A scaled height of 500 and an orthographic size of 1 give 0.002, so the shift is
        // (-0.002, 0.002, 0): to the left and up.
        const float m = 1.0f / size.y / GetAnchorCamera()->GetOrthographicSize();
        return Vector3(-m, m, 0.0f);
    }
    return Vector3(0.0f, 0.0f, 0.0f);
}

VornaEngine::Vector2 UIPanel::GetVisibleSize()
{
    if (m_Clipping != None)
        return Vector2(m_BaseClipRegion.z, m_BaseClipRegion.w);
    return KiruTools::GetScreenSize();
}

// Under a root, in the root's units: the screen size times the root's pixel-size factor for the screen height.
VornaEngine::Vector2 UIPanel::GetScaledScreenSize()
{
    const Vector2 size = KiruTools::GetScreenSize();
    UIRootScaler* root = GetRoot();
    if (!PanelLive(root))
        return size;
    // The factor is asked for a whole number of pixels, hence the rounding. A 1920 by 1080 screen
    // with factor 0.5 becomes 960 by 540.
    const float factor = root->PixelSizeFactorFor(static_cast<int32_t>(std::nearbyint(size.y)));
    return Vector2(size.x * factor, size.y * factor);
}

// ---- corners and sides ----

dorvan::Array<VornaEngine::Vector3>* UIPanel::GetLocalCorners()
{
    // Called for its side effect: it makes sure s_Corners exists before its data pointer is taken.
    GetPanelList();
    Vector3* c = s_Corners->Data();
    if (m_Clipping != None)
    {
        // Corners run from bottom left through top left and top right to bottom right. With the
        // default region and no offset they are (-150, -100), (-150, 100), (150, 100) and (150,
        // -100).
        const float x0 = m_ClipOffset.x + m_BaseClipRegion.x - 0.5f * m_BaseClipRegion.z;
        const float y0 = m_ClipOffset.y + m_BaseClipRegion.y - 0.5f * m_BaseClipRegion.w;
        const float x1 = x0 + m_BaseClipRegion.z;
        const float y1 = y0 + m_BaseClipRegion.w;
        c[0] = Vector3(x0, y0, 0.0f);
        c[1] = Vector3(x0, y1, 0.0f);
        c[2] = Vector3(x1, y1, 0.0f);
        c[3] = Vector3(x1, y0, 0.0f);
        return s_Corners;
    }
    // The call fills s_Corners, the array c already points into, so the loop converts it in place.
    // The two corner methods call each other, but on opposite sides of the clipping test, so the
    // calls do not go round in a circle.
    GetWorldCorners();
    Transform* t = GetCachedTransform();
    for (int i = 0; i < 4; ++i)
        c[i] = t->InverseTransformPoint(c[i]);
    return s_Corners;
}

dorvan::Array<VornaEngine::Vector3>* UIPanel::GetWorldCorners()
{
    if (m_Clipping != None)
    {
        // The local corners land in s_Corners and are turned into world space where they lie.
        GetLocalCorners();
        Transform* t = GetCachedTransform();
        for (int i = 0; i < 4; ++i)
            s_Corners->Data()[i] = t->TransformPoint(s_Corners->Data()[i]);
        return s_Corners;
    }
    GetPanelList();
    VornaEngine::Camera* camera = GetAnchorCamera();
    if (PanelLive(camera))
    {
        dorvan::Array<Vector3>* corners = KiruTools::GetWorldCorners(camera, GetCameraRayDistance(), nullptr);
        // Copied, so that this path also answers in s_Corners, where GetLocalCorners goes on to
        // convert the points.
        std::copy(corners->Data(), corners->Data() + 4, s_Corners->Data());
        return s_Corners;
    }
    // With no live camera the rectangle is the screen size around the origin: 800 by 600 runs from
    // -400 to 400 and from -300 to 300. The panel's position is added only when offsetByPosition
    // asks for it.
    const Vector2 size = GetVisibleSize();
    const float x0 = -0.5f * size.x, y0 = -0.5f * size.y, x1 = 0.5f * size.x, y1 = 0.5f * size.y;
    Vector3* c = s_Corners->Data();
    c[0] = Vector3(x0, y0, 0.0f);
    c[1] = Vector3(x0, y1, 0.0f);
    c[2] = Vector3(x1, y1, 0.0f);
    c[3] = Vector3(x1, y0, 0.0f);
    if (offsetByPosition)
    {
        const Vector3 p = GetCachedTransform()->GetPosition();
        for (int i = 0; i < 4; ++i)
            c[i] = Vector3(c[i].x + p.x, c[i].y + p.y, c[i].z + p.z);
    }
    return s_Corners;
}

dorvan::Array<VornaEngine::Vector3>* UIPanel::GetSides(Transform* relativeTo)
{
    GetPanelList();
    Transform* t = GetCachedTransform();
    if (m_Clipping != None)
    {
        const float x0 = m_ClipOffset.x + m_BaseClipRegion.x - 0.5f * m_BaseClipRegion.z;
        const float y0 = m_ClipOffset.y + m_BaseClipRegion.y - 0.5f * m_BaseClipRegion.w;
        const float x1 = x0 + m_BaseClipRegion.z;
        const float y1 = y0 + m_BaseClipRegion.w;
        const float hx = (x0 + x1) * 0.5f, hy = (y0 + y1) * 0.5f;
        Vector3* c = s_Corners->Data();
        // The midpoints come in the order left, top, right, bottom. OnAnchor depends on this order
        // when it reads x from entries 0 and 2 and y from entries 3 and 1.
        c[0] = t->TransformPoint(x0, hy, 0.0f);
        c[1] = t->TransformPoint(hx, y1, 0.0f);
        c[2] = t->TransformPoint(x1, hy, 0.0f);
        c[3] = t->TransformPoint(hx, y0, 0.0f);
        // Without a live reference transform the points stay in world space.
        if (PanelLive(relativeTo))
            for (int i = 0; i < 4; ++i)
                c[i] = relativeTo->InverseTransformPoint(c[i]);
        return s_Corners;
    }
    VornaEngine::Camera* camera = GetAnchorCamera();
    if (PanelLive(camera) && offsetByPosition)
    {
        dorvan::Array<Vector3>* sides = KiruTools::GetSides(camera, GetCameraRayDistance(), nullptr);
        const Vector3 p = t->GetPosition();
        Vector3* c = s_Corners->Data();
        for (int i = 0; i < 4; ++i)
        {
            const Vector3 s = sides->Data()[i];
            // The panel's position is a world-space value, so it has to be added before the point
            // is converted; the other order would be wrong under a rotated or scaled reference.
            c[i] = Vector3(s.x + p.x, s.y + p.y, s.z + p.z);
            if (PanelLive(relativeTo))
                c[i] = relativeTo->InverseTransformPoint(c[i]);
        }
        return s_Corners;
    }
    return UIRectBase::GetSides(relativeTo);
}

// ---- alpha, rectangle, anchoring ----

void UIPanel::Invalidate(bool includeChildren)
{
    // The stamp goes first, so that finalAlpha is already marked stale while the base class passes
    // the invalidation on.
    alphaFrame = -1;
    UIRectBase::Invalidate(includeChildren);
}

float UIPanel::UpdateFinalAlpha(int32_t frame)
{
    alphaFrame = frame;
    UIRectBase* p = GetParent();
    // Alpha multiplies down the chain: a parent at 0.5 and this panel at 0.5 give 0.25. Without a
    // live parent the panel's own alpha stands alone.
    finalAlpha = PanelLive(p) ? p->CalculateFinalAlpha(frame) * m_Alpha : m_Alpha;
    return finalAlpha;
}

void UIPanel::SetRect(float x, float y, float width, float height)
{
    // The size is rounded to the nearest whole number, then down to an even one, and is at least
    // 2: 101.6 becomes 102, 101.2 becomes 100 and 0.4 becomes 2. An even size has a whole half, so
    // edges measured from a whole centre are whole too.
    const int32_t w = std::max(2, static_cast<int32_t>(std::floor(width + 0.5f)) & ~1);
    const int32_t h = std::max(2, static_cast<int32_t>(std::floor(height + 0.5f)) & ~1);
    const float px = std::floor(x + 0.5f);
    const float py = std::floor(y + 0.5f);
    SetBaseClipRegion(Vector4(px, py, static_cast<float>(w), static_cast<float>(h)));
    // OnAnchor derives the region from the anchors and would overwrite the one just set, so the
    // anchors with a live target are given the new rectangle as well.
    if (GetIsAnchored())
    {
        Transform* parent = GetCachedTransform()->GetParent();
        if (PanelLive(leftAnchor->target))
            leftAnchor->SetHorizontal(parent, x);
        if (PanelLive(rightAnchor->target))
            rightAnchor->SetHorizontal(parent, x + width);
        if (PanelLive(bottomAnchor->target))
            bottomAnchor->SetVertical(parent, y);
        if (PanelLive(topAnchor->target))
            topAnchor->SetVertical(parent, y + height);
    }
}

void UIPanel::OnAnchor()
{
    // An unclipped panel takes its size from the screen, so there is no region for the anchors to
    // drive.
    if (m_Clipping == None)
        return;
    Transform* t = GetCachedTransform();
    Transform* parent = t->GetParent();
    const Vector2 size = GetVisibleSize();
    const Vector3 offset = t->GetLocalPosition();
    auto side = [](float low, float high, UIAnchorPoint* a) {
        // The relative part picks a point between the two sides and the absolute part adds units
        // to it. Between -200 and 200, relative 0.25 and absolute 10 give -150 + 50 + 10 = -90.
        return low * (1.0f - a->relative) + high * a->relative + static_cast<float>(a->absolute);
    };
    float lt, rt, bt, tt;
    // With one target for all four anchors its sides are fetched once instead of four times.
    if (leftAnchor->target == bottomAnchor->target && leftAnchor->target == rightAnchor->target &&
        leftAnchor->target == topAnchor->target)
    {
        if (dorvan::Array<Vector3>* sides = leftAnchor->GetSides(parent))
        {
            const Vector3* s = sides->Data();
            lt = side(s[0].x, s[2].x, leftAnchor);
            rt = side(s[0].x, s[2].x, rightAnchor);
            bt = side(s[3].y, s[1].y, bottomAnchor);
            tt = side(s[3].y, s[1].y, topAnchor);
        }
        else
        {
            // A target that has no sides is treated as a point, so the relative parts drop out and
            // only the absolute distances count.
            const Vector3 p = GetLocalPos(leftAnchor, parent);
            lt = p.x + static_cast<float>(leftAnchor->absolute);
            rt = p.x + static_cast<float>(rightAnchor->absolute);
            bt = p.y + static_cast<float>(bottomAnchor->absolute);
            tt = p.y + static_cast<float>(topAnchor->absolute);
        }
    }
    else
    {
        auto horizontal = [&](UIAnchorPoint* a, float fallback) {
            // Each side is tested by itself, so a panel may be anchored on some sides and take the
            // fallback for the others.
            if (!PanelLive(a->target))
                return fallback;
            if (dorvan::Array<Vector3>* sides = a->GetSides(parent))
                return side(sides->Data()[0].x, sides->Data()[2].x, a);
            return GetLocalPos(a, parent).x + static_cast<float>(a->absolute);
        };
        auto vertical = [&](UIAnchorPoint* a, float fallback) {
            if (!PanelLive(a->target))
                return fallback;
            if (dorvan::Array<Vector3>* sides = a->GetSides(parent))
                return side(sides->Data()[3].y, sides->Data()[1].y, a);
            return GetLocalPos(a, parent).y + static_cast<float>(a->absolute);
        };
        lt = horizontal(leftAnchor, m_BaseClipRegion.x - 0.5f * size.x);
        rt = horizontal(rightAnchor, m_BaseClipRegion.x + 0.5f * size.x);
        bt = vertical(bottomAnchor, m_BaseClipRegion.y - 0.5f * size.y);
        tt = vertical(topAnchor, m_BaseClipRegion.y + 0.5f * size.y);
    }
    // The edges were found in the parent's space, while the base region is stored relative to the
    // panel and without the clip offset. An edge at 100 with the panel at 30 and a clip offset of
    // 20 is stored as 50.
    lt -= offset.x + m_ClipOffset.x;
    rt -= offset.x + m_ClipOffset.x;
    bt -= offset.y + m_ClipOffset.y;
    tt -= offset.y + m_ClipOffset.y;
    const float cx = VornaEngine::Mathf::Lerp(lt, rt, 0.5f);
    const float cy = VornaEngine::Mathf::Lerp(bt, tt, 0.5f);
    // Crossed or touching edges would give a negative or empty region, so the width is held at 2
    // or at the softness, whichever is larger: edges 10 and 5 with softness 4 give 4.
    const float w = std::max(rt - lt, std::max(2.0f, m_ClipSoftness.x));
    const float h = std::max(tt - bt, std::max(2.0f, m_ClipSoftness.y));
    // Anchors that yield the same region end here without further work, because the setter returns
    // early on an unchanged value.
    SetBaseClipRegion(Vector4(cx, cy, w, h));
}

// ---- clip bounds and visibility ----

void UIPanel::UpdateClipBounds()
{
    const int32_t frame = VornaEngine::Time::GetFrameCount();
    // The matrix and bounds are computed once per frame. Code that changes the region must reset
    // matrixFrame, or later tests in the same frame go on using the old bounds.
    if (matrixFrame == frame)
        return;
    matrixFrame = frame;
    worldToPanel = GetCachedTransform()->GetWorldToLocalMatrix();
    const Vector2 half(GetVisibleSize().x * 0.5f, GetVisibleSize().y * 0.5f);
    const float cx = m_ClipOffset.x + m_BaseClipRegion.x;
    const float cy = m_ClipOffset.y + m_BaseClipRegion.y;
    // The bounds are in the panel's own space, which is why points pass through worldToPanel
    // before they are compared.
    clipMin = Vector2(cx - half.x, cy - half.y);
    clipMax = Vector2(cx + half.x, cy + half.y);
}

bool UIPanel::IsVisible(Vector3 a, Vector3 b, Vector3 c, Vector3 d)
{
    UpdateClipBounds();
    const Vector3 p[4] = {PanelMapPoint(worldToPanel, a), PanelMapPoint(worldToPanel, b),
                          PanelMapPoint(worldToPanel, c), PanelMapPoint(worldToPanel, d)};
    // The test uses the box around the four mapped points, so a rotated quad may count as visible
    // when just a corner of its box reaches into the region.
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i)
    {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    // Touching counts as inside: with clipMax.x at 150, a left edge at 150 is visible and one at
    // 150.5 is not.
    return !(maxX < clipMin.x || maxY < clipMin.y || minX > clipMax.x || minY > clipMax.y);
}

bool UIPanel::IsVisible(Vector3 worldPos)
{
    if (m_Alpha < 0.001f)
        return false;
    // These two modes do not cut anything off, so only the panel's own alpha, tested above, can
    // hide a point.
    if (m_Clipping == None || m_Clipping == ConstrainOnly)
        return true;
    UpdateClipBounds();
    const Vector3 p = PanelMapPoint(worldToPanel, worldPos);
    return !(p.x < clipMin.x || p.y < clipMin.y || p.x > clipMax.x || p.y > clipMax.y);
}

bool UIPanel::IsVisible(UIElement* widget)
{
    dorvan::NullCheck(widget);
    Vector3 corners[4];
    bool fetched = false;
    for (UIPanel* p = this; p != nullptr; p = p->m_ParentPanel)
    {
        // A panel that does not cut its content is passed over, unless the widget itself asks to
        // be hidden outside the panel's area.
        if ((p->m_Clipping == None || p->m_Clipping == ConstrainOnly) && !widget->hideWhenClipped)
            continue;
        // The corners are fetched at the first panel that needs them and reused up the chain. They
        // are kept in world space because each panel maps them with its own matrix.
        if (!fetched)
        {
            dorvan::Array<Vector3>* world = widget->GetWorldCorners();
            std::copy(world->Data(), world->Data() + 4, corners);
            fetched = true;
        }
        // One panel that misses the widget is enough to hide it, however many others contain it.
        if (!p->IsVisible(corners[0], corners[1], corners[2], corners[3]))
            return false;
    }
    return true;
}

bool UIPanel::ClipsWidget(UIElement* widget)
{
    if (widget == nullptr || widget->panel == nullptr)
        return false;
    for (UIPanel* p = this; p != nullptr; p = p->m_ParentPanel)
    {
        // The walk starts here and goes up to the widget's own panel. It gives up at a panel
        // without cumulative clipping, and the widget then counts as not clipped by this one.
        if (p == widget->panel)
            return true;
        if (!p->GetHasCumulativeClipping())
            return false;
    }
    return false;
}

void UIPanel::InvalidateClipRegion()
{
    regionChanged = true;
    matrixFrame = -1;
    TouchClipMoveTime();
    BufferList<UIPanel*>* list = GetPanelList();
    for (int32_t i = 0; i < list->count; ++i)
    {
        UIPanel* other = (*list)[i];
        // Child panels move or clip along with this one, so their bounds are stale too, and the
        // recursion reaches their children in turn. The test against this panel itself prevents an
        // endless recursion.
        if (other != this && other->m_ParentPanel == this)
            other->InvalidateClipRegion();
    }
}

VornaEngine::Vector3 UIPanel::ComputeConstrainOffset(Vector2 min, Vector2 max)
{
    const Vector4 r = GetFinalClipRegion();
    Vector2 areaMin(r.x - r.z * 0.5f, r.y - r.w * 0.5f);
    Vector2 areaMax(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    if (padBySoftness && m_Clipping == Soft)
    {
        // The soft border is taken off on each side: a region of width 300 around 0 with softness
        // 4 leaves -146 to 146, so constrained content stays clear of the faded edge.
        areaMin = Vector2(areaMin.x + m_ClipSoftness.x, areaMin.y + m_ClipSoftness.y);
        areaMax = Vector2(areaMax.x - m_ClipSoftness.x, areaMax.y - m_ClipSoftness.y);
    }
    const Vector2 offset = KiruMathUtil::ConstrainRect(min, max, areaMin, areaMax);
    return Vector3(offset.x, offset.y, 0.0f);
}

bool UIPanel::ConstrainToClip(Transform* target, VornaEngine::Bounds& bounds, bool immediate)
{
    if (!VornaEngine::Object::IsAlive(target))
        return false;
    const Vector3 bmin = bounds.min();
    const Vector3 bmax = bounds.max();
    // The bounds must be given in this panel's space, the space of the clip region they are
    // compared with.
    const Vector3 offset = ComputeConstrainOffset(Vector2(bmin.x, bmin.y), Vector2(bmax.x, bmax.y));
    // No offset means the content already fits. False therefore tells the caller that nothing was
    // moved, not that something failed.
    if (!(Vector3::SqrMagnitude(offset) > 0.0f))
        return false;
    if (immediate)
    {
        target->SetLocalPosition(target->GetLocalPosition() + offset);
        // The caller's bounds move along with the target, so they can be used again without being
        // measured anew. The spring path leaves them alone, as the target has not moved yet.
        bounds.center = bounds.center + offset;
        SpringPosition* sp = target->GetGameObject()->GetComponent<SpringPosition>();
        if (VornaEngine::Object::IsAlive(sp))
            sp->SetEnabled(false);
    }
    else
    {
        // The goal is a local position, so the spring must not work in world space, and ignoring
        // the time scale lets it finish while game time is stopped or slowed.
        SpringPosition* sp = SpringPosition::Begin(target->GetGameObject(), target->GetLocalPosition() + offset, 13.0f);
        sp->worldSpace = false;
        sp->ignoreTimeScale = true;
    }
    return true;
}

bool UIPanel::ConstrainToClip(Transform* target, bool immediate)
{
    if (!VornaEngine::Object::IsAlive(target))
        return false;
    // Measured relative to this panel, which the other overload requires.
    VornaEngine::Bounds bounds = KiruMathUtil::CalculateRelativeWidgetBounds(GetCachedTransform(), target, false);
    return ConstrainToClip(target, bounds, immediate);
}

// ---- the shared list ----

UIPanel* UIPanel::Find(Transform* trans, bool createIfMissing, int32_t layer)
{
    if (!PanelLive(trans))
        return nullptr;
    UIPanel* panel = KiruTools::FindInParents<UIPanel>(trans);
    // A panel is created only when the search up the hierarchy found none and the caller allows
    // it; otherwise the result may be no panel at all.
    if (!VornaEngine::Object::IsAlive(panel) && createIfMissing)
        panel = KiruTools::CreateUI(trans, false, layer);
    return panel;
}

int32_t UIPanel::GetNextFreeDepth()
{
    BufferList<UIPanel*>* list = GetPanelList();
    if (list->count == 0)
        return 0;
    int32_t highest = INT_MIN;
    for (int32_t i = 0; i < list->count; ++i)
        highest = std::max(highest, (*list)[i]->m_Depth);
    // Depths 0 and 3 give 4. At the largest integer the value is returned as it is, since adding
    // one would overflow.
    return highest == INT_MAX ? highest : highest + 1;
}

int32_t UIPanel::CompareFunc(UIPanel* a, UIPanel* b)
{
    if (a == b || a == nullptr || b == nullptr)
        return 0;
    if (a->m_Depth < b->m_Depth)
        return -1;
    if (a->m_Depth > b->m_Depth)
        return 1;
    // Equal depths are settled by instance ID, so two different panels do not tie and their order
    // does not change from one sort to the next.
    return a->GetInstanceID() < b->GetInstanceID() ? -1 : 1;
}

// ---- widgets and draw calls ----

void UIPanel::AddWidget(UIElement* w)
{
    scrollSyncPending = true;
    if (widgets->count == 0)
        widgets->Add(w);
    else if (sortPending)
    {
        // With a sort outstanding the list order cannot be relied on to find a place, so the
        // widget is appended and the whole list sorted.
        widgets->Add(w);
        SortWidgets();
    }
    else if (UIElement::PanelCompareFunc(w, (*widgets)[0]) == -1)
        widgets->Insert(0, w);
    else
    {
        // The scan runs from the end, which is short when widgets arrive in rising order. If w
        // sorts before only the last of three widgets, i stops at 1 and w goes in at index 2. The
        // test against the first widget above means that the scan finds a stopping place.
        int32_t i = widgets->count;
        while (i > 0)
        {
            --i;
            if (UIElement::PanelCompareFunc(w, (*widgets)[i]) == -1)
                continue;
            break;
        }
        // Right after the last widget that w does not sort before.
        widgets->Insert(i + 1, w);
    }
    // The widget tries to enter an existing draw call at once; where none suits it, this sets
    // rebuildPending instead.
    JoinDrawCall(w);
}

void UIPanel::RemoveWidget(UIElement* w)
{
    if (!widgets->Remove(w) || w->drawCall == nullptr)
        return;
    UIDrawCall* dc = w->drawCall;
    // A widget at either end of the draw call's depth range may have been the one that set that
    // limit, so the ranges are worked out again by a rebuild. One from the middle needs only a
    // refill.
    if (w->GetDepth() == dc->depthStart || w->GetDepth() == dc->depthEnd)
        rebuildPending = true;
    dc->isDirty = true;
    w->drawCall = nullptr;
}

void UIPanel::SortWidgets()
{
    sortPending = false;
    widgets->SortWith([](UIElement* a, UIElement* b) { return UIElement::PanelCompareFunc(a, b); });
}

void UIPanel::MarkDrawCallsDirty()
{
    // Marking leaves the draw calls and their order as they are; each is just filled again from
    // its widgets in the next update.
    for (int32_t i = 0; i < drawCalls->count; ++i)
        if (UIDrawCall* dc = (*drawCalls)[i])
            dc->isDirty = true;
    Invalidate(true);
}

void UIPanel::Refresh()
{
    rebuildPending = true;
    // Without this reset LateUpdate would return at once if it had already run in this frame.
    // Calling it on one panel is enough, as it updates the whole list.
    s_LastUpdateFrame = -1;
    BufferList<UIPanel*>* list = GetPanelList();
    if (list->count > 0)
        (*list)[0]->LateUpdate();
}

UIDrawCall* UIPanel::JoinDrawCall(UIElement* w)
{
    VornaEngine::Material* m = w->GetMaterial();
    VornaEngine::Texture* t = w->GetMainTexture();
    const int32_t d = w->GetDepth();
    for (int32_t i = 0; i < drawCalls->count; ++i)
    {
        UIDrawCall* dc = (*drawCalls)[i];
        // A draw call may take depths from just after its predecessor to just before its
        // successor; the first and last are open at their outer ends. For ranges 0 to 3, 5 to 8
        // and 10 to 12, the middle one accepts 4 to 9. Depth 4 also fits the first, which is
        // tested earlier and decides the matter.
        const int32_t low = i == 0 ? INT_MIN : (*drawCalls)[i - 1]->depthEnd + 1;
        const int32_t high = i + 1 == drawCalls->count ? INT_MAX : (*drawCalls)[i + 1]->depthStart - 1;
        if (d < low || d > high)
            continue;
        if (dc->GetBaseMaterial() == m && dc->GetMainTexture() == t)
        {
            // An invisible widget needs neither a place nor a rebuild. UpdateWidgetStates tries
            // again when the widget reports changed geometry.
            if (!w->GetIsVisible())
                return nullptr;
            w->drawCall = dc;
            // A widget that has no vertices yet adds nothing to the mesh, so there is no reason to
            // refill.
            if (w->GetHasVertices())
                dc->isDirty = true;
            return dc;
        }
        // The depth falls to a draw call with another material or texture. That one would have to
        // be split to keep the drawing order, which only a full rebuild does.
        rebuildPending = true;
        return nullptr;
    }
    rebuildPending = true;
    return nullptr;
}

namespace
{
// Widgets and their transforms lie anywhere in the managed heap, and a frame in which nothing changed
// reads little more of each than its first loads: asking for the fields of widgets a few places ahead,
// and then for their transforms, overlaps those cache misses.
inline __attribute__((always_inline)) void PrefetchWidgets(UIElement* const* list, int32_t i, int32_t count)
{
    constexpr int32_t kWidgetsAhead = 8;
    constexpr int32_t kTransformsAhead = 4;
    constexpr int32_t kEngineTransformsAhead = 2;
    // The last few widgets go without: one bound serves all three looks ahead.
    if (i + kWidgetsAhead >= count)
        return;
    if (UIElement* ahead = list[i + kWidgetsAhead])
    {
        __builtin_prefetch(&ahead->m_Transform);
        __builtin_prefetch(&ahead->m_Color);
    }
    if (UIElement* ahead = list[i + kTransformsAhead]; ahead != nullptr && ahead->m_Transform != nullptr)
        __builtin_prefetch(ahead->m_Transform);
    // The engine transforms behind the managed ones asked for before (only a hint: the pointer is not
    // followed here).
    if (UIElement* ahead = list[i + kEngineTransformsAhead]; ahead != nullptr && ahead->m_Transform != nullptr)
        __builtin_prefetch(ahead->m_Transform->m_CachedPtr);
}
}  // namespace

void UIPanel::UpdateWidgetStates()
{
    // With cullDuringDrag off, widgets are kept visible while the region moves, so those scrolled
    // into view are already in the mesh. The comparison needs the lastUpdateTime that UpdatePanel
    // sets before calling this.
    const bool fv = !cullDuringDrag && clipMoveTime > lastUpdateTime;
    if (fv != forceVisible)
    {
        forceVisible = fv;
        // Entering or leaving the forced state changes the answer for widgets that did not move,
        // so they are all tested again.
        regionChanged = true;
    }
    // The count walks up the parent chain and is the same for all widgets here, so it is taken
    // once before the loop.
    const bool clipped = GetClipCount() != 0;
    bool changed = false;
    const int32_t frame = VornaEngine::Time::GetFrameCount();
    for (int32_t i = 0; i < widgets->count; ++i)
    {
        PrefetchWidgets(widgets->items->Data(), i, widgets->count);
        // A widget leaves its panel's list when it is disabled or destroyed (UIElement::RemoveFromPanel),
        // so a listed widget of this panel is an enabled one.
        UIElement* w = (*widgets)[i];
        if (w == nullptr || w->panel != this)
            continue;
        // TransformStep stands first so that it runs for each widget; the other way round a
        // changed region would skip it.
        if (w->TransformStep(frame) || regionChanged)
        {
            const bool byAlpha = fv || w->CalculateCumulativeAlpha(frame) > 0.001f;
            // The corner test is left out when no Soft panel lies in the chain and the widget does
            // not ask to be hidden outside the area.
            const bool byPanel = fv || ((!clipped && !w->hideWhenClipped) ? true : IsVisible(w));
            w->UpdateVisibility(byAlpha, byPanel);
        }
        // The geometry comes after the visibility, so it works with this frame's answer.
        if (w->GeometryStep(frame))
        {
            changed = true;
            // A pending rebuild writes the widgets again anyway. JoinDrawCall below may request
            // one in the middle of this loop, after which the remaining widgets are spared this
            // work.
            if (!rebuildPending)
            {
                if (w->drawCall != nullptr)
                {
                    if (!QueuePatch(w))
                        w->drawCall->isDirty = true;
                }
                else
                    JoinDrawCall(w);
            }
        }
    }
    if (changed && onGeometryChanged != nullptr)
        onGeometryChanged->Invoke();
    // Reset only after the loop, because each widget in it reads the flag.
    regionChanged = false;
}

void UIPanel::WriteWidget(UIElement* w, UIDrawCall* dc)
{
    // Callbacks gather here until the draw call is finished; whoever ends the fill must hand them
    // over or drop them, or they would carry on into the next draw call.
    if (w->m_OnRender != nullptr)
        renderCallbacks = dorvan::Combine(renderCallbacks, w->m_OnRender);
    const int32_t start = dc->verts->count;
    if (writeNormals)
        w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, dc->norms, dc->tans);
    else
        w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, nullptr, nullptr);
    w->m_FillGeneration = dc->m_FillGeneration;
    // The range is remembered so that PatchDrawCall can overwrite just this widget later. Four
    // vertices written after eight give start 8 and count 4.
    w->m_FillStart = start;
    w->m_FillCount = dc->verts->count - start;
}

// A widget can be rewritten in place when its draw call is not to be refilled anyway, the mesh holds that
// draw call's last fill with the widget in it, and the widget is still drawn with as many vertices.
bool UIPanel::QueuePatch(UIElement* w)
{
    UIDrawCall* dc = w->drawCall;
    // Normals rule out a patch because PatchDrawCall rewinds only the vertex, coordinate and
    // colour lists. A filled count of 0 or less means there is no uploaded fill to write over.
    if (dc->isDirty || writeNormals || dc->m_FilledVertices <= 0 || w->m_FillGeneration != dc->m_FillGeneration ||
        w->m_FillCount == 0 || !PanelListedWidgetVisible(w))
        return false;
    UIMeshGeometry* g = w->geometry;
    if (g == nullptr || g->transformedVerts == nullptr || g->transformedVerts->count != w->m_FillCount)
        return false;
    m_Patches->Add(w);
    // The count tells UpdatePanel which draw calls have work in the shared patch list without
    // searching it.
    ++dc->m_PatchCount;
    return true;
}

// The draw call's lists still hold its last fill (a fill only resets their counts); each queued widget
// writes itself over its own range. Anything unexpected (a widget gone from the draw call, a different
// vertex count) refills the draw call as before.
bool UIPanel::PatchDrawCall(UIDrawCall* dc)
{
    dc->m_PatchCount = 0;
    const int32_t n = dc->m_FilledVertices;
    // Kept between calls so that their memory is reused; they hold the old values of one widget at
    // a time for the comparison below.
    static thread_local std::vector<Vector3> s_OldVerts;
    static thread_local std::vector<Vector2> s_OldUvs;
    static thread_local std::vector<VornaEngine::Color32> s_OldCols;
    bool positions = false, coords = false, colours = false, fits = true;
    for (int32_t i = 0; i < m_Patches->count && fits; ++i)
    {
        UIElement* w = (*m_Patches)[i];
        // The list holds the patches of all the panel's draw calls, so those meant for others are
        // passed over.
        if (w->drawCall != dc)
            continue;
        const int32_t start = w->m_FillStart, count = w->m_FillCount;
        if (w->m_FillGeneration != dc->m_FillGeneration || !PanelListedWidgetVisible(w) || start < 0 ||
            start + count > n)
        {
            fits = false;
            break;
        }
        // These pointers are read again after the write, so the write must stay within the arrays
        // as they are; the range lies inside the n vertices already held.
        const Vector3* v = dc->verts->items->Data() + start;
        const Vector2* u = dc->uvs->items->Data() + start;
        const VornaEngine::Color32* c = dc->cols->items->Data() + start;
        s_OldVerts.assign(v, v + count);
        s_OldUvs.assign(u, u + count);
        s_OldCols.assign(c, c + count);
        // Lowering the counts makes the appending writer land on the widget's old range. With 12
        // vertices, start 4 and count 4, the counts drop to 4, rise to 8, and are put back to 12
        // after the loop.
        dc->verts->count = start;
        dc->uvs->count = start;
        dc->cols->count = start;
        WriteWidget(w, dc);
        // A different number of vertices has shifted or overwritten the neighbours' data, so the
        // lists can no longer be repaired in place.
        if (dc->verts->count != start + count || dc->uvs->count != start + count || dc->cols->count != start + count)
        {
            fits = false;
            break;
        }
        // Comparing bytes tells which of the three streams really changed; a widget that only
        // changed colour leaves positions and coordinates unmarked.
        positions = positions || std::memcmp(s_OldVerts.data(), v, sizeof(Vector3) * count) != 0;
        coords = coords || std::memcmp(s_OldUvs.data(), u, sizeof(Vector2) * count) != 0;
        colours = colours || std::memcmp(s_OldCols.data(), c, sizeof(VornaEngine::Color32) * count) != 0;
    }
    // WriteWidget collected callbacks again, but the draw call keeps the set from its last
    // complete fill.
    renderCallbacks = nullptr;
    if (!fits)
    {
        // The refill appends from the start, so the half-patched contents have to go first.
        dc->verts->Clear();
        dc->uvs->Clear();
        dc->cols->Clear();
        return RefillDrawCall(dc);
    }
    dc->verts->count = n;
    dc->uvs->count = n;
    dc->cols->count = n;
    dc->UploadPatched(positions, coords, colours);
    return true;
}

void UIPanel::FinishDrawCall(UIDrawCall* dc, int32_t count)
{
    // Draw calls are added in the order of the sorted widgets. JoinDrawCall reads its neighbours'
    // depths by this order, and the render queues follow it.
    drawCalls->Add(dc);
    dc->m_PatchCount = 0;
    dc->UpdateGeometry(count);
    dc->onRender = renderCallbacks;
    renderCallbacks = nullptr;
}

void UIPanel::BuildAllDrawCalls()
{
    for (int32_t i = 0; i < drawCalls->count; ++i)
        UIDrawCall::Destroy((*drawCalls)[i]);
    drawCalls->Clear();
    // Only neighbouring widgets share a draw call, so the list must be in order before the batches
    // are formed.
    if (sortPending)
        SortWidgets();
    VornaEngine::Material* material = nullptr;
    VornaEngine::Texture* texture = nullptr;
    VornaEngine::Shader* shader = nullptr;
    UIDrawCall* dc = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < widgets->count; ++i)
    {
        UIElement* w = (*widgets)[i];
        if (!PanelLive(w))
            continue;
        if (!PanelListedWidgetVisible(w) || !w->GetHasVertices())
        {
            // The draw calls were destroyed above, so a hidden widget must not keep pointing at
            // its old one.
            w->drawCall = nullptr;
            continue;
        }
        VornaEngine::Material* mt = w->GetMaterial();
        VornaEngine::Texture* tx = w->GetMainTexture();
        VornaEngine::Shader* sd = w->GetShader();
        // A change in any of the three ends the batch. Widgets with materials A, A, B, A make
        // three draw calls: joining the last A to the first two would draw it on the wrong side of
        // B.
        if (mt != material || tx != texture || sd != shader)
        {
            if (dc != nullptr && dc->verts->count != 0)
            {
                FinishDrawCall(dc, count);
                count = 0;
                dc = nullptr;
            }
            material = mt;
            texture = tx;
            shader = sd;
        }
        if (material == nullptr && shader == nullptr && texture == nullptr)
            continue;
        if (dc == nullptr)
        {
            dc = UIDrawCall::Create(this, material, texture, shader);
            dc->m_FillGeneration = ++s_FillGeneration;
            // -1 says that no finished fill is in the mesh yet, which keeps QueuePatch away until
            // there is one.
            dc->m_FilledVertices = -1;
            dc->depthStart = w->GetDepth();
            dc->depthEnd = w->GetDepth();
            dc->panel = this;
        }
        else
        {
            dc->depthStart = std::min(dc->depthStart, w->GetDepth());
            dc->depthEnd = std::max(dc->depthEnd, w->GetDepth());
        }
        w->drawCall = dc;
        ++count;
        WriteWidget(w, dc);
    }
    // No later widget closes the last batch, so it is finished here.
    if (dc != nullptr && dc->verts->count != 0)
        FinishDrawCall(dc, count);
}

bool UIPanel::RefillDrawCall(UIDrawCall* dc)
{
    if (dc == nullptr)
        return false;
    dc->isDirty = false;
    dc->m_PatchCount = 0;
    // The new number makes ranges recorded in earlier fills invalid, including those of widgets
    // that have since left the draw call.
    dc->m_FillGeneration = ++s_FillGeneration;
    dc->m_FilledVertices = -1;
    int32_t count = 0;
    for (int32_t j = 0; j < widgets->count;)
    {
        UIElement* w = (*widgets)[j];
        if (!PanelLive(w))
        {
            // The next widget moves into slot j, so the index is not advanced.
            widgets->RemoveAt(j);
            continue;
        }
        if (w->drawCall == dc)
        {
            if (!PanelListedWidgetVisible(w))
                w->drawCall = nullptr;
            else if (w->GetHasVertices())
            {
                ++count;
                WriteWidget(w, dc);
            }
            else
                w->drawCall = nullptr;
        }
        ++j;
    }
    if (dc->verts->count == 0)
    {
        renderCallbacks = nullptr;
        // False means the draw call has nothing left to draw, and UpdatePanel then destroys it.
        return false;
    }
    dc->UpdateGeometry(count);
    dc->onRender = renderCallbacks;
    renderCallbacks = nullptr;
    return true;
}

void UIPanel::SyncLayer()
{
    const int32_t current = GetCachedGameObject()->GetLayer();
    // The layer is compared on each update, so a change made directly on the game object is picked
    // up here and passed on to the children and the draw calls.
    if (layer == current)
        return;
    layer = current;
    KiruTools::SetChildLayer(GetCachedTransform(), layer);
    ResetAnchors();
    for (int32_t i = 0; i < drawCalls->count; ++i)
        if (UIDrawCall* dc = (*drawCalls)[i]; PanelLive(dc))
            dc->GetGameObject()->SetLayer(layer);
}

void UIPanel::UpdatePanel()
{
    // Taken first because UpdateWidgetStates compares it with clipMoveTime to tell whether the
    // region is still moving.
    lastUpdateTime = PanelNow();
    UpdateClipBounds();
    SyncLayer();
    UpdateWidgetStates();
    if (rebuildPending)
    {
        // Cleared before the build, so a request raised while building is kept for the next
        // update.
        rebuildPending = false;
        BuildAllDrawCalls();
    }
    else
    {
        for (int32_t i = 0; i < drawCalls->count;)
        {
            UIDrawCall* dc = (*drawCalls)[i];
            // A dirty draw call is refilled even if patches are queued for it, since the refill
            // writes those widgets too. A false result from either path means it came out empty.
            if (dc->isDirty ? !RefillDrawCall(dc) : (dc->m_PatchCount > 0 && !PatchDrawCall(dc)))
            {
                UIDrawCall::Destroy(dc);
                drawCalls->RemoveAt(i);
                // After the removal the next draw call has index i, so the step below is skipped.
                continue;
            }
            ++i;
        }
    }
    // Entries may remain whose draw call was refilled or rebuilt instead; their work is done and
    // they must not reach the next frame.
    m_Patches->Clear();
    if (scrollSyncPending)
    {
        // The scroll bars come last, when the widgets have their new state, and the flag is
        // cleared first so that a request made meanwhile is kept.
        scrollSyncPending = false;
        if (UIScrollView* sv = GetCachedGameObject()->GetComponent<UIScrollView>(); PanelLive(sv))
            sv->UpdateScrollbars(true);
    }
}

void UIPanel::LateUpdate()
{
    const int32_t frame = VornaEngine::Time::GetFrameCount();
    // The first panel called in a frame does the work for the whole list, and calls on the others
    // return here.
    if (s_LastUpdateFrame == frame)
        return;
    s_LastUpdateFrame = frame;
    BufferList<UIPanel*>* list = GetPanelList();
    // All panels are updated before any queue is given out, because the queues depend on the final
    // number of draw calls.
    for (int32_t i = 0; i < list->count; ++i)
        (*list)[i]->UpdatePanel();
    int32_t rq = kFirstRenderQueue;
    for (int32_t i = 0; i < list->count; ++i)
    {
        UIPanel* p = (*list)[i];
        const int32_t n = p->drawCalls->count;
        if (p->queueMode == Automatic)
        {
            // Each panel takes one queue per draw call. From a first queue q, panels with 3 and 2
            // draw calls get q to q + 2 and q + 3 to q + 4.
            p->baseRenderQueue = rq;
            p->UpdateDrawCallPlacement();
            rq += n;
        }
        else if (p->queueMode == FromBase)
        {
            p->UpdateDrawCallPlacement();
            // The panel keeps its own base, and later automatic panels start behind its last draw
            // call. An empty panel reserves nothing.
            if (n > 0)
                rq = std::max(rq, p->baseRenderQueue + n);
        }
        else
        {
            p->UpdateDrawCallPlacement();
            // Here the panel is reckoned as taking a single queue, whatever its number of draw
            // calls.
            if (n > 0)
                rq = std::max(rq, p->baseRenderQueue + 1);
        }
    }
}

void UIPanel::UpdateDrawCallPlacement()
{
    if (m_Clipping != None)
    {
        const Vector4 r = GetFinalClipRegion();
        // This range holds half sizes, unlike the clip region: (15, 15, 300, 200) becomes (15, 15,
        // 150, 100).
        shaderClipRange = Vector4(r.x, r.y, r.z * 0.5f, r.w * 0.5f);
    }
    else
        shaderClipRange = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // A zero half size, which an unclipped panel has, is replaced by half the screen.
    if (shaderClipRange.z == 0.0f)
        shaderClipRange.z = static_cast<float>(VornaEngine::Screen::GetWidth()) * 0.5f;
    if (shaderClipRange.w == 0.0f)
        shaderClipRange.w = static_cast<float>(VornaEngine::Screen::GetHeight()) * 0.5f;
    if (m_HalfPixel)
    {
        shaderClipRange.x -= 0.5f;
        shaderClipRange.y += 0.5f;
    }
    Transform* t = GetCachedTransform();
    Vector3 position;
    if (GetIsOrthoUI())
    {
        position = t->GetLocalPosition();
        if (Transform* parent = t->GetParent(); PanelLive(parent))
            position = parent->TransformPoint(position);
        const Vector3 shift = GetHalfPixelShift();
        // The shift is added after the parent's transform, so the parent's scale and rotation do
        // not alter it.
        position = Vector3(position.x + shift.x, position.y + shift.y, position.z + shift.z);
    }
    else
        position = t->GetPosition();
    const VornaEngine::Quaternion rotation = t->GetRotation();
    const Vector3 scale = t->GetLossyScale();
    bool depthSorted = false;
    // The level name is fetched and converted only when there are draw calls to apply it to.
    if (drawCalls->count > 0)
    {
        dorvan::String* level = VornaEngine::Application::GetLoadedLevelName();
        depthSorted = level != nullptr && dorvan::ToUtf8(level) == kPanelDepthSortedLevel;
    }
    for (int32_t i = 0; i < drawCalls->count; ++i)
    {
        UIDrawCall* dc = (*drawCalls)[i];
        Transform* dt = dc->GetCachedTransform();
        // Widget vertices are in the panel's space, so each draw call has to carry the panel's
        // position, rotation and scale to show them in the right place.
        dt->SetPosition(position);
        dt->SetRotation(rotation);
        dt->SetLocalScale(scale);
        // Rising queues make the draw calls draw in list order; in Fixed mode they all share the
        // base queue.
        dc->SetRenderQueue(queueMode == Fixed ? baseRenderQueue : baseRenderQueue + i);
        dc->alwaysOnScreen = keepOnScreen && (m_Clipping == None || m_Clipping == ConstrainOnly);
        dc->SetSortingOrder(m_SortingOrder);
        // In the depth-sorted level the panel's depth replaces the sorting order set just above.
        if (depthSorted && dc->GetSortingOrder() != m_Depth)
            dc->SetSortingOrder(m_Depth);
    }
}

// ---- life cycle ----

void UIPanel::FindParentPanel()
{
    Transform* parent = GetCachedTransform()->GetParent();
    // The search starts at the parent, as a search from this object could find the panel itself.
    m_ParentPanel = PanelLive(parent) ? KiruTools::FindInParents<UIPanel>(parent->GetGameObject()) : nullptr;
    if (m_ParentPanel == this)
        m_ParentPanel = nullptr;
}

// The half-pixel shift belongs to desktop devices of old shader levels whose pixel centres lie on whole
// coordinates; the handheld targets never need it.
void UIPanel::Awake()
{
    m_GameObject = GetGameObject();
    const int32_t platform = VornaEngine::Application::GetPlatform();
    m_HalfPixel = false;
    if ((platform == 2 || platform == 5 || platform == 7 || platform == 10) &&
        VornaEngine::SystemInfo::GetGraphicsShaderLevel() < 40)
    {
        dorvan::String* version = VornaEngine::SystemInfo::GetGraphicsDeviceVersion();
        m_HalfPixel = dorvan::View(version).find(kHalfPixelDeviceMarker) != std::u16string_view::npos;
    }
}

void UIPanel::OnInit()
{
    UIRectBase::OnInit();
    // The parent panel must be known before the test below, which is meant for top panels only.
    FindParentPanel();
    // A top panel seen by an event camera that hits 3D colliders gets a kinematic body, so that the
    // colliders of its widgets move as one body instead of as static colliders.
    if (m_ParentPanel == nullptr && !VornaEngine::Object::IsAlive(GetCachedGameObject()->GetComponent<VornaEngine::Rigidbody>()))
    {
        Camera* anchorCamera = GetAnchorCamera();
        UICamera* eventCamera =
            VornaEngine::Object::IsAlive(anchorCamera) ? anchorCamera->GetGameObject()->GetComponent<UICamera>() : nullptr;
        if (VornaEngine::Object::IsAlive(eventCamera) &&
            (eventCamera->hitMode == UICamera::kWorld3D || eventCamera->hitMode == UICamera::kWidgets3D))
        {
            VornaEngine::Rigidbody* body = GetCachedGameObject()->AddComponent<VornaEngine::Rigidbody>();
            body->SetIsKinematic(true);
            body->SetUseGravity(false);
        }
    }
    rebuildPending = true;
    alphaFrame = -1;
    matrixFrame = -1;
    BufferList<UIPanel*>* list = GetPanelList();
    // A second entry would have the panel updated twice in a frame and counted twice when queues
    // are given out, so a panel already listed is only sorted again.
    if (!list->Contains(this))
        list->Add(this);
    SortPanelList();
}

void UIPanel::OnEnable()
{
    // OnDisable destroyed the draw calls, so they have to be built afresh, and matrix and alpha
    // may have changed while the panel was off.
    rebuildPending = true;
    alphaFrame = -1;
    matrixFrame = -1;
    OnStart();
    UIRectBase::OnEnable();
    // Repeated because bounds computed during the base class's work would otherwise stand for the
    // rest of the frame.
    matrixFrame = -1;
}

void UIPanel::OnStart()
{
    // Taking over the current layer here means that SyncLayer finds no difference at first and
    // leaves the children's layers alone.
    layer = GetCachedGameObject()->GetLayer();
}

void UIPanel::ParentHasChanged()
{
    UIRectBase::ParentHasChanged();
    // The clip count, the visibility tests and the passing on of clip changes all follow
    // m_ParentPanel, so it must be found again after a move in the hierarchy.
    FindParentPanel();
}

void UIPanel::OnDisable()
{
    for (int32_t i = 0; i < drawCalls->count; ++i)
        if (UIDrawCall* dc = (*drawCalls)[i]; dc != nullptr)
            UIDrawCall::Destroy(dc);
    drawCalls->Clear();
    BufferList<UIPanel*>* list = GetPanelList();
    // Leaving the list stops updates at once, as LateUpdate reaches panels only through it.
    list->Remove(this);
    alphaFrame = -1;
    matrixFrame = -1;
    if (list->count == 0)
    {
        UIDrawCall::ClearAll();
        // With the last panel gone the stamp is reset too, so a panel enabled later in this same
        // frame can still be updated.
        s_LastUpdateFrame = -1;
    }
    UIRectBase::OnDisable();
}

DORVAN_DEFINE_CLASS(UIPanel, "", "UIPanel", kKitAssemblyName, UIRectBase)
{
    c.Field("onGeometryChanged", &UIPanel::onGeometryChanged, dorvan::kFieldNotSerialized);
    c.Field("onClipMoved", &UIPanel::onClipMoved, dorvan::kFieldNotSerialized);
    c.Field("writeNormals", &UIPanel::writeNormals);
    c.Field("staticWidgets", &UIPanel::staticWidgets);
    c.Field("cullDuringDrag", &UIPanel::cullDuringDrag);
    c.Field("keepOnScreen", &UIPanel::keepOnScreen);
    c.Field("offsetByPosition", &UIPanel::offsetByPosition);
    c.Field("padBySoftness", &UIPanel::padBySoftness);
    c.Field("queueMode", &UIPanel::queueMode);
    c.Field("baseRenderQueue", &UIPanel::baseRenderQueue);
    // The panel's settings are private but marked for serialization, whereas run-time state such
    // as the draw calls and frame stamps is marked as not serialized and set up again by Ctor,
    // OnInit and OnEnable.
    c.Field("alpha", &UIPanel::m_Alpha, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mAlpha");
    c.Field("clipping", &UIPanel::m_Clipping, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mClipping");
    c.Field("baseClipRegion", &UIPanel::m_BaseClipRegion, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mClipRegion");
    c.Field("clipSoftness", &UIPanel::m_ClipSoftness, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mClipSoftness");
    c.Field("depth", &UIPanel::m_Depth, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mDepth");
    c.Field("sortingOrder", &UIPanel::m_SortingOrder, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mSortingOrder");
    c.Field("clipOffset", &UIPanel::m_ClipOffset, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mClipOffset");
    c.Field("widgets", &UIPanel::widgets, dorvan::kFieldNotSerialized);
    c.Field("mPatches", &UIPanel::m_Patches, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("drawCalls", &UIPanel::drawCalls, dorvan::kFieldNotSerialized);
    c.Field("worldToPanel", &UIPanel::worldToPanel, dorvan::kFieldNotSerialized);
    c.Field("shaderClipRange", &UIPanel::shaderClipRange, dorvan::kFieldNotSerialized);
    c.Field("rebuildPending", &UIPanel::rebuildPending, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("regionChanged", &UIPanel::regionChanged, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("clipMoveTime", &UIPanel::clipMoveTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastUpdateTime", &UIPanel::lastUpdateTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("matrixFrame", &UIPanel::matrixFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("alphaFrame", &UIPanel::alphaFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("layer", &UIPanel::layer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("clipMin", &UIPanel::clipMin, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("clipMax", &UIPanel::clipMax, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mHalfPixel", &UIPanel::m_HalfPixel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("sortPending", &UIPanel::sortPending, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("scrollSyncPending", &UIPanel::scrollSyncPending, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mParentPanel", &UIPanel::m_ParentPanel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("renderCallbacks", &UIPanel::renderCallbacks, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("forceVisible", &UIPanel::forceVisible, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("panelList", &UIPanel::s_PanelList);
    c.StaticField("mTemp", &UIPanel::s_Temp, dorvan::kFieldPrivate);
    c.StaticField("mCorners", &UIPanel::s_Corners, dorvan::kFieldPrivate);
    c.StaticField("lastUpdateFrame", &UIPanel::s_LastUpdateFrame, dorvan::kFieldPrivate);
    c.Constructor<&UIPanel::Ctor>();
    c.Method<&UIPanel::GetDepth>("get_depth");
    c.Method<&UIPanel::SetDepth>("set_depth");
    c.Method<&UIPanel::GetSortingOrder>("get_sortingOrder");
    c.Method<&UIPanel::SetSortingOrder>("set_sortingOrder");
    c.Method<&UIPanel::GetAlpha>("get_alpha", dorvan::kMethodVirtual);
    c.Method<&UIPanel::SetAlpha>("set_alpha", dorvan::kMethodVirtual);
    c.Method<&UIPanel::GetClipping>("get_clipping");
    c.Method<&UIPanel::SetClipping>("set_clipping");
    c.Method<&UIPanel::GetClipOffset>("get_clipOffset");
    c.Method<&UIPanel::SetClipOffset>("set_clipOffset");
    c.Method<&UIPanel::GetBaseClipRegion>("get_baseClipRegion");
    c.Method<&UIPanel::SetBaseClipRegion>("set_baseClipRegion");
    c.Method<&UIPanel::GetFinalClipRegion>("get_finalClipRegion");
    c.Method<&UIPanel::GetClipSoftness>("get_clipSoftness");
    c.Method<&UIPanel::SetClipSoftness>("set_clipSoftness");
    c.Method<&UIPanel::GetClipCount>("get_clipCount");
    c.Method<&UIPanel::GetHasClipping>("get_hasClipping");
    c.Method<&UIPanel::GetHasCumulativeClipping>("get_hasCumulativeClipping");
    c.Method<&UIPanel::GetCanBeAnchored>("get_canBeAnchored", dorvan::kMethodVirtual);
    c.Method<&UIPanel::GetWidth>("get_width");
    c.Method<&UIPanel::GetHeight>("get_height");
    c.Method<&UIPanel::GetHalfPixel>("get_halfPixel");
    c.Method<&UIPanel::GetIsOrthoUI>("get_isOrthoUI");
    c.Method<&UIPanel::GetHalfPixelShift>("get_halfPixelShift");
    c.Method<&UIPanel::GetParentPanel>("get_parentPanel");
    c.Method<&UIPanel::GetVisibleSize>("GetVisibleSize");
    c.Method<&UIPanel::GetScaledScreenSize>("GetScaledScreenSize");
    c.Method<&UIPanel::GetLocalCorners>("get_localCorners", dorvan::kMethodVirtual);
    c.Method<&UIPanel::GetWorldCorners>("get_worldCorners", dorvan::kMethodVirtual);
    c.Method<&UIPanel::GetSides>("GetSides", dorvan::kMethodVirtual);
    c.Method<&UIPanel::Invalidate>("Invalidate", dorvan::kMethodVirtual);
    c.Method<&UIPanel::CalculateFinalAlpha>("CalculateFinalAlpha", dorvan::kMethodVirtual);
    c.Method<&UIPanel::SetRect>("SetRect", dorvan::kMethodVirtual);
    c.Method<&UIPanel::UpdateClipBounds>("UpdateClipBounds");
    // The name is overloaded, so each cast picks the one signature to register.
    c.Method<static_cast<bool (UIPanel::*)(Vector3, Vector3, Vector3, Vector3)>(&UIPanel::IsVisible)>("IsVisible");
    c.Method<static_cast<bool (UIPanel::*)(Vector3)>(&UIPanel::IsVisible)>("IsVisible");
    c.Method<static_cast<bool (UIPanel::*)(UIElement*)>(&UIPanel::IsVisible)>("IsVisible");
    c.Method<&UIPanel::ClipsWidget>("ClipsWidget");
    c.Method<&UIPanel::InvalidateClipRegion>("InvalidateClipRegion");
    c.Method<&UIPanel::ComputeConstrainOffset>("ComputeConstrainOffset", dorvan::kMethodVirtual);
    c.Method<static_cast<bool (UIPanel::*)(Transform*, VornaEngine::Bounds&, bool)>(&UIPanel::ConstrainToClip)>(
        "ConstrainToClip");
    c.Method<static_cast<bool (UIPanel::*)(Transform*, bool)>(&UIPanel::ConstrainToClip)>("ConstrainToClip");
    c.Method<static_cast<UIPanel* (*)(Transform*)>(&UIPanel::Find)>("Find");
    c.Method<static_cast<UIPanel* (*)(Transform*, bool)>(&UIPanel::Find)>("Find");
    c.Method<static_cast<UIPanel* (*)(Transform*, bool, int32_t)>(&UIPanel::Find)>("Find");
    c.Method<&UIPanel::GetNextFreeDepth>("get_NextFreeDepth");
    c.Method<&UIPanel::CompareFunc>("CompareFunc");
    c.Method<&UIPanel::AddWidget>("AddWidget");
    c.Method<&UIPanel::RemoveWidget>("RemoveWidget");
    c.Method<&UIPanel::SortWidgets>("SortWidgets");
    c.Method<&UIPanel::RebuildAllDrawCalls>("RebuildAllDrawCalls");
    c.Method<&UIPanel::MarkDrawCallsDirty>("MarkDrawCallsDirty");
    c.Method<&UIPanel::Refresh>("Refresh");
    c.Method<&UIPanel::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
    c.Method<&UIPanel::UpdatePanel>("UpdatePanel");
    c.Method<&UIPanel::UpdateWidgetStates>("UpdateWidgetStates");
    c.Method<&UIPanel::BuildAllDrawCalls>("BuildAllDrawCalls");
    c.Method<&UIPanel::RefillDrawCall>("RefillDrawCall");
    c.Method<&UIPanel::JoinDrawCall>("JoinDrawCall");
    c.Method<&UIPanel::SyncLayer>("SyncLayer");
    c.Method<&UIPanel::UpdateDrawCallPlacement>("UpdateDrawCallPlacement");
    c.Method<&UIPanel::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIPanel::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UIPanel::OnDisable>("OnDisable", dorvan::kMethodVirtual);
    c.Method<&UIPanel::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UIPanel::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&UIPanel::OnAnchor>("OnAnchor", dorvan::kMethodVirtual);
    c.Method<&UIPanel::ParentHasChanged>("ParentHasChanged", dorvan::kMethodVirtual);
}
}  // namespace Kiru
