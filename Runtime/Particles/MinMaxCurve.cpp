/*
 * Prepares the faster polynomial forms of a curve pair and finds the ranges of its values and
 * integrals. The scalar is multiplied into those forms when they are built, so
 * BuildOptimizedCurves has to run again after a change to the scalar, the state or the keys. When
 * the two-segment form does not fit, isOptimized is false and the integral ranges are taken from a
 * temporary MinMaxPolyCurves instead.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

void SetCurveToConstant(AnimationCurve& curve, TwoSegmentCurve& poly, float v)
{
    // The keys are replaced directly, so the curve's cache is invalidated before poly is built
    // from it. The build uses a factor of 1, not the scalar of an owning MinMaxCurve.
    curve.m_Curve.assign({Keyframe(0.0f, v, 0.0f, 0.0f), Keyframe(1.0f, v, 0.0f, 0.0f)});
    curve.InvalidateCache();
    poly.Build(curve, 1.0f);
}

MinMaxCurve::MinMaxCurve()
{
    SetCurveToConstant(maxCurve, polyMax, 1.0f);
    SetCurveToConstant(minCurve, polyMin, 0.0f);
    maxCurve.m_PreInfinity = maxCurve.m_PostInfinity = kCurveWrapClamp;
    minCurve.m_PreInfinity = minCurve.m_PostInfinity = kCurveWrapClamp;
}

bool MinMaxCurve::BuildOptimizedCurves()
{
    // If the upper build fails, the lower one is skipped and polyMin keeps its former content; the
    // false flag keeps Evaluate and the integral ranges away from both.
    isOptimized = polyMax.Build(maxCurve, scalar) && polyMin.Build(LowerCurve(), scalar);
    return isOptimized;
}

bool MinMaxCurve::SupportsProcedural() const
{
    // minCurve counts only in the two states in which LowerCurve would return it.
    bool supported = SegmentedCurve::CanRepresent(maxCurve);
    if (minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoScalars)
        supported = supported && SegmentedCurve::CanRepresent(minCurve);
    return supported;
}

namespace
{
// Extremes of a cubic segment lie at its ends or where the slope 3at² + 2bt + c is zero. Time is
// measured from the segment's left key. A curve without keys leaves the range unchanged.
void ExtendByCurve(const AnimationCurve& curve, ValueRange& range)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    ExtendRange(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        const float a = cache.coeff[0], b = cache.coeff[1], c = cache.coeff[2];
        const float start = curve.GetKey(i).time, end = curve.GetKey(i + 1).time;
        float roots[2];
        int count = 0;
        // With almost no cubic term the slope is a line, and the quadratic formula would divide by
        // nearly zero. For a = 0, b = -4, c = 4 the root is 0.5.
        if (std::fabs(3.0f * a) < 1e-5f)
        {
            if (std::fabs(2.0f * b) > 1e-5f)
                roots[count++] = -c / (2.0f * b);
        }
        else
        {
            const float discriminant = (2.0f * b) * (2.0f * b) - 4.0f * (3.0f * a) * c;
            if (discriminant >= 0.0f)
            {
                const float sq = std::sqrt(discriminant);
                roots[count++] = (sq - 2.0f * b) / (2.0f * 3.0f * a);
                roots[count++] = (-sq - 2.0f * b) / (2.0f * 3.0f * a);
            }
        }
        // Roots outside the segment belong to parts of the cubic that the curve never shows.
        for (int r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && start + roots[r] < end)
                ExtendRange(range, EvaluateCubic(cache.coeff, roots[r]));
        ExtendRange(range, EvaluateCubic(cache.coeff, end - start));
    }
}

ValueRange Merge(ValueRange a, ValueRange b)
{
    return ValueRange{std::min(a.min, b.min), std::max(a.max, b.max)};
}
}

ValueRange MinMaxCurve::FindMinMax() const
{
    // Starts inverted so that the first value replaces both ends.
    ValueRange range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    ExtendByCurve(maxCurve, range);
    if (minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoScalars)
        ExtendByCurve(minCurve, range);
    return ValueRange{range.min * scalar, range.max * scalar};
}

ValueRange MinMaxCurve::IntegralRange() const
{
    if (isOptimized)
    {
        // Works on copies, because integration changes the polynomials in place and Evaluate still
        // needs the stored ones.
        TwoSegmentCurve upper = polyMax, lower = polyMin;
        upper.Integrate();
        lower.Integrate();
        return Merge(upper.IntegralRange(), lower.IntegralRange());
    }
    MinMaxPolyCurves curves;
    curves.Build(*this);
    curves.Integrate();
    return Merge(curves.max.IntegralRange(), curves.min.IntegralRange());
}

ValueRange MinMaxCurve::DoubleIntegralRange() const
{
    if (isOptimized)
    {
        // Double integration starts from fresh copies of the plain curves, not from the result of
        // Integrate.
        TwoSegmentCurve upper = polyMax, lower = polyMin;
        upper.DoubleIntegrate();
        lower.DoubleIntegrate();
        return Merge(upper.DoubleIntegralRange(), lower.DoubleIntegralRange());
    }
    MinMaxPolyCurves curves;
    curves.Build(*this);
    curves.DoubleIntegrate();
    return Merge(curves.max.DoubleIntegralRange(), curves.min.DoubleIntegralRange());
}

void MinMaxPolyCurves::Build(const MinMaxCurve& curve)
{
    // Curves beyond eight segments are built as far as they fit; callers check SupportsProcedural.
    max.Build(curve.maxCurve, curve.scalar);
    // For the states without a lower curve, min is built from maxCurve too, so merging the two
    // ranges changes nothing.
    min.Build(curve.LowerCurve(), curve.scalar);
}

void MinMaxPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}
