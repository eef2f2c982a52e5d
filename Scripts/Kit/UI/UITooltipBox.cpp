/*
 * Runs a single tooltip through a registered instance. Show passes the text to SetText, which
 * sizes the background, works out a position that fits the screen and sets targetLevel; Update
 * then moves currentLevel towards that target and derives alpha, scale and slide from it.
 * anchorPosition and boxSize link the two: SetText writes them and Update animates around them.
 */
#include "Scripts/Kit/UI/UITooltipBox.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using VornaEngine::Object;

float TooltipLerp(float from, float to, float factor)
{
    return from + (to - from) * std::clamp(factor, 0.0f, 1.0f);
}
}  // namespace

UITooltipBox* UITooltipBox::instance = nullptr;

void UITooltipBox::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    fadeSpeed = 10.0f;
    scaleOnFade = true;
}

void UITooltipBox::Awake()
{
    instance = this;
}

void UITooltipBox::OnDestroy()
{
    instance = nullptr;
}

// Tells whether the tooltip is meant to be shown, not how far the fade has come: true from the
// start of the fade in, false as soon as the fade out begins. The exact comparison works because
// targetLevel is only ever assigned 0 or 1.
bool UITooltipBox::GetIsVisible()
{
    return Object::IsAlive(instance) && instance->targetLevel == 1.0f;
}

void UITooltipBox::Show(dorvan::String* text)
{
    if (Object::IsAlive(instance))
        instance->SetText(text);
}

void UITooltipBox::Start()
{
    cachedTransform = GetTransform();
    // Collected once, so widgets added below this object later do not take part in the fade.
    fadeWidgets = GetGameObject()->GetComponentsInChildren<UIElement>();
    anchorPosition = cachedTransform->GetLocalPosition();
    if (!Object::IsAlive(viewCamera))
        viewCamera = KiruTools::FindCameraForLayer(GetGameObject()->GetLayer());
    SetAlpha(0.0f);
}

void UITooltipBox::SetAlpha(float value)
{
    // The list is null until Start has run.
    if (fadeWidgets == nullptr)
        return;
    for (UIElement* widget : *fadeWidgets)
    {
        if (!Object::IsAlive(widget))
            continue;
        // Replaces the widget's alpha instead of scaling it, so a widget's own transparency does
        // not survive the fade.
        VornaEngine::Color color = widget->GetColor();
        color.a = value;
        widget->SetColor(color);
    }
}

void UITooltipBox::SetText(dorvan::String* text)
{
    // The old text and position stay in place, so the tooltip fades out looking as it did.
    if (!Object::IsAlive(textLabel) || dorvan::IsNullOrEmpty(text))
    {
        targetLevel = 0.0f;
        return;
    }
    // SetText can be called before Start has filled this in.
    if (cachedTransform == nullptr)
        cachedTransform = GetTransform();
    targetLevel = 1.0f;
    textLabel->set_text(text);

    anchorPosition = VornaEngine::Input::GetMousePosition();
    VornaEngine::Transform* labelTransform = textLabel->GetTransform();
    const Vector3 o = labelTransform->GetLocalPosition();
    const Vector3 s = labelTransform->GetLocalScale();
    const VornaEngine::Vector2 measured = textLabel->get_measuredSize();
    // The measured size is in the label's own units; its scale brings it into the units of its
    // parent.
    boxSize = Vector3(measured.x * s.x, measured.y * s.y, 0.0f);

    if (Object::IsAlive(background))
    {
        const VornaEngine::Vector4 b = background->GetBorder();
        // Adds the borders and, on both sides, the label's inset beyond the border. A label 100
        // wide at x = 14 with borders of 10 gives 100 + 20 + 4 * 2 = 128. The label sits below the
        // origin, so its y is negated.
        boxSize.x += b.x + b.z + (o.x - b.x) * 2.0f;
        boxSize.y += b.y + b.w + (-o.y - b.y) * 2.0f;
        background->SetWidth(KiruMathUtil::RoundEvenToInt(boxSize.x));
        background->SetHeight(KiruMathUtil::RoundEvenToInt(boxSize.y));
    }

    const float screenWidth = static_cast<float>(VornaEngine::Screen::GetWidth());
    const float screenHeight = static_cast<float>(VornaEngine::Screen::GetHeight());
    if (Object::IsAlive(viewCamera))
    {
        // The pointer can lie outside the window, so its viewport position is held within 0 to 1.
        float vx = std::clamp(anchorPosition.x / screenWidth, 0.0f, 1.0f);
        float vy = std::clamp(anchorPosition.y / screenHeight, 0.0f, 1.0f);
        VornaEngine::Transform* parent = cachedTransform->GetParent();
        const float parentScale = parent != nullptr ? parent->GetLossyScale().y : 1.0f;
        // Half the view height in the parent's units, which makes ratio the pixels per unit. With
        // an orthographic size of 1, a parent scale of 0.002 and a screen 2000 by 1000, visible is
        // 500 and ratio is 1, so a box 200 wide has mx = 0.1 and vx stops at 0.9. The box hangs
        // down, so vy has a lower limit instead.
        const float visible = viewCamera->GetOrthographicSize() / parentScale;
        const float ratio = screenHeight * 0.5f / visible;
        const float mx = ratio * boxSize.x / screenWidth;
        const float my = ratio * boxSize.y / screenHeight;
        vx = std::min(vx, 1.0f - mx);
        vy = std::max(vy, my);
        cachedTransform->SetPosition(viewCamera->ViewportToWorldPoint(Vector3(vx, vy, anchorPosition.z)));
        // Reads the world position back as a local one, so that it can be rounded in local units
        // and used by Update.
        anchorPosition = cachedTransform->GetLocalPosition();
        anchorPosition.x = KiruMathUtil::RoundEven(anchorPosition.x);
        anchorPosition.y = KiruMathUtil::RoundEven(anchorPosition.y);
        cachedTransform->SetLocalPosition(anchorPosition);
    }
    else
    {
        // Without a camera the limits are applied in pixels, then the origin moves to the screen's
        // centre. On a screen 800 wide, a box of 200 at pointer x 700 is pulled back to 600 and
        // ends at 200.
        if (anchorPosition.x + boxSize.x > screenWidth)
            anchorPosition.x = screenWidth - boxSize.x;
        if (anchorPosition.y - boxSize.y < 0.0f)
            anchorPosition.y = boxSize.y;
        anchorPosition.x -= screenWidth * 0.5f;
        anchorPosition.y -= screenHeight * 0.5f;
    }
}

void UITooltipBox::Update()
{
    if (currentLevel == targetLevel)
        return;
    currentLevel = TooltipLerp(currentLevel, targetLevel, RealTime::GetDeltaTime() * fadeSpeed);
    // Each step covers only a fraction of the remaining distance, so the level is snapped to the
    // target once close; otherwise the early return above might not be reached for a long time.
    if (std::fabs(currentLevel - targetLevel) < 0.001f)
        currentLevel = targetLevel;
    // Squaring makes the alpha trail the level: halfway through, it is 0.25.
    SetAlpha(currentLevel * currentLevel);
    if (scaleOnFade)
    {
        if (cachedTransform == nullptr)
            cachedTransform = GetTransform();
        // The slide makes the zoom appear centred although the box grows from its top left corner.
        // At level 0.5 the scale is 1.25 and a box 200 wide is shifted 25 left, covering -25 to
        // 225 around the same middle, 100.
        const Vector3 offset(boxSize.x * 0.25f, -boxSize.y * 0.25f, boxSize.z * 0.25f);
        const float scale = 1.5f - currentLevel * 0.5f;
        cachedTransform->SetLocalScale(Vector3(scale, scale, scale));
        const Vector3 from = anchorPosition - offset;
        cachedTransform->SetLocalPosition(Vector3(TooltipLerp(from.x, anchorPosition.x, currentLevel), TooltipLerp(from.y, anchorPosition.y, currentLevel),
                                          TooltipLerp(from.z, anchorPosition.z, currentLevel)));
    }
}

DORVAN_DEFINE_CLASS(UITooltipBox, "", "UITooltipBox", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("viewCamera", &UITooltipBox::viewCamera);
    c.Field("textLabel", &UITooltipBox::textLabel);
    c.Field("background", &UITooltipBox::background);
    c.Field("fadeSpeed", &UITooltipBox::fadeSpeed);
    c.Field("scaleOnFade", &UITooltipBox::scaleOnFade);
    c.Field("cachedTransform", &UITooltipBox::cachedTransform, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("targetLevel", &UITooltipBox::targetLevel, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("currentLevel", &UITooltipBox::currentLevel, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("anchorPosition", &UITooltipBox::anchorPosition, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("boxSize", &UITooltipBox::boxSize, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("fadeWidgets", &UITooltipBox::fadeWidgets, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.StaticField("instance", &UITooltipBox::instance, dorvan::kFieldFamily);
    c.Constructor<&UITooltipBox::Ctor>();
    c.Method<&UITooltipBox::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::SetText>("SetText", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::SetAlpha>("SetAlpha", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::GetIsVisible>("get_isVisible");
    c.Method<&UITooltipBox::Show>("Show");
}
}  // namespace Kiru
