#pragma once

// The 3D physics kit: the object API the engine's physics calls (an SDK object, scenes, actors, shapes,
// materials, queries and the receivers the engine implements). Nothing of the solver underneath shows
// here, so the engine's physics depends on this header alone.
//
// Units are metres, seconds and kilograms; poses carry no scale. Everything runs on the thread that
// calls it; receivers are called inside FetchResults (reports) or inside a query (raycast hits).
// Objects belong to what created them: the SDK owns its scenes, a scene its actors and materials, an
// actor its shapes. Releasing an owner releases what it owns.

#include "Platform/Base/Status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace physics
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A unit rotation quaternion.
struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Pose
{
    Vec3 position;
    Quat orientation;
};

struct Ray
{
    Vec3 origin;
    // Unit length.
    Vec3 direction;
};

struct Bounds
{
    Vec3 minimum;
    Vec3 maximum;
};

// SDK parameters by number. Values not listed are stored and read back but change nothing.
enum Parameter
{
    // Contacts shallower than this are left to resolve without a push-out impulse (metres).
    kParameterSkinWidth = 1,
    // Squared speeds (m/s, rad/s) under which new bodies fall asleep.
    kParameterSleepLinearVelocitySquared = 2,
    kParameterSleepAngularVelocitySquared = 3,
    // Minus the closing speed (m/s) under which contacts do not bounce.
    kParameterBounceThreshold = 4,
    kParameterMaxAngularVelocity = 7,
    kParameterCount = 128,
};

enum ShapeType
{
    kShapeBox,
    kShapeSphere,
    kShapeCapsule,
    kShapeConvex,
    kShapeTriangleMesh,
};

class TriangleMesh;
class ConvexMesh;

// Mesh flags of mesh shapes.
enum MeshShapeFlag : uint32_t
{
    // Spheres roll smoothly over the inner edges of a triangle mesh.
    kMeshSmoothSphereCollisions = 1,
};

enum ShapeFlag : uint32_t
{
    // Reports overlaps through the trigger receiver and takes no part in contacts.
    kShapeTrigger = 1 | 2 | 4,
    // Left out of raycasts.
    kShapeDisableRaycasting = 64,
};

// A capsule stands along its local y axis: `height` between the centres of its end spheres.
struct ShapeDesc
{
    ShapeType type = kShapeBox;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float height = 1.0f;
    Pose localPose;
    // The collision group, 0-31.
    uint16_t group = 0;
    uint16_t materialIndex = 0;
    uint32_t flags = 0;
    void* userData = nullptr;
    // The cooked mesh of a convex or triangle-mesh shape (the shape holds a use of it), and its
    // MeshShapeFlag bits.
    ConvexMesh* convexMesh = nullptr;
    TriangleMesh* triangleMesh = nullptr;
    uint32_t meshFlags = 0;
};

enum BodyFlag : uint32_t
{
    kBodyDisableGravity = 1,
    kBodyFrozenPositionX = 2,
    kBodyFrozenPositionY = 4,
    kBodyFrozenPositionZ = 8,
    kBodyFrozenRotationX = 16,
    kBodyFrozenRotationY = 32,
    kBodyFrozenRotationZ = 64,
    kBodyKinematic = 128,
};

struct BodyDesc
{
    // Zero takes the mass from the shapes and the actor's density.
    float mass = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    uint32_t flags = 0;
    Vec3 linearVelocity;
    Vec3 angularVelocity;
    int solverIterationCount = 4;
};

struct ActorDesc
{
    std::vector<ShapeDesc> shapes;
    // Null makes a static actor.
    const BodyDesc* body = nullptr;
    float density = 1.0f;
    Pose globalPose;
    // The actor group, which selects the pair-notification flags.
    uint16_t group = 0;
    void* userData = nullptr;
};

enum CombineMode
{
    kCombineAverage = 0,
    kCombineMin = 1,
    kCombineMultiply = 2,
    kCombineMax = 3,
};

struct MaterialDesc
{
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;
    float dynamicFrictionV = 0.0f;
    float staticFrictionV = 0.0f;
    Vec3 directionOfAnisotropy{1.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    CombineMode frictionCombineMode = kCombineAverage;
    CombineMode restitutionCombineMode = kCombineAverage;
};

enum ForceMode
{
    kForce = 0,
    kImpulse = 1,
    kVelocityChange = 2,
    kAcceleration = 5,
};

// Which shapes a query considers.
enum ShapesType
{
    kStaticShapes = 1,
    kDynamicShapes = 2,
    kAllShapes = 3,
};

// Pair-notification bits.
enum ContactEvent : uint32_t
{
    kContactStartTouch = 2,
    kContactEndTouch = 4,
    kContactTouch = 8,
};

enum TriggerStatus : uint32_t
{
    kTriggerEnter = 1,
    kTriggerStay = 2,
    kTriggerLeave = 4,
};

class Actor;
class Scene;
class Shape;
class Material;

// The byte stream cooked meshes are written to and read from.
class Stream
{
public:
    virtual ~Stream() = default;
    // Copies n bytes and advances; kEndOfData, with the destination untouched and the position kept, when
    // fewer remain: a short read is never a partial success.
    [[nodiscard]] virtual platform::Status ReadBuffer(void* destination, uint64_t n) = 0;
    virtual Stream& StoreBuffer(const void* source, uint64_t n) = 0;
};

// A mesh to cook: points (stride 12) and, for a triangle mesh, three 16-bit indices per triangle.
struct TriangleMeshDesc
{
    uint32_t pointCount = 0;
    const Vec3* points = nullptr;
    uint32_t triangleCount = 0;
    const uint16_t* triangles = nullptr;
    // Reverses every triangle's winding (a mirrored mesh).
    bool flipNormals = false;
};

struct ConvexMeshDesc
{
    // The hull is built from the points.
    uint32_t pointCount = 0;
    const Vec3* points = nullptr;
};

// Cooking writes the kit's own cooked form to the stream; kInvalidArgument, with nothing written, for a
// description that has no valid mesh (no points, an index past the points, non-finite points, a flat
// hull).
platform::Status CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream);
platform::Status CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream);

// Cooked meshes, made by the SDK from a stream and shared by the shapes that use them.
class TriangleMesh
{
public:
    uint32_t GetVertexCount() const;
    uint32_t GetTriangleCount() const;
    // The shapes using the mesh.
    int GetReferenceCount() const { return m_References; }
    // What the solver keeps; opaque outside the kit.
    struct Native;
    Native& GetNative() const { return *m_Native; }

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<TriangleMesh>;
    TriangleMesh();
    ~TriangleMesh();
    int m_References = 0;
    std::unique_ptr<Native> m_Native;
};

class ConvexMesh
{
public:
    uint32_t GetVertexCount() const;
    int GetReferenceCount() const { return m_References; }
    // What the solver keeps; opaque outside the kit.
    struct Native;
    Native& GetNative() const { return *m_Native; }

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<ConvexMesh>;
    ConvexMesh();
    ~ConvexMesh();
    int m_References = 0;
    std::unique_ptr<Native> m_Native;
};

struct RaycastHit
{
    Shape* shape = nullptr;
    Vec3 point;
    Vec3 normal;
    // The triangle of a mesh shape; 0 for the others.
    uint32_t faceIndex = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

class RaycastReport
{
public:
    virtual ~RaycastReport() = default;
    // Answers whether to go on.
    virtual bool OnHit(const RaycastHit& hit) = 0;
};

struct ContactPoint
{
    Vec3 point;
    // From the second actor's shape towards the first's.
    Vec3 normal;
    // Negative while penetrating.
    float separation = 0.0f;
    Shape* shapes[2] = {nullptr, nullptr};
};

struct ContactPair
{
    Actor* actors[2] = {nullptr, nullptr};
    std::vector<ContactPoint> points;
    // The impulse applied to the pair in the step (N·s), summed over its points.
    float normalImpulse = 0.0f;
};

class ContactReport
{
public:
    virtual ~ContactReport() = default;
    // `events`: the ContactEvent bits that happened to the pair in the step and that its actor groups
    // ask for.
    virtual void OnContactNotify(ContactPair& pair, uint32_t events) = 0;
};

class TriggerReport
{
public:
    virtual ~TriggerReport() = default;
    virtual void OnTrigger(Shape& triggerShape, Shape& otherShape, TriggerStatus status) = 0;
};

class Material
{
public:
    uint16_t GetMaterialIndex() const { return m_Index; }
    void LoadFromDesc(const MaterialDesc& desc) { m_Desc = desc; }
    void SaveToDesc(MaterialDesc& desc) const { desc = m_Desc; }
    const MaterialDesc& GetDesc() const { return m_Desc; }

private:
    friend class Scene;
    friend struct std::default_delete<Material>;
    Material(uint16_t index, const MaterialDesc& desc) : m_Index(index), m_Desc(desc) {}
    uint16_t m_Index;
    MaterialDesc m_Desc;
};

class Shape
{
public:
    ShapeType GetType() const { return m_Desc.type; }
    Actor& GetActor() const { return *m_Actor; }
    void* userData = nullptr;

    uint16_t GetGroup() const { return m_Desc.group; }
    void SetGroup(uint16_t group);
    uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlag(uint32_t flag, bool value);
    uint16_t GetMaterial() const { return m_Desc.materialIndex; }
    void SetMaterial(uint16_t materialIndex) { m_Desc.materialIndex = materialIndex; }
    Pose GetLocalPose() const { return m_Desc.localPose; }
    void SetLocalPose(const Pose& pose);
    Pose GetGlobalPose() const;
    // The box's, sphere's and capsule's own measures; changing them keeps the shape.
    Vec3 GetDimensions() const { return m_Desc.halfExtents; }
    void SetDimensions(const Vec3& halfExtents);
    float GetRadius() const { return m_Desc.radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Desc.height; }
    void SetHeight(float height);
    Bounds GetWorldBounds() const;
    // The cooked mesh of a convex or triangle-mesh shape; null for the other kinds.
    ConvexMesh* GetConvexMesh() const { return m_Desc.convexMesh; }
    TriangleMesh* GetTriangleMesh() const { return m_Desc.triangleMesh; }
    uint32_t GetMeshFlags() const { return m_Desc.meshFlags; }

private:
    friend class Actor;
    friend class Scene;
    friend struct std::default_delete<Shape>;
    struct Native;
    Shape(Actor& actor, const ShapeDesc& desc);
    ~Shape();
    void Rebuild();
    // Takes the new measures when the shape's kind has them and they are valid; reports otherwise.
    void ApplyMeasures(const ShapeDesc& desc, bool kindHasMeasure, const char* refusal);

    Actor* m_Actor;
    ShapeDesc m_Desc;
    std::unique_ptr<Native> m_Native;
};

class Actor
{
public:
    Scene& GetScene() const { return *m_Scene; }
    void* userData = nullptr;

    bool IsDynamic() const { return m_IsDynamic; }
    uint16_t GetGroup() const { return m_Group; }
    void SetGroup(uint16_t group) { m_Group = group; }

    // Null with an invalid description (reported).
    Shape* CreateShape(const ShapeDesc& desc);
    void ReleaseShape(Shape& shape);
    size_t GetShapeCount() const { return m_Shapes.size(); }
    Shape* GetShape(size_t index) const { return m_Shapes[index].get(); }

    Vec3 GetGlobalPosition() const;
    Quat GetGlobalOrientation() const;
    Pose GetGlobalPose() const;
    // Teleports the actor.
    void SetGlobalPosition(const Vec3& position);
    void SetGlobalOrientation(const Quat& orientation);
    void SetGlobalPose(const Pose& pose);
    // A kinematic actor reaches the pose at the end of the next step, moving with the velocity that
    // takes it there, so that it pushes what lies in its way.
    void MoveGlobalPose(const Pose& pose);
    void MoveGlobalPosition(const Vec3& position);
    void MoveGlobalOrientation(const Quat& orientation);

    // The rest are for dynamic actors; a static actor ignores setters and answers zero.
    Vec3 GetLinearVelocity() const;
    Vec3 GetAngularVelocity() const;
    void SetLinearVelocity(const Vec3& velocity);
    void SetAngularVelocity(const Vec3& velocity);
    float GetMass() const;
    void SetMass(float mass);
    Vec3 GetMassSpaceInertiaTensor() const;
    void SetMassSpaceInertiaTensor(const Vec3& inertia);
    // The centre of mass in the actor's frame.
    Vec3 GetCenterOfMassLocalPosition() const;
    void SetCenterOfMassOffsetLocalPosition(const Vec3& position);
    // Mass and inertia from the shapes: with totalMass > 0 that mass spread by volume, else density
    // times volume.
    void UpdateMassFromShapes(float density, float totalMass);
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void RaiseBodyFlag(uint32_t flag);
    void ClearBodyFlag(uint32_t flag);
    bool ReadBodyFlag(uint32_t flag) const { return (m_BodyFlags & flag) != 0; }
    uint32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(uint32_t count) { m_SolverIterationCount = count; }
    void SetSleepLinearVelocity(float velocity);
    void SetSleepAngularVelocity(float velocity);
    void WakeUp(float wakeCounter);
    void PutToSleep();
    bool IsSleeping() const;
    void AddForce(const Vec3& force, ForceMode mode);
    void AddTorque(const Vec3& torque, ForceMode mode);
    void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode);

private:
    friend class Scene;
    friend class Shape;
    friend struct std::default_delete<Actor>;
    struct Native;
    Actor(Scene& scene, const ActorDesc& desc);
    ~Actor();
    void RebuildBody();
    void ApplyBodyFlags();

    Scene* m_Scene;
    bool m_IsDynamic;
    uint16_t m_Group;
    uint32_t m_BodyFlags = 0;
    uint32_t m_SolverIterationCount = 4;
    float m_Density;
    float m_Mass = 0.0f;
    Vec3 m_Inertia;
    std::vector<std::unique_ptr<Shape>> m_Shapes;
    std::unique_ptr<Native> m_Native;
};

struct SceneTiming
{
    float maximumStep = 1.0f / 60.0f;
    int maximumIterations = 8;
    // Variable: each simulate advances by exactly the time given (in as many maximum steps as
    // needed); fixed: by whole maximum steps, at most maximumIterations, the rest carried over.
    bool variable = false;
};

class PhysicsSDK;

class Scene
{
public:
    ~Scene();
    PhysicsSDK& GetSDK() const { return *m_SDK; }

    Vec3 GetGravity() const { return m_Gravity; }
    void SetGravity(const Vec3& gravity);
    SceneTiming GetTiming() const { return m_Timing; }
    void SetTiming(const SceneTiming& timing) { m_Timing = timing; }
    // Whether shapes of groups a and b (0-31) collide; all pairs do at first.
    void SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide);
    bool GetGroupCollisionFlag(uint16_t a, uint16_t b) const;
    // The ContactEvent bits reported for pairs of actors of groups a and b; none at first.
    void SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t flags);
    uint32_t GetActorGroupPairFlags(uint16_t a, uint16_t b) const;

    // Index 0 is the default material, made with the scene.
    Material* CreateMaterial(const MaterialDesc& desc);
    void ReleaseMaterial(Material& material);
    Material* GetMaterialFromIndex(uint16_t index) const;

    // Null with an invalid description (reported).
    Actor* CreateActor(const ActorDesc& desc);
    void ReleaseActor(Actor& actor);
    size_t GetActorCount() const { return m_Actors.size(); }
    Actor* GetActor(size_t index) const { return m_Actors[index].get(); }
    size_t GetStaticShapeCount() const;
    size_t GetJointCount() const { return 0; }

    void SetContactReport(ContactReport* report) { m_ContactReport = report; }
    void SetTriggerReport(TriggerReport* report) { m_TriggerReport = report; }

    // A step is Simulate, FlushStream, FetchResults. When FetchResults returns, every report of the step
    // has been called and poses and velocities are final.
    void Simulate(float seconds);
    void FlushStream() {}
    void FetchResults();
    void FlushCaches() {}

    Shape* RaycastClosestShape(const Ray& ray, ShapesType types, RaycastHit& hit, uint32_t groupMask,
                               float maximumDistance) const;
    // Calls the report for every hit, nearest first; answers the number of hits reported.
    int RaycastAllShapes(const Ray& ray, RaycastReport& report, ShapesType types, uint32_t groupMask,
                         float maximumDistance) const;
    // Fills up to `capacity` shapes whose world bounds overlap the box; answers how many.
    int OverlapAABBShapes(const Bounds& box, ShapesType types, int capacity, Shape** shapes) const;

private:
    friend class PhysicsSDK;
    friend class Actor;
    friend class Shape;
    struct Native;
    explicit Scene(PhysicsSDK& sdk);
    void ReportContacts();
    // The hits along the ray, nearest first; only the nearest unless `all`.
    std::vector<RaycastHit> CollectRayHits(const Ray& ray, ShapesType types, uint32_t groupMask,
                                           float maximumDistance, bool all) const;
    // Drops the pairs recorded for a shape about to go, so that no report names it.
    void ForgetShape(const Shape& shape);
    bool ShapesCollide(const Actor& a, const Actor& b) const;

    PhysicsSDK* m_SDK;
    Vec3 m_Gravity;
    SceneTiming m_Timing;
    float m_PendingTime = 0.0f;
    uint32_t m_GroupCollision[32];
    uint32_t m_PairFlags[32][32] = {};
    std::vector<std::unique_ptr<Material>> m_Materials;
    std::vector<std::unique_ptr<Actor>> m_Actors;
    ContactReport* m_ContactReport = nullptr;
    TriggerReport* m_TriggerReport = nullptr;
    std::unique_ptr<Native> m_Native;
};

class PhysicsSDK
{
public:
    PhysicsSDK();
    ~PhysicsSDK();
    PhysicsSDK(const PhysicsSDK&) = delete;
    PhysicsSDK& operator=(const PhysicsSDK&) = delete;

    // kInvalidArgument for a number outside 0..kParameterCount-1 or a value that is not finite (also
    // reported).
    platform::Status SetParameter(int parameter, float value);
    float GetParameter(int parameter) const;

    Scene* CreateScene();
    void ReleaseScene(Scene& scene);
    size_t GetSceneCount() const { return m_Scenes.size(); }

    // Reports a refusal through the platform status sink.
    void Report(platform::StatusCode code, const char* message) const;

    // A mesh from cooked data; null (reported) when the stream holds no valid cooked mesh of the kind.
    [[nodiscard]] TriangleMesh* CreateTriangleMesh(Stream& stream);
    [[nodiscard]] ConvexMesh* CreateConvexMesh(Stream& stream);
    // kInvalidOperation (also reported) while a shape uses the mesh.
    platform::Status ReleaseTriangleMesh(TriangleMesh& mesh);
    platform::Status ReleaseConvexMesh(ConvexMesh& mesh);
    size_t GetTriangleMeshCount() const { return m_TriangleMeshes.size(); }
    size_t GetConvexMeshCount() const { return m_ConvexMeshes.size(); }

private:
    float m_Parameters[kParameterCount] = {};
    // Meshes outlive the scenes whose shapes use them: declared first, destroyed last.
    std::vector<std::unique_ptr<TriangleMesh>> m_TriangleMeshes;
    std::vector<std::unique_ptr<ConvexMesh>> m_ConvexMeshes;
    std::vector<std::unique_ptr<Scene>> m_Scenes;
};
}
