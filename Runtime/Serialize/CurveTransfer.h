#pragma once

// The stored form of a float AnimationCurve as the engine classes keep it: the node "AnimationCurve" with
// "m_Curve" (keys of "Keyframe": "time", "value", "inSlope", "outSlope"), "m_PreInfinity" and
// "m_PostInfinity". A wrapper, so that the curve type itself keeps no storage format of its own.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cmath>
#include <vector>

struct SerializedFloatCurveKey
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

template<>
struct SerializeTraits<SerializedFloatCurveKey>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 16;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(SerializedFloatCurveKey& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

struct SerializedFloatCurve
{
    AnimationCurve& curve;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::vector<SerializedFloatCurveKey> keys;
        if constexpr (!TransferFunction::IsReading())
            for (const Keyframe& key : curve.m_Curve)
                keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
        transfer.Transfer(keys, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        if constexpr (TransferFunction::IsReading())
        {
            // Evaluation needs keys in strictly increasing time: stored keys out of order, at a time
            // already taken, or at no finite time are dropped.
            curve.m_Curve.clear();
            for (const SerializedFloatCurveKey& key : keys)
                if (std::isfinite(key.time))
                    curve.AddKey(Keyframe(key.time, key.value, key.inSlope, key.outSlope));
            curve.InvalidateCache();
        }
    }
};

template<>
struct SerializeTraits<SerializedFloatCurve>
{
    static const char* GetTypeString() { return SerializedFloatCurve::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(SerializedFloatCurve& field, TransferFunction& transfer) { field.Transfer(transfer); }
};
