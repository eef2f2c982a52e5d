#pragma once

// Small operations shared by the particle core and its modules.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"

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
