#include "Runtime/Shaders/SubProgram.h"

#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace Prismel
{
    SubProgram::SubProgram(bool separateParameterSets) : m_SeparateParameterSets(separateParameterSets)
    {
        m_Parameters[0] = new GpuProgramParameters();
        for (int mode = 1; mode < kFogModeCount; ++mode)
            m_Parameters[mode] = separateParameterSets ? new GpuProgramParameters() : m_Parameters[0];
    }

    SubProgram::~SubProgram()
    {
        DestroyGpuProgram(m_GpuProgram);
        for (int mode = 0; mode < (m_SeparateParameterSets ? kFogModeCount : 1); ++mode)
            delete m_Parameters[mode];
    }

    void SubProgram::SetGpuProgram(GpuProgram* program)
    {
        if (program != m_GpuProgram)
            DestroyGpuProgram(m_GpuProgram);
        m_GpuProgram = program;
    }
}
