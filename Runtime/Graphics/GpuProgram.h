#pragma once
#include "Runtime/Graphics/GfxDeviceTypes.h"

// Whether a compiled program text suits a device of the given renderer kind, judged by the prefix
// that names the text's kind ("!!GLES3", "!!GLES", "metal_vs" ...). Texts of other platforms never
// do; an unrecognised text always does, so that the loader keeps it and program creation reports it.
// Without a device (kGfxRendererNull) every text does.
bool IsGpuProgramSourceSupported(const char* source, GfxDeviceRenderer renderer);
