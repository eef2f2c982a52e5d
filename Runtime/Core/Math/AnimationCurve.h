#pragma once

#include <utility>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// The all-zero value of a curve's value type (a default Quaternionf is the identity, not zero).
template<class T> inline T CurveZero() { return T(); }
template<> inline Vector3f CurveZero<Vector3f>() { return Vector3f(0.0f, 0.0f, 0.0f); }
template<> inline Quaternionf CurveZero<Quaternionf>() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }

// A Hermite key: value and the slopes on either side. An infinite (+inf) slope marks a step: the
// segment it starts or ends stays at the segment's left value.
template<class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value = CurveZero<T>();
    T inSlope = CurveZero<T>();
    T outSlope = CurveZero<T>();

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue) {}
    KeyframeTpl(float inTime, const T& inValue, const T& inInSlope, const T& inOutSlope)
        : time(inTime), value(inValue), inSlope(inInSlope), outSlope(inOutSlope) {}
};

typedef KeyframeTpl<float> Keyframe;

// Serialized and shared with the animation data as plain runs of floats.
static_assert(sizeof(Keyframe) == 16);
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40);
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52);

// One segment in polynomial form: for time <= t < timeEnd the value is
// d + dt * (c + dt * (b + dt * a)) with dt = t - time. Invalid while time is +inf.
template<class T>
struct CurveSegmentCache
{
    int segmentIndex = 0; // the segment's left key
    float time;
    float timeEnd;
    T coeff[4]; // a, b, c, d

    CurveSegmentCache() { Invalidate(); }
    void Invalidate();
    bool Contains(float t) const { return time <= t && t < timeEnd; }
    T Evaluate(float t) const;
};

// Values of m_PreInfinity / m_PostInfinity. Any other value repeats, without the cache.
enum CurveWrapMode { kCurveWrapPingPong = 0, kCurveWrapRepeat = 1, kCurveWrapClamp = 2 };

// A keyed curve over float, Vector3f or Quaternionf values. Keys are sorted by strictly increasing
// time. Evaluation writes the segment caches, so one curve is evaluated from one thread at a time.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    typedef CurveSegmentCache<T> Cache;
    typedef std::vector<KeyframeType> KeyframeContainer;

    // Owners that replace m_Curve call InvalidateCache afterwards.
    Cache m_Cache;      // for the wrapping evaluation
    Cache m_ClampCache; // for the clamped evaluation
    KeyframeContainer m_Curve;
    int m_PreInfinity = kCurveWrapClamp;
    int m_PostInfinity = kCurveWrapClamp;

    void InvalidateCache();

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }

    // (first key time, last key time); (+inf, -inf) without keys.
    std::pair<float, float> GetRange() const;
    // Stretches the curve in time: times * factor, slopes / factor.
    void ScaleTime(float factor);
    // Inserts in time order; returns the key's index, or -1 when a key of that time exists.
    int AddKey(const KeyframeType& key);

    // Float curves wrap by the pre- and post-wrap modes. Vector and rotation curves clamp (the
    // rotation result is not normalised).
    T Evaluate(float t);
    // Holds the first and last values outside the keys.
    T EvaluateClamped(float t);
    // Hermite evaluation at the wrapped time; reads the wrapping cache's hint but writes nothing.
    T EvaluateUncached(float t) const;

    float WrapTimeIntoRange(float t) const;
    // (left key, right key) of the segment holding t, which must not lie before the first key.
    std::pair<int, int> FindSegment(const Cache& cache, float t) const;
    // Fills cache with the segment (left, right), shifted in time by timeOffset.
    void CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const;

private:
    T EvaluateWrapped(float t);
    T EvaluateRepeated(float t);
    void SetConstantCache(Cache& cache, float start, float end, const T& value) const;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVector3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;

extern template struct CurveSegmentCache<float>;
extern template struct CurveSegmentCache<Vector3f>;
extern template struct CurveSegmentCache<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
