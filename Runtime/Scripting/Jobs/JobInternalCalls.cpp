/*
 * Spreads numbered slices of one function over the scheduler's workers and the calling thread,
 * then counts the slices that answered true. Each slice has its own call record and result slot,
 * so slices share no bookkeeping, and the results are read only after the wait for the group. The
 * call reaches managed code through a module that registers its binding table.
 */
#include "Runtime/Scripting/Jobs/JobInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/JobScheduler.h"

#include <vector>

namespace
{
struct SlicePieceCall
{
    JobSlicePiece piece;
    void* data;
    int32_t index;
};

void* RunSlicePiece(void* call)
{
    const SlicePieceCall* c = static_cast<const SlicePieceCall*>(call);
    // Any non-null result counts the piece as ended.
    return c->piece(c->data, c->index) ? call : nullptr;
}
}  // namespace

int32_t JobScheduler_CUSTOM_RunSlices(intptr_t function, intptr_t data, int32_t count)
{
    JobSlicePiece piece = reinterpret_cast<JobSlicePiece>(function);
    if (piece == nullptr || count < 1)
        return 0;
    // Both vectors have their full size before the first submit, because workers keep pointers
    // into them until the group has ended.
    std::vector<SlicePieceCall> calls(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        calls[i] = {piece, reinterpret_cast<void*>(data), i};
    std::vector<void*> results(static_cast<size_t>(count), nullptr);
    JobScheduler* scheduler = GetJobScheduler();
    // With a count of 4, slices 0 to 2 are submitted and slice 3 runs here; with a count of 1 no
    // group is opened.
    const int jobs = count - 1;
    JobScheduler::JobGroupID group = -1;
    if (scheduler != nullptr && jobs > 0)
        group = scheduler->BeginGroup(jobs);
    for (int32_t i = 0; i < jobs; ++i)
    {
        // Without a group, or when the submit is refused, the slice runs here at once, so none is
        // left out.
        if (group < 0 || !scheduler->SubmitJob(group, &RunSlicePiece, &calls[i], &results[i]))
            results[i] = RunSlicePiece(&calls[i]);
    }
    results[jobs] = RunSlicePiece(&calls[jobs]);
    if (group >= 0)
        scheduler->WaitForGroup(group);
    int32_t ended = 0;
    for (void* result : results)
        ended += result != nullptr ? 1 : 0;
    return ended;
}

namespace
{
const InternalCallBinding kJobCalls[] = {
#include "Runtime/Scripting/Jobs/JobInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kJobInternalCalls = kJobCalls;

namespace
{
void RegisterJobManagedCalls()
{
    AddModuleInternalCalls(kJobInternalCalls);
}
}  // namespace

void InstallJobModule()
{
    RegisterModule({nullptr, &RegisterJobManagedCalls});
}
