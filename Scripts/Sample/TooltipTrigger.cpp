/*
 * Passes its text to the kit's tooltip box on a press; a call with false is ignored, so nothing
 * here hides the tooltip.
 */
#include "Scripts/Sample/TooltipTrigger.h"

#include "Scripts/Kit/UI/UITooltipBox.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
void TooltipTrigger::OnPressChange(bool pressed)
{
    if (pressed)
        Kiru::UITooltipBox::Show(text);
}

DORVAN_DEFINE_CLASS(TooltipTrigger, "VornaSample", "TooltipTrigger", kSampleAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("text", &TooltipTrigger::text);
    c.Method<&TooltipTrigger::OnPressChange>("OnPressChange");
}
}  // namespace VornaSample
