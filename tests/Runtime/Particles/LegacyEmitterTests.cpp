/*
 * Checks how the ellipsoid and mesh emitters create particles: how many in a frame, where, with
 * what velocity and life, and when emission waits or starts over. The tests build an effect,
 * mostly set both ends of a range to one value so that the counts are fixed, and advance it with
 * Step, which runs the emitter's frame along with the animator and renderer if the effect has
 * them. Without an animator the particles keep their birth values, so positions and velocities can
 * be read directly. Continuous births are rate x frame time, with the fraction carried into the
 * next frame.
 */
#include "tests/Runtime/Particles/LegacyParticleTestSupport.h"

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using legacytest::LegacyParticleTest;
using LegacyEmitterTest = LegacyParticleTest;

TEST_F(LegacyEmitterTest, AStalledFrameUpdatesNothing)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID,
                                     ParticleRenderer::kClassID});
    auto& emitter = PointEmitter(effect);
    auto& renderer = Get<ParticleRenderer>(effect);
    // Empties the queue that building the effect may have filled, so a renderer found queued later
    // must have been queued by the emitter's frame.
    Renderer::UpdateAllSceneBounds();
    ASSERT_FALSE(renderer.IsQueuedForUpdate());
    // A frame this short is skipped as a whole: no births, no renderer update and no mark of
    // having emitted. The second short step below repeats this with live particles, where ageing
    // would show.
    Step(0.00009f);
    EXPECT_TRUE(emitter.GetParticles().empty());
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    EXPECT_FALSE(emitter.GetFrameState().hadEmitted);
    Step(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 5u) << "50 per second";
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
    const float energy = emitter.GetParticles()[0].energy;
    Step(0.00009f);
    EXPECT_EQ(emitter.GetParticles()[0].energy, energy) << "no ageing either";
    // The player loop walks the emitters through its hook.
    EXPECT_EQ(gPlayerLoopHooks.LegacyEmitterUpdate.Get(), &ParticleEmitter::UpdateAllEmitters);
}

// A continuous emitter makes room for rate x life, rounded up: 10 x 0.55 = 5.5 gives 6. A one-shot
// rounds its count to the nearest whole number, so 20.4 gives 20 and 20.6 gives 21. The upper
// limits differ by one, 16251 and 16250, and a negative rate asks for no room.
TEST_F(LegacyEmitterTest, CapacityTargetsAndTheParticleCap)
{
    struct Case
    {
        bool oneShot;
        float emission;
        float energy;
        size_t capacity;
    };
    const Case cases[] = {
        {false, 10, 1, 10},
        {false, 10, 0.55f, 6},     // a ceiling
        {false, 100000, 1, 16251}, // above the cap: one more than the particles allowed
        {true, 20.4f, 3, 20},
        {true, 20.6f, 3, 21},
        {true, 50000, 3, 16250},
        {false, -10, 1, 0},
    };
    for (const Case& c : cases)
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = PointEmitter(effect);
        emitter.SetOneShot(c.oneShot);
        emitter.SetEmissionRange(c.emission, c.emission);
        emitter.SetEnergyRange(c.energy, c.energy);
        Step(0.05f);
        // Compared for equality, so the emitter has to reserve exactly its target; an array left
        // to grow by itself could end up larger.
        EXPECT_EQ(emitter.GetParticles().capacity(), c.capacity) << c.emission << " " << c.energy;
        if (c.emission > 50000)
        {
            for (int frame = 0; frame < 5; ++frame)
                Step(0.05f);
            EXPECT_LE(emitter.GetParticles().size(), 16250u);
        }
        DestroyObjectImmediate(&effect);
    }
    GameObject& flood = MakeEffect({EllipsoidParticleEmitter::kClassID});
    auto& emitter = PointEmitter(flood);
    emitter.SetEmissionRange(100000, 100000);
    emitter.SetEnergyRange(1, 1);
    // The rate is limited to the capacity target, 16251 per second.
    Step(0.1f);
    // 16251 x 0.1 = 1625.1, which makes 1625 whole particles and carries the rest.
    EXPECT_EQ(emitter.GetParticles().size(), 1625u);
    for (int frame = 0; frame < 10; ++frame)
        Step(0.1f);
    // Eleven frames at that rate would add up to 17876 births, so the count can end at exactly
    // 16250 only if the cap stops them.
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);
}

TEST_F(LegacyEmitterTest, ContinuousEmissionCarriesFractionsAndPausesWhenFull)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetEmissionRange(10, 10);
    emitter.SetEnergyRange(1, 1);
    size_t most = 0;
    int made = 0;
    size_t before = 0;
    // Ten seconds of frames with a life of one second let several generations pass, so the largest
    // count tests the balance of births and deaths and not just the first filling: 10 per second x
    // 1 second = 10.
    for (int frame = 0; frame < 300; ++frame)
    {
        Step(1.0f / 30.0f);
        const size_t count = emitter.GetParticles().size();
        most = std::max(most, count);
        // Adds up only the rises in the count, so made is a lower bound: three births next to one
        // death count as two.
        if (count > before)
            made += static_cast<int>(count - before);
        before = count;
        // Deaths and births of one frame cancel in the count; the spread shows in the carry.
    }
    EXPECT_EQ(most, 10u);
    EXPECT_GE(made, 10);
    // One particle every three frames on average: 3 frames of 1/30 s at 10 per second.
    GameObject& alone = MakeEffect({EllipsoidParticleEmitter::kClassID});
    auto& plain = PointEmitter(alone);
    plain.SetEmissionRange(10, 10);
    plain.SetEnergyRange(100, 100);
    std::vector<size_t> counts;
    for (int frame = 0; frame < 9; ++frame)
    {
        Step(1.0f / 30.0f);
        counts.push_back(plain.GetParticles().size());
    }
    // Each frame brings 10 / 30, a third of a particle. The first frame therefore makes none, and
    // the ninth brings the carried sum to 3. The life of 100 s keeps deaths out of the count.
    EXPECT_EQ(counts.back(), 3u);
    EXPECT_EQ(counts[0], 0u);
}

// The burst size is the rounded emission value, not a rate, so the 20 particles come in a single
// frame whatever its length.
TEST_F(LegacyEmitterTest, AOneShotBurstsOnlyWhenItsParticlesAreGone)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(20.4f, 20.4f);
    emitter.SetEnergyRange(0.5f, 0.5f);
    Step(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 20u);
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 20u) << "no burst while particles live";
    // Their 0.601 seconds (the frame's 0.1 and 0.001 on top of the half second) run out; the next
    // frame bursts again.
    Step(0.31f);
    // The emitter runs before the animator within a frame. In this step it still finds live
    // particles, with 0.301 s left, and holds back; the animator then removes them. That is why
    // the array is empty here and the new burst comes one frame later.
    EXPECT_TRUE(emitter.GetParticles().empty());
    Step(0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 20u);
}

// A negative life is raised to a start energy of 0. Birth then adds the frame's 0.1 s and 0.001,
// and the animator takes 0.1 off in the same frame, so 0.001 is left and the next frame ends it.
TEST_F(LegacyEmitterTest, NegativeEnergiesLiveOneFrameAndAThousandth)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetEnergyRange(-2, -1);
    // A continuous emitter would ask for no room at all (rate x a negative life).
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(2, 2);
    Step(0.1f);
    ASSERT_EQ(emitter.GetParticles().size(), 2u);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_EQ(p.startEnergy, 0.0f);
        EXPECT_NEAR(p.energy, 0.001f, 1e-6f) << "dt + 0.001, less dt after the animator";
    }
    emitter.SetEmit(false);
    Step(0.1f);
    EXPECT_TRUE(emitter.GetParticles().empty());
}

TEST_F(LegacyEmitterTest, WorldAndLocalSimulationUnderAMovingEmitter)
{
    for (bool world : {true, false})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = PointEmitter(effect);
        emitter.SetUseWorldSpace(world);
        emitter.SetEmissionRange(10, 10);
        emitter.SetEnergyRange(10, 10);
        emitter.SetEmitterVelocityScale(1.0f);
        Transform& transform = *effect.GetTransform();
        // Moved before the first frame, so a wrong idea of the emitter's previous position, such
        // as the origin, would show as a spread between 0 and 1.
        transform.SetPosition(Vector3f(1, 0, 0));
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        EXPECT_EQ(emitter.GetParticles()[0].position, world ? Vector3f(1, 0, 0) : Vector3f(0, 0, 0))
            << "the first burst starts without emitter travel";
        transform.SetPosition(Vector3f(3, 0, 0));
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 2u);
        // New particles go to the end of the array, so index 1 is the one born in this frame. The
        // emitter went 2 units in 0.1 s, which makes 20 units per second at a velocity scale of 1.
        // The upper limit for the position, 5, is the end of the path at 3 plus one frame at that
        // speed.
        const Particle& second = emitter.GetParticles()[1];
        if (world)
        {
            // Inherits the emitter's 20 units per second and starts along its travel.
            EXPECT_NEAR(second.velocity.x, 20.0f, 1e-3f);
            EXPECT_GE(second.position.x, 1.0f);
            EXPECT_LE(second.position.x, 5.0f);
        }
        else
        {
            EXPECT_EQ(second.velocity, Vector3f(0, 0, 0)) << "no emitter velocity in local space";
            EXPECT_EQ(second.position, Vector3f(0, 0, 0));
            // In local space the particles are simulated relative to the emitter, so its own
            // position is the origin wherever the transform stands.
            EXPECT_EQ(emitter.GetCurrentPosition(), Vector3f(0, 0, 0));
        }
        DestroyObjectImmediate(&effect);
    }
}

TEST_F(LegacyEmitterTest, LocalVelocityTurnsWithTheEmitterInWorldSpaceOnly)
{
    for (bool world : {true, false})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = PointEmitter(effect);
        emitter.SetUseWorldSpace(world);
        emitter.SetEmissionRange(10, 10);
        emitter.SetLocalVelocity(Vector3f(1, 0, 0));
        emitter.SetWorldVelocity(Vector3f(0, 0, 2));
        // A quarter turn about y: local x is world -z, world z is local x.
        effect.GetTransform()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        const Vector3f v = emitter.GetParticles()[0].velocity;
        // In world space the local velocity (1, 0, 0) turns into (0, 0, -1) and is added to (0, 0,
        // 2), giving (0, 0, 1). In local space the world velocity is turned the other way, into
        // (-2, 0, 0), and added to (1, 0, 0), giving (-1, 0, 0).
        const Vector3f expected = world ? Vector3f(0, 0, 1) : Vector3f(-1, 0, 0);
        EXPECT_NEAR(v.x, expected.x, 1e-5f) << world;
        EXPECT_NEAR(v.y, expected.y, 1e-5f) << world;
        EXPECT_NEAR(v.z, expected.z, 1e-5f) << world;
        DestroyObjectImmediate(&effect);
    }
}

TEST_F(LegacyEmitterTest, DeactivationKeepsParticlesButAOneShotClearsOnReactivation)
{
    for (bool oneShot : {false, true})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = PointEmitter(effect);
        emitter.SetOneShot(oneShot);
        emitter.SetEmissionRange(30, 30);
        Step(0.1f);
        ASSERT_FALSE(emitter.GetParticles().empty());
        const size_t count = emitter.GetParticles().size();
        // Deactivation takes the emitter off the active list and resets its emission mark at once,
        // without waiting for a frame, but leaves the particle array alone.
        effect.SetActive(false);
        EXPECT_FALSE(emitter.IsInActiveList());
        EXPECT_FALSE(emitter.GetFrameState().hadEmitted);
        EXPECT_EQ(emitter.GetParticles().size(), count);
        effect.SetActive(true);
        EXPECT_TRUE(emitter.IsInActiveList());
        // A one-shot does not burst while particles are left, so keeping the old ones would hold
        // back the new burst. A continuous emitter has no such wait and carries on with what it
        // had.
        EXPECT_EQ(emitter.GetParticles().size(), oneShot ? 0u : count);
        DestroyObjectImmediate(&effect);
    }
}

// Unlike deactivation, disabling leaves the emitter on the active list and merely passes over its
// turn. Ageing and the renderer's update run as part of that turn, so they stop too, although both
// companions are still enabled.
TEST_F(LegacyEmitterTest, ADisabledEmitterSkipsItsFrameWithItsCompanions)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID,
                                     ParticleRenderer::kClassID});
    auto& emitter = PointEmitter(effect);
    Step(0.1f);
    Renderer::UpdateAllSceneBounds();
    // A copy, not a reference, so that the energy can be compared after the next step has had its
    // chance to change the array.
    const Particle first = emitter.GetParticles()[0];
    emitter.SetEnabled(false);
    Step(0.1f);
    EXPECT_TRUE(emitter.IsInActiveList());
    EXPECT_EQ(emitter.GetParticles()[0].energy, first.energy);
    EXPECT_FALSE(Get<ParticleRenderer>(effect).IsQueuedForUpdate());
}

TEST_F(LegacyEmitterTest, StreamsRestartAfterALevelLoad)
{
    auto burst = [&] {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        emitter.SetRandomVelocity(Vector3f(1, 1, 1));
        // The random velocity and the wide emission range make both the contents and the count
        // depend on the random streams, so a stream that failed to restart has two ways to show.
        emitter.SetEmissionRange(10, 60);
        Step(0.1f);
        Step(0.1f);
        // Copied out before the effect is destroyed, since the emitter's array goes with it.
        std::vector<Particle> particles(emitter.GetParticles().begin(), emitter.GetParticles().end());
        DestroyObjectImmediate(&effect);
        return particles;
    };
    const std::vector<Particle> first = burst();
    const std::vector<Particle> second = burst();
    // This callback restarts the streams. Without it the next emitter gets different numbers, as
    // the second burst shows, so an effect made after a level load repeats what the first one did.
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Invoke();
    const std::vector<Particle> third = burst();
    ASSERT_EQ(first.size(), third.size());
    ASSERT_FALSE(first.empty());
    // Compared byte by byte, so the runs must agree exactly and not just closely. The size check
    // above keeps memcmp within both arrays.
    EXPECT_EQ(std::memcmp(first.data(), third.data(), first.size() * sizeof(Particle)), 0);
    // The sizes are compared first, so memcmp is reached only when both arrays have the same
    // length.
    EXPECT_TRUE(second.size() != first.size() ||
                std::memcmp(first.data(), second.data(), first.size() * sizeof(Particle)) != 0);
}

// The ellipsoid emitter.

TEST_F(LegacyEmitterTest, EllipsoidShellsAndTheirTangentSpeeds)
{
    const Vector3f axes(2, 1, 0.5f);
    // A minimum range of 1 keeps the births on the surface, while 0 opens the volume down to the
    // centre.
    for (float range : {1.0f, 0.0f})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        emitter.SetEllipsoid(axes);
        emitter.SetMinEmitterRange(range);
        emitter.SetEmissionRange(2000, 2000);
        emitter.SetTangentVelocity(Vector3f(0, 0, 3));
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 200u);
        // Starts above the largest radius allowed, 1, so the first particle replaces it.
        float smallest = 2.0f;
        for (const Particle& p : emitter.GetParticles())
        {
            // Base velocity is zero, so the start point is the shell point.
            const Vector3f q(p.position.x / axes.x, p.position.y / axes.y, p.position.z / axes.z);
            // Dividing by the axes turns the ellipsoid into the unit sphere, so one limit serves
            // for all directions: the surface points (2, 0, 0) and (0, 0, 0.5) both give a radius
            // of 1.
            const float radius = Magnitude(q);
            smallest = std::min(smallest, radius);
            EXPECT_LE(radius, 1.0f + 1e-4f);
            if (range == 1.0f)
            {
                EXPECT_NEAR(radius, 1.0f, 1e-4f);
            }
            // Straight out of the ellipsoid at 3 units per second.
            EXPECT_NEAR(Magnitude(p.velocity), 3.0f, 1e-4f);
            EXPECT_GT(Dot(p.velocity, p.position), 0.0f);
            EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
            EXPECT_FLOAT_EQ(p.size, 0.1f);
        }
        if (range == 0.0f)
        {
            EXPECT_LT(smallest, 0.5f) << "the volume is filled";
        }
        DestroyObjectImmediate(&effect);
    }
}

// A point at the centre has no outward or sideways direction. The tangent speeds must then come to
// exactly zero, where normalising a zero vector would spread NaN into the velocity and the bounds.
TEST_F(LegacyEmitterTest, AZeroEllipsoidEmitsAtTheEmitterWithNoTangentSpeed)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
    auto& emitter = PointEmitter(effect);
    effect.GetTransform()->SetPosition(Vector3f(4, 5, 6));
    emitter.SetTangentVelocity(Vector3f(1, 2, 3));
    emitter.SetEmissionRange(100, 100);
    Step(0.1f);
    ASSERT_EQ(emitter.GetParticles().size(), 10u);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_EQ(p.position, Vector3f(4, 5, 6));
        EXPECT_EQ(p.velocity, Vector3f(0, 0, 0));
    }
    const EmitterFrameState& state = emitter.GetFrameState();
    // All ten particles share one spot, so the bounds have no extent. Bounds that began at the
    // origin instead of at the first particle would reach down to 0.
    EXPECT_EQ(state.boundsMin, Vector3f(4, 5, 6));
    EXPECT_EQ(state.boundsMax, Vector3f(4, 5, 6));
}

TEST_F(LegacyEmitterTest, TangentSpeedsAlongTheAxesOfThePoint)
{
    // Surface points of a unit sphere; each tangent speed alone, checked against its direction.
    for (const Vector3f& tangent : {Vector3f(1, 0, 0), Vector3f(0, 1, 0)})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        emitter.SetMinEmitterRange(1.0f);
        emitter.SetTangentVelocity(tangent);
        emitter.SetEmissionRange(500, 500);
        Step(0.1f);
        for (const Particle& p : emitter.GetParticles())
        {
            const Vector3f& q = p.position;
            // Each expected vector is divided by the length of the two coordinates it is made of,
            // so its speed is 1, the tangent speed that was set. For the point (0, 0, 1), the x
            // tangent gives (1, 0, 0).
            const Vector3f expected = tangent.x != 0.0f ? Vector3f(q.z, 0, -q.x) / std::sqrt(q.x * q.x + q.z * q.z)
                                                        : Vector3f(q.x, 0, -q.y) / std::sqrt(q.x * q.x + q.y * q.y);
            EXPECT_NEAR(p.velocity.x, expected.x, 1e-3f);
            EXPECT_NEAR(p.velocity.y, 0.0f, 1e-6f);
            EXPECT_NEAR(p.velocity.z, expected.z, 1e-3f);
        }
        DestroyObjectImmediate(&effect);
    }
}

TEST_F(LegacyEmitterTest, EllipsoidPositionsIgnoreTheTransformScale)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID});
    auto& emitter = Get<EllipsoidParticleEmitter>(effect);
    emitter.SetMinEmitterRange(1.0f);
    emitter.SetEmissionRange(500, 500);
    // If the scale were applied, surface points would reach out to 5 along x. This differs from
    // the mesh emitter, whose vertices are stretched by the scale.
    effect.GetTransform()->SetLocalScale(Vector3f(5, 1, 1));
    Step(0.1f);
    for (const Particle& p : emitter.GetParticles())
        EXPECT_NEAR(Magnitude(p.position), 1.0f, 1e-4f);
}

// The mesh emitter.

class MeshEmitterTest : public LegacyParticleTest
{
protected:
    // Four vertices of a square with +z normals (or none) and two triangles.
    Mesh* Square(bool normals)
    {
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const Vector3f up[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetVertices(positions, 4);
        if (normals)
            mesh->SetNormals(up, 4);
        // Both triangles share corners 0 and 2, so the square is cut along the line y = x.
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles, kIndices16Bit);
        return mesh;
    }
    Mesh* WithIndices(std::initializer_list<uint16_t> indices, int topology)
    {
        // Starts from the square with normals and swaps its indices, so the four vertices stay the
        // same and usable indices run from 0 to 3.
        Mesh* mesh = Square(true);
        std::vector<uint16_t> list(indices);
        mesh->SetTriangles(list.data(), static_cast<uint32_t>(list.size()), 0, topology, kIndices16Bit);
        return mesh;
    }
    MeshParticleEmitter& MeshEmitter(GameObject& effect, Mesh* mesh)
    {
        auto& emitter = Get<MeshParticleEmitter>(effect);
        emitter.SetMesh(PPtr<Mesh>(mesh));
        return emitter;
    }
};

TEST_F(MeshEmitterTest, SystematicEmissionWalksTheVerticesAcrossFrames)
{
    GameObject& effect = MakeEffect({MeshParticleEmitter::kClassID});
    auto& emitter = MeshEmitter(effect, Square(true));
    emitter.SetSystematic(true);
    emitter.SetEmissionRange(60, 60);
    emitter.SetEnergyRange(10, 10);
    Step(0.1f);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const int expected[6] = {0, 1, 2, 3, 0, 1};
    ASSERT_EQ(emitter.GetParticles().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(emitter.GetParticles()[static_cast<size_t>(i)].position, corners[expected[i]]) << i;
    // The stored index is the vertex for the next birth: six births over four vertices end at 6
    // mod 4 = 2. The next step lasts 1/60 s, which at 60 per second is one birth, and it has to
    // start at that corner rather than at vertex 0.
    EXPECT_EQ(emitter.GetSystematicIndex(), 2);
    Step(0.1f / 6.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 7u);
    EXPECT_EQ(emitter.GetParticles()[6].position, corners[2]);
}

TEST_F(MeshEmitterTest, NormalSpeedsNeedNormalsAndFollowTheTransformedNormals)
{
    struct Case
    {
        const char* name;
        bool mesh;
        bool normals;
        Vector3f scale;
        float speed;         // expected |velocity|
        Vector3f direction;  // expected direction when speed > 0
    };
    // The scale of 0.5 along z would change the length of a +z normal, yet the speed stays 2, so
    // the normal must be brought back to length 1 before it is multiplied. Without normals the
    // particles still start at the vertices but stand still; without a mesh they start at the
    // emitter.
    const Case cases[] = {
        {"no mesh", false, false, Vector3f(1, 1, 1), 0.0f, Vector3f(0, 0, 0)},
        {"no normals", true, false, Vector3f(1, 1, 1), 0.0f, Vector3f(0, 0, 0)},
        {"normals", true, true, Vector3f(1, 1, 1), 2.0f, Vector3f(0, 0, 1)},
        {"non-uniform scale", true, true, Vector3f(3, 1, 0.5f), 2.0f, Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        GameObject& effect = MakeEffect({MeshParticleEmitter::kClassID});
        effect.GetTransform()->SetPosition(Vector3f(10, 0, 0));
        effect.GetTransform()->SetLocalScale(c.scale);
        auto& emitter = MeshEmitter(effect, c.mesh ? Square(c.normals) : nullptr);
        emitter.SetNormalVelocityRange(2, 2);
        emitter.SetEmissionRange(100, 100);
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 10u) << c.name;
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_NEAR(Magnitude(p.velocity), c.speed, 1e-5f) << c.name;
            if (c.speed > 0.0f)
            {
                EXPECT_NEAR(Dot(p.velocity, c.direction), c.speed, 1e-5f) << c.name;
            }
            // The emitter is moved but not turned, so taking off its position leaves the vertex
            // times the scale. In the scaled case x is then 0 or 3 and y is 0 or 1.
            const Vector3f local = p.position - Vector3f(10, 0, 0);
            if (!c.mesh)
            {
                EXPECT_EQ(local, Vector3f(0, 0, 0)) << c.name;
            }
            else
            {
                // A vertex of the square, stretched by the scale.
                EXPECT_TRUE(local.x == 0.0f || std::fabs(local.x - c.scale.x) < 1e-5f) << c.name << " " << local.x;
                EXPECT_TRUE(local.y == 0.0f || std::fabs(local.y - c.scale.y) < 1e-5f) << c.name << " " << local.y;
            }
        }
        DestroyObjectImmediate(&effect);
    }
}

TEST_F(MeshEmitterTest, TrianglePointsLieInsideTheTriangles)
{
    for (int topology : {int(kPrimitiveTriangles), int(kPrimitiveTriangleStrip)})
    {
        GameObject& effect = MakeEffect({MeshParticleEmitter::kClassID});
        // The last two corners change places for the strip. Each new index forms a triangle with
        // the two before it, so {0, 1, 3, 2} covers the whole square, whereas {0, 1, 2, 3} would
        // give two overlapping triangles and leave the left side bare.
        Mesh* mesh = topology == kPrimitiveTriangles ? Square(true) : WithIndices({0, 1, 3, 2}, topology);
        auto& emitter = MeshEmitter(effect, mesh);
        emitter.SetInterpolateTriangles(true);
        emitter.SetEmissionRange(1000, 1000);
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 100u);
        bool sawUpperLeft = false, sawLowerRight = false;
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_GE(p.position.x, -1e-5f);
            EXPECT_LE(p.position.x, 1 + 1e-5f);
            EXPECT_GE(p.position.y, -1e-5f);
            EXPECT_LE(p.position.y, 1 + 1e-5f);
            // The margin of 0.1 leaves out points near y = x, so a point on the edge shared by the
            // two listed triangles counts for neither side.
            sawUpperLeft = sawUpperLeft || p.position.y > p.position.x + 0.1f;
            sawLowerRight = sawLowerRight || p.position.x > p.position.y + 0.1f;
        }
        EXPECT_TRUE(sawUpperLeft && sawLowerRight) << "both triangles are used";
        DestroyObjectImmediate(&effect);
    }
}

// A strip of three triangles, the middle one degenerate: A = (0, 1, 2) with x + y < 1, then (1, 2, 1), then
// B = (2, 1, 3) with x + y > 1. A draw of the degenerate triangle draws again (A, B, or the degenerate one
// walked on to B), so A is taken 1/3 + 1/3 x 1/3 = 4/9 of the time; walking on from the first draw would
// give A only 1/3.
TEST_F(MeshEmitterTest, ADegenerateStripTriangleIsDrawnAgainBeforeTheWalk)
{
    GameObject& effect = MakeEffect({MeshParticleEmitter::kClassID});
    Mesh* mesh = Produce<Mesh>();
    // A and B meet along the line x + y = 1, so the sum of a point's coordinates tells which
    // triangle it came from. Their areas are 0.5 and 4.5, so a choice weighted by area would give
    // A only a tenth of the points.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(10, 0, 0)};
    mesh->SetVertices(positions, 4);
    const uint16_t strip[5] = {0, 1, 2, 1, 3};
    mesh->SetTriangles(strip, 5, 0, kPrimitiveTriangleStrip, kIndices16Bit);
    auto& emitter = MeshEmitter(effect, mesh);
    emitter.SetInterpolateTriangles(true);
    emitter.SetEnergyRange(10, 10);
    // Stays below 16251 per second, the limit on the rate, so that 0.1 s makes the full 1500.
    emitter.SetEmissionRange(15000, 15000);
    Step(0.1f);
    const auto& particles = emitter.GetParticles();
    ASSERT_EQ(particles.size(), 1500u);
    size_t onA = 0;
    for (const Particle& p : particles)
        onA += p.position.x + p.position.y < 1.0f ? 1 : 0;
    // With 1500 draws the share has a standard deviation of about 0.013. The tolerance of 0.04 is
    // about three of those and still well short of the 0.11 that separates 4/9 from 1/3.
    EXPECT_NEAR(double(onA) / double(particles.size()), 4.0 / 9.0, 0.04);
}

TEST_F(MeshEmitterTest, UnusableIndicesEmitAtTheEmitter)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        int topology;
    };
    // In the first strip each run of three indices, such as (0, 0, 1) or (0, 1, 1), repeats a
    // vertex, so drawing again can find no usable triangle and the search has to end. Two indices
    // form no triangle at all. Index 9 points past the square's four vertices and must not be
    // read.
    const Case cases[] = {
        {"a strip of degenerate triangles", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip},
        {"a strip of two indices", {0, 1}, kPrimitiveTriangleStrip},
        {"an index past the vertices", {0, 1, 9}, kPrimitiveTriangles},
    };
    for (const Case& c : cases)
    {
        GameObject& effect = MakeEffect({MeshParticleEmitter::kClassID});
        Mesh* mesh = Square(true);
        // Stored as the reader would take them from a file.
        std::vector<uint8_t>& buffer = mesh->GetIndexBufferForWriting();
        // The buffer holds raw bytes, two for each index, while indexCount below counts indices:
        // {0, 1, 9} is 6 bytes and a count of 3. Writing here goes around SetTriangles, so the
        // count and the topology have to be set by hand to match.
        buffer.assign(reinterpret_cast<const uint8_t*>(c.indices.data()),
                      reinterpret_cast<const uint8_t*>(c.indices.data() + c.indices.size()));
        SubMesh& submesh = mesh->GetSubMeshesForWriting()[0];
        submesh.indexCount = static_cast<uint32_t>(c.indices.size());
        submesh.topology = c.topology;
        effect.GetTransform()->SetPosition(Vector3f(0, 7, 0));
        auto& emitter = MeshEmitter(effect, mesh);
        emitter.SetInterpolateTriangles(true);
        // Set so that the zero velocity expected below means something: the fallback drops the
        // normal speed as well as the mesh position.
        emitter.SetNormalVelocityRange(5, 5);
        emitter.SetEmissionRange(100, 100);
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 10u) << c.name;
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_EQ(p.position, Vector3f(0, 7, 0)) << c.name;
            EXPECT_EQ(p.velocity, Vector3f(0, 0, 0)) << c.name;
        }
        DestroyObjectImmediate(&effect);
    }
}

// The hand-over works in both orders: setting the filter's mesh passes it to an emitter already on
// the game object, and adding an emitter later picks up what the filter holds. SetMesh is not
// called on the emitter in either case.
TEST_F(MeshEmitterTest, AMeshFilterHandsItsMeshToTheEmitter)
{
    GameObject& effect = MakeEffect({MeshFilter::kClassID, MeshParticleEmitter::kClassID});
    Mesh* mesh = Square(true);
    FilterOf(effect).SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(Get<MeshParticleEmitter>(effect).GetMesh(), PPtr<Mesh>(mesh));

    // An emitter added after the filter receives the filter's mesh at once.
    GameObject& later = MakeEffect({MeshFilter::kClassID});
    FilterOf(later).SetSharedMesh(PPtr<Mesh>(mesh));
    AddComponentWithScriptClass(later, MeshParticleEmitter::kClassID);
    EXPECT_EQ(Get<MeshParticleEmitter>(later).GetMesh(), PPtr<Mesh>(mesh));
}
}
