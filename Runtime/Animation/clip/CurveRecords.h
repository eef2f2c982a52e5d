#pragma once

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/CurveTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

// The keyed curves of an AnimationClip, one record per animated property, in their serialized forms.
// Readers bound every element count by the bytes that one element takes at least in a stream
// (SerializeTraits::kMinimumSerializedSize), so a corrupt count is refused before anything is allocated.

// A clip's curves, in the one stored curve form, with the meta flags the clip's records give their fields.
template<class T>
using ClipSerializedCurve = SerializedCurve<T, 1>;

// A reference to a script asset, serialized as "PPtr<ScriptAsset>".
class ClipScriptReference
{
public:
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    static const char* GetTypeString() { return "PPtr<ScriptAsset>"; }

private:
    int m_InstanceID = 0;
};

template<>
struct SerializeTraits<ClipScriptReference> : ReferenceSerializeTraits<ClipScriptReference>
{
};

// A transform's rotation (Quaternionf) or position or scale (Vector3f) over time.
template<class T>
struct TransformCurve
{
    std::string path;
    AnimationCurveTpl<T> curve;
    // The legacy binding's hash of the curve's target, 0 until it is first bound; never serialized.
    uint32_t hash = 0;
    // After a read: the stored keys the curve could not keep; never serialized.
    int droppedKeys = 0;

    static const char* GetTypeString();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ClipSerializedCurve<T> serialized{curve};
        transfer.Transfer(serialized, "curve");
        if constexpr (TransferFunction::IsReading())
            droppedKeys = serialized.droppedKeys;
        transfer.Transfer(path, "path");
    }
};

typedef TransformCurve<Quaternionf> QuaternionCurve;
typedef TransformCurve<Vector3f> Vector3Curve;

template<>
inline const char* QuaternionCurve::GetTypeString() { return "QuaternionCurve"; }
template<>
inline const char* Vector3Curve::GetTypeString() { return "Vector3Curve"; }

// A float property of a component (or a script's field) over time.
struct FloatCurve
{
    AnimationCurve curve;
    std::string attribute;
    std::string path;
    int classID = 0;
    ClipScriptReference script;
    uint32_t hash = 0;
    // After a read: the stored keys the curve could not keep; never serialized.
    int droppedKeys = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An object-reference value: holds from its time until the next key.
struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

// An object-reference property over time.
struct PPtrCurve
{
    std::vector<PPtrKeyframe> curve;
    std::string attribute;
    std::string path;
    int classID = 0;
    ClipScriptReference script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Count fields and lengths of the empty records.
template<class T> struct SerializeTraits<TransformCurve<T>> : RecordSerializeTraits<TransformCurve<T>, 16, false> {};
template<> struct SerializeTraits<FloatCurve> : RecordSerializeTraits<FloatCurve, 32, true> {};
template<> struct SerializeTraits<PPtrKeyframe> : RecordSerializeTraits<PPtrKeyframe, 12, true> {};
template<> struct SerializeTraits<PPtrCurve> : RecordSerializeTraits<PPtrCurve, 24, true> {};

// ---------------------------------------------------------------------------------------------------


template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    ClipSerializedCurve<float> serialized{curve};
    transfer.Transfer(serialized, "curve");
    if constexpr (TransferFunction::IsReading())
        droppedKeys = serialized.droppedKeys;
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}
