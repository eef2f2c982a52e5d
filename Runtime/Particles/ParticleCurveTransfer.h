/*
 * Carries an AnimationCurve through the transfer functions by way of a temporary vector of
 * four-float keys. ParticleCurveField wraps a reference to the curve: writing copies the curve's
 * keys into the vector first, while reading rebuilds the curve from the vector afterwards. The two
 * SerializeTraits specialisations supply the type names and forward to the field transfers.
 */
#pragma once

// The stored form of a float AnimationCurve inside the particle modules: "m_Curve" (keys of "Keyframe":
// "time", "value", "inSlope", "outSlope"), "m_PreInfinity" and "m_PostInfinity".

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cmath>
#include <vector>

struct ParticleCurveKey
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

template<>
struct SerializeTraits<ParticleCurveKey>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    // Four floats of 4 bytes.
    static constexpr size_t kMinimumSerializedSize = 16;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(ParticleCurveKey& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

struct ParticleCurveField
{
    // Held by reference, so the curve must outlive the field, and reading changes it in place.
    AnimationCurve& curve;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::vector<ParticleCurveKey> keys;
        // A reading pass leaves the vector empty here for the transfer to fill.
        if constexpr (!TransferFunction::IsReading())
            for (const Keyframe& key : curve.m_Curve)
                keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
        transfer.Transfer(keys, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        if constexpr (TransferFunction::IsReading())
        {
            // Evaluation needs keys at finite, strictly increasing times; others are dropped.
            curve.m_Curve.clear();
            for (const ParticleCurveKey& key : keys)
                if (std::isfinite(key.time))
                    curve.AddKey(Keyframe(key.time, key.value, key.inSlope, key.outSlope));
            // m_Curve was cleared directly, so anything cached from the old keys must not be used
            // again.
            curve.InvalidateCache();
        }
    }
};

template<>
struct SerializeTraits<ParticleCurveField>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(ParticleCurveField& field, TransferFunction& transfer) { field.Transfer(transfer); }
};
