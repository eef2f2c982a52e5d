#pragma once

// A vertex buffer that keeps a CPU-side copy of its vertex streams, so that the buffers built on it can
// hand out writable stream memory without mapping GPU memory, upload the whole vertex block from it,
// draw straight from it, or pass stream data to the render thread. Abstract: the device buffers derive
// from it.

#include "Runtime/Graphics/Device/VBO.h"

#include <cstddef>
#include <cstdint>

class BufferedVBO : public VBO
{
public:
    // Stream modes: 0 the CPU does not write the stream after upload, 1 written now and then, 2 rewritten
    // often.
    enum StreamMode : uint8_t
    {
        kStreamModeNoAccess = 0,
        kStreamModeWritePersist = 1,
        kStreamModeDynamic = 2,
    };

    BufferedVBO() = default;
    ~BufferedVBO() override;

    // Packs the streams whose mode has its copy flag set (and that hold channels) one after the other,
    // each on a 16-byte boundary, with 16 spare bytes after them; other streams get a zeroed record and
    // no space. An allocation of the same size is kept. The source is the vertex data as a mesh hands
    // it to its buffer.
    void CopyVertexData(const VertexBufferData& source, const bool copyFlags[3]);
    // Every stream with channels is copied.
    void UpdateVertexDataGLES2(const VertexBufferData& source);
    // Streams of mode 0 are not kept on the CPU side.
    void UpdateVertexDataThreaded(const VertexBufferData& source);
    void ReleaseBuffer();
    void ReleaseCPUCopy() override { ReleaseBuffer(); }

    // Hands out the stream's part of the copy; false when the stream's mode is 0 or there is no copy.
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override;
    void UnmapVertexStream(int stream) override;

    uint8_t* GetStreamPointer(int stream) const { return m_Data + m_Streams[stream].offset; }
    // Null and stride 0 for an absent channel.
    void* GetChannelPointer(int channel, uint32_t& stride) const;
    void GetChannelPointersAndStrides(void* pointers[kShaderChannelCount], uint32_t strides[kShaderChannelCount]) const;
    // Offsets into the copy whether or not the channel is present.
    void GetChannelOffsetsAndStrides(uint32_t offsets[kShaderChannelCount], uint32_t strides[kShaderChannelCount]) const;
    int32_t GetCPUCopySize() const { return int32_t(m_AllocatedSize); }

    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const uint8_t* GetData() const { return m_Data; }
    int32_t GetUsedSize() const { return m_UsedSize; }
    int32_t GetVertexCount() const { return m_VertexCount; }

private:
    // The stream modes and stream-mapped flags are the base's.
    ChannelInfo m_Channels[kShaderChannelCount] = {};
    uint8_t* m_Data = nullptr;
    int32_t m_UsedSize = 0;
    int32_t m_VertexCount = 0;
    uint64_t m_AllocatedSize = 0;
};
