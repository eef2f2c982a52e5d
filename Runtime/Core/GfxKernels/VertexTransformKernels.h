#pragma once

// Kernels that transform mesh and sprite vertices into batch buffers. The matrix is 16 floats in
// column-major order; positions are transformed as points (w = 1), normals and tangents as directions and
// never renormalised. Each kernel runs while its source pointer is below the end pointer, so an empty
// range writes nothing. Outputs are packed and written exactly up to the last vertex.

#include <cstdint>

// Batch vertices. Source: vertices `stride` bytes apart, each with its position (3 floats) and, for the
// kinds with normals, the normal (3 floats) right after it; the extra bytes and the tangents (4 floats)
// have their own source pointers that advance by the same stride. Output per vertex, packed: position,
// normal (kinds with normals), the extra bytes copied unchanged, tangent (transformed xyz, source w).
// positionsEnd is positions + count × stride; the extra source is not read when there are no extra bytes,
// the tangent source only by the tangent kind.
typedef void (*TransformBatchVerticesFunction)(const void* positions, const void* positionsEnd,
                                               const void* extra, const float* matrix, void* output,
                                               int stride, const void* tangents);

enum TransformBatchKind
{
    kTransformBatchPositions = 0,
    kTransformBatchPositionsNormals = 1,
    kTransformBatchPositionsNormalsTangents = 2,
    kTransformBatchKindCount = 3,
};

// The extra byte counts the batch kernels copy: 0, 4, 8, ... 20, one table column each.
const int kTransformBatchExtraStep = 4;
const int kTransformBatchExtraColumns = 6;

// Indexed [kind][extra bytes / kTransformBatchExtraStep].
extern const TransformBatchVerticesFunction TransformBatchVertices[kTransformBatchKindCount]
                                                                  [kTransformBatchExtraColumns];

// Sprite vertices. Source: 20 bytes a vertex, position (3 floats) then texture coordinates (2 floats).
// The colour (32-bit) is written to every vertex unchanged. Outputs, packed:
//   PositionColorUV:              position, colour, uv (24 bytes)
//   PositionNormalColorUV:        position, normal, colour, uv (36 bytes)
//   PositionColorUVTangent:       position, colour, uv, tangent (40 bytes)
//   PositionNormalColorUVTangent: position, normal, colour, uv, tangent (52 bytes)
// The normal is the matrix's column 2 negated, the tangent its column 0 with w = -1: sprites are flat
// quads facing the matrix's -z.
void TransformVerticesPositionColorUV(const void* source, const void* sourceEnd, const float* matrix,
                                      void* output, uint32_t colour);
void TransformVerticesPositionNormalColorUV(const void* source, const void* sourceEnd, const float* matrix,
                                            void* output, uint32_t colour);
void TransformVerticesPositionColorUVTangent(const void* source, const void* sourceEnd, const float* matrix,
                                             void* output, uint32_t colour);
void TransformVerticesPositionNormalColorUVTangent(const void* source, const void* sourceEnd,
                                                   const float* matrix, void* output, uint32_t colour);
