/*
 * Exercises keyframe curves from insertion of keys to evaluation. An evaluation maps the time into
 * the key range, finds the segment around it, and keeps that segment's coefficients with the span
 * of times they serve, so that later calls in the span can reuse them. Wrapped and clamped
 * evaluation each have a cache of their own, and the uncached path serves as the reference for the
 * cached one. Several tests read the cache fields directly, so they depend on the exact spans
 * stored there as well as on the returned values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// The index returned by AddKey is ignored, so a key whose time is already taken would be dropped
// without notice. Callers must pass distinct times.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    curve.m_PreInfinity = pre;
    curve.m_PostInfinity = post;
    return curve;
}

// A curve with varied values and slopes over [0, 3].
AnimationCurve WavyCurve(int pre, int post)
{
    return MakeCurve({ Keyframe(0, 1, 0, 2), Keyframe(0.5f, 3, -1, -1), Keyframe(1.25f, -2, 0.5f, 4), Keyframe(3, 0, 1, 1) }, pre, post);
}
}

TEST(AnimationCurve, KeylessAndSingleKeyCurves)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamped(3.0f), 0.0f);
    // With no keys the range is inverted, minimum +infinity and maximum -infinity, so no time lies
    // within it.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInfinity, -kInfinity));

    // A lone key spans no time, so there is nothing to repeat or mirror: its value is returned at
    // every time, whatever the wrap modes.
    AnimationCurve single = MakeCurve({ Keyframe(2, 7) }, kCurveWrapRepeat, kCurveWrapPingPong);
    for (float t : { -100.0f, 2.0f, 2.5f, 1e6f })
    {
        EXPECT_EQ(single.Evaluate(t), 7.0f);
        EXPECT_EQ(single.EvaluateClamped(t), 7.0f);
    }
}

TEST(AnimationCurve, CachedEvaluationEqualsUncachedForEveryWrapMode)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> time(-8.0f, 11.0f);
    const int modes[] = { kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp, 7 };
    for (int pre : modes)
        for (int post : modes)
        {
            AnimationCurve curve = WavyCurve(pre, post);
            // The small steps sweep from -1 towards 4, past both ends of the keys at 0 and 3.
            // Every tenth time is drawn from -8 to 11, several lengths of the curve away, which
            // forces the cache to be refilled.
            for (int i = 0; i < 300; ++i)
            {
                // Mostly small steps, so the cache and the hint are exercised, with jumps in between.
                float t = (i % 10 == 0) ? time(random) : std::fmod(i * 0.037f, 5.0f) - 1.0f;
                float uncached = curve.EvaluateUncached(t);
                EXPECT_NEAR(curve.Evaluate(t), uncached, 2e-4f) << "t=" << t << " pre=" << pre << " post=" << post;
            }
        }
}

TEST(AnimationCurve, WrapModes)
{
    // Value equals time on [0, 1], so the result of Evaluate shows directly which time the
    // wrapping arrived at.
    auto linear = [](int pre, int post) { return MakeCurve({ Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1) }, pre, post); };

    AnimationCurve repeat = linear(kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_NEAR(repeat.Evaluate(2.25f), 0.25f, 1e-6f);
    // The cached span is in unwrapped time: 2.25 falls in the repetition from 2 to 3, and the
    // cache covers just that one.
    EXPECT_EQ(repeat.m_Cache.time, 2.0f);
    EXPECT_EQ(repeat.m_Cache.timeEnd, 3.0f);
    EXPECT_NEAR(repeat.Evaluate(2.75f), 0.75f, 1e-6f); // from the cache of this repetition
    EXPECT_NEAR(repeat.Evaluate(-0.75f), 0.25f, 1e-6f);

    AnimationCurve pingPong = linear(kCurveWrapPingPong, kCurveWrapPingPong);
    // Odd repetitions run backwards: 1.25 maps to 2 - 1.25 = 0.75, and -0.25 is mirrored to 0.25.
    // After a full period of 2 the direction is forward again, so 2.25 gives 0.25.
    EXPECT_NEAR(pingPong.Evaluate(1.25f), 0.75f, 1e-6f);
    EXPECT_NEAR(pingPong.Evaluate(-0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR(pingPong.Evaluate(2.25f), 0.25f, 1e-6f);

    AnimationCurve clamp = MakeCurve({ Keyframe(1, 4), Keyframe(2, 6) });
    EXPECT_EQ(clamp.Evaluate(-5.0f), 4.0f);
    // Before the first key the cached span starts 1000 before the requested time, -5 - 1000 =
    // -1005, and ends at the first key. After the last key it is open ended.
    EXPECT_EQ(clamp.m_Cache.time, -1005.0f);
    EXPECT_EQ(clamp.m_Cache.timeEnd, 1.0f);
    EXPECT_EQ(clamp.Evaluate(9.0f), 6.0f);
    EXPECT_EQ(clamp.m_Cache.time, 2.0f);
    EXPECT_EQ(clamp.m_Cache.timeEnd, kInfinity);

    EXPECT_EQ(clamp.WrapTimeIntoRange(-3.0f), 1.0f);
    EXPECT_EQ(clamp.WrapTimeIntoRange(1.5f), 1.5f);
    EXPECT_EQ(clamp.WrapTimeIntoRange(30.0f), 2.0f);
}

TEST(AnimationCurve, ClampedEvaluationHoldsTheEnds)
{
    // The repeat modes are set so that the test can tell that clamped evaluation ignores them:
    // time 50 gives the last key's value 0 instead of a wrapped one.
    AnimationCurve curve = WavyCurve(kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_EQ(curve.EvaluateClamped(-5.0f), 1.0f);
    EXPECT_EQ(curve.m_ClampCache.time, -1005.0f);
    EXPECT_EQ(curve.EvaluateClamped(50.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamped(0.5f), 3.0f);
    EXPECT_NEAR(curve.EvaluateClamped(2.0f), curve.EvaluateUncached(2.0f), 1e-5f);
    // The wrapping cache is untouched by clamped evaluation.
    EXPECT_EQ(curve.m_Cache.time, kInfinity);
}

TEST(AnimationCurve, HermiteSegmentsHitKeysAndSlopes)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0, 0, 0, 2), Keyframe(2, 1, -1, 0) });
    EXPECT_NEAR(curve.Evaluate(0.0f), 0.0f, 1e-6f);
    // The curve arrives at value 1 with slope -1, so 0.001 before the key it is about 1.001. The
    // tolerance of 0.002 leaves room for that.
    EXPECT_NEAR(curve.Evaluate(1.999f), 1.0f, 2e-3f);
    // Slopes are measured as differences over this step. The second pair stops at 2 - h so that
    // both samples stay inside the segment.
    const float h = 1e-3f;
    EXPECT_NEAR((curve.Evaluate(h) - curve.Evaluate(0.0f)) / h, 2.0f, 1e-2f);
    EXPECT_NEAR((curve.Evaluate(2.0f - h) - curve.Evaluate(2.0f - 2 * h)) / h, -1.0f, 1e-2f);
}

// An infinite slope on a segment's left key holds that key's value, 5, right up to the next key,
// where the curve jumps to 9. The segment from 1 to 2 is not stepped, so by 1.5 the value has
// moved away from 9.
TEST(AnimationCurve, InfiniteSlopeMakesAStep)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0, 5, 0, kInfinity), Keyframe(1, 9), Keyframe(2, 3) });
    EXPECT_EQ(curve.Evaluate(0.5f), 5.0f);
    EXPECT_EQ(curve.Evaluate(0.999f), 5.0f);
    EXPECT_EQ(curve.EvaluateUncached(0.5f), 5.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 9.0f);
    EXPECT_NE(curve.Evaluate(1.5f), 9.0f);
}

TEST(AnimationCurve, WrappedTimesStayWithinTheKeys)
{
    // A range of a few denormals: the wrapping arithmetic rounds times far away to just before the first key.
    for (int mode : { int(kCurveWrapPingPong), int(kCurveWrapRepeat), 7 })
    {
        SCOPED_TRACE(mode);
        AnimationCurve curve = MakeCurve({ Keyframe(0, 0), Keyframe(5.83155401e-39f, 1) }, mode, mode);
        // The opposite extreme, a range from almost zero to about 1e12. Adding the first key's
        // time to an ordinary number is lost in rounding, so a time wrapped to the very start
        // could fall below that key.
        AnimationCurve wide = MakeCurve({ Keyframe(2.80259693e-45f, 0), Keyframe(9.81104656e+11f, 1) }, mode, mode);
        for (float t : { 0.25f, 0.5f, 1.0f, 1e9f, -1e9f, 0.75f, 1e12f })
        {
            const float wrappedWide = wide.WrapTimeIntoRange(t);
            EXPECT_GE(wrappedWide, 2.80259693e-45f);
            EXPECT_LE(wrappedWide, 9.81104656e+11f);
            wide.Evaluate(t);
            const float wrapped = curve.WrapTimeIntoRange(t);
            EXPECT_GE(wrapped, 0.0f);
            EXPECT_LE(wrapped, 5.83155401e-39f);
            // The value may be lost to the arithmetic; the segment lookup must stay inside the keys.
            curve.Evaluate(t);
            curve.EvaluateUncached(t);
        }
    }
}

// The keys are 1e-5 apart but the coefficients are computed as if they were 1e-4 apart. That
// bounds the division: the cubic term is -2 / dx^3 = -2e12, where the real distance would give
// -2e15.
TEST(AnimationCurve, KeysCloserThanTheMinimumSpanUseIt)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0, 0), Keyframe(1e-5f, 1) });
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 0, 1, 0);
    const float dx = 1e-4f;
    EXPECT_FLOAT_EQ(cache.coeff[0], -2.0f / (dx * dx * dx));
    EXPECT_FLOAT_EQ(cache.coeff[1], 3.0f / (dx * dx));
    EXPECT_EQ(cache.segmentIndex, 0);
}

TEST(AnimationCurve, FindSegmentWithAndWithoutHint)
{
    AnimationCurve curve;
    for (int i = 0; i < 20; ++i)
        curve.AddKey(Keyframe(float(i), float(i * i)));
    AnimationCurve::Cache cache;
    // The hint may only change how the segment is found. Whether it is absent (-1), right, behind
    // or ahead of the time, the same pair of keys has to come back.
    for (int hint : { -1, 0, 5, 12, 19 })
    {
        cache.segmentIndex = hint;
        for (float t : { 0.0f, 0.5f, 5.0f, 6.5f, 7.2f, 11.9f, 18.99f, 19.0f, 25.0f })
        {
            // Key i sits at time i, so the left key is the floor of the time: 7.2 gives (7, 8). At
            // or past the last key both indices are 19, so neither points outside the keys.
            int left = std::min(int(std::floor(t)), 19);
            EXPECT_EQ(curve.FindSegment(cache, t), std::make_pair(left, std::min(left + 1, 19))) << "hint " << hint << " t " << t;
        }
    }
    // A stale hint past the keys falls back to the search.
    cache.segmentIndex = 500;
    EXPECT_EQ(curve.FindSegment(cache, 3.5f), std::make_pair(3, 4));
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesDuplicateTimes)
{
    AnimationCurve curve;
    // AddKey returns the index at which the key ended up. Time 2 goes between 1 and 3 and gets
    // index 1, and time 0 goes in front of them all.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 10)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(3, 30)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(2, 20)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    // Fills the cache, so that the check two lines below can see it being emptied. Even a refused
    // key resets it.
    curve.Evaluate(1.5f);
    EXPECT_EQ(curve.AddKey(Keyframe(2, 99)), -1);
    EXPECT_EQ(curve.m_Cache.time, kInfinity);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetKey(i).value, i * 10.0f);
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 3.0f));
}

TEST(AnimationCurve, ScaleTimeStretchesTheShape)
{
    AnimationCurve curve = WavyCurve(kCurveWrapClamp, kCurveWrapClamp);
    AnimationCurve stretched = curve;
    stretched.ScaleTime(2.0f);
    EXPECT_EQ(stretched.GetRange(), std::make_pair(0.0f, 6.0f));
    // Twice the duration for the same rise halves the slope, from 2 to 1. Without that the
    // stretched curve would bulge between its keys.
    EXPECT_EQ(stretched.GetKey(0).outSlope, 1.0f);
    for (float t = 0.0f; t < 3.0f; t += 0.1f)
        EXPECT_NEAR(stretched.Evaluate(2 * t), curve.Evaluate(t), 1e-4f);

    // Repeating: the last key's time starts the next repetition, with the first key's value.
    AnimationCurve ramp = MakeCurve({Keyframe(0, 5, 1, 1), Keyframe(1, 9, 1, 1)}, kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_EQ(ramp.Evaluate(1.0f), 5.0f);
    EXPECT_EQ(ramp.Evaluate(2.0f), 5.0f);
    EXPECT_EQ(ramp.Evaluate(0.0f), 5.0f);

    // Slopes are divided by the factor: 41 / 41 is 1, where 41 x (1 / 41) is not.
    AnimationCurve steep = MakeCurve({Keyframe(0, 0, 41, 41), Keyframe(1, 41, 41, 41)});
    steep.ScaleTime(41.0f);
    EXPECT_EQ(steep.GetKey(0).inSlope, 1.0f);
    EXPECT_EQ(steep.GetKey(1).outSlope, 1.0f);
}

TEST(AnimationCurve, VectorAndRotationCurvesClampAndStepPerKind)
{
    AnimationCurveVector3 vector;
    // The infinite slope is on y alone. Each component of a vector is interpolated for itself, so
    // x and z still reach their midpoint.
    vector.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, kInfinity, 1)));
    vector.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    Vector3f mid = vector.Evaluate(0.5f);
    EXPECT_NEAR(mid.x, 0.5f, 1e-6f);
    EXPECT_EQ(mid.y, 0.0f); // only the stepped component holds
    EXPECT_NEAR(mid.z, 0.5f, 1e-6f);
    EXPECT_EQ(vector.Evaluate(-3.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(vector.Evaluate(4.0f), Vector3f(1, 1, 1));

    AnimationCurveQuaternion rotation;
    const Quaternionf zero(0, 0, 0, 0);
    // Again one component has an infinite slope, but here the whole rotation holds, as mixing held
    // and interpolated components would yield a different rotation.
    rotation.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1), zero, Quaternionf(0, kInfinity, 0, 0)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 1, 0, 0), zero, zero));
    EXPECT_EQ(rotation.Evaluate(0.5f), Quaternionf(0, 0, 0, 1)); // all four hold

    AnimationCurveQuaternion smooth;
    smooth.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    smooth.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(0, 1, 0, 0)));
    // Halfway each component is the plain average, (0, 0.5, 0, 0.5), whose length is about 0.707.
    // Callers that need a unit quaternion have to normalise it.
    Quaternionf q = smooth.Evaluate(1.0f);
    EXPECT_NEAR(q.y, 0.5f, 1e-6f); // not normalised
    EXPECT_NEAR(q.w, 0.5f, 1e-6f);
}
