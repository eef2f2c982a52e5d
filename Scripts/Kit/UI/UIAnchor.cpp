/*
 * Update works in one pass: it chooses a reference rectangle, picks a point on it, adds the
 * offsets, converts the point to world space and moves the transform. The point stays in the
 * rectangle's own units until that conversion: screen pixels for a camera, local units otherwise.
 * Start fills in the references Update reads, places the object, and then sets m_Started, which
 * lets ScreenResized place it again. The size event is joined in Awake and left in OnDestroy, so
 * it still arrives after runOnce has disabled the component.
 */
#include "Scripts/Kit/UI/UIAnchor.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

namespace Kiru
{
namespace
{
using VornaEngine::Object;
using VornaEngine::Rect;
using VornaEngine::Vector3;

// Flattens the bounds to x and y; z is dropped because Update settles the depth on its own. A
// minimum of (-50, -20) with a size of (100, 40) gives a rectangle from -50 to 50 across and -20
// to 20 up.
VornaEngine::Rect AnchorRectOf(const VornaEngine::Bounds& b)
{
    const Vector3 lo = b.min();
    const Vector3 size = b.size();
    return Rect(lo.x, lo.y, size.x, size.y);
}
}  // namespace

void UIAnchor::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    side = Side::Center;
    runOnce = true;
}

void UIAnchor::Awake()
{
    m_Trans = GetTransform();
    m_Anim = GetGameObject()->GetComponent<VornaEngine::Animation>();
    UICamera::onScreenSizeChanged =
        dorvan::Combine(UICamera::onScreenSizeChanged, UICamera::PlainEvent::Bind<&UIAnchor::ScreenResized>(this));
}

void UIAnchor::OnDestroy()
{
    // An equal binding is built again to find the one Awake added. Without the removal the shared
    // event would go on calling a destroyed object.
    UICamera::onScreenSizeChanged =
        dorvan::Remove(UICamera::onScreenSizeChanged, UICamera::PlainEvent::Bind<&UIAnchor::ScreenResized>(this));
}

void UIAnchor::ScreenResized()
{
    // Before Start the root and camera may not be resolved yet, and without runOnce the next
    // frame's Update picks up the new size anyway.
    if (m_Started && runOnce)
        Update();
}

void UIAnchor::Start()
{
    // A live container wins; the legacy reference is then left as it is.
    if (!Object::IsAlive(container) && Object::IsAlive(legacyContainer))
    {
        container = legacyContainer->GetGameObject();
        legacyContainer = nullptr;
    }
    m_Root = KiruTools::FindInParents<UIRootScaler>(GetGameObject());
    if (!Object::IsAlive(uiCamera))
        uiCamera = KiruTools::FindCameraForLayer(GetGameObject()->GetLayer());
    // With runOnce in play mode this first call already disables the component.
    Update();
    m_Started = true;
}

void UIAnchor::Update()
{
    // A playing animation owns the position. This return comes before the runOnce step at the end,
    // so the component stays enabled and places the object once the animation has stopped.
    if (Object::IsAlive(m_Anim) && m_Anim->GetEnabled() && m_Anim->GetIsPlaying())
        return;
    if (m_Trans == nullptr)
        m_Trans = GetTransform();

    bool cameraMode = false;
    UIPanel* panel = nullptr;
    VornaEngine::Transform* parentSpace = nullptr;
    UIElement* widget = Object::IsAlive(container) ? container->GetComponent<UIElement>() : nullptr;
    if (Object::IsAlive(container))
        parentSpace = container->GetTransform()->GetParent();

    if (Object::IsAlive(widget))
        m_Rect = AnchorRectOf(widget->CalculateBounds(parentSpace));
    else if (Object::IsAlive(container) && Object::IsAlive(panel = container->GetComponent<UIPanel>()))
    {
        if (panel->GetClipping() != UIPanel::None)
        {
            // The region holds its centre in x and y and its size in z and w: (0, 0, 200, 100)
            // becomes Rect(-100, -50, 200, 100).
            const VornaEngine::Vector4 c = panel->GetFinalClipRegion();
            m_Rect = Rect(c.x - c.z * 0.5f, c.y - c.w * 0.5f, c.z, c.w);
        }
        else
        {
            const float width = static_cast<float>(VornaEngine::Screen::GetWidth());
            const float height = static_cast<float>(VornaEngine::Screen::GetHeight());
            // g is half the number of root units per pixel. A 1280 by 1440 screen with an
            // effective height of 720 gives 0.25, so the rectangle is 640 by 720 units around
            // zero. Without a root one unit is one pixel.
            const float g = Object::IsAlive(m_Root) ? static_cast<float>(m_Root->GetEffectiveHeight()) / height * 0.5f : 0.5f;
            m_Rect = Rect(-g * width, -g * height, 2.0f * g * width, 2.0f * g * height);
        }
    }
    else if (Object::IsAlive(container))
    {
        VornaEngine::Transform* content = container->GetTransform();
        m_Rect = AnchorRectOf(parentSpace != nullptr ? KiruMathUtil::CalculateRelativeWidgetBounds(parentSpace, content, false)
                                                     : KiruMathUtil::CalculateRelativeWidgetBounds(content, content, false));
    }
    else if (Object::IsAlive(uiCamera))
    {
        cameraMode = true;
        m_Rect = uiCamera->GetPixelRect();
    }
    else
        return;

    const float cx = m_Rect.x + m_Rect.width * 0.5f;
    const float cy = m_Rect.y + m_Rect.height * 0.5f;
    Vector3 p(cx, cy, 0.0f);
    switch (side)
    {
        case Side::Center:
            break;
        case Side::Left:
            p.x = m_Rect.xMin();
            break;
        case Side::TopLeft:
            p.x = m_Rect.xMin();
            p.y = m_Rect.yMax();
            break;
        case Side::Top:
            p.y = m_Rect.yMax();
            break;
        case Side::TopRight:
            p.x = m_Rect.xMax();
            p.y = m_Rect.yMax();
            break;
        case Side::Right:
            p.x = m_Rect.xMax();
            break;
        case Side::BottomRight:
            p.x = m_Rect.xMax();
            p.y = m_Rect.yMin();
            break;
        case Side::Bottom:
            p.y = m_Rect.yMin();
            break;
        // BottomLeft has no case of its own and lands here.
        default:
            p.x = m_Rect.xMin();
            p.y = m_Rect.yMin();
            break;
    }
    // relativeOffset is a fraction of the rectangle: at width 400, a relative x of 0.1 and a pixel
    // x of 5 move the point by 45.
    p.x += pixelOffset.x + m_Rect.width * relativeOffset.x;
    p.y += pixelOffset.y + m_Rect.height * relativeOffset.y;

    if (cameraMode)
    {
        if (uiCamera->GetOrthographic())
        {
            p.x = KiruMathUtil::RoundEven(p.x);
            p.y = KiruMathUtil::RoundEven(p.y);
        }
        // The object's present depth from the camera is carried through the conversion, so only
        // its place on the screen changes.
        p.z = uiCamera->WorldToScreenPoint(m_Trans->GetPosition()).z;
        p = uiCamera->ScreenToWorldPoint(p);
    }
    else
    {
        p.x = KiruMathUtil::RoundEven(p.x);
        p.y = KiruMathUtil::RoundEven(p.y);
        // A panel's rectangle is in the panel's own space, while the other container rectangles
        // are relative to the container's parent.
        if (Object::IsAlive(panel))
            p = panel->GetTransform()->TransformPoint(p);
        else if (parentSpace != nullptr)
            p = parentSpace->TransformPoint(p);
        // The conversion may have changed z, so the object's own world depth is put back.
        p.z = m_Trans->GetPosition().z;
    }

    // An anchor that runs each frame leaves a transform alone when it is already in place.
    if (m_Trans->GetPosition() != p)
        m_Trans->SetPosition(p);
    // Outside play mode the component stays enabled and keeps following its rectangle.
    if (runOnce && VornaEngine::Application::GetIsPlaying())
        SetEnabled(false);
}

DORVAN_DEFINE_CLASS(UIAnchor, "", "UIAnchor", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("uiCamera", &UIAnchor::uiCamera);
    c.Field("container", &UIAnchor::container);
    c.Field("side", &UIAnchor::side);
    c.Field("runOnce", &UIAnchor::runOnce);
    c.Field("relativeOffset", &UIAnchor::relativeOffset);
    c.Field("pixelOffset", &UIAnchor::pixelOffset);
    // The attribute keeps this non-public field serialized, so older data still loads and Start
    // can move it over.
    c.Field("legacyContainer", &UIAnchor::legacyContainer, dorvan::kFieldFamily)
        .Attribute<VornaEngine::SerializeField>()
        .Attribute<VornaEngine::HideInInspector>();
    c.Field("cachedTransform", &UIAnchor::m_Trans, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedAnimation", &UIAnchor::m_Anim, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("rect", &UIAnchor::m_Rect, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("root", &UIAnchor::m_Root, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIAnchor::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIAnchor::Ctor>();
    c.Method<&UIAnchor::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIAnchor::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
    c.Method<&UIAnchor::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIAnchor::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIAnchor::ScreenResized>("ScreenResized", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// The numbers are repeated by hand from the enum in the header, so both must change together.
DORVAN_DEFINE_ENUM(Kiru::UIAnchor::Side, "UIAnchor", "Side", Kiru::kKitAssemblyName)
{
    c.Constant("BottomLeft", 0, dorvan::kFieldPublic);
    c.Constant("Left", 1, dorvan::kFieldPublic);
    c.Constant("TopLeft", 2, dorvan::kFieldPublic);
    c.Constant("Top", 3, dorvan::kFieldPublic);
    c.Constant("TopRight", 4, dorvan::kFieldPublic);
    c.Constant("Right", 5, dorvan::kFieldPublic);
    c.Constant("BottomRight", 6, dorvan::kFieldPublic);
    c.Constant("Bottom", 7, dorvan::kFieldPublic);
    c.Constant("Center", 8, dorvan::kFieldPublic);
}
