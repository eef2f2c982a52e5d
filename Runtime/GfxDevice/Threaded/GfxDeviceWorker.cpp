// The render thread and display-list replay, the dispatch of command records to their replay members
// (generated from VORNA_GFX_COMMANDS), and the replays of lifetime, frame, synchronisation, statistics
// and display-list commands. The other replays live by concern beside it: GfxDeviceWorkerState,
// ...Shaders, ...Textures, ...Surfaces, ...Draw and ...Buffers.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace
{
// Shared by all workers, and atomic because a render thread and a thread replaying lists may both
// store to it.
std::atomic<int32_t> gLastCommand{0};
} // namespace

GfxDeviceWorker::GfxDeviceWorker(int capacity, CommandStreamBuffer* mainStream)
    : m_Capacity(capacity), m_Current(mainStream), m_MainStream(mainStream)
{
    // One stream per nesting level is made up front, and m_ListStack has the same indices. A
    // capacity of 4 gives levels 0 to 3.
    for (int i = 0; i < capacity; ++i)
        m_NestedStreams.push_back(std::make_unique<CommandStreamBuffer>());
    m_ListStack.assign(size_t(capacity), nullptr);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread's loop ends when a Quit record has been executed. This destructor sends none, so
    // the client must have done so before, or the wait for the exit does not end.
    if (m_Thread)
    {
        m_Thread->WaitForExit(true);
        m_Thread.reset();
        // The render thread left the context free; the real device dies on this thread.
        if (m_Context != nullptr)
            m_Context->MakeCurrent();
    }
    // The calling thread has to count as the graphics thread before the real device is destroyed
    // on it.
    SetGfxThreadToCurrent();
    if (m_Device != nullptr)
        DestroyRealGfxDevice();
    m_Device = nullptr;
}

GfxDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool threaded)
{
    GfxDevice* device = CreateGfxDevice(renderer);
    if (device == nullptr)
        return nullptr;
    // The device and the context are stored before the thread starts, because the first thing
    // RunThread does is attach both.
    m_Device = device;
    SetRealGfxDevice(device);
    m_Context = host::GLContext::GetCurrent();
    if (threaded)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->SetName("VornaGfxDeviceWorker");
        // A GL context can be current on one thread at a time, so it is released here before the
        // new thread tries to make it current.
        DetachDeviceFromCallingThread();
        m_Thread->Run(&GfxDeviceWorker::RunThread, this);
        m_Thread->SetPriority(kNormalPriority);
    }
    return device;
}

// Body of the render thread: takes the device, executes records until Quit, then gives the device
// up so that the destructor can take it back.
void* GfxDeviceWorker::RunThread(void* data)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(data);
    worker.AttachDeviceToCallingThread();
    // m_Quit needs no lock, since ReplayQuit sets it on this same thread inside RunCommand.
    // m_Current is read anew each time round: a list call or a list's end switches the stream
    // between two records.
    while (!worker.m_Quit)
        worker.RunCommand(*worker.m_Current);
    worker.DetachDeviceFromCallingThread();
    return nullptr;
}

// The context is made current before the device binds itself to the thread;
// DetachDeviceFromCallingThread undoes the two in reverse order.
void GfxDeviceWorker::AttachDeviceToCallingThread()
{
    if (m_Context != nullptr)
        m_Context->MakeCurrent();
    m_Device->BindContextToThread();
    SetGfxThreadToCurrent();
}

void GfxDeviceWorker::DetachDeviceFromCallingThread()
{
    m_Device->UnbindContextFromThread();
    if (m_Context != nullptr)
        m_Context->ReleaseCurrent();
}

void GfxDeviceWorker::Wait(Semaphore& semaphore)
{
    // A refused wait is reported by the semaphore; the caller goes on as if it had been signalled.
    semaphore.WaitForSignal();
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence) const
{
    // The signed difference keeps the test right when the counter wraps: waiting for fence 2 with
    // 0xFFFFFFFF completed gives 3 and sleeps on, while fence 5 with 7 completed gives -2 and
    // returns.
    while (int32_t(fence - GetCompletedFences()) > 0)
        Thread::Sleep(0.001);
}

int32_t GfxDeviceWorker::GetLastCommand() { return gLastCommand.load(); }

const uint8_t* GfxDeviceWorker::ReadDataBlock(CommandStreamBuffer& stream, uint32_t size)
{
    // Large blocks are split into chunks in the client's ring alone. In a nested stream the data
    // is read as one item, whatever its size.
    if (&stream == m_MainStream && IsLargeDataBlock(size, stream.GetSize()))
    {
        // The pieces are gathered in m_Scratch, so the returned pointer holds until the next block
        // that uses the scratch.
        m_Scratch.resize(size);
        stream.ReadLargeBlock(m_Scratch.data(), size, 4, LargeBlockChunk());
        return m_Scratch.data();
    }
    // The size is rounded up to a multiple of 4, so 5 bytes advance the stream by 8.
    return static_cast<const uint8_t*>(stream.ReadItem((size + 3) & ~3u, 4));
}

// Runs nothing itself: it makes the list's bytes the current stream, and the caller's loop goes on
// from there. It takes over one reference to the list, which PopDisplayList drops.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList& list)
{
    if (m_Depth >= m_Capacity)
    {
        ReportError("Display list calls nest too deeply; the call is skipped", __LINE__);
        // The reference was taken for a replay that will not happen, so it is dropped here; no
        // PopDisplayList will follow for this list.
        ReleaseList(list);
        return;
    }
    m_ListStack[size_t(m_Depth)] = &list;
    CommandStreamBuffer& nested = *m_NestedStreams[size_t(m_Depth)];
    nested.CreateFromMemory(list.GetContext().bytes.data(), uint32_t(list.GetContext().bytes.size()));
    m_Current = &nested;
    ++m_Depth;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth <= 0)
    {
        ReportError("End of a display list outside of any list", __LINE__);
        return;
    }
    // Lowered first, so that m_Depth is the index of the list that is ending.
    --m_Depth;
    if (ThreadedDisplayList* list = m_ListStack[size_t(m_Depth)])
    {
        m_ListStack[size_t(m_Depth)] = nullptr;
        ReleaseList(*list);
    }
    // Goes back to the stream that made the call: leaving depth 2 resumes nested stream 0, and
    // leaving depth 1 resumes the main stream.
    m_Current = m_Depth < 1 ? m_MainStream : m_NestedStreams[size_t(m_Depth - 1)].get();
}

void GfxDeviceWorker::ReleaseList(ThreadedDisplayList& list)
{
    if (m_Thread)
        list.ReleaseOnRenderThread();
    else
        list.Release();
}

void GfxDeviceWorker::CallDisplayList(ThreadedDisplayList& list)
{
    const int depthBefore = m_Depth;
    // This reference balances the release in PopDisplayList, or the one in PushDisplayList when
    // the nesting is too deep. The caller's own reference is untouched.
    list.AddRef();
    PushDisplayList(list);
    // Every list being replayed runs to its end, the outermost included.
    if (depthBefore >= 0)
        while (m_Depth > 0)
            RunCommand(*m_Current);
}

void GfxDeviceWorker::ReportUnhandled(int32_t id)
{
    // Nothing of the record is read: the client writes no such id.
    char message[96];
    // An unhandled id is not stored as the last command, so the message names the last record that
    // was replayed in full.
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", id, GetLastCommand());
    ReportError(message, __LINE__);
}

template<GfxCommand Id, class... Items>
void GfxDeviceWorker::Dispatch(CommandStreamBuffer& stream,
                               void (GfxDeviceWorker::*replay)(CommandStreamBuffer&, Items...))
{
    // Ties the replay member's parameters to the command's declared items at compile time; a
    // mismatch would read the stream out of step.
    static_assert(std::is_same_v<typename GfxCommandLayout<Id>::ItemList, GfxCommandItems<Items...>>,
                  "a replay member takes the items its command declares");
    if constexpr (GfxHasTail<Items...>())
        DispatchWithTail(stream, replay, std::make_index_sequence<sizeof...(Items) - 1>{});
    else
    {
        // Braced initialisation reads the items in stream order.
        std::tuple<Items...> items{Read<Items>(stream)...};
        std::apply([&](const Items&... values) { (this->*replay)(stream, values...); }, items);
    }
}

template<class... Items, size_t... Leading>
void GfxDeviceWorker::DispatchWithTail(CommandStreamBuffer& stream,
                                       void (GfxDeviceWorker::*replay)(CommandStreamBuffer&, Items...),
                                       std::index_sequence<Leading...>)
{
    using List = std::tuple<Items...>;
    using Tail = std::tuple_element_t<sizeof...(Leading), List>;
    // The leading items are read first because the length of the tail is computed from them.
    std::tuple<std::tuple_element_t<Leading, List>...> items{Read<std::tuple_element_t<Leading, List>>(stream)...};
    Tail tail;
    ReadTail(stream, tail, GfxTailCount<Tail>(items));
    // The tail may point into the stream or into m_Scratch, so a replay must use or copy it before
    // it returns.
    std::apply([&](const auto&... values) { (this->*replay)(stream, values..., tail); }, items);
}

void GfxDeviceWorker::RunCommand(CommandStreamBuffer& stream)
{
    const int32_t* idItem = stream.ReadValueType<int32_t>();
    if (idItem == nullptr)
    {
        // Past the end of a recorded list: nothing valid follows, leave the list.
        ReportError("Display list ended without its end record", __LINE__);
        PopDisplayList();
        return;
    }
    const GfxCommand id = GfxCommand(*idItem);
    switch (id)
    {
// Makes one case per entry of the command list. The header declares the replay members from the
// same list, so a new command needs just its entry and the definition of its member.
#define VORNA_GFX_REPLAY_CASE(Name, Number, List)                                                              \
    case kGfxCmd##Name: Dispatch<kGfxCmd##Name>(stream, &GfxDeviceWorker::Replay##Name); break;
        VORNA_GFX_COMMANDS(VORNA_GFX_REPLAY_CASE)
#undef VORNA_GFX_REPLAY_CASE
        default: ReportUnhandled(id); return;
    }
    // Released after the replay, because until then the replay may still point into the segment
    // and the client must not overwrite it. The test uses the stream passed in, not m_Current: a
    // list call has switched m_Current by now, but its own record still has to be released. A
    // list's bytes stay, as it can be played again.
    if (&stream == m_MainStream)
        stream.ReadReleaseSegment();
    gLastCommand.store(id);
}

// ---- Lifetime and state reset

void GfxDeviceWorker::ReplayInvalidateState(CommandStreamBuffer&) { m_Device->InvalidateState(); }

void GfxDeviceWorker::ReplaySetDeviceOption(CommandStreamBuffer&, int32_t value) { m_Device->SetDeviceOption(value); }

void GfxDeviceWorker::ReplayQuit(CommandStreamBuffer&)
{
    // Set before the signal. The loop in RunThread ends after this record, and the client, once
    // woken, still has to join the thread.
    m_Quit = true;
    m_ReplySemaphore.Signal();
}

// ---- Frames and synchronisation

void GfxDeviceWorker::ReplayBeginFrame(CommandStreamBuffer&) { m_Device->BeginFrame(); }

void GfxDeviceWorker::ReplayEndFrame(CommandStreamBuffer&) { m_Device->EndFrame(); }

void GfxDeviceWorker::ReplayPresentFrame(CommandStreamBuffer&, GfxCmdPresent present)
{
    m_Device->PresentFrame();
    // Presents have their own semaphore, so a signal for a present cannot wake a client that waits
    // for a reply.
    if (present.signalWhenDone)
        m_PresentSemaphore.Signal();
}

void GfxDeviceWorker::ReplayFinishRendering(CommandStreamBuffer&)
{
    m_Device->FinishRendering();
    // Signalled after the device call returns, so the waiting client goes on once the rendering
    // has finished.
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayInsertCPUFence(CommandStreamBuffer&)
{
    // Records run in order, so a count of 3 means that everything before the third fence has been
    // executed. The release half pairs with the acquire load in GetCompletedFences, which makes
    // that work visible to the waiting thread.
    m_CompletedFences.fetch_add(1, std::memory_order_acq_rel);
}

void GfxDeviceWorker::ReplayFlushCommands(CommandStreamBuffer&, uint64_t value)
{
    m_Device->FlushCommands(value);
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayAcquireDevice(CommandStreamBuffer&)
{
    // The client must have detached the device from its own thread before writing this record, as
    // the context cannot be current on both.
    AttachDeviceToCallingThread();
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayReleaseDevice(CommandStreamBuffer&)
{
    // The signal has to follow the detach: the client attaches the device to its own thread as
    // soon as it wakes. Until an AcquireDevice record is replayed, this thread does not hold the
    // context.
    DetachDeviceFromCallingThread();
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplaySetDisplayParameter(CommandStreamBuffer&, int32_t value)
{
    m_Device->SetDisplayParameter(value);
}

void GfxDeviceWorker::ReplaySetActiveDisplay(CommandStreamBuffer&, uint32_t display)
{
    m_Device->SetActiveDisplay(display);
}

// ---- Statistics

void GfxDeviceWorker::GetStatsSnapshot(GfxDeviceStats& out)
{
    // Keeps the copy whole while the render thread may be replacing the snapshot.
    Mutex::AutoLock lock(m_StatsMutex);
    GfxDeviceStats::CopyDrawStats(out, m_StatsSnapshot);
}

void GfxDeviceWorker::ReplayResetFrameStats(CommandStreamBuffer&) { m_Device->ResetFrameStats(); }

void GfxDeviceWorker::ReplayBeginFrameStats(CommandStreamBuffer& stream)
{
    m_Device->GetFrameStats().BeginFrame();
    // The wait time restarts with the frame, so ReplayEndFrameStats subtracts the waits of this
    // frame alone.
    stream.ResetReaderWaitTime();
}

void GfxDeviceWorker::ReplayEndFrameStats(CommandStreamBuffer& stream)
{
    // Time spent waiting for the client's commands is not render time.
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    stats.EndClientFrame();
    // The frame must be ended first, since that gives the time to subtract from. A frame of 16 ms
    // with 6 ms of waiting counts as 10 ms.
    stats.SubtractClientFrameTime(stream.GetReaderWaitTime());
}

void GfxDeviceWorker::ReplaySynchronizeStats(CommandStreamBuffer&) { m_Device->SynchronizeStats(); }

void GfxDeviceWorker::ReplayRestoreStats(CommandStreamBuffer&) { m_Device->RestoreStats(); }

void GfxDeviceWorker::ReplayGatherRenderThreadStats(CommandStreamBuffer&)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    Mutex::AutoLock lock(m_StatsMutex);
    // Brings the counters up to date before they are copied, so the snapshot includes the latest
    // values.
    stats.Update();
    GfxDeviceStats::CopyDrawStats(m_StatsSnapshot, stats);
}

// ---- Display lists

void GfxDeviceWorker::ReplayCallDisplayList(CommandStreamBuffer& stream, ThreadedDisplayList* list,
                                            int32_t writerHoldsReference)
{
    // The patch values follow the call in the calling stream and must be consumed before the
    // switch to the list. Left there, they would be taken for the id of the next command.
    list->GetContext().ReadPatchValues(stream);
    // A call recorded inside another list is owned by that list: take a reference for this replay.
    if (writerHoldsReference == 0)
        list->AddRef();
    // The list's records run in later RunCommand calls, not inside this one. The reference now
    // held, the writer's or the one just added, is dropped when the list ends.
    PushDisplayList(*list);
}

// The end record switches m_Current back, so the next command read is the one after the call in
// the calling stream.
void GfxDeviceWorker::ReplayEndDisplayList(CommandStreamBuffer&) { PopDisplayList(); }
