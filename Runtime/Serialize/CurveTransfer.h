#pragma once

// The stored form of a keyed curve (float, Vector3f or Quaternionf values): the node "AnimationCurve"
// with "m_Curve" (keys of "Keyframe": "time", "value", "inSlope", "outSlope"), "m_PreInfinity" and
// "m_PostInfinity". A wrapper, so that the curve type itself keeps no storage format of its own. Every
// owner of a curve reads and writes it through this one form.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cmath>
#include <type_traits>
#include <vector>

template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = sizeof(KeyframeTpl<T>);
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        if constexpr (std::is_same<T, float>::value)
        {
            transfer.Transfer(key.value, "value");
            transfer.Transfer(key.inSlope, "inSlope");
            transfer.Transfer(key.outSlope, "outSlope");
        }
        else
        {
            SerializedVector<T> value{key.value}, inSlope{key.inSlope}, outSlope{key.outSlope};
            transfer.Transfer(value, "value", kVectorValueNodeFlag);
            transfer.Transfer(inSlope, "inSlope", kVectorValueNodeFlag);
            transfer.Transfer(outSlope, "outSlope", kVectorValueNodeFlag);
        }
    }
};

// Gives the curve the stored keys it can evaluate: keys in strictly increasing finite time. Each stored
// key is added in time order as AnimationCurveTpl::AddKey adds it; a key at no finite time, or at a time
// an earlier key already has, is dropped. Answers the number of keys dropped.
template<class T>
int SetStoredCurveKeys(AnimationCurveTpl<T>& curve, const std::vector<KeyframeTpl<T>>& stored)
{
    curve.m_Curve.clear();
    int dropped = 0;
    for (const KeyframeTpl<T>& key : stored)
        if (!std::isfinite(key.time) || curve.AddKey(key) < 0)
            ++dropped;
    curve.InvalidateCache();
    return dropped;
}

// kFieldFlags are the meta flags of the three fields: the animation clip's curve records store theirs
// with 1, the other owners with none. Every curve node, float, vector or rotation, has version 2.
template<class T, int kFieldFlags = 0>
struct SerializedCurve
{
    AnimationCurveTpl<T>& curve;
    // After a read: the stored keys the curve could not keep (see SetStoredCurveKeys).
    int droppedKeys = 0;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (TransferFunction::IsReading())
        {
            std::vector<KeyframeTpl<T>> stored;
            transfer.Transfer(stored, "m_Curve", kFieldFlags);
            transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kFieldFlags);
            transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kFieldFlags);
            droppedKeys = SetStoredCurveKeys(curve, stored);
        }
        else
        {
            transfer.Transfer(curve.m_Curve, "m_Curve", kFieldFlags);
            transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kFieldFlags);
            transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kFieldFlags);
        }
    }
};

using SerializedFloatCurve = SerializedCurve<float>;

template<class T, int kFieldFlags>
struct SerializeTraits<SerializedCurve<T, kFieldFlags>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(SerializedCurve<T, kFieldFlags>& field, TransferFunction& transfer)
    {
        field.Transfer(transfer);
    }
};
