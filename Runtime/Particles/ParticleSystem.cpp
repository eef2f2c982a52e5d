/*
 * Runs a particle system's simulation from its modules and hands the resulting bounds to the
 * renderer on the same game object. Each frame BeginUpdateAll prepares every active system on the
 * calling thread and starts one job per system, and SyncAllJobs waits for the jobs and finishes
 * the systems; EndUpdateAll then sends collision messages and retires systems that have run out. A
 * static list of active systems and a few statics about the running jobs tie these calls together,
 * so code that changes what a job reads has to call SyncAllJobs first. Simulate, prewarming and
 * the return from culling run one system forward at once, without jobs. Systems with simple enough
 * settings can take an analytic path there, which stores emission records and computes particles
 * from their age instead of stepping them.
 */
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSorting.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// The active systems; each knows its own index, and removal moves the last system into the hole.
std::vector<ParticleSystem*> s_ActiveSystems;
// Set between the start of the frame's jobs and their finishing.
bool s_JobsInFlight = false;
// The scheduler that the current frame's jobs were submitted to, kept for SyncAllJobs to wait on;
// null when the updates ran inline.
JobScheduler* s_Scheduler = nullptr;
// The delta time the jobs in flight were started with; SyncAllJobs finishes the systems only when
// it reaches kMinFrameDeltaTime.
float s_JobsDeltaTime = 0.0f;
// The group of the systems that cast no rays. It may still be running when
// BeginUpdateAllWithDeltaTime returns, hence the static; -1 means there is nothing to wait for.
JobScheduler::JobGroupID s_PlainGroup = -1;

// Below this a frame's delta time counts as paused: no particle update at all.
constexpr float kMinFrameDeltaTime = 1e-4f;
// The most simulation steps of one update: five minutes of particle time at the longest step.
constexpr int kMaxStepsPerUpdate = 10000;
// The most sub-emissions one system queues in one update.
constexpr uint64_t kMaxQueuedSubEmits = 1024;
// The seed offset of the start-speed factor (the InitialModule's constant).
constexpr uint32_t kStartSpeedSeedOffset = 0x96AA4DE3u;

// The step of immediate runs and of sub-emission catch-up; 0.02 seconds stands in when there is no
// time manager.
float FixedTimestep()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// Equal steps of at most kMaxStepLength covering c seconds.
float StepLengthFor(float c)
{
    if (c <= ParticleSystem::kMaxStepLength)
        return c;
    // Rounding the number of steps up keeps each one within the limit. With a limit of 0.03, c =
    // 0.1 gives ceil(3.33) = 4 steps of 0.025.
    return c / std::ceil(c / ParticleSystem::kMaxStepLength);
}

Vector3f PhysicsGravity()
{
    // Without a physics module there is no gravity.
    IPhysics* physics = GetIPhysics();
    return physics != nullptr ? physics->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Translation(const Matrix4x4f& m)
{
    // The fourth column of the matrix holds the translation.
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}
}

// ---------------------------------------------------------------------------------------------------
// Class registration and life

ParticleSystem::ParticleSystem(MemoryLabel label)
    : Component(label), shapeModule(this), m_Particles(), m_IncomingParticles()
{
}

ParticleSystem::~ParticleSystem()
{
    // A job holds a raw pointer to its system, so the frame's jobs must end before the memory
    // goes. Jobs are started for listed systems only, so an unlisted one need not wait.
    if (IsInActiveList())
    {
        SyncAllJobs();
        // This comes after the wait because finishing a frame walks the list and may still add
        // sub-emitter children to it.
        RemoveFromActiveList();
    }
}

void ParticleSystem::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleSystem::RegisterClass, &ParticleSystem::InitializeClass, nullptr,
                           &ParticleSystem::CleanupClass);
}

void ParticleSystem::RegisterClass()
{
    RegisterClassAfterBase<ParticleSystem, Component>(&ProduceObjectOfClass<ParticleSystem>, false);
}

void ParticleSystem::InitializeClass()
{
    RegisterMessageCallback(kClassID, kDidDeleteMesh, &ParticleSystem::OnMeshDeleted, kClassIDMesh);
    RegisterMessageCallback(kClassID, kDidModifyMesh, &ParticleSystem::OnMeshChanged, kMessageParameterNone);
    // These hooks are the way into the per-frame update: begin, end, and the wait that other code
    // can ask for. CleanupClass takes out the same three.
    gPlayerLoopHooks.ParticleUpdateBegin.Install(&ParticleSystem::BeginUpdateAll);
    gPlayerLoopHooks.ParticleUpdateEnd.Install(&ParticleSystem::EndUpdateAll);
    gSyncParticleJobs.Install(&ParticleSystem::SyncAllJobs);
}

void ParticleSystem::CleanupClass()
{
    // The wait comes before the hooks are removed, since nothing would call it through them
    // afterwards.
    SyncAllJobs();
    gPlayerLoopHooks.ParticleUpdateBegin.Install(nullptr);
    gPlayerLoopHooks.ParticleUpdateEnd.Install(nullptr);
    gSyncParticleJobs.Install(nullptr);
}

// Both change the mesh cache that the frame's particle jobs read: the jobs finish first.
void ParticleSystem::OnMeshDeleted(Object* receiver, int, MessageData&)
{
    SyncAllJobs();
    static_cast<ParticleSystem*>(receiver)->shapeModule.ClearMesh();
}

void ParticleSystem::OnMeshChanged(Object* receiver, int, MessageData&)
{
    SyncAllJobs();
    static_cast<ParticleSystem*>(receiver)->shapeModule.RebuildMeshCache();
}

IMPLEMENT_OBJECT_TRANSFER(ParticleSystem)

template<class TransferFunction>
void ParticleSystem::TransferFields(TransferFunction& transfer)
{
    // One body serves reading and writing, chosen by TransferFunction. The consistency checks
    // stand right after their own transfer and run in both directions; only the block at the end
    // is limited to reading.
    Component::TransferFields(transfer);
    m_Settings.Transfer(transfer);
    m_Settings.CheckConsistency();
    transfer.Transfer(initialModule, "InitialModule");
    initialModule.CheckConsistency();
    transfer.Transfer(shapeModule, "ShapeModule");
    shapeModule.CheckConsistency();
    transfer.Transfer(emissionModule, "EmissionModule");
    emissionModule.CheckConsistency();
    transfer.Transfer(sizeModule, "SizeModule");
    transfer.Transfer(rotationModule, "RotationModule");
    transfer.Transfer(colorModule, "ColorModule");
    transfer.Transfer(uvModule, "UVModule");
    uvModule.CheckConsistency();
    transfer.Transfer(velocityModule, "VelocityModule");
    transfer.Transfer(forceModule, "ForceModule");
    transfer.Transfer(externalForcesModule, "ExternalForcesModule");
    transfer.Transfer(clampVelocityModule, "ClampVelocityModule");
    clampVelocityModule.CheckConsistency();
    transfer.Transfer(sizeBySpeedModule, "SizeBySpeedModule");
    sizeBySpeedModule.CheckConsistency();
    transfer.Transfer(rotationBySpeedModule, "RotationBySpeedModule");
    rotationBySpeedModule.CheckConsistency();
    transfer.Transfer(colorBySpeedModule, "ColorBySpeedModule");
    colorBySpeedModule.CheckConsistency();
    transfer.Transfer(collisionModule, "CollisionModule");
    collisionModule.CheckConsistency();
    transfer.Transfer(subModule, "SubModule");
    if constexpr (TransferFunction::IsReading())
    {
        // CheckProcedural looks at many of the modules, so it has to wait until the last one is
        // read. The analytic path then stays off until PostLoad on an active object, or a restart
        // in Play, clears proceduralInvalid.
        m_State.proceduralAllowed = CheckProcedural();
        m_State.proceduralInvalid = true;
    }
}

void ParticleSystem::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    initialModule.Awake(m_Settings);
    shapeModule.Awake(m_Settings);
    GameObject* gameObject = GetGameObjectPtr();
    // The modules are awake by now in any case, but a default load or an inactive object stops
    // here: no matrices, no playing and no place in the active list.
    if (awakeMode == kDefaultAwakeFromLoad || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        // The matrices must be current before anything plays. PrepareUpdate takes the emitter
        // velocity from the difference to this translation, so a stale one would show up as a
        // sudden jump in the first frame.
        m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        Matrix4x4f::InvertAffine(m_State.localToWorld, m_State.worldToLocal);
    }
    m_State.proceduralInvalid = false;
    if (IsPlayMode() && m_Settings.playOnAwake && awakeMode != kAwakeModeNoPlayOnAwake)
        Play(true);
    // Play lists the system itself; this covers one that already holds particles or is marked as
    // playing although Play was not called here.
    if (GetParticleCount() > 0 || m_State.playing)
        AddToActiveList();
}

// Gives the game object a particle renderer if it has none of that exact class, so that a system
// newly reset has something to draw it.
void ParticleSystem::Reset()
{
    GameObject* gameObject = GetGameObjectPtr();
    // A build without the particle renderer class has nothing to add.
    if (gameObject == nullptr || GetClassInfo(kRendererClassID) == nullptr ||
        gameObject->FindComponentOfExactClass(kRendererClassID) != nullptr)
        return;
    std::string error;
    auto* renderer = static_cast<Renderer*>(AddComponent(*gameObject, kRendererClassID, error));
    if (renderer == nullptr)
    {
        LogDiagnostic(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0);
        return;
    }
    // The new renderer draws with no material until one is given.
    if (renderer->GetMaterialCount() < 1)
        renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(0, PPtr<Material>());
}

// Both flags are set before Clear: emissionStopped makes Clear drop the playing state as well, and
// restartPending makes the next Play begin from the start. Clear then already leaves the active
// list, which makes the last call harmless, as removal does nothing for an unlisted system.
void ParticleSystem::Deactivate(int)
{
    SyncAllJobs();
    m_State.restartPending = true;
    m_State.emissionStopped = true;
    Clear(false);
    RemoveFromActiveList();
}

// Starts or resumes the system. Position in the loop, delay and emission state are reset only when
// restartPending is set, so Play after a pause goes on from where it was. allowPrewarm is false
// when Simulate calls, because Prewarm itself calls Simulate and the two would otherwise recurse
// without end.
void ParticleSystem::Play(bool allowPrewarm)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // A system driven by a parent is marked as playing, but emissionStopped is left as
    // CaptureSubEmitters set it. It therefore emits nothing by itself and lives on the particles
    // its parent's events bring.
    if (m_State.drivenAsSubEmitter)
    {
        if (m_State.playing)
            return;
        m_State.playing = true;
        m_State.restartPending = true;
    }
    else
    {
        m_State.emissionStopped = false;
        m_State.playing = true;
        if (m_State.restartPending)
        {
            // A prewarmed system has no start delay: it is meant to look as if it had been running
            // already.
            if (!m_Settings.prewarm)
                m_State.remainingDelay = m_Settings.startDelay;
            else if (allowPrewarm)
                Prewarm();
            // Prewarm goes through Simulate, which ends with playing off, so it is switched on
            // again here. The loop time of zero also fits a prewarm, whose window ends exactly on
            // a loop boundary.
            m_State.playing = true;
            m_State.loopTime = 0.0f;
            m_State.loopCount = 0;
            m_State.pendingTime = 0.0f;
            m_State.emissionState = EmissionState();
            m_State.proceduralInvalid = false;
        }
        // Still out of view: the system goes back to the culled state with a new cull time and
        // stays unlisted. Its playing flag survives, since emission is not stopped here, and
        // OnBecameVisible catches up from it.
        if (m_State.culled && IsProcedural())
        {
            Cull();
            return;
        }
    }
    AddToActiveList();
}

// Drops the particles, those waiting to be merged and the analytic records. The system keeps
// playing unless its emission has been stopped, in which case nothing more can come and it leaves
// the active list.
void ParticleSystem::Clear(bool finish)
{
    m_Particles.SetParticleCount(0);
    m_IncomingParticles.SetParticleCount(0);
    m_State.emissionRecords.Clear();
    if (m_State.emissionStopped)
    {
        m_State.playing = false;
        RemoveFromActiveList();
    }
    // With no particles the bounds collapse to zero, and FinishUpdate passes them on to the
    // renderer. Callers about to unlist or cull the system leave this out.
    if (finish)
    {
        UpdateBounds(m_Particles);
        FinishUpdate();
    }
}

// Tells whether the settings let a particle's state be computed from its age alone, without
// stepping. It reads settings only; IsProcedural adds the conditions that change at run time.
bool ParticleSystem::CheckProcedural() const
{
    // In world space a particle depends on where the emitter was at its birth, which the emission
    // records do not hold.
    if (!m_Settings.moveWithTransform)
        return false;
    const int16_t lifetimeState = initialModule.startLifetime.minMaxState;
    if (lifetimeState != kMinMaxCurveScalar && lifetimeState != kMinMaxCurveCurve)
        return false;
    // Only the time-driven branch of UpdateSteps writes emission records; emission by distance
    // goes straight to EmitParticles.
    if (emissionModule.m_Type != kEmissionTypeTime)
        return false;
    // RebuildProcedural has no counterpart for these modules, as it handles only rotation,
    // velocity and force besides the start modules.
    if (externalForcesModule.enabled || clampVelocityModule.enabled || rotationBySpeedModule.enabled ||
        collisionModule.enabled || subModule.enabled)
        return false;
    if (rotationModule.enabled && !rotationModule.curve.SupportsProcedural())
        return false;
    if (velocityModule.enabled && !(velocityModule.x.SupportsProcedural() && velocityModule.y.SupportsProcedural() &&
                                    velocityModule.z.SupportsProcedural()))
        return false;
    if (forceModule.enabled && (forceModule.randomizePerFrame || !(forceModule.x.SupportsProcedural() &&
                                                                   forceModule.y.SupportsProcedural() &&
                                                                   forceModule.z.SupportsProcedural())))
        return false;
    return true;
}

// Combines three conditions: the renderer on the object does not stretch particles, the settings
// passed CheckProcedural when they were read, and nothing has since set proceduralInvalid, as
// being used as a sub-emitter does.
bool ParticleSystem::IsProcedural() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        if (auto* renderer = static_cast<const ParticleSystemRenderer*>(gameObject->FindComponentOfExactClass(kRendererClassID)))
            if (renderer->renderMode == ParticleSystemRenderer::kRenderStretched)
                return false;
    return m_State.proceduralAllowed && !m_State.proceduralInvalid;
}

// Copies what the update needs from the renderer before the job starts, so that UpdateBounds finds
// the stretch values without looking up a component from a worker thread.
void ParticleSystem::CaptureRendererSettings()
{
    // The reset comes first so that a system whose renderer was removed or switched to another
    // mode does not keep old stretch values.
    m_RendererStretch = RendererStretch();
    GameObject* gameObject = GetGameObjectPtr();
    auto* renderer = gameObject != nullptr
                         ? static_cast<ParticleSystemRenderer*>(gameObject->FindComponentOfExactClass(kRendererClassID))
                         : nullptr;
    if (renderer == nullptr)
        return;
    if (renderer->renderMode == ParticleSystemRenderer::kRenderStretched)
        m_RendererStretch = RendererStretch{true, renderer->velocityScale, renderer->lengthScale};
    else if (renderer->renderMode == ParticleSystemRenderer::kRenderMesh)
    {
        // Axes must exist before the job starts particles: the shape module gives each its own.
        std::vector<ParticleSystem*> systems;
        // All systems drawn together are covered, and both arrays of each, so that a merge from
        // the incoming array finds the same storage on both sides.
        ParticleSystemRenderer::CollectCombinedSystems(*gameObject, systems);
        for (ParticleSystem* member : systems)
            for (ParticleArrays* storage : {&member->m_Particles, &member->m_IncomingParticles})
                if (!storage->hasRotationAxis)
                    storage->EnableRotationAxis();
    }
}

void ParticleSystem::AddToActiveList()
{
    // The index doubles as the membership flag: negative means unlisted. Adding twice is therefore
    // harmless.
    if (m_ActiveListIndex >= 0)
        return;
    m_ActiveListIndex = static_cast<int32_t>(s_ActiveSystems.size());
    s_ActiveSystems.push_back(this);
}

void ParticleSystem::RemoveFromActiveList()
{
    if (m_ActiveListIndex < 0)
        return;
    // Removal takes constant time but changes the order. Removing B from A, B, C, D gives A, D, C
    // with D now at index 1. If this system is the last one, the line below writes its own index,
    // so the reset to -1 has to come after that.
    const size_t index = static_cast<size_t>(m_ActiveListIndex);
    s_ActiveSystems[index] = s_ActiveSystems.back();
    s_ActiveSystems[index]->m_ActiveListIndex = static_cast<int32_t>(index);
    s_ActiveSystems.pop_back();
    m_ActiveListIndex = -1;
}

// This is the live list, not a copy. Adding or removing a system while walking it changes the size
// and may move the last entry into a slot already visited.
const std::vector<ParticleSystem*>& ParticleSystem::GetActiveList()
{
    return s_ActiveSystems;
}

// ---------------------------------------------------------------------------------------------------
// The simulation of one frame

void ParticleSystem::Update(ParticleArrays& particles, bool fixedStep, bool analytic, int64_t rayBudget, float dt)
{
    // Moves the system forward by dt. The ray budget goes into the state, which is what the
    // collision module is given in each step.
    m_State.rayBudget = rayBudget;
    // c is the frame's particle time, the frame time scaled by the playback speed, with a negative
    // speed counting as zero.
    const float c = std::max(m_Settings.speed, 0.0f) * dt;
    const float step = fixedStep ? FixedTimestep() : StepLengthFor(c);
    // The negated test also catches NaN. A system at speed zero stops here outside fixed-step runs
    // and keeps its old bounds.
    if (!(step >= 1e-5f))
        return;
    if (m_State.playing)
    {
        // Time that does not fill a whole step stays in pendingTime and is used by a later update.
        m_State.pendingTime += c;
        if (emissionModule.m_Type == kEmissionTypeDistance && emissionModule.enabled)
        {
            // Emission by distance happens once per update, not once per step. The end time is the
            // loop time after all pending time: at 4.9 with 0.3 pending and a length of 5, a
            // looping system gets 0.2 and a single-shot one 5.
            float t1 = m_State.loopTime + m_State.pendingTime;
            t1 = m_Settings.looping ? std::fmod(t1, m_Settings.lengthInSec) : std::min(t1, m_Settings.lengthInSec);
            uint64_t total = 0, continuous = 0;
            emissionModule.Emit(m_State.emissionState, m_State.emitterVelocity, m_State.loopTime, t1, c,
                                m_Settings.lengthInSec, total, continuous);
            EmitParticles(particles, continuous, total, t1, c, 0.0f);
        }
        // On the analytic path the steps only age and add emission records. The particles are then
        // computed from these records in one go.
        UpdateSteps(particles, step, analytic, fixedStep);
        if (analytic)
            RebuildProcedural();
    }
    UpdateBounds(particles);
}

void ParticleSystem::UpdateSteps(ParticleArrays& particles, float step, bool analytic, bool fixedStep)
{
    if (m_State.remainingDelay > 0.0f)
    {
        // The delay eats pending time first, and only the excess is simulated. With a delay of 0.5
        // and 0.7 pending, d is -0.2, so the delay ends and 0.2 remains; with 0.2 pending, the
        // delay falls to 0.3 and nothing remains.
        const float d = m_State.remainingDelay - m_State.pendingTime;
        m_State.remainingDelay = std::max(d, 0.0f);
        m_State.pendingTime = std::max(-d, 0.0f);
    }
    const float pending = m_State.pendingTime;
    if (pending < step)
        return;
    // Needed to tell each emission how many steps are still to come. With 0.5 pending and a step
    // of 0.125 there are 4, so the first step passes 3 on to EmitParticles and the last passes 0.
    const float stepCount = std::floor(pending / step);
    for (int k = 0; step <= m_State.pendingTime; ++k)
    {
        // A stored speed may be any size; past this many steps the rest of the frame's time is dropped,
        // so that one frame's update always ends. A fixed-step run (simulating a window at once) takes
        // every step, unless the pending time is so large that a step no longer shrinks it.
        if ((!fixedStep && k == kMaxStepsPerUpdate) || m_State.pendingTime - step == m_State.pendingTime)
        {
            m_State.pendingTime = 0.0f;
            break;
        }
        const float t0 = m_State.loopTime;
        m_State.Tick(step, m_Settings.lengthInSec, m_Settings.looping);
        const float t1 = m_State.loopTime;
        // Both flags are set before the emission below looks at them, so the step that reaches the
        // end emits nothing. The particles already out live on, and EndUpdateAll unlists the
        // system once they are gone.
        if (!m_Settings.looping && t1 >= m_Settings.lengthInSec)
        {
            m_State.restartPending = true;
            m_State.emissionStopped = true;
        }
        // Existing particles or records are moved on before this step's emission. New ones get
        // their own share of the step at birth and would otherwise be aged twice.
        if (analytic)
        {
            for (EmissionRecord& record : m_State.emissionRecords)
                record.age += step;
        }
        else
            UpdateStep(particles, 0, step);
        // Emission by distance was already done in Update for the whole frame.
        if (emissionModule.m_Type != kEmissionTypeDistance && !m_State.emissionStopped)
        {
            uint64_t total = 0, continuous = 0;
            if (emissionModule.enabled)
                emissionModule.Emit(m_State.emissionState, m_State.emitterVelocity, t0, t1, step,
                                    m_Settings.lengthInSec, total, continuous);
            if (analytic)
                RecordEmission(continuous, total, t1, step);
            else
                EmitParticles(particles, continuous, total, t1, step, stepCount - static_cast<float>(k) - 1.0f);
        }
        m_State.pendingTime -= step;
        // Picks up particles that a parent put into the incoming array, so that the next step
        // moves them together with the rest.
        MergeIncoming();
        // The wind of spherical zones is tested against the bounds: keep them current between steps.
        if (!analytic && externalForcesModule.enabled && step <= m_State.pendingTime)
            UpdateBounds(particles);
    }
}

void ParticleSystem::UpdateModules(ParticleArrays& particles, size_t first, size_t end, float step)
{
    // The order matters. As the one-pass branch of UpdateStep shows, the initial module adds
    // gravity and clears the step velocity and the rotation speed, so running it later would wipe
    // out what another module had written there.
    initialModule.Update(particles, first, end, step, m_State.gravity);
    if (rotationModule.enabled)
        rotationModule.Update(particles, first, end);
    if (velocityModule.enabled)
        velocityModule.Update(m_Settings, m_State, particles, first, end);
    if (forceModule.enabled)
        forceModule.Update(m_Settings, m_State, particles, first, end, step);
    if (externalForcesModule.enabled)
        externalForcesModule.Update(m_Settings, m_State, particles, first, end, step);
    if (clampVelocityModule.enabled)
        clampVelocityModule.Update(m_Settings, m_State, particles, first, end);
    if (rotationBySpeedModule.enabled)
        rotationBySpeedModule.Update(particles, first, end);
}

// Has to name the same modules that UpdateModules tests after the initial one. A module missing
// here would be skipped by the one-pass branch of UpdateStep whenever it is the only one enabled.
bool ParticleSystem::HasStepModules() const
{
    return rotationModule.enabled || velocityModule.enabled || forceModule.enabled || externalForcesModule.enabled ||
           clampVelocityModule.enabled || rotationBySpeedModule.enabled;
}

// Moves the particles from first to the end by one step: modules, ageing, deaths and integration,
// then sub-emitters and collision on the survivors.
void ParticleSystem::UpdateStep(ParticleArrays& particles, size_t first, float step)
{
    size_t count = particles.GetParticleCount();
    if (!HasStepModules())
    {
        // Only the initial module updates particles: its per-particle update, the ageing and the
        // integration in one pass. Equivalent to the separate passes because every particle is looked at
        // once, and a particle moved into a slot by a death comes from the part not yet looked at.
        const Vector3f g = m_State.gravity * step;
        // A gravity change shorter than about 1e-4 per step is left out altogether.
        const bool addGravity = SqrMagnitude(g) >= 9.99999905e-9f;
        Vector3f* position = particles.position.Data();
        Vector3f* velocity = particles.velocity.Data();
        Vector3f* stepVelocity = particles.stepVelocity.Data();
        float* remaining = particles.remainingLifetime.Data();
        float* rotationSpeed = particles.hasRotationSpeed ? particles.rotationSpeed.Data() : nullptr;
        for (size_t i = first; i < count;)
        {
            if (addGravity)
                velocity[i] += g;
            // Cleared although this branch does not use it, because the bounds, sub-emission and
            // collision code work with velocity plus step velocity and would see old values.
            stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            if (rotationSpeed != nullptr)
                rotationSpeed[i] = 0.0f;
            remaining[i] -= step;
            // The test is strict: a particle left with exactly zero survives this step and dies in
            // the next one.
            if (remaining[i] < 0.0f)
            {
                // The kill lowers count and fills slot i with another particle, so i must not
                // advance or that particle would miss its step.
                KillParticleWithDeathSubEmitters(m_Settings, m_State, particles, i, count);
                continue;
            }
            position[i] += velocity[i] * step;
            ++i;
        }
        // During the loop only the local count shrinks; the arrays learn the new size here, before
        // sub-emitters and collision run over them.
        particles.SetParticleCount(count);
        if (subModule.enabled)
            SubModule::Update(m_Settings, m_State, particles, first, count, step);
        if (collisionModule.enabled)
            collisionModule.Update(m_Settings, m_State, particles, first, step);
        return;
    }

    UpdateModules(particles, first, count, step);
    // Ageing and integration in one pass: the same as two, because a particle moved into a slot by a
    // death comes from the part not yet looked at.
    {
        Vector3f* position = particles.position.Data();
        const Vector3f* velocity = particles.velocity.Data();
        const Vector3f* stepVelocity = particles.stepVelocity.Data();
        float* remaining = particles.remainingLifetime.Data();
        float* rotation = particles.rotation.Data();
        const float* rotationSpeed = particles.hasRotationSpeed ? particles.rotationSpeed.Data() : nullptr;
        for (size_t i = first; i < count;)
        {
            remaining[i] -= step;
            if (remaining[i] < 0.0f)
            {
                KillParticleWithDeathSubEmitters(m_Settings, m_State, particles, i, count);
                continue;
            }
            // The step velocity moves the particle without becoming part of its lasting velocity,
            // since the initial module clears it in each step.
            position[i] += (velocity[i] + stepVelocity[i]) * step;
            if (rotationSpeed != nullptr)
                rotation[i] += rotationSpeed[i] * step;
            ++i;
        }
        particles.SetParticleCount(count);
    }
    if (subModule.enabled)
        SubModule::Update(m_Settings, m_State, particles, first, count, step);
    if (collisionModule.enabled)
        collisionModule.Update(m_Settings, m_State, particles, first, step);
}

// Adds total new particles at the end of the array, as far as the maximum allows, and starts them.
// The first continuous ones are spread over the step, and the others are born at its end.
void ParticleSystem::EmitParticles(ParticleArrays& particles, uint64_t continuous, uint64_t total, float time,
                                   float step, float remainingSteps)
{
    if (total == 0)
        return;
    const size_t oldCount = particles.GetParticleCount();
    const uint64_t cap = static_cast<uint64_t>(std::max(initialModule.maxNumParticles, 0));
    // With a maximum of 100, 90 particles alive and 30 wanted, the array grows to 100 and ten are
    // started; the other twenty are dropped and not made up for later.
    const size_t newCount = static_cast<size_t>(std::min<uint64_t>(cap, oldCount + total));
    // Particles beyond a lowered cap go with the next emission.
    if (newCount <= oldCount)
    {
        particles.SetParticleCount(newCount);
        return;
    }
    particles.SetParticleCount(newCount);
    Matrix4x4f emitter;
    // Particles that move with the transform are stored in its local space, so their emitter frame
    // is the identity; the others start directly in world space.
    if (m_Settings.moveWithTransform)
        emitter.SetIdentity();
    else
        emitter = m_State.localToWorld;
    StartParticles(particles, m_State.emissionState, emitter, std::min(newCount, oldCount), continuous,
                   m_State.emitterVelocity, step, time, remainingSteps);
}

// Starts the particles from first to the end in the emitter frame given. EmitParticles uses it for
// the system's own emission and EmitFromSubEmitEvent for a parent's, where emitterVelocity is the
// parent particle's velocity.
void ParticleSystem::StartParticles(ParticleArrays& particles, const EmissionState& emission, const Matrix4x4f& emitter,
                                    size_t first, uint64_t continuous, const Vector3f& emitterVelocity, float step,
                                    float time, float extraSteps)
{
    initialModule.Start(m_Settings, particles, emitter, first, time);
    if (shapeModule.enabled)
        shapeModule.Start(m_Settings, m_State, particles, emitter, first, time);

    size_t count = particles.GetParticleCount();
    // Start curves are read at the place within the duration: time 2 of a 5 second system reads
    // them at 0.4.
    const float t = time / m_Settings.lengthInSec;
    const Vector3f inherited = emitterVelocity * initialModule.inheritVelocity;
    for (size_t i = first; i < count; ++i)
    {
        const float speed = initialModule.startSpeed.Evaluate(t, ParticleRandomFactor(particles.seed[i], kStartSpeedSeedOffset));
        // Up to here the velocity holds only the direction given by the start modules. The
        // inherited part is added after the scaling so that the start speed does not multiply it.
        particles.velocity[i] = particles.velocity[i] * speed + inherited;
    }

    // Sub-step catch-up: continuous particle k was born (k + carry) * spacing steps before the step's end.
    for (size_t i = first; i < count;)
    {
        // With a spacing of 0.25 and a carry of 0.5, the first four continuous particles get o =
        // 0.125, 0.375, 0.625 and 0.875, the share of the step they have already lived. Particles
        // beyond the continuous ones keep 0. The index is the slot's, so a particle moved in by a
        // death takes over the slot's birth time.
        const uint64_t k = i - first;
        float o = 0.0f;
        if (k < continuous)
            o = std::clamp((static_cast<float>(k) + emission.carry) * emission.spacing, 0.0f, 1.0f);
        const float age = o * step;
        UpdateModules(particles, i, i + 1, age);
        // The emitter matrix is that of the frame's end, so the particle is moved back to where
        // the emitter was at its birth. At velocity 10, a step of 0.02, o = 0.5 and two steps to
        // come, that is 10 * 2.5 * 0.02 = 0.5 units.
        particles.position[i] -= emitterVelocity * ((o + extraSteps) * step);
        particles.remainingLifetime[i] -= age;
        if (particles.remainingLifetime[i] < 0.0f)
        {
            // A lifetime shorter than the share of the step already lived ends here. Death
            // sub-emitters still fire, and the slot is looked at again because another particle
            // has moved into it.
            KillParticleWithDeathSubEmitters(m_Settings, m_State, particles, i, count);
            continue;
        }
        particles.position[i] += (particles.velocity[i] + particles.stepVelocity[i]) * age;
        if (particles.hasRotationSpeed)
            particles.rotation[i] += particles.rotationSpeed[i] * age;
        if (subModule.enabled)
            SubModule::Update(m_Settings, m_State, particles, i, i + 1, age);
        ++i;
    }
    particles.SetParticleCount(count);
}

// Moves the particles waiting in the incoming array to the end of the main one. The separate array
// lets a parent add particles to a child without resizing the array the child is working on.
void ParticleSystem::MergeIncoming()
{
    const size_t incoming = m_IncomingParticles.GetParticleCount();
    if (incoming == 0)
        return;
    const size_t oldCount = m_Particles.GetParticleCount();
    m_Particles.SetParticleCount(oldCount + incoming);
    m_Particles.AppendFrom(m_IncomingParticles, oldCount, m_IncomingParticles.hasRotationAxis,
                           m_IncomingParticles.birthAccumulatorCount > 0);
    m_IncomingParticles.SetParticleCount(0);
}

// Computes the box that holds all particles with their drawn size. It lies in the particles' own
// space, local or world, and an empty system gets a zero box at the origin.
void ParticleSystem::UpdateBounds(const ParticleArrays& particles)
{
    const size_t count = particles.GetParticleCount();
    if (count == 0)
    {
        m_State.boundsMin = m_State.boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    Vector3f lo, hi;
    if (AnalyticBounds())
        PredictAnalyticBounds(lo, hi);
    else
    {
        SpanParticles(particles, lo, hi);
        if (m_RendererStretch.stretched)
            for (size_t i = 0; i < count; ++i)
            {
                const Vector3f w = particles.velocity[i] + particles.stepVelocity[i];
                const float speedSquared = SqrMagnitude(w);
                // A particle almost at rest has no tail, and the division by its speed below would
                // blow up.
                if (!(speedSquared > 1e-5f))
                    continue;
                // The factor is in seconds of travel. At speed 4 with a velocity scale of 0.1, a
                // length scale of 2 and size 1, it is 0.1 + 2 / 4 = 0.6, so the tail ends 2.4
                // units behind: 0.4 from the speed and 2 from the size.
                const float length =
                    m_RendererStretch.velocityScale + m_RendererStretch.lengthScale * particles.size[i] / std::sqrt(speedSquared);
                const Vector3f tail = particles.position[i] - particles.velocity[i] * length;
                lo = Min(lo, tail);
                hi = Max(hi, tail);
            }
    }
    // Half the diagonal of a unit square is about 0.7071, so this margin holds a quad of the
    // largest start size however it is turned. The size modules scale it by their largest values.
    float margin = 0.71f * initialModule.startSize.FindMinMax().max;
    if (sizeModule.enabled)
        margin *= sizeModule.curve.FindMinMax().max;
    if (sizeBySpeedModule.enabled)
        margin *= sizeBySpeedModule.curve.FindMinMax().max;
    const Vector3f m(margin, margin, margin);
    m_State.boundsMin = lo - m;
    m_State.boundsMax = hi + m;
}

void ParticleSystem::SpanParticles(const ParticleArrays& particles, Vector3f& lo, Vector3f& hi)
{
    const size_t count = particles.GetParticleCount();
    // Four particles (twelve floats, three vectors of four) at a time into running corners held in
    // registers; the lanes are folded at the end.
    typedef float Float4 __attribute__((vector_size(16)));
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Float4 infinity = {kInf, kInf, kInf, kInf};
    Float4 lo0 = infinity, lo1 = infinity, lo2 = infinity;
    Float4 hi0 = -infinity, hi1 = -infinity, hi2 = -infinity;
    // Reads the positions as one run of floats, which requires Vector3f to be three floats without
    // padding. Infinity stays in the corners if there are no particles, so UpdateBounds handles
    // that case before calling.
    const float* values = &particles.position.Data()[0].x;
    const size_t blocks = count / 4;
    for (size_t b = 0; b < blocks; ++b)
    {
        Float4 v0, v1, v2;
        // The copies make no demand on alignment, as the position data need not start on a 16-byte
        // boundary.
        std::memcpy(&v0, values + b * 12, sizeof(v0));
        std::memcpy(&v1, values + b * 12 + 4, sizeof(v1));
        std::memcpy(&v2, values + b * 12 + 8, sizeof(v2));
        // The comparison selects lane by lane. A NaN compares false, so it leaves the running
        // corner as it was.
        lo0 = v0 < lo0 ? v0 : lo0;
        lo1 = v1 < lo1 ? v1 : lo1;
        lo2 = v2 < lo2 ? v2 : lo2;
        hi0 = v0 > hi0 ? v0 : hi0;
        hi1 = v1 > hi1 ? v1 : hi1;
        hi2 = v2 > hi2 ? v2 : hi2;
    }
    // Lane k of the three vectors holds axis (4 * vector + k) % 3.
    const Float4 los[3] = {lo0, lo1, lo2}, his[3] = {hi0, hi1, hi2};
    lo = Vector3f(kInf, kInf, kInf);
    hi = Vector3f(-kInf, -kInf, -kInf);
    // Float 4, for example, sits in lane 0 of the second vector and is the y of the second
    // particle: 4 % 3 = 1.
    for (int k = 0; k < 12; ++k)
    {
        lo[k % 3] = std::min(lo[k % 3], los[k / 4][k % 4]);
        hi[k % 3] = std::max(hi[k % 3], his[k / 4][k % 4]);
    }
    // The particles left over from the blocks of four: with 10 particles, two blocks cover eight
    // and this loop takes the last two.
    for (size_t i = blocks * 4; i < count; ++i)
    {
        const Vector3f& p = particles.position[i];
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
}

void ParticleSystem::PredictAnalyticBounds(Vector3f& lo, Vector3f& hi) const
{
    // What the settings let particles reach over one life: along the emission axis at the start speeds,
    // widened by the shape, gravity and the velocity and force ranges.
    const float L = initialModule.startLifetime.FindMinMax().max;
    const ValueRange speed = initialModule.startSpeed.FindMinMax();
    // A start speed may be negative, so either product can be the lower end and zero, the starting
    // point, is always included. With a life of 2 and speeds from -1 to 3, the box runs from -2 to
    // 6 along z.
    const float shortest = L * speed.min, longest = L * speed.max;
    lo = Vector3f(0.0f, 0.0f, std::min({0.0f, shortest, longest}));
    hi = Vector3f(0.0f, 0.0f, std::max({0.0f, shortest, longest}));
    if (shapeModule.enabled)
    {
        ShapeBounds box{lo, hi};
        shapeModule.GetBoundsContribution(box, m_State.emitterScale, shortest, longest);
        lo = box.min;
        hi = box.max;
    }
    // The distance fallen over the whole life, half g times L squared. Each axis widens on the
    // side gravity pulls to only: with a life of 2 and -9.81 on y, the lower corner drops by 19.62
    // and the upper stays.
    const Vector3f fall = m_State.gravity * (0.5f * L * L);
    for (int axis = 0; axis < 3; ++axis)
    {
        if (fall[axis] > 0.0f)
            hi[axis] += fall[axis];
        else
            lo[axis] += fall[axis];
    }
    if (velocityModule.enabled)
    {
        Vector3f moduleLo, moduleHi;
        velocityModule.GetBounds(moduleLo, moduleHi, m_State.localToWorld, L);
        lo += moduleLo;
        hi += moduleHi;
    }
    if (forceModule.enabled)
    {
        Vector3f moduleLo, moduleHi;
        forceModule.GetBounds(moduleLo, moduleHi, m_State.localToWorld, L);
        lo += moduleLo;
        hi += moduleHi;
    }
}

// ---------------------------------------------------------------------------------------------------
// Sub-emission

void GetParticleWorldPositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemSettings& settings,
                                         const ParticleSystemRuntimeState& state, const ParticleArrays& particles,
                                         size_t index)
{
    // The velocity includes the step velocity, so it is the motion actually seen. Sub-emission
    // needs world values because the child may use a different space from its parent.
    position = particles.position[index];
    velocity = particles.velocity[index] + particles.stepVelocity[index];
    if (settings.moveWithTransform)
    {
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
}

// Lets one parent particle emit for one child, with the particle itself as the moving emitter. It
// works on a snapshot of the child's emission module and on an emission state owned by the caller,
// and returns the number wanted, even if the event is then dropped or cut by the child's maximum.
uint64_t EmitSubParticles(EmissionState& emission, SubEmitterSnapshot& snapshot, const ParticleSystemSettings& settings,
                          ParticleSystemRuntimeState& state, const ParticleArrays& particles, int kind, int subIndex,
                          size_t index, float t0, float dt, float duration)
{
    Vector3f position, velocity;
    GetParticleWorldPositionAndVelocity(position, velocity, settings, state, particles, index);
    const float t1 = std::min(duration, t0 + dt);
    uint64_t total = 0, continuous = 0;
    snapshot.emission.Emit(emission, velocity, t0, t1, dt, duration, total, continuous);
    if (total == 0)
        return 0;
    // A child never takes more than the int32 count of an event; its own cap cuts further.
    const uint64_t kMaxCount = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    SubEmitEvent event{emission.spacing,
                       emission.carry,
                       position,
                       velocity,
                       kind,
                       subIndex,
                       static_cast<int32_t>(std::min(total, kMaxCount)),
                       static_cast<int32_t>(std::min(continuous, kMaxCount)),
                       dt,
                       t1,
                       0.0f};
    // In a job the child may be updating on another thread, so the event is queued for
    // FinishUpdate. The queue stops at the capacity that PrepareUpdate reserved, and events beyond
    // it are only counted. In an immediate run the child is served at once, through its incoming
    // array.
    if (!state.deferSubEmits)
    {
        if (snapshot.system != nullptr)
            ParticleSystem::EmitFromSubEmitEvent(*snapshot.system, event, true);
    }
    else if (state.subEmitEvents.Size() < state.subEmitEventCapacity)
        state.subEmitEvents.PushBack(event);
    else
        ++state.droppedSubEmits;
    return total;
}

void KillParticleWithDeathSubEmitters(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                                      ParticleArrays& particles, size_t index, size_t& count)
{
    std::vector<SubEmitterSnapshot>& deaths = state.deathSubEmitters;
    for (size_t k = 0; k < deaths.size(); ++k)
    {
        // Each death asks the child for what it emits in the first 0.0001 seconds of a one second
        // duration. The state is fresh each time, so no fraction carries over from one dead
        // particle to the next.
        EmissionState fresh;
        EmitSubParticles(fresh, deaths[k], settings, state, particles, kSubEmitterDeath, static_cast<int>(k), index,
                         0.0f, 0.0001f, 1.0f);
    }
    // The kill comes last because it puts another particle into this slot, and the emission above
    // still reads the dying one's position and velocity.
    particles.KillParticle(index, count);
}

// Starts the particles of one event in the child. The emitter frame is placed at the parent
// particle with its z axis along the direction of travel.
void ParticleSystem::EmitFromSubEmitEvent(ParticleSystem& child, const SubEmitEvent& event, bool intoIncoming)
{
    if (event.count <= 0)
        return;
    Vector3f velocity = event.velocity;
    const float speed = Magnitude(velocity);
    // A parent almost at rest has no usable direction; the frame then stays unrotated.
    const Vector3f d = speed > 1e-5f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f frame;
    frame.SetIdentity();
    if (speed > 1e-5f)
    {
        // An up vector that leans away from the direction: for d along z it is y, and for d along
        // y it is z.
        const Vector3f up(0.0f, std::fabs(d.z), 1.0f - std::fabs(d.z));
        Vector3f x = Cross(up, d);
        const float length = Magnitude(x);
        // Up has no x part, so if d is parallel to it, d has none either. The x axis is then a
        // valid perpendicular to take the place of the vanishing cross product.
        x = length > 1e-6f ? x / length : Vector3f(1.0f, 0.0f, 0.0f);
        const Vector3f y = Cross(d, x);
        const Vector3f axes[3] = {x, y, d};
        for (int column = 0; column < 3; ++column)
        {
            frame.Get(0, column) = axes[column].x;
            frame.Get(1, column) = axes[column].y;
            frame.Get(2, column) = axes[column].z;
        }
    }
    frame.Get(0, 3) = event.position.x;
    frame.Get(1, 3) = event.position.y;
    frame.Get(2, 3) = event.position.z;
    // The event is in world space. A child that keeps its particles in local space needs both the
    // frame and the velocity brought into that space.
    if (child.m_Settings.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(child.m_State.worldToLocal, frame, local);
        frame = local;
        velocity = child.m_State.worldToLocal.MultiplyVector3(velocity);
    }
    float time = event.time;
    if (child.m_Settings.looping)
        time = std::fmod(time, child.m_Settings.lengthInSec);

    // Immediate runs write to the incoming array, which the child merges at a point of its own
    // choosing; after the jobs are done the main array can be written directly. The maximum is
    // checked against the chosen array alone.
    ParticleArrays& storage = intoIncoming ? child.m_IncomingParticles : child.m_Particles;
    const size_t oldCount = storage.GetParticleCount();
    const uint64_t cap = static_cast<uint64_t>(std::max(child.initialModule.maxNumParticles, 0));
    const size_t newCount = static_cast<size_t>(std::min<uint64_t>(cap, oldCount + static_cast<uint64_t>(event.count)));
    storage.SetParticleCount(newCount);
    const size_t first = std::min(newCount, oldCount);
    // Spacing and carry come from the event because the parent's emission state has moved on by
    // the time a queued event is delivered.
    EmissionState emission{event.spacing, event.carry};
    child.StartParticles(storage, emission, frame, first, static_cast<uint64_t>(event.continuousCount), velocity,
                         event.step, time, 0.0f);
    // The array was empty, so the child may not be listed. It is set to play with emission
    // stopped: it moves the particles it is given, emits nothing itself, and is unlisted by
    // EndUpdateAll when they are gone.
    if (first == 0)
    {
        GameObject* gameObject = child.GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        {
            child.m_State.playing = true;
            child.m_State.emissionStopped = true;
            child.AddToActiveList();
        }
    }
    // Catches up an event with an age in whole fixed steps: an age of 0.05 at 0.02 takes two. The
    // guard on the step length keeps the loop finite.
    const float fixed = FixedTimestep();
    if (fixed > 1e-4f)
        for (float age = event.age; age >= fixed; age -= fixed)
            child.UpdateStep(storage, first, fixed);
}

// Copies what the job needs of each child, above all its emission module, so that emitting does
// not read a child that is itself being updated. It also marks the children as driven by a parent.
void ParticleSystem::CaptureSubEmitters()
{
    m_State.ClearSubEmitters();
    if (!subModule.enabled)
        return;
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
    {
        ParticleSystem* systems[SubModule::kMaxEmittersPerKind];
        const int n = subModule.GetEmitters(kind, systems);
        for (int i = 0; i < n; ++i)
        {
            ParticleSystem& child = *systems[i];
            SubEmitterSnapshot snapshot;
            snapshot.emission = child.emissionModule;
            if (kind == kSubEmitterBirth)
            {
                // Only birth emission runs along the parent particle's life and needs a delay and
                // a duration. A looping child has no end, which FLT_MAX expresses.
                snapshot.startDelay = child.m_Settings.startDelay;
                snapshot.duration = child.m_Settings.looping ? FLT_MAX : child.m_Settings.lengthInSec;
            }
            snapshot.system = &child;
            m_State.SubEmittersOfKind(kind).push_back(snapshot);
            // From now on the child does not emit by itself, cannot use the analytic path because
            // its particles come from elsewhere, and takes the sub-emitter branch in Play.
            child.m_State.emissionStopped = true;
            child.m_State.proceduralInvalid = true;
            child.m_State.drivenAsSubEmitter = true;
        }
    }
}

// Runs after the jobs, so particles can go straight into the children's main arrays.
void ParticleSystem::DeliverSubEmitEvents()
{
    for (const SubEmitEvent& event : m_State.subEmitEvents)
    {
        if (event.kind < 0 || event.kind >= kSubEmitterKindCount)
            continue;
        ParticleSystem* systems[SubModule::kMaxEmittersPerKind];
        const int n = subModule.GetEmitters(event.kind, systems);
        // The emitters are fetched again rather than taken from the snapshots, so the stored index
        // is checked against the present list and a slot that no longer fits is passed over.
        if (event.emitterIndex >= 0 && event.emitterIndex < n && systems[event.emitterIndex] != nullptr)
            EmitFromSubEmitEvent(*systems[event.emitterIndex], event, false);
    }
    m_State.subEmitEvents.Clear();
}

// Estimates how many times a particle will be stepped in this update, to size the sub-emission
// queue. Deaths are not subtracted, which keeps the guess on the high side.
uint64_t ParticleSystem::EstimateStepParticles(float dt)
{
    const float step = StepLengthFor(std::max(m_Settings.speed, 0.0f) * dt);
    uint64_t d = GetParticleCount();
    if (!(step >= 1e-5f) || dt < step)
        return 5 + d;
    uint64_t e = 0;
    // A fresh state and a copy of the module are used, so the trial emission does not disturb the
    // carry of the real one.
    EmissionState fresh;
    EmissionModule emission = emissionModule;
    float t0 = m_State.loopTime;
    // Beyond the queue's largest capacity the estimate changes nothing.
    const int steps = static_cast<int>(std::min(std::floor(dt / step), static_cast<float>(kMaxQueuedSubEmits)));
    for (int k = 0; k < steps; ++k)
    {
        float t1 = t0 + step;
        t1 = m_Settings.looping ? std::fmod(t1, m_Settings.lengthInSec) : std::min(t1, m_Settings.lengthInSec);
        if (emission.enabled)
        {
            uint64_t total = 0, continuous = 0;
            emission.Emit(fresh, m_State.emitterVelocity, t0, t1, m_Settings.looping ? step : t1 - t0,
                          m_Settings.lengthInSec, total, continuous);
            d += total;
        }
        // Adds up the particles present in each step. Starting from 10 with 2 emitted in each of 3
        // steps, d goes 12, 14, 16 and e reaches 42, so the result is 42 + 5 + 16 = 63.
        e += d;
        t0 = t1;
        if (e >= kMaxQueuedSubEmits)
            break;
    }
    return e + 5 + d;
}

// ---------------------------------------------------------------------------------------------------
// The per-frame update

void ParticleSystem::PrepareUpdate(bool, float dt)
{
    // Does everything the job cannot do for itself: reading components, allocating arrays and
    // taking snapshots. The old translation must be read before the matrix is replaced below, as
    // the emitter velocity is the difference of the two.
    const Vector3f oldTranslation = Translation(m_State.localToWorld);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        Matrix4x4f::InvertAffine(m_State.localToWorld, m_State.worldToLocal);
        const Matrix3x3f rotationAndScale = transform->GetWorldRotationAndScale();
        m_State.emitterScale = Vector3f(rotationAndScale.Get(0, 0), rotationAndScale.Get(1, 1), rotationAndScale.Get(2, 2));
    }
    // Moving 0.5 units in 0.02 seconds gives 25 units per second. In local space the particles
    // already follow the transform, so the velocity is zero. A system that is not playing, or too
    // short a dt, keeps the last value.
    if (m_State.playing && dt > kMinFrameDeltaTime)
        m_State.emitterVelocity = m_Settings.moveWithTransform
                                      ? Vector3f(0.0f, 0.0f, 0.0f)
                                      : (Translation(m_State.localToWorld) - oldTranslation) / dt;
    m_State.gravity = initialModule.GetGravity(m_Settings, m_State, PhysicsGravity());
    MergeIncoming();
    CaptureRendererSettings();
    if (rotationModule.enabled || rotationBySpeedModule.enabled)
    {
        // Both arrays get the optional storage, since particles started in the incoming one are
        // appended to the main one later. Allocating here also means the job finds it ready.
        m_Particles.EnableRotationSpeed();
        m_IncomingParticles.EnableRotationSpeed();
    }
    if (subModule.enabled)
    {
        const int births = subModule.CountEmitters(kSubEmitterBirth);
        if (births > 0)
        {
            m_Particles.AddBirthAccumulators(births);
            m_IncomingParticles.AddBirthAccumulators(births);
        }
    }
    // Children must be captured before the queue is sized, because the number of snapshots enters
    // the capacity.
    CaptureSubEmitters();
    m_State.subEmitEvents.Clear();
    m_State.subEmitEventCapacity = 0;
    if (m_State.deferSubEmits)
    {
        const size_t snapshots = m_State.birthSubEmitters.size() + m_State.collisionSubEmitters.size() +
                                 m_State.deathSubEmitters.size();
        if (snapshots > 0)
        {
            const uint64_t estimate = EstimateStepParticles(dt);
            // The estimate is capped before it is multiplied, so the product cannot overflow. An
            // estimate of 63 with 2 snapshots gives room for 126 events; from 512 on, two
            // snapshots reach the limit of 1024.
            m_State.subEmitEventCapacity = static_cast<size_t>(std::min<uint64_t>(
                kMaxQueuedSubEmits, std::min<uint64_t>(estimate, kMaxQueuedSubEmits) * snapshots));
            m_State.subEmitEvents.Reserve(m_State.subEmitEventCapacity);
        }
    }
    if (collisionModule.enabled)
        collisionModule.BeginFrame(m_Settings, m_State);
    if (externalForcesModule.enabled)
        ExternalForcesModule::BeginFrame(m_Settings, m_State);
}

// The counterpart of PrepareUpdate, run once the particles are moved. Queued events go to the
// children before the queue is cleared, the modules' per-frame data is released, and the renderer
// takes the bounds at the end.
void ParticleSystem::FinishUpdate()
{
    if (!m_State.subEmitEvents.Empty())
        DeliverSubEmitEvents();
    m_State.ClearSubEmitters();
    m_State.subEmitEvents.Clear();
    m_State.subEmitEventCapacity = 0;
    CollisionModule::EndFrame(m_State);
    ExternalForcesModule::EndFrame(m_State);
    MergeIncoming();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        if (auto* renderer = static_cast<ParticleSystemRenderer*>(gameObject->FindComponentOfExactClass(kRendererClassID)))
            renderer->TakeBoundsFrom(*this);
}

// Fills colour, size and sheet position for the particles from first up to end. The stored values
// are copied and the modules work on the copies, so drawing leaves the simulation's own values
// alone.
void ParticleSystem::EvaluateRenderAttributes(const ParticleArrays& particles, ParticleRenderAttributes& attributes,
                                              size_t first, size_t end)
{
    // The range is cut to both the storage and the particles present, and an empty one ends the
    // call.
    end = std::min(end, std::min(attributes.count, static_cast<size_t>(particles.GetParticleCount())));
    if (first >= end)
        return;
    std::copy(particles.color.begin() + first, particles.color.begin() + end, attributes.color.begin() + first);
    std::copy(particles.size.begin() + first, particles.size.begin() + end, attributes.size.begin() + first);
    if (colorModule.enabled)
        colorModule.Evaluate(particles, attributes.color.data(), first, end);
    if (colorBySpeedModule.enabled)
        colorBySpeedModule.Evaluate(particles, attributes.color.data(), first, end);
    if (sizeModule.enabled)
        sizeModule.Evaluate(particles, attributes.size.data(), first, end);
    if (sizeBySpeedModule.enabled)
        sizeBySpeedModule.Evaluate(particles, attributes.size.data(), first, end);
    if (uvModule.enabled)
    {
        // The sheet array is made on first need, for the full count and filled with zeros, so that
        // ranges not evaluated yet hold a valid position.
        if (attributes.sheet.empty())
            attributes.sheet.assign(attributes.count, 0.0f);
        uvModule.Evaluate(particles, attributes.sheet.data(), first, end);
    }
    else if (!attributes.sheet.empty())
        std::fill(attributes.sheet.begin() + first, attributes.sheet.begin() + end, 0.0f);
}

// Counts the particles of all systems drawn together with this one; without a game object there is
// only its own.
uint64_t ParticleSystem::GetCombinedParticleCount()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return GetParticleCount();
    std::vector<ParticleSystem*> systems;
    ParticleSystemRenderer::CollectCombinedSystems(*gameObject, systems);
    uint64_t total = 0;
    for (ParticleSystem* system : systems)
        total += system->GetParticleCount();
    return total;
}

// The entry point for the scheduler, also called directly when a job cannot be submitted. It steps
// the system normally, with the budget and delta time stored in it beforehand.
void* ParticleSystem::UpdateJob(void* userData)
{
    auto& system = *static_cast<ParticleSystem*>(userData);
    system.Update(system.m_Particles, false, false, system.m_RayBudget, system.m_JobDeltaTime);
    return nullptr;
}

bool ParticleSystem::CollidesThisFrame()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && collisionModule.enabled &&
           collisionModule.CollidesWithWorld() && m_CollisionSkipCounter == 0;
}

// Decides how many rays each active system may cast in this frame. Quality 0 gets one per particle
// outside the budget; the other qualities share the budget.
void ParticleSystem::DistributeRaycastBudget(int budget)
{
    std::vector<ParticleSystem*> sharers;
    for (ParticleSystem* system : s_ActiveSystems)
    {
        const uint32_t quality = static_cast<uint32_t>(system->collisionModule.quality);
        if (quality != system->m_CollisionQuality)
        {
            // With quality 2 the counter runs 4, 3, 2, 1, 0 and rays are cast only at 0, which is
            // one frame in five. The other qualities stay at 0 and cast in each frame.
            system->m_CollisionSkipReset = system->m_CollisionSkipCounter = quality == 2 ? 4 : 0;
            system->m_CollisionQuality = quality;
        }
        system->m_RayBudget = 0;
        if (system->CollidesThisFrame())
        {
            const int64_t count = static_cast<int64_t>(std::min<uint64_t>(system->GetParticleCount(), INT32_MAX));
            if (quality == 0)
                system->m_RayBudget = static_cast<int32_t>(count);
            else
                sharers.push_back(system);
        }
    }
    if (!sharers.empty())
    {
        // First an equal share for everyone, then the rest in list order. With a budget of 100 and
        // systems of 10, 50 and 80 particles, the share is 33 and the grants are 10, 33 and 33.
        // The 24 left over give the second system 17 more and the third 7, so they end with 10, 50
        // and 40.
        int64_t remaining = std::max(budget, 0);
        const int64_t share = std::max<int64_t>(remaining / static_cast<int64_t>(sharers.size()), 0);
        for (ParticleSystem* system : sharers)
        {
            const int64_t count = static_cast<int64_t>(std::min<uint64_t>(system->GetParticleCount(), INT32_MAX));
            const int64_t granted = std::min(share, count);
            system->m_RayBudget = static_cast<int32_t>(granted);
            remaining = std::max<int64_t>(remaining - granted, 0);
        }
        for (ParticleSystem* system : sharers)
        {
            const int64_t count = static_cast<int64_t>(std::min<uint64_t>(system->GetParticleCount(), INT32_MAX));
            const int64_t more = std::min(count - system->m_RayBudget, remaining);
            system->m_RayBudget += static_cast<int32_t>(more);
            remaining -= more;
        }
    }
    // The counters move on only after all systems have been asked, as CollidesThisFrame reads
    // them. Systems without collision are counted too.
    for (ParticleSystem* system : s_ActiveSystems)
    {
        if (system->m_CollisionSkipCounter != 0)
            --system->m_CollisionSkipCounter;
        else
            system->m_CollisionSkipCounter = system->m_CollisionSkipReset;
    }
}

void ParticleSystem::BeginUpdateAll()
{
    TimeManager* time = GetTimeManager();
    BeginUpdateAllWithDeltaTime(time != nullptr ? time->GetDeltaTime() : 0.0f, GetJobScheduler());
}

void ParticleSystem::BeginUpdateAllWithDeltaTime(float dt, JobScheduler* scheduler)
{
    // The last frame's jobs were not collected, so they are finished now; preparing a system while
    // its job still runs would change data under it.
    if (s_JobsInFlight)
        SyncAllJobs();
    // A paused frame starts no jobs and leaves the systems untouched. The negated test treats NaN
    // in the same way.
    if (!(dt >= kMinFrameDeltaTime))
        return;
    for (size_t i = 0; i < s_ActiveSystems.size();)
    {
        ParticleSystem& system = *s_ActiveSystems[i];
        GameObject* gameObject = system.GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        {
            // The last system moves into this slot and is looked at next.
            system.RemoveFromActiveList();
            continue;
        }
        // Must be set before PrepareUpdate, which reserves the sub-emission queue only for
        // deferred systems.
        system.m_State.deferSubEmits = true;
        system.PrepareUpdate(false, dt);
        ++i;
    }
    // Set before the first job is submitted, so that from here on any SyncAllJobs really waits and
    // finishes the systems.
    s_JobsInFlight = true;
    s_JobsDeltaTime = dt;
    QualitySettings* quality = GetQualitySettings();
    DistributeRaycastBudget(quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0);

    int raycasting = 0;
    // The groups are opened with the number of jobs they will get, so this count has to use the
    // same condition as the choice of group in the submission loop below.
    for (ParticleSystem* system : s_ActiveSystems)
        if (system->m_RayBudget > 0)
            ++raycasting;
    const int plain = static_cast<int>(s_ActiveSystems.size()) - raycasting;
    s_Scheduler = scheduler;
    JobScheduler::JobGroupID rayGroup = -1;
    s_PlainGroup = -1;
    if (scheduler != nullptr)
    {
        if (raycasting > 0)
            rayGroup = scheduler->BeginGroup(raycasting);
        if (plain > 0)
            s_PlainGroup = scheduler->BeginGroup(plain);
    }
    for (ParticleSystem* system : s_ActiveSystems)
    {
        system->m_JobDeltaTime = dt;
        const JobScheduler::JobGroupID group = system->m_RayBudget >= 1 ? rayGroup : s_PlainGroup;
        // Without a scheduler, or when no group could be had, the update runs here.
        if (scheduler == nullptr || group < 0 || !scheduler->SubmitJob(group, &ParticleSystem::UpdateJob, system, nullptr))
            UpdateJob(system);
    }
    // Jobs that cast rays end before this call returns. The plain ones may run on beside the rest
    // of the frame until SyncAllJobs.
    if (scheduler != nullptr && rayGroup >= 0)
        scheduler->WaitForGroup(rayGroup);
}

// Waits for the frame's jobs and finishes their systems. It costs almost nothing when none are in
// flight, so code about to change something the jobs read can call it freely.
void ParticleSystem::SyncAllJobs()
{
    if (!s_JobsInFlight)
        return;
    if (s_Scheduler != nullptr && s_PlainGroup >= 0)
        s_Scheduler->WaitForGroup(s_PlainGroup);
    s_PlainGroup = -1;
    // Cleared before the systems are finished, so that a call to SyncAllJobs from inside that work
    // returns at once instead of starting over.
    s_JobsInFlight = false;
    if (s_JobsDeltaTime >= kMinFrameDeltaTime)
    {
        // Finishing can add sub-emitter children to the list; those were not updated this frame.
        const size_t listed = s_ActiveSystems.size();
        // The second test guards against a list that has become shorter while systems were being
        // finished.
        for (size_t i = 0; i < listed && i < s_ActiveSystems.size(); ++i)
            s_ActiveSystems[i]->FinishUpdate();
    }
}

// Closes the frame in a fixed order: jobs first, then messages, whose handlers may change systems,
// then the removal of systems that have run out.
void ParticleSystem::EndUpdateAll()
{
    SyncAllJobs();
    SendAllCollisionMessages();
    for (size_t i = 0; i < s_ActiveSystems.size();)
    {
        ParticleSystem& system = *s_ActiveSystems[i];
        system.m_State.deferSubEmits = false;
        // No particles left and no emission to come: a single-shot system past its end or a
        // sub-emitter child between events. One that merely has no particles at the moment still
        // emits and stays.
        if (system.GetParticleCount() == 0 && system.m_State.playing && system.m_State.emissionStopped)
        {
            system.m_State.playing = false;
            // The last system moves into slot i, so the index stays for the next round.
            system.RemoveFromActiveList();
            continue;
        }
        ++i;
    }
}

void ParticleSystem::SendAllCollisionMessages()
{
    // Handlers run scripts that may destroy any system, so the list is walked by instance ID and each
    // system looked up again before its turn.
    std::vector<int> senders;
    for (ParticleSystem* system : s_ActiveSystems)
    {
        GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && system->collisionModule.collisionMessages)
            senders.push_back(system->GetInstanceID());
    }
    for (int id : senders)
    {
        Object* object = FindObjectInRegistry(id);
        // The system may have been destroyed by an earlier handler, in which case its ID finds
        // nothing or an object of another class.
        if (object == nullptr || object->GetCachedClassID() != kClassID)
            continue;
        auto* system = static_cast<ParticleSystem*>(object);
        // The events gathered during the update are swapped to the reading side before the
        // handlers ask for them.
        system->m_Particles.collisionEvents.SwapBuffers();
        CollisionEventStore::SendCollisionMessages(*system);
    }
}

// ---------------------------------------------------------------------------------------------------
// Running forward at once: simulate, prewarm, the analytic path and culling

void ParticleSystem::Simulate(float t, bool restart)
{
    // Never beside this frame's jobs.
    SyncAllJobs();
    float simulateTime = t;
    bool analytic = false;
    if (restart)
    {
        initialModule.ResetSeed(m_Settings);
        shapeModule.ResetSeed(m_Settings);
        // The flags make Clear end the old run, and restartPending makes Play reset the loop. Play
        // gets false because Prewarm is itself a caller of this method.
        m_State.restartPending = true;
        m_State.emissionStopped = true;
        Clear(true);
        Play(false);
        if (m_State.remainingDelay > 0.0f)
        {
            // The start delay comes out of the time asked for: t = 3 with a delay of 1 simulates
            // 2, and t = 0.5 with a delay of 2 simulates nothing and leaves 1.5 of the delay.
            const float delay = m_State.remainingDelay;
            m_State.remainingDelay = std::max(delay - t, 0.0f);
            t = std::max(t - delay, 0.0f);
        }
        // From the start, only the part of the time whose particles can still be alive is
        // simulated. If there is none, the system is left empty and stopped.
        if (!ComputeSimulateWindow(t, simulateTime))
        {
            m_State.restartPending = true;
            m_State.emissionStopped = true;
            Clear(true);
            return;
        }
        // Asked only after Play, since its restart is what clears proceduralInvalid.
        analytic = IsProcedural();
    }
    else
        m_State.playing = true;
    UpdateImmediate(simulateTime, analytic);
    m_State.playing = false;
    m_State.restartPending = false;
    RemoveFromActiveList();
}

// One whole update on the calling thread, in fixed steps and without rays. Sub-emission is not
// deferred, because no jobs are running and the children can be written at once.
void ParticleSystem::UpdateImmediate(float time, bool analytic)
{
    m_State.deferSubEmits = false;
    PrepareUpdate(true, time);
    Update(m_Particles, true, analytic, 0, time);
    FinishUpdate();
}

// Simulating to time zero looks pointless, but with prewarm on ComputeSimulateWindow reaches back
// before zero, into the loops that would have gone before. That makes sense for looping systems
// only.
void ParticleSystem::Prewarm()
{
    if (m_Settings.prewarm && m_Settings.looping)
        Simulate(0.0f, true);
}

// Particles older than the longest lifetime L are gone at time t, so only the last L seconds need
// simulating. This sets the loop time and emission carry at the start of that window and gives its
// length. With duration 5, L = 3 and t = 12, the window starts at 9, which is loop time 4, and
// lasts 3.
bool ParticleSystem::ComputeSimulateWindow(float t, float& simulateTime)
{
    const float f = FixedTimestep();
    if (!(f > 0.0f))
        return false;
    const float D = m_Settings.lengthInSec;
    const float L0 = initialModule.startLifetime.FindMinMax().max;
    // A single-shot system whose last particle has died by t has nothing to show: duration 5 and
    // lifetime 3 are over at 8.
    if (!m_Settings.looping && L0 + D < t)
        return false;
    float L = L0;
    if (subModule.enabled)
        L = std::max(L0, GetSubEmitterLifetime(L0));
    // The part of t that does not fill a fixed step is added to the window, so that the time
    // before it is a whole number of steps, apart from what the lifetime contributes.
    const float r = std::fmod(t, f);
    const float s = t - L - r;
    float T = r + L;
    float w = 0.0f, W = 0.0f, sign = 1.0f;
    // Without prewarm there is nothing before the start, so the window is no longer than t: at t =
    // 1 with L = 3 it is 1 second from loop time zero.
    if (!m_Settings.prewarm)
        T = std::min(T, t);
    if (m_Settings.prewarm || s >= 0.0f)
    {
        sign = s < 0.0f ? -1.0f : 1.0f;
        W = std::fabs(s);
        // Raised by whole loops until it is not negative.
        w = s;
        if (w < 0.0f)
        {
            // fmod keeps the sign, so a negative rest is raised by one duration: -7 with a
            // duration of 5 gives -2 and then 3. Prewarming to zero with a lifetime of 3 starts at
            // 2 and ends on the loop boundary at 5.
            w = std::fmod(w, D);
            if (w < 0.0f)
                w += D;
        }
    }
    m_State.loopTime = std::fmod(w, D);
    // If adding a step no longer changes the number, the loop below would not advance and never
    // end. Floats near 1,000,000 lie 0.0625 apart, so a step of 0.02 is lost there.
    if (!(w + f != w) || !((w + W) + f != w + W))
    {
        const std::string message = "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' "
                                    "is likely a too large value.";
        LogDiagnostic(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0);
        return false;
    }
    EmissionState emission;
    float carry = 0.0f;
    // This run of the emission makes no particles. Its counts are thrown away and only the carry,
    // the fraction left towards the next particle, is kept.
    if (emissionModule.enabled && w + 1e-4f < w + W)
    {
        const Vector3f still(0.0f, 0.0f, 0.0f);
        // The loop times of u and u + f, wrapped by the duration as u advances (no division per step).
        float t0 = std::fmod(w, D);
        for (float u = w; u + f + 1e-4f < w + W; u += f)
        {
            float t1 = t0 + f;
            if (t1 >= D)
                t1 = std::fmod(t1, D);
            uint64_t total = 0, continuous = 0;
            emissionModule.Emit(emission, still, t0, t1, f, D, total, continuous);
            t0 = t1;
        }
        carry = emission.carry;
    }
    // For a window that reaches back before zero the carry is mirrored: 0.3 becomes 0.7, plus the
    // small offset.
    m_State.emissionState.carry = (sign > 0.0f ? carry : 1.0f - carry) + 1e-4f;
    simulateTime = T;
    return true;
}

float ParticleSystem::GetSubEmitterLifetime(float x) const
{
    std::vector<const ParticleSystem*> chain{this};
    return SubEmitterLifetimeAlong(x, chain);
}

// Walks the tree of sub-emitters and returns the longest chain of lifetimes, with x the time used
// up so far. A parent of 2, a child of 1 and a grandchild of 3 give 3 and then 6.
float ParticleSystem::SubEmitterLifetimeAlong(float x, std::vector<const ParticleSystem*>& chain) const
{
    float longest = 0.0f;
    ParticleSystem* children[kSubEmitterKindCount * SubModule::kMaxEmittersPerKind];
    const int count = subModule.GetAllEmitters(children);
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystem* child = children[i];
        // A system already on the path is skipped, which ends the recursion when systems name each
        // other in a circle. The path is popped after each child, so one shared by two branches
        // still counts in both.
        if (std::find(chain.begin(), chain.end(), child) != chain.end())
            continue;
        const float y = x + child->initialModule.startLifetime.FindMinMax().max;
        longest = std::max(longest, y);
        // Whether or not the child's own module is on, the systems it names count.
        chain.push_back(child);
        longest = std::max(longest, child->SubEmitterLifetimeAlong(y, chain));
        chain.pop_back();
    }
    return longest;
}

// The analytic path's counterpart of EmitParticles: it notes one step's emission for
// RebuildProcedural to turn into particles.
void ParticleSystem::RecordEmission(uint64_t continuous, uint64_t total, float time, float step)
{
    uint64_t recorded = 0;
    for (const EmissionRecord& record : m_State.emissionRecords)
        recorded += static_cast<uint64_t>(record.count);
    // The maximum is applied to the sum over all records. A record counts in full until all of its
    // particles are dead, because only then is it removed.
    const uint64_t cap = std::min<uint64_t>(static_cast<uint64_t>(std::max(initialModule.maxNumParticles, 0)),
                                            total + recorded);
    if (cap <= recorded)
        return;
    EmissionRecord record;
    record.time = time;
    record.age = 0.0f;
    record.carry = m_State.emissionState.carry;
    // Spacing is a fraction of the step; times the step it becomes seconds, which stay valid
    // whatever the step. 0.25 of a 0.02 step is 0.005.
    record.spacing = m_State.emissionState.spacing * step;
    record.count = static_cast<int32_t>(std::min<uint64_t>(cap - recorded, INT32_MAX));
    record.continuousCount = continuous;
    m_State.emissionRecords.PushBack(record);
}

// Builds the particle array anew from the emission records, each particle placed by formula for
// its present age. Nothing from the previous array is kept.
void ParticleSystem::RebuildProcedural()
{
    ParticleArrays& particles = m_Particles;
    particles.SetParticleCount(0);
    Matrix4x4f emitter;
    // The identity is enough because CheckProcedural admits only systems whose particles live in
    // the transform's local space.
    emitter.SetIdentity();
    const Vector3f g = initialModule.GetGravity(m_Settings, m_State, PhysicsGravity());
    DynamicArray<EmissionRecord>& records = m_State.emissionRecords;
    for (size_t r = 0; r < records.Size();)
    {
        const EmissionRecord record = records[r];
        const size_t first = particles.GetParticleCount();
        initialModule.StartProcedural(m_Settings, m_State, particles, record);
        const size_t count = particles.GetParticleCount();
        if (count == first)
        {
            // Every particle of the record has died: the last record takes its place.
            records[r] = records[records.Size() - 1];
            records.ResizeUninitialized(records.Size() - 1);
            // Without advancing r, since the record moved into this slot has not been looked at
            // yet.
            continue;
        }
        if (shapeModule.enabled)
            shapeModule.Start(m_Settings, m_State, particles, emitter, first, record.time);
        const float t = record.time / m_Settings.lengthInSec;
        for (size_t i = first; i < count; ++i)
        {
            const float speed = initialModule.startSpeed.Evaluate(t, ParticleRandomFactor(particles.seed[i], kStartSpeedSeedOffset));
            particles.velocity[i] = particles.velocity[i] * speed;
            // The age the record and the particle's place in it give (StartProcedural left it as lifetime).
            const float a = particles.startLifetime[i] - particles.remainingLifetime[i];
            // Constant acceleration in closed form, from the starting velocity; the velocity is
            // therefore updated only afterwards. Starting at 10 upwards under gravity -10, a
            // particle aged 1 has risen 10 - 5 = 5 and is at rest.
            particles.position[i] += particles.velocity[i] * a + g * (a * a * 0.5f);
            particles.velocity[i] += g * a;
        }
        ++r;
    }
    if (rotationModule.enabled)
        rotationModule.UpdateProcedural(particles);
    if (velocityModule.enabled)
        velocityModule.UpdateProcedural(m_Settings, m_State, particles);
    if (forceModule.enabled)
        forceModule.UpdateProcedural(m_Settings, m_State, particles);
}

// Drops the particles of a system out of view and notes the time. Clear leaves the playing flag
// alone while emission goes on, which is how OnBecameVisible knows there is something to catch up.
void ParticleSystem::Cull()
{
    if (!IsPlayMode())
        return;
    m_State.culled = true;
    Clear(false);
    TimeManager* time = GetTimeManager();
    m_State.cullTime = time != nullptr ? time->GetCurrentTime() : 0.0;
    RemoveFromActiveList();
}

void ParticleSystem::OnBecameInvisible()
{
    // Only a system on the analytic path is culled, since only there can the missed time be made
    // up cheaply; others go on being simulated out of view.
    if (!m_State.culled && IsProcedural())
        Cull();
}

void ParticleSystem::OnBecameVisible()
{
    if (!m_State.culled)
        return;
    // Cleared before the simulation below, because Play culls an analytic system again while this
    // flag is set.
    m_State.culled = false;
    if (!m_State.playing || m_State.emissionStopped || !IsPlayMode() || !IsProcedural())
        return;
    TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurrentTime() : m_State.cullTime;
    // Loop count and loop time were left alone by the culling, so they still give the system's age
    // at that moment. Culled at time 10 after 2 loops of 5 seconds and 1 more, and seen again at
    // 14, it is simulated to 4 + 10 + 1 = 15.
    const float t = static_cast<float>(now - m_State.cullTime) +
                    static_cast<float>(m_State.loopCount) * m_Settings.lengthInSec + m_State.loopTime;
    Simulate(t, true);
    // Simulate ends paused, so the system has to be set playing and listed again.
    Play(true);
}
