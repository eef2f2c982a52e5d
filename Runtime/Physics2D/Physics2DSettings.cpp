/*
 * Holds the project's 2D physics settings and carries them to where they take effect: gravity into
 * the Box2D world, the solver values into one process-wide tolerance table. The class hooks also
 * start and stop the physics module. Fields are filled by ResetToDefaults or by TransferFields,
 * limited by CheckConsistency, and pushed out by PostLoad or a setter through ApplyGravity and
 * ApplySolverSettings. Changing a field alone does not reach the table or the world; the matching
 * apply method has to follow. Angles are stored in degrees and converted to radians on the way
 * into the table.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace
{
// The single-precision degree that the settings convert with.
constexpr float kSettingsDegToRad = 0.017453292f;
// The general bounds of ClampSetting, in the units of the stored fields. The lower one is above
// zero, so neither zero nor a negative value gets through.
constexpr float kSettingsMinimum = 0.0001f;
constexpr float kSettingsMaximum = 1000000.0f;

// The table's content until a settings object applies its own. Angles are in radians here, so 8
// degrees stands as about 0.1396. Each square must agree with the value before it, as nothing
// recomputes them from this table.
const Physics2DTolerances kStartTolerances = {
    0.01f,                     // polygon radius
    1.0f,                      // velocity threshold
    0.2f,                      // maximum linear correction
    8.0f * kSettingsDegToRad,  // maximum angular correction
    100.0f, 100.0f * 100.0f,   // maximum translation and its square
    157.07964f, 24674.012f,    // maximum rotation (50 pi) and its square
    0.2f, 0.75f,               // Baumgarte factors
    0.5f,                      // time to sleep
    0.01f,                     // linear sleep tolerance
    2.0f * kSettingsDegToRad   // angular sleep tolerance
};

// One copy for the process: whichever settings object ran ApplySolverSettings last has its values
// here.
Physics2DTolerances gPhysics2DTolerances = kStartTolerances;

// Box2D runs every velocity iteration over every contact and joint of the world (and each position
// iteration until the contacts settle), so a stored count in the millions turns one step into a hang.
constexpr int kMaxSolverIterations = 1000;

// Zero and negative counts become 1 without a message; a count of 5000 is reported as an error and
// becomes 1000.
int ClampIterations(int count, const char* name)
{
    if (count <= kMaxSolverIterations)
        return std::max(count, 1);
    const std::string message = FormatToString("Physics2DSettings: %s %d is more than the 2D solver runs; it takes %d.",
                                               name, count, kMaxSolverIterations);
    ReportError(message.c_str(), __LINE__);
    return kMaxSolverIterations;
}

// The settings that the linked Box2D keeps at its own values. A loaded value that differs is reported
// once per setting while the module is up.
struct FixedSolverSetting
{
    const char* name;
    float Physics2DSettings::*field;
    float fixedValue;
};
// One bit for each index passed to WarnAboutFixedSetting, set once its warning is out. The indices
// must therefore differ from each other and stay below 32.
uint32_t gFixedSettingsWarned = 0;

void WarnAboutFixedSetting(int index, const char* name, float value, float fixedValue)
{
    // The margin is relative for large values and absolute for small ones: 0.000008 around 8, but
    // 0.000001 around 0.2. It keeps float rounding in stored data from raising a warning.
    if (std::fabs(value - fixedValue) <= 1e-6f * std::max(1.0f, std::fabs(fixedValue)))
        return;
    if ((gFixedSettingsWarned & (1u << index)) != 0)
        return;
    gFixedSettingsWarned |= 1u << index;
    const std::string message =
        FormatToString("Physics2DSettings: %s %g is not supported by the 2D solver, which keeps %g.", name,
                       static_cast<double>(value), static_cast<double>(fixedValue));
    ReportWarning(message.c_str(), __LINE__);
}

// With the default bounds, -5 becomes 0.0001 and positive infinity becomes 1000000.
float ClampSetting(float value, float minimum = kSettingsMinimum, float maximum = kSettingsMaximum)
{
    // A NaN is not clamped by comparisons; it takes the lower bound.
    if (std::isnan(value))
        return minimum;
    return std::clamp(value, minimum, maximum);
}
}

Physics2DTolerances& GetPhysics2DTolerances() { return gPhysics2DTolerances; }

// Clearing the bits along with the table lets the warnings about unsupported values appear again.
void ResetPhysics2DTolerances()
{
    gPhysics2DTolerances = kStartTolerances;
    gFixedSettingsWarned = 0;
}

Physics2DSettings* GetPhysics2DSettings() { return GetManagerOfClass<Physics2DSettings>(kPhysics2DSettings); }

// Since ResetToDefaults applies the solver settings, merely constructing a settings object
// overwrites the shared tolerance table.
Physics2DSettings::Physics2DSettings(MemoryLabel label) : GlobalGameManager(label)
{
    ResetToDefaults();
}

void Physics2DSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Physics2DSettings::RegisterClass, &Physics2DSettings::InitializeClass, nullptr,
                           &Physics2DSettings::CleanupClass);
}

void Physics2DSettings::RegisterClass()
{
    RegisterClassAfterBase<Physics2DSettings, GlobalGameManager>(&ProduceObjectOfClass<Physics2DSettings>, false);
}

// Whatever is registered with the callback array here has to be taken out again in CleanupClass.
void Physics2DSettings::InitializeClass()
{
    // Data that carries the first name is matched to the second, which is the one TransferFields
    // uses.
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Register(&RecreateWorldIfEmpty);
    CreatePhysics2DModule();
}

void Physics2DSettings::CleanupClass()
{
    // Removed before the module goes down, so the callback cannot ask for a new world afterwards.
    GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Unregister(&RecreateWorldIfEmpty);
    DestroyPhysics2DModule();
}

// Resets the fields and the tolerance table, but leaves the gravity of a running world alone; that
// changes with ApplyGravity.
void Physics2DSettings::ResetToDefaults()
{
    m_Gravity = Physics2DVector(0.0f, -9.81f);
    // Instance ID 0 means no default material, as in SetDefaultMaterial.
    m_DefaultMaterial.SetInstanceID(0);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_RaycastsHitTriggers = true;
    m_RaycastsStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    ApplySolverSettings();
    // Only missing rows are added, with all bits set so that those layers collide with everything.
    // Rows already present keep their bits, so a reset does not bring back ignored pairs.
    if (m_LayerCollisionMatrix.size() < kLayerCount)
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

// Brings loaded or edited values into range. It touches only the fields; the tolerance table
// follows at the next ApplySolverSettings.
void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    SetIterations(m_VelocityIterations, m_PositionIterations);
    m_VelocityThreshold = ClampSetting(m_VelocityThreshold);
    m_MaxLinearCorrection = ClampSetting(m_MaxLinearCorrection);
    m_MaxAngularCorrection = ClampSetting(m_MaxAngularCorrection);
    m_MaxTranslationSpeed = ClampSetting(m_MaxTranslationSpeed);
    m_MaxRotationSpeed = ClampSetting(m_MaxRotationSpeed);
    // This one has a tighter upper bound than the rest: a stored 5 becomes 1.
    m_MinPenetrationForPenalty = ClampSetting(m_MinPenetrationForPenalty, kSettingsMinimum, 1.0f);
    m_BaumgarteScale = ClampSetting(m_BaumgarteScale);
    m_BaumgarteTimeOfImpactScale = ClampSetting(m_BaumgarteTimeOfImpactScale);
    m_TimeToSleep = ClampSetting(m_TimeToSleep);
    m_LinearSleepTolerance = ClampSetting(m_LinearSleepTolerance);
    m_AngularSleepTolerance = ClampSetting(m_AngularSleepTolerance);
}

IMPLEMENT_OBJECT_TRANSFER(Physics2DSettings)

template<class TransferFunction>
void Physics2DSettings::TransferFields(TransferFunction& transfer)
{
    // The strings identify the fields in stored data, so renaming one needs a RegisterFieldRename
    // entry like that in InitializeClass.
    transfer.Transfer(m_Gravity, "m_Gravity", kVectorValueNodeFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The three bools before this need not end on an alignment boundary, so the stream is aligned
    // before the matrix.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    // Decided at compile time: a writing transfer stores the matrix as it is and never resizes it.
    if constexpr (TransferFunction::IsReading())
    {
        // Every layer has an entry: a short matrix lets the missing layers collide with everything.
        if (m_LayerCollisionMatrix.size() < kLayerCount)
            m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    }
}

// Loaded values take effect here. The base class goes first, then gravity and tolerances are
// pushed out.
void Physics2DSettings::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    ApplyGravity();
    ApplySolverSettings();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

// Does nothing while there is no world.
void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Sleeping bodies are not moved by the solver, so new gravity would go unnoticed until
    // something touched them. With zero gravity there is no pull to react to, and sleepers may
    // stay asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Box2D applies gravity to dynamic bodies only, scaled per body, so static and kinematic
        // bodies and those with scale 0 need no waking.
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
    }
}

// Copies the fields without limiting them, so they should have been through ClampSetting before.
// The squares are computed again here to stay in step with their base values.
void Physics2DSettings::ApplySolverSettings()
{
    Physics2DTolerances& t = gPhysics2DTolerances;
    t.polygonRadius = m_MinPenetrationForPenalty;
    t.velocityThreshold = m_VelocityThreshold;
    t.maxLinearCorrection = m_MaxLinearCorrection;
    t.maxAngularCorrection = m_MaxAngularCorrection * kSettingsDegToRad;
    t.maxTranslation = m_MaxTranslationSpeed;
    t.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    // The default of 360 degrees becomes about 6.283 radians, and its square about 39.48.
    t.maxRotation = m_MaxRotationSpeed * kSettingsDegToRad;
    t.maxRotationSquared = t.maxRotation * t.maxRotation;
    t.baumgarte = m_BaumgarteScale;
    t.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    t.timeToSleep = m_TimeToSleep;
    t.linearSleepTolerance = m_LinearSleepTolerance;
    t.angularSleepTolerance = m_AngularSleepTolerance * kSettingsDegToRad;

    // Box2D's own values, which its build keeps whatever is set here.
    WarnAboutFixedSetting(0, "m_MaxLinearCorrection", m_MaxLinearCorrection, b2_maxLinearCorrection);
    // Compared in degrees, the unit of the field, hence the plain 8 here and the 2 for the sleep
    // tolerance below.
    WarnAboutFixedSetting(1, "m_MaxAngularCorrection", m_MaxAngularCorrection, 8.0f);
    WarnAboutFixedSetting(2, "m_BaumgarteScale", m_BaumgarteScale, b2_baumgarte);
    WarnAboutFixedSetting(3, "m_BaumgarteTimeOfImpactScale", m_BaumgarteTimeOfImpactScale, b2_toiBaumgarte);
    WarnAboutFixedSetting(4, "m_TimeToSleep", m_TimeToSleep, b2_timeToSleep);
    WarnAboutFixedSetting(5, "m_LinearSleepTolerance", m_LinearSleepTolerance, b2_linearSleepTolerance);
    WarnAboutFixedSetting(6, "m_AngularSleepTolerance", m_AngularSleepTolerance, 2.0f);
}

// The counts are not part of the tolerance table, so no ApplySolverSettings is needed.
void Physics2DSettings::SetIterations(int velocityIterations, int positionIterations)
{
    m_VelocityIterations = ClampIterations(velocityIterations, "m_VelocityIterations");
    m_PositionIterations = ClampIterations(positionIterations, "m_PositionIterations");
}

// A threshold of 0 is stored as 0.0001.
void Physics2DSettings::SetVelocityThreshold(float threshold)
{
    m_VelocityThreshold = ClampSetting(threshold);
    ApplySolverSettings();
}

// A set bit means that the layers collide, so the answer is true when bit layerB in the row of
// layerA is clear. With a row of 0xFFFFFFF7, layer 3 is ignored.
bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        const std::string message =
            FormatToString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        ReportError(message.c_str(), __LINE__);
        return false;
    }
    // A row that does not exist counts as colliding with everything, matching the value that
    // missing rows are filled with.
    if (static_cast<size_t>(layerA) >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[static_cast<size_t>(layerA)] & (1u << layerB)) == 0;
}

// Layer numbers out of range are dropped without the error that GetIgnoreLayerCollision reports.
void Physics2DSettings::SetIgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
        return;
    // The row is indexed next, so it has to exist first.
    if (m_LayerCollisionMatrix.size() < kLayerCount)
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    uint32_t& entry = m_LayerCollisionMatrix[static_cast<size_t>(layerA)];
    // Ignoring layer 3 turns a row of 0xFFFFFFFF into 0xFFFFFFF7; allowing it again sets the bit
    // back. The other bits of the row are untouched.
    entry = ignore ? (entry & ~(1u << layerB)) : (entry | (1u << layerB));
}

// Looks the material up by its instance ID at each call, so no pointer is held here that could
// outlive it.
PhysicsMaterial2D* Physics2DSettings::GetDefaultMaterial() const
{
    return PPtr<PhysicsMaterial2D>::Resolve(m_DefaultMaterial.GetInstanceID());
}

void Physics2DSettings::SetDefaultMaterial(PhysicsMaterial2D* material)
{
    m_DefaultMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}
