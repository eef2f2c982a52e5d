/*
 * Checks how old-style particles age, change colour, grow, turn, answer to forces and bounce off a
 * world collider. The animator tests mostly hand a particle array and an EmitterFrameState
 * straight to UpdateParticles or UpdateAnimator, so that one step can be worked out by hand; the
 * size and autodestruct tests run whole frames through Step. The collider tests put particles into
 * an emitter whose emission is off, install a flat floor as the raycast interface and step one
 * frame. The message tests add a handler that records deliveries and can change the scene during
 * the collision pass, through static switches that their SetUp clears.
 */
#include "tests/Runtime/Particles/LegacyParticleTestSupport.h"

#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using legacytest::LegacyParticleTest;
using LegacyAnimatorTest = LegacyParticleTest;

// One particle, moving at the given velocity, with a long life, at the origin.
Particle Moving(const Vector3f& velocity, float energy = 100.0f, float size = 1.0f)
{
    Particle p{};
    p.velocity = velocity;
    p.energy = energy;
    // The colour is picked from energy as a share of the start energy, so the two begin equal and
    // the particle counts as just born.
    p.startEnergy = energy;
    p.size = size;
    return p;
}

// Each byte moves by (to - from) x weight / 256, rounded down on its own, so nothing carries from
// one channel into the next. In the last case the top byte goes from 10 to 255 at weight 64: 245 x
// 64 / 256 = 61.25, which gives 10 + 61 = 71, or 0x47, while the bytes that are equal at both ends
// stay put.
TEST_F(LegacyAnimatorTest, PackedColourLerp)
{
    struct Case
    {
        uint32_t from, to, weight, expected;
    };
    // The divisor is 256, so even weight 255 falls short: 255 x 255 / 256 is just over 254, or
    // 0xFE. Going down at weight 128, the change of -127.5 rounds to -128 and leaves 127, the same
    // value as going up.
    const Case cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 0, 0x00000000u},
        {0x00000000u, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},
        {0x00000000u, 0xFFFFFFFFu, 255, 0xFEFEFEFEu}, // one step short of the target
        {0xFFFFFFFFu, 0x00000000u, 128, 0x7F7F7F7Fu}, // downward steps round down too
        {0x0A0000FFu, 0xFF0000FFu, 64, 0x470000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpPackedColor(c.from, c.to, c.weight), c.expected) << std::hex << c.from << " " << c.weight;
}

// The place on the keys is 4 x energy / start energy, so it runs backwards, from just under 4 at
// birth to 0 at death. At energy 3 of 4 it is exactly 3, which gives key 1 unchanged. At 0.5 it
// lies half way between keys 4 and 3, and 255 x 128 / 256 rounds down to 127.
TEST_F(LegacyAnimatorTest, ColoursRunThroughTheKeysOverTheLife)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& animator = Get<ParticleAnimator>(effect);
    const ColorRGBA32 keys[5] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                 ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0)};
    for (int i = 0; i < 5; ++i)
        animator.SetColorKey(i, keys[i]);
    struct Case
    {
        float energyAfter; // of a start energy of 4
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {4.0f, ColorRGBA32(254, 0, 0, 255)}, // birth: x limited to 3.99999, key 0 (a step short)
        {3.0f, keys[1]},
        {2.0f, keys[2]},
        {1.0f, keys[3]},
        {0.5f, ColorRGBA32(127, 127, 127, 127)},
    };
    EmitterFrameState state;
    for (const Case& c : cases)
    {
        LegacyParticleArray particles{Moving(Vector3f(0, 0, 0), 4.0f)};
        // The update takes its 0.5 s off the energy before it picks the colour, so the half second
        // is added here to end on the energy named in the case.
        particles[0].energy = c.energyAfter + 0.5f;
        animator.UpdateParticles(particles, state, 0.5f);
        EXPECT_EQ(particles[0].color, c.expected) << c.energyAfter;
    }
    // A particle with no start energy but life left shows the birth colour.
    LegacyParticleArray particles{Moving(Vector3f(0, 0, 0), 1.0f)};
    // A share of a zero start energy has no usable value; the expected colour is the one given
    // when the place on the keys is held at its upper limit.
    particles[0].startEnergy = 0.0f;
    animator.UpdateParticles(particles, state, 0.1f);
    EXPECT_EQ(particles[0].color, ColorRGBA32(254, 0, 0, 255));
}

// Damping works as a power of the elapsed time, 0.5^dt per frame, so the frames multiply up to
// 0.5^2 over two seconds and 8 becomes 2, whether that takes 4, 20 or 120 frames. A fixed factor
// per frame would tie the result to the frame rate.
TEST_F(LegacyAnimatorTest, DampingHalvesTheSpeedEverySecondAtAnyFrameRate)
{
    for (float dt : {0.5f, 0.1f, 1.0f / 60.0f})
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
        auto& animator = Get<ParticleAnimator>(effect);
        animator.SetDamping(0.5f);
        EmitterFrameState state;
        LegacyParticleArray particles{Moving(Vector3f(8, 0, 0))};
        // Rounded rather than cut off, because 0.1 and 1/60 have no exact float value and a
        // quotient a hair below 20 or 120 would lose a frame.
        const int frames = static_cast<int>(std::lround(2.0f / dt));
        for (int i = 0; i < frames; ++i)
            animator.UpdateAnimator(particles, state, dt);
        EXPECT_NEAR(particles[0].velocity.x, 2.0f, 1e-3f) << dt;
        DestroyObjectImmediate(&effect);
    }
}

// Puts a damping of 2 into the written bytes and reads them back, so the limit is tested on the
// loading path and not in SetDamping.
TEST_F(LegacyAnimatorTest, DampingAboveOneIsStoredAsOne)
{
    GameObject& effect = MakeEffect({ParticleAnimator::kClassID, Pipeline::kClassID});
    auto& animator = Get<ParticleAnimator>(effect);
    // The damping float's place in the stream: after the component part, the flag and its padding, the
    // five colours, both axes and the growth, the random force and the force.
    const size_t componentBytes = WrittenBytes(Get<Pipeline>(effect)).size();
    std::vector<uint8_t> bytes = WrittenBytes(animator);
    // The fields before the damping add up to 76 bytes. The component part is measured from a
    // written Pipeline instead of being a fixed number, so the offset follows if that part changes
    // its length.
    const size_t dampingAt = componentBytes + 4 + 5 * 4 + 12 + 12 + 4 + 12 + 12;
    float stored = 0.0f;
    std::memcpy(&stored, &bytes[dampingAt], 4);
    // The animator starts with a damping of 1, so finding 1 here supports the offset before
    // anything is overwritten. If a field is added or moved ahead of the damping, the sum above
    // has to change with it.
    ASSERT_EQ(stored, 1.0f);
    const float two = 2.0f;
    std::memcpy(&bytes[dampingAt], &two, 4);
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    // Differs from both 1 and 2, so the 1 found at the end must come from the read and not from
    // what the object held before.
    animator.SetDamping(0.25f);
    ReadObjectFromMemory(animator, buffer, 0);
    EXPECT_EQ(animator.GetDamping(), 1.0f);
}

// Growth compounds: over a time t the size is multiplied by (1 + grow)^t, so a grow of 1 doubles
// it each second and -0.5 halves it. The largest size looks ahead to the end of the life: 1 x 2^3
// = 8 for an energy of 3 at grow 1. A shrinking or constant particle is largest at birth, which
// gives 1.
TEST_F(LegacyAnimatorTest, SizeGrowthAndTheLargestSize)
{
    struct Case
    {
        float grow;
        float sizeAfterOneSecond;
        float maxParticleSize;
    };
    const Case cases[] = {{1.0f, 2.0f, 8.0f}, {-0.5f, 0.5f, 1.0f}, {0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
        auto& emitter = PointEmitter(effect);
        emitter.SetSizeRange(1, 1);
        emitter.SetEnergyRange(3, 3);
        emitter.SetOneShot(true);
        emitter.SetEmissionRange(1, 1);
        Get<ParticleAnimator>(effect).SetSizeGrow(c.grow);
        for (int i = 0; i < 10; ++i)
            Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        // Born in the first frame; grown over the nine after it and the first one.
        EXPECT_NEAR(emitter.GetParticles()[0].size, c.sizeAfterOneSecond, 1e-4f) << c.grow;
        EXPECT_NEAR(emitter.GetFrameState().maxParticleSize, c.maxParticleSize, 1e-4f) << c.grow;
        DestroyObjectImmediate(&effect);
    }
}

TEST_F(LegacyAnimatorTest, RotationAxisTurnsVelocitiesAboutWorldY)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& animator = Get<ParticleAnimator>(effect);
    // In radians per second, this is one full turn each second, so the 0.25 s below make the
    // quarter turn.
    animator.SetWorldRotationAxis(Vector3f(0, 6.2832f, 0));
    EmitterFrameState state;
    state.useWorldSpace = true;
    LegacyParticleArray particles{Moving(Vector3f(1, 0, 0))};
    // A quarter of a turn in 0.25 s, first order: x turns toward -z, and the speed grows a little.
    for (int i = 0; i < 250; ++i)
        animator.UpdateAnimator(particles, state, 0.001f);
    const Vector3f v = particles[0].velocity;
    EXPECT_NEAR(v.x, 0.0f, 0.01f);
    EXPECT_LT(v.z, -1.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    // Each step adds a sideways piece of about 0.0063 times the speed, which lengthens the
    // velocity by about 0.00002 of itself. Over 250 steps that comes to about 1.005, between the
    // two limits.
    EXPECT_GT(Magnitude(v), 1.0f);
    EXPECT_LT(Magnitude(v), 1.01f);
}

// The velocity changes before the position moves: -10 x 0.5 = -5, then -5 x 0.5 = -2.5. Moving
// first would leave y at 0 after this single step.
TEST_F(LegacyAnimatorTest, ForcesMoveParticlesAndRebuildTheBounds)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& animator = Get<ParticleAnimator>(effect);
    animator.SetForce(Vector3f(0, -10, 0));
    animator.SetRandomForce(Vector3f(2, 0, 0));
    EmitterFrameState state;
    // Lies far outside the particles, so an update that merely extended the old bounds would leave
    // 100 in boundsMax.
    state.Encapsulate(Vector3f(100, 100, 100));
    LegacyParticleArray particles{Moving(Vector3f(0, 0, 0)), Moving(Vector3f(1, 0, 0))};
    particles[0].angularVelocity = 2.0f;
    animator.UpdateAnimator(particles, state, 0.5f);
    for (const Particle& p : particles)
    {
        EXPECT_FLOAT_EQ(p.velocity.y, -5.0f);
        // The random part is at most 2 x 0.5 = 1 either way, measured from the x speed the
        // particle started with, 0 for the first and 1 for the second.
        EXPECT_LE(std::fabs(p.velocity.x - (&p == &particles[0] ? 0.0f : 1.0f)), 1.0f) << "random force within +-1";
        EXPECT_FLOAT_EQ(p.position.y, -2.5f);
    }
    EXPECT_FLOAT_EQ(particles[0].rotation, 1.0f);
    EXPECT_EQ(state.boundsMax.y, -2.5f) << "the old bounds are dropped";
}

TEST_F(LegacyAnimatorTest, StopSimulationFreezesButStillArmsAutodestruct)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& animator = Get<ParticleAnimator>(effect);
    animator.SetStopSimulation(true);
    animator.SetAutodestruct(true);
    EmitterFrameState state;
    // The life of 0.05 s is shorter than the 0.1 s step, so ageing would have used it up. The same
    // energy and position afterwards show that movement and ageing were both skipped, while the
    // autodestruct state still moved on.
    LegacyParticleArray particles{Moving(Vector3f(1, 0, 0), 0.05f)};
    animator.UpdateAnimator(particles, state, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].position, Vector3f(0, 0, 0));
    EXPECT_EQ(particles[0].energy, 0.05f);
    EXPECT_EQ(animator.GetAutodestructState(), 2);
}

// The destruction goes through the delayed calls: it is queued once the burst has died, and the
// effect leaves the registry when that queue is run.
TEST_F(LegacyAnimatorTest, AutodestructAfterAOneShotBurstHasDied)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(5, 5);
    emitter.SetEnergyRange(0.2f, 0.2f);
    Get<ParticleAnimator>(effect).SetAutodestruct(true);
    // Kept because the effect reference dangles after the queue has run; looking up the ID touches
    // no freed object.
    const int effectID = effect.GetInstanceID();
    Step(0.1f);
    ASSERT_EQ(emitter.GetParticles().size(), 5u);
    EXPECT_EQ(delayedCalls->GetCallCount(), 0u);
    // Birth adds the frame's 0.1 s and 0.001 to the life of 0.2 and the same frame takes 0.1 off
    // again, so about 0.201 s are left and this step ends the whole burst.
    Step(0.25f);
    EXPECT_TRUE(emitter.GetParticles().empty());
    Step(0.1f);
    EXPECT_TRUE(emitter.GetParticles().empty()) << "no new burst";
    EXPECT_GE(delayedCalls->GetCallCount(), 1u);
    delayedCalls->Update(DelayedCallManager::kAfterUpdateLists);
    EXPECT_EQ(FindObjectInRegistry(effectID), nullptr);
}

// With a rate of zero the array is empty from the start, so emptiness alone must not trigger the
// destruction while the emitter is still set to emit. One frame after emit goes off, exactly one
// call is queued.
TEST_F(LegacyAnimatorTest, AutodestructOfAContinuousEmitterWaitsForEmitToGoOff)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetEmissionRange(0, 0);
    Get<ParticleAnimator>(effect).SetAutodestruct(true);
    for (int i = 0; i < 5; ++i)
        Step(0.1f);
    EXPECT_EQ(delayedCalls->GetCallCount(), 0u);
    emitter.SetEmit(false);
    Step(0.1f);
    EXPECT_EQ(delayedCalls->GetCallCount(), 1u);
}

// The world collider, over a floor at y = 0 on layer 0.

class WorldColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        GameObject& floorObject = MakeGameObject({Pipeline::kClassID});
        floorObject.SetName("Floor");
        // The Pipeline component plays the collider. A hit names it by this instance ID, and that
        // is how the collision messages find the Floor game object.
        floor.colliderID = Get<Pipeline>(floorObject).GetInstanceID();
    }
    // An effect with a collider whose particles are given, not emitted.
    GameObject& ColliderEffect()
    {
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, WorldParticleCollider::kClassID});
        effect.SetName("Effect");
        // With emission off and no animator in the effect, a step neither adds nor moves
        // particles. Tests therefore give positions as they stand after the frame's movement, and
        // the collider works back along the velocity to the start of the path.
        Get<EllipsoidParticleEmitter>(effect).SetEmit(false);
        return effect;
    }
    legacytest::FloorRaycast floor;
    // Holds a pointer to floor and so is declared after it: members are destroyed in reverse
    // order, which keeps floor alive until this one is gone.
    ScopedModuleInterface<IRaycast> installedFloor{GetRaycastInterface, SetRaycastInterface, &floor};
};

// The whole reflected velocity is scaled, not just the part along the normal: (2, -10) turns into
// (2, 10), and a bounce factor of 0.5 makes it (1, 5). The particle is set at the hit point and
// lifted by 0.51 of its size, 0.102, a little more than half its size above the floor.
TEST_F(WorldColliderTest, AFallingParticleBouncesOffTheFloor)
{
    GameObject& effect = ColliderEffect();
    auto& emitter = Get<EllipsoidParticleEmitter>(effect);
    Particle p = Moving(Vector3f(2, -10, 0), 100.0f, 0.2f);
    p.position = Vector3f(0, -0.5f, 0); // this frame's step crossed the floor
    emitter.GetParticles() = {p};
    Step(0.1f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    const Particle& bounced = emitter.GetParticles()[0];
    EXPECT_NEAR(bounced.velocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bounced.velocity.y, 5.0f, 1e-5f);
    EXPECT_NEAR(bounced.position.y, 0.51f * 0.2f, 1e-5f);
    // The ray runs over the last step, from (-0.2, 0.5) to (0, -0.5), and meets the floor half way.
    EXPECT_NEAR(bounced.position.x, -0.1f, 1e-5f);
    // The bounds are built again after the bounce. With a single particle they shrink to its
    // corrected position, so stale bounds from below the floor would fail here.
    EXPECT_EQ(emitter.GetFrameState().boundsMax, bounced.position);
}

TEST_F(WorldColliderTest, KillsAndMisses)
{
    struct Case
    {
        const char* name;
        float bounce;
        float minKill;
        float energyLoss;
        uint32_t layers;
        Vector3f velocity;
        float energy;
        size_t survivors;
        int rays;
    };
    // In the first case a bounce of 0 leaves speed 0, which is below the kill speed of 0.1; in the
    // second, 0.5 - 1.0 leaves no life. With no layers the ray is still cast and counted but hits
    // nothing. A particle without velocity has no path to test, so no ray is cast for it.
    const Case cases[] = {
        {"a stop below the kill speed", 0.0f, 0.1f, 0.0f, ~0u, Vector3f(0, -10, 0), 100.0f, 0, 1},
        {"a hit takes the last of the life", 0.5f, 0.0f, 1.0f, ~0u, Vector3f(0, -10, 0), 0.5f, 0, 1},
        {"no layers", 0.5f, 0.0f, 0.0f, 0u, Vector3f(0, -10, 0), 100.0f, 1, 1},
        {"at rest, not tested", 0.5f, 0.0f, 0.0f, ~0u, Vector3f(0, 0, 0), 100.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        GameObject& effect = ColliderEffect();
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        auto& collider = Get<WorldParticleCollider>(effect);
        collider.SetBounceFactor(c.bounce);
        collider.SetMinKillVelocity(c.minKill);
        collider.SetCollisionEnergyLoss(c.energyLoss);
        collider.SetCollidesWith(c.layers);
        Particle p = Moving(c.velocity, c.energy, 0.2f);
        p.position = Vector3f(0, c.velocity.y == 0.0f ? -0.05f : -0.5f, 0);
        emitter.GetParticles() = {p};
        // The floor belongs to the fixture and goes on counting from case to case, so the count
        // starts again at zero here.
        floor.rays = 0;
        Step(0.1f);
        EXPECT_EQ(emitter.GetParticles().size(), c.survivors) << c.name;
        EXPECT_EQ(floor.rays, c.rays) << c.name;
        DestroyObjectImmediate(&effect);
    }
}

// Gives both simulation spaces the same motion as seen in the world and compares the results in
// world space. The emitter is moved and turned, so a collider that left out one of the conversions
// on the way in or out would end up somewhere else.
TEST_F(WorldColliderTest, LocalSimulationBouncesAsWorldSimulationDoes)
{
    Vector3f worldResult[2];
    for (bool world : {true, false})
    {
        GameObject& effect = ColliderEffect();
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        emitter.SetUseWorldSpace(world);
        Transform& transform = *effect.GetTransform();
        const Quaternionf turn(0, 0, 0.38268343f, 0.92387953f); // 45 degrees about z
        transform.SetPositionAndRotation(Vector3f(1, 2, 0), turn);
        // The same world particle: at (0, -0.5, 0) moving (2, -10, 0).
        Particle p = Moving(Vector3f(2, -10, 0), 100.0f, 0.2f);
        p.position = Vector3f(0, -0.5f, 0);
        if (!world)
        {
            // The position takes the whole inverse transform, while the velocity takes the
            // direction version, because the emitter's offset must not enter a velocity.
            p.position = transform.InverseTransformPoint(p.position);
            p.velocity = transform.InverseTransformDirection(p.velocity);
        }
        emitter.GetParticles() = {p};
        Step(0.1f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        Particle result = emitter.GetParticles()[0];
        if (!world)
        {
            result.position = transform.TransformPoint(result.position);
            result.velocity = transform.TransformDirection(result.velocity);
        }
        // Slot 0 holds the world run and slot 1 the local run already converted back, so the loop
        // at the end compares like with like.
        worldResult[world ? 0 : 1] = result.position;
        EXPECT_NEAR(result.velocity.x, 1.0f, 1e-4f) << world;
        EXPECT_NEAR(result.velocity.y, 5.0f, 1e-4f) << world;
        DestroyObjectImmediate(&effect);
    }
    // Indexing from the address of x relies on Vector3f holding x, y and z as three floats in a
    // row.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR((&worldResult[0].x)[axis], (&worldResult[1].x)[axis], 1e-4f);
}

// Records the collision messages: receiver's name and the name of the game object it was given.
std::vector<std::string>& CollisionLog()
{
    // The message callback is a plain function pointer with no room for test state, so the log and
    // the two switches below are function statics. They outlast a test and must be reset before
    // the next one.
    static std::vector<std::string> log;
    return log;
}
bool& DestroyOnCollision()
{
    static bool destroy = false;
    return destroy;
}
bool& StopBouncingOnCollision()
{
    static bool stop = false;
    return stop;
}
// Both casts rest on the registration: the handler is bound to Pipeline components and the message
// carries a GameObject. The log entry is written before the switches act, because other may no
// longer exist after that.
void OnCollisionMessage(Object* receiver, int, MessageData& data)
{
    auto* self = static_cast<Component*>(receiver);
    GameObject* other = data.GetPointer<GameObject>();
    CollisionLog().push_back(std::string(self->GetGameObjectPtr()->GetName()) + " <- " + other->GetName());
    // The floor's handler destroys the effect (a handler destroying its own game object would pull the
    // component list from under the message walk itself).
    if (DestroyOnCollision() && std::string(self->GetGameObjectPtr()->GetName()) == "Floor")
        DestroyObjectImmediate(other);
    // The effect's handler turns the bounce off for the hits still to come in this pass.
    if (StopBouncingOnCollision() && std::string(self->GetGameObjectPtr()->GetName()) == "Effect")
        static_cast<WorldParticleCollider*>(
            self->GetGameObjectPtr()->FindComponentOfExactClass(WorldParticleCollider::kClassID))
            ->SetBounceFactor(0.0f);
}

class ColliderMessageTest : public WorldColliderTest
{
protected:
    void AddTestMessageHandlers() override
    {
        // One registration hears both sides, since the floor has a Pipeline from the set-up and
        // Fall adds one to the effect.
        RegisterMessageCallback(Pipeline::kClassID, kParticleCollisionEvent, &OnCollisionMessage, kClassIDGameObject);
    }
    void SetUp() override
    {
        CollisionLog().clear();
        DestroyOnCollision() = false;
        StopBouncingOnCollision() = false;
        WorldColliderTest::SetUp();
    }
    // Places the particles one unit apart, each crossing the floor from 0.5 to -0.5 in the single
    // step, so count particles make count hits in array order. With DestroyOnCollision set the
    // effect is gone when this returns, and the caller must not use the reference again.
    void Fall(GameObject& effect, int count)
    {
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        Get<WorldParticleCollider>(effect).SetSendCollisionMessage(true);
        AddComponentWithScriptClass(effect, Pipeline::kClassID);
        for (int i = 0; i < count; ++i)
        {
            Particle p = Moving(Vector3f(0, -10, 0), 100.0f, 0.2f);
            p.position = Vector3f(float(i), -0.5f, 0);
            emitter.GetParticles().push_back(p);
        }
        Step(0.1f);
    }
};

// Messages go out hit by hit, to the effect first and then to the floor, not to one side for the
// whole pass and then to the other.
TEST_F(ColliderMessageTest, EachHitTellsBothObjectsAboutTheOther)
{
    GameObject& effect = ColliderEffect();
    Fall(effect, 2);
    const std::vector<std::string> expected = {"Effect <- Floor", "Floor <- Effect", "Effect <- Floor",
                                               "Floor <- Effect"};
    EXPECT_EQ(CollisionLog(), expected);
}

// The second message of the first hit destroys the effect, so the collider has to notice this
// inside its own loop. Two entries remain of the six that three hits would otherwise give.
TEST_F(ColliderMessageTest, AHandlerThatDestroysTheEffectEndsTheMessages)
{
    DestroyOnCollision() = true;
    GameObject& effect = ColliderEffect();
    const int effectID = effect.GetInstanceID();
    Fall(effect, 3);
    EXPECT_EQ(FindObjectInRegistry(effectID), nullptr);
    const std::vector<std::string> expected = {"Effect <- Floor", "Floor <- Effect"};
    EXPECT_EQ(CollisionLog(), expected);
}

// Were the messages saved up until the end of the pass, both particles would leave at 5. Here the
// second one already meets the new factor of 0, and it also shows that a stopped particle survives
// under the collider's default settings.
TEST_F(ColliderMessageTest, HandlersRunAtEachHitInsideThePass)
{
    StopBouncingOnCollision() = true;
    GameObject& effect = ColliderEffect();
    Fall(effect, 2);
    const LegacyParticleArray& particles = Get<EllipsoidParticleEmitter>(effect).GetParticles();
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_NEAR(particles[0].velocity.y, 5.0f, 1e-4f) << "the first hit bounced before its messages";
    EXPECT_NEAR(particles[1].velocity.y, 0.0f, 1e-4f) << "the second hit came after the handler's change";
}
}
