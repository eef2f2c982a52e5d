#pragma once

// The sample bundle's script assembly: its name and the one registration function the host calls before
// the runtime starts.

namespace VornaSample
{
inline constexpr const char* kSampleAssemblyName = "VornaSample";

// Lists the sample assembly's managed classes (the spinner, CanvasQuads, TexturePainter, GUIPanel,
// AnimatorTrigger, ColorFader, KitQuad and TooltipTrigger).
void RegisterSampleClasses();
}  // namespace VornaSample
