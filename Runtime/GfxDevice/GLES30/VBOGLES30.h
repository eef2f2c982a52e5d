#pragma once
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/Graphics/Device/VBO.h"

#include <cstdint>
#include <vector>

class ContextStateGLES;
class DataBufferGLES30;
class GfxDeviceGLES20;

// The attribute record of an OpenGL ES 3.0 draw (built with per-channel buffers, every byte input but
// the position normalised), and its application: the array buffer binding starts at 0 and changes
// only between locations of different buffers; arrays are enabled and disabled as the record differs
// from what the context has enabled.
using VertexAttribStateGLES30 = VertexAttribStateGLES;
void ApplyVertexAttribsGLES30(ContextStateGLES& state, const VertexAttribStateGLES30& record);
// Disables attribute arrays 0 to the maximum attribute count minus 1 and clears the enabled mask (the
// device's state reset).
void DisableAllVertexAttribsGLES30(ContextStateGLES& state);
// Whether the draw's colour input is fed from a colour channel, told to the device before each draw.
void SetVertexColorsAvailableGLES30(GfxDeviceGLES20& device, bool available);

// A mesh's vertex and index buffers on the OpenGL ES 3.0 device. Every GL buffer is a pooled
// DataBufferGLES30: one per vertex stream (up to three while a stream is rewritten, so that a write
// never lands in a buffer the GPU may still read), one for the indices. CPU copies of the streams and
// the indices make the buffers again after a lost context.
class GLES3VBO : public VBO
{
public:
    explicit GLES3VBO(GfxDeviceGLES20& device);
    ~GLES3VBO() override;

    void SetVertexData(const VertexBufferData& data) override;
    void SetIndexData(const IndexBufferData& data) override;
    // The buffer keeps its own copies of vertices and indices.
    bool DrawsIndicesFromClientMemory() const override { return true; }
    // Does nothing: RebuildBuffers forgets the buffers of a lost context itself.
    void ForgetDeviceBuffers() override;
    // Gives every stream buffer and the index buffer back to the pool and frees the streams' CPU copies.
    void DeleteDeviceBuffers() override;
    void RebuildBuffers() override;
    void Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
              uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                         int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) override;
    // Hands out the stream's GL buffer mapped for writing (with the buffer-mapping capability), else its
    // CPU copy; a stream whose buffer the GPU may still read moves on to the next of its three slots.
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override;
    void UnmapVertexStream(int stream) override;

    // The GL buffer that is to receive stream 0 by transform feedback: a buffer of the transform-feedback
    // binding, replacing an upload buffer, and moving on to the next slot while the current one is busy.
    // 0 when stream 0 holds nothing.
    uint32_t GetTransformFeedbackBuffer();
    // The GL name of the stream's current buffer (0: none), and the slot it is in.
    uint32_t GetStreamBufferName(int stream) const;
    int GetStreamSlot(int stream) const { return m_StreamBuffers[stream].current; }
    // Bytes held in GL buffers.
    size_t GetMemoryUsed() const override;

private:
    // Drops every stream buffer and the index buffer without GL calls (their context is gone).
    void ForgetAllBuffers();
    struct Stream
    {
        uint32_t channelMask = 0;
        uint32_t stride = 0;
        int current = 0;
        DataBufferGLES30* buffers[3] = {};
        std::vector<uint8_t> copy;
        bool mapped = false;
        bool mappedGL = false;
    };

    uint32_t StreamBinding(int stream) const;
    void ReleaseStreamBuffers(Stream& stream);
    // Builds the attribute layout, tells the device about the draw and binds the attributes.
    bool PrepareDraw(const ChannelAssignments& channels, int topology);
    void DrawElements(int topology, DataBufferGLES30& indices, uint32_t indexCount, uint32_t byteOffset,
                      uint32_t vertexCount, int primitives);

    GfxDeviceGLES20& m_Device;
    Stream m_StreamBuffers[kMaxVertexStreams];
    ChannelInfo m_Channels[kShaderChannelCount] = {};
    uint32_t m_VertexCount = 0;
    std::vector<uint16_t> m_Indices;
    DataBufferGLES30* m_IndexBuffer = nullptr;
};
