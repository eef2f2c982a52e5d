#pragma once

// The optional engine modules other than audio and the raycast service (IAudio.h, IRaycast.h), as the
// core, the player loop and the scripting bridge reach them. Each module stores its object through its
// setter at engine start and stores null at clean-up; a pointer stays null when its module is not part
// of the build, and every caller then skips that module's work. Callers read the pointer at the moment
// of use and never keep it.
// The operations these layers do not call are declared by the modules themselves.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <list>
#include <vector>

namespace Vorna { class GameObject; }
using Vorna::GameObject;
struct Collision;
struct ContactPair2D;
class SkinnedCloth;

// 3D physics.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // The managed object for a collision message's parameter; only the 3D physics sends such messages.
    virtual ScriptingObjectPtr CreateScriptingCollision(Collision& collision) = 0;
    // The world's gravity; the particle systems read it on the main thread before their update.
    virtual Vector3f GetGravity() = 0;
    // The linear velocity of the rigid body on the game object itself (not on a parent); false when it has
    // none. Audio sources take it for their Doppler shift.
    virtual bool GetOwnRigidbodyVelocity(GameObject& gameObject, Vector3f& velocity) = 0;
    // A skinned mesh renderer's skinned vertices (positions, and normals and tangents or null, at the
    // stride) for the cloth that deforms it.
    virtual void SetSkinnedClothVertexBuffers(SkinnedCloth& cloth, const uint8_t* positions, const uint8_t* normals,
                                              const uint8_t* tangents, int stride, int vertexCount) = 0;
};

// 2D physics.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // Once per fixed step: the world steps, the bodies' poses go to their transforms and the step's
    // contact messages are sent.
    virtual void FixedUpdate() = 0;
    // Once per rendered frame after the fixed steps: interpolated or extrapolated poses.
    virtual void DynamicUpdate() = 0;
    // The managed object for a 2D collision message's parameter, as the receiving side sees it.
    virtual ScriptingObjectPtr CreateScriptingCollision2D(ContactPair2D& record) = 0;
};

// Terrain. Heightmaps and terrains are the terrain module's types; culling reaches the terrains through
// CullAllTerrains and AddTerrainShadowCasters.
class Heightmap;
class NativeTerrain;
struct SceneNode;
class AABB;
namespace physics
{
class HeightField;
}

class ITerrainManager
{
public:
    virtual ~ITerrainManager() = default;
    // The heightmap's physics height field, made on first use; null without physics or samples.
    virtual physics::HeightField* GetHeightmapPhysicsShape(Heightmap& heightmap) = 0;
    // The physics material index of the heightmap's default material, 0 when none.
    virtual int GetHeightmapMaterialIndex(Heightmap& heightmap) = 0;
    virtual Vector3f GetHeightmapSize(Heightmap& heightmap) = 0;
    // The world height of a terrain data object placed at terrainPosition, under worldPosition; false when
    // the object is no terrain data or the position lies outside it (edges included).
    virtual bool SampleHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                              float& height) = 0;
    // Prepares and queues every enabled terrain in the mask for the render manager's current camera.
    virtual void CullAllTerrains(uint32_t cullingMask) = 0;
    virtual void SetLightmapIndexOnAllTerrains(int lightmapIndex) = 0;
    virtual void AddTerrain(NativeTerrain& terrain) = 0;
    virtual void RemoveTerrain(NativeTerrain& terrain) = 0;
    virtual NativeTerrain* GetActiveTerrain() = 0;
    // The enabled terrains, in enabling order.
    virtual const std::list<NativeTerrain*>& GetActiveTerrains() = 0;
    virtual void InvalidateAllTerrainRenderers() = 0;
    virtual void VisitAllQuadTreeRenderers() = 0;
    // Appends the terrains' vegetation renderers to the camera's extra culling input.
    virtual void AddTerrainShadowCasters(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) = 0;
};

// One renderer's bone matrices computed from an animator's pose on a job worker: for each bone i,
// output[i] = rootMatrix x (pose of skeleton node skeletonIndices[i]) x bindPoses[i] (the pose alone
// without bind poses).
struct AnimatorSkinMatricesJob
{
    const void* avatarData = nullptr; // the animator's evaluated skeleton pose
    const uint16_t* skeletonIndices = nullptr;
    Matrix4x4f rootMatrix;
    int32_t boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr;
    Matrix4x4f* output = nullptr;
};

// The animator runtime, as skinned meshes whose bones come from an animator's skeleton reach it.
// Skeleton indices are 16-bit node indices of the animator's skeleton, one per mesh bone.
class IAnimation
{
public:
    using SkinMatricesJobFunction = void* (*)(void* job);

    // The animator's evaluated skeleton pose, or null while it has none.
    virtual const void* GetAnimatorAvatarData(Object& animator) = 0;
    // The world matrices of the bones that the indices name; false when the animator has no skeleton.
    virtual bool CalculateSkinMatrices(Object& animator, const uint16_t* skeletonIndices, int count,
                                       Matrix4x4f* output) = 0;
    // The job body that fills an AnimatorSkinMatricesJob, run on the job scheduler's workers.
    virtual SkinMatricesJobFunction GetSkinMatricesJob() = 0;
    // Maps the mesh's bone name hashes onto the animator's skeleton; false when some bone has no node
    // or the animator's bones are its own transforms.
    virtual bool MapBonesToSkeleton(Object& animator, const uint32_t* boneNameHashes, int count,
                                    uint16_t* skeletonIndices) = 0;
    virtual ~IAnimation() = default;
};

// One legacy animation state as the legacy networking sends it, in state-list order.
struct AnimationStateSyncRecord
{
    uint8_t enabled;     // 1 while the state plays
    uint8_t unused[3];   // neither written nor read
    float weight;
    float time;          // the state's time in seconds, as a float
};
static_assert(sizeof(AnimationStateSyncRecord) == 12, "the 12-byte state record of the wire");

// Network synchronisation of legacy animation state. The component is passed as an object: anything
// but a legacy Animation component has no states.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    // Builds the component's states when needed; their number.
    virtual int GetStateCount(Object& animation) = 0;
    // Fills records[0..count) from the first count states; count above the state count is cut to it.
    virtual void WriteStates(Object& animation, AnimationStateSyncRecord* records, int count) = 0;
    // Applies records[0..count) to the first count states (playing flag, weight, time). Records come from
    // a peer: a non-finite weight or time leaves its state alone, weights are clamped to [0, 1] and no more
    // records are read than there are states.
    virtual void ReadStates(Object& animation, const AnimationStateSyncRecord* records, int count) = 0;
};

// One pointer per module, null while the module is not registered; a setter replaces what was stored.
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* physics);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* terrains);
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* animation);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);

// Registers a module object for the lifetime of a scope, then stores back what was registered before.
template<class T>
class ScopedModuleInterface
{
public:
    ScopedModuleInterface(T* (*get)(), void (*set)(T*), T* module) : m_Set(set), m_Previous(get()) { set(module); }
    ~ScopedModuleInterface() { m_Set(m_Previous); }
    ScopedModuleInterface(const ScopedModuleInterface&) = delete;
    ScopedModuleInterface& operator=(const ScopedModuleInterface&) = delete;

private:
    void (*m_Set)(T*);
    T* m_Previous;
};
