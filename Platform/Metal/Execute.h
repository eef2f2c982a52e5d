#pragma once

// The GL side of the stand-in, run on the GPU thread (GpuThread.h) only.

#include "Platform/Metal/Metal.h"

#include <string>
#include <vector>

namespace mtl::gpu
{
// Compiles a translated function into a GL shader; false with the GL compiler's log in messages.
bool CompileShader(const shader::EntryPoint& entry, uint32_t& name, std::string& messages);
// Links the pipeline's functions into a GL program and finds its uniforms.
bool LinkPipeline(RenderPipelineState& pipeline, std::string& message);
// Runs a command buffer's commands.
void ExecuteCommands(const std::vector<Command>& commands);

void DeleteTexture(uint32_t name);
void DeleteSampler(uint32_t name);
void DeleteShader(uint32_t name);
void DeleteProgram(uint32_t name);
} // namespace mtl::gpu
