#include "Runtime/Shaders/GpuProgramFactory.h"

// The output record's two records; the factory itself is the device library's (GpuProgram.cpp).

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
