#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Elements/UIElementFrame.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kiru
{
namespace
{
using ElementObject = VornaEngine::Object;

// Halves go to the even neighbour.
int32_t ElementRound(float value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

float ElementLerp(float a, float b, float t)
{
    return VornaEngine::Mathf::Lerp(a, b, t);
}

[[noreturn]] void ElementNotImplemented(UIElement* widget, const char* text)
{
    // The runtime type's full name, as the type prints itself.
    const dorvan::Class* klass = widget->GetClass();
    const std::string type = klass->nameSpace.empty() ? klass->name : klass->nameSpace + "." + klass->name;
    dorvan::Raise<dorvan::NotImplementedException>((type + text).c_str());
}

// A side from the target's two sides and an anchor's unclamped relative position and offset.
float ElementSide(float low, float high, UIAnchorPoint* anchor)
{
    return low * (1.0f - anchor->relative) + high * anchor->relative + static_cast<float>(anchor->absolute);
}
}  // namespace

void UIElement::Ctor()
{
    UIRectBase::Ctor();
    m_Color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_Pivot = Pivot::Center;
    m_Width = 100;
    m_Height = 100;
    aspectRatio = 1.0f;
    geometry = UIMeshGeometry::New();
    fillGeometry = true;
    m_PlayMode = true;
    m_DrawRegion = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    m_IsVisibleByAlpha = true;
    m_IsVisibleByPanel = true;
    m_IsInFront = true;
    m_Corners = dorvan::NewArrayOf<Vector3>(4);
    m_AlphaFrame = -1;
    m_MatrixFrame = -1;
}

void UIElement::SetColor(Color value)
{
    if (!(m_Color != value))
        return;
    const bool alphaChanged = m_Color.a != value.a;
    m_Color = value;
    Invalidate(alphaChanged);
}

void UIElement::SetAlpha(float value)
{
    if (m_Color.a == value)
        return;
    m_Color.a = value;
    Invalidate(true);
}

VornaEngine::Vector2 UIElement::GetPivotOffset()
{
    return KiruMathUtil::GetPivotOffset(m_Pivot);
}

float UIElement::RectPivotX()
{
    return GetPivotOffset().x;
}

float UIElement::RectPivotY()
{
    return GetPivotOffset().y;
}

void UIElement::SetPivot(Pivot value)
{
    if (m_Pivot == value)
        return;
    const Vector3 before = GetWorldCorners()->Data()[0];
    m_Pivot = value;
    m_Changed = true;
    const Vector3 after = GetWorldCorners()->Data()[0];
    Transform* t = GetCachedTransform();
    Vector3 position = t->GetPosition();
    const float z = t->GetLocalPosition().z;
    position.x += before.x - after.x;
    position.y += before.y - after.y;
    t->SetPosition(position);
    Vector3 local = t->GetLocalPosition();
    local.x = std::nearbyint(local.x);
    local.y = std::nearbyint(local.y);
    local.z = z;
    t->SetLocalPosition(local);
}

void UIElement::SetRawPivot(Pivot value)
{
    if (m_Pivot == value)
        return;
    m_Pivot = value;
    if (autoResizeCollider)
        ResizeCollider();
    MarkAsChanged();
}

void UIElement::SetDrawRegion(Vector4 value)
{
    if (!(m_DrawRegion != value))
        return;
    m_DrawRegion = value;
    if (autoResizeCollider)
        ResizeCollider();
    MarkAsChanged();
}

void UIElement::SetWidth(int32_t value)
{
    value = std::max(value, GetMinWidth());
    if (value == m_Width || aspectLock == FromHeight)
        return;
    if (!GetIsAnchoredHorizontally())
    {
        SetDimensions(value, m_Height);
        return;
    }
    // Anchored: an edge moves and the anchors re-derive their offsets.
    const bool leftLive = ElementObject::IsAlive(leftAnchor->target);
    const bool rightLive = ElementObject::IsAlive(rightAnchor->target);
    if (leftLive && rightLive)
    {
        if (m_Pivot == Pivot::TopLeft || m_Pivot == Pivot::Left ||
            m_Pivot == Pivot::BottomLeft)
            KiruMathUtil::AdjustWidget(this, 0, 0, static_cast<float>(value - m_Width), 0);
        else if (m_Pivot == Pivot::TopRight || m_Pivot == Pivot::Right ||
                 m_Pivot == Pivot::BottomRight)
            KiruMathUtil::AdjustWidget(this, static_cast<float>(m_Width - value), 0, 0, 0);
        else
        {
            const int32_t d = (value - m_Width) & ~1;
            if (d != 0)
                KiruMathUtil::AdjustWidget(this, static_cast<float>(-d) * 0.5f, 0, static_cast<float>(d) * 0.5f, 0);
        }
    }
    else if (leftLive)
        KiruMathUtil::AdjustWidget(this, 0, 0, static_cast<float>(value - m_Width), 0);
    else
        KiruMathUtil::AdjustWidget(this, static_cast<float>(m_Width - value), 0, 0, 0);
}

void UIElement::SetHeight(int32_t value)
{
    value = std::max(value, GetMinHeight());
    if (value == m_Height || aspectLock == FromWidth)
        return;
    if (!GetIsAnchoredVertically())
    {
        SetDimensions(m_Width, value);
        return;
    }
    const bool bottomLive = ElementObject::IsAlive(bottomAnchor->target);
    const bool topLive = ElementObject::IsAlive(topAnchor->target);
    if (bottomLive && topLive)
    {
        if (m_Pivot == Pivot::TopLeft || m_Pivot == Pivot::Top ||
            m_Pivot == Pivot::TopRight)
            KiruMathUtil::AdjustWidget(this, 0, static_cast<float>(m_Height - value), 0, 0);
        else if (m_Pivot == Pivot::BottomLeft || m_Pivot == Pivot::Bottom ||
                 m_Pivot == Pivot::BottomRight)
            KiruMathUtil::AdjustWidget(this, 0, 0, 0, static_cast<float>(value - m_Height));
        else
        {
            const int32_t d = (value - m_Height) & ~1;
            if (d != 0)
                KiruMathUtil::AdjustWidget(this, 0, static_cast<float>(-d) * 0.5f, 0, static_cast<float>(d) * 0.5f);
        }
    }
    else if (bottomLive)
        KiruMathUtil::AdjustWidget(this, 0, 0, 0, static_cast<float>(value - m_Height));
    else
        KiruMathUtil::AdjustWidget(this, 0, static_cast<float>(m_Height - value), 0, 0);
}

void UIElement::SetDimensions(int32_t w, int32_t h)
{
    if (m_Width == w && m_Height == h)
        return;
    m_Width = w;
    m_Height = h;
    if (aspectLock == Free)
        aspectRatio = static_cast<float>(m_Width) / static_cast<float>(m_Height);
    else if (aspectLock == FromHeight)
        m_Width = ElementRound(static_cast<float>(m_Height) * aspectRatio);
    else if (aspectLock == FromWidth)
        m_Height = ElementRound(static_cast<float>(m_Width) / aspectRatio);
    m_Moved = true;
    if (autoResizeCollider)
        ResizeCollider();
    MarkAsChanged();
}

void UIElement::SetRect(float x, float y, float w, float h)
{
    const Vector2 po = GetPivotOffset();
    const float fx = ElementLerp(x, x + w, po.x);
    const float fy = ElementLerp(y, y + h, po.y);
    int32_t fw = static_cast<int32_t>(std::floor(w + 0.5f));
    int32_t fh = static_cast<int32_t>(std::floor(h + 0.5f));
    if (po.x == 0.5f)
        fw = (fw >> 1) << 1;
    if (po.y == 0.5f)
        fh = (fh >> 1) << 1;
    fw = std::max(fw, GetMinWidth());
    fh = std::max(fh, GetMinHeight());
    Transform* t = GetCachedTransform();
    Vector3 local = t->GetLocalPosition();
    local.x = std::floor(fx + 0.5f);
    local.y = std::floor(fy + 0.5f);
    t->SetLocalPosition(local);
    SetWidth(fw);
    SetHeight(fh);
    if (GetIsAnchored())
    {
        Transform* p = t->GetParent();
        if (ElementObject::IsAlive(leftAnchor->target))
            leftAnchor->SetHorizontal(p, x);
        if (ElementObject::IsAlive(rightAnchor->target))
            rightAnchor->SetHorizontal(p, x + w);
        if (ElementObject::IsAlive(bottomAnchor->target))
            bottomAnchor->SetVertical(p, y);
        if (ElementObject::IsAlive(topAnchor->target))
            topAnchor->SetVertical(p, y + h);
    }
}

dorvan::Array<VornaEngine::Vector3>* UIElement::GetLocalCorners()
{
    const Vector2 po = GetPivotOffset();
    const float x0 = -po.x * static_cast<float>(m_Width);
    const float y0 = -po.y * static_cast<float>(m_Height);
    const float x1 = x0 + static_cast<float>(m_Width);
    const float y1 = y0 + static_cast<float>(m_Height);
    Vector3* c = m_Corners->Data();
    c[0] = Vector3(x0, y0, 0.0f);
    c[1] = Vector3(x0, y1, 0.0f);
    c[2] = Vector3(x1, y1, 0.0f);
    c[3] = Vector3(x1, y0, 0.0f);
    return m_Corners;
}

dorvan::Array<VornaEngine::Vector3>* UIElement::GetWorldCorners()
{
    GetLocalCorners();
    Transform* t = GetCachedTransform();
    for (int i = 0; i < 4; ++i)
        m_Corners->Data()[i] = t->TransformPoint(m_Corners->Data()[i]);
    return m_Corners;
}

VornaEngine::Vector2 UIElement::GetLocalSize()
{
    const Vector3* c = GetLocalCorners()->Data();
    return Vector2(c[2].x - c[0].x, c[2].y - c[0].y);
}

VornaEngine::Vector3 UIElement::GetLocalCenter()
{
    const Vector3* c = GetLocalCorners()->Data();
    return Vector3((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f, (c[0].z + c[2].z) * 0.5f);
}

VornaEngine::Vector4 UIElement::GetDrawingDimensions()
{
    const Vector2 po = GetPivotOffset();
    const float x0 = -po.x * static_cast<float>(m_Width);
    const float y0 = -po.y * static_cast<float>(m_Height);
    const float x1 = x0 + static_cast<float>(m_Width);
    const float y1 = y0 + static_cast<float>(m_Height);
    const Vector4& r = m_DrawRegion;
    return Vector4(r.x == 0.0f ? x0 : ElementLerp(x0, x1, r.x), r.y == 0.0f ? y0 : ElementLerp(y0, y1, r.y),
                   r.z == 1.0f ? x1 : ElementLerp(x0, x1, r.z), r.w == 1.0f ? y1 : ElementLerp(y0, y1, r.w));
}

void UIElement::SetMaterial(VornaEngine::Material*)
{
    ElementNotImplemented(this, " does not have a settable material");
}

VornaEngine::Texture* UIElement::GetMainTexture()
{
    VornaEngine::Material* material = GetMaterial();
    return ElementObject::IsAlive(material) ? material->GetMainTexture() : nullptr;
}

void UIElement::SetMainTexture(VornaEngine::Texture*)
{
    ElementNotImplemented(this, " does not have a settable main texture");
}

VornaEngine::Shader* UIElement::GetShader()
{
    VornaEngine::Material* material = GetMaterial();
    return ElementObject::IsAlive(material) ? material->GetShader() : nullptr;
}

void UIElement::SetShader(VornaEngine::Shader*)
{
    ElementNotImplemented(this, " does not have a settable shader");
}

dorvan::Array<VornaEngine::Vector3>* UIElement::GetSides(Transform* relativeTo)
{
    const Vector2 po = GetPivotOffset();
    const float x0 = -po.x * static_cast<float>(m_Width);
    const float y0 = -po.y * static_cast<float>(m_Height);
    const float x1 = x0 + static_cast<float>(m_Width);
    const float y1 = y0 + static_cast<float>(m_Height);
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    Transform* t = GetCachedTransform();
    Vector3* c = m_Corners->Data();
    c[0] = t->TransformPoint(x0, cy, 0.0f);
    c[1] = t->TransformPoint(cx, y1, 0.0f);
    c[2] = t->TransformPoint(x1, cy, 0.0f);
    c[3] = t->TransformPoint(cx, y0, 0.0f);
    if (ElementObject::IsAlive(relativeTo))
    {
        for (int i = 0; i < 4; ++i)
            c[i] = relativeTo->InverseTransformPoint(c[i]);
    }
    return m_Corners;
}

void UIElement::Invalidate(bool includeChildren)
{
    m_Changed = true;
    m_AlphaFrame = -1;
    if (panel == nullptr)
        return;
    const bool byPanel = (hideWhenClipped || panel->GetHasCumulativeClipping()) ? panel->IsVisible(this) : true;
    const int32_t frame = VornaEngine::Time::GetFrameCount();
    UpdateVisibility(CalculateCumulativeAlpha(frame) > 0.001f, byPanel);
    UpdateFinalAlpha(frame);
    if (includeChildren)
        UIRectBase::Invalidate(true);
}

float UIElement::CalculateCumulativeAlpha(int32_t frame)
{
    return CumulativeAlpha(frame);
}

bool UIElement::CheckLiveParent(UIRectBase* p)
{
    if (!ElementObject::IsAlive(p))
        return false;
    m_LiveParent = p;
    m_LiveParentEpoch = UIRectBase::s_LifeEpoch;
    return true;
}

float UIElement::CalculateFinalAlpha(int32_t frame)
{
    return FinalAlphaOfFrame(frame);
}

bool UIElement::UpdateVisibility(bool visibleByAlpha, bool visibleByPanel)
{
    if (m_IsVisibleByAlpha == visibleByAlpha && m_IsVisibleByPanel == visibleByPanel)
        return false;
    m_Changed = true;
    m_IsVisibleByAlpha = visibleByAlpha;
    m_IsVisibleByPanel = visibleByPanel;
    return true;
}

bool UIElement::UpdateGeometry(int32_t frame)
{
    return GeometryStep(frame);
}

bool UIElement::RebuildGeometry(int32_t frame, float a)
{
    if (m_Changed)
    {
        m_Changed = false;
        if (m_IsVisibleByAlpha && a > 0.001f && ElementObject::IsAlive(GetShader()))
        {
            const bool hadVertices = geometry->GetHasVertices();
            if (fillGeometry)
            {
                geometry->Clear();
                OnFill(geometry->verts, geometry->uvs, geometry->cols);
            }
            if (!geometry->GetHasVertices())
                return hadVertices;
            RefreshLocalToPanel(frame);
            geometry->ApplyTransform(m_LocalToPanel);
            m_Moved = false;
            return true;
        }
        if (geometry->GetHasVertices())
        {
            if (fillGeometry)
                geometry->Clear();
            m_Moved = false;
            return true;
        }
    }
    else if (m_Moved && geometry->GetHasVertices())
    {
        RefreshLocalToPanel(frame);
        geometry->ApplyTransform(m_LocalToPanel);
        m_Moved = false;
        return true;
    }
    m_Moved = false;
    return false;
}

void UIElement::MakePixelPerfect()
{
    Transform* t = GetCachedTransform();
    Vector3 local = t->GetLocalPosition();
    local.x = std::nearbyint(local.x);
    local.y = std::nearbyint(local.y);
    local.z = std::nearbyint(local.z);
    t->SetLocalPosition(local);
    const Vector3 scale = t->GetLocalScale();
    t->SetLocalScale(Vector3(scale.x < 0.0f ? -1.0f : 1.0f, scale.y < 0.0f ? -1.0f : 1.0f, 1.0f));
}

void UIElement::MarkAsChanged()
{
    if (!KiruTools::GetActive(this))
        return;
    m_Changed = true;
    // In play the panel's frame update picks the change up; outside it the draw call is refilled now.
    if (panel != nullptr && !m_PlayMode)
    {
        SetDirty();
        CheckLayer();
    }
}

void UIElement::RefreshLocalToPanel(int32_t frame)
{
    if (m_MatrixFrame == frame)
        return;
    // Without a panel the widget's own space is the panel space.
    m_LocalToPanel = panel != nullptr ? panel->worldToPanel * GetCachedTransform()->GetLocalToWorldMatrix()
                                      : GetCachedTransform()->GetLocalToWorldMatrix();
    m_MatrixFrame = frame;
}

void UIElement::SetDepth(int32_t value)
{
    if (m_Depth == value)
        return;
    if (panel != nullptr)
        panel->RemoveWidget(this);
    m_Depth = value;
    if (panel != nullptr)
    {
        panel->AddWidget(this);
        if (!VornaEngine::Application::GetIsPlaying())
        {
            panel->SortWidgets();
            panel->RebuildAllDrawCalls();
        }
    }
}

int32_t UIElement::GetRaycastDepth()
{
    if (panel == nullptr)
        CreatePanel();
    return panel != nullptr ? m_Depth + panel->GetDepth() * 1000 : m_Depth;
}

UIPanel* UIElement::CreatePanel()
{
    if (m_Started && panel == nullptr && GetEnabled() && ElementObject::IsAlive(GetGameObject()) &&
        GetGameObject()->GetActiveInHierarchy())
    {
        panel = UIPanel::Find(GetCachedTransform(), true, GetCachedGameObject()->GetLayer());
        if (panel != nullptr)
        {
            m_ParentFound = false;
            panel->AddWidget(this);
            CheckLayer();
            Invalidate(true);
        }
    }
    return panel;
}

void UIElement::RemoveFromPanel()
{
    if (panel != nullptr)
    {
        panel->RemoveWidget(this);
        panel = nullptr;
    }
    drawCall = nullptr;
}

void UIElement::SetDirty()
{
    if (drawCall != nullptr)
        drawCall->isDirty = true;
    else if (GetIsVisible() && GetHasVertices())
        CreatePanel();
}

void UIElement::CheckLayer()
{
    if (panel == nullptr)
        return;
    const int32_t panelLayer = panel->GetCachedGameObject()->GetLayer();
    if (panelLayer == GetCachedGameObject()->GetLayer())
        return;
    VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8("A widget is drawn on its panel's layer; it was moved to that layer."), this);
    GetCachedGameObject()->SetLayer(panelLayer);
}

bool UIElement::UpdateTransform(int32_t frame)
{
    return TransformStep(frame);
}

void UIElement::NotifyDimensionsChanged()
{
    onDimensionsChanged->Invoke();
}

void UIElement::TakeTransformChange(int32_t frame)
{
    Transform* t = GetCachedTransform();
    t->SetHasChanged(false);
    m_LocalToPanel = panel->worldToPanel * t->GetLocalToWorldMatrix();
    m_MatrixFrame = frame;
    const Vector2 po = GetPivotOffset();
    const float x0 = -po.x * static_cast<float>(m_Width);
    const float y0 = -po.y * static_cast<float>(m_Height);
    const Vector3 v0 = panel->worldToPanel.MultiplyPoint3x4(t->TransformPoint(x0, y0, 0.0f));
    const Vector3 v1 = panel->worldToPanel.MultiplyPoint3x4(
        t->TransformPoint(x0 + static_cast<float>(m_Width), y0 + static_cast<float>(m_Height), 0.0f));
    const Vector3 d0(v0.x - m_LastPanelMin.x, v0.y - m_LastPanelMin.y, v0.z - m_LastPanelMin.z);
    const Vector3 d1(v1.x - m_LastPanelMax.x, v1.y - m_LastPanelMax.y, v1.z - m_LastPanelMax.z);
    if (Vector3::SqrMagnitude(d0) > 1e-6f || Vector3::SqrMagnitude(d1) > 1e-6f)
    {
        m_Moved = true;
        m_LastPanelMin = v0;
        m_LastPanelMax = v1;
    }
}

void UIElement::WriteToBuffers(BufferList<Vector3>* v, BufferList<Vector2>* u, BufferList<Color32>* c,
                               BufferList<Vector3>* n, BufferList<Vector4>* t)
{
    geometry->WriteToBuffers(v, u, c, n, t);
}

void UIElement::OnStart()
{
    CreatePanel();
}

void UIElement::OnUpdate()
{
    if (panel == nullptr)
        CreatePanel();
}

void UIElement::OnDisable()
{
    RemoveFromPanel();
    UIRectBase::OnDisable();
}

void UIElement::OnDestroy()
{
    RemoveFromPanel();
}

void UIElement::ParentHasChanged()
{
    UIRectBase::ParentHasChanged();
    if (panel == nullptr)
        return;
    UIPanel* found = UIPanel::Find(GetCachedTransform(), true, GetCachedGameObject()->GetLayer());
    if (found != panel)
    {
        RemoveFromPanel();
        CreatePanel();
    }
}

void UIElement::OnAnchor()
{
    Transform* t = GetCachedTransform();
    Transform* p = t->GetParent();
    const Vector3 pos = t->GetLocalPosition();
    const Vector2 po = GetPivotOffset();
    float lt, bt, rt, tt;

    if (leftAnchor->target == bottomAnchor->target && leftAnchor->target == rightAnchor->target &&
        leftAnchor->target == topAnchor->target)
    {
        dorvan::Array<Vector3>* sides = leftAnchor->GetSides(p);
        if (sides != nullptr)
        {
            const Vector3* s = sides->Data();
            lt = ElementSide(s[0].x, s[2].x, leftAnchor);
            rt = ElementSide(s[0].x, s[2].x, rightAnchor);
            bt = ElementSide(s[3].y, s[1].y, bottomAnchor);
            tt = ElementSide(s[3].y, s[1].y, topAnchor);
            m_IsInFront = true;
        }
        else
        {
            const Vector3 v = GetLocalPos(leftAnchor, p);
            lt = v.x + static_cast<float>(leftAnchor->absolute);
            bt = v.y + static_cast<float>(bottomAnchor->absolute);
            rt = v.x + static_cast<float>(rightAnchor->absolute);
            tt = v.y + static_cast<float>(topAnchor->absolute);
            m_IsInFront = !hideWhenClipped || v.z >= 0.0f;
        }
    }
    else
    {
        m_IsInFront = true;
        auto horizontal = [&](UIAnchorPoint* a, float fallback) {
            if (!ElementObject::IsAlive(a->target))
                return fallback;
            if (dorvan::Array<Vector3>* sides = a->GetSides(p))
                return ElementSide(sides->Data()[0].x, sides->Data()[2].x, a);
            return GetLocalPos(a, p).x + static_cast<float>(a->absolute);
        };
        auto vertical = [&](UIAnchorPoint* a, float fallback) {
            if (!ElementObject::IsAlive(a->target))
                return fallback;
            if (dorvan::Array<Vector3>* sides = a->GetSides(p))
                return ElementSide(sides->Data()[3].y, sides->Data()[1].y, a);
            return GetLocalPos(a, p).y + static_cast<float>(a->absolute);
        };
        const float left0 = pos.x - po.x * static_cast<float>(m_Width);
        const float bottom0 = pos.y - po.y * static_cast<float>(m_Height);
        lt = horizontal(leftAnchor, left0);
        rt = horizontal(rightAnchor, left0 + static_cast<float>(m_Width));
        bt = vertical(bottomAnchor, bottom0);
        tt = vertical(topAnchor, bottom0 + static_cast<float>(m_Height));
    }

    const Vector3 newPos(ElementLerp(lt, rt, po.x), ElementLerp(bt, tt, po.y), pos.z);
    int32_t w = static_cast<int32_t>(std::floor(rt - lt + 0.5f));
    int32_t h = static_cast<int32_t>(std::floor(tt - bt + 0.5f));
    if (aspectLock != Free && aspectRatio != 0.0f)
    {
        if (aspectLock == FromHeight)
            w = ElementRound(static_cast<float>(h) * aspectRatio);
        else
            h = ElementRound(static_cast<float>(w) / aspectRatio);
    }
    w = std::max(w, GetMinWidth());
    h = std::max(h, GetMinHeight());
    const Vector3 d(pos.x - newPos.x, pos.y - newPos.y, pos.z - newPos.z);
    if (Vector3::SqrMagnitude(d) > 0.001f)
    {
        t->SetLocalPosition(newPos);
        if (m_IsInFront)
            m_Changed = true;
    }
    if (w != m_Width || h != m_Height)
    {
        m_Width = w;
        m_Height = h;
        if (m_IsInFront)
            m_Changed = true;
        if (autoResizeCollider)
            ResizeCollider();
    }
}

void UIElement::OnInit()
{
    UIRectBase::OnInit();
    RemoveFromPanel();
    m_Moved = true;
    // A widget left at the default size but with a large local scale was sized by its scale.
    Transform* t = GetCachedTransform();
    if (m_Width == 100 && m_Height == 100 && std::sqrt(Vector3::SqrMagnitude(t->GetLocalScale())) > 8.0f)
    {
        UpgradeFromScale();
        t->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
    }
    UIRectBase::Update();
}

void UIElement::UpgradeFromScale()
{
    const Vector3 scale = GetCachedTransform()->GetLocalScale();
    m_Width = std::abs(ElementRound(scale.x));
    m_Height = std::abs(ElementRound(scale.y));
    KiruTools::UpdateWidgetCollider(GetGameObject(), true);
}

bool UIElement::GetIsVisible()
{
    // The active test through the cached game object, which saves looking up its wrapper each time.
    return m_IsVisibleByPanel && m_IsVisibleByAlpha && m_IsInFront && finalAlpha > 0.001f &&
           ElementObject::IsAlive(this) && GetEnabled() && GetCachedGameObject()->GetActiveInHierarchy();
}

void UIElement::Awake()
{
    m_GameObject = GetGameObject();
    m_PlayMode = VornaEngine::Application::GetIsPlaying();
}

void UIElement::OnApplicationPause(bool paused)
{
    if (!paused)
        MarkAsChanged();
}

int32_t UIElement::PanelCompareFunc(UIElement* left, UIElement* right)
{
    if (left->m_Depth < right->m_Depth)
        return -1;
    if (left->m_Depth > right->m_Depth)
        return 1;
    VornaEngine::Material* lm = left->GetMaterial();
    VornaEngine::Material* rm = right->GetMaterial();
    if (lm == rm)
        return 0;
    const bool leftLive = ElementObject::IsAlive(lm);
    const bool rightLive = ElementObject::IsAlive(rm);
    if (leftLive && !rightLive)
        return -1;
    if (!leftLive && rightLive)
        return 1;
    if (!leftLive)
        return 0;
    return lm->GetInstanceID() < rm->GetInstanceID() ? -1 : 1;
}

bool UIElement::GetHasBoxCollider()
{
    VornaEngine::GameObject* go = GetGameObject();
    if (ElementObject::IsAlive(go->GetComponent<VornaEngine::BoxCollider>()))
        return true;
    return ElementObject::IsAlive(go->GetComponent<VornaEngine::BoxCollider2D>());
}

void UIElement::ResizeCollider()
{
    if (KiruTools::GetActive(this))
        KiruTools::UpdateWidgetCollider(GetGameObject());
}

VornaEngine::Bounds UIElement::CalculateBounds(Transform* relativeParent)
{
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    if (!ElementObject::IsAlive(relativeParent))
    {
        const Vector3* c = GetLocalCorners()->Data();
        VornaEngine::Bounds b(c[0], zero);
        for (int i = 1; i < 4; ++i)
            b.Encapsulate(c[i]);
        return b;
    }
    const Matrix4x4 toParent = relativeParent->GetWorldToLocalMatrix();
    const Vector3* c = GetWorldCorners()->Data();
    VornaEngine::Bounds b(toParent.MultiplyPoint3x4(c[0]), zero);
    for (int i = 1; i < 4; ++i)
        b.Encapsulate(toParent.MultiplyPoint3x4(c[i]));
    return b;
}

VornaEngine::Vector3 UIElement::GetWorldCenter()
{
    return GetCachedTransform()->TransformPoint(GetLocalCenter());
}

void UIElement::SetOnRender(UIDrawCall::OnRenderCallback* value)
{
    if (m_OnRender == value)
        return;
    if (drawCall != nullptr && drawCall->onRender != nullptr && m_OnRender != nullptr)
        drawCall->onRender = dorvan::Remove(drawCall->onRender, m_OnRender);
    m_OnRender = value;
    if (drawCall != nullptr)
        drawCall->onRender = dorvan::Combine(drawCall->onRender, value);
}

int32_t UIElement::FullCompareFunc(UIElement* left, UIElement* right)
{
    const int32_t byPanel = UIPanel::CompareFunc(left->panel, right->panel);
    return byPanel == 0 ? PanelCompareFunc(left, right) : byPanel;
}

DORVAN_DEFINE_CLASS(UIElement, "", "UIElement", kKitAssemblyName, UIRectBase)
{
    c.Field("color", &UIElement::m_Color, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mColor");
    c.Field("pivot", &UIElement::m_Pivot, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mPivot");
    c.Field("width", &UIElement::m_Width, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mWidth");
    c.Field("height", &UIElement::m_Height, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mHeight");
    c.Field("depth", &UIElement::m_Depth, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>().FormerName("mDepth");
    c.Field("onDimensionsChanged", &UIElement::onDimensionsChanged, dorvan::kFieldNotSerialized);
    c.Field("onPostFill", &UIElement::onPostFill, dorvan::kFieldNotSerialized);
    c.Field("onRender", &UIElement::m_OnRender, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("autoResizeCollider", &UIElement::autoResizeCollider).FormerName("autoResizeBoxCollider");
    c.Field("hideWhenClipped", &UIElement::hideWhenClipped).FormerName("hideIfOffScreen");
    c.Field("aspectLock", &UIElement::aspectLock).FormerName("keepAspectRatio");
    c.Field("aspectRatio", &UIElement::aspectRatio);
    c.Field("hitFilter", &UIElement::hitFilter, dorvan::kFieldNotSerialized);
    c.Field("panel", &UIElement::panel, dorvan::kFieldNotSerialized);
    c.Field("geometry", &UIElement::geometry, dorvan::kFieldNotSerialized);
    c.Field("refillGeometry", &UIElement::fillGeometry, dorvan::kFieldNotSerialized);
    c.Field("playMode", &UIElement::m_PlayMode, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("drawRegion", &UIElement::m_DrawRegion, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("localToPanel", &UIElement::m_LocalToPanel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("visibleByAlpha", &UIElement::m_IsVisibleByAlpha, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("visibleByPanel", &UIElement::m_IsVisibleByPanel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("inFront", &UIElement::m_IsInFront, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastAlpha", &UIElement::m_LastAlpha, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("moved", &UIElement::m_Moved, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("drawCall", &UIElement::drawCall, dorvan::kFieldNotSerialized);
    c.Field("cornerBuffer", &UIElement::m_Corners, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("alphaFrame", &UIElement::m_AlphaFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("matrixFrame", &UIElement::m_MatrixFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastPanelMin", &UIElement::m_LastPanelMin, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastPanelMax", &UIElement::m_LastPanelMax, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mLiveParent", &UIElement::m_LiveParent, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mLiveParentEpoch", &UIElement::m_LiveParentEpoch, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFillGeneration", &UIElement::m_FillGeneration, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFillStart", &UIElement::m_FillStart, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mFillCount", &UIElement::m_FillCount, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIElement::Ctor>();
    c.Method<&UIElement::GetColor>("get_color");
    c.Method<&UIElement::SetColor>("set_color");
    c.Method<&UIElement::GetAlpha>("get_alpha", dorvan::kMethodVirtual);
    c.Method<&UIElement::SetAlpha>("set_alpha", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetPivot>("get_pivot");
    c.Method<&UIElement::SetPivot>("set_pivot");
    c.Method<&UIElement::SetRawPivot>("set_rawPivot");
    c.Method<&UIElement::GetPivotOffset>("get_pivotOffset");
    c.Method<&UIElement::GetWidth>("get_width");
    c.Method<&UIElement::SetWidth>("set_width");
    c.Method<&UIElement::GetHeight>("get_height");
    c.Method<&UIElement::SetHeight>("set_height");
    c.Method<&UIElement::GetDepth>("get_depth");
    c.Method<&UIElement::SetDepth>("set_depth");
    c.Method<&UIElement::GetRaycastDepth>("get_raycastDepth");
    c.Method<&UIElement::GetDrawRegion>("get_drawRegion");
    c.Method<&UIElement::SetDrawRegion>("set_drawRegion");
    c.Method<&UIElement::GetHasVertices>("get_hasVertices");
    c.Method<&UIElement::GetLocalCorners>("get_localCorners", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetWorldCorners>("get_worldCorners", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetLocalSize>("get_localSize");
    c.Method<&UIElement::GetLocalCenter>("get_localCenter");
    c.Method<&UIElement::GetDrawingDimensions>("get_drawingDimensions", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&UIElement::SetMaterial>("set_material", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetMainTexture>("get_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UIElement::SetMainTexture>("set_mainTexture", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetShader>("get_shader", dorvan::kMethodVirtual);
    c.Method<&UIElement::SetShader>("set_shader", dorvan::kMethodVirtual);
    c.Method<&UIElement::MarkAsChanged>("MarkAsChanged", dorvan::kMethodVirtual);
    c.Method<&UIElement::UpgradeFromScale>("UpgradeFromScale", dorvan::kMethodVirtual);
    c.Method<&UIElement::MakePixelPerfect>("MakePixelPerfect", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetMinWidth>("get_minWidth", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetMinHeight>("get_minHeight", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetBorder>("get_border", dorvan::kMethodVirtual);
    c.Method<&UIElement::OnFill>("OnFill", dorvan::kMethodVirtual);
    c.Method<&UIElement::SetDimensions>("SetDimensions");
    c.Method<&UIElement::SetRect>("SetRect");
    c.Method<&UIElement::GetSides>("GetSides", dorvan::kMethodVirtual);
    c.Method<&UIElement::Invalidate>("Invalidate", dorvan::kMethodVirtual);
    c.Method<&UIElement::CalculateFinalAlpha>("CalculateFinalAlpha", dorvan::kMethodVirtual);
    c.Method<&UIElement::CalculateCumulativeAlpha>("CalculateCumulativeAlpha");
    c.Method<&UIElement::UpdateVisibility>("UpdateVisibility");
    c.Method<&UIElement::UpdateGeometry>("UpdateGeometry");
    c.Method<&UIElement::OnAnchor>("OnAnchor", dorvan::kMethodVirtual);
    c.Method<&UIElement::PanelCompareFunc>("PanelCompareFunc");
    c.Method<&UIElement::FullCompareFunc>("FullCompareFunc");
    c.Method<&UIElement::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&UIElement::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&UIElement::OnDisable>("OnDisable", dorvan::kMethodVirtual);
    c.Method<&UIElement::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
    c.Method<&UIElement::ParentHasChanged>("ParentHasChanged", dorvan::kMethodVirtual);
    c.Method<&UIElement::CreatePanel>("CreatePanel");
    c.Method<&UIElement::RemoveFromPanel>("RemoveFromPanel");
    c.Method<&UIElement::SetDirty>("SetDirty");
    c.Method<&UIElement::CheckLayer>("CheckLayer");
    c.Method<&UIElement::UpdateTransform>("UpdateTransform");
    c.Method<&UIElement::WriteToBuffers>("WriteToBuffers");
    c.Method<&UIElement::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UIElement::GetIsVisible>("get_isVisible");
    c.Method<&UIElement::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIElement::OnApplicationPause>("OnApplicationPause", dorvan::kMethodPrivate);
    c.Method<&UIElement::GetHasBoxCollider>("get_hasBoxCollider");
    c.Method<&UIElement::ResizeCollider>("ResizeCollider");
    c.Method<&UIElement::CalculateBounds>("CalculateBounds");
    c.Method<&UIElement::GetWorldCenter>("get_worldCenter");
    c.Method<&UIElement::RelativeSize>("get_relativeSize");
    c.Method<&UIElement::GetOnRender>("get_onRender");
    c.Method<&UIElement::SetOnRender>("set_onRender");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::Pivot, "UIElement", "Pivot", Kiru::kKitAssemblyName)
{
    c.Constant("TopLeft", 0, dorvan::kFieldPublic);
    c.Constant("Top", 1, dorvan::kFieldPublic);
    c.Constant("TopRight", 2, dorvan::kFieldPublic);
    c.Constant("Left", 3, dorvan::kFieldPublic);
    c.Constant("Center", 4, dorvan::kFieldPublic);
    c.Constant("Right", 5, dorvan::kFieldPublic);
    c.Constant("BottomLeft", 6, dorvan::kFieldPublic);
    c.Constant("Bottom", 7, dorvan::kFieldPublic);
    c.Constant("BottomRight", 8, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UIElement::AspectLock, "UIElement", "AspectLock", Kiru::kKitAssemblyName)
{
    c.Constant("Free", 0, dorvan::kFieldPublic);
    c.Constant("FromWidth", 1, dorvan::kFieldPublic);
    c.Constant("FromHeight", 2, dorvan::kFieldPublic);
}
