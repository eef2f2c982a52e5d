/*
 * Skins a vertex stream on the CPU: for each vertex, BlendBones builds one matrix from the
 * influence record and Skin applies it to the position and, where present, the normal and tangent.
 * Bone count and vertex layout are template parameters, so the choices between them are settled at
 * compile time and the exported functions only pick an instantiation. Source, output and
 * influences advance in step, but the source end alone stops the loop, so the other two buffers
 * must cover as many vertices.
 */
#include "Runtime/Core/GfxKernels/SkinningKernels.h"

#include "Runtime/Core/GfxKernels/SimdFloat4.h"

#include <cstdint>
#include <cstring>

using namespace simd;

namespace
{

// The weighted sum of a vertex's bone matrices; influences points at its record.
template <int kBones>
Float4x4 BlendBones(const float* boneMatrices, const uint8_t* influences)
{
    // A one-bone record holds no weight, so its matrix is returned unscaled.
    if constexpr (kBones == 1)
    {
        int32_t bone;
        std::memcpy(&bone, influences, sizeof(bone));
        return LoadMatrix(boneMatrices + 16 * bone);
    }
    else
    {
        float weights[kBones];
        int32_t bones[kBones];
        std::memcpy(weights, influences, sizeof(weights));
        // Indices follow the whole group of weights: at byte 8 for two bones, at byte 16 for four.
        std::memcpy(bones, influences + sizeof(weights), sizeof(bones));

        // Bone 3 starts at float 48. The index is used unchecked, so it must lie within the
        // caller's array.
        const float* first = boneMatrices + 16 * bones[0];
        Float4x4 blended;
        // The first bone initialises the sum, which is why blended needs no zeroing and the next
        // loop starts at 1.
        for (int c = 0; c < 4; ++c)
            blended.column[c] = LoadFloat4(first + 4 * c) * SplatFloat4(weights[0]);
        for (int b = 1; b < kBones; ++b)
        {
            const float* matrix = boneMatrices + 16 * bones[b];
            const Float4 weight = SplatFloat4(weights[b]);
            for (int c = 0; c < 4; ++c)
                blended.column[c] = MulAdd(LoadFloat4(matrix + 4 * c), weight, blended.column[c]);
        }
        return blended;
    }
}

// Floats per vertex: 3 (position), 6 (and normal) or 10 (and tangent).
template <int kBones, int kFloats>
void Skin(const float* boneMatrices, const void* sourceBegin, const void* sourceEnd, const void* influenceBegin,
          void* output)
{
    // Must equal the bytes BlendBones reads per record, or every vertex after the first would get
    // the wrong influences.
    constexpr size_t kInfluenceSize = kBones == 1 ? 4 : kBones * 8;
    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    const uint8_t* const end = static_cast<const uint8_t*>(sourceEnd);
    const uint8_t* influences = static_cast<const uint8_t*>(influenceBegin);
    uint8_t* out = static_cast<uint8_t*>(output);

    // The end is tested only between vertices, so the range must span whole ones: with 24-byte
    // vertices, a 30-byte range would run a second full step.
    while (source < end)
    {
        float v[kFloats];
        std::memcpy(v, source, sizeof(v));
        const Float4x4 m = BlendBones<kBones>(boneMatrices, influences);

        StoreFloat3(out, TransformPoint(m, v[0], v[1], v[2]));
        if constexpr (kFloats >= 6)
            StoreFloat3(out + 12, TransformDirection(m, v[3], v[4], v[5]));
        if constexpr (kFloats == 10)
        {
            Float4 tangent = TransformDirection(m, v[6], v[7], v[8]);
            // The transform leaves a blend of the matrices' fourth row in w, so the source value
            // is put back before all four floats are stored.
            tangent[3] = v[9];
            StoreFloat4(out + 24, tangent);
        }

        // One stride, kFloats * 4 bytes, serves both buffers, so the output has the source's
        // layout.
        source += sizeof(v);
        out += sizeof(v);
        influences += kInfluenceSize;
    }
}

} // namespace

void SkinVertices1BonePosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                               const void* influences, void* output)
{
    Skin<1, 3>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices1BonePositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                     const void* influences, void* output)
{
    Skin<1, 6>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices1BonePositionNormalTangent(const float* boneMatrices, const void* source,
                                            const void* sourceEnd, const void* influences, void* output)
{
    Skin<1, 10>(boneMatrices, source, sourceEnd, influences, output);
}

// Weights of 0.25 and 0.25 on two identical matrices would halve the resulting position, since the
// sum is not rescaled.
void SkinVertices2BonesPosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                                const void* influences, void* output)
{
    Skin<2, 3>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices2BonesPositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                      const void* influences, void* output)
{
    Skin<2, 6>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices2BonesPositionNormalTangent(const float* boneMatrices, const void* source,
                                             const void* sourceEnd, const void* influences, void* output)
{
    Skin<2, 10>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices4BonesPosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                                const void* influences, void* output)
{
    Skin<4, 3>(boneMatrices, source, sourceEnd, influences, output);
}

void SkinVertices4BonesPositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                      const void* influences, void* output)
{
    Skin<4, 6>(boneMatrices, source, sourceEnd, influences, output);
}

// The widest kernel: per vertex it reads 40 source bytes and a 32-byte influence record, and
// writes 40 bytes.
void SkinVertices4BonesPositionNormalTangent(const float* boneMatrices, const void* source,
                                             const void* sourceEnd, const void* influences, void* output)
{
    Skin<4, 10>(boneMatrices, source, sourceEnd, influences, output);
}
