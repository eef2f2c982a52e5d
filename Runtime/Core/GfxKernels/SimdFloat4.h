#pragma once

// Four floats in one SIMD register, written with the compiler's vector extension so that the kernels have
// one source for SSE and NEON. Loads and stores go through memcpy: vertex data is only 4-byte aligned, and
// the 3-float forms touch exactly 12 bytes so that packed outputs are never written past their end.

#include <cstring>

#if defined(__FMA__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace simd
{

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 LoadFloat4(const void* source)
{
    Float4 v;
    std::memcpy(&v, source, sizeof(v));
    return v;
}

// x, y, z from memory; w is 0.
inline Float4 LoadFloat3(const void* source)
{
    Float4 v = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(&v, source, 3 * sizeof(float));
    return v;
}

inline void StoreFloat4(void* destination, Float4 v)
{
    std::memcpy(destination, &v, sizeof(v));
}

// Writes x, y, z only.
inline void StoreFloat3(void* destination, Float4 v)
{
    std::memcpy(destination, &v, 3 * sizeof(float));
}

inline Float4 SplatFloat4(float value)
{
    return Float4{value, value, value, value};
}

// a * b + c, fused where the target has the instruction.
inline Float4 MulAdd(Float4 a, Float4 b, Float4 c)
{
#if defined(__FMA__)
    return _mm_fmadd_ps(a, b, c);
#elif defined(__aarch64__)
    return (Float4)vfmaq_f32((float32x4_t)c, (float32x4_t)a, (float32x4_t)b);
#else
    return a * b + c;
#endif
}

// A column-major 4x4 matrix held as its four columns.
struct Float4x4
{
    Float4 column[4];
};

inline Float4x4 LoadMatrix(const float* m)
{
    return Float4x4{{LoadFloat4(m), LoadFloat4(m + 4), LoadFloat4(m + 8), LoadFloat4(m + 12)}};
}

inline void StoreMatrix(float* m, const Float4x4& v)
{
    for (int c = 0; c < 4; ++c)
        StoreFloat4(m + 4 * c, v.column[c]);
}

// Column 0 · x + column 1 · y + column 2 · z + column 3, accumulated in column order.
inline Float4 TransformPoint(const Float4x4& m, float x, float y, float z)
{
    Float4 r = m.column[0] * SplatFloat4(x);
    r = MulAdd(m.column[1], SplatFloat4(y), r);
    r = MulAdd(m.column[2], SplatFloat4(z), r);
    return r + m.column[3];
}

// Column 0 · x + column 1 · y + column 2 · z.
inline Float4 TransformDirection(const Float4x4& m, float x, float y, float z)
{
    Float4 r = m.column[0] * SplatFloat4(x);
    r = MulAdd(m.column[1], SplatFloat4(y), r);
    return MulAdd(m.column[2], SplatFloat4(z), r);
}

// a × b: column c of the product is a applied to column c of b.
inline Float4x4 MultiplyMatrices(const Float4x4& a, const Float4x4& b)
{
    Float4x4 out;
    for (int c = 0; c < 4; ++c)
    {
        const Float4 bc = b.column[c];
        Float4 r = a.column[0] * SplatFloat4(bc[0]);
        r = MulAdd(a.column[1], SplatFloat4(bc[1]), r);
        r = MulAdd(a.column[2], SplatFloat4(bc[2]), r);
        out.column[c] = MulAdd(a.column[3], SplatFloat4(bc[3]), r);
    }
    return out;
}

} // namespace simd
