/*
 * Runs the vertex transform kernels on random source bytes and compares their output with the
 * scalar loops from the bench code. Batch kernels are picked from a table by kind and by number of
 * extra bytes, while sprite kernels come from a list of cases. The main comparisons of both groups
 * allocate 32 guard bytes behind the expected output and repeat the call on an empty range, so
 * writing too much fails as well as writing wrong values. Further tests pin exact layouts with
 * hand-written offsets, and one runs a batch kernel with the same buffer as source and
 * destination.
 */
#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"
#include "tests/Runtime/Core/GfxKernels/KernelTestData.h"
#include "bench/ScalarKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Odd on purpose of coverage: a loop handling two, four or eight vertices at a time is left with a
// remainder.
const int kTransformedVertexCount = 13;

// Bytes written per vertex: 12 for the position, 12 for the normal, the extra bytes, and 16 for
// the tangent. The >= relies on the kind with tangents being numbered after the one with normals.
// With tangents and 8 extra bytes the sum is 12 + 12 + 8 + 16 = 48.
int BatchOutputSize(int kind, int extraBytes)
{
    return 12 + (kind >= kTransformBatchPositionsNormals ? 12 : 0) + extraBytes +
           (kind == kTransformBatchPositionsNormalsTangents ? 16 : 0);
}

// Every one of the 18 batch kernels against the scalar loop, on a source whose vertices hold the position
// and normal, then padding, then the extra bytes and the tangent (stride 64), so that each source pointer
// has to advance on its own.
TEST(VertexTransformKernels, BatchKernelsMatchTheReference)
{
    const int stride = 64;
    const std::vector<uint8_t> source = RandomBytes(stride * kTransformedVertexCount, 10);
    const std::vector<float> matrix = RandomFloats(16, 11);
    const uint8_t* positions = source.data();
    // Position and normal fill bytes 0 to 23, so starting at 28 leaves a gap of 4. The tangent's
    // 16 bytes run from 48 to the end of the stride, which leaves room for 20 extra bytes before
    // they would overlap it.
    const uint8_t* extra = source.data() + 28;
    const uint8_t* tangents = source.data() + 48;

    for (int kind = 0; kind < kTransformBatchKindCount; ++kind)
    {
        for (int column = 0; column < kTransformBatchExtraColumns; ++column)
        {
            const int extraBytes = column * kTransformBatchExtraStep;
            SCOPED_TRACE("kind " + std::to_string(kind) + ", extra bytes " + std::to_string(extraBytes));
            const size_t outputBytes = size_t(BatchOutputSize(kind, extraBytes)) * kTransformedVertexCount;

            std::vector<uint8_t> expected(outputBytes);
            // The reference takes flags and a vertex count where the kernel takes a table slot and
            // an end pointer. Both must describe the same layout, otherwise the comparison below
            // is meaningless.
            scalar::TransformBatch(kind >= kTransformBatchPositionsNormals,
                                   kind == kTransformBatchPositionsNormalsTangents, extraBytes, positions,
                                   kTransformedVertexCount, extra, matrix.data(), expected.data(), stride, tangents);

            // The 32 bytes past the expected size keep their fill value unless a kernel stores
            // beyond its last vertex, for example with a wide write.
            std::vector<uint8_t> output(outputBytes + 32, kUntouched);
            TransformBatchVertices[kind][column](positions, positions + stride * kTransformedVertexCount, extra,
                                                 matrix.data(), output.data(), stride, tangents);
            ExpectFloatsNear(output.data(), expected.data(), outputBytes, "batch output");
            ExpectUntouched(output, outputBytes, "behind the batch output");

            // Begin equals end here, so not a single byte may change. A loop that tests its
            // condition only after the first vertex would fail.
            std::vector<uint8_t> untouched(32, kUntouched);
            TransformBatchVertices[kind][column](positions, positions, extra, matrix.data(), untouched.data(),
                                                 stride, tangents);
            ExpectUntouched(untouched, 0, "empty range");
        }
    }
}

// Checks one table entry with literal sizes, independent of BatchOutputSize and of the scalar
// loop: 12 + 12 + 12 bytes a vertex make 72 for two, and the last 8 of the 80 bytes must stay
// untouched.
TEST(VertexTransformKernels, BatchWithNormalsAndTwelveExtraBytesWritesThirtySixBytesAVertex)
{
    const int stride = 36;
    const std::vector<uint8_t> source = RandomBytes(stride * 2, 12);
    const std::vector<float> matrix = RandomFloats(16, 13);
    std::vector<uint8_t> output(80, kUntouched);
    // Column 3 selects twelve extra bytes. This kind writes no tangent, so the tangent pointer may
    // be null.
    TransformBatchVertices[kTransformBatchPositionsNormals][3](source.data(), source.data() + 2 * stride,
                                                               source.data() + 24, matrix.data(),
                                                               output.data(), stride, nullptr);
    ExpectUntouched(output, 72, "behind two vertices");
    // Extra bytes are copied, not transformed, so they are compared bit for bit. They sit at
    // offset 24 in the source and in the output because both place them right after the normal.
    EXPECT_EQ(0, std::memcmp(output.data() + 24, source.data() + 24, 12));
    EXPECT_EQ(0, std::memcmp(output.data() + 36 + 24, source.data() + stride + 24, 12));
}

// When the output layout equals the source layout (position, normal, extra bytes, tangent, no gaps) the
// batch can be transformed in place.
TEST(VertexTransformKernels, BatchTransformsInPlace)
{
    const int extraBytes = 8;
    // The stride is the output size, 48 bytes, so each vertex is written exactly over the one it
    // was read from. With any other stride the writes would drift away from the reads.
    const int stride = BatchOutputSize(kTransformBatchPositionsNormalsTangents, extraBytes);
    const std::vector<uint8_t> source = RandomBytes(stride * kTransformedVertexCount, 14);
    const std::vector<float> matrix = RandomFloats(16, 15);
    // The reference reads the constant source and writes elsewhere, so its result can't depend on
    // the order of reads and writes that the in-place call puts to the test.
    std::vector<uint8_t> expected(source.size());
    scalar::TransformBatch(true, true, extraBytes, source.data(), kTransformedVertexCount, source.data() + 24,
                           matrix.data(), expected.data(), stride, source.data() + 24 + extraBytes);

    std::vector<uint8_t> buffer = source;
    uint8_t* data = buffer.data();
    TransformBatchVertices[kTransformBatchPositionsNormalsTangents][extraBytes / kTransformBatchExtraStep](
        data, data + buffer.size(), data + 24, matrix.data(), data, stride, data + 24 + extraBytes);
    ExpectFloatsNear(buffer.data(), expected.data(), buffer.size(), "in place");
}

// Arguments are the first vertex, the end of the source, the matrix, the output and one colour
// that is written to every vertex.
typedef void (*SpriteKernel)(const void*, const void*, const float*, void*, uint32_t);

// One sprite kernel with the flags that make the scalar loop produce the same layout. outputSize
// has to agree with the flags: 12 position + 4 colour + 8 UV = 24, a normal adds 12 for 36, and a
// tangent adds 16 for 52.
struct SpriteCase
{
    SpriteKernel kernel;
    bool normals;
    bool tangents;
    int outputSize;
};

const SpriteCase kSpriteCases[] = {
    {TransformVerticesPositionColorUV, false, false, 24},
    {TransformVerticesPositionNormalColorUV, true, false, 36},
    {TransformVerticesPositionNormalColorUVTangent, true, true, 52},
};

TEST(VertexTransformKernels, SpriteKernelsMatchTheReference)
{
    // A source vertex is 20 bytes, three position floats and two UV floats. It holds no normal,
    // tangent or colour, so the kernels have to supply those themselves.
    const std::vector<uint8_t> source = RandomBytes(20 * kTransformedVertexCount, 16);
    const std::vector<float> matrix = RandomFloats(16, 17);
    const uint32_t colour = 0x80FF4020u;
    for (const SpriteCase& c : kSpriteCases)
    {
        SCOPED_TRACE(c.outputSize);
        const size_t outputBytes = size_t(c.outputSize) * kTransformedVertexCount;
        std::vector<uint8_t> expected(outputBytes);
        scalar::TransformSprite(c.normals, c.tangents, source.data(), kTransformedVertexCount, matrix.data(),
                                expected.data(), colour);

        std::vector<uint8_t> output(outputBytes + 32, kUntouched);
        c.kernel(source.data(), source.data() + source.size(), matrix.data(), output.data(), colour);
        ExpectFloatsNear(output.data(), expected.data(), outputBytes, "sprite output");
        ExpectUntouched(output, outputBytes, "behind the sprite output");

        std::vector<uint8_t> untouched(32, kUntouched);
        c.kernel(source.data(), source.data(), matrix.data(), untouched.data(), colour);
        ExpectUntouched(untouched, 0, "empty range");
    }
}

TEST(VertexTransformKernels, SpriteUnderIdentityFacesMinusZ)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Five floats are one whole vertex, position then UV, which is why vertex + 5 is the end of
    // the range.
    const float vertex[5] = {1.5f, -2.0f, 3.0f, 0.25f, 0.75f};
    const uint32_t colour = 0x11223344u;
    uint8_t output[52];
    TransformVerticesPositionNormalColorUVTangent(vertex, vertex + 5, identity, output, colour);

    // Compared as floats: the negated column gives -0 where the identity has 0.
    float floats[13];
    std::memcpy(floats, output, sizeof(floats));
    // In order: position, normal (0, 0, -1), the colour's slot at index 6, UV, and tangent (1, 0,
    // 0, -1). The 0 at index 6 is only a placeholder and is skipped by the loop.
    const float expected[13] = {1.5f, -2.0f, 3.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.25f, 0.75f, 1.0f, 0.0f, 0.0f, -1.0f};
    for (int i = 0; i < 13; ++i)
    {
        if (i != 6)  // the colour, checked as bytes below
        {
            EXPECT_EQ(floats[i], expected[i]) << "float " << i;
        }
    }
    uint32_t writtenColour;
    // Byte 24 is float index 6. The colour is read back as an integer because its bits need not
    // form a comparable float.
    std::memcpy(&writtenColour, output + 24, 4);
    EXPECT_EQ(writtenColour, colour);
}

} // namespace
