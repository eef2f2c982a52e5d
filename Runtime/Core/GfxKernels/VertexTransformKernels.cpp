/*
 * Transforms vertex arrays by a matrix and writes them tightly packed, using templates whose flags
 * fix the output layout at compile time. Batch vertices go through TransformBatch, which callers
 * reach through a table indexed by kind and extra byte count. Sprite vertices go through
 * TransformSprite, which four named functions wrap. The kernels keep no state between calls, and
 * callers must size the output for the chosen layout.
 */
#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"

#include "Runtime/Core/GfxKernels/SimdFloat4.h"

#include <cstring>

using namespace simd;

namespace
{

// Everything a vertex needs is read before anything of it is written, so that a batch whose output
// layout equals its source layout can be transformed in place.
template <bool kNormals, bool kTangents, int kExtraBytes>
void TransformBatch(const void* positions, const void* positionsEnd, const void* extra, const float* matrix,
                    void* output, int stride, const void* tangents)
{
    const Float4x4 m = LoadMatrix(matrix);
    const uint8_t* source = static_cast<const uint8_t*>(positions);
    const uint8_t* const end = static_cast<const uint8_t*>(positionsEnd);
    const uint8_t* extraSource = static_cast<const uint8_t*>(extra);
    const uint8_t* tangentSource = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(output);

    // The stride must be positive, or the loop would not reach the end pointer.
    while (source < end)
    {
        float p[6];
        // One read of six floats covers position and normal because the normal directly follows
        // the position in the source.
        std::memcpy(p, source, (kNormals ? 6 : 3) * sizeof(float));
        float t[4];
        if constexpr (kTangents)
            std::memcpy(t, tangentSource, sizeof(t));
        // At least one element, because C++ has no zero-length arrays; the extra byte is unused
        // when nothing is copied.
        uint8_t extraBytes[kExtraBytes > 0 ? kExtraBytes : 1];
        if constexpr (kExtraBytes > 0)
            std::memcpy(extraBytes, extraSource, kExtraBytes);

        StoreFloat3(out, TransformPoint(m, p[0], p[1], p[2]));
        out += 12;
        if constexpr (kNormals)
        {
            StoreFloat3(out, TransformDirection(m, p[3], p[4], p[5]));
            out += 12;
        }
        if constexpr (kExtraBytes > 0)
        {
            std::memcpy(out, extraBytes, kExtraBytes);
            out += kExtraBytes;
        }
        if constexpr (kTangents)
        {
            Float4 tangent = TransformDirection(m, t[0], t[1], t[2]);
            // TransformDirection receives just xyz, so the source w is put back before storing.
            tangent[3] = t[3];
            StoreFloat4(out, tangent);
            out += 16;
        }

        source += stride;
        // The extra and tangent pointers are neither read nor advanced by kinds that lack them, so
        // null can be passed there.
        if constexpr (kExtraBytes > 0)
            extraSource += stride;
        if constexpr (kTangents)
            tangentSource += stride;
    }
}

// Shared body of the sprite functions. Output must not overlap the source: each vertex reads 20
// bytes but writes at least 24, so writing in place would overwrite the next vertex before it is
// read.
template <bool kNormals, bool kTangents>
void TransformSprite(const void* sourceBegin, const void* sourceEnd, const float* matrix, void* output,
                     uint32_t colour)
{
    const Float4x4 m = LoadMatrix(matrix);
    // Normal and tangent depend on the matrix alone, so they are computed once and copied to each
    // vertex. An identity matrix gives normal (0, 0, -1) and tangent (1, 0, 0, -1); a matrix
    // scaled by 2 gives vectors of length 2.
    const float normal[3] = {-matrix[8], -matrix[9], -matrix[10]};
    const float tangent[4] = {matrix[0], matrix[1], matrix[2], -1.0f};
    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    const uint8_t* const end = static_cast<const uint8_t*>(sourceEnd);
    uint8_t* out = static_cast<uint8_t*>(output);

    while (source < end)
    {
        float v[5];
        std::memcpy(v, source, sizeof(v));
        StoreFloat3(out, TransformPoint(m, v[0], v[1], v[2]));
        out += 12;
        if constexpr (kNormals)
        {
            std::memcpy(out, normal, sizeof(normal));
            out += sizeof(normal);
        }
        std::memcpy(out, &colour, sizeof(colour));
        out += sizeof(colour);
        std::memcpy(out, v + 3, 2 * sizeof(float));
        out += 2 * sizeof(float);
        if constexpr (kTangents)
        {
            std::memcpy(out, tangent, sizeof(tangent));
            out += sizeof(tangent);
        }
        source += 5 * sizeof(float);
    }
}

} // namespace

// Rows follow TransformBatchKind and columns follow the extra byte count in steps of 4, so both
// orders must match the header. Kind 2 with 12 extra bytes is [2][3], which writes 12 + 12 + 12 +
// 16 = 52 bytes a vertex. The header's extern declaration gives this const table external linkage;
// without it the table would be local to this file.
const TransformBatchVerticesFunction TransformBatchVertices[kTransformBatchKindCount][kTransformBatchExtraColumns] = {
    {TransformBatch<false, false, 0>, TransformBatch<false, false, 4>, TransformBatch<false, false, 8>,
     TransformBatch<false, false, 12>, TransformBatch<false, false, 16>, TransformBatch<false, false, 20>},
    {TransformBatch<true, false, 0>, TransformBatch<true, false, 4>, TransformBatch<true, false, 8>,
     TransformBatch<true, false, 12>, TransformBatch<true, false, 16>, TransformBatch<true, false, 20>},
    {TransformBatch<true, true, 0>, TransformBatch<true, true, 4>, TransformBatch<true, true, 8>,
     TransformBatch<true, true, 12>, TransformBatch<true, true, 16>, TransformBatch<true, true, 20>},
};

void TransformVerticesPositionColorUV(const void* source, const void* sourceEnd, const float* matrix,
                                      void* output, uint32_t colour)
{
    TransformSprite<false, false>(source, sourceEnd, matrix, output, colour);
}

void TransformVerticesPositionNormalColorUV(const void* source, const void* sourceEnd, const float* matrix,
                                            void* output, uint32_t colour)
{
    TransformSprite<true, false>(source, sourceEnd, matrix, output, colour);
}

void TransformVerticesPositionColorUVTangent(const void* source, const void* sourceEnd, const float* matrix,
                                             void* output, uint32_t colour)
{
    TransformSprite<false, true>(source, sourceEnd, matrix, output, colour);
}

// A quad of four vertices reads 80 bytes and writes 4 * 52 = 208.
void TransformVerticesPositionNormalColorUVTangent(const void* source, const void* sourceEnd,
                                                   const float* matrix, void* output, uint32_t colour)
{
    TransformSprite<true, true>(source, sourceEnd, matrix, output, colour);
}
