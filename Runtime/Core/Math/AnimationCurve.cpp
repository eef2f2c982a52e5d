/*
 * Evaluates keyframe curves of floats, vectors and rotations as cubic Hermite segments. Evaluate
 * first asks a cache holding the last segment as a polynomial; on a miss, FindSegment picks the
 * keys around the time and CalculateCacheData refills the cache. Times outside the keys are
 * clamped, repeated or mirrored for float curves and clamped for the other types. Keys must stay
 * sorted by time, and code that changes them must invalidate both caches. Evaluation writes to
 * those caches, so concurrent Evaluate calls on one curve need outside locking.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

template<class T> constexpr int ComponentCount() { return sizeof(T) / sizeof(float); }

// The value types are plain runs of floats.
template<class T> float& Component(T& value, int i) { return reinterpret_cast<float*>(&value)[i]; }
template<class T> float Component(const T& value, int i) { return reinterpret_cast<const float*>(&value)[i]; }

// Positive infinity in a slope marks a step; minus infinity does not match.
template<class T> bool AnyComponentInfinite(const T& value)
{
    for (int i = 0; i < ComponentCount<T>(); ++i)
        if (Component(value, i) == kInfinity)
            return true;
    return false;
}

float Floor(float v) { return std::floor(v); }
}

// Leaves time above timeEnd, an interval that no time can fall into, and resets the search hint to
// the first key.
template<class T>
void CurveSegmentCache<T>::Invalidate()
{
    segmentIndex = 0;
    time = kInfinity;
    timeEnd = 0.0f;
    for (T& c : coeff)
        c = CurveZero<T>();
}

// Horner form of a cubic in the distance from the segment's start; coeff[0] belongs to the cube
// and coeff[3] is the value at the start.
template<class T>
T CurveSegmentCache<T>::Evaluate(float t) const
{
    float dt = t - time;
    return coeff[3] + (coeff[2] + (coeff[1] + coeff[0] * dt) * dt) * dt;
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// An empty curve gives an inverted range, so merging it with other ranges by minimum and maximum
// leaves those unchanged.
template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Slopes are value per time, so they shrink as times grow: factor 2 moves a key from 3 to 6 and
// turns slope 4 into 2. The factor must be positive; zero divides by zero and a negative one
// reverses the key order that the searches rely on.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (KeyframeType& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

// Returns the new key's index, or -1 with the keys unchanged when one already has that exact time.
// With keys at 0, 1 and 3, adding 2 returns 2 and adding 1 returns -1.
template<class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    InvalidateCache();
    auto position = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                     [](const KeyframeType& k, float time) { return k.time < time; });
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    // Insertion may reallocate the array, so the old iterator must be replaced by the returned
    // one.
    position = m_Curve.insert(position, key);
    return static_cast<int>(position - m_Curve.begin());
}

// Returns the keys on either side of t, trying a few segments around the cached index before a
// binary search. The curve must have keys and t must not precede the first, or the left index
// would be -1. At or past the last key both indices name that key.
template<class T>
std::pair<int, int> AnimationCurveTpl<T>::FindSegment(const Cache& cache, float t) const
{
    const int count = GetKeyCount();
    int i = cache.segmentIndex;
    // A hint beyond the keys (keys replaced without invalidating) just means no hint.
    if (i != -1 && i < count)
    {
        if (t > m_Curve[i].time)
        {
            // Tries the hinted segment and the next two. With keys at 0 to 5, hint 1 and t = 3.5,
            // the third try finds t < 4 and returns (3, 4).
            for (int j = 0; j < 3; ++j)
                if (i + j + 1 < count && t < m_Curve[i + j + 1].time)
                    return std::make_pair(i + j, std::min(i + j + 1, count - 1));
        }
        else
        {
            // Walks back from a key at or after t, so the first key not later than t starts the
            // segment.
            for (int tries = 0; tries < 3; ++tries, --i)
                if (i >= 0 && t >= m_Curve[i].time)
                    return std::make_pair(i, std::min(i + 1, count - 1));
        }
    }

    auto upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), t,
                                  [](float time, const KeyframeType& k) { return time < k.time; });
    int u = static_cast<int>(upper - m_Curve.begin());
    return std::make_pair(u - 1, std::min(u, count - 1));
}

// Turns two keys into polynomial coefficients. Values 1 and 5, two time units apart with zero
// slopes, give coefficients -1, 3, 0, 1, and the midpoint evaluates to -1 + 3 + 1 = 3. The offset
// moves the cached interval without changing the shape.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float timeOffset) const
{
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;
    cache.segmentIndex = left;

    float dx = r.time - l.time;
    // Keeps the divisions below finite when both indices name the last key or two keys nearly
    // coincide.
    if (dx < 1e-4f)
        dx = 1e-4f;
    const T dy = r.value - l.value;
    const T& m1 = l.outSlope;
    const T& m2 = r.inSlope;
    const float length2 = dx * dx;
    const float length3 = length2 * dx;

    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        float cm1 = Component(m1, i), cm2 = Component(m2, i), cdy = Component(dy, i);
        Component(cache.coeff[0], i) = (dx * cm1 + dx * cm2 - 2.0f * cdy) / length3;
        Component(cache.coeff[1], i) = (3.0f * cdy - 2.0f * dx * cm1 - dx * cm2) / length2;
        Component(cache.coeff[2], i) = cm1;
        Component(cache.coeff[3], i) = Component(l.value, i);
    }

    // Steps: a vector curve holds only the components with an infinite slope; a rotation holds
    // all four, since its components only make sense together.
    const bool holdAll = ComponentCount<T>() == 4 && (AnyComponentInfinite(m1) || AnyComponentInfinite(m2));
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        if (holdAll || Component(m1, i) == kInfinity || Component(m2, i) == kInfinity)
        {
            // An infinite slope has made these coefficients infinite or NaN, so they are replaced
            // by a constant that holds the left key's value.
            Component(cache.coeff[0], i) = 0.0f;
            Component(cache.coeff[1], i) = 0.0f;
            Component(cache.coeff[2], i) = 0.0f;
            Component(cache.coeff[3], i) = Component(l.value, i);
        }
    }
}

// Maps a time outside the keys back between them, using the mode of the side it lies on. With keys
// from 1 to 3, time 3.5 becomes 2.5 in ping-pong and 1.5 in repeat. Taking the floor also works
// before the first key: 0.5 repeats to 2.5. Both end times come back unchanged.
template<class T>
float AnimationCurveTpl<T>::WrapTimeIntoRange(float t) const
{
    if (m_Curve.empty())
        return t;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    int mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;

    const float range = last - first;
    const float x = t - first;
    if (mode == kCurveWrapClamp)
        return t < first ? first : last;
    float wrapped;
    if (mode == kCurveWrapPingPong)
        wrapped = first + (range - std::fabs(x - 2.0f * range * Floor(x / (2.0f * range)) - range));
    else
        wrapped = first + (x - range * Floor(x / range));
    // Rounding can leave a wrapped time just outside the keys (a tiny range, a time far away), where no
    // segment starts.
    return std::clamp(wrapped, first, last);
}

// The start must be finite: evaluating from minus infinity would multiply zero coefficients by
// infinity and give NaN. The segment index is left alone, as it is merely a hint.
template<class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, float start, float end, const T& value) const
{
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveZero<T>();
    cache.coeff[3] = value;
}

// Needs at least two keys, which EvaluateWrapped checks first. With keys at 1 and 3, t = 5.5 wraps
// to 1.5, so the offset is 4 and the cache covers 5 to 7.
template<class T>
T AnimationCurveTpl<T>::EvaluateRepeated(float t)
{
    // The last key's own time already starts the next repetition: it wraps to the first key.
    const float first = m_Curve.front().time;
    const float range = m_Curve.back().time - first;
    float wrapped = WrapTimeIntoRange(t);
    if (t == m_Curve.back().time && range > 0.0f)
        wrapped = first;
    std::pair<int, int> segment = FindSegment(m_Cache, wrapped);
    // Shift the segment into the current repetition so later times in it hit the cache.
    CalculateCacheData(m_Cache, segment.first, segment.second, t - wrapped);
    return m_Cache.Evaluate(t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWrapped(float t)
{
    if (m_Cache.Contains(t))
        return m_Cache.Evaluate(t);
    if (m_Curve.empty())
        return CurveZero<T>();
    // A single key has no range to repeat or mirror, so its value applies at every time.
    if (m_Curve.size() == 1)
        return m_Curve.front().value;

    const KeyframeType& firstKey = m_Curve.front();
    const KeyframeType& lastKey = m_Curve.back();
    if (t >= lastKey.time)
    {
        if (m_PostInfinity == kCurveWrapRepeat)
            return EvaluateRepeated(t);
        if (m_PostInfinity == kCurveWrapClamp)
        {
            SetConstantCache(m_Cache, lastKey.time, kInfinity, lastKey.value);
            return lastKey.value;
        }
        // Mirrored time can run backwards through a segment, which the cache's forward shift
        // cannot express, so this path leaves the cache as it is.
        return EvaluateUncached(t);
    }
    if (t < firstKey.time)
    {
        if (m_PreInfinity == kCurveWrapRepeat)
            return EvaluateRepeated(t);
        if (m_PreInfinity == kCurveWrapClamp)
        {
            // The window reaches 1000 units before t, so somewhat earlier times can also use this
            // constant.
            SetConstantCache(m_Cache, t - 1000.0f, firstKey.time, firstKey.value);
            return firstKey.value;
        }
        return EvaluateUncached(t);
    }

    std::pair<int, int> segment = FindSegment(m_Cache, t);
    CalculateCacheData(m_Cache, segment.first, segment.second, 0.0f);
    return m_Cache.Evaluate(t);
}

// Ignores the wrap modes and keeps its own cache, because outside the keys the wrapped path may
// give a different value for the same time.
template<class T>
T AnimationCurveTpl<T>::EvaluateClamped(float t)
{
    if (m_ClampCache.Contains(t))
        return m_ClampCache.Evaluate(t);
    // Callers pass curves with keys; an empty one yields zero rather than reading past the array.
    if (m_Curve.empty())
        return CurveZero<T>();

    const KeyframeType& firstKey = m_Curve.front();
    const KeyframeType& lastKey = m_Curve.back();
    if (t > lastKey.time)
    {
        SetConstantCache(m_ClampCache, lastKey.time, kInfinity, lastKey.value);
        return lastKey.value;
    }
    if (t < firstKey.time)
    {
        SetConstantCache(m_ClampCache, t - 1000.0f, firstKey.time, firstKey.value);
        return firstKey.value;
    }

    std::pair<int, int> segment = FindSegment(m_ClampCache, t);
    CalculateCacheData(m_ClampCache, segment.first, segment.second, 0.0f);
    return m_ClampCache.Evaluate(t);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t)
{
    if constexpr (ComponentCount<T>() == 1)
        return EvaluateWrapped(t);
    else
        return EvaluateClamped(t);
}

// Computes the same cubic directly from the Hermite basis, reading the cache just for its search
// hint.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    if (m_Curve.empty())
        return CurveZero<T>();
    if (m_Curve.size() == 1)
        return m_Curve.front().value;

    const float wrapped = WrapTimeIntoRange(t);
    std::pair<int, int> segment = FindSegment(m_Cache, wrapped);
    const KeyframeType& l = m_Curve[segment.first];
    const KeyframeType& r = m_Curve[segment.second];
    const float dx = r.time - l.time;
    // Zero dx arises when both indices name the last key, and it must be caught before the
    // division. Here one infinite component holds the whole value, whereas CalculateCacheData can
    // hold single components of a vector.
    if (dx == 0.0f || AnyComponentInfinite(l.outSlope) || AnyComponentInfinite(r.inSlope))
        return l.value;

    const float s = (wrapped - l.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // The basis runs over s from 0 to 1, so slopes per time unit are scaled by the segment length.
    const T m0 = l.outSlope * dx;
    const T m1 = r.inSlope * dx;
    return l.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + m0 * (s3 - 2.0f * s2 + s) + r.value * (3.0f * s2 - 2.0f * s3) + m1 * (s3 - s2);
}

// The template bodies live in this file, so other files can link just the types instantiated here.
// A new value type needs its own pair of lines, a plain run of floats as layout and a CurveZero.
template struct CurveSegmentCache<float>;
template struct CurveSegmentCache<Vector3f>;
template struct CurveSegmentCache<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
