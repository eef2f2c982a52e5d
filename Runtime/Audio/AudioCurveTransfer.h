#pragma once

// How the audio source's curves are stored: an "AnimationCurve" of "Keyframe" elements (time, value,
// in slope, out slope) followed by the pre- and post-infinity wrap modes.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<>
struct SerializeTraits<Keyframe>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 16;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(Keyframe& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

template<>
struct SerializeTraits<AnimationCurve>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(AnimationCurve& curve, TransferFunction& transfer)
    {
        transfer.Transfer(curve.m_Curve, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        if constexpr (TransferFunction::IsReading())
        {
            // Keys must be in strictly increasing time for evaluation; stored keys out of order are dropped.
            AnimationCurve::KeyframeContainer keys;
            keys.swap(curve.m_Curve);
            for (const Keyframe& key : keys)
                if (std::isfinite(key.time))
                    curve.AddKey(key);
            curve.InvalidateCache();
        }
    }
};
