/*
 * Compares the 4x4 matrix kernels with plain scalar versions on random input, within the tolerance
 * of ExpectFloatsNear. The expected products are computed before a kernel runs in place, because
 * that run overwrites one of its inputs. The single-matrix tests cover copy, transpose and
 * multiply; the array test runs whole batches, including an empty one, and also watches the bytes
 * behind the output.
 */
#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "tests/Runtime/Core/GfxKernels/KernelTestData.h"
#include "bench/ScalarKernels.h"

#include <gtest/gtest.h>

namespace
{

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(MatrixKernels, CopyAndTransposeMatchTheReference)
{
    const std::vector<float> m = RandomFloats(16, 1);
    float copy[16];
    CopyMatrix4x4(m.data(), copy);
    ExpectFloatsNear(copy, m.data(), sizeof(copy), "copy");

    float expected[16], transposed[16];
    scalar::Transpose(m.data(), expected);
    TransposeMatrix4x4(m.data(), transposed);
    ExpectFloatsNear(transposed, expected, sizeof(expected), "transpose");

    // In place, and twice in place gives the source back.
    TransposeMatrix4x4(copy, copy);
    ExpectFloatsNear(copy, expected, sizeof(expected), "transpose in place");
    TransposeMatrix4x4(copy, copy);
    ExpectFloatsNear(copy, m.data(), sizeof(copy), "transpose twice");
}

TEST(MatrixKernels, MultiplyMatchesTheReferenceWithAnyAliasing)
{
    // Different seeds make a and b differ, so swapped operands would show in the result.
    const std::vector<float> a = RandomFloats(16, 2);
    const std::vector<float> b = RandomFloats(16, 3);
    float expected[16];
    scalar::MultiplyMatrices(a.data(), b.data(), expected);

    float out[16];
    MultiplyMatrices4x4(a.data(), b.data(), out);
    ExpectFloatsNear(out, expected, sizeof(out), "separate out");

    // A kernel that stored part of the result before reading all the input it still needs would go
    // wrong here and in the next case.
    std::vector<float> inA = a;
    MultiplyMatrices4x4(inA.data(), b.data(), inA.data());
    ExpectFloatsNear(inA.data(), expected, sizeof(expected), "out is a");

    std::vector<float> inB = b;
    MultiplyMatrices4x4(a.data(), inB.data(), inB.data());
    ExpectFloatsNear(inB.data(), expected, sizeof(expected), "out is b");

    MultiplyMatrices4x4(kIdentity, b.data(), out);
    ExpectFloatsNear(out, b.data(), sizeof(out), "identity × b");
}

// The array kernels on a few sizes, written to a separate array and in place (out = a, and out = b
// for the plain product), with guard bytes behind the output.
TEST(MatrixKernels, ArrayProductsMatchTheReferenceInPlaceAndOnEmptyRanges)
{
    const std::vector<float> base = RandomFloats(16, 4);
    // A count of 0 makes bytes 0, so the guard check then covers the whole buffer and any changed
    // byte fails.
    for (int count : {0, 1, 7})
    {
        SCOPED_TRACE(count);
        const std::vector<float> a = RandomFloats(16 * count, 5);
        const std::vector<float> b = RandomFloats(16 * count, 6);
        std::vector<float> expectedProduct(16 * count), expectedSkin(16 * count);
        for (int i = 0; i < count; ++i)
        {
            float rootSpace[16];
            scalar::MultiplyMatrices(a.data() + 16 * i, b.data() + 16 * i, expectedProduct.data() + 16 * i);
            // The reference forms base * a first and then multiplies by b; matrix products do not
            // commute, so the arguments must keep this order.
            scalar::MultiplyMatrices(base.data(), a.data() + 16 * i, rootSpace);
            scalar::MultiplyMatrices(rootSpace, b.data() + 16 * i, expectedSkin.data() + 16 * i);
        }
        const size_t bytes = 64 * count;

        // One matrix is 16 floats of 4 bytes, hence 64 bytes each; the extra 64 are room for one
        // matrix too many to be noticed.
        std::vector<uint8_t> out(bytes + 64, kUntouched);
        MultiplyMatrixArrays4x4(a.data(), b.data(), reinterpret_cast<float*>(out.data()), count);
        ExpectFloatsNear(out.data(), expectedProduct.data(), bytes, "products");
        ExpectUntouched(out, bytes, "products");

        std::fill(out.begin(), out.end(), kUntouched);
        MultiplyMatrixArrayWithBase4x4(base.data(), a.data(), b.data(), reinterpret_cast<float*>(out.data()), count);
        ExpectFloatsNear(out.data(), expectedSkin.data(), bytes, "skin matrices");
        ExpectUntouched(out, bytes, "skin matrices");

        std::vector<float> inPlace = a;
        MultiplyMatrixArrays4x4(inPlace.data(), b.data(), inPlace.data(), count);
        ExpectFloatsNear(inPlace.data(), expectedProduct.data(), bytes, "products, out is a");
        // The call before overwrote the array, so each aliasing case starts from a new copy of its
        // input.
        inPlace = b;
        MultiplyMatrixArrays4x4(a.data(), inPlace.data(), inPlace.data(), count);
        ExpectFloatsNear(inPlace.data(), expectedProduct.data(), bytes, "products, out is b");
        inPlace = a;
        MultiplyMatrixArrayWithBase4x4(base.data(), inPlace.data(), b.data(), inPlace.data(), count);
        ExpectFloatsNear(inPlace.data(), expectedSkin.data(), bytes, "skin matrices, out is a");
    }
}

} // namespace
