// The client's immediate mode, read-back and the draws that need no buffer.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

// ---- Immediate mode

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    // The immediate records share one layout: a texture unit followed by four floats. Values a
    // call does not have are sent as zero, here the unit and the fourth float.
    if (!m_Serialize)
        m_Real->ImmediateVertex(x, y, z);
    else
        WriteRecord<kGfxCmdImmediateVertex>(GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateNormal(x, y, z);
    else
        WriteRecord<kGfxCmdImmediateNormal>(GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    // Colour is the one call that fills all four floats.
    if (!m_Serialize)
        m_Real->ImmediateColor(r, g, b, a);
    else
        WriteRecord<kGfxCmdImmediateColor>(GfxCmdImmediate{0, r, g, b, a});
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateTexCoordAll(x, y, z);
    else
        WriteRecord<kGfxCmdImmediateTexCoordAll>(GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // This is the only immediate call with a meaningful unit; ImmediateTexCoordAll has its own
    // record type instead of a special unit number.
    if (!m_Serialize)
        m_Real->ImmediateTexCoord(unit, x, y, z);
    else
        WriteRecord<kGfxCmdImmediateTexCoord>(GfxCmdImmediate{unit, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type)
{
    if (!m_Serialize)
        m_Real->ImmediateBegin(type);
    else
        WriteRecord<kGfxCmdImmediateBegin>(int32_t(type));
}

void GfxDeviceClient::ImmediateEnd()
{
    // This runs on both paths before the end of the primitive, so whatever it does comes ahead of
    // the draw, also in the stream.
    BeforeDrawCall();
    if (!m_Serialize)
    {
        m_Real->ImmediateEnd();
        return;
    }
    WriteRecord<kGfxCmdImmediateEnd>();
    // The primitive is submitted once, at its end; the begin and vertex calls only write their
    // records.
    Submit();
}

// ---- Readback

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Read-back returns its answer to the caller, so it uses the ring with a wait, or the real
    // device directly, and is never put into a recorded list.
    if (!UsesRing())
        return m_Real->CaptureScreenshot(left, bottom, width, height, rgba32);
    // The record holds the address of this local and of the caller's pixels, so returning before
    // the render thread has finished would leave it writing to a dead stack slot. The initial 0
    // means failure unless the reader sets it.
    uint8_t result = 0;
    WriteToRingAndWait<kGfxCmdCaptureScreenshot>(GfxCmdScreenshot{left, bottom, width, height, rgba32, &result});
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!UsesRing())
        return m_Real->ReadbackImage(image, left, bottom, width, height, destX, destY);
    // As in CaptureScreenshot, the wait keeps both the local result and the caller's image alive
    // while the render thread uses their addresses.
    uint8_t result = 0;
    WriteToRingAndWait<kGfxCmdReadbackImage>(
        GfxCmdReadback{&image, left, bottom, width, height, destX, destY, &result});
    return result != 0;
}

// ---- Draws without buffers

void GfxDeviceClient::IssueRenderEvent(int eventID)
{
    // The event is written in its place among the other records, so it keeps its order relative to
    // the draws around it.
    if (!m_Serialize)
        m_Real->IssueRenderEvent(eventID);
    else
        WriteRecord<kGfxCmdIssueRenderEvent>(int32_t(eventID));
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // The counts are passed on unchecked, so zero or negative values reach the real device on
    // either path.
    if (!m_Serialize)
        m_Real->DrawNullGeometry(topology, vertexCount, instanceCount);
    else
        WriteRecord<kGfxCmdDrawNullGeometry>(int32_t(topology), int32_t(vertexCount), int32_t(instanceCount));
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t buffer, uint32_t offset)
{
    // The vertex and instance counts are not known here: only the buffer's identifier and the
    // offset into it are recorded.
    if (!m_Serialize)
        m_Real->DrawNullGeometryIndirect(topology, buffer, offset);
    else
        WriteRecord<kGfxCmdDrawNullGeometryIndirect>(int32_t(topology), uint64_t(buffer), int32_t(offset));
}
