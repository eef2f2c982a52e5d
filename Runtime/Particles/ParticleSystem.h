#pragma once

// The component that simulates one particle effect: its serialized settings and sixteen modules, its
// particle storages, its run-time state, when it plays, and its part in the per-frame particle update
// (a list of active systems that the player loop walks; each listed system is updated on a job).

#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ColorModules.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ForceModules.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/LifetimeModules.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Particles/SubModule.h"
#include "Runtime/Particles/UVModule.h"
#include "Runtime/Player/Component.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class JobScheduler;
struct ParticleRenderAttributes;

class ParticleSystem : public Component
{
public:
    VORNA_ENGINE_CLASS(ParticleSystem)
    // The class ID of the renderer that Reset gives the game object.
    static constexpr int kRendererClassID = kClassIDParticleSystemRenderer;
    // Steps are at most this long, so that long frames stay stable.
    static constexpr float kMaxStepLength = 0.03f;
    // The after-load mode that starts a system without playing it on awake.
    static constexpr int kAwakeModeNoPlayOnAwake = 16;

    explicit ParticleSystem(MemoryLabel label);
    ~ParticleSystem() override;

    void PostLoad(int awakeMode) override;
    void ResetFromContext() override { Reset(); }
    int GetClassID() const override { return kClassID; }
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Starts or resumes playing; a looping system with "prewarm" starts as if it had run one lifetime.
    void Play(bool allowPrewarm = true);
    // Runs the system forward by t at once (from a fresh start with restart), then leaves it not playing
    // and out of the active list. Systems that allow it take the analytic path. Main thread.
    void Simulate(float t, bool restart);
    void Prewarm();
    // The time to simulate for t, with the loop time and the emission carry it starts from; false when
    // nothing would be left (or the window cannot be stepped in float precision, reported).
    bool ComputeSimulateWindow(float t, float& simulateTime);
    // The longest x plus start lifetime along the chains of sub-emitter systems.
    float GetSubEmitterLifetime(float x) const;
    // Analytic path: appends a record of one step's emission, cut at the particle cap.
    void RecordEmission(uint64_t continuous, uint64_t total, float time, float step);
    // Analytic path: builds the particles in their final state from the records.
    void RebuildProcedural();
    // An invisible system on the analytic path stops simulating; made visible, it catches up at once.
    // The renderer tells; it checks its own registration in the renderer scene before OnBecameInvisible.
    void Cull();
    void OnBecameVisible();
    void OnBecameInvisible();
    bool IsCulled() const { return m_State.culled; }
    // Empties both storages; a system whose emission is stopped also stops playing and leaves the active
    // list; with finish, also recomputes the (empty) bounds and runs the end-of-update step.
    void Clear(bool finish);
    // Gives the game object a particle renderer when it has none.
    void Reset();
    uint64_t GetParticleCount() const { return m_Particles.GetParticleCount(); }
    // Fills the colour, size and (with the sheet module on) sheet position of particles [first, end) from
    // their stored values and this system's modules; the sheet array is made on first use, and zeroed
    // over the range when this system has no sheet but an earlier one of the same draw had.
    void EvaluateRenderAttributes(const ParticleArrays& particles, ParticleRenderAttributes& attributes, size_t first,
                                  size_t end);
    // The particles of this system and of the renderer-less systems below it, which its renderer also draws.
    uint64_t GetCombinedParticleCount();
    bool CheckProcedural() const;
    // False while the renderer draws stretched billboards (their streaks need the real velocities).
    // Main thread: it looks at the renderer.
    bool IsProcedural() const;
    void AddToActiveList();
    void RemoveFromActiveList();
    bool IsInActiveList() const { return m_ActiveListIndex >= 0; }

    // The simulation of one frame (step loop, emission, bounds). The analytic form only records the
    // emissions of its steps and then builds the particles from the records.
    void Update(ParticleArrays& particles, bool fixedStep, bool analytic, int64_t rayBudget, float dt);
    // One simulation step of length step over [first, count) of particles.
    void UpdateStep(ParticleArrays& particles, size_t first, float step);
    // Appends total particles (the first continuous of them spread over the step) and starts them.
    void EmitParticles(ParticleArrays& particles, uint64_t continuous, uint64_t total, float time, float step,
                       float remainingSteps);
    void StartParticles(ParticleArrays& particles, const EmissionState& emission, const Matrix4x4f& emitter,
                        size_t first, uint64_t continuous, const Vector3f& emitterVelocity, float step, float time,
                        float extraSteps);
    void MergeIncoming();
    void UpdateBounds(const ParticleArrays& particles);

    // The per-frame update of every listed system: preparation and jobs, then finishing and clean-up.
    // BeginUpdateAll reads the time manager and runs the jobs on the process-wide scheduler; the
    // WithDeltaTime form takes both (a null scheduler updates every system on the calling thread).
    static void BeginUpdateAll();
    static void BeginUpdateAllWithDeltaTime(float dt, JobScheduler* scheduler);
    static void EndUpdateAll();
    // Swaps the collision events of every listed system that sends collision messages and sends them.
    static void SendAllCollisionMessages();
    // Waits for the frame's particle jobs and finishes every listed system. Main thread.
    static void SyncAllJobs();
    static void DistributeRaycastBudget(int budget);
    static const std::vector<ParticleSystem*>& GetActiveList();
    void PrepareUpdate(bool fixedStep, float dt);
    void FinishUpdate();
    // Whether this system collides with the world this frame.
    bool CollidesThisFrame();
    // Particles the coming update is expected to emit, for sizing the sub-emission queue.
    uint64_t EstimateStepParticles(float dt);

    // Hands one sub-emission to child: its incoming storage (merged at its next merge point) or its
    // main storage.
    static void EmitFromSubEmitEvent(ParticleSystem& child, const SubEmitEvent& event, bool intoIncoming);
    void DeliverSubEmitEvents();

    ParticleSystemSettings& GetSettings() { return m_Settings; }
    ParticleSystemRuntimeState& GetState() { return m_State; }
    ParticleArrays& GetParticles() { return m_Particles; }
    ParticleArrays& GetIncomingParticles() { return m_IncomingParticles; }

    InitialModule initialModule;
    ShapeModule shapeModule;
    EmissionModule emissionModule;
    SizeModule sizeModule;
    RotationModule rotationModule;
    ColorModule colorModule;
    UVModule uvModule;
    VelocityModule velocityModule;
    ForceModule forceModule;
    ExternalForcesModule externalForcesModule;
    ClampVelocityModule clampVelocityModule;
    SizeBySpeedModule sizeBySpeedModule;
    RotationBySpeedModule rotationBySpeedModule;
    ColorBySpeedModule colorBySpeedModule;
    CollisionModule collisionModule;
    SubModule subModule;

    float m_JobDeltaTime = 1.0f;
    uint32_t m_CollisionQuality = 0;
    int32_t m_CollisionSkipReset = 0;
    int32_t m_CollisionSkipCounter = 0;
    int32_t m_RayBudget = 0;

private:
    void UpdateSteps(ParticleArrays& particles, float step, bool analytic, bool fixedStep);
    void UpdateImmediate(float time, bool analytic);
    // The box of every particle position; the box the settings predict for the analytic path.
    static void SpanParticles(const ParticleArrays& particles, Vector3f& lo, Vector3f& hi);
    void PredictAnalyticBounds(Vector3f& lo, Vector3f& hi) const;
    float SubEmitterLifetimeAlong(float x, std::vector<const ParticleSystem*>& chain) const;
    // Whether a module besides the initial one changes particles in each step.
    bool HasStepModules() const;
    // The per-step module updates over [first, end).
    void UpdateModules(ParticleArrays& particles, size_t first, size_t end, float step);
    void CaptureSubEmitters();
    // What the bounds need of the renderer, taken on the main thread before an update.
    void CaptureRendererSettings();
    bool AnalyticBounds() const
    {
        return !m_RendererStretch.stretched && m_State.proceduralAllowed && !m_State.proceduralInvalid;
    }
    static void* UpdateJob(void* system);
    static void OnMeshDeleted(Object* receiver, int, MessageData&);
    static void OnMeshChanged(Object* receiver, int, MessageData&);

    ParticleArrays m_Particles;
    ParticleArrays m_IncomingParticles;
    ParticleSystemSettings m_Settings;
    ParticleSystemRuntimeState m_State;
    int32_t m_ActiveListIndex = -1;
    // Stretched billboards reach back along the velocity: the bounds take in each streak's tail.
    struct RendererStretch
    {
        bool stretched = false;
        float velocityScale = 0.0f;
        float lengthScale = 0.0f;
    } m_RendererStretch;
};

// The two sub-emission operations of a particle: emit into a sub-emitter system (queued while the
// update runs on a job) and die with the death sub-emitters firing. Both return or change counts as
// their callers in the step loop expect.
uint64_t EmitSubParticles(EmissionState& emission, SubEmitterSnapshot& snapshot, const ParticleSystemSettings& settings,
                          ParticleSystemRuntimeState& state, const ParticleArrays& particles, int kind, int subIndex,
                          size_t index, float t0, float dt, float duration);
void KillParticleWithDeathSubEmitters(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                                      ParticleArrays& particles, size_t index, size_t& count);
// The world position and velocity (velocity plus step velocity) of particle index.
void GetParticleWorldPositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemSettings& settings,
                                         const ParticleSystemRuntimeState& state, const ParticleArrays& particles,
                                         size_t index);
