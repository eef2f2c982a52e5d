#pragma once

// The five modules that shape particles over their lives with one or three curves: velocity, rotation
// and size over the age, rotation and size by the speed. Velocity and rotation run in the step loop (and
// have closed forms for the analytic path); the size modules only scale the sizes handed to the renderer.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;
struct ParticleSystemRuntimeState;
struct ParticleSystemSettings;

class VelocityModule : public ParticleSystemModule
{
public:
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    static const char* GetTypeString() { return "VelocityModule"; }

    // Adds the velocity over the age to stepVelocity of [first, end).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t first, size_t end);
    // Analytic path: the integrated velocity to every position, the velocity at the age to stepVelocity.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleArrays& particles);
    // The box of the displacement over a life of at most longestLifetime, in particle space.
    void GetBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& localToWorld, float longestLifetime) const;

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

class RotationModule : public SingleCurveModule<&RotationModuleName>
{
public:
    enum : uint32_t { kRandomSeedOffset = 1793934638u };
    // Adds the angular speed over the age to rotationSpeed; nothing for particles without that array.
    void Update(ParticleArrays& particles, size_t first, size_t end);
    // Analytic path: the integrated angular speed to every rotation.
    void UpdateProcedural(ParticleArrays& particles) const;
};

class SizeModule : public SingleCurveModule<&SizeModuleName>
{
public:
    enum : uint32_t { kRandomSeedOffset = 0u - 1926462415u };
    // Multiplies sizes[i] of [first, end) by the curve over the age, never below 0.
    void Evaluate(const ParticleArrays& particles, float* sizes, size_t first, size_t end);
};

class RotationBySpeedModule : public SpeedCurveModule<&RotationBySpeedModuleName>
{
public:
    enum : uint32_t { kRandomSeedOffset = 0u - 557535583u };
    // Adds the angular speed at each particle's speed to rotationSpeed.
    void Update(ParticleArrays& particles, size_t first, size_t end);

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
    enum : uint32_t { kRandomSeedOffset = 0u - 209354897u };
    // Multiplies sizes[i] of [first, end) by the curve at each particle's speed, never below 0.
    void Evaluate(const ParticleArrays& particles, float* sizes, size_t first, size_t end);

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
