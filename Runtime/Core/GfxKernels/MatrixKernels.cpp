/*
 * Loads whole matrices into SIMD columns, works on them in registers and stores the result. The
 * array kernels go through their elements in ascending order, one store per step.
 */
#include "Runtime/Core/GfxKernels/MatrixKernels.h"

#include "Runtime/Core/GfxKernels/SimdFloat4.h"

using namespace simd;

void CopyMatrix4x4(const float* source, float* destination)
{
    StoreMatrix(destination, LoadMatrix(source));
}

void TransposeMatrix4x4(const float* source, float* destination)
{
    // Interleave pairs of columns, then pairs of those: the classic 4x4 transpose in eight shuffles.
    const Float4x4 m = LoadMatrix(source);
    // Selectors 0-3 pick from the first operand and 4-7 from the second, so lowXY holds elements 0
    // and 1 of columns 0 and 1 as {c0[0], c1[0], c0[1], c1[1]}.
    const Float4 lowXY = __builtin_shufflevector(m.column[0], m.column[1], 0, 4, 1, 5);
    const Float4 lowZW = __builtin_shufflevector(m.column[2], m.column[3], 0, 4, 1, 5);
    const Float4 highXY = __builtin_shufflevector(m.column[0], m.column[1], 2, 6, 3, 7);
    const Float4 highZW = __builtin_shufflevector(m.column[2], m.column[3], 2, 6, 3, 7);
    // The first result column becomes {c0[0], c1[0], c2[0], c3[0]}, which is row 0 of the source.
    const Float4x4 t = {{__builtin_shufflevector(lowXY, lowZW, 0, 1, 4, 5),
                         __builtin_shufflevector(lowXY, lowZW, 2, 3, 6, 7),
                         __builtin_shufflevector(highXY, highZW, 0, 1, 4, 5),
                         __builtin_shufflevector(highXY, highZW, 2, 3, 6, 7)}};
    StoreMatrix(destination, t);
}

void MultiplyMatrices4x4(const float* a, const float* b, float* out)
{
    StoreMatrix(out, MultiplyMatrices(LoadMatrix(a), LoadMatrix(b)));
}

void MultiplyMatrixArrays4x4(const float* a, const float* b, float* out, int count)
{
    // Each step loads both operands whole before it stores, which is what makes out == a or out == b safe.
    for (int i = 0; i < count; ++i)
        StoreMatrix(out + 16 * i, MultiplyMatrices(LoadMatrix(a + 16 * i), LoadMatrix(b + 16 * i)));
}

void MultiplyMatrixArrayWithBase4x4(const float* base, const float* a, const float* b, float* out, int count)
{
    // Loaded once, ahead of every store, so the same base applies to all elements.
    const Float4x4 baseMatrix = LoadMatrix(base);
    for (int i = 0; i < count; ++i)
    {
        // Element i of a is consumed before element i of out is written, and later elements are
        // still untouched, which is what allows working in place.
        const Float4x4 rootSpace = MultiplyMatrices(baseMatrix, LoadMatrix(a + 16 * i));
        StoreMatrix(out + 16 * i, MultiplyMatrices(rootSpace, LoadMatrix(b + 16 * i)));
    }
}
