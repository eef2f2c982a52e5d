#pragma once

// The global manager of slot 9: the 3D world. It starts and stops the physics kit, holds the project's
// physics settings (some of which live in the kit and are read back from it whenever they are written),
// creates the scenes, steps the main scene from the player loop and applies the layer collision matrix.
// Main thread only.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <memory>
#include <vector>

class Collider;
class PhysicMaterial;
class PhysicsReportQueues;
class Rigidbody;
struct Ray;

namespace physics
{
class PhysicsSDK;
class Scene;
}

// The world's interpolation record of a body that smooths or extrapolates its pose between steps.
struct RigidbodyInterpolationNode
{
    Rigidbody* body = nullptr;
    Vector3f previousPosition;
    Quaternionf previousRotation = Quaternionf::Identity();
    // Set when the body was teleported: it is not moved between steps until the next step.
    bool skip = true;
};

// A hit of a world raycast: the kit's values and the collider of the hit shape.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceIndex = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    Collider* collider = nullptr;
};

// A vector field stored as "Vector3f" (x, y, z).
struct PhysicsVector3 : Vector3f
{
    using Vector3f::Vector3f;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// The project's default material, stored under the material's type name.
class DefaultPhysicMaterialReference : public PPtr<Object>
{
public:
    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
};

template<>
struct SerializeTraits<DefaultPhysicMaterialReference> : ReferenceSerializeTraits<DefaultPhysicMaterialReference> {};

class PhysicsManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(PhysicsManager)
    static constexpr int kLayerCount = 32;
    static constexpr int kDepthListCount = 64;

    explicit PhysicsManager(MemoryLabel label);
    ~PhysicsManager() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;

    // Registers the class with StartPhysics and StopPhysics as its initialise and clean-up hooks.
    static void AddToClassRegistry();
    static void RegisterClass();
    // Creates the main scene (and the inactive one, once) with their timing, notifications and the
    // frictionless materials 1 and 2.
    static void CreateScenes();

    DECLARE_OBJECT_TRANSFER()

    const Vector3f& GetGravity() const { return m_Gravity; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // The default material when the reference names a loaded PhysicMaterial; null otherwise.
    PhysicMaterial* GetDefaultMaterial() const;
    void SetDefaultMaterial(PhysicMaterial* material);
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // Also switches the colliders' transform-change handling.
    void SetTransformMessagesEnabled(bool enabled);

    // Calls the main scene's group collision flag for every pair of layers i <= j with bit j of row i.
    void ApplyLayerCollisionMatrix();
    // Material 0 of the main scene from the default material, or the built-in values without one.
    void ApplyDefaultMaterial();

    // Once a level's objects are destroyed: when the main scene holds no actors, static shapes or joints,
    // it is replaced by a fresh one (the materials move over with their settings).
    void RebuildEmptyScene();

    // Player-loop hooks; each does nothing without the kit.
    // Once per fixed step: the main scene advances by the fixed delta time.
    void FixedStep();
    // Every frame while time stands still: contacts and triggers are found without advancing.
    void PausedStep();
    // Before the first fixed step of a frame: awake interpolated bodies' transforms get the simulated
    // pose, without change notifications.
    void RestoreBodyPoses();
    // Once a frame after the fixed steps: interpolated and extrapolated bodies' transforms.
    void InterpolateBodies();
    // The trigger, contact and joint-break receivers of a scene: set at its creation, cleared at its release.
    void InstallReceivers(physics::Scene& scene);
    void ReleaseReceivers(physics::Scene& scene);
    // Turns the step's recorded reports into script messages.
    void DispatchReports();
    // Once a frame: every cloth scene that holds cloths steps by the average frame time, one job each on
    // the job scheduler, and its cloths' owners take the results; empty cloth scenes are released.
    void StepClothScenes();
    // A cloth scene for a new cloth: an empty one (made in the first free slot when needed), else the one
    // whose cloths hold the fewest particles. Null without the kit.
    physics::Scene* GetClothScene();

    // Bodies are written back by hierarchy depth, parents before children.
    void SetBodyDepth(Rigidbody& body, int depth);
    void UnlinkBodyDepth(Rigidbody& body);
    RigidbodyInterpolationNode* AddInterpolationNode(Rigidbody& body);
    void RemoveInterpolationNode(RigidbodyInterpolationNode* node);

    // Raycasts of the main scene. An infinite distance becomes the largest finite one.
    bool RaycastClosest(const Ray& ray, RaycastHit& hit, uint32_t layerMask, float distance);
    // The hits in the kit's order, in one buffer that the next call refills.
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, uint32_t layerMask, float distance);

    PhysicsReportQueues* GetReportQueues() const { return m_Reports.get(); }

private:
    void WriteBackBodies();

    PhysicsVector3 m_Gravity;
    DefaultPhysicMaterialReference m_DefaultMaterial;
    int m_SolverIterationCount;
    bool m_RaycastsHitTriggers;
    std::vector<uint32_t> m_LayerCollisionMatrix;
    bool m_TransformMessagesEnabled = true;
    Rigidbody* m_DepthHeads[kDepthListCount] = {};
    Rigidbody* m_DepthTails[kDepthListCount] = {};
    std::vector<std::unique_ptr<RigidbodyInterpolationNode>> m_InterpolationNodes;
    std::unique_ptr<PhysicsReportQueues> m_Reports;
    double m_LastFixedStepTime = 0.0;
};

// The rigid-body class's transform-change handling, switched off while bodies are interpolated.
void SetRigidbodyTransformChangesHandled(bool handled);

// Null while the global managers are not loaded.
PhysicsManager* GetPhysicsManager();
// Null when the kit could not be created (or physics is not started).
physics::PhysicsSDK* GetPhysicsSDK();
physics::Scene* GetPhysicsScene();
// Holds the actors of rigid bodies whose game objects are inactive; never stepped.
physics::Scene* GetInactivePhysicsScene();
// The cloth-scene slots: one on a single processor, else four per processor, at most 32.
size_t GetClothSceneSlotCount();
physics::Scene* GetClothSceneSlot(size_t slot);

// Start-up and shutdown of the 3D physics (the class's initialise and clean-up hooks).
void StartPhysics();
void StopPhysics();
