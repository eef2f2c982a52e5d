/*
 * Computes the colour of a tween for a given progress and sends it to the listeners of the tween's
 * event, which is created when the first handler is set. It also holds the missing-host warning
 * shared by the driver template, and the managed descriptions.
 */
#include "Scripts/UI/Tween/ColorTween.h"

namespace VornaEngine::UI
{
void ColorTweenInfo::ApplyProgress(float progress)
{
    if (target == nullptr)
        return;
    const float t = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
    Color value = Color::Lerp(fromColor, toColor, t);
    // With alpha going from 0.2 to 0.8 and t at 0.5, the lerp gives 0.5: RgbOnly puts back 0.2,
    // AlphaOnly keeps 0.5 with the starting red, green and blue.
    if (channels == ColorTweenChannels::RgbOnly)
        value.a = fromColor.a;
    else if (channels == ColorTweenChannels::AlphaOnly)
        value = Color(fromColor.r, fromColor.g, fromColor.b, value.a);
    target->Invoke(value);
}

// Until this has run, HasTarget is false and a TweenRunner ends on its first step.
void ColorTweenInfo::SetChangedHandler(ColorChangedHandler* handler)
{
    if (target == nullptr)
        target = ColorTweenEvent::New();
    target->AddListener(handler);
}

void WarnTweenHostMissing()
{
    Debug::LogLevel1(dorvan::NewStringUtf8("A tween was not started: its driver has no coroutine host (call Init first)."));
}

DORVAN_DEFINE_VALUE_TYPE(ColorTweenInfo, "VornaEngine.UI", "ColorTweenInfo", kUIAssemblyName)
{
    c.Field("target", &ColorTweenInfo::target, dorvan::kFieldPrivate);
    c.Field("fromColor", &ColorTweenInfo::fromColor, dorvan::kFieldPrivate);
    c.Field("toColor", &ColorTweenInfo::toColor, dorvan::kFieldPrivate);
    c.Field("channels", &ColorTweenInfo::channels, dorvan::kFieldPrivate);
    c.Field("duration", &ColorTweenInfo::duration, dorvan::kFieldPrivate);
    c.Field("unscaledTime", &ColorTweenInfo::unscaledTime, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::ColorTweenChannels, "VornaEngine.UI", "ColorTweenChannels", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("All", 0, dorvan::kFieldPublic);
    c.Constant("RgbOnly", 1, dorvan::kFieldPublic);
    c.Constant("AlphaOnly", 2, dorvan::kFieldPublic);
}
