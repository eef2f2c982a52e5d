#pragma once
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuProgram;
class GpuProgramParameters;

// Whether a compiled program text suits a device of the given renderer kind, judged by the prefix
// that names the text's kind ("!!GLES3", "!!GLES", "metal_vs" ...). Texts of other platforms never
// do; an unrecognised text always does, so that the loader keeps it and program creation reports it.
// Without a device (kGfxRendererNull) every text does.
bool IsGpuProgramSourceSupported(const char* source, GfxDeviceRenderer renderer);

// A program compiled by one back end. The back ends derive their programs from it and bind them with
// their packed parameter values; engine code only asks whether the device can run it and deletes it
// through this base.
class GpuProgram
{
public:
    // The kind of a GLSL program that holds vertex and fragment code and is bound through the vertex stage.
    static constexpr int kKindGLSL = 6;

    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // Hands the program's values, packed by GpuProgramParameters::PrepareValues, to the device that
    // draws with it: its textures through the device's texture operations.
    virtual void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) {}
    virtual bool IsSupported() const { return !m_NotSupported; }
    // For a program the device could make but cannot run (more textures than the device has units).
    void MarkNotSupported() { m_NotSupported = true; }
    // -1 until the back end sets it.
    int GetKind() const { return m_Kind; }

protected:
    int m_Kind = -1;
    bool m_NotSupported = false;
};

// Base of the OpenGL ES programs: the GLSL text the program was made from (without its "!!GLES" or
// "!!GLES3" prefix) and the GL objects the back end makes of it, 0 until it has.
class GpuProgramGL : public GpuProgram
{
public:
    const std::string& GetSource() const { return m_Source; }

protected:
    std::string m_Source;
    unsigned m_ProgramName = 0;
    unsigned m_ShaderName = 0;
};

// What creating one GPU program produces beside the program: its parameter lists and vertex channel
// assignments (created by the back end's reflection when it has them) and the errors creation met.
// GpuProgramParameters::CreateFor and ChannelAssignments::CreateFor make its two records; whoever
// destroys one includes the shader library's GpuProgramParameters.h.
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

// The shared program factory, which GfxDevice::CreateGpuProgram uses unless a device makes its own: the
// program for a compiled program text on a device of the given renderer kind, or null. A text for
// another device kind or platform makes none; "!!error" and unrecognised or empty texts are reported.
GpuProgram* CreateGpuProgram(const char* source, GfxDeviceRenderer renderer, GpuProgramOutput& output);
// Deletes the program through its virtual destructor (nothing for null).
void DestroyGpuProgram(GpuProgram* program);
