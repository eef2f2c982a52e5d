#pragma once
#include <cstdint>

class VBO;

// What a device keeps to skin one renderer's mesh on the GPU: the vertex layout of the skinned
// stream and the buffer the skinned vertices are written to. Made and destroyed by the device
// (CreateGPUSkinningInfo, DeleteGPUSkinningInfo); the back ends add their GPU objects.
class GPUSkinningInfo
{
public:
    virtual ~GPUSkinningInfo() = default;

    VBO* GetDestVBO() const { return m_DestVBO; }
    void SetDestVBO(VBO* buffer) { m_DestVBO = buffer; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    void SetVertexCount(uint32_t count) { m_VertexCount = count; }
    // Bit i set when channel i is in the skinned stream.
    uint32_t GetChannelMap() const { return m_ChannelMap; }
    void SetChannelMap(uint32_t channels) { m_ChannelMap = channels; }
    // Bytes per vertex of the skinned stream.
    uint32_t GetStride() const { return m_Stride; }
    void SetStride(uint32_t stride) { m_Stride = stride; }
    // 1, 2 or 4.
    int GetBonesPerVertex() const { return m_BonesPerVertex; }
    void SetBonesPerVertex(int bones) { m_BonesPerVertex = bones; }

private:
    VBO* m_DestVBO = nullptr;
    uint32_t m_VertexCount = 0;
    uint32_t m_ChannelMap = 0;
    uint32_t m_Stride = 0;
    int m_BonesPerVertex = 1;
};
