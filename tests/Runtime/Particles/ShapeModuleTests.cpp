/*
 * Checks where ShapeModule puts particles, which way it sends them and how large a bounding box it
 * reports. Shape fills kSamples particles with one known state, runs Start and returns them, so a
 * test sets the module's fields, calls it and looks at positions and velocities. Random placement
 * is judged in two ways: each examined sample must lie within the shape's limits, and the share
 * falling in a known part must match that part's volume or area. PlaceParticle, SampleMesh and
 * GetBoundsContribution are also called directly, with inputs that have exact answers.
 */
#include "Runtime/Particles/ShapeModule.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Large enough for the statistical checks: a true share of 0.125 has a standard error of about
// 0.005 over 4000 samples, so a tolerance of 0.025 is nearly five times that. Fewer samples would
// need wider tolerances.
constexpr size_t kSamples = 4000;

// kSamples particles at the origin moving along +z at speed 2, shaped by module.
ParticleArrays Shape(ShapeModule& module, bool withAxes = false)
{
    ParticleArrays particles;
    if (withAxes)
        particles.EnableRotationAxis();
    particles.SetParticleCount(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
    {
        // The shape's offset is judged from the origin, and the incoming speed of 2 has to survive
        // while the shape changes the direction.
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 2.0f);
        particles.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    Matrix4x4f emitter;
    emitter.SetIdentity();
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    module.Start(settings, state, particles, emitter, 0, 0.0f);
    return particles;
}
}

TEST(ShapeModuleTest, SphereSamplesFillTheVolumeEvenly)
{
    ShapeModule module;
    module.type = kShapeSphereVolume;
    module.radius = 2.0f;
    const ParticleArrays particles = Shape(module);
    size_t inner = 0, upper = 0;
    for (size_t i = 0; i < kSamples; ++i)
    {
        const float distance = Magnitude(particles.position[i]);
        ASSERT_LE(distance, 2.0f + 1e-4f);
        // Half the radius holds (1 / 2)^3 of the volume. Samples spaced evenly along the radius
        // would put half of them here instead.
        inner += distance < 1.0f ? 1 : 0; // 1/8 of the volume
        upper += particles.position[i].z > 0.0f ? 1 : 0;
        // Emitted outwards at the speed it had.
        if (distance > 1e-3f)
        {
            // The velocity's component along the outward direction has to be the whole speed of 2.
            // Close to the centre that direction is poorly defined and the division unstable,
            // hence the guard.
            EXPECT_NEAR(Dot(particles.velocity[i], particles.position[i]) / distance, 2.0f, 1e-3f);
        }
    }
    EXPECT_NEAR(inner / double(kSamples), 0.125, 0.025);
    EXPECT_NEAR(upper / double(kSamples), 0.5, 0.04);

    // The radius of 2 carries over from the sphere; now each sample has to lie on the surface and
    // on the +z side.
    module.type = kShapeHemisphereSurface;
    const ParticleArrays surface = Shape(module);
    for (size_t i = 0; i < kSamples; ++i)
    {
        EXPECT_NEAR(Magnitude(surface.position[i]), 2.0f, 1e-4f);
        EXPECT_GE(surface.position[i].z, 0.0f);
    }
}

TEST(ShapeModuleTest, ConeAndBoxDirections)
{
    ShapeModule module;
    module.type = kShapeConeBase;
    // With no opening angle the particles leave straight along +z, from a base disc that lies in
    // the plane z = 0.
    module.angle = 0.0f;
    module.radius = 3.0f;
    ParticleArrays particles = Shape(module);
    size_t innerHalf = 0;
    for (size_t i = 0; i < kSamples; ++i)
    {
        EXPECT_NEAR(particles.velocity[i].z, 2.0f, 1e-5f);
        EXPECT_EQ(particles.position[i].z, 0.0f);
        const float rr = std::hypot(particles.position[i].x, particles.position[i].y);
        ASSERT_LE(rr, 3.0f + 1e-4f);
        // (1.5 / 3)^2 = 0.25, so a share near a quarter means that the disc is filled evenly by
        // area.
        innerHalf += rr < 1.5f ? 1 : 0; // a quarter of the disc's area
    }
    EXPECT_NEAR(innerHalf / double(kSamples), 0.25, 0.03);

    // At 90 degrees the cone is opened flat, and the edge variant starts on the rim instead of
    // inside the disc.
    module.angle = 90.0f;
    module.type = kShapeConeBaseEdge;
    particles = Shape(module);
    for (size_t i = 0; i < kSamples; i += 97)
    {
        EXPECT_NEAR(std::hypot(particles.position[i].x, particles.position[i].y), 3.0f, 1e-4f);
        EXPECT_NEAR(particles.velocity[i].z, 0.0f, 1e-5f); // in the base plane
    }

    module.type = kShapeConeVolume;
    module.angle = 30.0f;
    module.length = 4.0f;
    particles = Shape(module);
    for (size_t i = 0; i < kSamples; i += 37)
    {
        EXPECT_GE(particles.position[i].z, 0.0f);
        // Near the axis the unit direction is almost +z, so points reach up to the full length.
        EXPECT_LE(particles.position[i].z, 4.0f + 1e-4f);
    }
    // Starts as an empty box at the origin. The two zeros passed at the end leave out travel, so
    // the box covers the spawn volume alone.
    ShapeBounds bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    module.GetBoundsContribution(bounds, Vector3f(1, 1, 1), 0.0f, 0.0f);
    for (size_t i = 0; i < kSamples; ++i)
        ASSERT_LE(particles.position[i].z, bounds.max.z + 1e-4f);

    // Surface samples leave along the side: the box reaches exactly L cos(angle) along +z.
    module.type = kShapeConeSurface;
    particles = Shape(module);
    ShapeBounds surfaceBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    module.GetBoundsContribution(surfaceBounds, Vector3f(1, 1, 1), 0.0f, 0.0f);
    // 4 * cos(30 degrees) is about 3.464, short of the 4 that the volume variant may reach.
    EXPECT_NEAR(surfaceBounds.max.z, 4.0f * std::cos(30.0f / 180.0f * 3.14159265f), 1e-4f);
    for (size_t i = 0; i < kSamples; ++i)
        ASSERT_LE(particles.position[i].z, surfaceBounds.max.z + 1e-4f);

    module.type = kShapeBoxVolume;
    module.boxX = 2.0f;
    module.boxY = 0.0f;
    particles = Shape(module);
    // Started at the opposite ends of the expected range so that the first sample replaces both.
    float lowest = 1.0f, highest = -1.0f;
    for (size_t i = 0; i < kSamples; ++i)
    {
        lowest = std::min(lowest, particles.position[i].x);
        highest = std::max(highest, particles.position[i].x);
        EXPECT_EQ(particles.position[i].y, 0.0f);
        EXPECT_EQ(particles.velocity[i], Vector3f(0.0f, 0.0f, 2.0f));
    }
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    // The range must also be used up to its ends: 4000 even samples all missing the outer fortieth
    // on one side is practically impossible.
    EXPECT_LT(lowest, -0.95f);
    EXPECT_GT(highest, 0.95f);
}

TEST(ShapeModuleTest, PlacementEdgeCases)
{
    // A zero offset and direction gives a zero velocity; a degenerate axis becomes (0, 1, 0).
    ParticleArrays particles;
    // rotationAxis is read below, so the array has to be enabled.
    particles.EnableRotationAxis();
    particles.SetParticleCount(2);
    particles.position[0] = particles.position[1] = Vector3f(0.0f, 0.0f, 0.0f);
    particles.velocity[0] = particles.velocity[1] = Vector3f(0.0f, 0.0f, 3.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleRandom random(1);
    ShapeModule::PlaceParticle(identity, Vector3f(1, 1, 1), particles, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), random, false);
    EXPECT_EQ(particles.velocity[0], Vector3f(0.0f, 0.0f, 0.0f));
    // Only the direction changes against the call above: the speed of 3 is kept and turned to -z,
    // and this direction is the one that yields the fallback axis.
    ShapeModule::PlaceParticle(identity, Vector3f(1, 1, 1), particles, 1, Vector3f(0, 0, 0), Vector3f(0, 0, -1), random, false);
    EXPECT_EQ(particles.rotationAxis[1], Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(particles.velocity[1], Vector3f(0.0f, 0.0f, -3.0f));

    // A mesh shape without a mesh leaves the particles as they were.
    ShapeModule module;
    module.type = kShapeMesh;
    const ParticleArrays untouched = Shape(module);
    // Particle 5 stands for the rest; these are the values Shape wrote before Start.
    EXPECT_EQ(untouched.position[5], Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(untouched.velocity[5], Vector3f(0.0f, 0.0f, 2.0f));
}

TEST(ShapeModuleTest, MeshSamplingFavoursLargeTriangles)
{
    // Two triangles in the z = 0 plane, areas 3 and 1 (sorted largest first).
    std::vector<ShapeVertex> vertices(6);
    // The areas are 3 * 2 / 2 and 2 * 1 / 2. The triangles lie far apart in x, at most 3 against
    // at least 10, so x < 5 tells which one a sample came from.
    vertices[0].position = Vector3f(0, 0, 0); vertices[1].position = Vector3f(3, 0, 0); vertices[2].position = Vector3f(0, 2, 0);
    vertices[3].position = Vector3f(10, 0, 0); vertices[4].position = Vector3f(12, 0, 0); vertices[5].position = Vector3f(10, 1, 0);
    for (ShapeVertex& v : vertices)
        v.normal = Vector3f(0, 0, 1);
    vertices[3].color = vertices[4].color = vertices[5].color = ColorRGBA32(0, 0, 0, 255);
    std::vector<ShapeTriangle> triangles(2);
    triangles[0] = ShapeTriangle{3.0f, {0, 1, 2}};
    triangles[1] = ShapeTriangle{1.0f, {3, 4, 5}};
    ParticleRandom random(7);
    size_t onLarge = 0;
    for (size_t i = 0; i < kSamples; ++i)
    {
        Vector3f offset, normal;
        ColorRGBA32 color;
        // The total area of 4 is passed in, and the larger triangle should get 3 / 4 of the
        // samples. The last argument alternates between sampling the edges and the whole face.
        ShapeModule::SampleMesh(offset, normal, color, vertices.data(), triangles.data(), 2, random, 4.0f, i % 2 == 0);
        const bool large = offset.x < 5.0f;
        onLarge += large ? 1 : 0;
        // Only the small triangle's vertices were set to black, so the colour must come from the
        // same triangle as the offset.
        EXPECT_EQ(color.r, large ? 255 : 0);
        EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
        if (large) // inside the triangle x / 3 + y / 2 <= 1
        {
            EXPECT_LE(offset.x / 3.0f + offset.y / 2.0f, 1.0f + 1e-5f);
        }
        if (large && i % 2 == 0) // on one of its edges
        {
            EXPECT_TRUE(std::fabs(offset.x) < 1e-5f || std::fabs(offset.y) < 1e-5f ||
                        std::fabs(offset.x / 3.0f + offset.y / 2.0f - 1.0f) < 1e-5f);
        }
    }
    EXPECT_NEAR(onLarge / double(kSamples), 0.75, 0.03);
}

TEST(ShapeModuleTest, BoundsCoverShapeAndTravel)
{
    ShapeModule module;
    module.type = kShapeBoxVolume;
    module.boxX = 2.0f;
    ShapeBounds box{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    module.GetBoundsContribution(box, Vector3f(1, 1, 1), 1.0f, 5.0f);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.x, 1.0f);
    // The half depth of 0.5 plus a travel of 1 * 5 gives 5.5. The other sides stay at the box
    // itself.
    EXPECT_EQ(box.max.z, 0.5f + 5.0f); // travels along +z only
    EXPECT_EQ(box.min.z, -0.5f);
}

TEST(ShapeModuleTest, LoadedValuesAreClampedAndRoundTrip)
{
    ShapeModule module;
    module.type = 12;
    module.angle = 120.0f;
    module.radius = 0.0f;
    module.boxY = -3.0f;
    module.randomDirection = true;
    // Written without any clamping, so the bytes hold the raw values. Reading must consume exactly
    // what was written, and the limits are applied by the separate CheckConsistency call on the
    // copy.
    const std::vector<uint8_t> bytes = particletest::WriteToBytes(module);
    ShapeModule copy;
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    EXPECT_TRUE(copy.randomDirection);
    copy.CheckConsistency();
    EXPECT_EQ(copy.type, kShapeConeSurface);
    EXPECT_EQ(copy.angle, 90.0f);
    EXPECT_EQ(copy.radius, 0.01f);
    EXPECT_EQ(copy.boxY, 0.0f);
}
