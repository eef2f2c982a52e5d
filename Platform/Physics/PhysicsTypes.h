#pragma once

// The physics kit's value types, descriptions, flags and the interfaces the engine implements (the
// cooked-mesh stream and the receivers of raycast hits, contacts and triggers). The objects themselves
// have a header each; PhysicsKit.h brings them all.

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
    kShapeHeightField,
    // A ray-cast wheel: it takes no part in contacts; each substep a ray along its local -y finds the
    // ground, and its suspension and tire forces act on its actor.
    kShapeWheel,
};

struct SpringDesc
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};

// A tire's force against its slip: rising linearly from (0, 0) to the extremum, then linearly to the
// asymptote and level after it, all scaled by the stiffness factor.
struct TireFunctionDesc
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;
};

enum WheelShapeFlag : uint32_t
{
    // The sideways tire function reads the sideways slip velocity (m/s) instead of the slip angle.
    kWheelInputLateralSlipVelocity = 2,
    // The rolling tire function reads the slip velocity (m/s) instead of the slip ratio.
    kWheelInputLongitudalSlipVelocity = 4,
};

// What a wheel touched in the last substep.
struct WheelContactData
{
    Vec3 contactPoint;
    Vec3 contactNormal;
    Vec3 longitudalDirection;
    Vec3 lateralDirection;
    // The suspension's push (N).
    float contactForce = 0.0f;
    float longitudalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float longitudalImpulse = 0.0f;
    float lateralImpulse = 0.0f;
    // How far the wheel hangs below its pose along the travel (0 = fully compressed).
    float contactPosition = 0.0f;
};

class TriangleMesh;
class ConvexMesh;
class HeightField;
class CCDSkeleton;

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
    // The shape's CCD skeleton also stops at other simulated bodies; without it, only at static and
    // kinematic shapes.
    kShapeDynamicDynamicCCD = 0x2000,
};

// Capsule flags of capsule shapes.
enum CapsuleShapeFlag : uint32_t
{
    // The capsule stands for a segment swept along its axis (a ray with almost no radius); the solver
    // meets it like any other capsule.
    kCapsuleSweptShape = 1,
};

// A capsule stands along its local y axis: `height` between the centres of its end spheres.
struct ShapeDesc
{
    ShapeType type = kShapeBox;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float height = 1.0f;
    // CapsuleShapeFlag bits of a capsule.
    uint32_t capsuleFlags = 0;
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
    // The continuous-collision skeleton of a shape on a dynamic actor (the shape holds a use of it), or
    // null.
    CCDSkeleton* ccdSkeleton = nullptr;
    // The height field of a height-field shape (the shape holds a use of it): a sample's stored value
    // times heightScale is its height; rows lie rowScale apart along x, columns columnScale along z.
    HeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    // A wheel shape: `radius`, its suspension travel below the pose, spring, tire functions along the
    // rolling (local z) and sideways (local x) directions, the wheel's inverse mass (its axle turns with
    // inertia mass × radius²), WheelShapeFlag bits, and the inputs: torques (N·m) and steer angle (rad).
    float suspensionTravel = 1.0f;
    SpringDesc suspension;
    TireFunctionDesc longitudalTireForceFunction;
    TireFunctionDesc lateralTireForceFunction;
    float inverseWheelMass = 1.0f;
    uint32_t wheelFlags = 0;
    float motorTorque = 0.0f;
    float brakeTorque = 0.0f;
    float steerAngle = 0.0f;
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

// A height field: rows x columns 32-bit samples, sample (row, column) at row x columns + column. The low
// 16 bits are a signed height; bits 16-22 and 24-30 the material indices of the cell's two triangles; bit
// 23 the tessellation flag. Only sample format 1 (these 16-bit heights with materials) and a stride of 4
// bytes exist. The samples are copied.
struct HeightFieldDesc
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t sampleFormat = 1;
    uint32_t sampleStride = 4;
    const uint32_t* samples = nullptr;
    float verticalExtent = 0.0f;
    float thickness = 0.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;
};

// A mesh handed over as it lies in memory: numVertices points of three floats, pointStrideBytes apart,
// and numTriangles triangles of three 32-bit vertex indices, triangleStrideBytes apart. No flags are
// defined; any set flag is refused.
struct SimpleTriangleMesh
{
    uint32_t numVertices = 0;
    uint32_t numTriangles = 0;
    uint32_t pointStrideBytes = 0;
    uint32_t triangleStrideBytes = 0;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;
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

struct SceneTiming
{
    float maximumStep = 1.0f / 60.0f;
    int maximumIterations = 8;
    // Variable: each simulate advances by exactly the time given (in as many maximum steps as
    // needed); fixed: by whole maximum steps, at most maximumIterations, the rest carried over.
    bool variable = false;
};
}
