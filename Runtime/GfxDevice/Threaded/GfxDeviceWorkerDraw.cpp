// Replays of immediate mode, read-back and the draws that need no buffer.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Feeds immediate-mode vertices, screen and image read-back, capability queries and bufferless
// draws to the real device. Immediate calls go through one at a time between begin and end
// records, sharing one value record of which each call takes the fields it needs. The read-back
// and capability commands answer a waiting client: they write the result to memory the client
// supplied or can see, then signal the shared reply semaphore.
void GfxDeviceWorker::ReplayImmediateVertex(CommandStreamBuffer&, GfxCmdImmediate value)
{
    m_Device->ImmediateVertex(value.x, value.y, value.z);
}

void GfxDeviceWorker::ReplayImmediateNormal(CommandStreamBuffer&, GfxCmdImmediate value)
{
    m_Device->ImmediateNormal(value.x, value.y, value.z);
}

void GfxDeviceWorker::ReplayImmediateColor(CommandStreamBuffer&, GfxCmdImmediate value)
{
    m_Device->ImmediateColor(value.x, value.y, value.z, value.w);
}

void GfxDeviceWorker::ReplayImmediateTexCoordAll(CommandStreamBuffer&, GfxCmdImmediate value)
{
    m_Device->ImmediateTexCoordAll(value.x, value.y, value.z);
}

void GfxDeviceWorker::ReplayImmediateTexCoord(CommandStreamBuffer&, GfxCmdImmediate value)
{
    m_Device->ImmediateTexCoord(value.unit, value.x, value.y, value.z);
}

void GfxDeviceWorker::ReplayImmediateBegin(CommandStreamBuffer&, int32_t topology)
{
    m_Device->ImmediateBegin(GfxPrimitiveType(topology));
}

void GfxDeviceWorker::ReplayImmediateEnd(CommandStreamBuffer&) { m_Device->ImmediateEnd(); }

// The destination and result pointers belong to the requester and have to stay valid until the
// signal.
void GfxDeviceWorker::ReplayCaptureScreenshot(CommandStreamBuffer&, GfxCmdScreenshot request)
{
    const bool captured =
        m_Device->CaptureScreenshot(request.left, request.bottom, request.width, request.height, request.destination);
    *request.result = captured ? 1 : 0;
    // Signalled after the result is stored, since the waiting side may read it as soon as it
    // wakes.
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayReadbackImage(CommandStreamBuffer&, GfxCmdReadback request)
{
    // The image travels as an untyped pointer, so the record must hold the address of an
    // ImageReference.
    const bool read = m_Device->ReadbackImage(*static_cast<ImageReference*>(request.image), request.left,
                                              request.bottom, request.width, request.height, request.destX,
                                              request.destY);
    *request.result = read ? 1 : 0;
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayIssueRenderEvent(CommandStreamBuffer&, int32_t eventID)
{
    m_Device->IssueRenderEvent(eventID);
}

void GfxDeviceWorker::ReplayReadRemoteCaps(CommandStreamBuffer& stream, int32_t capacity)
{
    // One reply area: the capability block after the record's text fields, its length published last.
    const uint32_t room = capacity > 0 ? uint32_t(capacity) : 0u;
    // Reserves 4 bytes for the length plus the room rounded up to a multiple of 4. A capacity of
    // 10 gives (10 + 7) & ~3 = 16: the length, 10 bytes of block and 2 of padding.
    uint8_t* area = static_cast<uint8_t*>(const_cast<void*>(stream.ReadItem((room + 7) & ~3u, 4)));
    if (area == nullptr)
        return;
    size_t size = 0;
    const uint8_t* block = GetCapabilityBlock(gGraphicsCaps, size);
    // The smaller of the two sizes, so a short reply area receives a truncated block and the
    // stored length says how much was copied.
    const uint32_t length = uint32_t(std::min<size_t>(room, size));
    std::memcpy(area + 4, block, length);
    // The release store makes the block's bytes visible to a reader that loads this length with
    // acquire order, so it has to follow the copy.
    std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(area)).store(int32_t(length), std::memory_order_release);
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayDrawNullGeometry(CommandStreamBuffer&, int32_t topology, int32_t vertexCount,
                                             int32_t instanceCount)
{
    m_Device->DrawNullGeometry(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

void GfxDeviceWorker::ReplayDrawNullGeometryIndirect(CommandStreamBuffer&, int32_t topology, uint64_t buffer,
                                                     int32_t offset)
{
    m_Device->DrawNullGeometryIndirect(GfxPrimitiveType(topology), uint32_t(buffer), uint32_t(offset));
}
