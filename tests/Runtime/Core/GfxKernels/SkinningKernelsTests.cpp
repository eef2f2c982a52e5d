/*
 * Runs nine skinning kernels against one scalar reference and checks a two-bone blend worked out
 * by hand. A table gives each kernel its bone count and vertex size, and one loop feeds them all
 * random bone matrices, vertices and influence records. Each kernel writes to a guarded buffer,
 * then over its own source, then for an empty range. The record layout built by RandomInfluences
 * has to agree with what the kernels and the reference read.
 */
#include "Runtime/Core/GfxKernels/SkinningKernels.h"
#include "tests/Runtime/Core/GfxKernels/KernelTestData.h"
#include "bench/ScalarKernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The arguments are bone matrices, first vertex, end of vertices, influence records and output; an
// end pointer, not a count, bounds the range.
typedef void (*SkinKernel)(const float*, const void*, const void*, const void*, void*);

struct SkinCase
{
    const char* name;
    SkinKernel kernel;
    int bones;
    // 3 for a position, 3 more for a normal and 4 more for a tangent: 3, 6 or 10.
    int floatsPerVertex;
};

const SkinCase kSkinCases[] = {
    {"1 bone, position", SkinVertices1BonePosition, 1, 3},
    {"1 bone, normal", SkinVertices1BonePositionNormal, 1, 6},
    {"1 bone, tangent", SkinVertices1BonePositionNormalTangent, 1, 10},
    {"2 bones, position", SkinVertices2BonesPosition, 2, 3},
    {"2 bones, normal", SkinVertices2BonesPositionNormal, 2, 6},
    {"2 bones, tangent", SkinVertices2BonesPositionNormalTangent, 2, 10},
    {"4 bones, position", SkinVertices4BonesPosition, 4, 3},
    {"4 bones, normal", SkinVertices4BonesPositionNormal, 4, 6},
    {"4 bones, tangent", SkinVertices4BonesPositionNormalTangent, 4, 10},
};

const int kBoneCount = 9;
const int kVertexCount = 11;

// Influence records of random weights (not normalised) and bone indices over the whole bone array.
std::vector<uint8_t> RandomInfluences(int bones, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    std::vector<uint8_t> records;
    for (int v = 0; v < kVertexCount; ++v)
    {
        float weights[4];
        int32_t indices[4];
        for (int b = 0; b < 4; ++b)
        {
            // All four pairs are drawn whatever `bones` is, so the random sequence is the same for
            // every bone count.
            weights[b] = weight(generator);
            indices[b] = bone(generator);
        }
        const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
        const uint8_t* i = reinterpret_cast<const uint8_t*>(indices);
        // A single-bone record is just its 4-byte index; with more bones the weights come first,
        // so 2 bones take 8 + 8 = 16 bytes.
        if (bones > 1)
            records.insert(records.end(), w, w + 4 * bones);
        records.insert(records.end(), i, i + 4 * bones);
    }
    return records;
}

TEST(SkinningKernels, EveryKernelMatchesTheReferenceAlsoInPlace)
{
    const std::vector<float> boneMatrices = RandomFloats(16 * kBoneCount, 20);
    for (const SkinCase& c : kSkinCases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> source = RandomFloats(c.floatsPerVertex * kVertexCount, 21);
        const std::vector<uint8_t> influences = RandomInfluences(c.bones, 22);
        const size_t bytes = source.size() * sizeof(float);
        std::vector<float> expected(source.size());
        scalar::Skin(c.bones, c.floatsPerVertex, boneMatrices.data(), source.data(), kVertexCount,
                     influences.data(), expected.data());

        std::vector<uint8_t> output(bytes + 32, kUntouched);
        c.kernel(boneMatrices.data(), source.data(), source.data() + source.size(), influences.data(),
                 output.data());
        ExpectFloatsNear(output.data(), expected.data(), bytes, "skinned");
        ExpectUntouched(output, bytes, "behind the skinned vertices");

        std::vector<float> inPlace = source;
        c.kernel(boneMatrices.data(), inPlace.data(), inPlace.data() + inPlace.size(), influences.data(),
                 inPlace.data());
        ExpectFloatsNear(inPlace.data(), expected.data(), bytes, "skinned in place");

        std::vector<uint8_t> untouched(32, kUntouched);
        // First and end are equal, so not one byte may change.
        c.kernel(boneMatrices.data(), source.data(), source.data(), influences.data(), untouched.data());
        ExpectUntouched(untouched, 0, "empty range");
    }
}

// Two bones at half weight each: one translates by (2, 0, 0) and turns 90 degrees about z, the other
// translates by (0, 2, 0) unturned. The position moves by the mean translation; the blended normal is
// the mean of two perpendicular unit vectors, so it is left shorter than 1.
TEST(SkinningKernels, TwoBonesBlendTranslationAndDoNotRenormalise)
{
    // Each matrix stores its axes one after another, with the translation in elements 12 to 14.
    const float bones[32] = {
        0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, // turned about z, translated by (2, 0, 0)
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1,  // translated by (0, 2, 0)
    };
    struct
    {
        float weights[2];
        int32_t indices[2];
    } influence = {{0.5f, 0.5f}, {0, 1}};
    const float vertex[6] = {0, 0, 5, 1, 0, 0};
    float skinned[6];
    SkinVertices2BonesPositionNormal(bones, vertex, vertex + 6, &influence, skinned);

    // The position (0, 0, 5) goes to (2, 0, 5) and (0, 2, 5), whose mean is (1, 1, 5).
    EXPECT_FLOAT_EQ(skinned[0], 1.0f);
    EXPECT_FLOAT_EQ(skinned[1], 1.0f);
    EXPECT_FLOAT_EQ(skinned[2], 5.0f);
    // The normal (1, 0, 0) goes to (0, 1, 0) and (1, 0, 0), mean (0.5, 0.5, 0); were the
    // translation applied to it, x and y would be 1.5.
    EXPECT_FLOAT_EQ(skinned[3], 0.5f);
    EXPECT_FLOAT_EQ(skinned[4], 0.5f);
    EXPECT_FLOAT_EQ(skinned[5], 0.0f);
    EXPECT_NEAR(std::sqrt(skinned[3] * skinned[3] + skinned[4] * skinned[4]), std::sqrt(0.5f), 1e-6f);
}

} // namespace
