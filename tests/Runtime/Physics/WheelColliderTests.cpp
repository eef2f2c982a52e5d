/*
 * Checks that a wheel's stored settings reach its live physics shape, scaled and clamped, and that
 * four such wheels carry a car. The tests hang wheels below a body with Wheel, change them through
 * setters, and compare what Live reads back from the shape with the expected numbers. A wheel gets
 * a shape only when a Rigidbody is found as it is created, so the parent has to be in place before
 * the component is added. Create is called directly where a test needs the shape made again.
 */
#include "Runtime/Physics/WheelCollider.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class WheelColliderTest : public PhysicsWorldTest
{
protected:
    // A wheel on a child of `parent` (which carries the Rigidbody unless told otherwise).
    WheelCollider& Wheel(GameObject& parent, Vector3f local = Vector3f(0, 0, 0))
    {
        // The component goes on last: creating the wheel looks for a body up the parents, so the
        // child must already hang below its parent and stand in its place.
        GameObject& child = Make("wheel", {});
        child.GetTransform()->SetParent(parent.GetTransform(), Transform::kLocalPositionStays);
        child.GetTransform()->SetLocalPosition(local);
        std::string error;
        return *static_cast<WheelCollider*>(AddComponent(child, WheelCollider::kClassID, error));
    }

    // Copies the live shape's values into a description so that tests can compare single fields.
    // The result is a snapshot: after a setter it has to be taken again. Without a shape it
    // records a failure and returns the default description, and the calling test runs on.
    static physics::ShapeDesc Live(WheelCollider& wheel)
    {
        physics::ShapeDesc desc;
        physics::Shape* shape = wheel.GetShape();
        EXPECT_NE(shape, nullptr);
        if (shape == nullptr)
            return desc;
        desc.type = shape->GetType();
        desc.radius = shape->GetRadius();
        desc.suspensionTravel = shape->GetSuspensionTravel();
        desc.suspension = shape->GetSuspension();
        desc.longitudalTireForceFunction = shape->GetLongitudalTireForceFunction();
        desc.lateralTireForceFunction = shape->GetLateralTireForceFunction();
        desc.inverseWheelMass = shape->GetInverseWheelMass();
        desc.wheelFlags = shape->GetWheelFlags();
        desc.materialIndex = shape->GetMaterial();
        desc.flags = shape->GetFlags();
        return desc;
    }
};

TEST_F(WheelColliderTest, DescriptionFromTheFields)
{
    GameObject& car = Make("car", {"Rigidbody"});
    WheelCollider& wheel = Wheel(car);
    // After adding: reset, then the no-bounds values through the setters.
    EXPECT_EQ(wheel.GetRadius(), 1.0f);
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.1f);
    EXPECT_EQ(wheel.GetMass(), 1.0f);
    EXPECT_EQ(wheel.GetForwardFriction(), (WheelFrictionCurve{1, 20000, 2, 10000, 1}));
    physics::ShapeDesc desc = Live(wheel);
    EXPECT_EQ(desc.type, physics::kShapeWheel);
    EXPECT_EQ(desc.radius, 1.0f);
    EXPECT_FLOAT_EQ(desc.suspensionTravel, 0.1f);
    EXPECT_EQ(desc.suspension.spring, 1.0f);
    EXPECT_EQ(desc.lateralTireForceFunction.extremumValue, 20000.0f);
    EXPECT_EQ(desc.inverseWheelMass, 1.0f);
    EXPECT_EQ(desc.wheelFlags, 6u);
    EXPECT_EQ(desc.materialIndex, 2);
    EXPECT_EQ(wheel.GetShape()->userData, &wheel);
    EXPECT_EQ(wheel.GetRigidbody(), &Get<Rigidbody>(car)) << "on the parent's body";

    // A constructed wheel has the SDK-scaled curve; a reset gives the unit one.
    auto* fresh = Produce<WheelCollider>();
    EXPECT_EQ(fresh->GetForwardFriction(), (WheelFrictionCurve{1, 0.02f, 2, 0.01f, 1000000}));
    fresh->ResetToDefaults();
    EXPECT_EQ(fresh->GetSidewaysFriction(), (WheelFrictionCurve{1, 20000, 2, 10000, 1}));
    EXPECT_EQ(fresh->GetSuspensionSpring().spring, 1.0f);

    // A trigger flag in memory: created as a non-trigger, and the flag reads false.
    wheel.Collider::SetIsTrigger(true);
    // The qualified call above runs the base class's setter, past any version of the wheel's own,
    // which is how the flag gets set at all. Making the shape again must clear it.
    wheel.Create(nullptr);
    EXPECT_FALSE(wheel.GetIsTrigger());
    EXPECT_EQ(Live(wheel).flags & physics::kShapeTrigger, 0u);
}

TEST_F(WheelColliderTest, ScaleAndMassRules)
{
    GameObject& car = Make("car", {"Rigidbody"});
    car.GetTransform()->SetLocalScale(Vector3f(1, 2, 1));
    WheelCollider& wheel = Wheel(car);
    wheel.SetRadius(0.5f);
    // The radius follows the y scale: 0.5 * 2 = 1. Changing the scale to 3 below must update the
    // shape with no call on the wheel.
    EXPECT_FLOAT_EQ(Live(wheel).radius, 1.0f);
    car.GetTransform()->SetLocalScale(Vector3f(1, 3, 1));
    EXPECT_FLOAT_EQ(Live(wheel).radius, 1.5f) << "through the scale change";
    // The default distance of 0.1 times the y scale of 3.
    EXPECT_FLOAT_EQ(Live(wheel).suspensionTravel, 0.3f);
    wheel.SetRadius(-0.5f);
    EXPECT_FLOAT_EQ(Live(wheel).radius, 1.5f) << "the absolute value";
    wheel.SetSuspensionDistance(0.0f);
    // The minimum applies after scaling: clamping first would give 3e-5.
    EXPECT_FLOAT_EQ(Live(wheel).suspensionTravel, 1e-5f);

    wheel.SetMass(0.0f);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    // Zero is raised to 1e-5 in the stored mass too, so the inverse stays finite: 1 / 1e-5 =
    // 100000.
    EXPECT_FLOAT_EQ(Live(wheel).inverseWheelMass, 100000.0f);
    wheel.SetMass(4.0f);
    EXPECT_EQ(Live(wheel).inverseWheelMass, 0.25f);
    // A stored mass below the minimum gives the same inverse mass at creation and after load.
    wheel.SetMassInternal(0.0f);
    // SetMassInternal stores the zero as it is, so the minimum has to be applied again wherever
    // the shape's inverse mass is computed.
    wheel.Create(nullptr);
    EXPECT_FLOAT_EQ(Live(wheel).inverseWheelMass, 100000.0f);
    wheel.PostLoad(0);
    EXPECT_FLOAT_EQ(Live(wheel).inverseWheelMass, 100000.0f);
}

TEST_F(WheelColliderTest, SettersPushAndWakeAndTheWheelNeedsABody)
{
    GameObject& car = Make("car", {"Rigidbody"});
    WheelCollider& wheel = Wheel(car);
    physics::Actor& actor = wheel.GetShape()->GetActor();
    // An equal curve is pushed all the same, and the body wakes.
    wheel.GetShape()->SetLongitudalTireForceFunction(physics::TireFunctionDesc{9, 9, 9, 9, 9});
    // The shape's curve was just overwritten behind the collider's back, while the collider still
    // holds its own. A setter that skipped equal values would leave the 9s in place, and the
    // sleeping body would not wake.
    actor.PutToSleep();
    wheel.SetForwardFriction(wheel.GetForwardFriction());
    EXPECT_EQ(Live(wheel).longitudalTireForceFunction.extremumSlip, 1.0f);
    EXPECT_FALSE(actor.IsSleeping());
    actor.PutToSleep();
    wheel.SetSuspensionSpring(JointSpring{50, 5, 0.5f});
    EXPECT_FALSE(actor.IsSleeping());
    EXPECT_EQ(Live(wheel).suspension.targetValue, 0.5f) << "unconverted";
    wheel.SetCenter(Vector3f(0, -1, 0));
    EXPECT_NEAR(wheel.GetShape()->GetLocalPose().position.y, -1.0f, 1e-6f);

    // Another parent's body is taken only when the wheel is made again.
    GameObject& trailer = Make("trailer", {"Rigidbody"}, Vector3f(5, 0, 0));
    wheel.GetGameObjectPtr()->GetTransform()->SetParent(trailer.GetTransform(), Transform::kWorldPositionStays);
    // Re-parenting alone leaves the wheel on the old body, even though its transform now hangs
    // below the trailer.
    EXPECT_EQ(wheel.GetRigidbody(), &Get<Rigidbody>(car));
    wheel.Create(nullptr);
    EXPECT_EQ(wheel.GetRigidbody(), &Get<Rigidbody>(trailer));

    // Without a body: reported each time, no shape.
    GameObject& loose = Make("loose", {});
    reports.Clear();
    WheelCollider& lone = Wheel(loose);
    // Adding a wheel may report more than once, so this count is the baseline, and the explicit
    // Create must add exactly one.
    const int added = reports.CountReports("WheelCollider requires an attached Rigidbody to function.");
    EXPECT_GE(added, 1);
    lone.Create(nullptr);
    EXPECT_EQ(lone.GetShape(), nullptr);
    EXPECT_EQ(reports.CountReports("WheelCollider requires an attached Rigidbody to function."), added + 1);
    // The reset has to work on the fields alone, as there is no shape to push them to.
    lone.ResetFromContext();
    EXPECT_EQ(lone.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(lone.GetRadius(), 1.0f);
    EXPECT_EQ(lone.GetSuspensionDistance(), 0.1f);
}

TEST_F(WheelColliderTest, StoredFieldsRoundTrip)
{
    GameObject& car = Make("car", {"Rigidbody"});
    WheelCollider& wheel = Wheel(car);
    wheel.SetRadius(0.4f);
    wheel.SetSuspensionSpring(JointSpring{70, 7, 0.25f});
    wheel.SetSidewaysFriction(WheelFrictionCurve{2, 3, 4, 5, 6});
    wheel.SetEnabled(false);
    DynamicArray<uint8_t> written;
    WriteObjectToMemory(wheel, written, 0);
    // The copy starts with the defaults, each different from the values written, so a field that
    // is not read shows up.
    WheelCollider& copy = Wheel(car);
    ReadObjectFromMemory(copy, written, 0);
    EXPECT_EQ(copy.GetRadius(), 0.4f);
    EXPECT_EQ(copy.GetSuspensionSpring().damper, 7.0f);
    EXPECT_EQ(copy.GetSidewaysFriction(), (WheelFrictionCurve{2, 3, 4, 5, 6}));
    EXPECT_FALSE(copy.GetEnabled());
}

// A 40 kg box on four wheels of radius 0.25, travel 0.3 and springs of 4000, over a floor whose top is
// y = 0.
TEST_F(WheelColliderTest, ABodyOnFourWheelsSettlesAndResistsSlidingSideways)
{
    GameObject& floor = Make("floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(floor).SetSize(Vector3f(200, 1, 200));
    // Starts above its settled height of about 0.53, so the springs have to catch it.
    GameObject& car = Make("car", {"Rigidbody", "BoxCollider"}, Vector3f(0, 0.7f, 0));
    Get<BoxCollider>(car).SetSize(Vector3f(0.8f, 0.2f, 1.6f));
    Get<Rigidbody>(car).SetMass(40.0f);
    for (float x : {-0.4f, 0.4f})
    {
        for (float z : {-0.7f, 0.7f})
        {
            WheelCollider& wheel = Wheel(car, Vector3f(x, 0, z));
            wheel.SetRadius(0.25f);
            wheel.SetSuspensionDistance(0.3f);
            wheel.SetSuspensionSpring(JointSpring{4000, 400, 0});
        }
    }
    Rigidbody& body = Get<Rigidbody>(car);
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 40.0f) << "wheels weigh nothing";
    // Three seconds, long enough for the dampers to calm the springs.
    Steps(150);
    // At rest the four springs carry the weight: 392.4 / 16000 = 0.0245. The centre then sits at
    // wheel radius plus travel less that, about 0.5255.
    const float compression = 40.0f * 9.81f / (4 * 4000.0f);
    EXPECT_NEAR(car.GetTransform()->GetPosition().y, 0.25f + 0.3f - compression, 0.015f);

    // The wheels roll along z, so a push along x is pure side slip, and the tires have half a
    // second to take the speed from 3 to below 0.2.
    body.SetVelocity(Vector3f(3, 0, 0));
    Steps(25);
    EXPECT_LT(std::fabs(body.GetVelocity().x), 0.2f) << "the sideways tires stop the slide";
}
}
