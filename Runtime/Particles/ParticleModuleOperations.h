#pragma once

// Small operations shared by the particle core and its modules.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cmath>
#include <cstdint>

// 1, 2, 3 ... from a process-wide counter. Main thread only.
uint32_t GetFreshRandomSeed();

struct SpeedScaleOffset
{
    float scale;
    float offset;
};

// Maps a speed s to s * scale + offset: 0 at range.x, 1 at range.y.
inline SpeedScaleOffset SpeedRangeToScaleOffset(const Vector2f& range)
{
    const float scale = 1.0f / (range.y - range.x);
    return SpeedScaleOffset{scale, -range.x * scale};
}

// The matrix from module space to particle space when exactly one of the two is world space (true);
// else identity (false).
bool GetSpaceChangeMatrix(Matrix4x4f& out, bool particlesInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld);
bool GetSpaceChangeMatrices(Matrix4x4f& moduleToParticle, Matrix4x4f& particleToModule, bool particlesInWorld,
                            bool moduleInWorld, const Matrix4x4f& localToWorld);

// A particle's age as a share of its life, 0 at birth and 1 at death. A start lifetime of 0 (or one that
// is not a positive number) would give 0 / 0, which curve lookups turn into an index: such a particle
// counts as at the end of its life.
inline float NormalizedParticleAge(float startLifetime, float remainingLifetime)
{
    return startLifetime > 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 1.0f;
}

// The box given by its corners taken through the 3x3 part of m (translation ignored) and bounded again:
// the same box as bounding its eight transformed corners.
inline void RotateBoxBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& m)
{
    const Vector3f center = (boxMin + boxMax) * 0.5f;
    const Vector3f extents = (boxMax - boxMin) * 0.5f;
    const Vector3f c = m.MultiplyVector3(center);
    Vector3f e;
    for (int row = 0; row < 3; ++row)
        e[row] = std::fabs(m.Get(row, 0)) * extents.x + std::fabs(m.Get(row, 1)) * extents.y +
                 std::fabs(m.Get(row, 2)) * extents.z;
    boxMin = c - e;
    boxMax = c + e;
}
