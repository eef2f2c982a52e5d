#pragma once

// The value type behind every animatable number of the particle modules: a constant, a curve, a
// random pick between two curves or between two constants, always times one scalar.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/CurveTransfer.h"
#include "Runtime/Particles/PolynomialCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

enum MinMaxCurveState : int16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoScalars = 3,
};

// Replaces the curve's keys by (0, v) and (1, v), flat, and rebuilds poly from it.
void SetCurveToConstant(AnimationCurve& curve, TwoSegmentCurve& poly, float v);

class MinMaxCurve
{
public:
    TwoSegmentCurve polyMax;
    TwoSegmentCurve polyMin;
    float scalar = 1.0f;
    int16_t minMaxState = kMinMaxCurveScalar;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }

    // The value at normalised time t with random factor r (r = 1 picks the max side).
    float Evaluate(float t, float r = 1.0f)
    {
        if (minMaxState == kMinMaxCurveTwoScalars)
            return (1.0f - r) * (minCurve.GetKey(0).value * scalar) + r * (scalar * maxCurve.GetKey(0).value);
        if (minMaxState == kMinMaxCurveScalar)
            return scalar;
        if (isOptimized)
            return (1.0f - r) * polyMin.Evaluate(t) + r * polyMax.Evaluate(t);
        float v = maxCurve.Evaluate(t) * scalar;
        if (minMaxState == kMinMaxCurveTwoCurves)
            v = r * v + (1.0f - r) * minCurve.Evaluate(t) * scalar;
        return v;
    }

    bool BuildOptimizedCurves();
    bool SupportsProcedural() const;
    ValueRange FindMinMax() const;
    ValueRange IntegralRange() const;
    ValueRange DoubleIntegralRange() const;

    // The curve that supplies the lower side: minCurve for the two random states, else maxCurve.
    const AnimationCurve& LowerCurve() const
    {
        return minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoScalars ? minCurve : maxCurve;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        SerializedFloatCurve maxField{maxCurve};
        transfer.Transfer(maxField, "maxCurve");
        SerializedFloatCurve minField{minCurve};
        transfer.Transfer(minField, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // A state from outside the four known ones, or a constant side without keys, would make
            // evaluation read keys that are not there.
            if (minMaxState < kMinMaxCurveScalar || minMaxState > kMinMaxCurveTwoScalars)
                minMaxState = kMinMaxCurveScalar;
            if (minMaxState == kMinMaxCurveTwoScalars && (maxCurve.GetKeyCount() == 0 || minCurve.GetKeyCount() == 0))
                minMaxState = kMinMaxCurveScalar;
            BuildOptimizedCurves();
        }
    }
};

template<>
struct SerializeTraits<MinMaxCurve>
{
    static const char* GetTypeString() { return "MinMaxCurve"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4 + 12 + 12 + 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(MinMaxCurve& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Three per-axis curves as the nodes "x", "y" and "z", as the velocity, force and clamping modules store them.
template<class TransferFunction>
void TransferAxisCurves(TransferFunction& transfer, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

// Segmented forms of both curves of a MinMaxCurve, for the analytic path; never stored.
struct MinMaxPolyCurves
{
    SegmentedCurve max;
    SegmentedCurve min;

    void Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};
