#pragma once

// The global manager of slot 16: the project's 2D physics settings. Gravity, solver iterations and
// tolerances, the layer collision matrix, how queries treat triggers and whether a script's change
// stops the remaining messages of a report. Its class hooks bring the 2D world up and down. Main
// thread only.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>
#include <cstdint>
#include <vector>

class PhysicsMaterial2D;

// A 2D vector stored as "Vector2f" (x, y).
struct Physics2DVector : Vector2f
{
    Physics2DVector() : Vector2f(0.0f, 0.0f) {}
    Physics2DVector(float inX, float inY) : Vector2f(inX, inY) {}
    Physics2DVector(const Vector2f& v) : Vector2f(v) {}
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

template<>
struct SerializeTraits<Physics2DVector> : RecordSerializeTraits<Physics2DVector, 8, false> {};

inline bool IsFinite2D(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A reference to a 2D material, stored under the material's type name.
class PhysicsMaterial2DReference : public PPtr<Object>
{
public:
    static const char* GetTypeString() { return "PPtr<PhysicsMaterial2D>"; }
};

template<>
struct SerializeTraits<PhysicsMaterial2DReference> : ReferenceSerializeTraits<PhysicsMaterial2DReference> {};

// The solver values the 2D world reads while it steps and the colliders read when they build shapes.
// Angles in radians. The Box2D build links its tolerances in as constants: the world applies the
// polygon radius (to every shape the colliders build), the velocity threshold (per contact, before
// the solver runs) and the translation and rotation limits (by scaling body velocities before each
// step, under Box2D's own per-step ceiling). The corrections, both Baumgarte factors, the time to sleep
// and the sleep tolerances stay at Box2D's values; they are kept here for the record.
struct Physics2DTolerances
{
    float polygonRadius;
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
    float baumgarte;
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};

// The values in force; before any settings are applied, the settings' defaults (the maximum rotation
// starts at 50 pi).
Physics2DTolerances& GetPhysics2DTolerances();
// Back to the start values, and the warnings about fixed settings may come again (the module going down).
void ResetPhysics2DTolerances();

class Physics2DSettings : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(Physics2DSettings)
    static constexpr int kLayerCount = 32;

    explicit Physics2DSettings(MemoryLabel label);
    ~Physics2DSettings() override {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    void CheckConsistency() override;
    void PostLoad(int awakeMode) override;

    // Registers the class with the world's start-up and shutdown as its initialise and clean-up hooks.
    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // The world's gravity; a gravity other than (0, 0) also wakes every dynamic body whose gravity
    // scale is not 0.
    void ApplyGravity();
    void ApplySolverSettings();
    // True when bit b of entry a is clear; layers outside 0-31 are reported and count as colliding.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void SetIgnoreLayerCollision(int layerA, int layerB, bool ignore);

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    // The default material when the reference names a loaded one; null otherwise.
    PhysicsMaterial2D* GetDefaultMaterial() const;
    void SetDefaultMaterial(PhysicsMaterial2D* material);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    // Each count from 1 to 1000; a larger one is reported and taken as 1000.
    void SetIterations(int velocityIterations, int positionIterations);
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float threshold);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    bool GetRaycastsStartInColliders() const { return m_RaycastsStartInColliders; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    void SetRaycastsStartInColliders(bool start) { m_RaycastsStartInColliders = start; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool stops) { m_ChangeStopsCallbacks = stops; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

private:
    Physics2DVector m_Gravity;
    PhysicsMaterial2DReference m_DefaultMaterial;
    int m_VelocityIterations;
    int m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_RaycastsHitTriggers;
    bool m_RaycastsStartInColliders;
    bool m_ChangeStopsCallbacks;
    std::vector<uint32_t> m_LayerCollisionMatrix;
};

// Null while the global managers are not loaded.
Physics2DSettings* GetPhysics2DSettings();
