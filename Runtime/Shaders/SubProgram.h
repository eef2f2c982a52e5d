#pragma once

#include "Runtime/Graphics/Device/ChannelAssignments.h"

class GpuProgram;
class GpuProgramParameters;
class ShaderErrors;

namespace Prismel
{
    // One compiled variant of a pass's program for one shader stage: the device's GPU program (null when
    // the device made none), its parameter sets by fog mode and the vertex channels it reads. A back end
    // that links a program once per fog mode needs a parameter set per mode, each with its own
    // locations; otherwise one set serves every mode. Owns the program and the sets.
    class SubProgram
    {
    public:
        // Fog modes: off, linear, exponential, exponential squared.
        static constexpr int kFogModeCount = 4;

        explicit SubProgram(bool separateParameterSets);
        // The variant compiled as source: the current device's program for it (none without one or when
        // the device cannot run the text), with the parameters and channels its reflection found; what
        // went wrong is added to errors.
        SubProgram(const char* source, ShaderErrors& errors);
        ~SubProgram();
        SubProgram(const SubProgram&) = delete;
        SubProgram& operator=(const SubProgram&) = delete;

        GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
        // Takes ownership, destroying a program set before.
        void SetGpuProgram(GpuProgram* program);
        // The set of a fog mode (0 to 3).
        GpuProgramParameters& GetParameters(int fogMode) const { return *m_Parameters[fogMode]; }
        ChannelAssignments& GetChannels() { return m_Channels; }
        const ChannelAssignments& GetChannels() const { return m_Channels; }

    private:
        GpuProgramParameters* m_Parameters[kFogModeCount];
        bool m_SeparateParameterSets;
        ChannelAssignments m_Channels;
        GpuProgram* m_GpuProgram = nullptr;
    };
}
