#pragma once

// The managed call that spreads independent pieces of work over the engine's job scheduler:
// VornaEngine.JobScheduler::RunSlices(function, data, count) runs function(data, i) for i = 0 .. count-1,
// the last piece on the calling thread and the others on the scheduler's workers (all on the caller when
// there is no scheduler or every group is taken), and returns once every piece has ended. The answer is
// the number of pieces that ran to their end (a piece answers true); a count below 1 runs nothing.

#include "Runtime/Scripting/EngineInternalCalls.h"

#include <cstdint>

using JobSlicePiece = bool (*)(void* data, int32_t index);

int32_t JobScheduler_CUSTOM_RunSlices(intptr_t function, intptr_t data, int32_t count);

extern const InternalCallBindings kJobInternalCalls;

// Registers the call above.
void InstallJobModule();
