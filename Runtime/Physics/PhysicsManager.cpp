#include "Runtime/Physics/PhysicsManager.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The kit's diagnostics as engine log entries.
class ErrorStream : public physics::OutputStream
{
public:
    void ReportError(int code, const char* message, const char* file, int line) override
    {
        // Code 206 is the kit's notice of a benign condition that the engine does not report.
        if (code == 206)
            return;
        LogDiagnostic(message, 0, file, line, kLogModeError, 0, 0);
    }
    int ReportAssertViolation(const char* message, const char* file, int line) override
    {
        LogDiagnostic(message, 0, file, line, kLogModeAssert, 0, 0);
        return 0;
    }
    void Print(const char* message) override { LogDiagnostic(message, 0, "", 0, kLogModeLog, 0, 0); }
};

struct PhysicsState
{
    ErrorStream errorStream;
    std::unique_ptr<physics::PhysicsSDK> sdk;
    physics::Scene* mainScene = nullptr;
    physics::Scene* inactiveScene = nullptr;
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

void CreateScenes()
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
        for (uint16_t b = 0; b < 3; ++b)
            scene.SetActorGroupPairFlags(a, b, kGroupNotification[a] | kGroupNotification[b]);
    }
    scene.SetGroupCollisionFlag(3, 3, false);
    physics::MaterialDesc frictionless;
    scene.CreateMaterial(frictionless);
    frictionless.flags = 16;
    scene.CreateMaterial(frictionless);
}

// A setting that lives in the kit as a parameter: written from the kit, read into it.
template<class TransferFunction>
void TransferKitParameter(TransferFunction& transfer, const char* name, int parameter, float (*toField)(float),
                          float (*toParameter)(float), float withoutKit)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    float value = sdk != nullptr ? toField(sdk->GetParameter(parameter)) : withoutKit;
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
    {
        if (sdk != nullptr)
            sdk->SetParameter(parameter, toParameter(value));
    }
}

float Same(float value) { return value; }
float Negated(float value) { return -value; }
float Squared(float value) { return value * value; }
float SquareRoot(float value) { return std::sqrt(std::max(0.0f, value)); }
}

PhysicsManager* GetPhysicsManager() { return GetManagerOfClass<PhysicsManager>(kPhysicsManager); }
physics::PhysicsSDK* GetPhysicsSDK() { return gPhysicsState.sdk.get(); }
physics::Scene* GetPhysicsScene() { return gPhysicsState.mainScene; }
physics::Scene* GetInactivePhysicsScene() { return gPhysicsState.inactiveScene; }

void StartPhysics()
{
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    gPhysicsState.sdk = std::make_unique<physics::PhysicsSDK>(&gPhysicsState.errorStream);
    gPhysicsState.sdk->SetParameter(98, 0.0f);
    CreateScenes();
}

void StopPhysics()
{
    if (gPhysicsState.sdk == nullptr)
        return;
    // Materials that outlive the kit must not keep its objects.
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, &materials, false);
    for (Object* material : materials)
    {
        physics::MaterialDesc saved;
        static_cast<PhysicMaterial*>(material)->DetachFromScene(saved);
    }
    gPhysicsState.mainScene = nullptr;
    gPhysicsState.inactiveScene = nullptr;
    gPhysicsState.sdk.reset();
}

PhysicsManager::PhysicsManager(MemoryLabel label)
    : GlobalGameManager(label), m_Gravity(kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z),
      m_SolverIterationCount(kDefaultSolverIterations), m_RaycastsHitTriggers(true),
      m_LayerCollisionMatrix(kLayerCount, 0xFFFFFFFFu)
{
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
    {
        sdk->SetParameter(physics::kParameterSkinWidth, kDefaultMinPenetrationForPenalty);
        sdk->SetParameter(8, 1.0f);
        sdk->SetParameter(73, 0.01f);
        ApplyDefaultMaterial();
    }
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PhysicsManager::RegisterClass, &StartPhysics, nullptr, &StopPhysics);
}

void PhysicsManager::RegisterClass()
{
    RegisterClassAfterBase<PhysicsManager, GlobalGameManager>(&ProduceObjectOfClass<PhysicsManager>, false);
}

void PhysicsManager::ResetToDefaults()
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return;
    m_Gravity = PhysicsVector3(kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z);
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = kDefaultSolverIterations;
    sdk->SetParameter(physics::kParameterSkinWidth, kDefaultMinPenetrationForPenalty);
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
    int solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    if constexpr (TransferFunction::IsReading())
    {
        if (hasKit)
            m_SolverIterationCount = std::clamp(solverIterations, 1, 100);
    }
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        // Every layer has a row: a short matrix lets the missing layers collide with everything, and
        // rows past the last layer are dropped.
        m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    }
}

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

PhysicMaterial* PhysicsManager::GetDefaultMaterial() const
{
    return PPtr<PhysicMaterial>::Resolve(m_DefaultMaterial.GetInstanceID());
}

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
    for (uint16_t i = 0; i < kLayerCount; ++i)
    {
        for (uint16_t j = i; j < kLayerCount; ++j)
            scene->SetGroupCollisionFlag(i, j, (m_LayerCollisionMatrix[i] & (1u << j)) != 0);
    }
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
    physics::MaterialDesc defaults;
    defaults.dynamicFriction = 0.6f;
    defaults.staticFriction = 0.6f;
    scene->GetMaterialFromIndex(0)->LoadFromDesc(defaults);
}

void PhysicsManager::RebuildEmptyScene()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr || scene->GetActorCount() != 0 || scene->GetStaticShapeCount() != 0 ||
        scene->GetJointCount() != 0)
        return;
    std::vector<Object*> materials;
    FindObjectsOfClass(PhysicMaterial::kClassID, &materials, false);
    std::vector<physics::MaterialDesc> saved(materials.size());
    std::vector<bool> hadKitMaterial(materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
    {
        auto* material = static_cast<PhysicMaterial*>(materials[i]);
        hadKitMaterial[i] = material->GetKitMaterial() != nullptr;
        material->DetachFromScene(saved[i]);
    }
    gPhysicsState.sdk->ReleaseScene(*scene);
    gPhysicsState.mainScene = nullptr;
    CreateScenes();
    for (size_t i = 0; i < materials.size(); ++i)
    {
        if (hadKitMaterial[i])
            static_cast<PhysicMaterial*>(materials[i])->AttachToScene(saved[i]);
    }
    PostLoad(0);
}

void PhysicsManager::FixedStep()
{
    physics::Scene* scene = GetPhysicsScene();
    TimeManager* time = GetTimeManager();
    if (scene == nullptr || time == nullptr)
        return;
    gPhysicsState.inactiveScene->FlushCaches();
    scene->Simulate(time->GetFixedDeltaTime());
    scene->FlushStream();
    scene->FetchResults();
}

void PhysicsManager::PausedStep()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->Simulate(0.0f);
    scene->FlushCaches();
    scene->FlushStream();
    scene->FetchResults();
}
