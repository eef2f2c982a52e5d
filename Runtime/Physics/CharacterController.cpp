/*
 * Moves an upright capsule through the scene with the kit's controller instead of a rigidbody.
 * Create makes the kit controller and borrows its shape; m_Controller and m_Shape are set and
 * cleared together. Move lets the kit slide the capsule, sends the collected hits to handlers,
 * then writes velocity and position back to the object. ApplyRootMotion adds gravity to an
 * animator's step and goes through Move. The hit list, the manager and the switch that mutes
 * transform changes are shared by all controllers.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
// Keeps radius and cylinder height above zero for tiny or zero scales.
constexpr float kMinimumControllerMeasure = 0.00001f;
// Result bit of a move that ended on something below the capsule.
constexpr uint32_t kCollidedBelow = 4;

// A copy of what the kit reports during a move, so messages can be sent after the kit's move has
// returned.
struct ControllerHitRecord
{
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// Shared by every controller. A move takes the whole list over before it sends any message, so moves
// made by message handlers collect into a fresh one.
class ControllerHitReport : public physics::ControllerHitReport
{
public:
    uint32_t OnShapeHit(const physics::ControllerShapeHit& hit) override
    {
        // The pointer is the one Create put into the description. Hits are recorded only if the
        // game object has a handler for them, which saves the list and the managed objects
        // otherwise.
        auto* controller = static_cast<CharacterController*>(hit.controller->userData);
        GameObject* gameObject = controller != nullptr ? controller->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kControllerColliderHit))
            return 0;
        ControllerHitRecord record;
        record.collider = static_cast<Collider*>(hit.shape->userData);
        record.point = Vector3f(float(hit.worldPosition.x), float(hit.worldPosition.y), float(hit.worldPosition.z));
        record.normal = FromKit(hit.worldNormal);
        record.moveDirection = FromKit(hit.direction);
        record.moveLength = hit.length;
        records.push_back(record);
        return 0;
    }
    // Controllers touching each other send nothing.
    uint32_t OnControllerHit(const physics::ControllersHit&) override { return 0; }

    std::vector<ControllerHitRecord> records;
};

ControllerHitReport gControllerHitReport;
// Exists between InitializeControllerManager and CleanupControllerManager; while it is null,
// Create does nothing.
std::unique_ptr<physics::ControllerManager> gControllerManager;
// Off while a controller writes its own move into its transform, for every controller alike.
bool gControllerTransformChangesHandled = true;

template<class T>
bool SetHitField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    // Only the field's offset is looked up, so T must match the managed field in size and layout;
    // the bytes are copied as they are.
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    if (field == nullptr)
        return false;
    std::memcpy(static_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
    return true;
}

// The managed hit handed to scripts; null without the engine's managed class.
ScriptingObjectPtr CreateControllerColliderHit(CharacterController& controller, const ControllerHitRecord& record)
{
    DorvanManager* manager = GetDorvanManager();
    // The cached class is preferred, and the search by name is the fallback.
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonScriptingClasses().controllerColliderHit : nullptr;
    if (klass == nullptr)
        klass = FindClassInAssemblies("VornaEngine", "ControllerColliderHit");
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr hit = ScriptingObjectNew(klass);
    if (hit == nullptr)
        return nullptr;
    const int32_t push = 0;
    // The chain stops at the first field that cannot be found, and the caller then gets null
    // instead of a half-filled hit.
    const bool filled = SetHitField(hit, klass, "m_Controller", GetOrCreateScriptingWrapper(&controller)) &&
                        SetHitField(hit, klass, "m_Collider", GetOrCreateScriptingWrapper(record.collider)) &&
                        SetHitField(hit, klass, "m_Point", record.point) && SetHitField(hit, klass, "m_Normal", record.normal) &&
                        SetHitField(hit, klass, "m_MoveDirection", record.moveDirection) &&
                        SetHitField(hit, klass, "m_MoveLength", record.moveLength) && SetHitField(hit, klass, "m_Push", push);
    return filled ? hit : nullptr;
}

}

void InitializeControllerManager()
{
    gControllerManager = std::make_unique<physics::ControllerManager>();
}

void CleanupControllerManager()
{
    gControllerManager.reset();
}

CharacterController::CharacterController(MemoryLabel label)
    : Collider(label), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_SkinWidth(0.08f),
      m_MinMoveDistance(0.0f), m_Center(0, 0, 0)
{
}

CharacterController::~CharacterController()
{
    // The kit's controller holds a pointer to this object, so it has to be released before the
    // object goes away.
    CleanupShape();
}

void CharacterController::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CharacterController::RegisterClass, &CharacterController::InitializeClass, nullptr,
                           nullptr);
}

void CharacterController::RegisterClass()
{
    RegisterClassAfterBase<CharacterController, Collider>(&ProduceObjectOfClass<CharacterController>, false);
}

void CharacterController::InitializeClass()
{
    // Connects the animator's move message to ApplyRootMotion. The record is passed by pointer so
    // that it can be marked as consumed; a message without one is ignored.
    RegisterMessageCallback(
        kClassID, kAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData& data) {
            if (auto* record = data.GetPointer<RootMotionRecord>())
                static_cast<CharacterController*>(receiver)->ApplyRootMotion(*record);
        },
        kMessageParameterRootMotion);
}

IMPLEMENT_OBJECT_TRANSFER(CharacterController)

template<class TransferFunction>
void CharacterController::TransferFields(TransferFunction& transfer)
{
    // The Collider's own fields are not stored for a controller.
    Component::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}

void CharacterController::ResetToDefaults()
{
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.0f;
    m_Center = PhysicsVector3(0, 0, 0);
}

void CharacterController::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // Measured from the local origin to the far positive side of the bounds, with m_Center
        // left as it is. A centre at y 1 with half size 1 reaches y 2, so the height becomes 4.
        SetRadius(std::max(centre.x + extents.x, centre.z + extents.z));
        SetHeight(2.0f * (centre.y + extents.y));
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void CharacterController::PostLoad(int awakeMode)
{
    GameObject* gameObject = GetGameObjectPtr();
    // Inactive objects get no controller here. For active ones Create also replaces a controller
    // that is already there, so the loaded values take effect.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create(nullptr);
    Collider::PostLoad(awakeMode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ReportError("A Character Controller cannot be a trigger.", __LINE__, GetInstanceID());
    // The flag is cleared whatever was asked for, so a controller stays solid even after the
    // error.
    ClearTriggerFlag();
}

void CharacterController::GetGlobalRadiusAndHeight(float& radius, float& height)
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    // The stored height is the full length, and the kit gets the part between the caps: height 2
    // and radius 0.3 at unit scale leave a cylinder of 1.4. The radius uses the larger of the x
    // and z scales.
    const float h0 = std::max(std::fabs(m_Height * scale.y), kMinimumControllerMeasure);
    const float r = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    height = std::max(h0 - 2.0f * r, kMinimumControllerMeasure);
    radius = std::max(r, kMinimumControllerMeasure);
}

Vector3f CharacterController::GetWorldCenterPosition()
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}

AABB CharacterController::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    // The capsule stands upright however the object is turned, so half the cylinder plus one
    // radius is enough for y: 0.7 + 0.3 = 1 with the default measures.
    return AABB(GetWorldCenterPosition(), Vector3f(radius, height * 0.5f + radius, radius));
}

void CharacterController::Create(Rigidbody*)
{
    physics::Scene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObjectPtr();
    // Without a scene, game object or manager nothing changes, and a controller made earlier is
    // kept.
    if (scene == nullptr || gameObject == nullptr || gControllerManager == nullptr)
        return;
    const Vector3f center = GetWorldCenterPosition();
    physics::CapsuleControllerDesc desc;
    desc.position = physics::ExtendedVec3{center.x, center.y, center.z};
    desc.upDirection = 1;
    // The limit is stored in degrees and handed over as a cosine: 45 gives about 0.707. Angles
    // above 90 would turn negative and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.hitReport = &gControllerHitReport;
    desc.interactionFlag = 2;
    desc.userData = this;
    GetGlobalRadiusAndHeight(desc.radius, desc.height);
    desc.climbingMode = 1;
    // The old controller is released before the new one is made, so this object does not have two
    // in the scene. Its shape goes with it, hence both pointers are cleared.
    if (m_Controller != nullptr)
    {
        gControllerManager->ReleaseController(*m_Controller);
        m_Controller = nullptr;
        m_Shape = nullptr;
    }
    m_Controller = gControllerManager->CreateController(*scene, desc);
    if (m_Controller == nullptr)
        return;
    physics::Actor& actor = m_Controller->GetActor();
    // The shape belongs to the controller's actor and is only borrowed. Its user data leads hit
    // reports back to this collider, and the group is the object's layer, limited to 0 to 31.
    m_Shape = actor.GetShape(0);
    m_Shape->userData = this;
    m_Shape->SetGroup(static_cast<uint16_t>(gameObject->GetLayer() & 31u));
    // A new controller does not know the stored setting, so it is applied again after each
    // creation.
    m_Controller->SetCollision(m_DetectCollisions);
}

void CharacterController::CleanupShape()
{
    if (m_Controller == nullptr)
        return;
    // If the manager has already been destroyed there is nothing to release through, and only the
    // pointers are dropped.
    if (gControllerManager != nullptr)
        gControllerManager->ReleaseController(*m_Controller);
    m_Controller = nullptr;
    m_Shape = nullptr;
}

void CharacterController::ForgetShape()
{
    // The kit is going; the manager releases what it made before the scenes go.
    m_Controller = nullptr;
    m_Shape = nullptr;
}

void CharacterController::PushDimensions()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    // Both are sent even when one changed, because the cylinder height depends on the radius.
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(height);
}

void CharacterController::ScaleChanged() { PushDimensions(); }

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    PushDimensions();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    PushDimensions();
}

void CharacterController::TransformChanged(int changeMask)
{
    // Move switches this off while it writes its own result; changes from elsewhere reach the kit.
    if (m_Controller == nullptr || !gControllerTransformChangesHandled)
        return;
    if ((changeMask & kScaleChanged) != 0)
        PushDimensions();
    if ((changeMask & kPositionChanged) != 0)
    {
        // A position set from outside teleports the controller without a sweep, and the fall speed
        // gathered so far no longer applies.
        const Vector3f center = GetWorldCenterPosition();
        m_Controller->SetPosition(physics::ExtendedVec3{center.x, center.y, center.z});
        m_VerticalSpeed = 0.0f;
    }
}

uint32_t CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    // Taken before the move, since the velocity below is worked out from the whole distance
    // covered.
    const physics::ExtendedVec3 start = m_Controller->GetPosition();
    m_Controller->ReportSceneChanged();
    uint32_t mask = 0xFFFFFFFFu;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        const std::vector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        const uint32_t layer = static_cast<uint32_t>(GetGameObjectPtr()->GetLayer());
        // The row of the collision matrix for this object's layer says which layers block it.
        // Without a manager, or with a layer beyond the table, all bits stay set.
        mask = layer < matrix.size() ? matrix[layer] : 0xFFFFFFFFu;
    }
    // OnShapeHit fills the shared record list during this call.
    const uint32_t flags = m_Controller->Move(ToKit(displacement), mask, m_MinMoveDistance, 1.0f);

    // Handlers run with immediate destruction forbidden, so that this controller and the recorded
    // colliders outlive the loop. The previous state is kept because a handler may call Move
    // again, and the inner call must not lift the outer one's ban.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    const std::vector<ControllerHitRecord> hits = std::exchange(gControllerHitReport.records, {});
    for (const ControllerHitRecord& record : hits)
    {
        MessageData data;
        data.type = kMessageParameterManagedObject;
        data.managedObject = CreateControllerColliderHit(*this, record);
        SendMessage(kControllerColliderHit, data);
        // A handler switched the controller off: the rest of the move is dropped.
        if (m_Controller == nullptr)
        {
            SetImmediateDestroyForbidden(wasForbidden);
            return flags;
        }
    }
    SetImmediateDestroyForbidden(wasForbidden);

    m_CollisionFlags = flags;
    // Landing ends the fall; otherwise gravity would keep adding speed while the character stands
    // on the ground. Upward speed is left alone.
    if ((flags & kCollidedBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    // Read after the handlers have run, so moves they made are part of the result.
    const physics::ExtendedVec3 end = m_Controller->GetFilteredPosition();
    const Vector3f moved(float(end.x - start.x), float(end.y - start.y), float(end.z - start.z));
    TimeManager* time = GetTimeManager();
    // Distance over frame time: 0.1 units in a 0.02 second frame give 5 units per second. Without
    // a time manager the velocity is zero.
    m_Velocity = moved * (time != nullptr ? time->GetInverseDeltaTime() : 0.0f);
    // The controller is already where the transform goes: its own move must not teleport it.
    gControllerTransformChangesHandled = false;
    // The kit's position is the capsule's centre, not the object's origin, so m_Center goes along
    // as the offset.
    GetGameObjectPtr()->GetTransform()->SetPositionWithLocalOffset(Vector3f(float(end.x), float(end.y), float(end.z)),
                                                                   m_Center);
    // Must be switched on again right after the write, as the switch is shared and other
    // controllers would miss their transform changes.
    gControllerTransformChangesHandled = true;
    return flags;
}

void CharacterController::ApplyRootMotion(RootMotionRecord& record)
{
    // A disabled controller leaves the record unconsumed.
    if (!GetEnabled())
        return;
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManager();
    const float gravityY = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Fall speed builds up over frames and is kept even when the weight below is 0; Move clears it
    // on landing.
    m_VerticalSpeed += dt * gravityY;
    const float w = std::clamp(record.gravityWeight, 0.0f, 1.0f);
    Vector3f motion = record.deltaPosition;
    // Blends falling with the animation's own vertical step. With dt 0.02, gravity -9.81 and a
    // start from rest, the speed becomes -0.1962; at weight 0.5 and an animated rise of 0.1, y is
    // -0.001962 + 0.05 = 0.048038. x and z come from the animation unchanged.
    motion.y = dt * m_VerticalSpeed * w + record.deltaPosition.y * (1.0f - w);
    Move(motion);
    // The rotation is written straight to the transform, because the kit's move deals with
    // position only.
    GetGameObjectPtr()->GetTransform()->SetRotationUnnormalized(record.rotation);
    record.consumed = true;
}
