/*
 * Turns a reference rectangle into a size for the object. Awake caches the object's components and
 * listens for screen changes, Start fills in a missing container or camera, finds the root and
 * makes the first pass. Update stores the rectangle in m_Rect, brings camera pixels to the root's
 * units, lets the stretch style pick the axes and writes to the first live target. With runOnce a
 * completed pass in play disables the component, so OnScreenResized has to call Update directly.
 */
#include "Scripts/Kit/UI/UIStretcher.h"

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
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <cmath>

namespace Kiru
{
namespace
{
using VornaEngine::Object;
using VornaEngine::Rect;
using VornaEngine::Vector3;

Rect StretchRectOf(const VornaEngine::Bounds& b)
{
    const Vector3 lo = b.min();
    const Vector3 size = b.size();
    return Rect(lo.x, lo.y, size.x, size.y);
}

// The nearest whole size, halves to the even neighbour; a size beyond the integers (a zero design size
// divides by zero) gives 0, which the widget raises to its minimum.
int32_t StretchNearest(float value)
{
    const float rounded = std::nearbyint(value);
    // Written so that NaN fails the test too. The upper bound is exclusive because 2147483648 is
    // one past the largest int32_t.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
        return 0;
    return static_cast<int32_t>(rounded);
}
}  // namespace

void UIStretcher::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    runOnce = true;
    sizeFactor = Vector2(1.0f, 1.0f);
    baseSize = Vector2(1.0f, 1.0f);
}

void UIStretcher::Awake()
{
    m_Anim = GetGameObject()->GetComponent<VornaEngine::Animation>();
    m_Rect = Rect();
    m_Trans = GetTransform();
    m_Widget = GetGameObject()->GetComponent<UIElement>();
    m_Sprite = GetGameObject()->GetComponent<UISpriteWidget>();
    m_Panel = GetGameObject()->GetComponent<UIPanel>();
    UICamera::onScreenSizeChanged =
        dorvan::Combine(UICamera::onScreenSizeChanged, UICamera::PlainEvent::Bind<&UIStretcher::OnScreenResized>(this));
}

// The event is static and outlives this object. Removal needs the same method and instance that
// Awake bound.
void UIStretcher::OnDestroy()
{
    UICamera::onScreenSizeChanged =
        dorvan::Remove(UICamera::onScreenSizeChanged, UICamera::PlainEvent::Bind<&UIStretcher::OnScreenResized>(this));
}

// Waits for Start, which finds the camera and the root. Without runOnce the per-frame Update picks
// up the new size anyway.
void UIStretcher::OnScreenResized()
{
    if (m_Started && runOnce)
        Update();
}

void UIStretcher::Start()
{
    // The stored widget counts only when no live container is set, and it is cleared so that the
    // move happens once.
    if (!Object::IsAlive(container) && Object::IsAlive(storedWidgetContainer))
    {
        container = storedWidgetContainer->GetGameObject();
        storedWidgetContainer = nullptr;
    }
    if (!Object::IsAlive(referenceCamera))
        referenceCamera = KiruTools::FindCameraForLayer(GetGameObject()->GetLayer());
    m_Root = KiruTools::FindInParents<UIRootScaler>(GetGameObject());
    Update();
    m_Started = true;
}

void UIStretcher::Update()
{
    // Leaves before the runOnce check at the end, so a first pass held up by an animation is tried
    // again on later frames.
    if ((Object::IsAlive(m_Anim) && m_Anim->GetIsPlaying()) || stretchStyle == StretchStyle::None)
        return;
    if (m_Trans == nullptr)
        m_Trans = GetTransform();

    float adjust = 1.0f;
    // The first live source wins: the container's widget, its panel, its content, then the camera.
    // With none of them Update returns without resizing or disabling anything.
    UIElement* containerWidget = Object::IsAlive(container) ? container->GetComponent<UIElement>() : nullptr;
    UIPanel* containerPanel = nullptr;
    VornaEngine::Transform* ownParent = m_Trans->GetParent();
    if (Object::IsAlive(containerWidget))
        m_Rect = StretchRectOf(containerWidget->CalculateBounds(ownParent));
    else if (Object::IsAlive(container) && Object::IsAlive(containerPanel = container->GetComponent<UIPanel>()))
    {
        if (containerPanel->GetClipping() == UIPanel::None)
        {
            const float width = static_cast<float>(VornaEngine::Screen::GetWidth());
            const float height = static_cast<float>(VornaEngine::Screen::GetHeight());
            // ratio is half the root units per screen pixel. On a 1920 by 1080 screen with an
            // effective height of 720 it is 1/3, so the rectangle is 1280 by 720 around the
            // origin.
            const float ratio =
                Object::IsAlive(m_Root) ? static_cast<float>(m_Root->GetEffectiveHeight()) / height * 0.5f : 0.5f;
            m_Rect = Rect(-width * ratio, -height * ratio, 2.0f * width * ratio, 2.0f * height * ratio);
        }
        else
        {
            // The clip region holds centre and size, while Rect takes a corner: (10, 0, 200, 100)
            // becomes x = -90, y = -50 with the same size.
            const VornaEngine::Vector4 r = containerPanel->GetFinalClipRegion();
            m_Rect = Rect(r.x - r.z * 0.5f, r.y - r.w * 0.5f, r.z, r.w);
        }
    }
    else if (Object::IsAlive(container))
    {
        VornaEngine::Transform* content = container->GetTransform();
        m_Rect = StretchRectOf(ownParent != nullptr ? KiruMathUtil::CalculateRelativeWidgetBounds(ownParent, content, false)
                                                    : KiruMathUtil::CalculateRelativeWidgetBounds(content, content, false));
    }
    else if (Object::IsAlive(referenceCamera))
    {
        m_Rect = referenceCamera->GetPixelRect();
        if (Object::IsAlive(m_Root))
            adjust = m_Root->GetPixelSizeFactor();
    }
    else
        return;

    float w = m_Rect.width;
    float h = m_Rect.height;
    // adjust only tells whether to scale; it is not the factor. It differs from 1 only on the
    // camera path with a live root, so m_Root can be used here. A rectangle of 1920 by 1080 pixels
    // at an effective height of 720 becomes 1280 by 720.
    if (adjust != 1.0f && h > 1.0f)
    {
        const float s = static_cast<float>(m_Root->GetEffectiveHeight()) / h;
        w *= s;
        h *= s;
    }

    // Starts from the current size, so an axis the style leaves alone keeps its value.
    Vector3 size = Object::IsAlive(m_Widget)
                       ? Vector3(static_cast<float>(m_Widget->GetWidth()), static_cast<float>(m_Widget->GetHeight()), 0.0f)
                       : m_Trans->GetLocalScale();
    switch (stretchStyle)
    {
        case StretchStyle::Vertical:
            size.y = h * sizeFactor.y;
            break;
        case StretchStyle::ByHeight:
            size.x = h * sizeFactor.x;
            size.y = h * sizeFactor.y;
            break;
        case StretchStyle::CoverKeepRatio:
        case StretchStyle::FitInsideKeepRatio:
        {
            const float base = baseSize.x / baseSize.y;
            const float reference = w / h;
            // With a base of 4 by 3 in 1600 by 900, base is 1.33 and reference 1.78.
            // CoverKeepRatio lets the width lead and gives 1600 by 1200, past the rectangle's
            // height; FitInsideKeepRatio lets the height lead and gives 1200 by 900.
            const bool widthLeads = stretchStyle == StretchStyle::CoverKeepRatio ? base < reference : base > reference;
            if (widthLeads)
            {
                size.x = w;
                size.y = baseSize.y * w / baseSize.x;
            }
            else
            {
                size.x = baseSize.x * h / baseSize.y;
                size.y = h;
            }
            break;
        }
        case StretchStyle::Horizontal:
            size.x = w * sizeFactor.x;
            break;
        default:  // Both, and any other value
            size.x = w * sizeFactor.x;
            size.y = h * sizeFactor.y;
            break;
    }

    const bool changeWidth = stretchStyle != StretchStyle::Vertical;
    const bool changeHeight = stretchStyle != StretchStyle::Horizontal;
    // Tested before m_Widget because the sprite is a UIElement too and both may be the same
    // component. Only here is the margin multiplied by the atlas's pixel size.
    if (Object::IsAlive(m_Sprite))
    {
        const float m = m_Sprite->GetPixelSize();
        if (changeWidth)
            m_Sprite->SetWidth(StretchNearest(size.x - m * margin.x));
        if (changeHeight)
            m_Sprite->SetHeight(StretchNearest(size.y - m * margin.y));
        // The widget now holds the size, so the scale returns to one; otherwise it would be
        // applied on top of the new size.
        size = Vector3(1.0f, 1.0f, 1.0f);
    }
    else if (Object::IsAlive(m_Widget))
    {
        if (changeWidth)
            m_Widget->SetWidth(StretchNearest(size.x - margin.x));
        if (changeHeight)
            m_Widget->SetHeight(StretchNearest(size.y - margin.y));
        size = Vector3(1.0f, 1.0f, 1.0f);
    }
    else if (Object::IsAlive(m_Panel))
    {
        VornaEngine::Vector4 region = m_Panel->GetBaseClipRegion();
        if (changeWidth)
            region.z = size.x - margin.x;
        if (changeHeight)
            region.w = size.y - margin.y;
        m_Panel->SetBaseClipRegion(region);
        size = Vector3(1.0f, 1.0f, 1.0f);
    }
    else
    {
        if (changeWidth)
            size.x -= margin.x;
        if (changeHeight)
            size.y -= margin.y;
    }

    // Written only on a difference, so a steady size does not touch the transform each frame.
    if (m_Trans->GetLocalScale() != size)
        m_Trans->SetLocalScale(size);
    // Outside play the component stays enabled even with runOnce.
    if (runOnce && VornaEngine::Application::GetIsPlaying())
        SetEnabled(false);
}

DORVAN_DEFINE_CLASS(UIStretcher, "", "UIStretcher", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("referenceCamera", &UIStretcher::referenceCamera);
    c.Field("container", &UIStretcher::container);
    c.Field("stretchStyle", &UIStretcher::stretchStyle);
    c.Field("runOnce", &UIStretcher::runOnce);
    c.Field("sizeFactor", &UIStretcher::sizeFactor);
    c.Field("baseSize", &UIStretcher::baseSize);
    c.Field("margin", &UIStretcher::margin);
    // Hidden but still serialized, so Start can read the value from older data.
    c.Field("storedWidgetContainer", &UIStretcher::storedWidgetContainer, dorvan::kFieldFamily)
        .Attribute<VornaEngine::SerializeField>()
        .Attribute<VornaEngine::HideInInspector>();
    c.Field("mTrans", &UIStretcher::m_Trans, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mWidget", &UIStretcher::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mSprite", &UIStretcher::m_Sprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPanel", &UIStretcher::m_Panel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mRoot", &UIStretcher::m_Root, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mAnim", &UIStretcher::m_Anim, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mRect", &UIStretcher::m_Rect, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mStarted", &UIStretcher::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIStretcher::Ctor>();
    c.Method<&UIStretcher::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIStretcher::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
    c.Method<&UIStretcher::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIStretcher::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIStretcher::OnScreenResized>("OnScreenResized", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// These values repeat the enumerators in the header, and the two lists have to change together.
DORVAN_DEFINE_ENUM(Kiru::UIStretcher::StretchStyle, "UIStretcher", "StretchStyle", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Horizontal", 1, dorvan::kFieldPublic);
    c.Constant("Vertical", 2, dorvan::kFieldPublic);
    c.Constant("Both", 3, dorvan::kFieldPublic);
    c.Constant("ByHeight", 4, dorvan::kFieldPublic);
    c.Constant("CoverKeepRatio", 5, dorvan::kFieldPublic);
    c.Constant("FitInsideKeepRatio", 6, dorvan::kFieldPublic);
}
