#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <memory>
#include <string>
#include <vector>

class GpuProgram;

// What creating one GPU program produces beside the program: its parameter lists and vertex channel
// assignments (created by the back end's reflection when it has them) and the errors creation met.
// GpuProgramParameters::CreateFor and ChannelAssignments::CreateFor make its two records.
struct GpuProgramOutput
{
    // Set by a back end that links the program once per fog mode, each link with its own parameters.
    bool separateParameterSets = false;
    std::unique_ptr<GpuProgramParameters> parameters;
    std::unique_ptr<ChannelAssignments> channels;
    std::vector<std::string> errors;
};

// The back ends' program constructors. Each gets the program text (the OpenGL ES one without its
// "!!GLES" or "!!GLES3" prefix) and answers a program or null, with its reasons in the output's errors.
class GpuProgramBackEnds
{
public:
    virtual GpuProgram* CreateGLESProgram(const char* source, GpuProgramOutput& output) = 0;
    virtual GpuProgram* CreateMetalProgram(const char* source, GpuProgramOutput& output) = 0;

protected:
    ~GpuProgramBackEnds() = default;
};
// Installed by the graphics back ends at start-up; with nothing installed no program is created.
extern InstallSlot<GpuProgramBackEnds> gGpuProgramBackEnds;

// The program for a compiled program text on a device of the given renderer kind, or null: a text for
// another device kind or platform makes none; "!!error" and unrecognised or empty texts are reported.
GpuProgram* CreateGpuProgram(const char* source, GfxDeviceRenderer renderer, GpuProgramOutput& output);
void DestroyGpuProgram(GpuProgram* program);
