#pragma once

// Plain scalar forms of the matrix, vertex-transform and skinning kernels: the reference the kernels are
// checked against, and the loops the benchmarks (bench/GfxKernels.cpp) measure them against. Always
// inlined, so that a caller's constant layout arguments fold away as in a loop written for one layout.
// Outputs must not alias inputs.

#include <cstdint>
#include <cstring>

namespace scalar
{

// m × (x, y, z, w) for a column-major matrix; w = 1 for points, 0 for directions.
[[gnu::always_inline]] inline void Transform(const float* m, const float* v, float w, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * w;
}

[[gnu::always_inline]] inline void MultiplyMatrices(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}

[[gnu::always_inline]] inline void Transpose(const float* m, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * r + c] = m[4 * c + r];
}

// The batch transform: count vertices of the given stride; output packed as position, normal, extra
// bytes, tangent.
[[gnu::always_inline]] inline void TransformBatch(bool normals, bool tangents, int extraBytes, const uint8_t* positions, int count,
                           const uint8_t* extra, const float* matrix, uint8_t* output, int stride,
                           const uint8_t* tangentSource)
{
    for (int i = 0; i < count; ++i)
    {
        float v[4], out[3];
        std::memcpy(v, positions + i * stride, 12);
        Transform(matrix, v, 1.0f, out);
        std::memcpy(output, out, 12);
        output += 12;
        if (normals)
        {
            std::memcpy(v, positions + i * stride + 12, 12);
            Transform(matrix, v, 0.0f, out);
            std::memcpy(output, out, 12);
            output += 12;
        }
        std::memcpy(output, extra + i * stride, extraBytes);
        output += extraBytes;
        if (tangents)
        {
            std::memcpy(v, tangentSource + i * stride, 16);
            Transform(matrix, v, 0.0f, out);
            std::memcpy(output, out, 12);
            std::memcpy(output + 12, v + 3, 4);
            output += 16;
        }
    }
}

// The sprite transform: 20-byte source vertices (position, uv) into position, [normal], colour, uv,
// [tangent].
[[gnu::always_inline]] inline void TransformSprite(bool normals, bool tangents, const uint8_t* source, int count, const float* matrix,
                            uint8_t* output, uint32_t colour)
{
    const float normal[3] = {-matrix[8], -matrix[9], -matrix[10]};
    const float tangent[4] = {matrix[0], matrix[1], matrix[2], -1.0f};
    for (int i = 0; i < count; ++i)
    {
        float v[5], out[3];
        std::memcpy(v, source + 20 * i, 20);
        Transform(matrix, v, 1.0f, out);
        std::memcpy(output, out, 12);
        output += 12;
        if (normals)
        {
            std::memcpy(output, normal, 12);
            output += 12;
        }
        std::memcpy(output, &colour, 4);
        std::memcpy(output + 4, v + 3, 8);
        output += 12;
        if (tangents)
        {
            std::memcpy(output, tangent, 16);
            output += 16;
        }
    }
}

// Skinning of count vertices of 3, 6 or 10 floats by 1, 2 or 4 bones (influence records of 4, 16 or
// 32 bytes).
[[gnu::always_inline]] inline void Skin(int bones, int floatsPerVertex, const float* boneMatrices, const float* source, int count,
                 const uint8_t* influences, float* output)
{
    const int influenceSize = bones == 1 ? 4 : 8 * bones;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* record = influences + i * influenceSize;
        float weights[4] = {1.0f};
        int32_t indices[4];
        if (bones == 1)
            std::memcpy(indices, record, 4);
        else
        {
            std::memcpy(weights, record, 4 * bones);
            std::memcpy(indices, record + 4 * bones, 4 * bones);
        }
        float m[16] = {};
        for (int b = 0; b < bones; ++b)
            for (int e = 0; e < 16; ++e)
                m[e] += boneMatrices[16 * indices[b] + e] * weights[b];

        const float* v = source + i * floatsPerVertex;
        float* out = output + i * floatsPerVertex;
        Transform(m, v, 1.0f, out);
        if (floatsPerVertex >= 6)
            Transform(m, v + 3, 0.0f, out + 3);
        if (floatsPerVertex == 10)
        {
            Transform(m, v + 6, 0.0f, out + 6);
            out[9] = v[9];
        }
    }
}

} // namespace scalar
