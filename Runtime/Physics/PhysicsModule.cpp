/*
 * Bridges the rest of the engine and the 3D physics kit. It turns recorded collisions into script
 * objects, copies rigid-body state in and out, and cooks engine meshes into kit meshes. Cooking
 * runs in two stages joined by a stream: mesh data is extracted and written to the stream in the
 * kit's format, then the kit builds a convex or triangle mesh from it. The second stage and the
 * release calls need the kit to be running; without it they return empty results or do nothing.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsContacts.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cstring>

namespace
{
// A managed contact point as the engine API lays it out.
struct ManagedContactPoint
{
    // Field order and types must match the managed struct, since array elements are written
    // through this layout: two 12-byte vectors, then two 8-byte references at offsets 24 and 32.
    Vector3f point;
    Vector3f normal;
    ScriptingObjectPtr thisCollider;
    ScriptingObjectPtr otherCollider;
};
// 12 + 12 + 8 + 8 = 40 holds only with 8-byte pointers, so a 32-bit build stops here.
static_assert(sizeof(ManagedContactPoint) == 40, "the managed contact point is 40 bytes");

// Copies the raw bytes of the value to the field's offset inside the object. Nothing checks the
// managed field's type, so T must have exactly its size and layout; a Vector3f writes 12 bytes.
// False means the class has no field of that name.
template<class T>
bool SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    if (field == nullptr)
        return false;
    std::memcpy(static_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
    return true;
}
}

// Returns null unless both managed classes, both allocations and all four fields are available, so
// scripts never receive a half-filled collision.
ScriptingObjectPtr PhysicsModule::CreateScriptingCollision(Collision& record)
{
    DorvanManager* manager = GetDorvanManager();
    ScriptingClassPtr collisionClass = manager != nullptr ? manager->GetCommonScriptingClasses().collision : nullptr;
    // The manager's cached class is preferred; the lookup by name covers a missing manager or an
    // empty cache entry.
    if (collisionClass == nullptr)
        collisionClass = FindClassInAssemblies("VornaEngine", "Collision");
    ScriptingClassPtr pointClass = FindClassInAssemblies("VornaEngine", "ContactPoint");
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;

    const CollisionView view = MakeCollisionView(record);
    ScriptingArrayPtr points = ScriptingArrayNew(pointClass, sizeof(ManagedContactPoint), view.points.size());
    ScriptingObjectPtr collision = ScriptingObjectNew(collisionClass);
    if (points == nullptr || collision == nullptr)
        return nullptr;
    for (size_t i = 0; i < view.points.size(); ++i)
    {
        const CollisionView::Point& source = view.points[i];
        auto* target =
            static_cast<ManagedContactPoint*>(ScriptingArrayElementAddress(points, i, sizeof(ManagedContactPoint)));
        target->point = source.point;
        target->normal = source.normal;
        target->thisCollider = GetOrCreateScriptingWrapper(source.thisCollider);
        target->otherCollider = GetOrCreateScriptingWrapper(source.otherCollider);
    }
    // The && chain stops at the first missing field. The names must match the managed class's
    // fields letter for letter.
    const bool filled =
        SetField(collision, collisionClass, "m_RelativeVelocity", view.relativeVelocity) &&
        SetField(collision, collisionClass, "m_Rigidbody", GetOrCreateScriptingWrapper(view.otherBody)) &&
        SetField(collision, collisionClass, "m_Collider", GetOrCreateScriptingWrapper(view.otherCollider)) &&
        SetField(collision, collisionClass, "m_Contacts", static_cast<ScriptingObjectPtr>(points));
    return filled ? collision : nullptr;
}

// Writes go through the body's own setters, whereas GetRigidbodyState reads the kit's actor
// directly.
void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

// A body without an actor leaves the state untouched, so the caller should fill in defaults
// beforehand.
void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    physics::Actor* actor = body.GetActor();
    if (actor == nullptr)
        return;
    state.position = FromKit(actor->GetGlobalPosition());
    state.rotation = FromKit(actor->GetGlobalOrientation());
    state.velocity = FromKit(actor->GetLinearVelocity());
    state.angularVelocity = FromKit(actor->GetAngularVelocity());
}

Vector3f PhysicsModule::GetRigidbodyPointVelocity(Rigidbody& body) { return body.GetVelocity(); }

void PhysicsModule::SetSkinnedClothVertexBuffers(SkinnedCloth& cloth, const uint8_t* positions, const uint8_t* normals,
                                                 const uint8_t* tangents, int stride, int vertexCount)
{
    cloth.SetSkinnedVertexBuffers(positions, normals, tangents, stride, vertexCount);
}

// On false the velocity argument keeps its old value.
bool PhysicsModule::GetOwnRigidbodyVelocity(GameObject& gameObject, Vector3f& velocity)
{
    auto* body = static_cast<Rigidbody*>(gameObject.FindComponentDerivedFrom(Rigidbody::kClassID));
    if (body == nullptr)
        return false;
    velocity = GetRigidbodyPointVelocity(*body);
    return true;
}

// Falls back to 9.81 downwards along y while the global managers are not loaded.
Vector3f PhysicsModule::GetGravity()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? Vector3f(manager->GetGravity()) : Vector3f(0, -9.81f, 0);
}

// Only capsules take the extent, as their height; other collider classes are left unchanged.
void PhysicsModule::SetColliderExtent(Collider& collider, float extent)
{
    if (collider.GetClassID() == CapsuleCollider::kClassID)
        static_cast<CapsuleCollider&>(collider).SetHeight(extent);
}

int PhysicsModule::GetColliderMaterialReference(Collider& collider) { return collider.GetMaterialReference(); }

// 0 stands for a collider that is not a mesh collider.
int PhysicsModule::GetMeshColliderMeshReference(Collider& collider)
{
    if (collider.GetClassID() != MeshCollider::kClassID)
        return 0;
    return static_cast<MeshCollider&>(collider).GetMeshReference();
}

// Writes the cooked mesh to the stream. False means that either the extraction or the kit's
// cooking failed.
bool PhysicsModule::CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, uint8_t scaleKind,
                             physics::Stream& stream)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    if (!ExtractCollisionData(mesh, vertices, indices))
        return false;
    std::vector<physics::Vec3> points;
    points.reserve(vertices.size());
    // With scaleKind 0 the matrix is ignored and the vertices are passed on as extracted.
    for (const Vector3f& vertex : vertices)
        points.push_back(ToKit(scaleKind != 0 ? matrix.MultiplyVector3(vertex) : vertex));
    // A lone triangle is doubled: indices {0, 1, 2} become {0, 1, 2, 0, 1, 2}, giving a
    // triangleCount of 2. The braces copy the three values before the vector grows, so
    // reallocation cannot disturb them.
    if (indices.size() == 3)
        indices.insert(indices.end(), {indices[0], indices[1], indices[2]});
    // The convex path hands over points only, so neither the indices nor the mirroring flag matter
    // to it.
    if (convex)
    {
        physics::ConvexMeshDesc desc;
        desc.pointCount = static_cast<uint32_t>(points.size());
        desc.points = points.data();
        return physics::CookConvexMesh(desc, stream).IsOk();
    }
    // The description only points into the local vectors, which must stay alive and unresized
    // until cooking returns.
    physics::TriangleMeshDesc desc;
    desc.pointCount = static_cast<uint32_t>(points.size());
    desc.points = points.data();
    desc.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    desc.triangles = indices.data();
    // An odd number of negative scale axes mirrors the mesh and reverses its triangle winding; the
    // flag makes up for that.
    desc.flipNormals = (scaleKind & kOddNegativeScaleTransform) != 0;
    return physics::CookTriangleMesh(desc, stream).IsOk();
}

CookedMesh PhysicsModule::CookAndCreateMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix,
                                            uint8_t scaleKind)
{
    MemoryStream stream(nullptr, 0);
    if (!CookMesh(mesh, convex, matrix, scaleKind, stream))
        return CookedMesh();
    return CreateMeshFromStream(convex, stream);
}

// Cooks unscaled, with scaleKind 0. The stream comes from plain new and belongs to the caller;
// ReleaseKitObject can delete it.
MemoryStream* PhysicsModule::CookMeshToMemoryStream(const Mesh& mesh, bool convex)
{
    auto* stream = new MemoryStream(nullptr, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    CookMesh(mesh, convex, identity, 0, *stream);
    return stream;
}

// The convex argument must be the one the stream was cooked with, as it picks both the kit call
// and the member that is set. The other member keeps its default, and without the kit both do.
CookedMesh PhysicsModule::CreateMeshFromStream(bool convex, physics::Stream& stream)
{
    CookedMesh cooked;
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return cooked;
    if (convex)
        cooked.convex = sdk->CreateConvexMesh(stream);
    else
        cooked.triangle = sdk->CreateTriangleMesh(stream);
    return cooked;
}

void PhysicsModule::ReleaseTriangleMesh(physics::TriangleMesh& mesh)
{
    // The kit reports a refusal (a mesh still in use) itself.
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseTriangleMesh(mesh).Ignore();
}

void PhysicsModule::ReleaseConvexMesh(physics::ConvexMesh& mesh)
{
    // The kit reports a refusal (a mesh still in use) itself.
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseConvexMesh(mesh).Ignore();
}

physics::HeightField* PhysicsModule::CreateHeightField(const physics::HeightFieldDesc& desc)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->CreateHeightField(desc) : nullptr;
}

void PhysicsModule::ReleaseHeightField(physics::HeightField& field)
{
    // The kit reports a refusal (a field still in use, or not its own) itself.
    if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseHeightField(field).Ignore();
}

// A null field or a stopped kit counts as not owned.
bool PhysicsModule::OwnsHeightField(const physics::HeightField* field)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr && field != nullptr && sdk->OwnsHeightField(field);
}

void PhysicsModule::ReleaseKitObject(physics::Stream* object) { delete object; }
