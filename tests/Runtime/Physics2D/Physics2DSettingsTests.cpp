/*
 * Checks how the 2D physics settings are stored, corrected on load and carried into the running
 * world. A plain struct holds one full set of stored values, which is turned into bytes, read into
 * the settings object and taken through the load steps. The tests then look at the getters, the
 * written bytes, the reports, the solver tolerances and the motion of real bodies. The last test
 * does the same for materials, following their values to the fixtures.
 */
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class Physics2DSettingsTest : public Physics2DTest
{
protected:
    // One set of stored settings, starting at the defaults, so that a test changes only the values
    // it is about. The tests address the floats by index: 0 is the velocity threshold, 1 the
    // linear correction, 3 and 4 the translation and rotation limits, 5 the penetration, 8 the
    // time to sleep.
    struct Stored
    {
        float gravity[2] = {0.0f, -9.81f};
        int velocityIterations = 8;
        int positionIterations = 3;
        // Velocity threshold, the corrections, the speeds, the penetration, the Baumgarte factors,
        // the time to sleep and the tolerances, in stored order.
        float floats[11] = {1.0f, 0.2f, 8.0f, 100.0f, 360.0f, 0.01f, 0.2f, 0.75f, 0.5f, 0.01f, 2.0f};
        bool flags[3] = {true, true, false};
        // One 32-bit entry per layer, with bit n saying whether it collides with layer n. All bits
        // set means that everything collides.
        std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    };

    // Lays the values out in the order in which the settings write them. The same bytes serve as
    // input for loading and as the expected output, so this order must follow the settings' own.
    static StoredBytes Bytes(const Stored& stored)
    {
        StoredBytes bytes;
        bytes.Float(stored.gravity[0]).Float(stored.gravity[1]).Int(0).Int(0);
        bytes.Int(stored.velocityIterations).Int(stored.positionIterations);
        for (float value : stored.floats)
            bytes.Float(value);
        // Three one-byte flags would leave the matrix count unaligned, so padding follows them.
        bytes.Bool(stored.flags[0]).Bool(stored.flags[1]).Bool(stored.flags[2]).Align();
        // The count goes ahead of the entries, which lets a test store a matrix with fewer than 32
        // of them.
        bytes.Int(static_cast<int32_t>(stored.matrix.size()));
        for (uint32_t entry : stored.matrix)
            bytes.Int(static_cast<int32_t>(entry));
        return bytes;
    }

    // Takes the values through reading, the consistency check and the post-load step, in that
    // order. What the tests look at is therefore the corrected state, already passed on to the
    // world.
    void Load(const Stored& stored)
    {
        Bytes(stored).ReadInto(*settings);
        settings->CheckConsistency();
        settings->PostLoad(3);
    }
};

TEST_F(Physics2DSettingsTest, DefaultsAreStoredInTheirOrderAndReadBackAlike)
{
    EXPECT_EQ(WrittenBytes(*settings), Bytes(Stored()).Get());
    EXPECT_EQ(settings->GetLayerCollisionMatrix().size(), 32u);
    // The flag has had another name, which must stay registered so that data stored under it can
    // still be matched to the field.
    const std::vector<const char*> former = GetFormerFieldNames("Physics2DSettings", "m_ChangeStopsCallbacks");
    ASSERT_EQ(former.size(), 1u);
    EXPECT_STREQ(former[0], "m_DeleteStopsCallbacks");

    Stored changed;
    // One change each to a float, a count, a flag and a matrix entry. All are within their ranges,
    // since a corrected value would not come back as the same bytes.
    changed.gravity[0] = 2.0f;
    changed.velocityIterations = 12;
    changed.flags[2] = true;
    changed.matrix[4] = 0x0Fu;
    Load(changed);
    EXPECT_EQ(WrittenBytes(*settings), Bytes(changed).Get());
    EXPECT_FLOAT_EQ(GetWorld()->GetGravity().x, 2.0f);
    EXPECT_TRUE(settings->GetChangeStopsCallbacks());
}

TEST_F(Physics2DSettingsTest, LoadedValuesOutOfRangeAreClampedAndAShortMatrixIsPadded)
{
    Stored stored;
    // Both counts are below the minimum and are raised to 1, so the solver has at least one pass
    // of each kind.
    stored.velocityIterations = 0;
    stored.positionIterations = -4;
    stored.floats[5] = 5.0f;    // minimum penetration for penalty, at most 1
    stored.floats[8] = -1.0f;   // time to sleep
    stored.floats[0] = 2e7f;    // velocity threshold
    // Three entries where 32 are needed. The stored ones must survive and the other 29 be filled
    // in.
    stored.matrix = {0x1u, 0x2u, 0x4u};
    Load(stored);
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), 1);
    EXPECT_FLOAT_EQ(settings->GetMinPenetrationForPenalty(), 1.0f);
    EXPECT_FLOAT_EQ(settings->GetTimeToSleep(), 0.0001f);
    EXPECT_FLOAT_EQ(settings->GetVelocityThreshold(), 1000000.0f);
    // Every layer has an entry: the ones the file lacked collide with everything.
    const std::vector<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
    ASSERT_EQ(matrix.size(), 32u);
    // Entry 2 keeps its stored 0x4, in which bit 7 is clear, so layers 2 and 7 ignore each other.
    // Entry 31 was filled in with all bits set, so 31 and 7 collide.
    EXPECT_EQ(matrix[2], 0x4u);
    EXPECT_EQ(matrix[3], 0xFFFFFFFFu);
    EXPECT_EQ(matrix[31], 0xFFFFFFFFu);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(31, 7));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(2, 7));
}

// The solver runs every velocity iteration over the whole world: a stored count in the billions would
// turn one step into a hang.
TEST_F(Physics2DSettingsTest, IterationCountsAboveWhatTheSolverRunsAreReportedAndCapped)
{
    Stored stored;
    stored.velocityIterations = 2147483647;
    stored.positionIterations = 1000000000;
    // Drops earlier reports, so that the counts below cover this load alone.
    reports.Clear();
    Load(stored);
    // These two checks end the test on failure, because the steps further down would otherwise run
    // with billions of iterations.
    ASSERT_EQ(settings->GetVelocityIterations(), 1000);
    ASSERT_EQ(settings->GetPositionIterations(), 1000);
    EXPECT_EQ(reports.LinesContaining("m_VelocityIterations 2147483647 is more than the 2D solver runs"), 1);
    EXPECT_EQ(reports.LinesContaining("m_PositionIterations 1000000000 is more than the 2D solver runs"), 1);
    // The setter has the same limit as loading: 1001 is reported and cut to 1000.
    settings->SetIterations(1001, 1000);
    EXPECT_EQ(settings->GetVelocityIterations(), 1000);
    EXPECT_EQ(reports.LinesContaining("m_VelocityIterations 1001"), 1);
    // The space after 1000 matters: without it, the line about 1000000000 from the load above
    // would match too.
    EXPECT_EQ(reports.LinesContaining("m_PositionIterations 1000 "), 0) << "1000 itself is taken as it is";

    Floor();
    GameObject& ball = Make("ball", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 0.5f, 0));
    // The capped counts go through real steps, which must finish and leave the ball where it was.
    Steps(2);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 0.5f, 0.05f) << "resting on the floor";
}

TEST_F(Physics2DSettingsTest, TheLayerMatrixIsReadByTheFirstLayerAndBadLayersAreReported)
{
    // Clears bit 5 of entry 3 only. Entry 5 is left alone, so asking with the layers swapped gives
    // a different answer.
    settings->SetIgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 3)) << "entry 5 still has bit 3";
    reports.Clear();
    // Layer 32 and layer -1 lie just outside 0 to 31. Each call answers false and adds one report,
    // hence the two lines counted below.
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(32, 0));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(0, -1));
    EXPECT_EQ(reports.LinesContaining("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 2);

    // The world's filter asks the matrix: two dynamic boxes on layers 3 and 5 pass through each other.
    GameObject& low = Make("low", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
    GameObject& high = Make("high", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.5f, 0));
    low.SetLayer(3);
    high.SetLayer(5);
    // Without gravity, only a contact between the boxes could move them. They overlap by half a
    // unit, so any contact would show at once.
    Get<Rigidbody2D>(low).SetGravityScale(0);
    Get<Rigidbody2D>(high).SetGravityScale(0);
    Recorder(low);
    Steps(2);
    EXPECT_TRUE(Physics2DMessageRecorder::Log().empty());
    EXPECT_NEAR(high.GetTransform()->GetPosition().y, 0.5f, 1e-5f);
    // Fixtures are filtered again when their layer changes.
    high.SetLayer(6);
    // Entry 3 still has bit 6 set, so the same overlap now counts. Only the low box has a
    // recorder, which is why there is a single line.
    Steps(2);
    EXPECT_EQ(Physics2DMessageRecorder::Log(), std::vector<std::string>{"low OnCollisionEnter2D high"});
}

TEST_F(Physics2DSettingsTest, GravityWakesSleepingDynamicBodiesThatFeelIt)
{
    GameObject& heavy = Make("heavy", {"Rigidbody2D"});
    GameObject& floating = Make("floating", {"Rigidbody2D"});
    GameObject& kinematic = Make("kinematic", {"Rigidbody2D"});
    Get<Rigidbody2D>(floating).SetGravityScale(0);
    Get<Rigidbody2D>(kinematic).SetIsKinematic(true);
    // All three are put to sleep by hand, so any body found awake later was woken by the gravity
    // change.
    for (GameObject* gameObject : {&heavy, &floating, &kinematic})
        Get<Rigidbody2D>(*gameObject).GetBody()->SetAwake(false);
    // Zero gravity pulls on nothing, so even the heavy body sleeps on.
    settings->SetGravity(Vector2f(0, 0));
    EXPECT_FALSE(Get<Rigidbody2D>(heavy).GetBody()->IsAwake());
    // Real gravity wakes only the heavy body: the floating one has a gravity scale of 0 and the
    // kinematic one is not moved by forces.
    settings->SetGravity(Vector2f(0, -20));
    EXPECT_TRUE(Get<Rigidbody2D>(heavy).GetBody()->IsAwake());
    EXPECT_FALSE(Get<Rigidbody2D>(floating).GetBody()->IsAwake());
    EXPECT_FALSE(Get<Rigidbody2D>(kinematic).GetBody()->IsAwake());
    EXPECT_FLOAT_EQ(GetWorld()->GetGravity().y, -20.0f);
}

TEST_F(Physics2DSettingsTest, SolverValuesAreWrittenInRadiansAndFixedOnesWarnOnce)
{
    // A fresh module starts with the defaults and a maximum rotation of 50 pi.
    DestroyPhysics2DModule();
    // Read while the module is down: 50 pi is about 157.08, and its square about 24674.
    EXPECT_FLOAT_EQ(GetPhysics2DTolerances().maxRotation, 157.07964f);
    EXPECT_FLOAT_EQ(GetPhysics2DTolerances().maxRotationSquared, 24674.012f);
    CreatePhysics2DModule();
    // The fixture's pointer still refers to the destroyed module and has to be fetched again.
    manager = GetPhysics2DManager();

    settings->ApplySolverSettings();
    const Physics2DTolerances& t = GetPhysics2DTolerances();
    // The settings hold degrees and the solver works in radians: 360 degrees become about 6.283.
    // The sleep tolerance is converted likewise, 2 degrees to about 0.0349.
    EXPECT_FLOAT_EQ(t.maxRotation, 360.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(t.maxRotationSquared, t.maxRotation * t.maxRotation);
    // The translation limit of 100 is kept squared, which gives 10000.
    EXPECT_FLOAT_EQ(t.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(t.angularSleepTolerance, 2.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(t.polygonRadius, 0.01f);
    reports.Clear();
    settings->ApplySolverSettings();
    EXPECT_TRUE(reports.Reports().empty()) << "the defaults are Box2D's own values";

    Stored stored;
    // The correction and the time to sleep differ from Box2D's fixed 0.2 and 0.5 and can only be
    // warned about. The polygon radius can be changed and does take effect.
    stored.floats[1] = 0.3f;   // maximum linear correction
    stored.floats[8] = 2.0f;   // time to sleep
    stored.floats[5] = 0.05f;  // polygon radius
    Load(stored);
    // The second load of the same values must add no further warnings, so the counts below stay at
    // 1.
    Load(stored);
    EXPECT_EQ(reports.LinesContaining("m_MaxLinearCorrection 0.3 is not supported"), 1);
    EXPECT_EQ(reports.LinesContaining("m_TimeToSleep 2 is not supported"), 1);
    EXPECT_EQ(reports.LinesContaining("m_BaumgarteScale"), 0);
    EXPECT_FLOAT_EQ(GetPhysics2DTolerances().polygonRadius, 0.05f);
    // The polygon radius is every new shape's skin.
    GameObject& box = Make("box", {"BoxCollider2D"});
    GameObject& edge = Make("edge", {"EdgeCollider2D"});
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(box).GetFixtures()[0]->GetShape()->m_radius, 0.05f);
    EXPECT_FLOAT_EQ(Get<EdgeCollider2D>(edge).GetFixtures()[0]->GetShape()->m_radius, 0.05f);
}

TEST_F(Physics2DSettingsTest, TranslationAndRotationLimitsHoldEachStepUnderBox2DsCeiling)
{
    GameObject& bullet = Make("bullet", {"Rigidbody2D"});
    GameObject& spinner = Make("spinner", {"Rigidbody2D"}, Vector3f(10, 0, 0));
    // Gravity would add to the motion that the test measures.
    for (GameObject* gameObject : {&bullet, &spinner})
        Get<Rigidbody2D>(*gameObject).SetGravityScale(0);
    b2Body* fast = Get<Rigidbody2D>(bullet).GetBody();
    b2Body* turning = Get<Rigidbody2D>(spinner).GetBody();
    Stored stored;
    stored.floats[3] = 0.5f;   // maximum translation per step
    stored.floats[4] = 10.0f;  // maximum rotation per step, degrees
    Load(stored);
    // Far above the limit: at 100 units per second, any step longer than 0.005 seconds would carry
    // the body past 0.5 units.
    fast->SetLinearVelocity(b2Vec2(100, 0));
    turning->SetAngularVelocity(50);
    Steps(1);
    EXPECT_NEAR(bullet.GetTransform()->GetPosition().x, 0.5f, 1e-4f);
    // (less the angular drag's share)
    EXPECT_NEAR(turning->GetAngle(), 10.0f * 0.017453292f, 5e-4f);

    // With the default limits Box2D's own ceiling of 2 units and pi/2 per step holds.
    Load(Stored());
    // The velocities are set again because Box2D scales a body's velocity down when it cuts its
    // motion. The default limits, 100 units and 360 degrees, are looser than Box2D's ceiling, so
    // the ceiling decides.
    fast->SetLinearVelocity(b2Vec2(1000, 0));
    turning->SetAngularVelocity(1000);
    const float startAngle = turning->GetAngle();
    Steps(1);
    // The first step left the body at 0.5, and the ceiling adds 2.
    EXPECT_NEAR(bullet.GetTransform()->GetPosition().x, 0.5f + 2.0f, 1e-3f);
    EXPECT_NEAR(turning->GetAngle() - startAngle, b2_pi / 2, 1e-3f);
}

TEST_F(Physics2DSettingsTest, AChangedVelocityThresholdActsFromTheNextStep)
{
    // A perfectly bouncy ball dropped onto the floor: with the threshold above its impact speed it
    // stays down, even though its contact was made while the old threshold held.
    auto drop = [this](float threshold) {
        PhysicsMaterial2D* bouncy = Produce<PhysicsMaterial2D>();
        bouncy->SetBounciness(1.0f);
        GameObject& floor = Floor();
        GameObject& ball = Make("ball", {"Rigidbody2D"}, Vector3f(0, 1.0f, 0));
        Get<Rigidbody2D>(ball).SetFixedAngle(true);
        std::string error;
        auto* circle = static_cast<CircleCollider2D*>(AddComponent(ball, CircleCollider2D::kClassID, error));
        circle->SetMaterial(bouncy);
        // A new material does not reach fixtures that already exist, so the shape is rebuilt
        // before the ball falls.
        circle->Recreate(true, nullptr);
        // Step until Box2D has made the contact (fat boxes overlap) but before the ball touches.
        int guard = 0;
        // The guard ends the wait after at most 99 steps if no contact is ever made.
        while (GetWorld()->GetContactCount() == 0 && ++guard < 100)
            Steps(1);
        EXPECT_FALSE(GetWorld()->GetContactList()->IsTouching());
        // Changed between the making of the contact and the impact. A threshold remembered from
        // the contact's creation would give the old behaviour and fail the test.
        settings->SetVelocityThreshold(threshold);
        float highestUpward = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            Steps(1);
            // Starts at 0 and keeps the highest upward speed, so a ball that stays down returns
            // about 0 and a bouncing one its rebound speed.
            highestUpward = std::max(highestUpward, Get<Rigidbody2D>(ball).GetBody()->GetLinearVelocity().y);
        }
        // Both objects go, so that the next drop starts without contacts and its wait loop works
        // again.
        DestroyObjectImmediate(&ball);
        DestroyObjectImmediate(&floor);
        return highestUpward;
    };
    // Falling half a unit gives an impact speed of about sqrt(2 * 9.81 * 0.5) = 3.1. That is above
    // a threshold of 1, so the ball bounces, and below 50, so it does not.
    EXPECT_GT(drop(1.0f), 2.0f);
    EXPECT_LT(drop(50.0f), 0.1f);
}

TEST_F(Physics2DSettingsTest, MaterialsClampOnLoadAndReachFixturesWhenTheyAreBuilt)
{
    PhysicsMaterial2D* material = Produce<PhysicsMaterial2D>();
    EXPECT_FLOAT_EQ(material->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.0f);
    StoredBytes bytes;
    // Name, friction and bounciness in stored order. Both numbers are out of range: -1 is raised
    // to 0 and 200000 cut to 100000.
    bytes.String("slick").Float(-1.0f).Float(200000.0f);
    EXPECT_EQ(WrittenBytes(*material).size(), StoredBytes().String("").Float(0).Float(0).Get().size());
    bytes.ReadInto(*material);
    material->CheckConsistency();
    EXPECT_FLOAT_EQ(material->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 100000.0f);

    // Own material, else the settings' default, else 0.4 and 0.
    GameObject& plain = Make("plain", {"BoxCollider2D"});
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(plain).GetFixtures()[0]->GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(plain).GetFixtures()[0]->GetRestitution(), 0.0f);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(plain).GetFixtures()[0]->GetDensity(), 1.0f);
    PhysicsMaterial2D* project = Produce<PhysicsMaterial2D>();
    project->SetFriction(0.9f);
    // The project-wide default applies to colliders built from here on that have no material of
    // their own.
    settings->SetDefaultMaterial(project);
    GameObject& defaulted = Make("defaulted", {"BoxCollider2D"});
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(defaulted).GetFixtures()[0]->GetFriction(), 0.9f);
    Get<BoxCollider2D>(defaulted).SetMaterial(material);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(defaulted).GetFixtures()[0]->GetFriction(), 0.9f) << "until rebuilt";
    // Rebuilding the fixture is the moment at which the collider's own material takes over from
    // the default: friction goes from 0.9 to 0 and restitution becomes 100000.
    Get<BoxCollider2D>(defaulted).Recreate(true, nullptr);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(defaulted).GetFixtures()[0]->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(Get<BoxCollider2D>(defaulted).GetFixtures()[0]->GetRestitution(), 100000.0f);
}
}
