#pragma once
// A recorded run of render commands that can be replayed as often as wanted. Values that come from
// sources that may change between replays (the global shader properties, built-in values, properties
// set nowhere) are patched: each replay first brings them up to date, then executes the bytes.

#include "Runtime/Core/Threads/CommandStreamBuffer.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class GfxDeviceClient;
class ThreadedDisplayList;

// A recording stream of the client with the patches and recorded state that go with its bytes.
struct RecordingContext
{
    CommandStreamBuffer stream;
    GfxPatchInfo patches;
    bool failed = false;
    bool shadersSet = false;
    bool stageHasProgram[kShaderTypeCount] = {};
    // Offset of the last fog record's payload in the bytes; -1 fog untouched, -2 fog disabled.
    int fogPosition = -1;
    // Sheet snapshots the recorded texture-combiner records read, and lists the recording calls; the
    // list made from the recording takes both over.
    std::vector<ThreadedDisplayList*> calledLists;

    void ResetRecording();
};

// Recorded bytes and the patches whose offsets point into them.
class DisplayListContext
{
public:
    std::vector<uint8_t> bytes;
    GfxPatchInfo patches;

    // Appends the bytes, returning the offset they start at.
    size_t AppendBytes(const void* data, size_t size);
    // Writes every patched value straight into the bytes (main thread).
    void ApplyPatches();
    // Appends every patched value to a command stream (main thread), and takes them back out into the
    // bytes (render thread), in the same order.
    void WritePatchValues(CommandStreamBuffer& stream) const;
    void ReadPatchValues(CommandStreamBuffer& stream);
};

class ThreadedDisplayList
{
public:
    // The recorded bytes (ending with the end-of-list record) of the recording context.
    ThreadedDisplayList(const void* data, uint32_t size, RecordingContext& recording);
    ThreadedDisplayList(const ThreadedDisplayList&) = delete;
    ThreadedDisplayList& operator=(const ThreadedDisplayList&) = delete;

    // Replays the list through the client: threaded, one call record with the current patch values;
    // otherwise at once on the calling thread. Then the client's fog and shader-stage mirrors become
    // what the list left behind. Call() takes the current device, which must be a client.
    void Call(GfxDeviceClient& client);
    void Call();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    // Deletes the list when the last reference goes.
    void Release();
    // The same on the render thread, which must not delete: a list may own sheet snapshots, whose texture
    // environments belong to the main thread. The last reference queues the list for
    // DeleteReleasedLists, which the client runs on the main thread.
    void ReleaseOnRenderThread();
    static void DeleteReleasedLists();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    DisplayListContext& GetContext() { return m_Context; }
    const DisplayListContext& GetContext() const { return m_Context; }
    int GetFogPosition() const { return m_FogPosition; }

private:
    ~ThreadedDisplayList();

    std::atomic<int> m_RefCount{1};
    DisplayListContext m_Context;
    // The fog record recorded last (32 bytes) with the patches inside it; empty when the list set none.
    DisplayListContext m_FogContext;
    bool m_ShadersSet = false;
    bool m_StageHasProgram[kShaderTypeCount] = {};
    int m_FogPosition = -1;
    std::vector<ThreadedDisplayList*> m_CalledLists; // one reference each, released with this list
};
