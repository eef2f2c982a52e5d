#pragma once
#include <cstdint>

class Matrix4x4f;
class VBO;

// What a device keeps to skin one renderer's mesh on the GPU: the vertex layout of the skinned
// stream and the buffer the skinned vertices are written to. Made and destroyed by the device
// (CreateGPUSkinningInfo, DeleteGPUSkinningInfo); the back ends add their GPU objects. Every operation
// is virtual so that a stand-in (the threaded client's) can pass them on to the record it stands for.
class GPUSkinningInfo
{
public:
    virtual ~GPUSkinningInfo() = default;

    virtual uint32_t GetVertexCount() const { return m_VertexCount; }
    // Bit i set when channel i is in the skinned stream.
    virtual uint32_t GetChannelMap() const { return m_ChannelMap; }
    // Bytes per vertex of the skinned stream.
    virtual uint32_t GetStride() const { return m_Stride; }
    virtual VBO* GetDestVBO() const { return m_DestVBO; }
    // 1, 2 or 4.
    virtual int GetBonesPerVertex() const { return m_BonesPerVertex; }
    virtual void SetVertexCount(uint32_t count) { m_VertexCount = count; }
    virtual void SetChannelMap(uint32_t channels) { m_ChannelMap = channels; }
    virtual void SetStride(uint32_t stride) { m_Stride = stride; }
    virtual void SetDestVBO(VBO* buffer) { m_DestVBO = buffer; }
    virtual void SetBonesPerVertex(int bones) { m_BonesPerVertex = bones; }

    // The GPU work, done by the back end's record; the plain record has none. Source data: the
    // skinned stream's vertices and their skin records (rebuilt when dirty); bones: count matrices;
    // SkinMesh queues the pass, and with flush runs every queued pass.
    virtual void UpdateSourceData(const void* /*vertices*/, const void* /*influences*/, bool /*dirty*/) {}
    virtual void UpdateSourceBones(int /*count*/, const Matrix4x4f* /*matrices*/) {}
    virtual void SkinMesh(bool /*flush*/) {}

private:
    VBO* m_DestVBO = nullptr;
    uint32_t m_VertexCount = 0;
    uint32_t m_ChannelMap = 0;
    uint32_t m_Stride = 0;
    int m_BonesPerVertex = 1;
};
