#pragma once

// Fixed-size cubic forms of a float AnimationCurve over the normalised time 0..1, evaluated and
// integrated without searching keys. Coefficients (a, b, c, d) give a x^3 + b x^2 + c x + d with x
// measured from the segment's start; after Integrate / DoubleIntegrate they hold the divided forms.

#include "Runtime/Core/Math/AnimationCurve.h"

struct ValueRange
{
    float min;
    float max;
};

// Widens range to include v.
inline void ExtendRange(ValueRange& range, float v)
{
    if (v < range.min)
        range.min = v;
    if (v > range.max)
        range.max = v;
}

inline float EvaluateCubic(const float* coeff, float x)
{
    return coeff[3] + x * (coeff[2] + x * (coeff[1] + x * coeff[0]));
}

// Roots of a x^3 + b x^2 + c x + d written to roots; returns how many (0..3).
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// Two cubic segments; holds curves of at most three keys spanning 0..1.
struct TwoSegmentCurve
{
    float segments[2][4] = {};
    float timeValue = 1.0f;
    float integralAtSplit = 0.0f;

    static bool IsValid(const AnimationCurve& curve);
    bool Build(const AnimationCurve& curve, float scale);

    float Evaluate(float t) const
    {
        return timeValue < t ? EvaluateCubic(segments[1], t - timeValue) : EvaluateCubic(segments[0], t);
    }

    void Integrate();
    void DoubleIntegrate();
    float IntegralAt(float t) const;
    float DoubleIntegralAt(float t) const;
    // Value range of the integral over 0..1 (integrated coefficients), starting at 0.
    ValueRange IntegralRange() const;
    ValueRange DoubleIntegralRange() const;
};

// Up to eight cubic segments; the last one ends at 1.01.
struct SegmentedCurve
{
    enum { kMaxSegments = 8 };

    float segments[kMaxSegments][4] = {};
    float integrationCache[kMaxSegments] = {};
    float doubleIntegrationCache[kMaxSegments] = {};
    float times[kMaxSegments] = {};
    int32_t segmentCount = 1;

    static bool CanRepresent(const AnimationCurve& curve);
    // The curve must pass CanRepresent.
    void Build(const AnimationCurve& curve, float scale);
    void BuildIntegralTable();
    void BuildDoubleIntegralTable();
    void Integrate();
    void DoubleIntegrate();
    float IntegralAt(float t) const;
    float DoubleIntegralAt(float t) const;
    ValueRange IntegralRange() const;
    ValueRange DoubleIntegralRange() const;
};
