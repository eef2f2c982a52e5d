#pragma once
#include "Runtime/Graphics/GPUSkinningInfo.h"

#include <cstdint>
#include <string>

class Matrix4x4f;
struct TFSkinningProgramGLES30;

// Skinning of one mesh on the GPU: a vertex shader reads the source stream (the vertex channels, then
// the bone weights and indices) and writes the skinned position, normal and tangent into the
// destination buffer's first stream by transform feedback. Bones go in as vec4 uniforms, three rows
// per bone.
class TransformFeedbackSkinningInfo : public GPUSkinningInfo
{
public:
    ~TransformFeedbackSkinningInfo() override;

    // Stores the source vertices with their skin records; rebuilt when it must grow or dirty is set.
    void UpdateSourceData(const void* vertices, const void* influences, bool dirty);
    // Stores the bone matrices (count rounded up to a multiple of 8) and selects the program.
    void UpdateSourceBones(int count, const Matrix4x4f* matrices);
    // Queues the pass; with flush every queued pass runs.
    void SkinMesh(bool flush);

    // 32-bit words of one source vertex: the stride's whole words, then the skin record.
    uint32_t GetSourceVertexWords() const;
    int GetBoneCount() const { return m_BoneCount; }
    bool HasProgram() const { return m_Program != nullptr; }

private:
    friend void FlushPendingSkinsGLES30();
    bool EnsureSourceBuffer();
    void EnsureProgram();
    void Run();

    uint32_t m_SourceBuffer = 0;
    uint32_t m_SourceCapacity = 0;
    uint32_t m_VertexArray = 0;
    uint32_t m_TransformFeedback = 0;
    int m_BoneCount = 0;
    float* m_Bones = nullptr; // m_BoneCount x 3 rows of 4 floats
    size_t m_BonesCapacity = 0;
    const TFSkinningProgramGLES30* m_Program = nullptr;
};

// The vertex shader of a channel map, bones per vertex and bone count (a multiple of 8).
std::string GenerateTFSkinningVertexShader(uint32_t channelMap, int bonesPerVertex, int boneCount);
// Runs every queued skinning pass, ordered by program.
void FlushPendingSkinsGLES30();
// Deletes the cached skinning programs and the shared fragment shader.
void ClearTFSkinningPrograms();
