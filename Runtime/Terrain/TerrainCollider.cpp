/*
 * Builds the physics shapes of a terrain collider and keeps them in step with its game object.
 * Create clears the old state, makes a shape over the height field it gets from the terrain
 * manager, enters the collider in the heightmap's list and, in play mode, adds the tree capsules;
 * CleanupShape undoes all of it. m_LinkedTerrainData remembers whose heightmap lists the collider,
 * because m_TerrainData may already name another one when the clean-up runs. TransformChanged
 * places the existing height field again without a rebuild.
 */
#include "Runtime/Terrain/TerrainCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lower bound for a tree capsule's radius and height, so that a tree scaled to zero still gives
// positive sizes.
constexpr float kMinimumCapsuleSize = 0.00001f;

void OnTerrainColliderTerrainChanged(Object* receiver, int, MessageData& data)
{
    // Other terrain changes leave the shape alone here; a heightmap that rebuilds its field sees
    // to its colliders itself.
    if (data.GetInt() == DataDestroyed)
        static_cast<TerrainCollider*>(receiver)->CleanupShape();
}

// The first capsule in component order counts, derived classes included. Null means that trees of
// this prefab get no collider.
CapsuleCollider* FindCapsuleCollider(GameObject& prefab)
{
    for (int i = 0; i < prefab.GetComponentCount(); ++i)
    {
        Component* component = prefab.GetComponentAtIndex(i);
        if (component != nullptr && IsDerivedFromClassID(component->GetClassID(), CapsuleCollider::kClassID))
            return static_cast<CapsuleCollider*>(component);
    }
    return nullptr;
}
}

TerrainCollider::TerrainCollider(MemoryLabel label) : Collider(label) {}

TerrainCollider::~TerrainCollider()
{
    // The base destructor's clean-up calls the base version only: the tree actors and the link go here.
    ReleaseTreeColliders();
    Unlink();
}

void TerrainCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TerrainCollider::RegisterClass, &TerrainCollider::InitializeClass, nullptr,
                           nullptr);
}

void TerrainCollider::RegisterClass()
{
    RegisterClassAfterBase<TerrainCollider, Collider>(&ProduceObjectOfClass<TerrainCollider>, false);
}

void TerrainCollider::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTerrainChanged, &OnTerrainColliderTerrainChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER(TerrainCollider)

template<class TransferFunction>
void TerrainCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    // Only the reference and the switch are stored here; the link, the tree shapes and the inverse
    // size come from Create and CreateTreeColliders.
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}

void TerrainCollider::Unlink()
{
    if (m_LinkedTerrainData == 0)
        return;
    // The terrain data may be gone by now. Then there is no list to leave and only the ID is
    // cleared, which also makes a second call do nothing.
    if (TerrainData* data = PPtr<TerrainData>::Resolve(m_LinkedTerrainData))
        data->GetHeightmap().RemoveCollider(GetInstanceID());
    m_LinkedTerrainData = 0;
}

// Each tree has an actor of its own, so the actor is released and its shape goes with it. Without
// a scene the pointers are simply dropped.
void TerrainCollider::ReleaseTreeColliders()
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene != nullptr)
        for (physics::Shape* shape : m_TreeShapes)
            scene->ReleaseActor(shape->GetActor());
    m_TreeShapes.clear();
}

// Create starts with this, so the collider leaves the old heightmap's list before it can join
// another.
void TerrainCollider::CleanupShape()
{
    Collider::CleanupShape();
    ReleaseTreeColliders();
    Unlink();
}

// Unlike CleanupShape, this drops the tree pointers without releasing their actors and keeps the
// link to the heightmap.
void TerrainCollider::ForgetShape()
{
    Collider::ForgetShape();
    m_TreeShapes.clear();
}

void TerrainCollider::SetTerrainData(int instanceID)
{
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    // The new ID must be in place before Create reads it; the old heightmap is still found through
    // m_LinkedTerrainData.
    m_TerrainData.SetInstanceID(instanceID);
    Create(nullptr);
}

void TerrainCollider::Create(Rigidbody* ignoreRigidbody)
{
    CleanupShape();
    TerrainData* data = m_TerrainData;
    // The heightmap's physics services are the terrain manager's, installed with the terrain classes.
    ITerrainManager* terrains = GetITerrainManager();
    // Returning after the clean-up leaves no shape at all, which is how a null terrain data
    // removes it.
    if (data == nullptr || terrains == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    physics::HeightField* field = terrains->GetHeightmapPhysicsShape(heightmap);
    if (field == nullptr)
        return;
    const Vector3f size = terrains->GetHeightmapSize(heightmap);
    // For a size of 500 x 100 x 500 this is (0.002, 0.01, 0.002): an offset of 250 along x becomes
    // 0.5.
    m_InverseSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    const Vector3f scale = heightmap.GetScale();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeHeightField;
    desc.heightField = field;
    // World height per stored step: a sample of kMaxStoredHeight comes out at exactly scale.y.
    desc.heightScale = scale.y / float(Heightmap::kMaxStoredHeight);
    desc.rowScale = scale.x;
    desc.columnScale = scale.z;
    // The low seven bits of the material index ride in every sample.
    desc.materialIndex = uint16_t(terrains->GetHeightmapMaterialIndex(heightmap) & ~0x7F);
    FinalizeCreate(desc, false, ignoreRigidbody);
    // A collider without a shape stays out of the heightmap's list.
    if (m_Shape == nullptr)
        return;
    heightmap.AddCollider(GetInstanceID());
    m_LinkedTerrainData = data->GetInstanceID();
    if (m_CreateTreeColliders && IsPlayMode())
        CreateTreeColliders();
}

void TerrainCollider::SetStaticPose()
{
    SetStaticWorldPose(GetGameObjectPtr()->GetTransform()->GetPosition(), Quaternionf::Identity());
}

bool TerrainCollider::ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose)
{
    // The rotation asked for is the world's identity, so the local pose has to cancel the body's
    // turn: on a body turned 30 degrees about y, the field is turned back by 30.
    return ComputeBodyLocalPose(body, collider.GetPosition(), Quaternionf::Identity(), pose);
}

void TerrainCollider::TransformChanged(int changeMask)
{
    // A new parent may bring another rigid body: the base moves the shape onto it.
    Collider::TransformChanged(changeMask);
    // A rotation matters only on a body, where the local pose must counter it; a static field
    // ignores it.
    if (m_Shape == nullptr || (changeMask & (kPositionChanged | kRotationChanged)) == 0)
        return;
    // The height field follows the game object's position, unturned: on its body as on its own actor.
    if (Rigidbody* body = GetRigidbody())
        PlaceShapeOnBody(*body);
    else if ((changeMask & kPositionChanged) != 0)
        SetStaticPose();
}

// Adds to m_TreeShapes without clearing it first; Create gets here after CleanupShape has emptied
// the list.
void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = m_TerrainData;
    physics::Scene* scene = GetPhysicsScene();
    GameObject* terrain = GetGameObjectPtr();
    ITerrainManager* terrains = GetITerrainManager();
    if (data == nullptr || scene == nullptr || terrain == nullptr || terrains == nullptr)
        return;
    const TreeDatabase& trees = data->GetTreeDatabase();
    const Vector3f origin = terrain->GetTransform()->GetPosition();
    const Vector3f size = terrains->GetHeightmapSize(data->GetHeightmap());
    // A tree reports its contacts to the terrain's components as the height field does.
    const uint16_t groupOfTerrain = GroupFromCallbackMask(terrain->GetCallbackMask());
    for (const TreeInstance& tree : trees.m_Instances)
    {
        // A tree that names no existing prototype is skipped, as is one whose prefab is missing or
        // carries no capsule.
        if (tree.index < 0 || size_t(tree.index) >= trees.m_Prototypes.size())
            continue;
        GameObject* prefab = trees.m_Prototypes[size_t(tree.index)].prefab;
        CapsuleCollider* capsule = prefab != nullptr ? FindCapsuleCollider(*prefab) : nullptr;
        if (capsule == nullptr)
            continue;
        const float w = tree.widthScale, h = tree.heightScale;
        const float scaledRadius = std::fabs(w) * capsule->GetRadius();
        physics::ShapeDesc shape;
        shape.type = physics::kShapeCapsule;
        shape.radius = std::max(scaledRadius, kMinimumCapsuleSize);
        // This is the length between the two round caps, the full height less two radii. A capsule
        // of height 10 and radius 0.5 at width scale 2 and height scale 1 has a scaled radius of 1
        // and gives 10 - 2 = 8. With height 1 and scaled radius 1 the result would be -1, so the
        // minimum applies and nearly a sphere remains.
        shape.height = std::max(std::max(std::fabs(h * capsule->GetHeight()), kMinimumCapsuleSize) - 2.0f * scaledRadius,
                                kMinimumCapsuleSize);
        shape.group = uint16_t(prefab->GetLayer());
        shape.materialIndex = uint16_t(GetMaterialIndex());
        shape.userData = this;
        const Vector3f& center = capsule->GetCenter();
        physics::ActorDesc actor;
        actor.density = 0.0f;
        actor.group = groupOfTerrain;
        // Tree positions are fractions of the terrain's size. With origin 100, size 500, position
        // 0.5, centre 1 and width scale 2, x is 100 + 250 + 2 = 352. The width scale applies to
        // the centre's z as well.
        actor.globalPose.position = physics::Vec3{origin.x + size.x * tree.position.x + center.x * w,
                                                  origin.y + size.y * tree.position.y + center.y * h,
                                                  origin.z + size.z * tree.position.z + center.z * w};
        actor.shapes.push_back(shape);
        physics::Actor* made = scene->CreateActor(actor);
        // One failure takes away the tree capsules made so far, so a terrain has no partial set;
        // the height field stays.
        if (made == nullptr || made->GetShapeCount() == 0)
        {
            ReportError("Could not create tree colliders. Maybe there are more Trees then PhysX can handle?", __LINE__);
            ReleaseTreeColliders();
            return;
        }
        made->GetShape(0)->userData = this;
        m_TreeShapes.push_back(made->GetShape(0));
    }
}
