/*
 * Checks the skinning job, which moves vertices by weighted bone matrices and blend shapes,
 * against results worked out separately. One fixture fills a vertex stream, influences and
 * matrices with seeded random values and recomputes each skinned value in double precision; a
 * second holds two small vertices with blend shapes whose effect can be worked out by hand. Both
 * own the memory their job points into, so they must stay alive and unresized while the job runs.
 * Tests fill the job, run it through RunSkinningJob and read the destination and the error text.
 * The rest check which layouts the vectorized kernels accept, what happens to inconsistent input
 * and how the job's buffers are laid out.
 */
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Meshes/SkinningJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
// A mesh's skinned stream, its influences and a job over them, with the reference result computed in
// double precision straight from the definition.
struct SkinFixture
{
    // Bones per vertex: 1, 2 or 4 in these tests. This and the layout fields below must be set
    // before Build, which sizes all its arrays from them.
    int bones = 1;
    int stride = 12;
    int normalOffset = -1; // -1: no normals in the stream
    int tangentOffset = -1;
    int vertexCount = 13;
    int boneCount = 7;
    // The job holds raw pointers into these three, so they may be changed in place after Build but
    // not resized.
    std::vector<uint8_t> source, destination, influences;
    SkinningJobData job;

    void Build(uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        source.resize(size_t(stride) * vertexCount);
        // Fills every word of the stream, including data that belongs to no channel, so a read
        // from the wrong offset gives a wrong result.
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        // 0xAB marks bytes that were not written; ExpectMatchesReference looks for it.
        destination.assign(source.size(), 0xAB);
        // With one bone a record is just a 32-bit index. Otherwise it holds all weights and then
        // all indices: 16 bytes for two bones, 32 for four.
        const size_t influenceSize = bones == 1 ? 4 : size_t(bones) * 8;
        influences.resize(influenceSize * vertexCount);
        // Both ends are inclusive, so boneCount must be at least 1 when Build runs.
        std::uniform_int_distribution<int> bone(0, boneCount - 1);
        // The weights of a vertex are not made to add up to 1. The reference uses them as they
        // are, so a job that normalized them would fail.
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        for (int v = 0; v < vertexCount; ++v)
        {
            uint8_t* record = &influences[v * influenceSize];
            for (int b = 0; b < bones; ++b)
            {
                const int32_t index = bone(random);
                const float w = weight(random);
                // For one bone the weight drawn above is not stored, and the bone counts in full.
                if (bones == 1)
                    std::memcpy(record, &index, 4);
                else
                {
                    std::memcpy(record + 4 * b, &w, 4);
                    // The indices follow the whole group of weights: with four bones, index 2 lies
                    // at 16 + 8 = 24.
                    std::memcpy(record + 4 * bones + 4 * b, &index, 4);
                }
            }
        }
        job = SkinningJobData();
        job.bonesPerVertex = bones;
        job.boneInfluences = influences.data();
        job.boneCount = boneCount;
        job.sourceVertices = source.data();
        job.destinationVertices = destination.data();
        job.sourceStride = job.destinationStride = stride;
        // The job does not get the -1 for a missing channel. It gets offset 0, and the two flags
        // below say whether the channel is skinned.
        job.normalOffset = std::max(normalOffset, 0);
        job.tangentOffset = std::max(tangentOffset, 0);
        job.skinNormals = normalOffset >= 0;
        job.skinTangents = tangentOffset >= 0;
        job.vertexCount = vertexCount;
        // Has to follow boneCount and precede the matrices, whose storage it provides. A failure
        // leaves only Build; the calling test goes on.
        ASSERT_TRUE(job.AllocateBuffers());
        for (int i = 0; i < 16 * boneCount; ++i)
            job.boneMatrices[i] = value(random);
    }
    ~SkinFixture() { job.FreeBuffers(); }

    float SourceFloat(int vertex, int offset) const
    {
        float f;
        std::memcpy(&f, &source[size_t(vertex) * stride + offset], 4);
        return f;
    }
    float DestinationFloat(int vertex, int offset) const
    {
        float f;
        std::memcpy(&f, &destination[size_t(vertex) * stride + offset], 4);
        return f;
    }
    // Adds up weight times matrix over the vertex's bones, element by element. Bone i starts at
    // float 16 * i. Indices are not checked here, so they must be valid.
    void BlendedMatrix(int vertex, double m[16]) const
    {
        const size_t influenceSize = bones == 1 ? 4 : size_t(bones) * 8;
        const uint8_t* record = &influences[vertex * influenceSize];
        std::fill(m, m + 16, 0.0);
        for (int b = 0; b < bones; ++b)
        {
            int32_t index;
            float w = 1.0f;
            if (bones == 1)
                std::memcpy(&index, record, 4);
            else
            {
                std::memcpy(&w, record + 4 * b, 4);
                std::memcpy(&index, record + 4 * bones + 4 * b, 4);
            }
            for (int e = 0; e < 16; ++e)
                m[e] += double(w) * job.boneMatrices[16 * index + e];
        }
    }
    // Checks every skinned value against the reference; the bytes the job must not write keep 0xAB.
    void ExpectMatchesReference(bool normals, bool tangents) const
    {
        for (int v = 0; v < vertexCount; ++v)
        {
            double m[16];
            BlendedMatrix(v, m);
            // Matrices are stored by columns, so row r uses elements r, 4 + r and 8 + r. Only a
            // point also adds the translation in 12 + r; normals and tangents are directions.
            // Neither is normalized afterwards.
            auto expect = [&](int offset, bool point, const char* what) {
                const double x = SourceFloat(v, offset), y = SourceFloat(v, offset + 4), z = SourceFloat(v, offset + 8);
                for (int r = 0; r < 3; ++r)
                {
                    const double expected = m[r] * x + m[4 + r] * y + m[8 + r] * z + (point ? m[12 + r] : 0.0);
                    // The job works in single precision and the reference in double, so they agree
                    // only within a tolerance.
                    EXPECT_NEAR(DestinationFloat(v, offset + 4 * r), expected, 1e-4) << what << " of vertex " << v;
                }
            };
            expect(0, true, "position");
            if (normals)
                expect(normalOffset, false, "normal");
            if (tangents)
            {
                expect(tangentOffset, false, "tangent");
                // The tangent's w is copied bit for bit, not transformed, so here the comparison
                // is exact.
                EXPECT_EQ(DestinationFloat(v, tangentOffset + 12), SourceFloat(v, tangentOffset + 12));
            }
            for (int byte = 0; byte < stride; ++byte)
            {
                // The position takes 12 bytes, a normal 12 and a tangent 16 including w. In the
                // layout with the uv between position and normal, bytes 12 to 19 must therefore
                // still hold the marker.
                const bool written = byte < 12 || (normals && byte >= normalOffset && byte < normalOffset + 12) ||
                                     (tangents && byte >= tangentOffset && byte < tangentOffset + 16);
                if (!written)
                {
                    EXPECT_EQ(destination[size_t(v) * stride + byte], 0xAB) << "vertex " << v << " byte " << byte;
                }
            }
        }
    }
};

// One vertex format to test: stride and offsets in bytes, with -1 for a channel that is absent.
struct Layout
{
    const char* name;
    int stride, normalOffset, tangentOffset;
};
// The packed layouts of the vectorized kernels, and interleaved ones with other data between the
// channels, which only the plain routines take.
const Layout kLayouts[] = {
    {"position", 12, -1, -1},
    {"position normal", 24, 12, -1},
    {"position normal tangent", 40, 12, 24},
    {"position uv normal", 32, 20, -1},
    {"position normal uv tangent", 48, 12, 32},
};
} // namespace

TEST(SkinningJobTest, EveryBoneCountAndLayoutMatchesTheReference)
{
    for (int bones : {1, 2, 4})
    {
        for (const Layout& layout : kLayouts)
        {
            SCOPED_TRACE(std::to_string(bones) + " bones, " + layout.name);
            SkinFixture fixture;
            fixture.bones = bones;
            fixture.stride = layout.stride;
            fixture.normalOffset = layout.normalOffset;
            fixture.tangentOffset = layout.tangentOffset;
            // Every pair of bone count and stride gives a different seed, and a failing pair gets
            // the same data on the next run.
            fixture.Build(uint32_t(bones * 100 + layout.stride));
            // Strides 12, 24 and 40 are the tightly packed rows of the table; 32 and 48 are the
            // interleaved ones.
            const bool packed = layout.stride == 12 || layout.stride == 24 || layout.stride == 40;
            EXPECT_EQ(SkinVerticesOptimized(fixture.job), packed);
            if (!packed)
            {
                EXPECT_EQ(fixture.destination[0], 0xAB) << "a refused job writes nothing";
            }
            // The direct kernel call may already have filled the destination. Restoring the marker
            // makes sure the check below sees only what RunSkinningJob wrote.
            std::fill(fixture.destination.begin(), fixture.destination.end(), 0xAB);
            RunSkinningJob(fixture.job);
            fixture.ExpectMatchesReference(layout.normalOffset >= 0, layout.tangentOffset >= 0);
        }
    }
}

// Tangents without normals: the kernels refuse, the plain routine skins positions only.
TEST(SkinningJobTest, TangentsWithoutNormalsSkinPositionsOnly)
{
    SkinFixture fixture;
    fixture.bones = 2;
    fixture.stride = 40;
    fixture.Build(7);
    // Switched on after Build, because the fixture's own tangentOffset stays -1. skinNormals
    // remains false, and that is the combination under test.
    fixture.job.skinTangents = true;
    fixture.job.tangentOffset = 24;
    EXPECT_FALSE(SkinVerticesOptimized(fixture.job));
    RunSkinningJob(fixture.job);
    // With both channels off, bytes 12 to 39 of every vertex must keep the marker, including those
    // at the tangent's offset.
    fixture.ExpectMatchesReference(false, false);
}

TEST(SkinningJobTest, HalfWeightsBetweenTwoTranslationsMoveTheOriginHalfway)
{
    float vertex[3] = {0.0f, 0.0f, 0.0f};
    // Same layout as a two-bone influence record: the weights first, then the indices.
    struct
    {
        float weight[2] = {0.5f, 0.5f};
        int32_t index[2] = {0, 1};
    } influence;
    SkinningJobData job;
    job.bonesPerVertex = 2;
    job.boneCount = 2;
    job.boneInfluences = &influence;
    job.sourceVertices = vertex;
    job.destinationVertices = vertex; // in place
    job.sourceStride = job.destinationStride = 12;
    job.vertexCount = 1;
    ASSERT_TRUE(job.AllocateBuffers());
    for (int b = 0; b < 2; ++b)
    {
        float* m = job.boneMatrices + 16 * b;
        std::fill(m, m + 16, 0.0f);
        // Ones on the diagonal make both bones the identity; only the second gets a translation
        // below.
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    // Element 12 of the second matrix is its x translation. The origin moves to 0.5 * 0 + 0.5 * 2
    // = 1.
    job.boneMatrices[16 + 12] = 2.0f;
    RunSkinningJob(job);
    job.FreeBuffers();
    EXPECT_FLOAT_EQ(vertex[0], 1.0f);
    EXPECT_FLOAT_EQ(vertex[1], 0.0f);
    EXPECT_FLOAT_EQ(vertex[2], 0.0f);
    // FreeBuffers also clears the pointers, so neither is left pointing at released memory.
    EXPECT_EQ(job.allocation, nullptr);
    EXPECT_EQ(job.boneMatrices, nullptr);
}

// Influences that name a bone the job does not have are never followed: the vertices are copied
// unskinned and the fault is reported.
TEST(SkinningJobTest, BoneIndexOutsideTheBonesIsReportedAndCopiedUnskinned)
{
    // The fixture has bones 0 to 6, so 7 is the first index past the end. For 1 << 30, the offset
    // of 16 floats per matrix no longer fits in 32 bits.
    for (int32_t bad : {7, -1, 1 << 30})
    {
        SkinFixture fixture;
        fixture.bones = 4;
        fixture.stride = 24;
        fixture.normalOffset = 12;
        fixture.Build(3);
        // Vertex 5 has its record at 5 * 32; the indices start 16 bytes in, and 8 more reach the
        // third. The job sees the change because it points at this array.
        std::memcpy(&fixture.influences[5 * 32 + 16 + 8], &bad, 4);
        RunSkinningJob(fixture.job);
        EXPECT_STREQ(fixture.job.error, "Skinning job has a bone index outside its bones; not skinned") << bad;
        // The whole buffer is compared: one bad index leaves every vertex unskinned, also those
        // whose own indices are valid.
        EXPECT_EQ(fixture.destination, fixture.source) << bad;
    }
}

namespace
{
// One vertex (position, normal, tangent: 40 bytes) and blend shapes on it, skinned without bones.
struct BlendFixture
{
    // Two vertices of ten floats: position in 0 to 2, normal in 3 to 5, tangent in 6 to 9. They
    // start at zero, so the output equals the movement itself, and the shapes touch only vertex 1.
    float vertices[2][10] = {};
    float output[2][10] = {};
    // Flat arrays linked by position: a channel names a run of shapes, each shape a run of
    // vertices, and fullWeights has one entry per shape.
    BlendShapeData data;
    std::vector<float> weights;
    SkinningJobData job;

    // A channel of frames at the given full weights; frame k moves vertex 1 by (k + 1) along x, its
    // normal by 10 (k + 1) along y and its tangent by 100 (k + 1) along z.
    void AddChannel(const std::vector<float>& fullWeights)
    {
        MeshBlendShapeChannel channel;
        // Taken before the frames are added, so it is the index of this channel's first shape.
        channel.frameIndex = int32_t(data.shapes.size());
        channel.frameCount = int32_t(fullWeights.size());
        float k = 1.0f;
        for (float full : fullWeights)
        {
            MeshBlendShape shape;
            // Each frame has a single vertex record, stored at the current end of the shared list.
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.vertexCount = 1;
            shape.hasNormals = shape.hasTangents = true;
            BlendShapeVertex vertex;
            vertex.index = 1;
            vertex.vertex = Vector3f(k, 0, 0);
            vertex.normal = Vector3f(0, 10 * k, 0);
            vertex.tangent = Vector3f(0, 0, 100 * k);
            data.vertices.push_back(vertex);
            data.shapes.push_back(shape);
            data.fullWeights.push_back(full);
            k += 1.0f;
        }
        data.channels.push_back(channel);
    }
    void Run(std::initializer_list<float> channelWeights)
    {
        // Copied into the fixture first, because the job only gets a pointer and the initializer
        // list does not outlive the call.
        weights = channelWeights;
        job.sourceVertices = vertices;
        job.destinationVertices = output;
        job.sourceStride = job.destinationStride = 40;
        job.normalOffset = 12;
        job.tangentOffset = 24;
        job.skinNormals = job.skinTangents = true;
        // No bones are set up in this function, so a test that uses only Run sees blend shapes
        // alone.
        job.vertexCount = 2;
        job.blendShapeData = &data;
        job.blendShapeWeights = weights.data();
        job.blendShapeCount = int32_t(weights.size());
        RunSkinningJob(job);
    }
};
} // namespace

TEST(SkinningJobTest, BlendShapeFramesAreWeightedByTheirFullWeights)
{
    struct Case
    {
        const char* name;
        std::vector<float> fullWeights;
        float weight;
        float x; // the position's movement: frame k moves it by k + 1
    };
    // A weight between two frames blends them by distance: 75 is halfway from 50 to 100, so frames
    // 1 and 2 count half each and x moves 1.5. Below the first frame it is scaled from zero, 25 /
    // 50 = 0.5. For 30 between 20 and 40 the halves of frames 2 and 3 give 2.5. The last row is
    // the threshold itself, which a weight must exceed to have an effect.
    const Case cases[] = {
        {"between two frames, half each", {50, 100}, 75, 0.5f * 1 + 0.5f * 2},
        {"below the first frame", {50, 100}, 25, 0.5f},
        {"one frame past its full weight is clamped to 1", {100}, 150, 1.0f},
        {"beyond the last frame the last stands whole", {50, 100}, 150, 2.0f},
        {"three frames, between the last two", {10, 20, 40}, 30, 0.5f * 2 + 0.5f * 3},
        {"a weight of exactly 1e-4 counts for nothing", {100}, 1e-4f, 0.0f},
    };
    for (const Case& c : cases)
    {
        BlendFixture fixture;
        fixture.vertices[1][9] = 1.0f; // tangent w
        fixture.AddChannel(c.fullWeights);
        fixture.Run({c.weight});
        EXPECT_NEAR(fixture.output[1][0], c.x, 1e-5) << c.name;
        // Float 4 is the normal's y and float 8 the tangent's z. They move 10 and 100 times as far
        // as x, so channels that were mixed up would show. The blended normal is not normalized.
        EXPECT_NEAR(fixture.output[1][4], 10 * c.x, 1e-4) << c.name;
        EXPECT_NEAR(fixture.output[1][8], 100 * c.x, 1e-3) << c.name;
        EXPECT_EQ(fixture.output[1][9], 1.0f) << c.name << ": tangent w is kept";
        EXPECT_EQ(fixture.output[0][0], 0.0f) << c.name << ": other vertices are copied";
    }
}

// Without normal skinning only positions move; blend shapes then bones apply in that order.
TEST(SkinningJobTest, BlendShapesThenBones)
{
    BlendFixture fixture;
    fixture.AddChannel({100});
    fixture.job.skinNormals = false;
    // One bone index per vertex, as the records for a single bone hold no weights.
    int32_t influence[2] = {0, 0};
    fixture.job.bonesPerVertex = 1;
    fixture.job.boneInfluences = influence;
    fixture.job.boneCount = 1;
    // Called while the job has no blend shapes set, so the weights can be pointed at the fixture's
    // own vector further down.
    ASSERT_TRUE(fixture.job.AllocateBuffers());
    float* m = fixture.job.boneMatrices;
    std::fill(m, m + 16, 0.0f);
    m[0] = 2.0f; // scale x by 2, then move by 5 along y
    m[5] = m[10] = m[15] = 1.0f;
    m[13] = 5.0f;
    // Full weight moves vertex 1 to x = 1 before the bone applies.
    fixture.weights = {100};
    fixture.job.sourceVertices = fixture.vertices;
    fixture.job.destinationVertices = fixture.output;
    fixture.job.sourceStride = fixture.job.destinationStride = 40;
    fixture.job.vertexCount = 2;
    fixture.job.blendShapeData = &fixture.data;
    fixture.job.blendShapeWeights = fixture.weights.data();
    fixture.job.blendShapeCount = 1;
    RunSkinningJob(fixture.job);
    fixture.job.FreeBuffers();
    // Blending first gives 1 * 2 = 2. With the bone first, x would be scaled while still 0 and end
    // at 1.
    EXPECT_FLOAT_EQ(fixture.output[1][0], 2.0f);
    EXPECT_FLOAT_EQ(fixture.output[1][1], 5.0f);
    // Vertex 0 is in no shape, but the bone still moves it.
    EXPECT_FLOAT_EQ(fixture.output[0][1], 5.0f);
}

// Blend-shape records from a file that point outside the mesh are not followed.
TEST(SkinningJobTest, BlendShapesOutsideTheMeshAreReported)
{
    // Each entry breaks one link in otherwise valid data: a vertex index past the two vertices, a
    // shape with more records than stored, a channel with more frames than shapes, a negative
    // first frame, and shapes without full weights.
    const std::function<void(BlendShapeData&)> corruptions[] = {
        [](BlendShapeData& d) { d.vertices[0].index = 2; },
        [](BlendShapeData& d) { d.shapes[0].vertexCount = 5; },
        [](BlendShapeData& d) { d.channels[0].frameCount = 3; },
        [](BlendShapeData& d) { d.channels[0].frameIndex = -1; },
        [](BlendShapeData& d) { d.fullWeights.clear(); },
    };
    for (const auto& corrupt : corruptions)
    {
        BlendFixture fixture;
        fixture.AddChannel({100});
        corrupt(fixture.data);
        // Blending would move x from 3 to 4, so finding 3 in the output shows that the vertex was
        // copied as it was.
        fixture.vertices[1][0] = 3.0f;
        fixture.Run({100});
        EXPECT_STREQ(fixture.job.error, "Skinning job has blend shapes outside the mesh's data; not blended");
        EXPECT_EQ(fixture.output[1][0], 3.0f);
    }
    // More channels in use than the mesh has.
    BlendFixture fixture;
    fixture.AddChannel({100});
    // Two weights against a single channel: the count given to the job may not exceed what the
    // mesh has.
    fixture.Run({100, 100});
    EXPECT_STREQ(fixture.job.error, "Skinning job has blend shapes outside the mesh's data; not blended");
}

TEST(SkinningJobTest, NeitherBonesNorBlendShapesCopiesTheVertices)
{
    SkinFixture fixture;
    fixture.stride = 24;
    fixture.Build(11);
    // Cleared only after Build, which needs at least one bone to draw its random indices.
    fixture.job.boneCount = 0;
    RunSkinningJob(fixture.job);
    // The complete stride is copied, not just the position and normal.
    EXPECT_EQ(fixture.destination, fixture.source);
}

TEST(SkinningJobTest, BuffersHoldTheMatricesThenTheWeights)
{
    SkinningJobData job;
    job.boneCount = 3;
    job.blendShapeCount = 2;
    ASSERT_TRUE(job.AllocateBuffers());
    // The allocation is aligned to 64 bytes and starts with the matrices.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(job.allocation) % 64, 0u);
    EXPECT_EQ(static_cast<void*>(job.boneMatrices), job.allocation);
    // Three matrices of 16 floats take 48 floats, and the weights follow directly.
    EXPECT_EQ(job.blendShapeWeights, job.boneMatrices + 48);
    job.FreeBuffers();
    job.boneCount = 0;
    ASSERT_TRUE(job.AllocateBuffers());
    EXPECT_EQ(job.boneMatrices, nullptr);
    // Without bones there is no matrix block, so the weights move to the start of the allocation.
    EXPECT_EQ(static_cast<void*>(job.blendShapeWeights), job.allocation);
    job.FreeBuffers();
    job.blendShapeCount = 0;
    // Needing no memory counts as success and leaves the allocation null, whereas the negative
    // count below is refused.
    ASSERT_TRUE(job.AllocateBuffers());
    EXPECT_EQ(job.allocation, nullptr);
    job.boneCount = -1;
    EXPECT_FALSE(job.AllocateBuffers());
}

// Offsets and strides that would read or write past a vertex are not followed.
TEST(SkinningJobTest, InconsistentLayoutsAreNotSkinned)
{
    // The stride is 24 and a normal takes 12 bytes: at 16 it would end at 28, and at -4 it would
    // start before the vertex. A destination stride of 8 is too short even for the position. A
    // negative bone count is reported with the same message.
    const std::function<void(SkinningJobData&)> corruptions[] = {
        [](SkinningJobData& j) { j.normalOffset = 16; },
        [](SkinningJobData& j) { j.destinationStride = 8; },
        [](SkinningJobData& j) { j.normalOffset = -4; },
        [](SkinningJobData& j) { j.boneCount = -1; },
    };
    for (const auto& corrupt : corruptions)
    {
        SkinFixture fixture;
        fixture.stride = 24;
        fixture.normalOffset = 12;
        fixture.Build(5);
        // Applied after a consistent Build, so the reported error can only stem from this one
        // change.
        corrupt(fixture.job);
        RunSkinningJob(fixture.job);
        EXPECT_STREQ(fixture.job.error, "Skinning job has an inconsistent vertex layout; not skinned");
        // Nothing is copied here, unlike with a bad bone index: when the layout itself is wrong,
        // no stride can be relied on for a copy.
        EXPECT_EQ(fixture.destination[0], 0xAB);
    }
}
