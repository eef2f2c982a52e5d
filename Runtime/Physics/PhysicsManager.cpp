/*
 * Runs the 3D physics world: it holds the kit and its scenes, steps them from the player loop and
 * carries the results to transforms and scripts. StartPhysics builds the kit, scenes and hooks and
 * StopPhysics takes them down, both working on the global gPhysicsState rather than on a manager.
 * A fixed step simulates, writes poses back, then sends the messages queued by the receivers.
 * Between steps InterpolateBodies moves transforms only, and RestoreBodyPoses returns them to the
 * actors' poses. Cloths live in scenes of their own, which StepClothScenes advances once a frame.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Physics/CharacterController.h"

#include "Runtime/Physics/Joint.h"
#include "Runtime/Player/ObjectDestruction.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsContacts.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/MeshCollisionCooking.h"
#include "Runtime/Physics/SharedCookedMeshes.h"
#include "Runtime/Physics/PhysicsRaycast.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace
{
// A refused parameter is reported by the kit itself, through the platform status sink that the engine's
// error report fills: nothing is left for the caller to do.
void SetKitParameter(physics::PhysicsSDK& sdk, int parameter, float value)
{
    sdk.SetParameter(parameter, value).Ignore();
}

// Kept outside PhysicsManager because StartPhysics fills it without needing a manager. Only the
// kit is owned here: the scenes are raw pointers obtained from it, released through ReleaseScene
// or given up just before the kit goes.
struct PhysicsState
{
    std::unique_ptr<physics::PhysicsSDK> sdk;
    // Null before StartPhysics and after StopPhysics, which is why the methods below test
    // GetPhysicsScene before they use it.
    physics::Scene* mainScene = nullptr;
    // Made once and kept when RebuildEmptyScene replaces the main scene.
    physics::Scene* inactiveScene = nullptr;
    // The scenes of the cloths that step once a frame on the job scheduler; an empty slot is null.
    std::vector<physics::Scene*> clothScenes;
    // The average frame time the cloth scenes step by (0 until their first step).
    float averageFrameTime = 0.0f;
};

PhysicsState gPhysicsState;

const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr int kDefaultSolverIterations = 6;
constexpr float kDefaultMinPenetrationForPenalty = 0.01f;

// Actor-group pair notification: group 0 reports nothing, group 1 the start and end of touch, group 2
// every step of touch as well.
constexpr uint32_t kGroupNotification[3] = {0, physics::kContactStartTouch | physics::kContactEndTouch,
                                            physics::kContactStartTouch | physics::kContactEndTouch |
                                                physics::kContactTouch};

void SetSceneTiming(physics::Scene& scene)
{
    // Each simulate call advances by exactly the time given.
    scene.SetTiming(physics::SceneTiming{1.0f, 8, true});
}
}

// Builds the main scene, and the inactive one if there is none yet; the kit must exist. The new
// scene knows nothing of a manager: it has the default gravity and no receivers, so whoever
// replaces a scene must install the receivers and apply the settings afterwards, as
// RebuildEmptyScene does.
void PhysicsManager::CreateScenes()
{
    physics::PhysicsSDK& sdk = *gPhysicsState.sdk;
    if (gPhysicsState.inactiveScene == nullptr)
        gPhysicsState.inactiveScene = sdk.CreateScene();
    physics::Scene& scene = *sdk.CreateScene();
    gPhysicsState.mainScene = &scene;
    scene.SetGravity(physics::Vec3{kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z});
    SetSceneTiming(scene);
    for (uint16_t a = 0; a < 3; ++a)
    {
        // The flags of both groups are joined, so the more talkative group decides: groups 0 and 2
        // together report start, end and every step of touch, 0 and 1 only start and end, and 0
        // with 0 nothing.
        for (uint16_t b = 0; b < 3; ++b)
            scene.SetActorGroupPairFlags(a, b, kGroupNotification[a] | kGroupNotification[b]);
    }
    scene.SetGroupCollisionFlag(3, 3, false);
    physics::MaterialDesc frictionless;
    // Both materials are made right after the scene and in this order, before any PhysicMaterial
    // is attached again, so each new main scene begins with the same ones.
    scene.CreateMaterial(frictionless);
    frictionless.flags = 16;
    scene.CreateMaterial(frictionless);
}

namespace
{
// A setting that lives in the kit as a parameter: written from the kit, read into it.
template<class TransferFunction>
void TransferKitParameter(TransferFunction& transfer, const char* name, int parameter, float (*toField)(float),
                          float (*toParameter)(float), float withoutKit)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    // The kit holds the value. Writing takes it from there in its field form, and reading puts it
    // back through the inverse function: an m_BounceThreshold of 2 becomes the parameter -2, an
    // m_SleepVelocity of 0.15 becomes 0.0225. Without a kit the given default is transferred, and
    // a value that was read is dropped.
    float value = sdk != nullptr ? toField(sdk->GetParameter(parameter)) : withoutKit;
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
    {
        if (sdk != nullptr)
            SetKitParameter(*sdk, parameter, toParameter(value));
    }
}

// The player loop stores plain function pointers, so this hook and those below look up the current
// manager each time they run and do nothing while there is none.
void FixedStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->FixedStep();
}
void ClothStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->StepClothScenes();
}
void InterpolateHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->InterpolateBodies();
}
void PausedStepHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->PausedStep();
}
void RestorePosesHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RestoreBodyPoses();
}
// Once a level's objects are gone the main scene is usually empty: a fresh one drops what the kit kept
// of the old level.
void RebuildEmptySceneHook()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RebuildEmptyScene();
}

// The all-hits buffer of the world's raycasts.
std::vector<RaycastHit>& AllHitsBuffer()
{
    // Static, so that its capacity is reused from one cast to the next.
    static std::vector<RaycastHit> hits;
    return hits;
}

RaycastHit FromKitHit(const physics::RaycastHit& hit)
{
    RaycastHit result;
    result.point = FromKit(hit.point);
    result.normal = FromKit(hit.normal);
    result.faceIndex = hit.faceIndex;
    result.distance = hit.distance;
    result.u = hit.u;
    result.v = hit.v;
    // The shape's userData leads back to the collider component; a hit that names no shape gives a
    // null collider.
    result.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    return result;
}

class RaycastCollector : public physics::RaycastReport
{
public:
    explicit RaycastCollector(std::vector<RaycastHit>& hits) : m_Hits(hits) {}
    bool OnHit(const physics::RaycastHit& hit) override
    {
        m_Hits.push_back(FromKitHit(hit));
        return true;
    }

private:
    std::vector<RaycastHit>& m_Hits;
};

// Positive infinity, a natural way to ask for an endless ray, becomes the largest finite float,
// about 3.4e38. Other values pass unchanged.
float FiniteDistance(float distance)
{
    return std::isinf(distance) && distance > 0 ? std::numeric_limits<float>::max() : distance;
}

float Same(float value) { return value; }
float Negated(float value) { return -value; }
float Squared(float value) { return value * value; }
// A negative parameter gives 0 instead of NaN. A NaN gives 0 as well, because std::max returns its
// first argument when the comparison is false.
float SquareRoot(float value) { return std::sqrt(std::max(0.0f, value)); }
}

PhysicsManager* GetPhysicsManager() { return GetManagerOfClass<PhysicsManager>(kPhysicsManager); }
physics::PhysicsSDK* GetPhysicsSDK() { return gPhysicsState.sdk.get(); }
physics::Scene* GetPhysicsScene() { return gPhysicsState.mainScene; }
physics::Scene* GetInactivePhysicsScene() { return gPhysicsState.inactiveScene; }

// Runs as a class callback set up in AddToClassRegistry. The service objects are function statics,
// so the pointers handed out stay valid until StopPhysics withdraws them. The kit comes before
// CreateScenes, which dereferences it, and the hooks come last, when everything they reach has
// been built.
void StartPhysics()
{
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    static PhysicsRaycast raycastService;
    SetRaycastInterface(&raycastService);
    static PhysicsModule module;
    SetIPhysics(&module);
    static PhysicsMeshCollisionCooking meshCooking;
    gMeshCollisionCooking.Install(&meshCooking);
    gPhysicsState.sdk = std::make_unique<physics::PhysicsSDK>();
    SetKitParameter(*gPhysicsState.sdk, 98, 0.0f);
    PhysicsManager::CreateScenes();
    // hardware_concurrency may return 0, which is treated like one processor and gives one slot.
    // Otherwise there are four slots for each processor up to 32: 4 processors give 16 slots, 8 or
    // more give 32. The slots start out null and GetClothScene fills them on demand.
    const int processors = int(std::thread::hardware_concurrency());
    gPhysicsState.clothScenes.assign(processors <= 1 ? 1 : size_t(std::min(4 * processors, 32)), nullptr);
    gPhysicsState.averageFrameTime = 0.0f;
    InitializeControllerManager();
    gPlayerLoopHooks.PhysicsFixedUpdate.Install(&FixedStepHook);
    gPlayerLoopHooks.PhysicsInterpolate.Install(&InterpolateHook);
    gPlayerLoopHooks.PhysicsSimulateZeroStep.Install(&PausedStepHook);
    gPlayerLoopHooks.PhysicsRestorePoses.Install(&RestorePosesHook);
    gPlayerLoopHooks.PhysicsClothUpdate.Install(&ClothStepHook);
    GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Register(&RebuildEmptySceneHook);
}

// Withdraws the hooks and services first, so that the player loop no longer calls in, then makes
// the components drop their kit objects, and destroys the kit last. If the kit was never created,
// the first part is all there is to do.
void StopPhysics()
{
    gPlayerLoopHooks.PhysicsFixedUpdate.Install(nullptr);
    gPlayerLoopHooks.PhysicsInterpolate.Install(nullptr);
    gPlayerLoopHooks.PhysicsSimulateZeroStep.Install(nullptr);
    gPlayerLoopHooks.PhysicsRestorePoses.Install(nullptr);
    gPlayerLoopHooks.PhysicsClothUpdate.Install(nullptr);
    GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Unregister(&RebuildEmptySceneHook);
    SetRaycastInterface(nullptr);
    gMeshCollisionCooking.Install(nullptr);
    SetIPhysics(nullptr);
    if (gPhysicsState.sdk == nullptr)
        return;
    // Cloths, colliders and bodies that outlive the kit must not keep its objects.
    std::vector<Object*> objects;
    FindObjectsOfClass(Vorna::Cloth::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Vorna::Cloth*>(object)->Cleanup();
    objects.clear();
    FindObjectsOfClass(Collider::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Collider*>(object)->ForgetShape();
    // Follows the colliders, whose shapes may be built on these shared meshes.
    GetSharedCookedMeshes().Forget();
    // The controllers' actors go while their scenes still exist.
    CleanupControllerManager();
    objects.clear();
    FindObjectsOfClass(Rigidbody::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Rigidbody*>(object)->ForgetActor();
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        // The receivers belong to the manager, so the scene must let go of them before it is taken
        // down.
        if (gPhysicsState.mainScene != nullptr)
            manager->ReleaseReceivers(*gPhysicsState.mainScene);
    }
    // Materials that outlive the kit must not keep its objects.
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, &materials, false);
    for (Object* material : materials)
    {
        // The description is thrown away here, unlike in RebuildEmptyScene, which keeps it to
        // attach the material to the next scene.
        physics::MaterialDesc saved;
        static_cast<PhysicMaterial*>(material)->DetachFromScene(saved);
    }
    // Cleared ahead of the kit so that GetPhysicsScene returns null from now on: a PhysicsManager
    // destroyed later then skips ReleaseReceivers instead of reaching for a scene that is gone.
    gPhysicsState.mainScene = nullptr;
    gPhysicsState.inactiveScene = nullptr;
    gPhysicsState.clothScenes.clear();
    gPhysicsState.sdk.reset();
}

// Works without a kit too, in which case only the fields are set. The parameters written here
// belong to the kit and not to the manager, so constructing another manager overwrites them.
// m_Reports is created in the initialiser list, so the receivers exist by the time they are
// installed.
PhysicsManager::PhysicsManager(MemoryLabel label)
    : GlobalGameManager(label), m_Gravity(kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z),
      m_SolverIterationCount(kDefaultSolverIterations), m_RaycastsHitTriggers(true),
      m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu), m_Reports(std::make_unique<PhysicsReportQueues>())
{
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
    {
        SetKitParameter(*sdk, physics::kParameterSkinWidth, kDefaultMinPenetrationForPenalty);
        SetKitParameter(*sdk, 8, 1.0f);
        SetKitParameter(*sdk, 73, 0.01f);
        ApplyDefaultMaterial();
        if (physics::Scene* scene = GetPhysicsScene())
            InstallReceivers(*scene);
    }
}

// Leaves no pointer to this manager behind. The scene loses the receivers, which die with
// m_Reports, and each listed body loses its node, its list links and its owners; a body that lives
// on would otherwise follow them to a destroyed manager, as SetBodyDepth does with m_DepthOwner.
PhysicsManager::~PhysicsManager()
{
    if (physics::Scene* scene = GetPhysicsScene())
        ReleaseReceivers(*scene);
    // Bodies unlink themselves when they go, so every body still listed is alive.
    for (auto& node : m_InterpolationNodes)
    {
        node->body->m_InterpolationNode = nullptr;
        node->body->m_InterpolationOwner = nullptr;
    }
    for (int depth = 0; depth < kDepthListCount; ++depth)
    {
        for (Rigidbody* body = m_DepthHeads[depth]; body != nullptr;)
        {
            // Read before the links are cleared, or the walk would end after the first body.
            Rigidbody* next = body->m_DepthNext;
            body->m_DepthNext = body->m_DepthPrevious = nullptr;
            body->m_Depth = -1;
            body->m_DepthOwner = nullptr;
            body = next;
        }
    }
}

// StartPhysics and StopPhysics are handed over as class callbacks, so the life of the kit follows
// the class and not a single manager object.
void PhysicsManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PhysicsManager::RegisterClass, &StartPhysics, nullptr, &StopPhysics);
}

void PhysicsManager::RegisterClass()
{
    RegisterClassAfterBase<PhysicsManager, GlobalGameManager>(&ProduceObjectOfClass<PhysicsManager>, false);
}

// Without a kit nothing changes, not even the fields. With one, the penetration setting goes
// straight to the kit, while gravity and the layer matrix only change as fields here and reach the
// scene through PostLoad.
void PhysicsManager::ResetToDefaults()
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return;
    m_Gravity = PhysicsVector3(kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z);
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = kDefaultSolverIterations;
    SetKitParameter(*sdk, physics::kParameterSkinWidth, kDefaultMinPenetrationForPenalty);
}

IMPLEMENT_OBJECT_TRANSFER(PhysicsManager)

template<class TransferFunction>
void PhysicsManager::TransferFields(TransferFunction& transfer)
{
    const bool hasKit = GetPhysicsSDK() != nullptr;
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    TransferKitParameter(transfer, "m_BounceThreshold", physics::kParameterBounceThreshold, &Negated, &Negated, 2.0f);
    TransferKitParameter(transfer, "m_SleepVelocity", physics::kParameterSleepLinearVelocitySquared, &SquareRoot,
                         &Squared, 0.15f);
    TransferKitParameter(transfer, "m_SleepAngularVelocity", physics::kParameterSleepAngularVelocitySquared,
                         &SquareRoot, &Squared, 0.14f);
    TransferKitParameter(transfer, "m_MaxAngularVelocity", physics::kParameterMaxAngularVelocity, &Same, &Same, 7.0f);
    TransferKitParameter(transfer, "m_MinPenetrationForPenalty", physics::kParameterSkinWidth, &Same, &Same, 1.0f);
    // Read into a local so that the member changes only when there is a kit, and then only to a
    // value from 1 to 100: 0 becomes 1 and 250 becomes 100.
    int solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    if constexpr (TransferFunction::IsReading())
    {
        if (hasKit)
            m_SolverIterationCount = std::clamp(solverIterations, 1, 100);
    }
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    // Pads after the bool, so that the matrix starts at an aligned place in the stream.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        // Every layer has a row: a short matrix lets the missing layers collide with everything, and
        // rows past the last layer are dropped.
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    }
}

// Pushes the loaded fields into the scene; RebuildEmptyScene calls it as well to set up a fresh
// one. The default material is applied here only by the manager that GetPhysicsManager returns, so
// loading another instance leaves it alone.
void PhysicsManager::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->SetGravity(physics::Vec3{m_Gravity.x, m_Gravity.y, m_Gravity.z});
    ApplyLayerCollisionMatrix();
    if (GetPhysicsManager() == this)
        ApplyDefaultMaterial();
}

// Looked up by instance ID on each call, so no pointer to the material is kept that could go
// stale; ApplyDefaultMaterial copes with a null result.
PhysicMaterial* PhysicsManager::GetDefaultMaterial() const
{
    return PPtr<PhysicMaterial>::Resolve(m_DefaultMaterial.GetInstanceID());
}

// A null material is stored as instance ID 0. The scene is updated at once, without waiting for
// PostLoad.
void PhysicsManager::SetDefaultMaterial(PhysicMaterial* material)
{
    m_DefaultMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    ApplyDefaultMaterial();
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // The actors' pairs are filtered once for the whole matrix.
    scene->BeginGroupCollisionBatch();
    // Each pair is set once, from the row of the lower layer: for layers 2 and 5 bit 5 of row 2
    // decides, and bit 2 of row 5 is not read. A change to the matrix must therefore reach the
    // lower layer's row to have an effect.
    for (uint16_t i = 0; i < kLayerCount; ++i)
    {
        for (uint16_t j = i; j < kLayerCount; ++j)
            scene->SetGroupCollisionFlag(i, j, (m_LayerCollisionMatrix[i] & (1u << j)) != 0);
    }
    scene->EndGroupCollisionBatch();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    if (PhysicMaterial* material = GetDefaultMaterial())
    {
        material->CopyToDefaultMaterial();
        return;
    }
    // With no default material to copy, the scene's material 0 is changed in place: both frictions
    // become 0.6 and the rest takes the values of a fresh description.
    physics::MaterialDesc defaults;
    defaults.dynamicFriction = 0.6f;
    defaults.staticFriction = 0.6f;
    scene->GetMaterialFromIndex(0)->LoadFromDesc(defaults);
}

// Does nothing unless the main scene is empty. What is tied to the old scene has to let go before
// ReleaseScene: the materials save their descriptions and detach, and the receivers are removed.
// All of them are then put on the new scene, and the manager's settings follow.
void PhysicsManager::RebuildEmptyScene()
{
    physics::Scene* scene = GetPhysicsScene();
    // Cloths count too: releasing the scene would take them from their components.
    if (scene == nullptr || scene->GetActorCount() != 0 || scene->GetStaticShapeCount() != 0 ||
        scene->GetJointCount() != 0 || scene->GetClothCount() != 0)
        return;
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, &materials, false);
    std::vector<physics::MaterialDesc> saved(materials.size());
    std::vector<bool> hadKitMaterial(materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
    {
        auto* material = static_cast<PhysicMaterial*>(materials[i]);
        // Noted before the material detaches, so that only those that had a kit material get one
        // in the new scene.
        hadKitMaterial[i] = material->GetKitMaterial() != nullptr;
        material->DetachFromScene(saved[i]);
    }
    ReleaseReceivers(*scene);
    // Cloth scenes go with the main scene unless cloths still live in them.
    for (physics::Scene*& clothScene : gPhysicsState.clothScenes)
    {
        if (clothScene != nullptr && clothScene->GetClothCount() == 0)
        {
            gPhysicsState.sdk->ReleaseScene(*clothScene);
            // The loop runs over references, so this empties the stored slot and GetClothScene can
            // fill it again.
            clothScene = nullptr;
        }
    }
    gPhysicsState.sdk->ReleaseScene(*scene);
    gPhysicsState.mainScene = nullptr;
    PhysicsManager::CreateScenes();
    InstallReceivers(*gPhysicsState.mainScene);
    for (size_t i = 0; i < materials.size(); ++i)
    {
        if (hadKitMaterial[i])
            static_cast<PhysicMaterial*>(materials[i])->AttachToScene(saved[i]);
    }
    // CreateScenes left the default gravity on the new scene; this brings back the manager's own
    // gravity, layer matrix and default material.
    PostLoad(0);
}

// The order of the parts matters. Old poses are saved before the simulation, the receivers fill
// their queues inside FetchResults, the transforms are written next, and the messages go out last,
// so that scripts find the transforms already moved.
void PhysicsManager::FixedStep()
{
    physics::Scene* scene = GetPhysicsScene();
    TimeManager* time = GetTimeManager();
    if (scene == nullptr || time == nullptr)
        return;
    for (auto& node : m_InterpolationNodes)
    {
        // Ends a skip that was set since the last step: InterpolateBodies takes the body up again.
        node->skip = false;
        // Mode 1 blends from the pose the body had before the step, so it must be taken ahead of
        // Simulate.
        if (node->body->GetInterpolation() == 1 && node->body->GetActor() != nullptr)
        {
            node->previousPosition = FromKit(node->body->GetActor()->GetGlobalPosition());
            node->previousRotation = FromKit(node->body->GetActor()->GetGlobalOrientation());
        }
    }
    // Needs no test of its own, because CreateScenes makes sure of this scene whenever it makes
    // the main one.
    gPhysicsState.inactiveScene->FlushCaches();
    scene->Simulate(time->GetFixedDeltaTime());
    scene->FlushStream();
    scene->FetchResults();
    // InterpolateBodies measures from here how far the frame has gone past the step.
    m_LastFixedStepTime = time->GetCurrentTime();
    // The poses written next come from the actors themselves, so the colliders must not take them
    // for moves made from outside.
    SetTransformMessagesEnabled(false);
    WriteBackBodies();
    SetTransformMessagesEnabled(true);
    DispatchReports();
}

// Walks the depth lists from 0 upwards, so parents come before children: moving a parent's
// transform carries its children along, and a child's own world pose has to be written after that.
// Sleeping and kinematically driven bodies keep the transform they have.
void PhysicsManager::WriteBackBodies()
{
    for (int depth = 0; depth < kDepthListCount; ++depth)
    {
        for (Rigidbody* body = m_DepthHeads[depth]; body != nullptr; body = body->m_DepthNext)
        {
            physics::Actor* actor = body->GetActor();
            GameObject* gameObject = body->GetGameObjectPtr();
            if (actor == nullptr || gameObject == nullptr || actor->IsSleeping() || body->GetKinematicDrive())
                continue;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr)
                continue;
            const physics::Pose pose = actor->GetGlobalPose();
            transform->SetPositionAndRotation(FromKit(pose.position), FromKit(pose.orientation));
            // Only objects whose callback mask has this bit get the velocity message. It points at
            // an array on the stack, so a receiver that wants to keep the three floats has to copy
            // them during the message.
            if ((gameObject->GetCallbackMask() & 32u) != 0)
            {
                const physics::Vec3 velocity = actor->GetLinearVelocity();
                const float components[3] = {velocity.x, velocity.y, velocity.z};
                MessageData data;
                data.SetPointer(kMessageParameterVelocity, components);
                gameObject->SendMessage(kDidVelocityChange, data);
            }
        }
    }
}

// Switches the manager's flag and the colliders' shared one together. They are plain flags and not
// counters: a section that turns them off inside another one would turn them on again too early
// for the outer one.
void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    m_TransformMessagesEnabled = enabled;
    Collider::SetTransformChangesHandled(enabled);
}

// Takes back what InterpolateBodies displayed by returning each transform to its actor's pose. The
// variant without notification is used, since the actor itself has not moved and there is nothing
// to pass on.
void PhysicsManager::RestoreBodyPoses()
{
    for (auto& node : m_InterpolationNodes)
    {
        physics::Actor* actor = node->body->GetActor();
        GameObject* gameObject = node->body->GetGameObjectPtr();
        if (actor == nullptr || actor->IsSleeping() || gameObject == nullptr || gameObject->GetTransform() == nullptr)
            continue;
        const physics::Pose pose = actor->GetGlobalPose();
        gameObject->GetTransform()->SetPositionAndRotationWithoutNotification(FromKit(pose.position),
                                                                             FromKit(pose.orientation));
    }
}

// Places the transforms for display between two fixed steps and leaves the actors alone.
// Rigidbodies and colliders both stop handling transform changes while it writes; otherwise the
// displayed poses could find their way into the simulation.
void PhysicsManager::InterpolateBodies()
{
    TimeManager* time = GetTimeManager();
    if (GetPhysicsScene() == nullptr || time == nullptr)
        return;
    SetRigidbodyTransformChangesHandled(false);
    SetTransformMessagesEnabled(false);
    const float dt = static_cast<float>(time->GetCurrentTime() - m_LastFixedStepTime);
    const float fixed = time->GetFixedDeltaTime();
    // The part of a fixed step that has passed since the last one, held between 0 and 1. With a
    // step of 0.02 and a frame 0.005 after it alpha is 0.25, a quarter of the way from the
    // previous pose to the current one. A step length of 0 gives 1, the current pose.
    const float alpha = fixed > 0 ? std::clamp(dt / fixed, 0.0f, 1.0f) : 1.0f;
    for (auto& node : m_InterpolationNodes)
    {
        physics::Actor* actor = node->body->GetActor();
        GameObject* gameObject = node->body->GetGameObjectPtr();
        if (node->skip || actor == nullptr || actor->IsSleeping() || gameObject == nullptr ||
            gameObject->GetTransform() == nullptr)
            continue;
        const Vector3f position = FromKit(actor->GetGlobalPosition());
        const Quaternionf orientation = FromKit(actor->GetGlobalOrientation());
        Vector3f newPosition;
        Quaternionf newRotation;
        // Mode 2 runs ahead of the current pose for dt at the present velocities. The other branch
        // blends the last two poses, so what it shows trails the simulation by up to one fixed
        // step.
        if (node->body->GetInterpolation() == 2)
        {
            newPosition = position + FromKit(actor->GetLinearVelocity()) * dt;
            const Vector3f w = FromKit(actor->GetAngularVelocity());
            const float speed = std::sqrt(Dot(w, w));
            newRotation = orientation;
            // A slower body keeps its orientation, which also keeps the divisor below away from
            // zero.
            if (speed > 1e-5f)
            {
                // A quaternion takes half the angle turned, and dividing w by its length gives the
                // axis. At 2 radians a second and a dt of 0.01 the body turns by 0.02, so half is
                // 0.01.
                const float half = dt * speed * 0.5f;
                const Vector3f axis = w * (std::sin(half) / speed);
                Quaternionf q(axis.x, axis.y, axis.z, std::cos(half));
                const float length = Magnitude(q);
                q = length < 1e-5f ? Quaternionf::Identity() : q / length;
                // Multiplied from the left, so the turn is made about the world's axes and not the
                // body's own.
                newRotation = q * orientation;
            }
        }
        else
        {
            newPosition = position * alpha + node->previousPosition * (1.0f - alpha);
            newRotation = Slerp(node->previousRotation, orientation, alpha);
        }
        gameObject->GetTransform()->SetPositionAndRotation(newPosition, newRotation);
    }
    SetTransformMessagesEnabled(true);
    SetRigidbodyTransformChangesHandled(true);
}

// Moves a body to the tail of the list for its depth, on which WriteBackBodies relies to handle
// parents first. Depths below 0 count as 0. From kDepthListCount - 1 on, an error is reported and
// the body goes into the last list, where bodies stand merely in the order in which they were
// linked.
void PhysicsManager::SetBodyDepth(Rigidbody& body, int depth)
{
    if (depth >= kDepthListCount - 1)
    {
        ReportError("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange",
                    __LINE__);
        depth = kDepthListCount - 1;
    }
    depth = std::max(depth, 0);
    // The body may still be listed by another manager, so the old owner is the one to unlink it,
    // before the links are overwritten.
    if (body.m_DepthOwner != nullptr)
        body.m_DepthOwner->UnlinkBodyDepth(body);
    body.m_Depth = depth;
    body.m_DepthOwner = this;
    body.m_DepthPrevious = m_DepthTails[depth];
    body.m_DepthNext = nullptr;
    // A list without a tail is empty, so the body becomes its head as well.
    if (m_DepthTails[depth] != nullptr)
        m_DepthTails[depth]->m_DepthNext = &body;
    else
        m_DepthHeads[depth] = &body;
    m_DepthTails[depth] = &body;
}

// Does nothing for a body that is in no list or in another manager's, so a second call is
// harmless. A depth of -1 and a null owner mark a body that is not listed.
void PhysicsManager::UnlinkBodyDepth(Rigidbody& body)
{
    if (body.m_Depth < 0 || body.m_DepthOwner != this)
        return;
    const int depth = body.m_Depth;
    // Without a predecessor the body was the head, and without a successor the tail; in these
    // cases the manager's own end pointers have to move.
    if (body.m_DepthPrevious != nullptr)
        body.m_DepthPrevious->m_DepthNext = body.m_DepthNext;
    else
        m_DepthHeads[depth] = body.m_DepthNext;
    if (body.m_DepthNext != nullptr)
        body.m_DepthNext->m_DepthPrevious = body.m_DepthPrevious;
    else
        m_DepthTails[depth] = body.m_DepthPrevious;
    body.m_DepthNext = body.m_DepthPrevious = nullptr;
    body.m_Depth = -1;
    body.m_DepthOwner = nullptr;
}

// The manager owns the node, and the body gets raw pointers to it and to the manager. Holding
// nodes by unique_ptr keeps their addresses fixed while the vector grows. An older node of the
// body is not looked for, so the body should have none.
RigidbodyInterpolationNode* PhysicsManager::AddInterpolationNode(Rigidbody& body)
{
    auto node = std::make_unique<RigidbodyInterpolationNode>();
    node->body = &body;
    body.m_InterpolationNode = node.get();
    body.m_InterpolationOwner = this;
    m_InterpolationNodes.push_back(std::move(node));
    return m_InterpolationNodes.back().get();
}

void PhysicsManager::RemoveInterpolationNode(RigidbodyInterpolationNode* node)
{
    if (node == nullptr || node->body->m_InterpolationOwner != this)
        return;
    // The body is reached through the node, so its pointers are cleared before erase_if destroys
    // that node.
    node->body->m_InterpolationNode = nullptr;
    node->body->m_InterpolationOwner = nullptr;
    std::erase_if(m_InterpolationNodes, [node](const auto& owned) { return owned.get() == node; });
}

// Returns false without a scene or a hit, and leaves the caller's hit untouched then.
bool PhysicsManager::RaycastClosest(const Ray& ray, RaycastHit& hit, uint32_t layerMask, float distance)
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    physics::RaycastHit kitHit;
    const physics::Ray kitRay{ToKit(ray.m_Origin), ToKit(ray.m_Direction)};
    if (scene->RaycastClosestShape(kitRay, physics::kAllShapes, kitHit, layerMask, FiniteDistance(distance)) ==
        nullptr)
        return false;
    hit = FromKitHit(kitHit);
    return true;
}

// Hits stand in the order in which the kit reports them, not sorted by distance. The result refers
// to the shared buffer and is overwritten by the next call, so a caller that keeps hits, or runs
// code that may cast again, has to copy them. Without a scene it is empty.
const std::vector<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, uint32_t layerMask, float distance)
{
    std::vector<RaycastHit>& hits = AllHitsBuffer();
    hits.clear();
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return hits;
    RaycastCollector collector(hits);
    const physics::Ray kitRay{ToKit(ray.m_Origin), ToKit(ray.m_Direction)};
    scene->RaycastAllShapes(kitRay, collector, physics::kAllShapes, layerMask, FiniteDistance(distance));
    return hits;
}

// Simulates for no time at all, so that the reports of the scene still reach the scripts while the
// game stands still. No poses are written back and m_LastFixedStepTime stays as it is, since no
// fixed step has passed.
void PhysicsManager::PausedStep()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->Simulate(0.0f);
    scene->FlushCaches();
    scene->FlushStream();
    scene->FetchResults();
    DispatchReports();
}

namespace
{
// Passes over a null game object, so DispatchReports need not test each receiver before sending.
void SendCollider(GameObject* gameObject, const MessageIdentifier& message, Collider* collider)
{
    if (gameObject == nullptr)
        return;
    MessageData data;
    data.SetPointer(Collider::kClassID, collider);
    gameObject->SendMessage(message, data);
}

// Whatever is neither enter nor exit counts as stay, matching the receiver that wrote the status.
const MessageIdentifier& TriggerMessage(uint32_t status)
{
    if (status == kTriggerRecordEnter)
        return kOnTriggerEnter;
    if (status == kTriggerRecordExit)
        return kOnTriggerExit;
    return kOnTriggerStay;
}
}

// The scene gets raw pointers to objects owned by m_Reports, so ReleaseReceivers has to run before
// the manager goes.
void PhysicsManager::InstallReceivers(physics::Scene& scene)
{
    scene.SetTriggerReport(m_Reports->GetTriggerReceiver());
    scene.SetContactReport(m_Reports->GetContactReceiver());
    scene.SetJointBreakReport(m_Reports->GetJointBreakReceiver());
}

void PhysicsManager::ReleaseReceivers(physics::Scene& scene)
{
    scene.SetTriggerReport(nullptr);
    scene.SetContactReport(nullptr);
    scene.SetJointBreakReport(nullptr);
}

// Delivers the queues in a fixed order: triggers, contacts, broken joints. Trigger and contact
// records hold plain pointers to colliders and bodies, so immediate destruction is forbidden while
// their messages run. The setting found on entry is put back at the end.
void PhysicsManager::DispatchReports()
{
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    // Records are taken out first: messages may step nothing, but they must not see a queue that grows.
    std::vector<TriggerRecord> triggers;
    // The swap leaves the queue empty, so a record added during delivery waits for the next
    // dispatch and cannot disturb this loop.
    triggers.swap(m_Reports->triggers);
    for (const TriggerRecord& record : triggers)
    {
        Collider* trigger = record.trigger;
        Collider* other = record.other;
        if (trigger == nullptr || other == nullptr)
            continue;
        const MessageIdentifier& message = TriggerMessage(record.status);
        // Both bodies are fetched before the first message, so that all sends for this record go
        // by the same state even if a script changes the hierarchy.
        Rigidbody* triggerBody = trigger->GetRigidbody();
        Rigidbody* otherBody = other->GetRigidbody();
        SendCollider(trigger->GetGameObjectPtr(), message, other);
        // The other side hears through its body's game object, or through the collider's own when
        // it has no body. If the body sits on a different object, the collider's object is told
        // too, but only when that collider is a trigger itself.
        SendCollider(otherBody != nullptr ? otherBody->GetGameObjectPtr() : other->GetGameObjectPtr(), message, trigger);
        if (otherBody != nullptr && otherBody->GetGameObjectPtr() != other->GetGameObjectPtr() && other->GetIsTrigger())
            SendCollider(other->GetGameObjectPtr(), message, trigger);
        // A body on another object than its trigger is told as well. For a trigger on a child of a
        // body that meets a collider without a body, three messages go out: to the child, to the
        // other collider's object and to the body's object.
        if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger->GetGameObjectPtr())
            SendCollider(triggerBody->GetGameObjectPtr(), message, other);
    }
    std::vector<Collision> contacts;
    contacts.swap(m_Reports->contacts);
    // The order of the rows is the order of delivery: a record with both the start and the end bit
    // sends enter to both sides and then exit to both.
    static const struct
    {
        uint32_t bit;
        const MessageIdentifier* message;
    } kContactMessages[] = {{physics::kContactStartTouch, &kOnCollisionEnter},
                            {physics::kContactEndTouch, &kOnCollisionExit},
                            {physics::kContactTouch, &kOnCollisionStay}};
    for (Collision& record : contacts)
    {
        for (const auto& entry : kContactMessages)
        {
            if ((record.events & entry.bit) == 0)
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both sides share one record, so the side is set right before each send, and a
                // receiver has to read the record while the message lasts.
                record.side = side;
                // The body is preferred, so the contacts of a collider on a child object arrive at
                // the object that carries the Rigidbody.
                Component* target = record.bodies[side] != nullptr ? static_cast<Component*>(record.bodies[side])
                                                                   : static_cast<Component*>(record.colliders[side]);
                GameObject* gameObject = target != nullptr ? target->GetGameObjectPtr() : nullptr;
                if (gameObject == nullptr)
                    continue;
                MessageData data;
                data.SetPointer(kMessageParameterCollision, &record);
                gameObject->SendMessage(*entry.message, data);
            }
        }
    }
    // Broken joints: the message to an active game object, then the component goes at once.
    std::vector<JointBreakRecord> breaks;
    breaks.swap(m_Reports->jointBreaks);
    for (const JointBreakRecord& record : breaks)
    {
        // The record holds an instance ID and no pointer, so a joint destroyed since it broke is
        // found to be gone and passed over.
        Joint* joint = PPtr<Joint>(record.jointInstanceID);
        if (joint == nullptr)
            continue;
        GameObject* gameObject = joint->GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        {
            MessageData data;
            data.SetFloat(record.impulse);
            gameObject->SendMessage(kOnJointBreak, data);
        }
        // The message may have run script code, so the joint is looked up once more instead of
        // using the earlier pointer.
        joint = PPtr<Joint>(record.jointInstanceID);
        if (joint == nullptr)
            continue;
        // The ban is lifted for this one deliberate destruction and set again before the next
        // joint's message.
        SetImmediateDestroyForbidden(false);
        DestroyObjectImmediate(joint);
        SetImmediateDestroyForbidden(true);
    }
    SetImmediateDestroyForbidden(wasForbidden);
}

size_t GetClothSceneSlotCount() { return gPhysicsState.clothScenes.size(); }
// An index past the end gives null, just like a slot that holds no scene.
physics::Scene* GetClothSceneSlot(size_t slot)
{
    return slot < gPhysicsState.clothScenes.size() ? gPhysicsState.clothScenes[slot] : nullptr;
}

// Picks a scene for a new cloth so that the load spreads over the slots. The first scene without
// particles is taken at once, and a null slot counts as one because its scene is created on the
// way. Only when all slots hold particles is a scene shared: with 300, 120 and 500 the second is
// chosen. Returns null without a kit or if no scene could be made.
physics::Scene* PhysicsManager::GetClothScene()
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    physics::Scene* best = nullptr;
    uint64_t fewest = 0;
    for (physics::Scene*& slot : gPhysicsState.clothScenes)
    {
        if (slot == nullptr)
        {
            slot = sdk->CreateScene();
            if (slot == nullptr)
                continue;
            // Only a starting value, as StepClothSceneJob sets the gravity anew before each step.
            slot->SetGravity(physics::Vec3{kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z});
            SetSceneTiming(*slot);
        }
        uint64_t particles = 0;
        for (size_t i = 0; i < slot->GetClothCount(); ++i)
            particles += slot->GetCloth(i)->GetNumberOfParticles();
        if (particles == 0)
            return slot;
        // A tie keeps the earlier slot. The test of best is needed because fewest starts at 0, and
        // no count could be below that.
        if (best == nullptr || particles < fewest)
        {
            best = slot;
            fewest = particles;
        }
    }
    return best;
}

namespace
{
// What a job needs to step one scene, copied beforehand so that a worker thread reads neither the
// managers nor gPhysicsState.
struct ClothSceneJob
{
    physics::Scene* scene;
    Vector3f gravity;
    float fixedStep;
    float averageFrameTime;
};

// Touches only its own scene and the cloths in it, which lets several scenes step side by side. It
// runs on a worker, or on the calling thread when it could not be submitted.
void* StepClothSceneJob(void* userData)
{
    const ClothSceneJob& job = *static_cast<ClothSceneJob*>(userData);
    physics::Scene& scene = *job.scene;
    // The scene steps once a frame; gravity and accelerations are scaled to what a fixed step would give.
    const float s = job.averageFrameTime > 0.0f ? job.fixedStep / job.averageFrameTime : 1.0f;
    // With a fixed step of 0.02 and an average frame of 0.01 s is 2, so a gravity of -9.81 becomes
    // -19.62. Over the 0.01 simulated that adds 0.1962 to the speed, as much as -9.81 does in a
    // step of 0.02.
    scene.SetGravity(ToKit(job.gravity * s));
    for (size_t i = 0; i < scene.GetClothCount(); ++i)
    {
        physics::Cloth& cloth = *scene.GetCloth(i);
        const physics::Vec3 a = cloth.GetExternalAcceleration();
        cloth.SetExternalAcceleration(physics::Vec3{a.x * s, a.y * s, a.z * s});
    }
    scene.Simulate(job.averageFrameTime);
    scene.FlushCaches();
    scene.FlushStream();
    scene.FetchResults();
    // The owners are told on the thread that ran the job, so ClothSceneStepped has to cope with
    // running off the main thread and for cloths of different scenes at once. A cloth without an
    // owner is passed over.
    for (size_t i = 0; i < scene.GetClothCount(); ++i)
        if (auto* owner = static_cast<Vorna::Cloth*>(scene.GetCloth(i)->userData))
            owner->ClothSceneStepped();
    return nullptr;
}
}

// Steps the cloth scenes once a frame, in parallel where the scheduler allows, and returns only
// when all of them are done. Skinning comes before the jobs and the upload of the skinned vertices
// after them.
void PhysicsManager::StepClothScenes()
{
    if (gPhysicsState.clothScenes.empty() || GetPhysicsSDK() == nullptr)
        return;
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    float& average = gPhysicsState.averageFrameTime;
    // A slow average keeps the step length steady when frame times jump: from 0.016 a single frame
    // of 0.026 leads only to 0.0161. An average of 0 means that there is none yet, so the first
    // frame's time is taken as it is.
    average = average == 0.0f ? time->GetDeltaTime() : average * 0.99f + time->GetDeltaTime() * 0.01f;
    // Written as a negated comparison so that NaN ends up here too. The average then starts afresh
    // with the next frame.
    if (!(average > 0.0f))
    {
        average = 0.0f;
        return;
    }
    // The skinned cloths' targets come from this frame's skinning.
    SkinnedMeshRendererList skinned;
    SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kClothPass, &skinned);
    std::vector<ClothSceneJob> jobs;
    for (physics::Scene*& slot : gPhysicsState.clothScenes)
    {
        if (slot == nullptr)
            continue;
        // The last cloth has left this scene, so it is released instead of stepped, and the null
        // slot is free for GetClothScene.
        if (slot->GetClothCount() == 0)
        {
            GetPhysicsSDK()->ReleaseScene(*slot);
            slot = nullptr;
            continue;
        }
        jobs.push_back({slot, Vector3f(m_Gravity.x, m_Gravity.y, m_Gravity.z), time->GetFixedDeltaTime(), average});
    }
    JobScheduler* scheduler = jobs.empty() ? nullptr : GetJobScheduler();
    // A group of -1 stands for having no scheduler, so the code below need only test the group.
    const JobScheduler::JobGroupID group = scheduler != nullptr ? scheduler->BeginGroup(int(jobs.size())) : -1;
    // The vector is complete before the first pointer into it is given away, and it outlives the
    // wait below, so the workers' job pointers stay valid. Without a group, or when SubmitJob
    // refuses, the scene is stepped right here. The group is tested first, which keeps a null
    // scheduler from being used.
    for (ClothSceneJob& job : jobs)
        if (group < 0 || !scheduler->SubmitJob(group, &StepClothSceneJob, &job, nullptr))
            StepClothSceneJob(&job);
    if (group >= 0)
        scheduler->WaitForGroup(group);
    // Runs even when there were no jobs, because the skinning above was done for this list in any
    // case.
    UploadSkinnedVertices(skinned);
}
