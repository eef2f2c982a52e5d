/*
 * Moves upright capsules through a Bullet world by sweeping them, without the solver simulating
 * them. Move asks Try for one or two trial moves, each starting from m_Position and collected in
 * an Attempt, so a trial changes none of the controller's own state. Move then commits the chosen
 * trial to the raw position, the filtered position and the kinematic actor, and passes its
 * contacts to the hit report. The sweep and ray callbacks decide what can stop the capsule.
 * ControllerManager owns the controllers and must release them while their scenes still exist,
 * because each release also takes the actor out of its scene.
 */
#include "Platform/Physics/Controller.h"

#include "Platform/Physics/PhysicsNative.h"
#include "Platform/Physics/PhysicsSDK.h"

namespace physics
{
namespace
{
    // Below this a sweep or a rest of a slide is not worth taking (metres).
    constexpr float kNegligibleMove = 1e-6f;
    // Each pass handles one surface. The bound ends the slide in corners where surfaces keep
    // passing the capsule to each other; movement left after the fourth pass is dropped.
    constexpr int kSlideIterations = 4;

    struct ControllerContact
    {
        Shape* shape = nullptr;
        btVector3 point{0, 0, 0};
        btVector3 normal{0, 1, 0};
    };

    // The closest shape the capsule meets on its way, among the groups asked for; the controller's own
    // actor, triggers and surfaces the capsule moves away from are passed through.
    class CapsuleSweepCallback : public btCollisionWorld::ConvexResultCallback
    {
    public:
        // The motion must not be zero, since it is normalised here; the sweep in Try returns early
        // for motions shorter than kNegligibleMove before it builds this callback.
        CapsuleSweepCallback(const btCollisionObject* self, uint32_t groups, const btVector3& motion)
            : m_Self(self), m_Groups(groups), m_Direction(motion.normalized())
        {
        }

        // Replaces Bullet's own group and mask test, so the proxies' filters play no part. The
        // groups are tested in addSingleResult, where the child shape that was hit is known.
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return object != m_Self && !IsClothObject(object);
        }

        // Bullet keeps looking for hits nearer than the fraction it gets back. Returning
        // m_closestHitFraction unchanged therefore ignores a hit, while storing and returning the
        // hit's own fraction shortens the search, so the last hit accepted is the closest.
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
        {
            btVector3 normal = normalInWorldSpace
                                   ? result.m_hitNormalLocal
                                   : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
            if (normal.length2() < 1e-12f)
                return m_closestHitFraction;
            normal.normalize();
            // A capsule moving sideways over a floor has the normal (0, 1, 0) against the
            // direction (1, 0, 0), a dot product of 0, so the floor does not stop it. A wall
            // facing it gives -1 and does. The small tolerance also lets grazing contacts pass.
            if (normal.dot(m_Direction) > -1e-4f)
                return m_closestHitFraction;
            // Bullet gives no shape info for a plain convex shape; part -1 and index 0 are passed
            // on in that case.
            const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
            const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
            Shape* shape = ChildShapeAt(*result.m_hitCollisionObject, part, index, result.m_hitPointLocal);
            // Group 3, for example, is met only when the bit of value 8 is set in m_Groups.
            if (shape == nullptr || IsTrigger(shape) || (m_Groups & (1u << shape->GetGroup())) == 0)
                return m_closestHitFraction;
            m_closestHitFraction = result.m_hitFraction;
            contact.shape = shape;
            contact.point = result.m_hitPointLocal;
            contact.normal = normal;
            hit = true;
            return result.m_hitFraction;
        }

        ControllerContact contact;
        bool hit = false;

    private:
        const btCollisionObject* m_Self;
        uint32_t m_Groups;
        btVector3 m_Direction;
    };

    // The downward ray with which Try examines a steep contact. Objects without contact response
    // are left out because they cannot carry the capsule.
    class GroundRayCallback : public btCollisionWorld::ClosestRayResultCallback
    {
    public:
        GroundRayCallback(const btCollisionObject* self, const btVector3& from, const btVector3& to)
            : ClosestRayResultCallback(from, to), m_Self(self)
        {
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return object != m_Self && !IsClothObject(object) &&
                   (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0;
        }

    private:
        const btCollisionObject* m_Self;
    };

    // The slope limit is a cosine, hence the range 0 to 1. A height of 0 is accepted and makes the
    // capsule a sphere, but the radius must be positive.
    bool IsValidControllerDesc(const CapsuleControllerDesc& desc)
    {
        return std::isfinite(desc.position.x) && std::isfinite(desc.position.y) && std::isfinite(desc.position.z) &&
               desc.upDirection == 1 && IsValid(desc.slopeLimit) && desc.slopeLimit >= 0 && desc.slopeLimit <= 1 &&
               IsValid(desc.skinWidth) && desc.skinWidth >= 0 && IsValid(desc.stepOffset) && desc.stepOffset >= 0 &&
               IsValid(desc.radius) && desc.radius > 0 && IsValid(desc.height) && desc.height >= 0;
    }

    btVector3 ControllerToBt(const ExtendedVec3& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }
}

struct Controller::Native
{
    Native(float radius, float height) : capsule(radius, height) {}
    // The swept shape; the actor's capsule has the same measures.
    btCapsuleShape capsule;
};

// The contacts stand in the order lift, slide, drop and may name the same shape more than once;
// Move drops the repeats when it reports them.
struct Controller::Attempt
{
    btVector3 position{0, 0, 0};
    uint32_t flags = 0;
    // The capsule came down on a surface too steep to stand on.
    bool steepGround = false;
    std::vector<ControllerContact> contacts;
};

Controller::Controller(ControllerManager& manager, Scene& scene, Actor& actor, const CapsuleControllerDesc& desc)
    : userData(desc.userData), m_Manager(&manager), m_Scene(&scene), m_Actor(&actor), m_Desc(desc),
      m_Position(desc.position), m_FilteredPosition(desc.position),
      m_Native(std::make_unique<Native>(desc.radius, desc.height))
{
}

// Defaulted here because the unique_ptr needs the complete Native to destroy it.
Controller::~Controller() = default;

// Reads the measures from m_Desc, so the setters must store theirs first. The swept capsule and
// the actor's shape change together; otherwise the controller would move with one size while
// bodies and queries met another. The centre stays in place: with radius 0.5, going from height 1
// to 2 lowers the bottom from 1.0 to 1.5 below it.
void Controller::UpdateCapsule()
{
    m_Native = std::make_unique<Native>(m_Desc.radius, m_Desc.height);
    Shape* shape = m_Actor->GetShapeCount() > 0 ? m_Actor->GetShape(0) : nullptr;
    if (shape != nullptr)
    {
        shape->SetRadius(m_Desc.radius);
        shape->SetHeight(m_Desc.height);
    }
}

void Controller::SetRadius(float radius)
{
    if (!IsValid(radius) || radius <= 0)
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Controller radius is not valid");
        return;
    }
    m_Desc.radius = radius;
    UpdateCapsule();
}

void Controller::SetHeight(float height)
{
    if (!IsValid(height) || height < 0)
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Controller height is not valid");
        return;
    }
    m_Desc.height = height;
    UpdateCapsule();
}

// No sweep runs, so the target may overlap other shapes. The filtered position jumps as well;
// otherwise it would trail in from the old place during the next moves.
void Controller::SetPosition(const ExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Controller position is not valid");
        return;
    }
    m_Position = m_FilteredPosition = position;
    m_Actor->SetGlobalPosition(FromBt(ControllerToBt(position)));
}

// The broadphase the sweeps read is brought up to date by every step and every teleport, so there is
// nothing to refresh here.
void Controller::ReportSceneChanged() {}

// Runs three phases on one shared attempt.position, so their order matters: the lift raises the
// capsule above a step's edge, the slide carries it across, and the drop sets it down. Without
// stepUp the lift is just the upward part of the displacement.
Controller::Attempt Controller::Try(const Vec3& displacement, uint32_t activeGroups, float minDistance, bool stepUp)
{
    Attempt attempt;
    attempt.position = ControllerToBt(m_Position);
    m_Scene->RefreshMovedBounds();
    btDiscreteDynamicsWorld& world = m_Scene->m_Native->world;
    const btCollisionObject* self = m_Actor->m_Native->object.get();
    const btTransform rotation = btTransform::getIdentity();

    // Moves the capsule along the motion up to the skin before the first shape met; answers the distance
    // covered and fills the contact when something was met.
    auto sweep = [&](const btVector3& motion, ControllerContact& contact) -> std::pair<float, bool> {
        // The early return also keeps the divisions by length below away from zero.
        const float length = motion.length();
        if (length < kNegligibleMove)
            return {0.0f, false};
        // No contact is recorded here, so the flags stay 0, and the step's lift and the later drop
        // cancel out.
        if (!m_Collision)
        {
            attempt.position += motion;
            return {length, false};
        }
        // The sweep reaches a skin further, so that a move never ends inside the skin of a shape.
        const float reach = length + m_Desc.skinWidth;
        CapsuleSweepCallback callback(self, activeGroups, motion);
        const btTransform from(rotation.getBasis(), attempt.position);
        const btTransform to(rotation.getBasis(), attempt.position + motion * (reach / length));
        world.convexSweepTest(&m_Native->capsule, from, to, callback, 0.0f);
        if (!callback.hit)
        {
            attempt.position += motion;
            return {length, false};
        }
        // With a motion of 1, a skin of 0.1 and a hit at fraction 0.5, the reach is 1.1 and the
        // capsule travels 0.55 - 0.1 = 0.45. A shape already inside the skin would give a negative
        // travel; the clamp turns that into 0, so the capsule stops instead of backing away.
        const float travel = std::clamp(callback.m_closestHitFraction * reach - m_Desc.skinWidth, 0.0f, length);
        attempt.position += motion * (travel / length);
        contact = callback.contact;
        attempt.contacts.push_back(contact);
        return {travel, true};
    };

    const float up = std::max(0.0f, displacement.y);
    const float down = std::max(0.0f, -displacement.y);
    const btVector3 side(displacement.x, 0.0f, displacement.z);
    // The threshold is the same as the slide's, so the capsule is lifted only when a sideways move
    // will follow. minDistance does not limit the vertical part.
    const float lift = stepUp && side.length() >= std::max(minDistance, kNegligibleMove) ? m_Desc.stepOffset : 0.0f;

    ControllerContact contact;
    float lifted = 0.0f;
    if (up + lift > 0.0f)
    {
        const auto [travel, hit] = sweep(btVector3(0, up + lift, 0), contact);
        if (hit)
            attempt.flags |= kControllerCollisionUp;
        // The part of the rise that belongs to the step and must be given back by the drop. With
        // up 0.2, a step of 0.5 and a ceiling after 0.6, it is 0.4; a ceiling after 0.1 gives 0,
        // not a negative amount.
        lifted = std::max(0.0f, travel - up);
    }

    btVector3 remaining = side;
    for (int i = 0; i < kSlideIterations; ++i)
    {
        const float length = remaining.length();
        if (length < std::max(minDistance, kNegligibleMove))
            break;
        const auto [travel, hit] = sweep(remaining, contact);
        if (!hit)
            break;
        attempt.flags |= kControllerCollisionSides;
        btVector3 normal = contact.normal;
        // A surface too steep to walk is a wall: sliding along it never lifts the capsule.
        const bool walkable = normal.y() > 0.0f && normal.y() >= m_Desc.slopeLimit;
        if (!walkable)
        {
            // Something steep or overhanging keeps only its horizontal normal. If hardly anything
            // is left, as under a level ceiling met while climbing a ramp, there is no direction
            // to slide along and the loop ends.
            normal.setY(0.0f);
            if (normal.length2() < 1e-8f)
                break;
            normal.normalize();
        }
        // Takes the untravelled part and removes what points into the surface. With (1, 0, 0) left
        // and the ramp normal (-0.5, 0.866, 0), the dot product is -0.5 and the result (0.75,
        // 0.433, 0) climbs the ramp. The normal (-0.866, 0.5, 0) is too steep for a limit of
        // 0.707, is flattened to (-1, 0, 0) and leaves nothing.
        btVector3 left = remaining * ((length - travel) / length);
        left -= normal * left.dot(normal);
        // Ends the slide once it no longer advances in the requested direction, so a corner cannot
        // send the capsule back.
        if (left.dot(side) <= 0.0f)
            break;
        remaining = left;
    }

    // After a lift of 0.5 over level ground, the drop of 0.5 returns the capsule to its old
    // height. If the slide has crossed onto a step 0.3 high, the ground stops the drop after about
    // 0.2 and the capsule stays up.
    const float drop = down + lifted;
    if (drop > 0.0f)
    {
        const auto [travel, hit] = sweep(btVector3(0, -drop, 0), contact);
        (void)travel;
        if (hit && contact.normal.y() > 0.0f)
        {
            attempt.flags |= kControllerCollisionDown;
            if (contact.normal.y() < m_Desc.slopeLimit)
            {
                // Resting on the edge of a step gives a steep contact normal too: the surface under the
                // contact tells an edge of walkable ground from a steep slope.
                const btVector3 toAxis = btVector3(attempt.position.x() - contact.point.x(), 0.0f,
                                                   attempt.position.z() - contact.point.z());
                // Moves the probe 1 cm from the contact towards the capsule's axis. Beside the
                // edge of a step the ray then lands on level ground, while on a slope it finds the
                // same steep surface again.
                const btVector3 probe =
                    contact.point + (toAxis.length2() > 1e-10f ? toAxis.normalized() * 0.01f : btVector3(0, 0, 0));
                const btVector3 from(probe.x(), attempt.position.y(), probe.z());
                // The ray ends 0.55 below the contact for a step offset of 0.5. Finding nothing
                // within that depth counts as steep ground.
                const btVector3 to(probe.x(), contact.point.y() - m_Desc.stepOffset - 0.05f, probe.z());
                GroundRayCallback ray(self, from, to);
                world.rayTest(from, to, ray);
                attempt.steepGround = !ray.hasHit() || ray.m_hitNormalWorld.y() < m_Desc.slopeLimit;
            }
        }
    }
    return attempt;
}

uint32_t Controller::Move(const Vec3& displacement, uint32_t activeGroups, float minDistance, float sharpness)
{
    if (!IsValid(displacement) || !IsValid(minDistance) || !IsValid(sharpness))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Controller move is not valid");
        return 0;
    }
    Attempt attempt = Try(displacement, activeGroups, minDistance, m_Desc.stepOffset > 0.0f);
    // A step may lift the capsule only onto ground it can stand on; otherwise the move is taken flat.
    if (attempt.steepGround && m_Desc.stepOffset > 0.0f)
    {
        // Starts again from m_Position, which the first trial left untouched. The flat result wins
        // only if it ends no higher, and it brings its own flags and contacts with it.
        Attempt flat = Try(displacement, activeGroups, minDistance, false);
        if (flat.position.y() <= attempt.position.y())
            attempt = std::move(flat);
    }

    const btVector3 start = ControllerToBt(m_Position);
    m_Position = ExtendedVec3{attempt.position.x(), attempt.position.y(), attempt.position.z()};
    // A sharpness of 0.25 takes the filtered position a quarter of the way, from 0 to 1 when the
    // raw one is at 4. At 0 it stays where it is.
    const double blend = std::clamp(double(sharpness), 0.0, 1.0);
    m_FilteredPosition.x += (m_Position.x - m_FilteredPosition.x) * blend;
    m_FilteredPosition.y += (m_Position.y - m_FilteredPosition.y) * blend;
    m_FilteredPosition.z += (m_Position.z - m_FilteredPosition.z) * blend;
    if (attempt.position != start)
        m_Actor->SetGlobalPosition(FromBt(attempt.position));

    // Reports go out after the position is committed, so a callback that asks for GetPosition gets
    // the end of the move.
    if (m_Desc.hitReport != nullptr)
    {
        // Direction and length describe the requested displacement, not the distance covered; a
        // zero displacement gives a zero direction.
        const btVector3 motion = ToBt(displacement);
        const float length = motion.length();
        const Vec3 direction = length > 0.0f ? FromBt(motion / length) : Vec3{};
        std::vector<const Actor*> reportedControllers;
        std::vector<const Shape*> reportedShapes;
        for (const ControllerContact& contact : attempt.contacts)
        {
            Actor& actor = contact.shape->GetActor();
            // Other controllers are told apart by their actor and everything else by its shape, so
            // two shapes of one ordinary actor are both reported. The first contact in sweep order
            // is the one passed on.
            if (Controller* other = m_Manager->FindController(actor))
            {
                if (std::find(reportedControllers.begin(), reportedControllers.end(), &actor) != reportedControllers.end())
                    continue;
                reportedControllers.push_back(&actor);
                m_Desc.hitReport->OnControllerHit(ControllersHit{this, other});
                continue;
            }
            if (std::find(reportedShapes.begin(), reportedShapes.end(), contact.shape) != reportedShapes.end())
                continue;
            reportedShapes.push_back(contact.shape);
            ControllerShapeHit hit;
            hit.controller = this;
            hit.shape = contact.shape;
            hit.worldPosition = ExtendedVec3{contact.point.x(), contact.point.y(), contact.point.z()};
            hit.worldNormal = FromBt(contact.normal);
            hit.direction = direction;
            hit.length = length;
            m_Desc.hitReport->OnShapeHit(hit);
        }
    }
    return attempt.flags;
}

ControllerManager::ControllerManager() = default;

// Goes through ReleaseController so that the actors leave their scenes too; destroying the list
// alone would leave them behind.
ControllerManager::~ControllerManager()
{
    while (!m_Controllers.empty())
        ReleaseController(*m_Controllers.back());
}

Controller* ControllerManager::CreateController(Scene& scene, const CapsuleControllerDesc& desc)
{
    if (!IsValidControllerDesc(desc))
    {
        scene.GetSDK().Report(platform::StatusCode::kInvalidArgument, "Controller description is not valid");
        return nullptr;
    }
    ShapeDesc shape;
    shape.type = kShapeCapsule;
    shape.radius = desc.radius;
    shape.height = desc.height;
    BodyDesc body;
    // Kinematic, so the solver does not push the capsule about and Move decides where it goes.
    body.flags = kBodyKinematic;
    body.mass = 1.0f;
    ActorDesc actorDesc;
    actorDesc.shapes.push_back(shape);
    // Only the address is handed over, so body must live until CreateActor returns.
    actorDesc.body = &body;
    actorDesc.globalPose.position = FromBt(ControllerToBt(desc.position));
    Actor* actor = scene.CreateActor(actorDesc);
    if (actor == nullptr)
        return nullptr;
    // The constructor is private and open to this friend class, which make_unique is not. The list
    // owns the controller; the returned pointer lasts until its release.
    m_Controllers.emplace_back(new Controller(*this, scene, *actor, desc));
    return m_Controllers.back().get();
}

void ControllerManager::ReleaseController(Controller& controller)
{
    auto owned = std::find_if(m_Controllers.begin(), m_Controllers.end(),
                              [&](const std::unique_ptr<Controller>& c) { return c.get() == &controller; });
    if (owned == m_Controllers.end())
        return;
    // Leaves the list first, so FindController no longer finds the controller while its actor is
    // being released, yet stays alive until ReleaseActor has used its pointers.
    std::unique_ptr<Controller> released = std::move(*owned);
    m_Controllers.erase(owned);
    released->m_Scene->ReleaseActor(*released->m_Actor);
}

Controller* ControllerManager::FindController(const Actor& actor) const
{
    for (const auto& controller : m_Controllers)
        if (controller->m_Actor == &actor)
            return controller.get();
    return nullptr;
}
}
