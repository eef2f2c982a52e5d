/*
 * Looks up the UiGraphic on its own game object at start and hands it the whole fade, so no
 * per-frame work is done here; without a graphic nothing happens.
 */
#include "Scripts/Sample/ColorFader.h"

#include "Scripts/Sample/SampleAssembly.h"
#include "Scripts/UI/Graphics/UiGraphic.h"

namespace VornaSample
{
void ColorFader::Start()
{
    auto* graphic = GetComponent<VornaEngine::UI::UiGraphic>();
    if (graphic != nullptr)
        graphic->FadeColor(targetColor, duration, true, true);
}

DORVAN_DEFINE_CLASS(ColorFader, "VornaSample", "ColorFader", kSampleAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ColorFader::Ctor>();
    c.Field("targetColor", &ColorFader::targetColor);
    c.Field("duration", &ColorFader::duration);
    c.Method<&ColorFader::Start>("Start");
}
}  // namespace VornaSample
