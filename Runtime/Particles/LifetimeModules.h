#pragma once

// The five modules that shape particles over their lives with one or three curves: velocity, rotation
// and size over the age, rotation and size by the speed. Their stored form is complete here; their
// per-step effects join the step loop with the modules' own update operations.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

class VelocityModule : public ParticleSystemModule
{
public:
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    static const char* GetTypeString() { return "VelocityModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
};

// A module of one curve: rotation (angular speed, radians per second) or size (factor) over the age.
template<const char* (*TypeName)()>
class SingleCurveModule : public ParticleSystemModule
{
public:
    MinMaxCurve curve;

    static const char* GetTypeString() { return TypeName(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
    }
};

// A module of one curve over the speed, mapped from "range" onto the curve's time 0..1.
template<const char* (*TypeName)()>
class SpeedCurveModule : public ParticleSystemModule
{
public:
    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};

    static const char* GetTypeString() { return TypeName(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        SerializedVector<Vector2f> rangeField{range};
        transfer.Transfer(rangeField, "range", kVectorValueNodeFlag);
    }
};

inline const char* RotationModuleName() { return "RotationModule"; }
inline const char* SizeModuleName() { return "SizeModule"; }
inline const char* RotationBySpeedModuleName() { return "RotationBySpeedModule"; }
inline const char* SizeBySpeedModuleName() { return "SizeBySpeedModule"; }

using RotationModule = SingleCurveModule<&RotationModuleName>;
using SizeModule = SingleCurveModule<&SizeModuleName>;

class RotationBySpeedModule : public SpeedCurveModule<&RotationBySpeedModuleName>
{
public:
    // Keeps the range at least 0.001 wide by moving its upper end.
    void CheckConsistency()
    {
        if (!(range.y >= range.x + 0.001f))
            range.y = range.x + 0.001f;
    }
};

class SizeBySpeedModule : public SpeedCurveModule<&SizeBySpeedModuleName>
{
public:
    // Keeps the range at least 0.001 wide by moving its lower end.
    void CheckConsistency()
    {
        if (!(range.x <= range.y - 0.001f))
            range.x = range.y - 0.001f;
    }
};

template<> struct SerializeTraits<VelocityModule> : RecordSerializeTraits<VelocityModule, 4, false> {};
template<> struct SerializeTraits<RotationModule> : RecordSerializeTraits<RotationModule, 4, false> {};
template<> struct SerializeTraits<SizeModule> : RecordSerializeTraits<SizeModule, 4, false> {};
template<> struct SerializeTraits<RotationBySpeedModule> : RecordSerializeTraits<RotationBySpeedModule, 4, false> {};
template<> struct SerializeTraits<SizeBySpeedModule> : RecordSerializeTraits<SizeBySpeedModule, 4, false> {};
