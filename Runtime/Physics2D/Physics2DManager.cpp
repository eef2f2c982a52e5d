/*
 * Runs the 2D simulation for the player loop and keeps transforms in step with it. FixedUpdate
 * saves the old poses, limits velocities, steps the Box2D world, writes the results to the
 * transforms and then dispatches contact reports; DynamicUpdate later blends or extrapolates
 * between those steps. Both work on intrusive lists threaded through the bodies, and a dirty flag
 * set when bodies are added or removed makes the next fixed step rebuild the interpolation list.
 * The rest keeps the set of ignored collider pairs, forwards removals to the contact listener and
 * builds managed collision objects.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A managed 2D contact point as the engine API lays it out.
struct ManagedContactPoint2D
{
    // Field order and sizes must match the managed struct, since elements are written directly
    // into the managed array's memory.
    float point[2];
    float normal[2];
    ScriptingObjectPtr collider;
    ScriptingObjectPtr otherCollider;
};
// Two float pairs take 16 bytes and two 8-byte references another 16; a build with 4-byte pointers
// would give 24 and stop here.
static_assert(sizeof(ManagedContactPoint2D) == 32, "the managed 2D contact point is 32 bytes");

// Copies the raw bytes of value to the field's offset inside the object. Nothing compares T with
// the managed field's type, so the caller must pass a value of exactly that layout. Returns false
// when the class has no field of that name.
template<class T>
bool SetManagedField2D(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    if (field == nullptr)
        return false;
    std::memcpy(static_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
    return true;
}

// The rotation about z by an angle in radians.
Quaternionf RotationAboutZ(float angle)
{
    // A quaternion stores half the angle: a quarter turn, about 1.571 radians, gives z and w of
    // about 0.707 each.
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// A root transform gives 0, and so does a null one.
int CountAncestors(Transform* transform)
{
    int depth = 0;
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        ++depth;
    return depth;
}

Transform* BodyTransform(Rigidbody2D& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}

// The smaller ID goes first, so both argument orders give one key. The comparison is signed and
// the cast comes after it: IDs 5 and -2 give 0xFFFFFFFE in the upper half and 5 in the lower.
uint64_t MakeCollider2DPairKey(const Collider2D& a, const Collider2D& b)
{
    const int idA = a.GetInstanceID();
    const int idB = b.GetInstanceID();
    const uint32_t low = static_cast<uint32_t>(std::min(idA, idB));
    const uint32_t high = static_cast<uint32_t>(std::max(idA, idB));
    return (static_cast<uint64_t>(low) << 32) | high;
}

Physics2DManager::Physics2DManager() = default;

Physics2DManager::~Physics2DManager() = default;

void Physics2DManager::AddBody(Rigidbody2D& body)
{
    // The depth is measured once, here. A body whose transform gains or loses ancestors has to be
    // filed again to keep its place in the write-back order.
    const int depth = std::min(CountAncestors(BodyTransform(body)), kDepthListCount - 1);
    m_DepthLists[depth].PushBack(body.m_DepthNode);
    // The body joins the interpolation list, if it needs to, during the next fixed step, not here.
    m_ListsDirty = true;
}

void Physics2DManager::RemoveBody(Rigidbody2D& body)
{
    // Both links must go, since the lists are threaded through the body itself and would otherwise
    // still lead to it.
    body.m_DepthNode.Unlink();
    body.m_InterpolationNode.Unlink();
    m_ListsDirty = true;
}

bool Physics2DManager::IsInInterpolationList(const Rigidbody2D& body) const
{
    return body.m_InterpolationNode.IsLinked();
}

// A null collider, or a collider paired with itself, counts as not ignored.
bool Physics2DManager::IsIgnoredPair(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.count(MakeCollider2DPairKey(*a, *b)) != 0;
}

// The ID may sit in either half of a key, so the whole set is scanned. The cast to unsigned is the
// one used when keys are made, which lets negative IDs match too.
void Physics2DManager::RemoveIgnoredPairs(const Collider2D& collider)
{
    const uint32_t id = static_cast<uint32_t>(collider.GetInstanceID());
    std::erase_if(m_IgnoredPairs, [id](uint64_t key) {
        return static_cast<uint32_t>(key >> 32) == id || static_cast<uint32_t>(key) == id;
    });
}

void Physics2DManager::OnColliderShapesDestroyed(Collider2D& collider, bool changing)
{
    GetCollisionListener2D().SetPairStatesForCollider(collider, changing ? kContactPairSuspended : kContactPairNone);
}

void Physics2DManager::OnColliderRemoved(Collider2D& collider) { GetCollisionListener2D().RemoveCollider(collider); }

void Physics2DManager::OnRigidbodyRemoved(Rigidbody2D& body) { GetCollisionListener2D().RemoveRigidbody(body); }

// Scales velocities down so that one step moves a body no further than the tolerances allow,
// keeping the direction. With a limit of 2, a step of 0.02 and a speed of 200, travel is 4, the
// factor 0.5 and the new speed 100. Must run before the world steps to have an effect on that
// step.
void Physics2DManager::LimitBodyVelocities(float step)
{
    const Physics2DTolerances& limits = GetPhysics2DTolerances();
    for (b2Body* body = GetWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Static, sleeping and disabled bodies are not moved by the step, so their velocities are
        // left alone.
        if (body->GetType() == b2_staticBody || !body->IsAwake() || !body->IsEnabled())
            continue;
        const b2Vec2 velocity = body->GetLinearVelocity();
        const float travel = velocity.Length() * step;
        if (travel > limits.maxTranslation)
            body->SetLinearVelocity((limits.maxTranslation / travel) * velocity);
        const float angularVelocity = body->GetAngularVelocity();
        const float turn = std::fabs(angularVelocity) * step;
        if (turn > limits.maxRotation)
            body->SetAngularVelocity(angularVelocity * (limits.maxRotation / turn));
    }
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = GetWorld();
    TimeManager* time = GetTimeManager();
    if (world == nullptr || time == nullptr)
        return;
    // Before the step the current pose becomes the previous one, the starting point for the blend
    // in DynamicUpdate. Bodies that do not interpolate have theirs marked invalid, so a stale pose
    // is not used if interpolation is turned on later.
    m_InterpolationList.ForEach([](Rigidbody2D& body) {
        b2Body* kitBody = body.GetBody();
        if (kitBody == nullptr || !kitBody->IsEnabled())
            return;
        if (body.GetInterpolation() != 0)
        {
            body.GetPreviousPose() = body.GetCurrentPose();
            body.SetPreviousPoseValid(true);
        }
        else
            body.SetPreviousPoseValid(false);
    });
    const float step = time->GetFixedDeltaTime();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    LimitBodyVelocities(step);
    // Without settings the solver runs 8 velocity and 3 position iterations.
    world->Step(step, settings != nullptr ? settings->GetVelocityIterations() : 8,
                settings != nullptr ? settings->GetPositionIterations() : 3);
    // Box2D does not allow objects to be destroyed during Step, so what callbacks gave up is
    // destroyed now, before poses are written and reports sent.
    DestroyDeferredObjects2D();
    GetCollisionListener2D().UpdateUnpairedTriggerContacts(*world);
    m_LastFixedStepTime = time->GetCurrentTime();

    // The transforms are about to receive the simulation's own results; colliders must not take
    // these writes for moves made by the game.
    SetTransformMessagesEnabled(false);
    // Cleared here and refilled by WriteBackBodies, which reads the dirty flag; the flag may
    // therefore be reset only after that call.
    if (m_ListsDirty)
        m_InterpolationList.Clear();
    WriteBackBodies();
    m_ListsDirty = false;
    SetTransformMessagesEnabled(true);

    // Dispatching reports can run scripts, so immediate destruction is forbidden meanwhile. The
    // earlier value is restored, not simply false, in case a caller had already forbidden it.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    GetCollisionListener2D().DispatchReports();
    SetImmediateDestroyForbidden(wasForbidden);
}

void Physics2DManager::WriteBackBodies()
{
    const bool rebuild = m_ListsDirty;
    // Lists are visited from depth 0 upwards, so a parent's new pose is in place before a child in
    // a deeper list writes its world pose.
    for (IntrusiveList<Rigidbody2D>& list : m_DepthLists)
    {
        list.ForEach([this, rebuild](Rigidbody2D& body) {
            b2Body* kitBody = body.GetBody();
            if (kitBody == nullptr || !kitBody->IsEnabled())
                return;
            body.FinishPendingRotation();
            // This comes before the test for sleep, so that a sleeping body is listed too and
            // interpolates once it wakes.
            if (rebuild && body.GetInterpolation() != 0)
                m_InterpolationList.PushBack(body.m_InterpolationNode);
            if (!kitBody->IsAwake())
                return;
            // A NaN or infinite pose must not reach the transform. Position and angle are read
            // again below, after the reset.
            if (!std::isfinite(kitBody->GetPosition().x) || !std::isfinite(kitBody->GetPosition().y) ||
                !std::isfinite(kitBody->GetAngle()))
                body.ResetInvalidPose();
            Transform* transform = BodyTransform(body);
            if (transform == nullptr)
                return;
            const b2Vec2 position = kitBody->GetPosition();
            const float angle = kitBody->GetAngle();
            Vector3f worldPosition;
            Quaternionf worldRotation;
            transform->GetPositionAndRotation(worldPosition, worldRotation);
            // The body knows just its angle about z, so the difference is applied and any tilt
            // about x or y survives. With the transform at 30 degrees and the body at 50, the
            // twist is 20. The world z position is kept likewise.
            const Quaternionf twist = RotationAboutZ(angle - ZAngleOfRotation(worldRotation));
            body.WritePose(Vector3f(position.x, position.y, worldPosition.z), twist * worldRotation, true);
        });
    }
}

void Physics2DManager::DynamicUpdate()
{
    TimeManager* time = GetTimeManager();
    if (m_InterpolationList.IsEmpty() || time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    // From here to the matching calls at the end there must be no early return, or later transform
    // changes would stay ignored.
    Rigidbody2D::SetTransformChangesHandled(false);
    const float elapsed = static_cast<float>(time->GetCurrentTime()) - static_cast<float>(m_LastFixedStepTime);
    const float fixedStep = time->GetFixedDeltaTime();
    // The fraction of the fixed step that has passed, at most 1: with a step of 0.02, an elapsed
    // time of 0.015 gives 0.75 and 0.03 gives 1. A step length of zero also gives 1, the current
    // pose.
    const float factor = std::min(fixedStep > 0.0f ? elapsed / fixedStep : 1.0f, 1.0f);
    m_InterpolationList.ForEach([elapsed, factor](Rigidbody2D& body) {
        b2Body* kitBody = body.GetBody();
        if (kitBody == nullptr || !kitBody->IsEnabled() || body.GetInterpolation() == 0 ||
            !body.GetPreviousPoseValid() || !kitBody->IsAwake())
            return;
        const Rigidbody2DPose& current = body.GetCurrentPose();
        const Rigidbody2DPose& previous = body.GetPreviousPose();
        Vector3f position;
        Quaternionf rotation;
        // Mode 2 extrapolates from the current pose using the unclamped elapsed time; other
        // nonzero modes blend between the last two poses and so show the body up to one step late.
        if (body.GetInterpolation() == 2)
        {
            const b2Vec2 velocity = kitBody->GetLinearVelocity();
            position = Vector3f(current.position.x + elapsed * velocity.x, current.position.y + elapsed * velocity.y,
                                current.position.z);
            const float omega =
                body.IsRotationMovePending() ? body.GetSavedAngularVelocity() : kitBody->GetAngularVelocity();
            // Below a millionth of a radian per second the rotation is kept as it is.
            rotation = std::fabs(omega) >= 1e-6f ? RotationAboutZ(omega * elapsed) * current.rotation
                                                 : current.rotation;
        }
        else
        {
            // A clock reading before the last step gives 0, the previous pose, rather than a blend
            // outside the two poses.
            const float a = elapsed < 0.0f ? 0.0f : factor;
            position = current.position * a + previous.position * (1.0f - a);
            rotation = Slerp(previous.rotation, current.rotation, a);
        }
        body.WritePose(position, rotation, false);
    });
    Rigidbody2D::SetTransformChangesHandled(true);
    SetTransformMessagesEnabled(true);
}

// Builds the managed collision as seen by the receiving side. Returns null when a class is not
// loaded, an allocation fails or the class lacks one of the expected fields, so the caller must
// handle null.
ScriptingObjectPtr Physics2DManager::CreateScriptingCollision2D(ContactPair2D& record)
{
    DorvanManager* scripting = GetDorvanManager();
    ScriptingClassPtr collisionClass =
        scripting != nullptr ? scripting->GetCommonScriptingClasses().collision2D : nullptr;
    if (collisionClass == nullptr)
        collisionClass = FindClassInAssemblies("VornaEngine", "Collision2D");
    ScriptingClassPtr pointClass = FindClassInAssemblies("VornaEngine", "ContactPoint2D");
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;

    const Collision2DView view = MakeCollision2DView(record);
    // A Box2D manifold has at most two points, and the clamp keeps the index within them even for
    // a bad count.
    const size_t count = static_cast<size_t>(std::clamp(record.pointCount, 0, 2));
    ScriptingArrayPtr points = ScriptingArrayNew(pointClass, sizeof(ManagedContactPoint2D), count);
    ScriptingObjectPtr collision = ScriptingObjectNew(collisionClass);
    if (points == nullptr || collision == nullptr)
        return nullptr;
    ScriptingObjectPtr collider = GetOrCreateScriptingWrapper(view.collider);
    ScriptingObjectPtr otherCollider = GetOrCreateScriptingWrapper(view.otherCollider);
    for (size_t i = 0; i < count; ++i)
    {
        auto* target = static_cast<ManagedContactPoint2D*>(
            ScriptingArrayElementAddress(points, i, sizeof(ManagedContactPoint2D)));
        target->point[0] = record.points[i][0];
        target->point[1] = record.points[i][1];
        // Both sides share one stored normal; the view's sign turns it for the side that receives
        // the message.
        target->normal[0] = record.normal[0] * view.normalSign;
        target->normal[1] = record.normal[1] * view.normalSign;
        target->collider = collider;
        target->otherCollider = otherCollider;
    }
    // The chain stops at the first missing field, and the half-filled object is then dropped.
    const bool filled =
        SetManagedField2D(collision, collisionClass, "m_Rigidbody", GetOrCreateScriptingWrapper(view.rigidbody)) &&
        SetManagedField2D(collision, collisionClass, "m_Collider", collider) &&
        SetManagedField2D(collision, collisionClass, "m_Contacts", static_cast<ScriptingObjectPtr>(points)) &&
        SetManagedField2D(collision, collisionClass, "m_RelativeVelocity", view.relativeVelocity);
    return filled ? collision : nullptr;
}
