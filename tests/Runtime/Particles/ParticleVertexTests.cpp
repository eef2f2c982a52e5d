/*
 * Checks the corner positions, texture coordinates, normals and colours that WriteParticleQuads
 * produces for a single particle. OneParticle owns the one-element arrays and hands its own colour
 * and size to the writer; a test prepares ParticleQuadParameters, sometimes changes a field
 * afterwards, calls Write and compares the four returned vertices with values worked out by hand.
 * Both matrices given to Prepare are the identity, so the particle's position and the expected
 * corners share one space. In that space the viewer looks down -z and the particle, placed at (0,
 * 0, -5), lies straight ahead.
 */
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleVertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// One particle at the position with the size, rotation and velocity.
struct OneParticle
{
    ParticleArrays particles;
    ColorRGBA32 color{10, 20, 30, 255};
    // Held beside the arrays because the writer takes colour and size through separate pointers;
    // the constructor puts the same value into particles.size.
    float size;

    OneParticle(const Vector3f& position, float particleSize, float rotation = 0.0f,
                const Vector3f& velocity = Vector3f(0.0f, 0.0f, 0.0f))
        : size(particleSize)
    {
        particles.SetParticleCount(1);
        particles.position[0] = position;
        particles.velocity[0] = velocity;
        particles.stepVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[0] = rotation;
        particles.size[0] = particleSize;
    }

    // Writes the particle range 0 to 1, which needs exactly four vertices. A null sheet means no
    // sheet position is supplied; otherwise it points to one float, the position of particle 0.
    std::vector<ParticleQuadVertex> Write(const ParticleQuadParameters& parameters, const float* sheet = nullptr)
    {
        std::vector<ParticleQuadVertex> out(4);
        WriteParticleQuads(parameters, particles, &color, &size, sheet, 0, 1, out.data());
        return out;
    }
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
}

TEST(ParticleVertexTest, QuadCornersOfEachMode)
{
    // Corners run top left, top right, bottom right, bottom left for the unturned billboard. Size
    // 2 puts them 1 from the centre on each axis, and a quarter turn takes corner 0 from (-1, 1)
    // to (1, 1), clockwise as the viewer sees it.
    struct Case
    {
        const char* what;
        int mode;
        float rotation;
        Vector3f corners[4];
    };
    // The horizontal and vertical corners are r away on two axes, so their distance from the
    // centre is sqrt(r * r + r * r) = 1, while a billboard corner of the same size is about 1.414
    // away.
    const float r = 0.70710677f;
    const Case cases[] = {
        {"billboard", kParticleRenderBillboard, 0.0f,
         {Vector3f(-1, 1, -5), Vector3f(1, 1, -5), Vector3f(1, -1, -5), Vector3f(-1, -1, -5)}},
        {"billboard turned a quarter", kParticleRenderBillboard, 1.5707964f,
         {Vector3f(1, 1, -5), Vector3f(1, -1, -5), Vector3f(-1, -1, -5), Vector3f(-1, 1, -5)}},
        {"stretched at rest: a segment through the centre", kParticleRenderStretched, 0.0f,
         {Vector3f(1, 0, -5), Vector3f(1, 0, -5), Vector3f(-1, 0, -5), Vector3f(-1, 0, -5)}},
        {"horizontal: flat on the ground, corners 1 from the centre", kParticleRenderHorizontal, 0.0f,
         {Vector3f(-r, 0, -5 + r), Vector3f(r, 0, -5 + r), Vector3f(r, 0, -5 - r), Vector3f(-r, 0, -5 - r)}},
        {"vertical: upright across the view", kParticleRenderVertical, 0.0f,
         {Vector3f(r, r, -5), Vector3f(-r, r, -5), Vector3f(-r, -r, -5), Vector3f(r, -r, -5)}},
    };
    for (const Case& c : cases)
    {
        const ParticleQuadParameters parameters =
            ParticleQuadParameters::Prepare(c.mode, Identity(), Identity(), 1.0f, 1, 1);
        OneParticle particle(Vector3f(0.0f, 0.0f, -5.0f), 2.0f, c.rotation);
        const std::vector<ParticleQuadVertex> quad = particle.Write(parameters);
        for (int k = 0; k < 4; ++k)
        {
            ExpectVector(quad[k].position, c.corners[k], std::string(c.what) + " corner " + std::to_string(k));
            EXPECT_EQ(quad[k].color, particle.color);
        }
        // The whole texture: corners (0, 1), (1, 1), (1, 0), (0, 0).
        EXPECT_EQ(quad[0].uv[0], 0.0f);
        EXPECT_EQ(quad[0].uv[1], 1.0f);
        // Corners 0 and 2 are diagonal opposites, so the two together fix both ends of u and of v.
        EXPECT_EQ(quad[2].uv[0], 1.0f);
        EXPECT_EQ(quad[2].uv[1], 0.0f);
    }
}

TEST(ParticleVertexTest, StretchedQuadsRunFromTheHeadBackAlongTheVelocity)
{
    ParticleQuadParameters parameters =
        ParticleQuadParameters::Prepare(kParticleRenderStretched, Identity(), Identity(), 1.0f, 1, 1);
    // The stretch factors are not arguments of Prepare and are set after it. With lengthScale 0
    // the quad's length comes from the velocity alone.
    parameters.velocityScale = 0.5f;
    parameters.lengthScale = 0.0f;
    OneParticle particle(Vector3f(0.0f, 0.0f, -5.0f), 2.0f, 0.0f, Vector3f(0.0f, 4.0f, 0.0f));
    const std::vector<ParticleQuadVertex> quad = particle.Write(parameters);
    // The tail lies 0.5 * 4 below the head; the sides are 1 to either side across the motion.
    EXPECT_NEAR(quad[0].position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(quad[1].position.y, -2.0f, 1e-5f);
    // The absolute difference leaves open which side corner 0 is on; only the width, equal to the
    // size of 2, matters here.
    EXPECT_NEAR(std::fabs(quad[0].position.x - quad[3].position.x), 2.0f, 1e-5f);
}

TEST(ParticleVertexTest, SheetCellsAndTheNextFrame)
{
    const ParticleQuadParameters parameters =
        ParticleQuadParameters::Prepare(kParticleRenderBillboard, Identity(), Identity(), 1.0f, 4, 2);
    OneParticle particle(Vector3f(0.0f, 0.0f, -5.0f), 2.0f);
    // Position 0.5 of a 4 x 2 sheet is frame 4: the second row's first cell.
    const float half = 0.5f;
    std::vector<ParticleQuadVertex> quad = particle.Write(parameters, &half);
    EXPECT_EQ(quad[0].uv[0], 0.0f);
    EXPECT_EQ(quad[1].uv[0], 0.25f);
    // Rows count down from the top while v grows upwards, so the second of two rows spans v from 0
    // to 0.5.
    EXPECT_EQ(quad[2].uv[1], 0.0f);
    EXPECT_EQ(quad[0].uv[1], 0.5f);
    EXPECT_EQ(quad[0].tangent[0], 0.25f); // frame 5
    EXPECT_EQ(quad[1].tangent[0], 0.5f);
    // The tangent carries the next frame's coordinates and, at index 2, the blend towards it: 0.5
    // * 8 cells is exactly 4, so the fraction is 0.
    EXPECT_EQ(quad[0].tangent[2], 0.0f);
    // Between frames: the fraction; positions beyond the sheet stay on its last cell.
    const float between = 0.5625f; // frame 4.5
    quad = particle.Write(parameters, &between);
    EXPECT_NEAR(quad[0].tangent[2], 0.5f, 1e-5f);
    // Held at frame 7, which is column 3 of the lower row: u starts at 3 / 4 and the bottom edge
    // is v = 0.
    const float beyond = 7.0f;
    quad = particle.Write(parameters, &beyond);
    EXPECT_EQ(quad[0].uv[0], 0.75f);
    EXPECT_EQ(quad[2].uv[1], 0.0f);
    // Negative, NaN and infinite positions must all land on the first cell, whose top left corner
    // is (0, 1). NaN fails every ordered comparison, so a clamp has to be written with that in
    // mind.
    for (float broken : {-3.0f, NAN, -INFINITY})
    {
        quad = particle.Write(parameters, &broken);
        EXPECT_EQ(quad[0].uv[0], 0.0f) << broken;
        EXPECT_EQ(quad[0].uv[1], 1.0f) << broken;
    }

    // A sheet of 10^10 cells is counted without overflowing.
    const ParticleQuadParameters huge =
        ParticleQuadParameters::Prepare(kParticleRenderBillboard, Identity(), Identity(), 1.0f, 100000, 100000);
    quad = particle.Write(huge, &half);
    EXPECT_TRUE(std::isfinite(quad[0].uv[0]) && std::isfinite(quad[0].uv[1]));
    // Frame 5 * 10^9 falls in row 50000 of 100000, which puts the top edge at v = 1 - 0.5. The
    // tolerance is ten rows high.
    EXPECT_NEAR(quad[0].uv[1], 0.5f, 1e-4f);
}

TEST(ParticleVertexTest, NormalsAndTheSizeLimit)
{
    OneParticle particle(Vector3f(0.0f, 0.0f, -5.0f), 2.0f);
    // Normal direction 1: every normal faces the viewer; 0: out of the centre, diagonally.
    std::vector<ParticleQuadVertex> quad =
        particle.Write(ParticleQuadParameters::Prepare(kParticleRenderBillboard, Identity(), Identity(), 1.0f, 1, 1));
    for (int k = 0; k < 4; ++k)
        ExpectVector(quad[k].normal, Vector3f(0.0f, 0.0f, 1.0f), "facing");
    quad = particle.Write(ParticleQuadParameters::Prepare(kParticleRenderBillboard, Identity(), Identity(), 0.0f, 1, 1));
    // Corner 0 is offset by (-1, 1) from the centre; scaled to unit length that is (-0.707,
    // 0.707).
    ExpectVector(quad[0].normal, Vector3f(-0.70710677f, 0.70710677f, 0.0f), "out of the centre");
    ExpectVector(quad[2].normal, Vector3f(0.70710677f, -0.70710677f, 0.0f), "out of the centre");
    // Horizontal quads face up.
    quad = particle.Write(ParticleQuadParameters::Prepare(kParticleRenderHorizontal, Identity(), Identity(), 1.0f, 1, 1));
    ExpectVector(quad[0].normal, Vector3f(0.0f, 1.0f, 0.0f), "horizontal");

    ParticleQuadParameters limited =
        ParticleQuadParameters::Prepare(kParticleRenderBillboard, Identity(), Identity(), 1.0f, 1, 1);
    // Set after Prepare as well. The particle of size 2 is cut down to 1, so corner 1 lies 0.5
    // from the centre on each axis.
    limited.sizeLimitIntercept = 1.0f;
    quad = particle.Write(limited);
    ExpectVector(quad[1].position, Vector3f(0.5f, 0.5f, -5.0f), "limited to size 1");
}
