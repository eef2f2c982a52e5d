/*
 * Routes the programs of a draw either straight to the device or, for a threadable device, through
 * parameter values packed here first. Parameter sets are created on first use and then reused by
 * later draws.
 */
#include "Runtime/Shaders/ShaderSetup.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/SubProgram.h"

namespace
{
    // The fog mode whose parameter sets a device uses: only the OpenGL ES devices link programs per fog mode.
    int FogModeForParameters(const GfxDevice& device)
    {
        switch (device.GetRenderer())
        {
            case kGfxRendererOpenGLES20:
            case kGfxRendererOpenGLES20Alternate:
            case kGfxRendererOpenGLES30:
                return device.GetFogParams().mode;
            default:
                return kFogDisabled;
        }
    }
}

void GraphicsHelper::SetShaders(GfxDevice& device, Prismel::SubProgram* const programs[kShaderTypeCount],
                                const Prismel::PropertySheet* sheet)
{
    GfxThreadableDevice* threadable = device.IsThreadable() ? AsThreadableDevice(&device) : nullptr;
    if (threadable == nullptr)
    {
        device.SetShadersMainThread(programs, sheet);
        return;
    }

    const int fogMode = FogModeForParameters(device);
    // A negative fog mode selects set 0, but the device is still given the mode itself when it
    // creates the parameters.
    const int setIndex = fogMode < 0 ? 0 : fogMode;
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    GpuProgramParameters* parameters[kShaderTypeCount] = {};
    uint8_t* values[kShaderTypeCount] = {};
    // A stage without a program keeps null in the three arrays.
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        Prismel::SubProgram* program = programs[type];
        if (program == nullptr)
            continue;
        GpuProgramParameters& set = program->GetParameters(setIndex);
        // The set must be ready before its value size is read, because creating the parameters is
        // what fills it.
        if (set.GetStatus() != GpuProgramParameters::kReady)
            threadable->CreateShaderParametersThreadable(*program, fogMode);
        if (set.GetValueSize() > 0)
        {
            values[type] = static_cast<uint8_t*>(
                AllocateWithLabel(size_t(set.GetValueSize()), 16, kMemShader, kAllocateOptionNone, "", __LINE__));
            // After a failed allocation the stage goes on with null values.
            if (values[type] != nullptr)
                set.PrepareValues(sheet, values[type]);
        }
        gpuPrograms[type] = program->GetGpuProgram();
        parameters[type] = &set;
    }

    // The channels come from the vertex stage alone, null without one.
    const Prismel::SubProgram* vertex = programs[kShaderVertex];
    threadable->SetShadersThreadable(vertex != nullptr ? &vertex->GetChannels() : nullptr, gpuPrograms, parameters, values);
    // The buffers live only for the call above, so the device must have read or copied them by the
    // time it returns.
    for (uint8_t* buffer : values)
        if (buffer != nullptr)
            FreeWithLabel(buffer, kMemShader);
}
