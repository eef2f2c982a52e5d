#pragma once

#include <cstdint>

#include "Platform/Dorvan/Registration.h"

namespace VornaEngine
{
// Scalar operations of the scripting API. All single precision unless a member says otherwise;
// nothing uses fused multiply-add, so results are reproducible to the last bit.
struct Mathf
{
    DORVAN_CLASS(Mathf)
public:
    static constexpr float kSmallestApproximate = 9.403955e-38f; // 2^-123

    static float Sin(float f);
    static float Cos(float f);
    static float Sqrt(float f);
    static float Abs(float f);
    // The most negative integer comes back unchanged.
    static int32_t Abs(int32_t value);
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a >= b ? b : a; }
    static int32_t Max(int32_t a, int32_t b) { return a <= b ? b : a; }
    // values may be empty (gives 0); a null array raises the null-reference error.
    static float Min(const float* values, int count);
    static float Max(const float* values, int count);
    static float Pow(float base, float power);
    static float Log(float f);
    static float Log(float value, float base);
    static float Floor(float f);
    // Halves go to the even neighbour.
    static float Round(float f);
    // Saturating; NaN gives 0.
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    static int32_t RoundToInt(float f);
    // 1 for values >= 0 (-0 included), else -1 (NaN gives -1).
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Clamp(float value, float min, float max);
    static int32_t Clamp(int32_t value, int32_t min, int32_t max);
    static float Clamp01(float value);
    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float InverseLerp(float a, float b, float value);
    static float Repeat(float t, float length) { return t - Floor(t / length) * length; }
    static bool Approximately(float a, float b);
    // Critically damped approach of current toward target; velocity is carried between calls.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
};
}
