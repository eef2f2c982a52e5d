#pragma once
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"

#include <cstdint>
#include <string>

class ContextStateGLES;
class DataBufferGLES30;
class GfxDeviceGLES20;
class Matrix4x4f;
struct TFSkinningProgramGLES30;

// How bone matrices (three float4 rows per bone) reach the skinning shader.
class TFMethod
{
public:
    enum Kind
    {
        kUniforms = 0,      // a vec4 uniform array
        kUniformBuffer = 1, // a uniform block at binding 0, in a pooled buffer per upload
        kTexture = 2,       // rows of an RGBA32F texture, three textures used in turn
    };
    explicit TFMethod(Kind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    Kind GetKind() const { return m_Kind; }
    // Writable storage for count floats, sent by EndUpdate.
    virtual float* BeginUpdate(int count) = 0;
    virtual void EndUpdate() = 0;
    // Makes the bones visible to the current program (location: uniform, block index or sampler).
    virtual void Bind(int location) = 0;
    virtual void Unbind() = 0;
    virtual bool SupportsBoneCount(int bones) const = 0;

private:
    Kind m_Kind;
};

// Skinning of one mesh on the GPU: a vertex shader reads the source stream (the vertex channels, then
// the bone weights and indices) and writes the skinned position, normal and tangent into the
// destination buffer's first stream by transform feedback.
class TransformFeedbackSkinningInfo : public GPUSkinningInfo
{
public:
    explicit TransformFeedbackSkinningInfo(GfxDeviceGLES20& device) : m_Device(device) {}
    ~TransformFeedbackSkinningInfo() override;

    // Stores the source vertices with their skin records; rebuilt when it must grow or dirty is set.
    void UpdateSourceData(const void* vertices, const void* influences, bool dirty) override;
    // Stores the bone matrices (count rounded up to a multiple of 8) and selects the program.
    void UpdateSourceBones(int count, const Matrix4x4f* matrices) override;
    // Queues the pass; with flush every queued pass runs.
    void SkinMesh(bool flush) override;

    // 32-bit words of one source vertex: the stride's whole words, then the skin record.
    uint32_t GetSourceVertexWords() const;
    int GetBoneCount() const { return m_BoneCount; }
    bool HasProgram() const { return m_Program != nullptr; }
    // The way bones reach the shader; null before the first bones.
    const TFMethod* GetMethod() const { return m_Method; }

private:
    friend void FlushPendingSkinsGLES30(ContextStateGLES& state);
    bool EnsureSourceBuffer();
    void EnsureProgram();
    void Run();

    GfxDeviceGLES20& m_Device;
    uint32_t m_SourceBuffer = 0;
    uint32_t m_SourceCapacity = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_TransformFeedback = 0;
    int m_BoneCount = 0;
    TFMethod* m_Method = nullptr;
    const TFSkinningProgramGLES30* m_Program = nullptr;
};

// The vertex shader of a channel map, bones per vertex, bone count (a multiple of 8) and method kind.
std::string GenerateTFSkinningVertexShader(uint32_t channelMap, int bonesPerVertex, int boneCount,
                                           int methodKind = TFMethod::kUniforms);
// Runs every skinning pass queued on the context of state, ordered by program.
void FlushPendingSkinsGLES30(ContextStateGLES& state);
// Deletes the context's cached skinning programs and their shared fragment shader.
void ClearTFSkinningPrograms(ContextStateGLES& state);
