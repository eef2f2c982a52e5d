#pragma once
// A small skinned mesh for the GPU skinning tests of the devices and of the device client: a strip of
// vertices weighted between two of five rotating, shifting bones, what the CPU skinning kernel makes of
// it, and the layout of a destination buffer of skinned positions and normals.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/SkinningJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

struct SkinVertex
{
    float position[3];
    float normal[3];
};
struct TwoBoneRecord
{
    float weights[2];
    int32_t indices[2];
};

struct SkinningScene
{
    static constexpr int kVertexCount = 24;
    static constexpr int kBoneCount = 5; // rounded up to 8 for the program
    std::vector<SkinVertex> source;
    std::vector<TwoBoneRecord> influences;
    std::vector<Matrix4x4f> bones;

    SkinningScene() : source(kVertexCount), influences(kVertexCount), bones(kBoneCount)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const float a = float(i) * 0.7f;
            source[size_t(i)] = {{std::cos(a), float(i) * 0.1f - 1.0f, std::sin(a)}, {0.0f, 1.0f, 0.0f}};
            const float w = float(i % 5) / 4.0f;
            influences[size_t(i)] = {{1.0f - w, w}, {i % kBoneCount, (i + 2) % kBoneCount}};
        }
        for (int b = 0; b < kBoneCount; ++b)
        {
            Matrix4x4f& bone = bones[size_t(b)];
            bone.SetIdentity();
            const float angle = 0.3f * float(b);
            bone.Get(0, 0) = std::cos(angle);
            bone.Get(0, 1) = -std::sin(angle);
            bone.Get(1, 0) = std::sin(angle);
            bone.Get(1, 1) = std::cos(angle);
            bone.Get(0, 3) = 0.25f * float(b);
            bone.Get(2, 3) = -0.5f;
        }
    }

    // What the CPU skinning kernel makes of the scene, with the normals normalised as the GPU pass
    // writes them.
    std::vector<SkinVertex> SkinOnCPU() const
    {
        std::vector<SkinVertex> skinned(kVertexCount);
        SkinningJobData job;
        job.bonesPerVertex = 2;
        job.boneInfluences = influences.data();
        job.boneCount = kBoneCount;
        job.sourceVertices = source.data();
        job.destinationVertices = skinned.data();
        job.sourceStride = job.destinationStride = sizeof(SkinVertex);
        job.normalOffset = 12;
        job.skinNormals = true;
        job.vertexCount = kVertexCount;
        EXPECT_TRUE(job.AllocateBuffers());
        for (int b = 0; b < kBoneCount; ++b)
            std::memcpy(job.boneMatrices + 16 * b, &bones[size_t(b)], 16 * sizeof(float));
        SkinVerticesGeneric(job);
        job.FreeBuffers();
        for (SkinVertex& v : skinned)
        {
            const float length =
                std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
            for (float& component : v.normal)
                component /= length;
        }
        return skinned;
    }
};

// A destination buffer's layout: positions and normals in stream 0, starting from the given vertices.
inline VertexBufferData SkinnedStreamLayout(const std::vector<SkinVertex>& vertices)
{
    VertexBufferData layout;
    layout.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    layout.streams[0].channelMask = (1u << kChannelVertex) | (1u << kChannelNormal);
    layout.streams[0].stride = sizeof(SkinVertex);
    layout.data = reinterpret_cast<const uint8_t*>(vertices.data());
    layout.dataSize = uint32_t(vertices.size() * sizeof(SkinVertex));
    layout.vertexCount = uint32_t(vertices.size());
    return layout;
}
