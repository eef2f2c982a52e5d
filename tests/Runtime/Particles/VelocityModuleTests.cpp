/*
 * Checks the modules that change velocity, rotation and render size over a particle's life.
 * MakeMovingParticles builds particles with known age, speed and seed, SetLinear and SetTwoScalars
 * shape a module's curves, and a test then runs Update, Evaluate or UpdateProcedural and compares
 * the arrays with values worked out by hand. VelocityModule writes its share to stepVelocity,
 * while forces and the speed limit change velocity itself. Space conversion is tested with one
 * matrix, a quarter turn about y, whose results are easy to follow by axis.
 */
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ForceModules.h"
#include "Runtime/Particles/LifetimeModules.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Particles of lifetime 2 at the given ages (share of the life), moving with the given velocity.
ParticleArrays MakeMovingParticles(std::initializer_list<float> ages, const Vector3f& velocity = Vector3f(0.0f, 0.0f, 0.0f))
{
    ParticleArrays particles;
    particles.SetParticleCount(ages.size());
    size_t i = 0;
    for (float age : ages)
    {
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = velocity;
        // Cleared because modules add to it; a test can then read their contribution directly.
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[i] = 0.0f;
        particles.size[i] = 1.0f;
        particles.startLifetime[i] = 2.0f;
        // An age of 0.25 leaves 1.5 of the 2 seconds. The division by startLifetime gives the
        // share of life back.
        particles.remainingLifetime[i] = 2.0f - 2.0f * age;
        // Seeds 7, 20, 33 and so on: fixed, so that runs repeat, but different for each particle.
        particles.seed[i] = static_cast<uint32_t>(7 + 13 * i);
        ++i;
    }
    return particles;
}

// A linear curve from a at 0 to b at 1.
void SetLinear(MinMaxCurve& curve, float a, float b, float scalar = 1.0f)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = scalar;
    // With both slopes equal to b - a the cubic between the keys is a straight line: from 0 to 4
    // it passes through 2 at 0.5.
    curve.maxCurve = particletest::MakeCurve({Keyframe(0.0f, a, b - a, b - a), Keyframe(1.0f, b, b - a, b - a)});
    curve.BuildOptimizedCurves();
}

// Expresses the range as curves times one scalar: the upper curve is 1 and the lower is lo / hi,
// both multiplied by hi. For 0 and 10 that gives a lower curve of 0. hi must not be 0, as it is
// the divisor.
void SetTwoScalars(MinMaxCurve& curve, float lo, float hi)
{
    curve.minMaxState = kMinMaxCurveTwoScalars;
    curve.scalar = hi;
    curve.maxCurve = particletest::MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    curve.minCurve = particletest::MakeCurve({Keyframe(0.0f, lo / hi, 0.0f, 0.0f), Keyframe(1.0f, lo / hi, 0.0f, 0.0f)});
    curve.BuildOptimizedCurves();
}

Matrix4x4f QuarterTurnAboutY()
{
    // x -> -z, z -> x
    Matrix4x4f m;
    m.SetIdentity();
    // Each column is the image of an axis: column 0 sends x to -z and column 2 sends z to x, while
    // y stays.
    m.Get(0, 0) = 0.0f;
    m.Get(2, 0) = -1.0f;
    m.Get(0, 2) = 1.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 5.0f; // a translation the vectors must not pick up
    return m;
}

// A tolerance of 0 demands equality, which the tests use for values that must not have been
// touched.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
}

TEST(VelocityModuleTest, AddsTheCurveToStepVelocityInTheRightSpace)
{
    struct Case
    {
        const char* what;
        bool moduleInWorld;
        bool moveWithTransform;
        Vector3f expected;
    };
    // The module adds (1, 2, 3); the system is turned a quarter about y.
    const Case cases[] = {
        {"same space (local)", false, true, Vector3f(1.0f, 2.0f, 3.0f)},
        {"same space (world)", true, false, Vector3f(1.0f, 2.0f, 3.0f)},
        {"local module, world particles", false, false, Vector3f(3.0f, 2.0f, -1.0f)},
        {"world module, local particles", true, true, Vector3f(-3.0f, 2.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        VelocityModule module;
        module.x.scalar = 1.0f;
        module.y.scalar = 2.0f;
        module.z.scalar = 3.0f;
        module.inWorldSpace = c.moduleInWorld;
        ParticleSystemSettings settings;
        settings.moveWithTransform = c.moveWithTransform;
        ParticleSystemRuntimeState state;
        // Only localToWorld is filled in, so the world-to-local case has to get its inverse turn
        // from this matrix.
        state.localToWorld = QuarterTurnAboutY();
        ParticleArrays particles = MakeMovingParticles({0.25f});
        module.Update(settings, state, particles, 0, 1);
        ExpectVector(particles.stepVelocity[0], c.expected, 1e-5f, c.what);
        // The module must contribute through stepVelocity alone and leave the lasting velocity as
        // it was.
        ExpectVector(particles.velocity[0], Vector3f(0.0f, 0.0f, 0.0f), 0.0f, c.what);
    }
}

TEST(VelocityModuleTest, OnePlainCurveTakesTheRandomnessFromTheOtherAxes)
{
    VelocityModule module;
    // x could vary between 0 and 10, but y is a plain curve, so all axes are read from their upper
    // curves: x is 10, y is half of 4 and z is 2.
    SetTwoScalars(module.x, 0.0f, 10.0f);
    SetLinear(module.y, 0.0f, 4.0f);
    SetLinear(module.z, 2.0f, 2.0f);
    // Makes sure that the polynomial path is the one under test.
    ASSERT_TRUE(module.x.isOptimized && module.y.isOptimized && module.z.isOptimized);
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays particles = MakeMovingParticles({0.5f, 0.5f, 0.5f, 0.5f});
    module.Update(settings, state, particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
        ExpectVector(particles.stepVelocity[i], Vector3f(10.0f, 2.0f, 2.0f), 1e-4f, "polyMax on every axis");

    // All three random: each axis mixes with its own factor from the particle's seed.
    SetTwoScalars(module.y, 0.0f, 10.0f);
    SetTwoScalars(module.z, 0.0f, 10.0f);
    particles = MakeMovingParticles({0.5f, 0.5f});
    module.Update(settings, state, particles, 0, 2);
    for (size_t i = 0; i < 2; ++i)
    {
        // Rebuilds the module's random stream. The offset is subtracted with unsigned wraparound
        // and has to match the one the module uses, and the draws must be taken in the order x, y,
        // z.
        ParticleRandom random(particles.seed[i] + (0u - 520366028u));
        const float rx = random.NextFloat(), ry = random.NextFloat(), rz = random.NextFloat();
        ExpectVector(particles.stepVelocity[i], Vector3f(10.0f * rx, 10.0f * ry, 10.0f * rz), 1e-4f, "own factors");
    }
    // Same age and same curves, so only the seeds can make the two differ.
    EXPECT_NE(particles.stepVelocity[0].x, particles.stepVelocity[1].x);
}

TEST(VelocityModuleTest, AnalyticFormsMatchTheIntegrals)
{
    // Velocity x rising linearly from 0 to 2 over the life (lifetime 2): at half the life the particle
    // moved L * integral(0..0.5) of 2u du = 2 * 0.25 and moves at 1.
    VelocityModule velocity;
    velocity.enabled = true;
    SetLinear(velocity.x, 0.0f, 2.0f);
    velocity.y.scalar = 0.0f;
    velocity.z.scalar = 3.0f;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays particles = MakeMovingParticles({0.5f});
    // Evaluates the motion at the particle's age in one go, without steps. z moves at a constant 3
    // for the 1 second lived, so its displacement is 3.
    velocity.UpdateProcedural(settings, state, particles);
    ExpectVector(particles.position[0], Vector3f(0.5f, 0.0f, 3.0f), 1e-4f, "velocity displacement");
    ExpectVector(particles.stepVelocity[0], Vector3f(1.0f, 0.0f, 3.0f), 1e-4f, "velocity at the age");
    Vector3f lo, hi;
    velocity.GetBounds(lo, hi, state.localToWorld, 2.0f);
    // The segmented form runs its last segment on to 1.01, so the box may be that much larger.
    ExpectVector(lo, Vector3f(0.0f, 0.0f, 0.0f), 1e-4f, "velocity bounds min");
    // Over a full life of 2 the travel is 2 in x and 6 in z. Running on to 1.01 can make that
    // about 2.04 and 6.06, which the tolerance of 0.07 allows.
    ExpectVector(hi, Vector3f(2.0f, 0.0f, 6.0f), 0.07f, "velocity bounds max");
    // A box may be slightly too large but must not be smaller than the true travel.
    EXPECT_GE(hi.z, 6.0f);

    // A constant force of 2 along y: half a life (1 s) gives a displacement of a t^2 / 2 = 1 and a
    // velocity change of a t = 2; over a whole lifetime of 2 the box reaches a T^2 / 2 = 4.
    ForceModule force;
    force.x.scalar = 0.0f;
    force.y.scalar = 2.0f;
    force.z.scalar = 0.0f;
    particles = MakeMovingParticles({0.5f});
    force.UpdateProcedural(settings, state, particles);
    ExpectVector(particles.position[0], Vector3f(0.0f, 1.0f, 0.0f), 1e-4f, "force displacement");
    // Unlike VelocityModule, a force changes the lasting velocity, so the result is read from
    // velocity and not from stepVelocity.
    ExpectVector(particles.velocity[0], Vector3f(0.0f, 2.0f, 0.0f), 1e-4f, "force velocity");
    force.GetBounds(lo, hi, state.localToWorld, 2.0f);
    EXPECT_NEAR(hi.y, 4.0f, 1e-4f);
    EXPECT_NEAR(lo.y, 0.0f, 1e-4f);

    // An axis in the scalar state whose curve rises from 0 to 2: the analytic path integrates the curve
    // times the scalar, as the bounds do: at half the life (L = 2) the displacement is
    // L^2 * 0.5^3 / 3 and the velocity change L * 0.5^2; the box reaches T^2 / 3.
    ForceModule held;
    SetLinear(held.x, 0.0f, 2.0f);
    // Set after SetLinear, which would otherwise put the curve state back; the curve it built
    // stays in place.
    held.x.minMaxState = kMinMaxCurveScalar;
    held.y.scalar = 0.0f;
    held.z.scalar = 0.0f;
    particles = MakeMovingParticles({0.5f});
    held.UpdateProcedural(settings, state, particles);
    // Numbers for L = 2: the displacement is 4 * 0.125 / 3, about 0.167, and the velocity change 2
    // * 0.25 = 0.5.
    ExpectVector(particles.position[0], Vector3f(4.0f * 0.125f / 3.0f, 0.0f, 0.0f), 1e-4f, "scalar-state displacement");
    ExpectVector(particles.velocity[0], Vector3f(0.5f, 0.0f, 0.0f), 1e-4f, "scalar-state velocity");
    held.GetBounds(lo, hi, state.localToWorld, 2.0f);
    // 4 / 3 is exact for a life ending at 1. The run to 1.01 adds about 0.04, which is why this
    // tolerance is wider than the others.
    EXPECT_NEAR(hi.x, 4.0f / 3.0f, 0.05f);

    // A constant angular speed of 3: after 1 s the rotation is 3.
    RotationModule rotation;
    rotation.curve.scalar = 3.0f;
    particles = MakeMovingParticles({0.5f});
    rotation.UpdateProcedural(particles);
    EXPECT_NEAR(particles.rotation[0], 3.0f, 1e-4f);
}

TEST(VelocityModuleTest, AnalyticForceMatchesSmallSteps)
{
    // A force rising over the life, stepped finely, lands where the closed form puts it.
    ForceModule force;
    SetLinear(force.x, 1.0f, 5.0f);
    force.y.scalar = 0.0f;
    force.z.scalar = 0.0f;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays stepped = MakeMovingParticles({0.0f});
    const float dt = 0.0005f;
    // 1600 steps of 0.0005 s make 0.8 s, the age share of 0.4 given to the analytic particle
    // below.
    for (int k = 0; k < 1600; ++k) // 0.8 s of a 2-s life
    {
        force.Update(settings, state, stepped, 0, 1, dt);
        // The step is taken by hand here: the force changes the velocity, the particle ages, and
        // the position follows with the new velocity. Without the ageing, the force would stay at
        // its starting value of 1.
        stepped.remainingLifetime[0] -= dt;
        stepped.position[0] += stepped.velocity[0] * dt;
    }
    ParticleArrays analytic = MakeMovingParticles({0.4f});
    force.UpdateProcedural(settings, state, analytic);
    // The closed form gives about 0.491 for the position and 1.44 for the velocity. Stepping is
    // off by roughly dt * v / 2, below 0.0004, so the tolerance leaves ample room.
    EXPECT_NEAR(analytic.position[0].x, stepped.position[0].x, 2e-3f);
    EXPECT_NEAR(analytic.velocity[0].x, stepped.velocity[0].x, 2e-3f);
}

TEST(RotationModuleTest, AddsAngularSpeedOnlyWhereTheArrayExists)
{
    RotationModule rotation;
    rotation.enabled = true;
    rotation.curve.scalar = 2.0f;
    ParticleArrays particles = MakeMovingParticles({0.1f, 0.9f});
    rotation.Update(particles, 0, 2);
    EXPECT_FALSE(particles.hasRotationSpeed);
    // Update has to notice the missing array and neither write to it nor create it.
    EXPECT_EQ(particles.rotationSpeed.Size(), 0u);

    particles.EnableRotationSpeed();
    rotation.Update(particles, 0, 2);
    // An exact 2 also requires the newly enabled array to start from zero, because the module adds
    // its speed.
    EXPECT_EQ(particles.rotationSpeed[0], 2.0f);
    EXPECT_EQ(particles.rotationSpeed[1], 2.0f);

    // By speed: speed 3 in the range (2, 6) is a quarter of the way along a curve from 0 to 8.
    RotationBySpeedModule bySpeed;
    SetLinear(bySpeed.curve, 0.0f, 8.0f);
    // (3 - 2) / (6 - 2) = 0.25, and the curve gives 0.25 * 8 = 2 there.
    bySpeed.range = Vector2f(2.0f, 6.0f);
    ParticleArrays moving = MakeMovingParticles({0.5f}, Vector3f(0.0f, 3.0f, 0.0f));
    moving.EnableRotationSpeed();
    bySpeed.Update(moving, 0, 1);
    EXPECT_NEAR(moving.rotationSpeed[0], 2.0f, 1e-4f);
}

TEST(SizeModuleTest, ScalesRenderSizesNeverBelowZero)
{
    struct Case
    {
        const char* what;
        float from, to;   // size curve over the age
        float age;        // share of the life
        float expected;   // render size of a particle of size 1
    };
    // The curve value multiplies the size of 1. The negative case reads -1.5 halfway and must come
    // out as 0, not as a negative size. An age of 1 has to reach the last key, 3.
    const Case cases[] = {
        {"rising", 0.0f, 2.0f, 0.5f, 1.0f},
        {"negative value", -2.0f, -1.0f, 0.5f, 0.0f},
        {"end of life", 1.0f, 3.0f, 1.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SizeModule module;
        SetLinear(module.curve, c.from, c.to);
        const ParticleArrays particles = MakeMovingParticles({c.age});
        // Starts from the stored size, which Evaluate scales in this separate buffer;
        // particles.size has to keep its 1 so that the scaling does not build up from frame to
        // frame.
        std::vector<float> sizes(1, particles.size[0]);
        module.Evaluate(particles, sizes.data(), 0, 1);
        EXPECT_NEAR(sizes[0], c.expected, 1e-4f) << c.what;
        EXPECT_EQ(particles.size[0], 1.0f) << c.what;
    }
}

TEST(SizeModuleTest, ASpeedOutsideTheRangeUsesTheCurveEnds)
{
    SizeBySpeedModule module;
    SetLinear(module.curve, 1.0f, 3.0f);
    module.range = Vector2f(0.0f, 1.0f);
    ParticleArrays particles = MakeMovingParticles({0.5f, 0.5f}, Vector3f(0.0f, 0.0f, 0.0f));
    // Speed 50 lies far above the range's upper end of 1. The position on the curve has to be
    // limited to 1, or the line would be read far past its last key.
    particles.velocity[1] = Vector3f(0.0f, 0.0f, 50.0f);
    std::vector<float> sizes(2, 1.0f);
    module.Evaluate(particles, sizes.data(), 0, 2);
    EXPECT_NEAR(sizes[0], 1.0f, 1e-5f); // at rest: t = 0
    EXPECT_NEAR(sizes[1], 3.0f, 1e-5f); // above range.y: t = 1
}

TEST(SizeModuleTest, AZeroStartLifetimeCountsAsTheEndOfLife)
{
    SizeModule size;
    SetLinear(size.curve, 1.0f, 3.0f);
    // A curve that the polynomial form cannot take is searched by time: 0 / 0 must not reach it.
    size.curve.maxCurve = particletest::MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(0.25f, 1.0f, 0.0f, 0.0f),
                                                   Keyframe(0.5f, 2.0f, 0.0f, 0.0f), Keyframe(0.75f, 2.0f, 0.0f, 0.0f),
                                                   Keyframe(1.0f, 3.0f, 0.0f, 0.0f)});
    // Needed after replacing maxCurve, since SetLinear built the polynomials from the earlier
    // keys. Five keys make four segments, so the build must leave isOptimized false.
    size.curve.BuildOptimizedCurves();
    ASSERT_FALSE(size.curve.isOptimized);
    ParticleArrays particles = MakeMovingParticles({0.0f});
    particles.startLifetime[0] = 0.0f;
    particles.remainingLifetime[0] = 0.0f;
    std::vector<float> sizes(1, 1.0f);
    size.Evaluate(particles, sizes.data(), 0, 1);
    // The last key's value of 3, as for a particle at the very end of its life.
    EXPECT_NEAR(sizes[0], 3.0f, 1e-5f);
}

// The two modules repair a reversed range from different ends. Size keeps the upper end and lowers
// x to 2 - 0.001; rotation keeps the lower end and raises y to 5 + 0.001. The gap keeps the
// division by the range's width away from zero.
TEST(SizeModuleTest, SpeedRangesKeepAtLeastAThousandthAfterLoading)
{
    SizeBySpeedModule size;
    size.range = Vector2f(5.0f, 2.0f);
    size.CheckConsistency();
    EXPECT_NEAR(size.range.x, 1.999f, 1e-6f);
    EXPECT_EQ(size.range.y, 2.0f);
    RotationBySpeedModule rotation;
    rotation.range = Vector2f(5.0f, 2.0f);
    rotation.CheckConsistency();
    EXPECT_EQ(rotation.range.x, 5.0f);
    EXPECT_NEAR(rotation.range.y, 5.001f, 1e-6f);
}

TEST(ClampVelocityModuleTest, PullsSpeedTowardsTheLimit)
{
    struct Case
    {
        const char* what;
        bool separateAxis;
        float dampen;
        Vector3f velocity, stepVelocity;
        int steps;
        Vector3f expected; // velocity afterwards
    };
    // The limit applies to velocity plus stepVelocity: 9 + 1 is cut to 5, and taking the step's 1
    // off again leaves 4. Each step removes the dampen share of the excess, so 10 goes to 7.5 and
    // then to 6.25. With separate axes the magnitude of 5 is not used; each axis has its own limit
    // of 1, and the sign is kept, so -3 becomes -1.
    const Case cases[] = {
        {"magnitude, dampen 1", false, 1.0f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1, Vector3f(5.0f, 0.0f, 0.0f)},
        {"dampen 0.5, one step", false, 0.5f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1, Vector3f(7.5f, 0.0f, 0.0f)},
        {"dampen 0.5, two steps", false, 0.5f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 2, Vector3f(6.25f, 0.0f, 0.0f)},
        {"at the limit", false, 1.0f, Vector3f(0.0f, 3.0f, 4.0f), Vector3f(0.0f, 0.0f, 0.0f), 1, Vector3f(0.0f, 3.0f, 4.0f)},
        {"step velocity kept", false, 1.0f, Vector3f(9.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1, Vector3f(4.0f, 0.0f, 0.0f)},
        {"at rest", false, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1e-6f, 0.0f), 1, Vector3f(0.0f, -1e-6f, 0.0f)},
        {"separate axes", true, 1.0f, Vector3f(-3.0f, 0.5f, 2.0f), Vector3f(0.0f, 0.0f, 0.0f), 1, Vector3f(-1.0f, 0.5f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.magnitude.scalar = 5.0f;
        module.separateAxis = c.separateAxis;
        module.dampen = c.dampen;
        ParticleSystemSettings settings;
        ParticleSystemRuntimeState state;
        ParticleArrays particles = MakeMovingParticles({0.5f}, c.velocity);
        // Set by hand in place of what an earlier module would have added during the step.
        particles.stepVelocity[0] = c.stepVelocity;
        for (int k = 0; k < c.steps; ++k)
            module.Update(settings, state, particles, 0, 1);
        ExpectVector(particles.velocity[0], c.expected, 1e-5f, c.what);
        // Compared exactly: the module may read stepVelocity but must not change it.
        ExpectVector(particles.stepVelocity[0], c.stepVelocity, 0.0f, c.what);
    }
}

TEST(ClampVelocityModuleTest, NegativeLimitsReverseAndWorldAxesFollowTheWorld)
{
    ClampVelocityModule module;
    module.separateAxis = true;
    // A limit below zero turns the particle round: a speed of 3 against a limit of -1 ends at -1.
    // The speeds of 0.5 on y and z are within their limits and stay.
    SetLinear(module.x, -1.0f, -1.0f);
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays particles = MakeMovingParticles({0.5f}, Vector3f(3.0f, 0.5f, 0.5f));
    module.Update(settings, state, particles, 0, 1);
    ExpectVector(particles.velocity[0], Vector3f(-1.0f, 0.5f, 0.5f), 1e-5f, "reversed x");

    // Local particles, world limits: a world x limit of 1 on a system turned a quarter about y limits
    // the particles' local z.
    module.x = MinMaxCurve();
    module.x.scalar = 1.0f;
    // Far above any speed here, so that y and z do not take part and the world x limit acts alone.
    module.y.scalar = 100.0f;
    module.z.scalar = 100.0f;
    module.inWorldSpace = true;
    state.localToWorld = QuarterTurnAboutY();
    particles = MakeMovingParticles({0.5f}, Vector3f(0.0f, 0.0f, 4.0f)); // world (4, 0, 0)
    module.Update(settings, state, particles, 0, 1);
    // Local (0, 0, 4) is world (4, 0, 0), which is cut to (1, 0, 0) and turned back to local (0,
    // 0, 1).
    ExpectVector(particles.velocity[0], Vector3f(0.0f, 0.0f, 1.0f), 1e-5f, "world limit");
}

TEST(ClampVelocityModuleTest, LoadedValuesAreClamped)
{
    ClampVelocityModule module;
    module.dampen = 1.5f;
    module.x.scalar = -1.0f;
    module.magnitude.scalar = -3.0f;
    // dampen is brought down to 1, the share at which the whole excess goes in one step, and the
    // two negative scalars are raised to 0.
    module.CheckConsistency();
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.x.scalar, 0.0f);
    EXPECT_EQ(module.magnitude.scalar, 0.0f);
}

TEST(ForceModuleTest, AddsForceTimesTheStep)
{
    ForceModule force;
    force.x.scalar = 0.0f;
    force.y.scalar = -9.8f;
    force.z.scalar = 0.0f;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays particles = MakeMovingParticles({0.1f, 0.6f});
    for (int step = 1; step <= 3; ++step)
    {
        // The force does not depend on age, so both particles gain -9.8 * 0.1 = -0.98 per step and
        // the steps add up.
        force.Update(settings, state, particles, 0, 2, 0.1f);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(particles.velocity[i].y, -0.98f * static_cast<float>(step), 1e-5f);
            ExpectVector(particles.stepVelocity[i], Vector3f(0.0f, 0.0f, 0.0f), 0.0f, "step velocity untouched");
        }
    }
}

TEST(ForceModuleTest, AWorldForceKeepsItsWorldDirectionOnATurnedSystem)
{
    struct Case
    {
        const char* what;
        bool moduleInWorld, moveWithTransform;
        Vector3f expected;
    };
    // The push is 10 * 0.1 = 1, so the expected vectors show directly which axis it ended on. Only
    // the turn may apply: with the matrix's translation of 5 included, x would not be 0.
    const Case cases[] = {
        {"world force, local particles", true, true, Vector3f(0.0f, 0.0f, 1.0f)},  // world +x is local +z
        {"local force, world particles", false, false, Vector3f(0.0f, 0.0f, -1.0f)}, // local +x is world -z
        {"same space", true, false, Vector3f(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ForceModule force;
        force.x.scalar = 10.0f;
        force.y.scalar = 0.0f;
        force.z.scalar = 0.0f;
        force.inWorldSpace = c.moduleInWorld;
        ParticleSystemSettings settings;
        settings.moveWithTransform = c.moveWithTransform;
        ParticleSystemRuntimeState state;
        state.localToWorld = QuarterTurnAboutY();
        ParticleArrays particles = MakeMovingParticles({0.5f});
        force.Update(settings, state, particles, 0, 1, 0.1f);
        ExpectVector(particles.velocity[0], c.expected, 1e-5f, c.what);
    }
}

TEST(ForceModuleTest, MixedAxisStatesFollowTheUpperCurves)
{
    ForceModule force;
    // x would range from -2 to 2 on its own. Because the y axis is a plain curve, x takes its
    // upper curve, 1 * 2, for all the particles whatever their seeds.
    force.x.minMaxState = kMinMaxCurveTwoCurves;
    force.x.scalar = 2.0f;
    force.x.maxCurve = particletest::MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    force.x.minCurve = particletest::MakeCurve({Keyframe(0.0f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, -1.0f, 0.0f, 0.0f)});
    force.x.BuildOptimizedCurves();
    SetLinear(force.y, 0.0f, 4.0f);
    force.z.scalar = 3.0f; // Scalar: its upper curve (1 everywhere) times the scalar
    force.z.BuildOptimizedCurves();
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    ParticleArrays particles = MakeMovingParticles({0.5f, 0.5f, 0.5f});
    force.Update(settings, state, particles, 0, 3, 1.0f);
    for (size_t i = 0; i < 3; ++i)
        ExpectVector(particles.velocity[i], Vector3f(2.0f, 2.0f, 3.0f), 1e-4f, "no randomness");
}

TEST(ForceModuleTest, RandomisedPerFrameForcesChangeBetweenFrames)
{
    ForceModule force;
    force.randomizePerFrame = true;
    SetTwoScalars(force.x, 0.0f, 10.0f);
    force.y.scalar = 0.0f;
    force.z.scalar = 0.0f;
    // State and module live outside the loop and carry on from frame to frame, while the particle
    // is made afresh with the same seed and age. Any difference between the pushes must therefore
    // come from the per-frame draw.
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    std::vector<float> pushes;
    for (int frame = 0; frame < 4; ++frame)
    {
        ParticleArrays particles = MakeMovingParticles({0.5f});
        force.Update(settings, state, particles, 0, 1, 1.0f);
        EXPECT_GE(particles.velocity[0].x, 0.0f);
        EXPECT_LE(particles.velocity[0].x, 10.0f);
        pushes.push_back(particles.velocity[0].x);
    }
    // Only asks that the four pushes are not all the same, since two draws may happen to agree.
    EXPECT_FALSE(pushes[0] == pushes[1] && pushes[1] == pushes[2] && pushes[2] == pushes[3]);
}

TEST(ExternalForcesModuleTest, WindSamplesPushParticles)
{
    struct Case
    {
        const char* what;
        WindZoneSample sample;
        Vector3f particle;
        Vector3f expected; // velocity change over dt 0.5 with multiplier 2
    };
    // The multiplier of 2 and the step of 0.5 cancel, so the expected values are the raw push. A
    // spherical zone pulls towards its centre with 1 - (distance / radius)^2: at 2.5 of 5 that is
    // 0.75, and at the radius it is 0. Radius 0 must not let 0 / 0 through. A directional zone
    // ignores position and radius and keeps the direction's length: 2 * 1.5 = 3.
    const Case cases[] = {
        {"spherical, halfway", {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 5.0f, 1.0f},
         Vector3f(2.5f, 0.0f, 0.0f), Vector3f(-0.75f, 0.0f, 0.0f)},
        {"spherical, at the radius", {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 5.0f, 1.0f},
         Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {"spherical, radius 0", {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 0.0f, 1.0f},
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {"directional, scaled by 2 along z", {Vector3f(9.0f, 9.0f, 9.0f), Vector3f(0.0f, 0.0f, 2.0f), 0, 1.0f, 1.5f},
         Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 3.0f)},
        {"unknown mode", {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 7, 5.0f, 1.0f},
         Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ExternalForcesModule module;
        module.multiplier = 2.0f;
        ParticleSystemSettings settings;
        // World particles, so the samples' positions and directions apply without conversion.
        settings.moveWithTransform = false;
        ParticleSystemRuntimeState state;
        state.windZoneSamples.PushBack(c.sample);
        // Wide enough to touch the spherical zones, so the rejection by bounds, tested separately
        // below, does not interfere.
        state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
        state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
        ParticleArrays particles = MakeMovingParticles({0.5f});
        particles.position[0] = c.particle;
        module.Update(settings, state, particles, 0, 1, 0.5f);
        ExpectVector(particles.velocity[0], c.expected, 1e-5f, c.what);
    }
}

TEST(ExternalForcesModuleTest, ASphericalZoneAwayFromTheBoundsTouchesNothing)
{
    ExternalForcesModule module;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    // Local particles: the zone's world position is taken into the system's space first.
    state.localToWorld.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    // The inverse is filled in too: it takes the zone from world x = 103 to local x = 3.
    Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
    state.windZoneSamples.PushBack(WindZoneSample{Vector3f(103.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 5.0f, 1.0f});
    state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    state.boundsMax = Vector3f(1.0f, 1.0f, 1.0f);
    ParticleArrays particles = MakeMovingParticles({0.5f});
    module.Update(settings, state, particles, 0, 1, 1.0f);
    // The particle at the origin is 3 from the centre of a zone with radius 5. The push is
    // positive because the centre lies on its +x side.
    EXPECT_NEAR(particles.velocity[0].x, 1.0f - 9.0f / 25.0f, 1e-5f);

    // The zone reaches from -2 to 8 in local x, so a box ending at -20 does not touch it. Without
    // the rejection the particle, 1 away from the centre, would gain 1 - 1 / 25 = 0.96.
    state.boundsMin = Vector3f(-30.0f, -1.0f, -1.0f);
    state.boundsMax = Vector3f(-20.0f, 1.0f, 1.0f);
    particles = MakeMovingParticles({0.5f});
    particles.position[0] = Vector3f(2.0f, 0.0f, 0.0f); // inside the radius, but the bounds say otherwise
    module.Update(settings, state, particles, 0, 1, 1.0f);
    ExpectVector(particles.velocity[0], Vector3f(0.0f, 0.0f, 0.0f), 0.0f, "rejected by the bounds");
}
