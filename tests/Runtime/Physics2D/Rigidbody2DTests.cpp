/*
 * Drives rigid body components through their setters, the hierarchy, loading, cloning and
 * messages, and compares the result with what the underlying Box2D body reports. Make builds an
 * object in the world, Get fetches a component from it, GetBody gives the Box2D body and Steps
 * advances the simulation. Changes that take effect at once are checked straight after the call,
 * and those that wait for the simulation only after a step. Several tests keep a b2Body pointer
 * across later changes, which holds only as long as the component does not recreate its body.
 */
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
class Rigidbody2DTest : public Physics2DTest
{
protected:
    // The rotational inertia about the centre of mass (Box2D answers it about the body origin).
    static float CentreInertia(b2Body* body)
    {
        return body->GetInertia() - body->GetMass() * b2Dot(body->GetLocalCenter(), body->GetLocalCenter());
    }
};

TEST_F(Rigidbody2DTest, MassIsTheBodysOwnAndInertiaComesFromTheSolidFixturesScaledToIt)
{
    // A 1 x 1 box at the origin and a 2 x 2 box centred at (2, 0) on a child, mass 3: the fixtures'
    // centre is (1.6, 0) and their inertia about it 1/6 + 1.6^2 + 8/3 + 4 x 0.4^2, scaled by 3/5.
    GameObject& body = Make("body", {"Rigidbody2D", "BoxCollider2D"});
    GameObject& limb = Make("limb", {"BoxCollider2D"}, Vector3f(2, 0, 0));
    // Keeping the world position leaves the limb at (2, 0) in the body's frame, because the body
    // sits at the origin.
    limb.GetTransform()->SetParent(body.GetTransform(), Transform::kWorldPositionStays);
    Get<BoxCollider2D>(limb).SetSize(Vector2f(2, 2));
    auto& rigidbody = Get<Rigidbody2D>(body);
    // The areas 1 and 4 weigh the fixtures at density 1, so the centre is (1 x 0 + 4 x 2) / 5 =
    // 1.6 and the scale to the set mass is 3 / 5.
    rigidbody.SetMass(3);
    b2Body* kit = rigidbody.GetBody();
    ASSERT_EQ(Get<BoxCollider2D>(limb).GetAttachedRigidbody(), &rigidbody);
    EXPECT_FLOAT_EQ(kit->GetMass(), 3.0f);
    EXPECT_NEAR(kit->GetLocalCenter().x, 1.6f, 1e-4f);
    EXPECT_NEAR(CentreInertia(kit), (1.0f / 6 + 1.6f * 1.6f + 8.0f / 3 + 4 * 0.16f) * 3 / 5, 1e-3f);

    // Triggers carry no mass: a body whose only collider is a trigger has inertia 1 about its origin.
    GameObject& ghost = Make("ghost", {"Rigidbody2D", "CircleCollider2D"});
    // The offset makes the check below meaningful: had the trigger counted, the centre of mass
    // would move to x = 1.
    Get<CircleCollider2D>(ghost).SetCenter(Vector2f(1, 1));
    Get<CircleCollider2D>(ghost).SetIsTrigger(true);
    Get<Rigidbody2D>(ghost).SetMass(2);
    b2Body* ghostKit = Get<Rigidbody2D>(ghost).GetBody();
    EXPECT_FLOAT_EQ(ghostKit->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(ghostKit->GetLocalCenter().x, 0.0f);
    EXPECT_FLOAT_EQ(CentreInertia(ghostKit), 1.0f);

    // Edges have no area: inertia 1. A fixed angle: none.
    GameObject& rail = Make("rail", {"Rigidbody2D", "EdgeCollider2D"});
    EXPECT_FLOAT_EQ(CentreInertia(Get<Rigidbody2D>(rail).GetBody()), 1.0f);
    rigidbody.SetFixedAngle(true);
    EXPECT_FLOAT_EQ(CentreInertia(kit), 0.0f);
    // Fixing the angle takes away the inertia only, and the mass stays as set.
    EXPECT_FLOAT_EQ(kit->GetMass(), 3.0f);
    rigidbody.SetFixedAngle(false);
    // Taking a fixture away applies the rule again.
    DestroyObjectImmediate(&Get<BoxCollider2D>(limb));
    // The mass belongs to the body, so losing the larger box does not lower it.
    EXPECT_FLOAT_EQ(kit->GetMass(), 3.0f);
    EXPECT_NEAR(kit->GetLocalCenter().x, 0.0f, 1e-5f);
    // Only the unit box is left: its inertia of 1/6 at mass 1, scaled to mass 3, is 0.5.
    EXPECT_NEAR(CentreInertia(kit), 3.0f / 6, 1e-4f);
}

TEST_F(Rigidbody2DTest, AShapeFarFromTheBodysOriginLeavesNoInertiaToRoundingAndNothingAborts)
{
    // About the centre the inertia of a small circle a long way off is lost to rounding; Box2D would stop
    // the process on it when it recomputes a mass of its own.
    GameObject& far = Make("far", {"Rigidbody2D", "CircleCollider2D"});
    auto& circle = Get<CircleCollider2D>(far);
    // At mass 1 the offset term is (3e6)^2 = 9e12, where neighbouring floats lie about a million
    // apart, while the circle's own inertia is 0.25^2 / 2 = 0.03125. Subtracting the two cannot
    // bring that back.
    circle.SetCenter(Vector2f(3e6f, 0));
    circle.SetRadius(0.25f);
    b2Body* body = Get<Rigidbody2D>(far).GetBody();
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    // Only the sign is checked, since rounding leaves no exact value to expect.
    EXPECT_GE(CentreInertia(body), 0.0f);
    // Changing the fixed rotation or the body type makes Box2D recompute the mass data from the
    // fixtures, so each of these four calls goes through the case described above.
    Get<Rigidbody2D>(far).SetFixedAngle(true);
    Get<Rigidbody2D>(far).SetFixedAngle(false);
    Get<Rigidbody2D>(far).SetIsKinematic(true);
    Get<Rigidbody2D>(far).SetIsKinematic(false);
    std::string error;
    AddComponent(far, BoxCollider2D::kClassID, error);
    // The box is added before the circle is switched off. With the far circle gone, the inertia is
    // that of a unit box of mass 1 again, 1/6.
    circle.SetEnabled(false);
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    EXPECT_NEAR(CentreInertia(body), 1.0f / 6, 1e-5f);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(far).GetFixtures()[0]->GetDensity(), 1.0f);
    Steps(2);
}

// A child far out under a far parent has an infinite world position, which Box2D refuses to start a
// body at.
TEST_F(Rigidbody2DTest, ABodyWhoseTransformIsNotFiniteStartsAtTheOriginWithAReport)
{
    GameObject& parent = Make("parent", {}, Vector3f(3e38f, 0, 0));
    GameObject& child = Make("child", {}, Vector3f(0, 2, 0));
    child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    // 3e38 fits in a float, whose largest value is about 3.4e38, but parent plus child is 6e38 and
    // overflows to infinity.
    child.GetTransform()->SetLocalPosition(Vector3f(3e38f, 2, 0));
    ASSERT_FALSE(std::isfinite(child.GetTransform()->GetPosition().x));
    // Drops what the set-up above may have reported, so the count below covers adding the body
    // only.
    reports.Clear();
    std::string error;
    auto* body = static_cast<Rigidbody2D*>(AddComponent(child, Rigidbody2D::kClassID, error));
    ASSERT_NE(body, nullptr) << error;
    ASSERT_NE(body->GetBody(), nullptr);
    // The whole position is given up, not just the bad coordinate: y would have been a finite 2.
    EXPECT_EQ(body->GetBody()->GetPosition(), b2Vec2(0, 0));
    EXPECT_EQ(reports.LinesContaining("A 2D body cannot start at a position or rotation that is not finite"), 1);
    Steps(2);
}

TEST_F(Rigidbody2DTest, FixedAngleBodiesNeverTurnUnderContacts)
{
    Floor();
    GameObject& stiff = Make("stiff", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.6f, 0));
    // A quaternion holds half the angle, so this is a turn of 0.6 radians. The tilted box lands on
    // a corner, and the contact would turn it if the angle were free.
    stiff.GetTransform()->SetRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    Get<Rigidbody2D>(stiff).SetFixedAngle(true);
    const float angle = Get<Rigidbody2D>(stiff).GetBody()->GetAngle();
    Steps(60);
    EXPECT_FLOAT_EQ(Get<Rigidbody2D>(stiff).GetBody()->GetAngle(), angle);
    // The transform has to agree with the body after the steps, not only the body with itself.
    EXPECT_NEAR(ZAngleOfRotation(stiff.GetTransform()->GetRotation()), angle, 1e-5f);
}

TEST_F(Rigidbody2DTest, KinematicStopsAtOnceAndSleepingModesAreKept)
{
    GameObject& thrown = Make("thrown", {"Rigidbody2D", "BoxCollider2D"});
    auto& body = Get<Rigidbody2D>(thrown);
    // The velocities are set on the Box2D body directly. Box2D's own type change clears them only
    // for a static body, so the zeros below are the component's work.
    body.GetBody()->SetLinearVelocity(b2Vec2(3, 4));
    body.GetBody()->SetAngularVelocity(2);
    body.SetIsKinematic(true);
    EXPECT_EQ(body.GetBody()->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(body.GetBody()->GetLinearVelocity().Length(), 0.0f);
    EXPECT_FLOAT_EQ(body.GetBody()->GetAngularVelocity(), 0.0f);
    body.SetIsKinematic(false);
    // Box2D gives a kinematic body no mass, so it has to be put back when the body turns dynamic
    // again.
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 1.0f) << "the mass rule after the type change";

    // Mode 2 makes a new or loaded body asleep; re-applying the fields never puts an awake body to sleep.
    GameObject& dozing = *CreateGameObjectWithComponents("dozing", {"Transform"});
    // Built by hand so that the sleeping mode is set before PostLoad creates the body; the mode
    // decides the sleep state at that moment.
    Rigidbody2D* sleeper = static_cast<Rigidbody2D*>(ProduceObject(Rigidbody2D::kClassID, 0, kMemBaseObject,
                                                                   kCreateObjectDefault));
    sleeper->SetSleepingMode(2);
    dozing.AppendComponentNoChecks(sleeper);
    sleeper->PostLoad(kAwakeFromCode);
    ASSERT_NE(sleeper->GetBody(), nullptr);
    EXPECT_FALSE(sleeper->GetBody()->IsAwake());
    sleeper->GetBody()->SetAwake(true);
    // Applies the fields a second time to a body that already exists and is awake, while the mode
    // is still 2.
    sleeper->PostLoad(0);
    EXPECT_TRUE(sleeper->GetBody()->IsAwake());
    sleeper->SetSleepingMode(0);
    // Mode 0 goes further than starting awake: Box2D may not put this body to sleep at all.
    EXPECT_FALSE(sleeper->GetBody()->IsSleepingAllowed());
}

TEST_F(Rigidbody2DTest, LoadedFieldsAreClampedAndEnumsOutOfRangeFallBack)
{
    auto* body = Produce<Rigidbody2D>();
    StoredBytes fields;
    fields.Int(0).Int(0);  // no game object
    // Mass, linear drag, angular drag and gravity scale, each outside its range. They come back as
    // 0.0001, 0, 1000000 and -1000000.
    fields.Float(0.0f).Float(-5.0f).Float(2e6f).Float(-3e6f);
    std::vector<uint8_t> stored = fields.Get();
    // The fixed-angle and kinematic flags, then interpolation, sleeping mode and collision detection.
    for (uint8_t byte : {1, 0, 3, 7, 5, 0, 0, 0})
        stored.push_back(byte);
    // Guards the hand-made layout: 8 bytes of object reference, 16 of floats and 8 more make 32.
    // If a field is added to the component, this fails before the offsets below mislead.
    EXPECT_EQ(WrittenBytes(*body).size(), stored.size());
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(stored.data(), stored.data() + stored.size());
    ReadObjectFromMemory(*body, buffer, 0);
    body->CheckConsistency();
    EXPECT_FLOAT_EQ(body->GetMass(), 0.0001f);
    EXPECT_FLOAT_EQ(body->GetGravityScale(), -1000000.0f);
    EXPECT_TRUE(body->GetFixedAngle());
    EXPECT_FALSE(body->GetIsKinematic());
    EXPECT_EQ(body->GetInterpolation(), 0);
    // The fallback is not zero for every enum: a sleeping mode of 7 becomes 1, while an
    // interpolation of 3 becomes 0.
    EXPECT_EQ(body->GetSleepingMode(), 1);
    const std::vector<uint8_t> written = WrittenBytes(*body);
    // Byte 28: past the reference and the four floats, the fifth single-byte field after the two
    // flags, interpolation and sleeping mode.
    EXPECT_EQ(written[8 + 16 + 4], 0) << "collision detection 5 falls back to discrete";
    float drag[2];
    // Offset 12 skips the reference and the mass. Copying the bytes avoids reading floats through
    // a misaligned or wrongly typed pointer.
    std::memcpy(drag, written.data() + 12, sizeof(drag));
    EXPECT_FLOAT_EQ(drag[0], 0.0f);
    EXPECT_FLOAT_EQ(drag[1], 1000000.0f);
}

TEST_F(Rigidbody2DTest, CollidersMoveToTheNextBodyUpOrTheGroundWhenTheirBodyGoes)
{
    GameObject& outer = Make("outer", {"Rigidbody2D"});
    GameObject& inner = Make("inner", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(1, 0, 0));
    inner.GetTransform()->SetParent(outer.GetTransform(), Transform::kWorldPositionStays);
    auto& circle = Get<CircleCollider2D>(inner);
    // The nearest body wins: the circle's own object has one, so the outer body is passed over.
    EXPECT_EQ(circle.GetAttachedRigidbody(), &Get<Rigidbody2D>(inner));
    DestroyObjectImmediate(&Get<Rigidbody2D>(inner));
    EXPECT_EQ(circle.GetAttachedRigidbody(), &Get<Rigidbody2D>(outer));
    // The fixture moved to the outer body and was not added twice.
    ASSERT_EQ(circle.GetFixtures().size(), 1u);
    // In the outer body's frame: one unit to the right.
    EXPECT_NEAR(static_cast<b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p.x, 1.0f, 1e-5f);
    DestroyObjectImmediate(&Get<Rigidbody2D>(outer));
    EXPECT_EQ(circle.GetAttachedRigidbody(), nullptr);
    // With no body left above it, the collider keeps its fixture, now on the shared ground body.
    EXPECT_EQ(circle.GetFixtures()[0]->GetBody(), GetGroundBody());

    // A deactivated body takes its colliders' fixtures with it.
    GameObject& crate = Make("crate", {"Rigidbody2D", "BoxCollider2D"});
    // Counted after the crate is made, so the drop of one below is the crate's own body.
    const int bodies = GetWorld()->GetBodyCount();
    crate.SetActive(false);
    EXPECT_EQ(Get<Rigidbody2D>(crate).GetBody(), nullptr);
    EXPECT_TRUE(Get<BoxCollider2D>(crate).GetFixtures().empty());
    EXPECT_EQ(GetWorld()->GetBodyCount(), bodies - 1);
    crate.SetActive(true);
    // Activating the object creates a body again, and the collider has to attach to that one.
    ASSERT_NE(Get<Rigidbody2D>(crate).GetBody(), nullptr);
    EXPECT_EQ(Get<BoxCollider2D>(crate).GetAttachedRigidbody(), &Get<Rigidbody2D>(crate));
}

TEST_F(Rigidbody2DTest, ACloneGetsItsOwnBodyForItsColliders)
{
    GameObject& original = Make("original", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(2, 3, 0));
    auto* copy = static_cast<GameObject*>(CloneObject(original));
    ASSERT_NE(copy, nullptr);
    auto& copyBody = Get<Rigidbody2D>(*copy);
    ASSERT_NE(copyBody.GetBody(), nullptr);
    EXPECT_NE(copyBody.GetBody(), Get<Rigidbody2D>(original).GetBody());
    EXPECT_EQ(Get<BoxCollider2D>(*copy).GetAttachedRigidbody(), &copyBody);
    EXPECT_EQ(Get<BoxCollider2D>(*copy).GetFixtures().size(), 1u);
    // Box2D keeps fixtures in a linked list. No second entry means the clone's body carries its
    // own box and nothing else.
    EXPECT_EQ(copyBody.GetBody()->GetFixtureList()->GetNext(), nullptr);
}

TEST_F(Rigidbody2DTest, RootMotionWithoutGravityWeightFollowsTheAnimationAndCancelsGravity)
{
    GameObject& walker = Make("walker", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 5, 0));
    time->SetFrameTime(1.0);
    // Two frame times one step apart give the frame a duration of kStep, by which the root motion
    // is divided to get a velocity.
    time->SetFrameTime(1.0 + kStep);
    // Handed over as a bare pointer, so the order and types of these fields must match what the
    // receiver reads.
    struct
    {
        Vector3f deltaPosition;
        Quaternionf rotation;
        float gravityWeight;
        bool handled;
    } record{Vector3f(0.04f, 0.02f, 0), Quaternionf(0, 0, std::sin(0.1f), std::cos(0.1f)), 0.0f, false};
    MessageData data;
    data.SetPointer(kMessageParameterRootMotion, &record);
    walker.SendMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.handled);
    b2Body* body = Get<Rigidbody2D>(walker).GetBody();
    // The move of 0.04 over a step of 0.02 is a velocity of 2, and likewise 0.02 upwards gives 1.
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 1.0f, 1e-4f);
    // On a dynamic body the rotation waits for the next step, which turns it to 2 x 0.1 = 0.2
    // radians.
    EXPECT_TRUE(Get<Rigidbody2D>(walker).IsRotationMovePending());
    Steps(1);
    // The cancelling force matched gravity: the vertical velocity held.
    EXPECT_NEAR(body->GetLinearVelocity().y, 1.0f, 1e-3f);
    EXPECT_NEAR(body->GetAngle(), 0.2f, 1e-3f);
    EXPECT_FALSE(Get<Rigidbody2D>(walker).IsRotationMovePending());
    EXPECT_NEAR(body->GetAngularVelocity(), 0.0f, 1e-5f) << "the angular velocity from before the move";
    EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.05f);

    // A handled record is left alone; a kinematic body is placed by it.
    walker.SendMessage(kAnimatorMoveBuiltin, data);
    GameObject& puppet = Make("puppet", {"Rigidbody2D"});
    Get<Rigidbody2D>(puppet).SetIsKinematic(true);
    // The first send set this flag, and a record marked as handled is ignored, so it has to be
    // cleared before reuse.
    record.handled = false;
    puppet.SendMessage(kAnimatorMoveBuiltin, data);
    // No step is run here: the kinematic body starts at the origin and takes the new pose during
    // the message.
    EXPECT_NEAR(Get<Rigidbody2D>(puppet).GetBody()->GetPosition().x, 0.04f, 1e-6f);
    EXPECT_NEAR(Get<Rigidbody2D>(puppet).GetBody()->GetAngle(), 0.2f, 1e-5f);
}

TEST_F(Rigidbody2DTest, AnInterpolationModeSetLaterJoinsTheListOnlyWhenTheListsAreRebuilt)
{
    GameObject& late = Make("late", {"Rigidbody2D"});
    auto& body = Get<Rigidbody2D>(late);
    // The first step runs while interpolation is still off, so the lists are built without this
    // body.
    Steps(1);
    body.SetInterpolation(1);
    body.PostLoad(0);
    Steps(1);
    EXPECT_FALSE(manager->IsInInterpolationList(body));
    // Adding another body is what has the lists rebuilt at the next step, and the rebuild then
    // picks up the changed mode.
    Make("newcomer", {"Rigidbody2D"});
    Steps(1);
    EXPECT_TRUE(manager->IsInInterpolationList(body));
    body.SetInterpolation(0);
    Steps(1);
    EXPECT_FALSE(body.GetPreviousPoseValid()) << "interpolation stops at the next step";
}
}
