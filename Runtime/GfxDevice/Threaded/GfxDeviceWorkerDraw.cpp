// Replays of immediate mode, read-back and the draws that need no buffer.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Graphics/Device/GfxDevice.h"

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

void GfxDeviceWorker::ReplayCaptureScreenshot(CommandStreamBuffer&, GfxCmdScreenshot request)
{
    const bool captured =
        m_Device->CaptureScreenshot(request.left, request.bottom, request.width, request.height, request.destination);
    *request.result = captured ? 1 : 0;
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayReadbackImage(CommandStreamBuffer&, GfxCmdReadback request)
{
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

void GfxDeviceWorker::ReplayDrawNullGeometry(CommandStreamBuffer&, GfxCmdRect draw)
{
    m_Device->DrawNullGeometry(GfxPrimitiveType(draw.x), draw.y, draw.width);
}
