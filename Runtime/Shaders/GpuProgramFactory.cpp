#include "Runtime/Shaders/GpuProgramFactory.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Graphics/Device/GpuProgram.h"

#include <cstring>

constinit InstallSlot<GpuProgramBackEnds> gGpuProgramBackEnds;

GpuProgram* CreateGpuProgram(const char* source, GfxDeviceRenderer renderer, GpuProgramOutput& output)
{
    GpuProgramBackEnds* backEnds = gGpuProgramBackEnds.Get();
    if (StartsWith(source, "!!GLES3"))
    {
        if (renderer != kGfxRendererOpenGLES30 || backEnds == nullptr)
            return nullptr;
        return backEnds->CreateGLESProgram(source + std::strlen("!!GLES3"), output);
    }
    if (StartsWith(source, "!!GLES"))
    {
        if ((renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES20Alternate) || backEnds == nullptr)
            return nullptr;
        return backEnds->CreateGLESProgram(source + std::strlen("!!GLES"), output);
    }
    if (StartsWith(source, "metal_vs") || StartsWith(source, "metal_fs"))
    {
        if (renderer != kGfxRendererMetal || backEnds == nullptr)
            return nullptr;
        return backEnds->CreateMetalProgram(source, output);
    }
    // Desktop GL, retired and other platforms' texts make no program. Every device judges the kinds left
    // alike, so any device kind answers here (without a device every text would count as supported).
    if (!IsGpuProgramSourceSupported(source, kGfxRendererOpenGLES20))
        return nullptr;
    if (std::strcmp(source, "!!error") == 0)
    {
        PrintConsole("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (source[0] == '\0')
        output.errors.push_back("Empty program string");
    else
        output.errors.push_back(FormatToString("Unrecognized program string: %.10s ...", source));
    return nullptr;
}

GpuProgramParameters& GpuProgramParameters::CreateFor(GpuProgramOutput& output)
{
    output.parameters = std::make_unique<GpuProgramParameters>();
    return *output.parameters;
}

ChannelAssignments& ChannelAssignments::CreateFor(GpuProgramOutput& output)
{
    output.channels = std::make_unique<ChannelAssignments>();
    return *output.channels;
}

void DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}
