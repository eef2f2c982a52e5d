/*
 * Converts a rotation curve to a compact stored form and back. Compression splits the keys into
 * three bit-packed vectors that share the key order: time steps, values and slopes. Decompression
 * checks that the counts of the three agree before it unpacks anything, because the loop that
 * rebuilds the keys indexes all of them by the same key number.
 */
#include "Runtime/Animation/clip/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int kSlopeBitSize = 6;
}

void CompressedAnimationCurve::PackKeyTimes(const std::vector<KeyframeTpl<Quaternionf>>& keys)
{
    const uint32_t count = static_cast<uint32_t>(keys.size());
    float base = 0.0f;
    // The base starts at 0, so only negative times move it. A curve whose first key is at 0.5
    // keeps that lead-in as a first step of 50.
    for (const KeyframeTpl<Quaternionf>& key : keys)
        base = std::min(base, key.time);
    std::vector<uint32_t> times(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t hundredths = SaturatingFloatToUInt32((keys[i].time - base) * 100.0f);
        // Times 0, 0.5 and 1.25 become 0, 50 and 125 hundredths and are stored as 0, 50 and 75.
        // The subtraction is unsigned, so it wraps where a time goes backwards.
        times[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.Pack(times.data(), count);
}

void CompressedAnimationCurve::UnpackKeyTimes(std::vector<KeyframeTpl<Quaternionf>>& keys) const
{
    const std::vector<uint32_t> times = m_Times.Unpack();
    uint32_t hundredths = 0;
    for (size_t i = 0; i < keys.size() && i < times.size(); ++i)
    {
        // Undoes the differences by a running sum: 0, 50, 75 give 0, 50, 125 and so 0, 0.5 and
        // 1.25 seconds.
        hundredths += times[i];
        keys[i].time = static_cast<float>(0.01 * hundredths);
    }
}

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& source)
{
    const std::vector<KeyframeTpl<Quaternionf>>& keys = source.curve.m_Curve;
    const uint32_t count = static_cast<uint32_t>(keys.size());
    PackKeyTimes(keys);

    std::vector<Quaternionf> values(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = keys[i].value;
    m_Values.Pack(values.data(), count);

    auto same = [](const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    // An exact comparison: a NaN slope equals nothing and so forces the longer form. An empty
    // curve counts as equal and stores no slopes.
    const bool outSlopesEqual =
        std::all_of(keys.begin(), keys.end(), [&](const KeyframeTpl<Quaternionf>& key) { return same(key.inSlope, key.outSlope); });
    std::vector<float> slopes;
    slopes.reserve(static_cast<size_t>(count) * (outSlopesEqual ? 4 : 8));
    // All in-slopes come first, then all out-slopes, not pairs per key: with three keys the
    // out-slopes start at float 12.
    for (const KeyframeTpl<Quaternionf>& key : keys)
        slopes.insert(slopes.end(), {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w});
    if (!outSlopesEqual)
    {
        for (const KeyframeTpl<Quaternionf>& key : keys)
            slopes.insert(slopes.end(), {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w});
    }
    m_Slopes.Pack(slopes.data(), static_cast<uint32_t>(slopes.size()), kSlopeBitSize);

    m_PreInfinity = source.curve.m_PreInfinity;
    m_PostInfinity = source.curve.m_PostInfinity;
    m_Path = source.path;
}

bool CompressedAnimationCurve::IsConsistent() const
{
    // Held in 64 bits so that the products with 4 and 8 below cannot wrap round and match a small
    // slope count.
    const uint64_t keyCount = m_Values.m_NumItems;
    return m_Times.m_NumItems == keyCount && m_Times.m_BitSize <= 32 && m_Times.HoldsItems() && m_Values.HoldsItems() &&
           (m_Slopes.m_NumItems == keyCount * 4 || m_Slopes.m_NumItems == keyCount * 8) && m_Slopes.HoldsItems();
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& target) const
{
    target.path = m_Path;
    target.curve.m_PreInfinity = m_PreInfinity;
    target.curve.m_PostInfinity = m_PostInfinity;
    std::vector<KeyframeTpl<Quaternionf>>& keys = target.curve.m_Curve;
    keys.clear();
    target.curve.InvalidateCache();
    if (!IsConsistent())
        return false;

    const std::vector<Quaternionf> values = m_Values.Unpack();
    const std::vector<float> slopes = m_Slopes.Unpack();
    const size_t count = values.size();
    // Without stored out-slopes the start is 0, so both pointers below read the in-slopes. Two
    // keys with 8 floats give 0, with 16 floats 8.
    const size_t outSlopeStart = slopes.size() == count * 8 ? count * 4 : 0;
    keys.resize(count);
    UnpackKeyTimes(keys);
    for (size_t i = 0; i < count; ++i)
    {
        keys[i].value = values[i];
        const float* in = &slopes[4 * i];
        const float* out = &slopes[outSlopeStart + 4 * i];
        keys[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[i].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    target.curve.InvalidateCache();
    return true;
}
