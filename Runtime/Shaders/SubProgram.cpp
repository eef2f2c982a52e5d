/*
 * Creates, holds and destroys a GPU program together with its parameter sets and channels.
 * Programs are made and released through the current device when there is one, otherwise through
 * the shared factory. The flag for separate parameter sets decides whether the four fog modes own
 * four sets or point at one, and the destructor relies on it.
 */
#include "Runtime/Shaders/SubProgram.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

namespace Prismel
{
    SubProgram::SubProgram(bool separateParameterSets) : m_SeparateParameterSets(separateParameterSets)
    {
        m_Parameters[0] = new GpuProgramParameters();
        // In the shared case all four entries alias entry 0, so a change made through one mode is
        // seen by the others.
        for (int mode = 1; mode < kFogModeCount; ++mode)
            m_Parameters[mode] = separateParameterSets ? new GpuProgramParameters() : m_Parameters[0];
    }

    namespace
    {
        // Programs are made and destroyed by the current device; without one the shared factory
        // answers as for no device kind.
        GpuProgram* CreateOnCurrentDevice(const char* source, GpuProgramOutput& output)
        {
            return IsGfxDevicePresent() ? GetGfxDevice().CreateGpuProgram(source, output)
                                        : CreateGpuProgram(source, kGfxRendererNull, output);
        }

        void DestroyOnCurrentDevice(GpuProgram* program)
        {
            if (IsGfxDevicePresent())
                GetGfxDevice().DestroyGpuProgram(program);
            else
                DestroyGpuProgram(program);
        }
    }

    SubProgram::SubProgram(const char* source, ShaderErrors& errors)
    {
        GpuProgramOutput output;
        m_GpuProgram = CreateOnCurrentDevice(source, output);
        m_SeparateParameterSets = output.separateParameterSets;
        // The reflected parameters are moved into set 0. With separate sets, modes 1 to 3 start
        // empty and are filled when a draw first finds them not ready.
        m_Parameters[0] = output.parameters != nullptr ? new GpuProgramParameters(std::move(*output.parameters))
                                                       : new GpuProgramParameters();
        for (int mode = 1; mode < kFogModeCount; ++mode)
            m_Parameters[mode] = m_SeparateParameterSets ? new GpuProgramParameters() : m_Parameters[0];
        if (output.channels != nullptr)
            m_Channels = *output.channels;
        // A program that failed leaves only its own errors in the shader's list: what the build collected
        // before is dropped.
        if (!output.errors.empty())
            errors.Clear();
        for (const std::string& message : output.errors)
            errors.AddError(message, 0, false);
    }

    SubProgram::~SubProgram()
    {
        DestroyOnCurrentDevice(m_GpuProgram);
        // Shared entries are one object and must be deleted once; separate sets need four deletes.
        for (int mode = 0; mode < (m_SeparateParameterSets ? kFogModeCount : 1); ++mode)
            delete m_Parameters[mode];
    }

    void SubProgram::SetGpuProgram(GpuProgram* program)
    {
        // Setting the program already held must not destroy it, since the pointer is kept.
        if (program != m_GpuProgram)
            DestroyOnCurrentDevice(m_GpuProgram);
        m_GpuProgram = program;
    }
}
