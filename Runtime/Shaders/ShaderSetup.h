#pragma once

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

class GfxDevice;

namespace GraphicsHelper
{
    // The one entry through which material code sets the GPU programs of a draw: one sub-program per
    // shader type (null where a type has none) and the draw's property sheet. The threaded client takes
    // them as they are (SetShadersMainThread); for a back end the parameter values are packed here, on
    // the calling thread, and handed over with the programs (SetShadersThreadable). The parameter sets
    // used are those of the device's fog mode on the OpenGL ES devices (0 while it has none) and those of
    // fog mode 0 on the others.
    void SetShaders(GfxDevice& device, Prismel::SubProgram* const programs[kShaderTypeCount],
                    const Prismel::PropertySheet* sheet);
}
