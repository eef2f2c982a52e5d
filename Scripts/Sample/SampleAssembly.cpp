/*
 * Hands the runtime the StaticClass functions of the sample scripts, seven in one call and
 * TooltipTrigger in a second. They are passed as addresses and not called here.
 */
#include "Scripts/Sample/SampleAssembly.h"

#include "Scripts/Sample/AnimatorTrigger.h"
#include "Scripts/Sample/CanvasQuads.h"
#include "Scripts/Sample/ColorFader.h"
#include "Scripts/Sample/GUIPanel.h"
#include "Scripts/Sample/KitQuad.h"
#include "Scripts/Sample/Spinner.h"
#include "Scripts/Sample/TexturePainter.h"
#include "Scripts/Sample/TooltipTrigger.h"

namespace VornaSample
{
void RegisterSampleClasses()
{
    dorvan::RegisterClasses({&Spinner::StaticClass, &CanvasQuads::StaticClass, &TexturePainter::StaticClass,
                             &GUIPanel::StaticClass, &AnimatorTrigger::StaticClass, &ColorFader::StaticClass,
                             &KitQuad::StaticClass});
    dorvan::RegisterClasses({&TooltipTrigger::StaticClass});
}
}  // namespace VornaSample
