/*
 * Tests what a particle system stores and how it starts, stops and restarts, one system at a time.
 * Saved state is checked by writing a system to memory and reading the bytes into a second one,
 * where out-of-range values must arrive corrected; the type tree is checked for names, order and
 * types. The playback tests start from the inactive game object that MakeSystem returns, because
 * activating it is what begins playback. After that they switch the object on and off or run
 * frames, and read the runtime state, the particle count and the membership in the active list.
 */
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <cmath>
#include <string>

namespace
{
// Writes the system's fields and reads them into other.
void CopyThroughStream(ParticleSystem& from, ParticleSystem& to)
{
    // One buffer serves both directions: the writer fills it and the reader then takes its size as
    // the end of the data. CompleteWriting must therefore come before the reader is set up, or
    // bytes still held by the writer could be missing.
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer write;
    write.Init(0).InitWrite(writer);
    from.TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();

    MemoryCacheReader reader(buffer);
    BinaryReadTransfer read(0);
    read.GetCachedReader().InitRead(reader, 0, buffer.Size());
    to.TransferRead(read);
    // The read must end exactly where the write ended, so a field handled in only one direction
    // shows up here even if its value is not compared later. ASSERT leaves only this helper, and
    // the calling test goes on with its own checks.
    ASSERT_EQ(read.GetCachedReader().End(), buffer.Size());
}
}

TEST_F(ParticleSystemTest, SettingsAreClampedAfterEveryTransfer)
{
    struct Case
    {
        float length, delay, speed;
        float expectedLength, expectedDelay, expectedSpeed;
    };
    // Length is held to 0.1 to 100000, while delay and speed are raised to at least 0. The NAN row
    // matters because comparisons with NaN are false: the clamp has to be built so that such a
    // length ends at the minimum, 0.1, and does not pass through.
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, 0.1f, 1.0f, 2.0f},
        {200000.0f, -3.0f, -1.0f, 100000.0f, 0.0f, 0.0f},
        {NAN, 0.5f, 0.25f, 0.1f, 0.5f, 0.25f},
    };
    ParticleSystem& written = MakeSystem();
    // The same target is read into for each case, so every transfer must overwrite what the
    // previous one left.
    ParticleSystem& read = MakeSystem();
    for (const Case& c : cases)
    {
        written.GetSettings().lengthInSec = c.length;
        written.GetSettings().startDelay = c.delay;
        written.GetSettings().speed = c.speed;
        CopyThroughStream(written, read);
        EXPECT_EQ(read.GetSettings().lengthInSec, c.expectedLength);
        EXPECT_EQ(read.GetSettings().startDelay, c.expectedDelay);
        EXPECT_EQ(read.GetSettings().speed, c.expectedSpeed);
    }
}

TEST_F(ParticleSystemTest, EveryModuleRoundTripsAndRunsItsConsistencyStep)
{
    // Most values differ from what a valid system would hold by chance, and some are out of range
    // on purpose, so that one round trip shows both that a field is carried and that its module
    // corrects it.
    ParticleSystem& written = MakeSystem();
    written.GetSettings().randomSeed = 77;
    written.GetSettings().looping = false;
    written.GetSettings().moveWithTransform = false;
    written.initialModule.maxNumParticles = 12;
    written.shapeModule.radius = 3.0f;
    written.emissionModule.m_BurstCount = 2;
    written.emissionModule.burstCounts[1] = 7;
    written.sizeModule.enabled = true;
    written.sizeModule.curve.scalar = 2.5f;
    written.rotationModule.curve.scalar = -1.0f;
    written.colorModule.gradient.maxColor = ColorRGBA32{1, 2, 3, 4};
    // The row index depends on the tile count: with 4 rows the last valid index is 3, so 7 comes
    // back as 3. The cycles lose their fraction, 2.7 becoming 2.
    written.uvModule.tilesY = 4;
    written.uvModule.rowIndex = 7;
    written.uvModule.cycles = 2.7f;
    written.velocityModule.inWorldSpace = true;
    written.velocityModule.z.scalar = 4.0f;
    written.forceModule.randomizePerFrame = true;
    written.externalForcesModule.multiplier = 3.0f;
    written.clampVelocityModule.dampen = 1.5f;
    written.clampVelocityModule.magnitude.scalar = -2.0f;
    written.clampVelocityModule.separateAxis = true;
    // Both ranges are given reversed, as (5, 2), and the two modules repair them from different
    // ends. Size by speed lowers x to just under y, 2 - 0.001 = 1.999, while rotation by speed
    // raises y to just over x, 5 + 0.001 = 5.001.
    written.sizeBySpeedModule.range = Vector2f(5.0f, 2.0f);
    written.rotationBySpeedModule.range = Vector2f(5.0f, 2.0f);
    written.colorBySpeedModule.range = Vector2f(1.0f, 3.0f);
    written.collisionModule.type = 1;
    written.collisionModule.bounce = 5.0f;
    written.collisionModule.particleRadius = 0.0f;
    written.collisionModule.collidesWith = 0x5u;
    written.collisionModule.quality = 2;
    written.collisionModule.voxelSize = 0.75f;
    written.collisionModule.collisionMessages = true;
    written.subModule.enabled = true;
    written.subModule.emitters[kSubEmitterDeath][1] = PPtr<ParticleSystem>(&written);

    ParticleSystem& read = MakeSystem();
    CopyThroughStream(written, read);
    EXPECT_EQ(read.GetSettings().randomSeed, 77u);
    EXPECT_FALSE(read.GetSettings().looping);
    EXPECT_FALSE(read.GetSettings().moveWithTransform);
    EXPECT_EQ(read.initialModule.maxNumParticles, 12);
    EXPECT_EQ(read.shapeModule.radius, 3.0f);
    EXPECT_EQ(read.emissionModule.burstCounts[1], 7);
    EXPECT_TRUE(read.sizeModule.enabled);
    EXPECT_EQ(read.sizeModule.curve.scalar, 2.5f);
    EXPECT_EQ(read.rotationModule.curve.scalar, -1.0f);
    EXPECT_EQ(read.colorModule.gradient.maxColor.b, 3);
    EXPECT_EQ(read.uvModule.rowIndex, 3);
    EXPECT_EQ(read.uvModule.cycles, 2.0f);
    EXPECT_TRUE(read.velocityModule.inWorldSpace);
    EXPECT_EQ(read.velocityModule.z.scalar, 4.0f);
    EXPECT_TRUE(read.forceModule.randomizePerFrame);
    EXPECT_EQ(read.externalForcesModule.multiplier, 3.0f);
    EXPECT_EQ(read.clampVelocityModule.dampen, 1.0f);
    EXPECT_EQ(read.clampVelocityModule.magnitude.scalar, 0.0f);
    EXPECT_TRUE(read.clampVelocityModule.separateAxis);
    EXPECT_FLOAT_EQ(read.sizeBySpeedModule.range.x, 1.999f);
    EXPECT_FLOAT_EQ(read.rotationBySpeedModule.range.y, 5.001f);
    EXPECT_EQ(read.collisionModule.type, 1);
    EXPECT_EQ(read.collisionModule.bounce, 2.0f);
    EXPECT_EQ(read.collisionModule.particleRadius, 0.01f);
    EXPECT_EQ(read.collisionModule.collidesWith, 0x5u);
    EXPECT_EQ(read.collisionModule.quality, 2);
    EXPECT_EQ(read.collisionModule.voxelSize, 0.75f);
    EXPECT_TRUE(read.collisionModule.collisionMessages);
    // The reference is compared by instance ID, so it must still name the written system and not
    // the one that was read.
    EXPECT_EQ(read.subModule.emitters[kSubEmitterDeath][1].GetInstanceID(), written.GetInstanceID());
    // A read recomputes whether the analytic path is allowed and invalidates it until the next start.
    EXPECT_FALSE(read.GetState().proceduralAllowed);
    EXPECT_TRUE(read.GetState().proceduralInvalid);
}

TEST_F(ParticleSystemTest, TypeTreeListsTheSettingsAndTheSixteenModules)
{
    ParticleSystem& system = MakeSystem();
    TypeTree root;
    TypeTreeTransfer transfer(root, 0, nullptr, 0);
    system.TransferTypeTree(transfer);
    EXPECT_EQ(root.m_Name, "Base");
    EXPECT_EQ(root.m_Type, "ParticleSystem");
    const char* const expected[] = {"lengthInSec", "startDelay", "speed", "randomSeed", "looping", "prewarm",
                                    "playOnAwake", "moveWithTransform", "InitialModule", "ShapeModule",
                                    "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule",
                                    "VelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule",
                                    "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule",
                                    "CollisionModule", "SubModule"};
    const size_t count = sizeof(expected) / sizeof(expected[0]);
    ASSERT_GE(root.m_Children.size(), count);
    // The comparison is aligned to the end of the child list: the 24 expected names must be the
    // last ones, in this order, and whatever precedes them is ignored. The size check above keeps
    // the backward step inside the list.
    auto child = root.m_Children.end();
    std::advance(child, -static_cast<long>(count));
    for (size_t i = 0; i < count; ++i, ++child)
    {
        EXPECT_EQ(child->m_Name, expected[i]);
        // The first 8 entries are plain settings whose type differs from their name. From index 8
        // on come the 16 modules, where the type name equals the field name.
        if (i >= 8)
            EXPECT_EQ(child->m_Type, expected[i]);
    }
    const TypeTree* curve = TypeTree::FindChildByPath(root, "InitialModule.startLifetime.maxCurve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->m_Type, "AnimationCurve");
    const TypeTree* plane = TypeTree::FindChildByPath(root, "CollisionModule.plane3");
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->m_Type, "PPtr<Transform>");
    EXPECT_EQ(TypeTree::FindChildByPath(root, "SubModule.subEmitterDeath1")->m_Type, "PPtr<ParticleSystem>");
    EXPECT_EQ(TypeTree::FindChildByPath(root, "CollisionModule.collidesWith")->m_Type, "BitField");
    EXPECT_EQ(TypeTree::FindChildByPath(root, "SizeBySpeedModule.range")->m_Type, "Vector2f");
}

TEST_F(ParticleSystemTest, DefaultSystemPlaysOnAwakeWhenItsGameObjectIsActive)
{
    GameObject* gameObject = nullptr;
    ParticleSystem& system = MakeSystem(&gameObject);
    // The game object is still inactive, so nothing has started the system yet.
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_FALSE(system.IsInActiveList());

    gameObject->SetActive(true);
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.IsInActiveList());
    EXPECT_EQ(system.initialModule.maxNumParticles, 1000);
    EXPECT_TRUE(system.GetSettings().looping);
    EXPECT_EQ(system.GetSettings().lengthInSec, 5.0f);

    for (int frame = 0; frame < 15; ++frame)
        Frame(0.1f);
    EXPECT_EQ(system.GetParticleCount(), 1u); // the default rate of 1 per second over 1.5 s
}

TEST_F(ParticleSystemTest, DeactivationClearsAndReactivationRestarts)
{
    GameObject* gameObject = nullptr;
    ParticleSystem& system = MakeSystem(&gameObject);
    system.emissionModule.rate.scalar = 100.0f;
    gameObject->SetActive(true);
    for (int i = 0; i < 5; ++i)
        Frame(0.1f);
    // Five frames of 0.1 s at 100 per second give about 50 particles. Without this check the zero
    // count after deactivation would prove nothing.
    ASSERT_GT(system.GetParticleCount(), 0u);
    EXPECT_GT(system.GetState().loopTime, 0.0f);

    gameObject->SetActive(false);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_FALSE(system.IsInActiveList());
    // The pending restart is what makes the next activation begin from time 0 and not resume the
    // old loop.
    EXPECT_TRUE(system.GetState().restartPending);

    gameObject->SetActive(true);
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_FALSE(system.GetState().emissionStopped);
    // No frame has run since the activation, so the loop time is reset by the start itself.
    EXPECT_EQ(system.GetState().loopTime, 0.0f);
}

TEST_F(ParticleSystemTest, PlayOnAPlayingSubEmitterChangesNothing)
{
    ParticleSystem& system = MakePlayingSystem(0.0f);
    // The state is set by hand to values that an ordinary start would alter: a system driven by a
    // parent has its own emission stopped, and Play must neither switch it on again nor request a
    // restart.
    system.GetState().drivenAsSubEmitter = true;
    system.GetState().restartPending = false;
    system.GetState().emissionStopped = true;
    system.Play(true);
    EXPECT_FALSE(system.GetState().restartPending);
    EXPECT_TRUE(system.GetState().emissionStopped);
}
