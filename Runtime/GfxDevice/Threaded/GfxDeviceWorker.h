#pragma once
// The reading side of the threaded graphics device: executes the client's command records on the real
// device. Threaded, it owns the render thread "VornaGfxDeviceWorker", which holds the real device and
// its GL context and loops over the client's ring; not threaded, it only replays display lists on the
// calling thread.

#include "Runtime/Core/Threads/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Graphics/Device/GfxDeviceStats.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class GfxDevice;
class Matrix4x4f;
class Thread;
class ThreadedDisplayList;
namespace host
{
class GLContext;
}

class GfxDeviceWorker
{
public:
    // capacity: how deeply display-list calls may nest.
    GfxDeviceWorker(int capacity, CommandStreamBuffer* mainStream);
    ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Creates the real device on the calling thread (null when it cannot be made: nothing else happens)
    // and registers it as the real device. Threaded, the GL context current on the calling thread moves
    // to the render thread, which starts here.
    GfxDevice* Startup(GfxDeviceRenderer renderer, bool threaded);

    // Executes exactly one command record of the stream.
    void RunCommand(CommandStreamBuffer& stream);
    // Replays a list on the calling thread until its end-of-list record (patch values already in place).
    void CallDisplayList(ThreadedDisplayList& list);

    // Client side of the reply protocol. An interrupted wait is resumed; a wait the system refuses is
    // reported and the caller goes on.
    void WaitForSignal() { Wait(m_ReplySemaphore); }
    void WaitForPresent() { Wait(m_PresentSemaphore); }
    // Sleeps in 1 ms steps until the worker has executed that many fence records.
    void WaitOnCPUFence(uint32_t fence) const;
    uint32_t GetCompletedFences() const { return m_CompletedFences.load(std::memory_order_acquire); }
    // Texture-combiner records executed, for freeing their sheet snapshots.

    // The draw counters and render-thread time of the real device's statistics as the render thread last
    // took them (at each GatherRenderThreadStats record), copied into out.
    void GetStatsSnapshot(GfxDeviceStats& out);

    GfxDevice* GetDevice() const { return m_Device; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    // The GL context that moves with the device between threads; null for a device without one.
    host::GLContext* GetContext() const { return m_Context; }
    // The client takes the device for the calling thread after the worker gave it up, and back.
    void AttachDeviceToCallingThread();
    void DetachDeviceFromCallingThread();

    // The id of the last command executed on any worker (for the unhandled-command message).
    static int32_t GetLastCommand();

private:
    static void Wait(Semaphore& semaphore);
    static void* RunThread(void* worker);
    void PushDisplayList(ThreadedDisplayList& list);
    void PopDisplayList();
    // Drops the reference a replay held; on the render thread the list is deleted later on the main thread.
    void ReleaseList(ThreadedDisplayList& list);
    // The data of a data block of size bytes: in the stream, or gathered from a large block into scratch.
    const uint8_t* ReadDataBlock(CommandStreamBuffer& stream, uint32_t size);
    // The chunk size of large blocks, which follows the size of the client's ring.
    uint32_t LargeBlockChunk() const { return GfxLargeBlockChunk(m_MainStream->GetSize()); }
    template<class T> static T Read(CommandStreamBuffer& stream)
    {
        static_assert(std::is_trivially_copyable_v<T>, "payloads are copied out of the stream");
        T value{};
        if (const T* item = stream.ReadValueType<T>())
            std::memcpy(static_cast<void*>(&value), item, sizeof(T));
        return value;
    }
    // Reads the items of an Id record and hands them to its replay member.
    template<GfxCommand Id, class... Items>
    void Dispatch(CommandStreamBuffer& stream, void (GfxDeviceWorker::*replay)(CommandStreamBuffer&, Items...));
    template<class... Items, size_t... Leading>
    void DispatchWithTail(CommandStreamBuffer& stream, void (GfxDeviceWorker::*replay)(CommandStreamBuffer&, Items...),
                          std::index_sequence<Leading...>);
    template<auto Count, uint32_t Bytes>
    void ReadTail(CommandStreamBuffer& stream, GfxBlock<Count, Bytes>& block, uint32_t count)
    {
        block.size = count * Bytes;
        block.data = block.size > 0 ? ReadDataBlock(stream, block.size) : nullptr;
    }
    template<auto Count, uint32_t Bytes>
    void ReadTail(CommandStreamBuffer& stream, GfxLargeBlock<Count, Bytes>& block, uint32_t count)
    {
        block.size = count * Bytes;
        m_Scratch.resize(block.size);
        stream.ReadLargeBlock(m_Scratch.data(), block.size, 4, LargeBlockChunk());
        block.data = m_Scratch.data();
    }
    template<auto Count> static void ReadTail(CommandStreamBuffer& stream, GfxString<Count>& string, uint32_t count)
    {
        const char* text = static_cast<const char*>(stream.ReadItem(count, 1));
        string.text = text != nullptr && count > 0 && text[count - 1] == '\0' ? text : nullptr;
    }
    void ReportUnhandled(int32_t id);
    void SetRealRenderTargets(const GfxCmdRenderTargets& targets, bool withFlags);

    // One replay member per command, with the record's items as parameters (a tail already read); the
    // members of commands with undeclared trailing data read it from the stream. Defined with their concern (GfxDeviceWorker<Concern>.cpp).
#define VORNA_GFX_REPLAY_PARAMS(...) __VA_OPT__(, ) __VA_ARGS__
#define VORNA_GFX_REPLAY_MEMBER(Name, Number, List)                                                            \
    void Replay##Name(CommandStreamBuffer& stream VORNA_GFX_REPLAY_PARAMS List);
    VORNA_GFX_COMMANDS(VORNA_GFX_REPLAY_MEMBER)
#undef VORNA_GFX_REPLAY_MEMBER
#undef VORNA_GFX_REPLAY_PARAMS

    int m_Depth = 0;
    int m_Capacity;
    std::unique_ptr<Thread> m_Thread;
    CommandStreamBuffer* m_Current;
    CommandStreamBuffer* m_MainStream;
    std::vector<std::unique_ptr<CommandStreamBuffer>> m_NestedStreams;
    std::vector<ThreadedDisplayList*> m_ListStack;
    std::vector<uint8_t> m_Scratch;
    std::vector<Matrix4x4f> m_Bones; // the bone matrices of the last bone record
    Semaphore m_PresentSemaphore;
    Semaphore m_ReplySemaphore;
    std::atomic<uint32_t> m_CompletedFences{0};
    Mutex m_StatsMutex; // guards m_StatsSnapshot
    GfxDeviceStats m_StatsSnapshot;
    GfxDevice* m_Device = nullptr;
    host::GLContext* m_Context = nullptr;
    bool m_Quit = false;
};
