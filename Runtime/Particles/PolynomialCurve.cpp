/*
 * Turns the keys of an AnimationCurve into a small table of cubics, then rewrites the coefficients
 * in place so that the first or second integral can be read with a few multiplications. A curve is
 * checked for fit, built, and then given either Integrate or DoubleIntegrate, once, since both
 * expect the coefficients as Build left them. The range methods work on the integrated form: the
 * single integral is examined at the roots SolveCubic finds, the double one is sampled.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The cubic of the curve's segment between keys left and right, x measured from the left key.
void SegmentCubic(const AnimationCurve& curve, int left, int right, float out[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, left, right, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coeff[i];
}

ValueRange StartRange()
{
    // The integrals are 0 at t = 0, so the range has to include 0 whatever the curve does later.
    return ValueRange{0.0f, 0.0f};
}

// Extremes of an integrated segment: roots of its original cubic within [start, end), then the end.
template<class Form>
void ExtendByIntegratedSegment(const Form& form, const float* coeff, float start, float end, ValueRange& range)
{
    float roots[3];
    // Multiplying by 4, 3 and 2 undoes Integrate's division, since the integral can only turn
    // where the original curve is zero. For 1 - 2x the stored form is (0, 0, -1, 1), the root is
    // 0.5, and the integral peaks there at 0.25 before falling back to 0 at 1.
    const int count = SolveCubic(4.0f * coeff[0], 3.0f * coeff[1], 2.0f * coeff[2], coeff[3], roots);
    for (int i = 0; i < count; ++i)
    {
        const float t = start + roots[i];
        if (start <= t && t < end)
            ExtendRange(range, form.IntegralAt(t));
    }
    ExtendRange(range, form.IntegralAt(end));
}

template<class Form>
ValueRange SampleDoubleIntegral(const Form& form)
{
    // Twenty steps of 0.05 end at about 1, so this range is an estimate and not an exact extreme.
    ValueRange range = StartRange();
    float t = 0.05f;
    for (int i = 0; i < 20; ++i)
    {
        ExtendRange(range, form.DoubleIntegralAt(t));
        t += 0.05f;
    }
    return range;
}
}

int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(static_cast<double>(a)) >= 1e-4)
    {
        // Shifting x by f removes the square term and leaves y^3 + 3gy + 2q = 0; the sign of h +
        // q^2 then tells one real root from three.
        const double da = a, db = b, dc = c, dd = d;
        const double f = db / (3.0 * da);
        const double g = dc / (3.0 * da) - f * f;
        const double h = g * g * g;
        const double q = dd / (2.0 * da) + f * f * f - dc * f / (2.0 * da);
        double root;
        if (h + q * q >= 0.0)
        {
            const double u = std::cbrt(std::sqrt(h + q * q) - q);
            root = u - g / u - f;
        }
        else
        {
            // h is negative here, so its negation has a real root and the cosine form applies. For
            // x^3 - 6x^2 + 11x - 6, f = -2, g = -1/3 and q = 0, which gives the root 3.
            const double k = std::cbrt(std::sqrt(-h));
            root = (k - g / k) * std::cos(std::acos(-q / std::sqrt(-h)) / 3.0) - f;
        }
        const float first = static_cast<float>(root);
        roots[0] = first;
        // Dividing the cubic by (x - first) leaves a x^2 + r x + s. After the root 3 above, r = -3
        // and s = 2 give the other roots 2 and 1. A double root is written twice.
        const float r = first * a + b;
        const float s = first * b + c + first * first * a;
        const float discriminant = r * r - 4.0f * a * s;
        if (discriminant < 0.0f)
            return 1;
        const float sq = std::sqrt(discriminant);
        roots[1] = (sq - r) / (2.0f * a);
        roots[2] = (-sq - r) / (2.0f * a);
        return 3;
    }
    // With a too small to divide by, the cubic is treated as a quadratic, and with b small too, as
    // a line. A constant reports no roots.
    if (std::fabs(b) < 1e-5f)
    {
        if (std::fabs(c) > 1e-5f)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    const float discriminant = c * c - 4.0f * b * d;
    if (discriminant < 0.0f)
        return 0;
    const float sq = std::sqrt(discriminant);
    roots[0] = (sq - c) / (2.0f * b);
    roots[1] = (-sq - c) / (2.0f * b);
    return 2;
}

// Zero or one key is a constant and fits at whatever time; two or three keys must start at 0 and
// end at 1, because there is no segment to hold the end values.
bool TwoSegmentCurve::IsValid(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    if (n < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) < 1e-4f && std::fabs(curve.GetKey(n - 1).time - 1.0f) < 1e-4f;
}

bool TwoSegmentCurve::Build(const AnimationCurve& curve, float scale)
{
    if (!IsValid(curve))
        return false;
    timeValue = 1.0f;
    std::fill(&segments[0][0], &segments[0][0] + 8, 0.0f);
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    // With two keys timeValue stays 1, so Evaluate reads only this segment up to t = 1 and the
    // second is just a copy.
    SegmentCubic(curve, 0, 1, segments[0]);
    if (n == 3)
    {
        SegmentCubic(curve, 1, 2, segments[1]);
        timeValue = curve.GetKey(1).time;
    }
    else
        std::copy(segments[0], segments[0] + 4, segments[1]);
    for (float& coefficient : segments[0])
        coefficient *= scale;
    for (float& coefficient : segments[1])
        coefficient *= scale;
    return true;
}

void TwoSegmentCurve::Integrate()
{
    for (float* s : {segments[0], segments[1]})
    {
        // One factor of x is left out: a x^4 / 4 is stored as a / 4 in the cubic, and IntegralAt
        // multiplies by x.
        s[0] /= 4.0f;
        s[1] /= 3.0f;
        s[2] /= 2.0f;
    }
}

void TwoSegmentCurve::DoubleIntegrate()
{
    const float* s0 = segments[0];
    const float split = timeValue;
    // The first integral over the whole first segment, taken before the loop below divides the
    // coefficients it needs.
    integralAtSplit = split * (s0[3] + split * (s0[2] / 2.0f + split * (s0[1] / 3.0f + split * s0[0] / 4.0f)));
    for (float* s : {segments[0], segments[1]})
    {
        s[0] /= 20.0f;
        s[1] /= 12.0f;
        s[2] /= 6.0f;
        s[3] /= 2.0f;
    }
}

float TwoSegmentCurve::IntegralAt(float t) const
{
    // Splitting t avoids a branch: with the split at 0.4, t = 0.7 gives u = 0.4 and v = 0.3, while
    // a t before the split gives v = 0 and drops the second term.
    const float u = std::min(timeValue, t);
    const float v = std::max(t - timeValue, 0.0f);
    return u * EvaluateCubic(segments[0], u) + v * EvaluateCubic(segments[1], v);
}

float TwoSegmentCurve::DoubleIntegralAt(float t) const
{
    const float u = std::min(timeValue, t);
    const float v = std::max(t - timeValue, 0.0f);
    // The area gathered up to the split keeps adding linearly after it. For a constant 2 split at
    // 0.5, t = 1 gives 0.5 * 1 + 0.25 * 1 + 0.25 * 1 = 1.
    return v * integralAtSplit + u * u * EvaluateCubic(segments[0], u) + v * v * EvaluateCubic(segments[1], v);
}

ValueRange TwoSegmentCurve::IntegralRange() const
{
    ValueRange range = StartRange();
    ExtendByIntegratedSegment(*this, segments[0], 0.0f, timeValue, range);
    ExtendByIntegratedSegment(*this, segments[1], timeValue, 1.0f, range);
    return range;
}

ValueRange TwoSegmentCurve::DoubleIntegralRange() const
{
    return SampleDoubleIntegral(*this);
}

bool SegmentedCurve::CanRepresent(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // Counts segments: n - 1 between the keys, plus one for each end that has to be held. Nine
    // keys from 0 to 1 need 8 and fit; eight keys from 0.1 to 0.9 need 9 and do not.
    const int needed = n - (curve.GetKey(0).time == 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return needed < kMaxSegments + 1;
}

void SegmentedCurve::Build(const AnimationCurve& curve, float scale)
{
    std::fill(&segments[0][0], &segments[0][0] + kMaxSegments * 4, 0.0f);
    std::fill(integrationCache, integrationCache + kMaxSegments, 0.0f);
    std::fill(doubleIntegrationCache, doubleIntegrationCache + kMaxSegments, 0.0f);
    std::fill(times, times + kMaxSegments, 0.0f);
    segmentCount = 1;
    // Ending at 1.01 keeps t = 1, and a t that rounding has pushed slightly past it, inside the
    // last segment.
    times[0] = 1.01f;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return;
    }

    int index = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // A first key after 0 gets a constant segment before it. Keys at 0.2, 0.6 and 1 give three
        // segments that end at 0.2, 0.6 and 1.01.
        segments[0][3] = curve.GetKey(0).value;
        times[0] = curve.GetKey(0).time;
        index = 1;
    }
    for (int i = 0; i + 1 < n && index < kMaxSegments; ++i, ++index)
    {
        SegmentCubic(curve, i, i + 1, segments[index]);
        times[index] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f && index < kMaxSegments)
    {
        segments[index][3] = curve.GetKey(n - 1).value;
        ++index;
    }
    segmentCount = index;
    times[segmentCount - 1] = 1.01f;
    for (int i = 0; i < segmentCount; ++i)
        for (float& coefficient : segments[i])
            coefficient *= scale;
}

void SegmentedCurve::BuildIntegralTable()
{
    // Entry i is the integral from 0 to the start of segment i. It is computed from undivided
    // coefficients, so Integrate and DoubleIntegrate call this before their loops.
    integrationCache[0] = 0.0f;
    float previousEnd = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float* s = segments[i - 1];
        const float len = times[i - 1] - previousEnd;
        integrationCache[i] = integrationCache[i - 1] + len * (s[3] + len * (s[2] / 2.0f + len * (s[1] / 3.0f + len * s[0] / 4.0f)));
        previousEnd = times[i - 1];
    }
}

void SegmentedCurve::BuildDoubleIntegralTable()
{
    // Unlike the first table, this one needs the coefficients already divided by DoubleIntegrate,
    // and integrationCache filled.
    doubleIntegrationCache[0] = 0.0f;
    float previousEnd = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float* s = segments[i - 1];
        const float len = std::max(times[i - 1] - previousEnd, 0.0f);
        doubleIntegrationCache[i] = doubleIntegrationCache[i - 1] + len * integrationCache[i - 1] + len * len * EvaluateCubic(s, len);
        previousEnd = times[i - 1];
    }
}

void SegmentedCurve::Integrate()
{
    BuildIntegralTable();
    for (int i = 0; i < segmentCount; ++i)
    {
        segments[i][0] /= 4.0f;
        segments[i][1] /= 3.0f;
        segments[i][2] /= 2.0f;
    }
}

void SegmentedCurve::DoubleIntegrate()
{
    BuildIntegralTable();
    for (int i = 0; i < segmentCount; ++i)
    {
        segments[i][0] /= 20.0f;
        segments[i][1] /= 12.0f;
        segments[i][2] /= 6.0f;
        segments[i][3] /= 2.0f;
    }
    BuildDoubleIntegralTable();
}

float SegmentedCurve::IntegralAt(float t) const
{
    float previousEnd = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        // Segments are in time order, so the first end at or after t marks the one holding it.
        if (t <= times[i])
        {
            const float x = t - previousEnd;
            return integrationCache[i] + x * EvaluateCubic(segments[i], x);
        }
        previousEnd = times[i];
    }
    return 1.0f;
}

float SegmentedCurve::DoubleIntegralAt(float t) const
{
    float previousEnd = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t <= times[i])
        {
            const float x = t - previousEnd;
            return doubleIntegrationCache[i] + x * integrationCache[i] + x * x * EvaluateCubic(segments[i], x);
        }
        previousEnd = times[i];
    }
    return 1.0f;
}

ValueRange SegmentedCurve::IntegralRange() const
{
    ValueRange range = StartRange();
    float start = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        // The last segment runs to 1.01, so the range also covers the integral slightly past 1.
        ExtendByIntegratedSegment(*this, segments[i], start, times[i], range);
        start = times[i];
    }
    return range;
}

ValueRange SegmentedCurve::DoubleIntegralRange() const
{
    return SampleDoubleIntegral(*this);
}
