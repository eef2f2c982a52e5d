/*
 * Implements the scalar maths behind the scripting API, with care for NaN, signed zero, halves and
 * integer overflow. Transcendental functions and roundings widen to double and narrow once at the
 * end, and the conversions to int all finish in SaturatingToInt. Most functions are stateless;
 * SmoothDamp alone carries state, through the velocity its caller keeps between calls.
 */
#include "Scripts/Engine/Math/Mathf.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"

namespace VornaEngine
{
namespace
{
int32_t SaturatingToInt(double value)
{
    // NaN and out-of-range values must be caught before the cast, because converting them to
    // int32_t is undefined in C++.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Round half to even on the widened value.
double RoundHalfEven(double x)
{
    double integral;
    // modf gives both parts the sign of x, so -2.5 splits into -2 and -0.5; that is why the
    // negative branch compares with -0.5.
    double fraction = std::modf(x, &integral);
    bool even = std::fmod(integral, 2.0) == 0.0;
    if (x >= 0.0)
    {
        // Adding 0.5 is exact enough only in double: the float just below 0.5 would round up to 1
        // in single precision and give 1 instead of 0.
        if (fraction != 0.5)
            return std::floor(x + 0.5);
        // An exact half: 2.5 has the even part 2 and stays 2, while 3.5 has the odd part 3 and
        // becomes 4.
        return even ? integral : integral + 1.0;
    }
    // NaN also lands here, because x >= 0 is false for it, and passes through ceil unchanged.
    if (fraction != -0.5)
        return std::ceil(x - 0.5);
    return even ? integral : integral - 1.0;
}
}

float Mathf::Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
float Mathf::Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
float Mathf::Sqrt(float f) { return std::sqrt(f); }

float Mathf::Abs(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    // Clearing the sign bit needs no comparison, so -0 becomes +0 and a NaN stays NaN.
    bits &= 0x7FFFFFFFu;
    std::memcpy(&f, &bits, sizeof(bits));
    return f;
}

int32_t Mathf::Abs(int32_t value)
{
    // Negation through unsigned wraps the most negative integer onto itself.
    return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

float Mathf::Min(const float* values, int count)
{
    if (!values)
        dorvan::RaiseNullReference();
    if (count <= 0)
        return 0.0f;
    float result = values[0];
    // A NaN never wins a comparison, so later ones are skipped, but a NaN in the first place stays
    // the result. Max behaves the same way.
    for (int i = 1; i < count; ++i)
        if (values[i] < result)
            result = values[i];
    return result;
}

float Mathf::Max(const float* values, int count)
{
    if (!values)
        dorvan::RaiseNullReference();
    if (count <= 0)
        return 0.0f;
    float result = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] > result)
            result = values[i];
    return result;
}

float Mathf::Pow(float base, float power)
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(power)));
}

float Mathf::Log(float f) { return static_cast<float>(std::log(static_cast<double>(f))); }

float Mathf::Log(float value, float base)
{
    double quotient = std::log(static_cast<double>(value)) / std::log(static_cast<double>(base));
    // Log(1, 0.5) divides 0 by a negative number and gives -0, which compares equal to 0 and is
    // replaced here.
    if (quotient == 0.0)
        quotient = 0.0; // -0 becomes +0
    return static_cast<float>(quotient);
}

float Mathf::Floor(float f) { return std::floor(f); }
float Mathf::Round(float f) { return static_cast<float>(RoundHalfEven(f)); }
int32_t Mathf::CeilToInt(float f) { return SaturatingToInt(std::ceil(static_cast<double>(f))); }
int32_t Mathf::FloorToInt(float f) { return SaturatingToInt(std::floor(static_cast<double>(f))); }
int32_t Mathf::RoundToInt(float f) { return SaturatingToInt(RoundHalfEven(f)); }

float Mathf::Clamp(float value, float min, float max)
{
    // The lower bound is tested first, so it wins for values below it even if min exceeds max. NaN
    // fails both tests and is returned as it is.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::Clamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::Clamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

float Mathf::InverseLerp(float a, float b, float value)
{
    if (a < b)
    {
        if (value < a)
            return 0.0f;
        if (value > b)
            return 1.0f;
        return (value - a) / (b - a);
    }
    if (a > b)
    {
        // Descending range, so the ends swap roles: with a = 10, b = 0 and value = 7.5 the result
        // is 1 - 7.5 / 10 = 0.25.
        if (value < b)
            return 1.0f;
        if (value > a)
            return 0.0f;
        return 1.0f - (value - b) / (a - b);
    }
    // Reached when the ends are equal or one is NaN, which also avoids dividing by zero.
    return 0.0f;
}

bool Mathf::Approximately(float a, float b)
{
    float absA = Abs(a), absB = Abs(b);
    float larger = absA > absB ? absA : absB;
    // The tolerance grows with the operands: near 1000000 it is about 1, so 1000000 and 1000000.5
    // count as equal. Against 0 it is always smaller than the other operand, so only the fixed
    // minimum below can make the two match.
    float tolerance = 1e-6f * larger;
    // The maximum with 2^-123 ignores a NaN operand.
    if (!(tolerance >= kSmallestApproximate))
        tolerance = kSmallestApproximate;
    return Abs(b - a) < tolerance;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // The lower limit keeps omega finite when smoothTime is zero or negative.
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Polynomial approximation of exp(-x), the decay factor of the damped spring over this step.
    float e = 1.0f / (((1.0f + x) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    float change = current - target;
    float initialTarget = target;

    // Limits how far away the goal may seem. With maxSpeed 10 and smoothTime 0.5 the limit is 5,
    // so moving from 0 to 100 aims at 5 for this step; the real goal stays in initialTarget.
    float maxChange = maxSpeed * smoothTime;
    if (change < -maxChange)
        change = -maxChange;
    else if (change > maxChange)
        change = maxChange;
    target = current - change;

    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * e;
    float output = target + (change + temp) * e;

    // True when the step reached or passed the real goal, whichever side it started from; the
    // output is then pinned to the goal so it does not oscillate.
    if ((initialTarget - current > 0.0f) == (output > initialTarget))
    {
        output = initialTarget;
        currentVelocity = (output - initialTarget) / deltaTime;
    }
    return output;
}

// A static class: no instances, no fields.
DORVAN_DEFINE_CLASS(Mathf, "VornaEngine", "Mathf", kEngineAssemblyName, dorvan::Object)
{
    // .NET metadata has no static flag; a static class is one marked both abstract and sealed.
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
}
}
