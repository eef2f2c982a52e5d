// The client's creation and lifetime, its streams, frames and synchronisation with the render thread,
// statistics and display-list recording. The device operations live by concern beside it:
// GfxDeviceClientState, ...Shaders, ...Textures, ...Surfaces, ...Draw and ...Buffers.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

// Calls made on the client are either passed at once to the real device in m_Real or written as
// command records into m_Stream, and m_Serialize picks between the two. m_Contexts[0] holds the
// main stream that the worker reads; m_Contexts[1] holds a growable stream that takes over between
// BeginRecording and EndRecording. BindContextToThread and UnbindContextFromThread move the real
// device between the threads, nest through m_OwnershipDepth and switch m_Serialize as they go.
// Creation starts the worker, stores its device and then does one such hand-over. Operations that
// need an answer submit the stream and wait for the worker's signal.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags, uint32_t ringSize, void* externalMemory)
{
    if (flags & kClientGfxDeviceRealOnly)
        return CreateGfxDevice(renderer);
    const bool threaded = (flags & kClientGfxDeviceThreaded) != 0;
    // The remote flag counts only together with the threaded one; alone it still gives a client
    // with a worker and a real device.
    const bool remote = threaded && (flags & kClientGfxDeviceRemote) != 0;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingThreaded : kGfxThreadingClientWithoutThread);
    auto client = std::make_unique<GfxDeviceClient>(threaded, ringSize != 0 ? ringSize : kDefaultGfxCommandRingSize,
                                                    remote, externalMemory);
    if (remote)
    {
        // No worker and no real device here: the stream's reader is another party, which also answers
        // the capability request.
        client->SetRealDevice(nullptr);
        client->ReadRemoteCaps();
        return client.release();
    }
    // The OpenGL ES 3.0 device finds the client as the current device while it is being made.
    if (renderer == kGfxRendererOpenGLES30)
        SetGfxDevice(client.get());
    const bool startThread = threaded && (flags & kClientGfxDeviceThreadNotStarted) == 0;
    GfxDevice* real = client->GetWorker()->Startup(renderer, startThread);
    if (real == nullptr)
    {
        // The destructor resets the mode only when m_Real is set, and SetRealDevice has not run on
        // this path, so the mode is put back here.
        SetGfxThreadingMode(kGfxThreadingNone);
        return nullptr;  // the client leaves the current device as it found it
    }
    client->SetRealDevice(real);
    // The main thread takes the device once and gives it back to the render thread.
    client->BindContextToThread();
    // Without threading both calls return at once, so the pair costs nothing there.
    client->UnbindContextFromThread();
    return client.release();
}

void InstallClientGfxDevice()
{
    // Only the threaded bit is passed on, so a device made through the factory is neither
    // real-only nor remote.
    gClientGfxDeviceFactory.Install([](GfxDeviceRenderer renderer, bool threaded) {
        return CreateClientGfxDevice(renderer, threaded ? uint32_t(kClientGfxDeviceThreaded) : 0u);
    });
}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t ringSize, bool remote, void* externalMemory)
    : m_Threaded(threaded), m_Serialize(threaded), m_RingSize(ringSize)
{
    // In caller memory the ring's position records come first and each side polls the other's.
    if (threaded && externalMemory != nullptr)
        m_Contexts[0].stream.CreateInBuffer(CommandStreamBuffer::kModeInBuffer, ringSize, externalMemory);
    else if (threaded)
        m_Contexts[0].stream.Create(CommandStreamBuffer::kModeThreaded, ringSize);
    // Made for unthreaded clients too, since they can also record display lists.
    m_Contexts[1].stream.Create(CommandStreamBuffer::kModeGrowable, 0);
    m_Recording = &m_Contexts[0];
    m_Stream = &m_Contexts[0].stream;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // An unthreaded client needs the worker as well, because the real device comes from its
    // Startup.
    if (!remote)
        m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Contexts[0].stream);
    if (threaded)
        m_DynamicVBO = std::make_unique<ThreadedDynamicVBO>(*this);
    ResetFrameState();
    m_BackBufferColorProxy.isColor = true;
    m_BackBufferColorProxy.isBackBuffer = true;
    m_BackBufferDepthProxy.isBackBuffer = true;
    // The handles point at members of this client, so they are valid only as long as it lives.
    SetBackBufferColorSurface(ToSurfaceHandle(&m_BackBufferColorProxy));
    SetBackBufferDepthSurface(ToSurfaceHandle(&m_BackBufferDepthProxy));
}

// The render thread has to own the device again and finish the ring before the worker goes. Hence
// the order: give back ownership, send Quit, wait, then free the buffers, the worker and the
// released lists.
GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && m_Real != nullptr)
    {
        while (m_OwnershipDepth > 0)
        {
            // Collapses nested binds so that a single unbind does the real hand-over: a depth of 3
            // becomes 1, then 0.
            m_OwnershipDepth = 1;
            UnbindContextFromThread();
        }
        // A recording may still be open, and Quit would then land in the growable stream, which
        // the worker does not read.
        m_Stream = &m_Contexts[0].stream;
        WriteRecord<kGfxCmdQuit>();
        SubmitAndWait();
    }
    m_DynamicVBO.reset();
    m_Worker.reset();
    ThreadedDisplayList::DeleteReleasedLists();
    if (IsGfxDevicePresent() && &GetGfxDevice() == this)
        SetGfxDevice(nullptr);
    if (m_Real != nullptr)
        SetGfxThreadingMode(kGfxThreadingNone);
}

void GfxDeviceClient::SetRealDevice(GfxDevice* device)
{
    m_Real = device;
    m_Renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    // The qualified call stores the value in the base class only; the client's own SetDeviceOption
    // would also forward it.
    GfxDevice::SetDeviceOption(device != nullptr ? device->GetDeviceOption() : 1);
}

// ---- Stream helpers

void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size)
{
    // Only the ring has a fixed size, so only there is a large block passed in chunks; a recording
    // stream grows and takes the block as one item.
    if (m_Stream == &m_Contexts[0].stream && IsLargeDataBlock(size, m_RingSize))
    {
        m_Stream->WriteLargeBlock(data, size, 4, GfxLargeBlockChunk(m_RingSize));
        return;
    }
    Submit();
    if (uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem((size + 3) & ~3u, 4)))
    {
        std::memcpy(item, data, size);
        // Zeroes the padding up to the next multiple of 4: a size of 10 takes a 12-byte item, of
        // which the last 2 bytes are cleared.
        std::memset(item + size, 0, ((size + 3) & ~3u) - size);
    }
    Submit();
}

void GfxDeviceClient::WriteLargeBlock(const void* data, uint32_t size)
{
    m_Stream->WriteLargeBlock(data, size, 4, GfxLargeBlockChunk(m_RingSize));
}

void GfxDeviceClient::SubmitAndWait()
{
    Submit();
    if (m_Worker != nullptr)  // a remote reader has no semaphore of this process to post
        m_Worker->WaitForSignal();
}

void GfxDeviceClient::ReadRemoteCaps()
{
    // The most data bytes in one piece. The area for it is (16384 + 7) & ~3 = 16388 bytes, a
    // 4-byte length word plus the full capacity.
    constexpr int32_t kReplyCapacity = 16384;
    // The request has to go to the main stream whatever stream is current; the old one is put back
    // after the loop.
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteRecord<kGfxCmdReadRemoteCaps>(kReplyCapacity);
    m_ReplyBuffer.clear();
    for (;;)
    {
        // The reader writes a piece after the area's first word, then the piece's length into it.
        void* area = m_Stream->WriteItem((uint32_t(kReplyCapacity) + 7) & ~3u, 4);
        if (area == nullptr)
            break;
        std::atomic_ref<int32_t> length(*static_cast<int32_t*>(area));
        // -1 means "not answered yet". It must be stored before Submit, or it could overwrite the
        // reader's answer and leave the loop below spinning.
        length.store(-1, std::memory_order_relaxed);
        Submit();
        if (m_Worker != nullptr)
            m_Worker->WaitForSignal();
        int32_t count;
        // The acquire load makes the piece's bytes visible along with its length, provided the
        // reader stores the length last and with release order.
        while ((count = length.load(std::memory_order_acquire)) == -1)
            std::this_thread::yield();
        if (count > 0 && count <= kReplyCapacity)
        {
            const uint8_t* piece = static_cast<const uint8_t*>(area) + 4;
            m_ReplyBuffer.insert(m_ReplyBuffer.end(), piece, piece + count);
        }
        // A full piece means more may follow, a shorter one ends the reply. For 40000 bytes the
        // counts are 16384, 16384 and 7232; a reply of exactly 16384 needs one more, shorter piece
        // to end it.
        if (count < kReplyCapacity)
            break;
    }
    SwapStream(previous);
    // The block after the capability record's text fields, as far as both records hold it.
    size_t room = 0;
    uint8_t* block = GetCapabilityBlock(gGraphicsCaps, room);
    // The smallest of the three sizes limits the copy, so a short or empty reply leaves the rest
    // of the block as it was.
    std::memcpy(block, m_ReplyBuffer.data(), std::min({m_ReplyBuffer.size(), room, size_t(288)}));
}

// True while the render thread owns the device. This is not the same as m_Serialize, which is also
// true when a list is recorded on a thread that has bound the device.
bool GfxDeviceClient::UsesRing() const { return m_Threaded && m_OwnershipDepth == 0; }

CommandStreamBuffer* GfxDeviceClient::SwapStream(CommandStreamBuffer* stream)
{
    CommandStreamBuffer* previous = m_Stream;
    m_Stream = stream;
    return previous;
}

void GfxDeviceClient::SetStageProgramFlags(const bool flags[kShaderTypeCount])
{
    // The size comes from the member because the array parameter is really a pointer, whose sizeof
    // would be wrong here.
    std::memcpy(m_StageHasProgram, flags, sizeof(m_StageHasProgram));
}

void GfxDeviceClient::NoteFogRecord(size_t payloadOffset)
{
    // Kept only while recording; a later fog record replaces the position of an earlier one.
    if (m_RecordingDepth > 0)
        m_Recording->fogPosition = int(payloadOffset);
}

// ---- Lifetime and state reset

void GfxDeviceClient::InvalidateState()
{
    // The mirrors are unknown again: every matrix identity (all three changed), fog unset.
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_View.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_MatrixDirty = 7;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    values.SetMatrixParam(kBuiltinMatrixView, m_View);
    values.SetMatrixParam(kBuiltinMatrixProjection, m_DeviceProjection);
    // With the view at identity, view-projection equals the projection, so the same matrix serves
    // for both.
    values.SetMatrixParam(kBuiltinMatrixViewProjection, m_DeviceProjection);
    m_FogParams.mode = kFogUnknown;
    std::fill(std::begin(m_FogParams.color), std::end(m_FogParams.color), -1.0f);
    m_FogParams.start = m_FogParams.end = m_FogParams.density = -1.0f;
    if (!m_Serialize)
        m_Real->InvalidateState();
    else
        WriteRecord<kGfxCmdInvalidateState>();
}

void GfxDeviceClient::SetDeviceOption(int32_t value)
{
    GfxDevice::SetDeviceOption(value);
    if (!m_Serialize)
        m_Real->SetDeviceOption(value);
    else
        WriteRecord<kGfxCmdSetDeviceOption>(value);
}

// ---- Frame lifecycle, synchronisation, threads

bool GfxDeviceClient::IsFrameReady() const { return m_Threaded ? true : m_Real->IsFrameReady(); }

void GfxDeviceClient::BeginFrame()
{
    ThreadedDisplayList::DeleteReleasedLists();
    m_InsideFrame = true;
    if (!m_Serialize)
    {
        m_Real->BeginFrame();
        return;
    }
    if (m_PresentPending)
    {
        // At most one presented frame in flight: wait until the render thread has presented it.
        m_Worker->WaitForPresent();
        // Cleared so that the next PresentFrame asks for a new signal.
        m_PresentPending = false;
    }
    WriteRecord<kGfxCmdBeginFrame>();
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame without an open frame is ignored, so the real device sees balanced pairs.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_Serialize)
        m_Real->EndFrame();
    else
        WriteRecord<kGfxCmdEndFrame>();
}

void GfxDeviceClient::PresentFrame()
{
    ClearBackBufferMarks();
    if (!m_Serialize)
    {
        m_Real->PresentFrame();
        return;
    }
    GfxCmdPresent present{};
    if (UsesRing() && m_Stream == &m_Contexts[0].stream)
    {
        // One signal matches the one wait in BeginFrame. A second present before that wait asks
        // for none, as its signal would be left over and end a later wait too early. A present
        // recorded into a display list asks for none either.
        present.signalWhenDone = m_PresentPending ? 0 : 1;
        m_PresentPending = true;
    }
    present.presentCounter = ++m_PresentCounter;
    WriteRecord<kGfxCmdPresentFrame>(present);
    Submit();
}

// Without a real device there is no context to lose, so the state counts as valid.
bool GfxDeviceClient::IsValidState() const { return m_Real == nullptr || m_Real->IsValidState(); }

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The buffers and render textures of the lost context are gone: the buffers forget theirs, the
    // render textures release their surfaces.
    if (m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == kGfxRendererOpenGLES20Alternate)
        ResetAllVBOs();
    RecreateGfxResources(kRecreateRenderTextures);
    // The open frame is closed before the device changes threads and reopened only if the device
    // is usable again; otherwise the client stays outside a frame.
    const bool insideFrame = m_InsideFrame;
    if (insideFrame)
        EndFrame();
    BindContextToThread();
    const bool usable = m_Real->HandleInvalidState();
    UnbindContextFromThread();
    if (insideFrame && usable)
        BeginFrame();
    return usable;
}

void GfxDeviceClient::FinishRendering()
{
    if (!UsesRing())
    {
        m_Real->FinishRendering();
        return;
    }
    WriteToRingAndWait<kGfxCmdFinishRendering>();
    ThreadedDisplayList::DeleteReleasedLists();
}

// The counter rises once per fence record, so the returned number names that record. Unthreaded
// clients return 0, and WaitOnCPUFence returns at once for them.
uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteToRing<kGfxCmdInsertCPUFence>();
    return ++m_CPUFenceCounter;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the order right when the counter wraps. With the counter at 10,
    // fence 12 gives 2 and is rejected, fence 8 gives -2 and is waited for; with the counter at 1,
    // fence 0xFFFFFFFF also gives -2.
    if (int32_t(fence - m_CPUFenceCounter) > 0)
    {
        ReportError("CPU fence is invalid or very old!", __LINE__);
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::BindContextToThread()
{
    if (!m_Threaded)
        return;
    // Only the outermost bind moves the device; inner ones just count.
    if (m_OwnershipDepth++ > 0)
        return;
    // The render thread must have let go of the device before this thread attaches to it, hence
    // the wait.
    WriteToRingAndWait<kGfxCmdReleaseDevice>();
    m_Worker->AttachDeviceToCallingThread();
    // Calls now go straight to the real device, unless a recording is open, whose calls must still
    // reach its stream.
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::UnbindContextFromThread()
{
    // A surplus unbind is ignored, so the depth cannot go negative.
    if (!m_Threaded || m_OwnershipDepth <= 0)
        return;
    if (--m_OwnershipDepth > 0)
        return;
    // The reverse order of the bind: this thread detaches first, and only then is the render
    // thread told to acquire.
    m_Worker->DetachDeviceFromCallingThread();
    m_Serialize = true;
    WriteToRingAndWait<kGfxCmdAcquireDevice>();
}

void GfxDeviceClient::FlushCommands(uint64_t value)
{
    if (!UsesRing())
    {
        m_Real->FlushCommands(value);
        return;
    }
    WriteToRingAndWait<kGfxCmdFlushCommands>(value);
}

// ---- Statistics

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Serialize)
        m_Real->ResetFrameStats();
    else
        WriteRecord<kGfxCmdResetFrameStats>();
}

void GfxDeviceClient::BeginFrameStats()
{
    ClearBackBufferMarks();
    GfxDevice::BeginFrameStats();
    if (!m_Serialize)
    {
        m_Real->BeginFrameStats();
        return;
    }
    // Zeroed here so that EndFrameStats subtracts only the waits of this frame.
    m_Stream->ResetWriterWaitTime();
    WriteRecord<kGfxCmdBeginFrameStats>();
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (!m_Serialize)
    {
        m_Real->EndFrameStats();
        return;
    }
    // Time spent waiting for room in the ring is the render thread's, not the main thread's.
    GetFrameStats().SubtractFrameTime(m_Stream->GetWriterWaitTime());
    WriteRecord<kGfxCmdEndFrameStats>();
}

void GfxDeviceClient::SynchronizeStats()
{
    GfxDevice::SynchronizeStats();
    if (!m_Serialize)
        m_Real->SynchronizeStats();
    else
        WriteRecord<kGfxCmdSynchronizeStats>();
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    if (!m_Serialize)
        m_Real->RestoreStats();
    else
        WriteRecord<kGfxCmdRestoreStats>();
}

void GfxDeviceClient::GatherRenderThreadStats()
{
    if (!UsesRing())
    {
        GfxDeviceStats::CopyDrawStats(GetFrameStats(), m_Real->GetFrameStats());
        return;
    }
    // The snapshot the render thread took at the previous gather; this record asks for the next one.
    m_Worker->GetStatsSnapshot(GetFrameStats());
    // Nothing waits for this record, so the figures copied above lag one gather behind.
    WriteToRing<kGfxCmdGatherRenderThreadStats>();
}


// ---- Device queries and native access

int GfxDeviceClient::GetBackBufferWidth() const { return m_Real->GetBackBufferWidth(); }

int GfxDeviceClient::GetBackBufferHeight() const { return m_Real->GetBackBufferHeight(); }

int GfxDeviceClient::GetDefaultRTFormat() const
{
    // This check also justifies the cast to GfxDeviceGLES20 below.
    if (m_Real == nullptr || m_Real->GetRenderer() != kGfxRendererOpenGLES20)
        return 0;
    const ClientRenderSurface* active = m_ActiveColor[0];
    // No active colour surface counts as rendering to the back buffer.
    if (active == nullptr || active->isBackBuffer)
        return static_cast<const GfxDeviceGLES20*>(m_Real)->GetRenderSurfaceFormatGLES(nullptr);
    return active->format;
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    // Format 2 is the answer unless a GLES20 device reports it as unsupported; only then does the
    // default format step in.
    if (m_Real == nullptr || m_Real->GetRenderer() != kGfxRendererOpenGLES20 || gGraphicsCaps.supportsRenderTextureFormat[2])
        return 2;
    return GetDefaultRTFormat();
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    // The query runs directly on the real device, so this thread must own it; when threaded and
    // not already bound, that costs two waits on the render thread.
    BindContextToThread();
    void* pointer = m_Real->GetNativeDevicePointer();
    UnbindContextFromThread();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    BindContextToThread();
    const intptr_t pointer = m_Real->GetNativeTexturePointer(texture);
    UnbindContextFromThread();
    return pointer;
}

void GfxDeviceClient::SetActiveDisplay(uint32_t display)
{
    if (!m_Serialize)
        m_Real->SetActiveDisplay(display);
    else
        WriteRecord<kGfxCmdSetActiveDisplay>(display);
}

void GfxDeviceClient::SetDisplayParameter(int32_t value)
{
    if (!m_Serialize)
    {
        m_Real->SetDisplayParameter(value);
        return;
    }
    WriteRecord<kGfxCmdSetDisplayParameter>(value);
    // Submitted at once, so the change does not sit in the stream until a later call submits it.
    Submit();
}


// ---- Recording

bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingDepth > 0)
    {
        ReportError("Display list recordings do not nest: end the open recording first", __LINE__);
        return false;
    }
    m_RecordingDepth = 1;
    m_IsRecording = true;
    m_Recording = &m_Contexts[1];
    // The list starts from the stage programs in effect now, copied so that later changes to the
    // client's flags do not alter them.
    std::memcpy(m_Recording->stageHasProgram, m_StageHasProgram, sizeof(m_StageHasProgram));
    m_Recording->shadersSet = false;
    m_Stream = &m_Recording->stream;
    // Needed even for an unthreaded client or a bound device, whose calls would otherwise run
    // directly and be missing from the list.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** list)
{
    if (list != nullptr)
        *list = nullptr;
    if (m_RecordingDepth == 0)
    {
        ReportError("EndRecording without BeginRecording", __LINE__);
        return false;
    }
    // Written before the size is read below, so that the end record is part of the list.
    WriteRecord<kGfxCmdEndDisplayList>();
    RecordingContext& recording = *m_Recording;
    // Read, like the buffer, before ResetRecording clears the context for the next recording.
    const bool failed = recording.failed;
    ThreadedDisplayList* made =
        new ThreadedDisplayList(recording.stream.GetBuffer(), recording.stream.GetCurrentSize(), recording);
    recording.ResetRecording();
    m_RecordingDepth = 0;
    m_IsRecording = false;
    // Back to direct calls if the client is unthreaded or this thread has bound the device.
    m_Serialize = UsesRing();
    m_Recording = &m_Contexts[0];
    m_Stream = &m_Contexts[0].stream;
    // The recorded calls have not run yet, so the list is played once now. This has to follow the
    // switch back to the main stream, or the playback would go into the recording stream.
    made->Call(*this);
    // With no list wanted, the recording has still been played once and is released, and the
    // result is true unless the recording failed.
    if (failed || list == nullptr)
    {
        made->Release();
        return !failed;
    }
    *list = made;
    return true;
}

