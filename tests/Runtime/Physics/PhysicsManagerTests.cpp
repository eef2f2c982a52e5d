/*
 * Checks how the physics manager shares its settings with the kit, what its start sets up in the
 * scenes, and how a fixed step moves the main scene. Load feeds the manager hand-built bytes, and
 * the tests then read the outcome from the manager, the SDK parameters or the scene. Tests that
 * look for a loaded layer matrix in the scene call PostLoad first.
 */
#include "Platform/Physics/PhysicsKit.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"


namespace
{
class PhysicsManagerTest : public PhysicsTest
{
protected:
    // Reads a stored manager into the manager under test: the written bytes of a default manager up to
    // the kit parameters (gravity, the material reference), then the given fields.
    void Load(float bounce, float sleep, float sleepAngular, float maxAngular, float penetration,
              int solverIterations, const std::vector<uint32_t>& matrix)
    {
        const std::vector<uint8_t> defaults = WrittenBytes(*manager);
        // The tail cut off is 160 bytes: 20 for five floats, 4 each for solver count, padded bool
        // and row count, 128 for 32 rows. The cut lands right only while the manager writes
        // exactly 32 rows.
        const size_t kitFieldsAt = defaults.size() - (5 * 4 + 4 + 4 + 4 + 32 * 4);
        std::vector<uint8_t> bytes(defaults.begin(), defaults.begin() + kitFieldsAt);
        StoredBytes tail;
        tail.Float(bounce).Float(sleep).Float(sleepAngular).Float(maxAngular).Float(penetration);
        // Align fills the bool up to the four bytes counted above; the row count may differ from
        // 32.
        tail.Int(solverIterations).Bool(false).Align().Int(static_cast<int32_t>(matrix.size()));
        for (uint32_t row : matrix)
            tail.Int(static_cast<int32_t>(row));
        bytes.insert(bytes.end(), tail.Get().begin(), tail.Get().end());
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromMemory(*manager, buffer, 0);
    }
};

TEST_F(PhysicsManagerTest, StartCreatesTheScenesWithTheirMaterialsAndNotifications)
{
    physics::Scene* scene = GetPhysicsScene();
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(GetInactivePhysicsScene(), nullptr);
    EXPECT_NE(GetInactivePhysicsScene(), scene);
    EXPECT_FLOAT_EQ(scene->GetGravity().y, -9.81f);
    EXPECT_TRUE(scene->GetTiming().variable);
    EXPECT_FLOAT_EQ(scene->GetTiming().maximumStep, 1.0f);
    EXPECT_FLOAT_EQ(scene->GetMaterialFromIndex(0)->GetDesc().dynamicFriction, 0.6f);
    EXPECT_FLOAT_EQ(scene->GetMaterialFromIndex(1)->GetDesc().dynamicFriction, 0.0f);
    EXPECT_EQ(scene->GetMaterialFromIndex(1)->GetDesc().flags, 0u);
    EXPECT_EQ(scene->GetMaterialFromIndex(2)->GetDesc().flags, 16u);
    // The higher group of a pair decides its flags: 0 gives 0, 1 gives 6, 2 gives 14, hence the
    // symmetry.
    const uint32_t expected[3][3] = {{0, 6, 14}, {6, 6, 14}, {14, 14, 14}};
    for (uint16_t a = 0; a < 3; ++a)
    {
        for (uint16_t b = 0; b < 3; ++b)
            EXPECT_EQ(scene->GetActorGroupPairFlags(a, b), expected[a][b]) << a << "," << b;
    }
    EXPECT_FALSE(scene->GetGroupCollisionFlag(3, 3));
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->GetParameter(physics::kParameterSkinWidth), 0.01f);
    // The former name really lacks the first "h" of "Threshold"; correcting it below would break
    // the match.
    const std::vector<const char*> former = GetFormerFieldNames("PhysicsManager", "m_BounceThreshold");
    ASSERT_EQ(former.size(), 1u);
    EXPECT_STREQ(former[0], "m_BounceTreshold");
}

TEST_F(PhysicsManagerTest, SettingsHeldByTheKitAreWrittenFromItAndReadIntoIt)
{
    const std::vector<uint32_t> matrix(32, 0xFFFFFFFFu);
    Load(3.0f, 0.5f, 0.25f, 12.0f, 0.02f, 9, matrix);
    physics::PhysicsSDK& sdk = *GetPhysicsSDK();
    // The kit holds the bounce threshold negated and the sleep velocities squared: 3 becomes -3,
    // 0.5 becomes 0.25, 0.25 becomes 0.0625.
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterBounceThreshold), -3.0f);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterSleepLinearVelocitySquared), 0.25f);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterSleepAngularVelocitySquared), 0.0625f);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterMaxAngularVelocity), 12.0f);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterSkinWidth), 0.02f);
    EXPECT_EQ(manager->GetSolverIterationCount(), 9);
    EXPECT_FALSE(manager->GetRaycastsHitTriggers());

    // Changes the kit behind the manager's back. Had the manager written the 12 it loaded, reading
    // the copy would put 12 back, so 20 shows the value comes from the kit. The bounce threshold
    // must likewise be negated both ways to stay -3.
    ASSERT_TRUE(sdk.SetParameter(physics::kParameterMaxAngularVelocity, 20.0f).IsOk());
    PhysicsManager& copy = RoundTrip(*manager);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterMaxAngularVelocity), 20.0f);
    EXPECT_FLOAT_EQ(sdk.GetParameter(physics::kParameterBounceThreshold), -3.0f);
    EXPECT_EQ(copy.GetSolverIterationCount(), 9);
    EXPECT_EQ(WrittenBytes(copy), WrittenBytes(*manager));
}

TEST_F(PhysicsManagerTest, LoadedSolverIterationsAreClampedAndShortMatricesPadded)
{
    struct Case
    {
        int stored, expected;
    };
    // The accepted range is 1 to 100, so zero and negative counts both end up as 1.
    for (const Case& c : {Case{0, 1}, Case{500, 100}, Case{-3, 1}, Case{40, 40}})
    {
        Load(2.0f, 0.15f, 0.14f, 7.0f, 0.01f, c.stored, std::vector<uint32_t>(32, 0xFFFFFFFFu));
        EXPECT_EQ(manager->GetSolverIterationCount(), c.expected) << c.stored;
    }
    // Layer 2's row says nothing of layer 1 and the matrix ends after layer 2: every layer from 3 on
    // collides with everything, and applying it reads no row that is not there.
    Load(2.0f, 0.15f, 0.14f, 7.0f, 0.01f, 6, {0xFFFFFFFFu, 0xFFFFFFFDu, 0u});
    ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    manager->PostLoad(0);
    physics::Scene& scene = *GetPhysicsScene();
    // Row 1 is 0xFFFFFFFD: bit 1 is clear, so 1 and 1 miss each other, while bit 2 is set, so 1
    // and 2 collide although row 2 is zero. Pair 5 and 31 rests on a padded row.
    EXPECT_FALSE(scene.GetGroupCollisionFlag(1, 1));
    EXPECT_TRUE(scene.GetGroupCollisionFlag(1, 2));
    EXPECT_FALSE(scene.GetGroupCollisionFlag(2, 2));
    EXPECT_TRUE(scene.GetGroupCollisionFlag(5, 31));
    // A long matrix keeps its first 32 rows.
    Load(2.0f, 0.15f, 0.14f, 7.0f, 0.01f, 6, std::vector<uint32_t>(40, 0u));
    EXPECT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
}

TEST_F(PhysicsManagerTest, OnlyTheLowerLayersRowDecidesAPair)
{
    std::vector<uint32_t> matrix(32, 0xFFFFFFFFu);
    matrix[4] &= ~(1u << 9);  // row 4 says 4 and 9 do not collide; row 9 still says they do
    Load(2.0f, 0.15f, 0.14f, 7.0f, 0.01f, 6, matrix);
    manager->PostLoad(0);
    // The flag reads the same in either order, and clearing bit 9 leaves layer 8 alone.
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(4, 9));
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(9, 4));
    EXPECT_TRUE(GetPhysicsScene()->GetGroupCollisionFlag(4, 8));
}

TEST_F(PhysicsManagerTest, FixedStepsAdvanceTheMainSceneByTheFixedDeltaTime)
{
    physics::Scene& scene = *GetPhysicsScene();
    physics::BodyDesc body;
    body.mass = 1.0f;
    physics::ActorDesc desc;
    desc.shapes.resize(1);
    desc.shapes[0].type = physics::kShapeSphere;
    desc.body = &body;
    desc.globalPose.position = physics::Vec3{0, 10, 0};
    physics::Actor* actor = scene.CreateActor(desc);
    // Set after the scene and actor exist, so the steps must pick up the new value: ten steps of
    // 0.01 make 0.1 s of fall, about -0.981. The paused step before them must not move the sphere.
    time->SetFixedDeltaTime(0.01f);
    manager->PausedStep();
    EXPECT_FLOAT_EQ(actor->GetGlobalPosition().y, 10.0f);
    for (int i = 0; i < 10; ++i)
        manager->FixedStep();
    EXPECT_NEAR(actor->GetLinearVelocity().y, -9.81f * 0.1f, 1e-4f);
}
}

namespace
{
class PhysicsErrorStreamTest : public PhysicsTest
{
};

TEST_F(PhysicsErrorStreamTest, KitErrorsReachTheLogAsErrors)
{
    physics::ActorDesc desc;
    // Group 40 lies beyond the 32 layers and makes the description invalid: no actor comes back
    // and exactly one line is logged.
    desc.group = 40;
    EXPECT_EQ(GetPhysicsScene()->CreateActor(desc), nullptr);
    EXPECT_EQ(reports.LinesContaining("Actor description is not valid"), 1);
}
}
