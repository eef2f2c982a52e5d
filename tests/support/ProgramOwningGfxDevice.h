#pragma once

// The recording device that also frees the sub-programs a shader's programs hand back when they are
// destroyed, as the real devices do; for tests that build shaders from text (UI materials, for one).
// It needs the shaders library, which the plain recording device does not.

#include "Runtime/Shaders/SubProgram.h"
#include "tests/support/RecordingGfxDevice.h"

class ProgramOwningGfxDevice : public RecordingGfxDevice
{
public:
    void DestroySubProgram(Prismel::SubProgram* program) override
    {
        RecordingGfxDevice::DestroySubProgram(program);
        delete program;
    }
};
