/*
 * Exercises the legacy particle renderer from particle data to vertices, bounds, scene membership
 * and stored bytes, and ends with the local bounds query and the Pipeline component. The drawing
 * tests place particles in an emitter by hand, render through the recording device and compare the
 * vertices read back, four per particle. The visibility tests let the emitter run instead: Step
 * first, then Renderer::UpdateAllSceneBounds, which adds the renderer to the scene or takes it
 * out. The camera is one static object shared by the tests; SetUp resets it, and a test must
 * change it before the draw that is meant to see the change.
 */
#include "tests/Runtime/Particles/LegacyParticleTestSupport.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using legacytest::ChunkQuads;
using legacytest::LegacyParticleTest;
using legacytest::TestCamera;

// Adds to the base fixture an effect with hand-placed particles and a draw that returns its
// vertices, so expected corners can be written as plain numbers with no emission involved.
class LegacyRendererTest : public LegacyParticleTest
{
protected:
    // The base SetUp has to run first: it assigns a default camera to TestCamera(), which would
    // wipe out the values set here.
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        // A wide view: no size cap unless a test sets one.
        TestCamera().farPlaneWorldWidth = 1e6f;
        // The size cap tests rely on this distance: the cap at a given depth is 0.25 x far plane
        // width x depth / 100.
        TestCamera().farClip = 100.0f;
    }
    // An effect whose particles are given, not emitted, with its renderer.
    GameObject& Effect(std::initializer_list<Particle> particles)
    {
        // The renderer draws what the emitter on the same game object holds, so both components
        // are needed.
        GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleRenderer::kClassID});
        auto& emitter = Get<EllipsoidParticleEmitter>(effect);
        // With emission off, the list assigned next stays exactly as given; it replaces whatever
        // the emitter held.
        emitter.SetEmit(false);
        emitter.GetParticles() = particles;
        return effect;
    }
    // Renders once and returns the vertices of that draw. Particle k owns vertices 4k to 4k + 3,
    // in the order top left, top right, bottom right, bottom left for an unrotated camera-facing
    // quad.
    std::vector<LegacyParticleVertex> Draw(GameObject& effect)
    {
        // Calls recorded earlier, by the test's own setup or a previous draw, must not mix with
        // those a test inspects after this draw.
        device.ClearCalls();
        Get<ParticleRenderer>(effect).Render(0, Channels({{kChannelVertex, kVertexCompVertex}}));
        return ChunkQuads(device);
    }
    // Builds a particle at the very start of its life. The fields not set here, rotation among
    // them, are zero through the value initialisation.
    static Particle At(const Vector3f& position, float size = 1.0f, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        Particle p{};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        // Life is measured as energy against startEnergy: equal values mean just born, and a test
        // that lowers energy alone makes the particle older.
        p.energy = 1.0f;
        p.startEnergy = 1.0f;
        p.color = ColorRGBA32(10, 20, 30, 40);
        return p;
    }
};

// Compares corners in order as well as in position, so a quad with the right shape but another
// starting corner or winding fails.
void ExpectCorners(const std::vector<LegacyParticleVertex>& quad, const std::vector<Vector3f>& expected,
                   const char* name)
{
    // Stops before the loop could index past a short quad. The ASSERT leaves this helper but not
    // the calling test, so a caller that goes on to index the quad must check its size again.
    ASSERT_EQ(quad.size(), expected.size()) << name;
    for (size_t k = 0; k < expected.size(); ++k)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR((&quad[k].position.x)[axis], (&expected[k].x)[axis], 1e-4f) << name << " corner " << k;
}

// Frames are numbered row by row from the top left, while v grows upwards. A sheet of a single
// tile or with tile counts below one has no table, and asking for one is no error.
TEST_F(LegacyRendererTest, UVFrameTables)
{
    GameObject& effect = Effect({});
    auto& renderer = Get<ParticleRenderer>(effect);
    renderer.SetUVAnimation(1, 1, 1);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0);
    renderer.SetUVAnimation(4, 2, 1);
    ASSERT_EQ(renderer.GetUVFrameCount(), 8);
    // Frame 0 of a 4 x 2 sheet is 1/4 wide and 1/2 high; being in the top row, its lower edge lies
    // at 1 - 1/2 = 0.5.
    const Rectf& first = renderer.GetUVFrames()[0];
    EXPECT_EQ((std::array<float, 4>{first.x, first.y, first.width, first.height}),
              (std::array<float, 4>{0, 0.5f, 0.25f, 0.5f}));
    // Index 4 is the first frame past a row of four, so it returns to column 0 and drops to the
    // bottom row, y = 0.
    const Rectf& fifth = renderer.GetUVFrames()[4];
    EXPECT_EQ((std::array<float, 4>{fifth.x, fifth.y, fifth.width, fifth.height}),
              (std::array<float, 4>{0, 0, 0.25f, 0.5f}));
    // Zero and negative counts give an empty table silently, unlike the oversized sheet below,
    // which must leave a report.
    renderer.SetUVAnimation(0, -3, 1);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0);
    EXPECT_TRUE(reports.Text().empty());
    // A large sheet keeps all its frames: the last one lies in the last column.
    renderer.SetUVAnimation(300, 300, 1);
    // The last index is 89999 = 299 x 300 + 299, hence column 299 and x = 299/300.
    ASSERT_EQ(renderer.GetUVFrameCount(), 90000);
    EXPECT_FLOAT_EQ(renderer.GetUVFrames()[89999].x, 299.0f / 300.0f);
    EXPECT_TRUE(reports.Text().empty());
    // One from a file that would ask for 2^32 frames cannot be held: an error, and no sheet.
    renderer.SetUVAnimation(65536, 65536, 1);
    // The refused sheet keeps its tile count as set; what is dropped is the frame table, so the
    // count reads 0 and the pointer is null.
    EXPECT_EQ(renderer.GetXTile(), 65536);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
    // The message must name the game object, so that the bad sheet can be traced to its owner.
    EXPECT_NE(reports.Text().find("particle renderer on 'Thing'"), std::string::npos) << reports.Text();
}

// The cap shrinks with the distance in a perspective view but not in an orthographic one. There it
// is 0.25 x 4 = 1 at any depth, giving half sizes of 0.5 at depth 50, where the perspective rule
// would give 0.25.
TEST_F(LegacyRendererTest, CameraFacingQuadsSizesAndTheCap)
{
    struct Case
    {
        const char* name;
        Particle particle;
        bool orthographic;
        float capWidth; // far plane width; the cap is 0.25 of it at the far distance 100
        std::vector<Vector3f> corners;
    };
    Particle turned = At(Vector3f(0, 0, -5));
    // A quarter turn in radians. Positive rotation turns the quad clockwise on screen.
    turned.rotation = 1.5707964f;
    const Case cases[] = {
        {"plain", At(Vector3f(1, 2, -5)), false, 1e6f,
         {Vector3f(0.5f, 2.5f, -5), Vector3f(1.5f, 2.5f, -5), Vector3f(1.5f, 1.5f, -5), Vector3f(0.5f, 1.5f, -5)}},
        // At depth 1 the cap is 0.25 x 4 / 100 = 0.01 wide.
        {"capped", At(Vector3f(0, 0, -1), 10.0f), false, 4.0f,
         {Vector3f(-0.005f, 0.005f, -1), Vector3f(0.005f, 0.005f, -1), Vector3f(0.005f, -0.005f, -1),
          Vector3f(-0.005f, -0.005f, -1)}},
        {"orthographic cap", At(Vector3f(0, 0, -50), 10.0f), true, 4.0f,
         {Vector3f(-0.5f, 0.5f, -50), Vector3f(0.5f, 0.5f, -50), Vector3f(0.5f, -0.5f, -50), Vector3f(-0.5f, -0.5f, -50)}},
        // A quarter turn: the top-left corner goes to the top right.
        {"turned", turned, false, 1e6f,
         {Vector3f(0.5f, 0.5f, -5), Vector3f(0.5f, -0.5f, -5), Vector3f(-0.5f, -0.5f, -5), Vector3f(-0.5f, 0.5f, -5)}},
    };
    for (const Case& c : cases)
    {
        // The camera query copies TestCamera(), so the case's values must be in place before Draw.
        TestCamera().orthographic = c.orthographic;
        TestCamera().farPlaneWorldWidth = c.capWidth;
        GameObject& effect = Effect({c.particle});
        const std::vector<LegacyParticleVertex> quad = Draw(effect);
        ExpectCorners(quad, c.corners, c.name);
        // A wrong vertex count has already been reported by ExpectCorners, which returns here all
        // the same; the guard keeps the indexing below in range.
        if (quad.size() == 4)
        {
            EXPECT_EQ(quad[0].color, ColorRGBA32(10, 20, 30, 40));
            EXPECT_EQ(quad[0].normal, Vector3f(0, 0, 1));
            // The whole texture is used when there is no sheet: v is 1 along the top edge and 0
            // along the bottom.
            EXPECT_EQ((std::array<float, 8>{quad[0].u, quad[0].v, quad[1].u, quad[1].v, quad[2].u, quad[2].v, quad[3].u,
                                            quad[3].v}),
                      (std::array<float, 8>{0, 1, 1, 1, 1, 0, 0, 0}));
        }
        DestroyObjectImmediate(&effect);
    }
}

// Velocity stretch extends the quad ahead of the particle, tail stretch behind it. In both cases
// the stretched length is 2 for a particle of size 1. The tail starts from the bottom corner,
// which keeps the winding the same although the quad extends the other way.
TEST_F(LegacyRendererTest, StretchedFlatAndUnknownModes)
{
    // Changes the camera's forward vector alone. The device's view matrix stays as it was, so the
    // expected corners are still the particles' own coordinates.
    TestCamera().forward = Vector3f(0, -1, 0); // looking straight down
    struct Case
    {
        const char* name;
        // A plain int, so that a value outside the known modes can be given. Mode 7 still writes
        // four vertices, all at the origin; its particle sits at (3, 3, -5) so that zeros cannot
        // come from the position.
        int mode;
        Particle particle;
        std::vector<Vector3f> corners;
    };
    const Case cases[] = {
        // At rest the stretched quad is a vertical segment of the particle's size: no area.
        {"velocity stretch at rest", kParticleVelocityStretch, At(Vector3f(0, 0, -5)),
         {Vector3f(0, 0.5f, -5), Vector3f(0, 0.5f, -5), Vector3f(0, -0.5f, -5), Vector3f(0, -0.5f, -5)}},
        {"velocity stretch", kParticleVelocityStretch, At(Vector3f(0, 0, -5), 1.0f, Vector3f(1, 0, 0)),
         {Vector3f(0, 0.5f, -5), Vector3f(2, 0.5f, -5), Vector3f(2, -0.5f, -5), Vector3f(0, -0.5f, -5)}},
        {"tail stretch", kParticleTailStretch, At(Vector3f(0, 0, -5), 1.0f, Vector3f(1, 0, 0)),
         {Vector3f(0, -0.5f, -5), Vector3f(-2, -0.5f, -5), Vector3f(-2, 0.5f, -5), Vector3f(0, 0.5f, -5)}},
        {"horizontal", kParticleHorizontalQuad, At(Vector3f(0, -2, -5)),
         {Vector3f(-0.5f, -2, -4.5f), Vector3f(0.5f, -2, -4.5f), Vector3f(0.5f, -2, -5.5f), Vector3f(-0.5f, -2, -5.5f)}},
        {"vertical under a camera looking down", kParticleVerticalQuad, At(Vector3f(0, 0, -5)),
         {Vector3f(0, 0.5f, -5), Vector3f(0, 0.5f, -5), Vector3f(0, -0.5f, -5), Vector3f(0, -0.5f, -5)}},
        {"mode 7", 7, At(Vector3f(3, 3, -5)),
         {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}},
    };
    for (const Case& c : cases)
    {
        GameObject& effect = Effect({c.particle});
        Get<ParticleRenderer>(effect).SetStretchMode(c.mode);
        ExpectCorners(Draw(effect), c.corners, c.name);
        DestroyObjectImmediate(&effect);
    }
    // An upright quad for a camera looking along +z spans x.
    TestCamera().forward = Vector3f(0, 0, 1);
    // With the view now level, the upright quad gets back the width it lost when the camera looked
    // straight down, parallel to the quad's vertical axis.
    GameObject& effect = Effect({At(Vector3f(0, 0, -5))});
    Get<ParticleRenderer>(effect).SetStretchMode(kParticleVerticalQuad);
    ExpectCorners(Draw(effect),
                  {Vector3f(-0.5f, 0.5f, -5), Vector3f(0.5f, 0.5f, -5), Vector3f(0.5f, -0.5f, -5),
                   Vector3f(-0.5f, -0.5f, -5)},
                  "vertical");
}

// Sorting works on the emitter's own array, not on a copy, so code that holds a particle index
// across a sorted draw may find another particle there.
TEST_F(LegacyRendererTest, SortedModeReordersTheEmitterBackToFront)
{
    GameObject& effect = Effect({At(Vector3f(0, 0, -1)), At(Vector3f(1, 0, -5)), At(Vector3f(2, 0, -3))});
    Get<ParticleRenderer>(effect).SetStretchMode(kParticleSortedCameraFacing);
    const std::vector<LegacyParticleVertex> quads = Draw(effect);
    const LegacyParticleArray& particles = Get<EllipsoidParticleEmitter>(effect).GetParticles();
    ASSERT_EQ(particles.size(), 3u);
    EXPECT_EQ(particles[0].position.z, -5.0f);
    EXPECT_EQ(particles[1].position.z, -3.0f);
    EXPECT_EQ(particles[2].position.z, -1.0f);
    ASSERT_EQ(quads.size(), 12u);
    EXPECT_EQ(quads[0].position.z, -5.0f);
    // Vertex 8 is the first corner of the third particle, the nearest one, which must be drawn
    // last.
    EXPECT_EQ(quads[8].position.z, -1.0f);
}

TEST_F(LegacyRendererTest, SheetFramesFollowTheLife)
{
    GameObject& effect = Effect({At(Vector3f(0, 0, -5)), At(Vector3f(0, 0, -5))});
    // Half the life is gone: 0.5 x 8 frames x 1 cycle selects frame 4. The first particle is
    // untouched and shows frame 0.
    Get<EllipsoidParticleEmitter>(effect).GetParticles()[1].energy = 0.5f;
    Get<ParticleRenderer>(effect).SetUVAnimation(4, 2, 1);
    const std::vector<LegacyParticleVertex> quads = Draw(effect);
    ASSERT_EQ(quads.size(), 8u);
    // Takes the index of a quad's first vertex, not of the particle: 0 for the first particle, 4
    // for the second.
    auto uvs = [&](int first) {
        std::array<float, 8> out;
        for (int k = 0; k < 4; ++k)
        {
            out[size_t(2 * k)] = quads[size_t(first + k)].u;
            out[size_t(2 * k + 1)] = quads[size_t(first + k)].v;
        }
        return out;
    };
    EXPECT_EQ(uvs(0), (std::array<float, 8>{0, 1, 0.25f, 1, 0.25f, 0.5f, 0, 0.5f})) << "birth: frame 0, top left";
    EXPECT_EQ(uvs(4), (std::array<float, 8>{0, 0.5f, 0.25f, 0.5f, 0.25f, 0, 0, 0})) << "half: frame 4";
}

// The vertices already contain the view transform, so the renderer replaces the view matrix for
// the draw and puts the old one back afterwards. Without that, the view would be applied twice, or
// later draws would use the wrong one.
TEST_F(LegacyRendererTest, DrawsInViewSpaceAndRestoresTheView)
{
    Matrix4x4f view;
    view.SetTR(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1));
    device.SetViewMatrix(view);
    GameObject& effect = Effect({At(Vector3f(1, 0, 0))});
    const std::vector<LegacyParticleVertex> quad = Draw(effect);
    ExpectCorners(quad,
                  {Vector3f(0.5f, 0.5f, -10), Vector3f(1.5f, 0.5f, -10), Vector3f(1.5f, -0.5f, -10),
                   Vector3f(0.5f, -0.5f, -10)},
                  "view space");
    std::vector<std::string> calls;
    for (const RecordingGfxDevice::Call& call : device.GetCalls())
        calls.push_back(call.name);
    const std::vector<std::string> expected = {"DynamicVBO.BeginChunk", "DynamicVBO.EndChunk", "SetViewMatrix",
                                               "SetWorldMatrix", "DynamicVBO.DrawChunk", "SetViewMatrix"};
    // Keeps just the chunk and matrix calls, so other device calls between them do not matter; the
    // order of the kept ones does.
    std::vector<std::string> relevant;
    for (const std::string& name : calls)
        if (name.starts_with("DynamicVBO") || name == "SetViewMatrix" || name == "SetWorldMatrix")
            relevant.push_back(name);
    EXPECT_EQ(relevant, expected);
    // The call list shows that a second SetViewMatrix happened; this shows that it brought back
    // the original translation.
    EXPECT_EQ(device.GetViewMatrix().Get(2, 3), -10.0f);

    // In local simulation the particles follow the emitter's transform.
    Get<EllipsoidParticleEmitter>(effect).SetUseWorldSpace(false);
    // No Step runs here to carry the setting into the frame state, so the test changes both. The
    // particle at local x = 1 then lands at (1, 3, 0) in the world and (1, 3, -10) in view space.
    Get<EllipsoidParticleEmitter>(effect).GetFrameState().useWorldSpace = false;
    effect.GetTransform()->SetPosition(Vector3f(0, 3, 0));
    ExpectCorners(Draw(effect),
                  {Vector3f(0.5f, 3.5f, -10), Vector3f(1.5f, 3.5f, -10), Vector3f(1.5f, 2.5f, -10),
                   Vector3f(0.5f, 2.5f, -10)},
                  "local");

    // Nothing without particles.
    Get<EllipsoidParticleEmitter>(effect).GetParticles().clear();
    // Render is called directly here, without the clearing that Draw does. An empty emitter must
    // cause no device call at all, not even a matrix change.
    device.ClearCalls();
    Get<ParticleRenderer>(effect).Render(0, Channels({}));
    EXPECT_TRUE(device.GetCalls().empty());
}

// Follows one particle of size 2 and speed 10 through its life: the renderer has a scene handle
// while the particle lives and -1 once it is gone.
TEST_F(LegacyRendererTest, BoundsVisibilityAndTails)
{
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID,
                                     ParticleRenderer::kClassID});
    auto& emitter = PointEmitter(effect);
    emitter.SetOneShot(true);
    emitter.SetEmissionRange(1, 1);
    emitter.SetEnergyRange(0.3f, 0.3f);
    emitter.SetSizeRange(2, 2);
    emitter.SetWorldVelocity(Vector3f(10, 0, 0));
    auto& renderer = Get<ParticleRenderer>(effect);
    Step(0.1f);
    Renderer::UpdateAllSceneBounds();
    ASSERT_NE(renderer.GetSceneHandle(), -1) << "visible with particles";
    // The position is read back rather than worked out, so the checks do not depend on how far the
    // first step moved the particle.
    const Vector3f p = emitter.GetParticles()[0].position;
    // Half the diagonal of a square of side 2, about 1.414: enough room for the quad at any
    // rotation.
    const float margin = 2.0f * 0.70710677f;
    AABB bounds = renderer.GetTransformInfo().worldAABB;
    EXPECT_NEAR(bounds.m_Center.x, p.x, 1e-4f);
    EXPECT_NEAR(bounds.m_Extents.x, margin, 1e-4f);

    // Tails reach back by the velocity scale plus the length scale times size over speed: 0.4 s.
    renderer.SetStretchMode(kParticleTailStretch);
    renderer.BoundsChanged();
    bounds = renderer.GetTransformInfo().worldAABB;
    // At speed 10, a reach of 0.4 s is 4 units, added on the side the particle came from; the
    // front edge keeps the plain margin.
    EXPECT_NEAR(bounds.GetMin().x, p.x - 4.0f - margin, 1e-4f);
    EXPECT_NEAR(bounds.GetMax().x, p.x + margin, 1e-4f);
    renderer.SetStretchMode(kParticleVelocityStretch);
    renderer.BoundsChanged();
    EXPECT_NEAR(renderer.GetTransformInfo().worldAABB.GetMin().x, p.x - margin, 1e-4f) << "no stretched end";

    // Hidden once the particles are gone.
    Step(0.31f);
    ASSERT_TRUE(emitter.GetParticles().empty());
    Renderer::UpdateAllSceneBounds();
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
}

// A refused renderer must not stay queued, or each later pass would try it again. It gets its
// handle after the scene opens and a further step and pass have run.
TEST_F(LegacyRendererTest, ARendererTheSceneRefusesLeavesTheUpdatePass)
{
    // Locked before the effect exists, so that the very first attempt to add the renderer is
    // refused.
    scene.locked = true;
    GameObject& effect = MakeEffect({EllipsoidParticleEmitter::kClassID, ParticleRenderer::kClassID});
    PointEmitter(effect);
    Step(0.1f);
    Renderer::UpdateAllSceneBounds();
    auto& renderer = Get<ParticleRenderer>(effect);
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    scene.locked = false;
    // The renderer has left the queue by now, so the emitters are walked once more before the
    // pass.
    Step(0.1f);
    Renderer::UpdateAllSceneBounds();
    EXPECT_NE(renderer.GetSceneHandle(), -1);
}

TEST_F(LegacyRendererTest, StoredFormsAndConsistency)
{
    GameObject& effect = Effect({});
    auto& renderer = Get<ParticleRenderer>(effect);
    renderer.SetUVAnimation(4, 2, 3);
    renderer.SetMaxParticleSize(-1.0f);
    // Brings the stored limits into range: a negative maximum size becomes 0.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);
    const std::vector<uint8_t> bytes = WrittenBytes(renderer);
    GameObject& other = Effect({});
    auto& copy = Get<ParticleRenderer>(other);
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromMemory(copy, buffer, 0);
    // The count of 8 checked next follows from the loaded tile counts, 4 x 2; the copy was never
    // given a sheet by a setter.
    copy.PostLoad(0);
    EXPECT_EQ(copy.GetUVFrameCount(), 8) << "the frame table is rebuilt after loading";
    EXPECT_EQ(copy.GetCycles(), 3.0f);

    // The emitters and the animator round-trip their settings too.
    auto& emitter = Get<EllipsoidParticleEmitter>(effect);
    emitter.SetEmissionRange(3, 7);
    emitter.SetOneShot(true);
    emitter.SetEllipsoid(Vector3f(1, 2, 3));
    const std::vector<uint8_t> emitterBytes = WrittenBytes(emitter);
    auto& emitterCopy = Get<EllipsoidParticleEmitter>(other);
    buffer.Assign(emitterBytes.data(), emitterBytes.data() + emitterBytes.size());
    ReadObjectFromMemory(emitterCopy, buffer, 0);
    // Writing the copy again compares every stored setting at once. A setting missing from the
    // stored form would go unnoticed by this, so the one-shot flag is also checked by value.
    EXPECT_EQ(WrittenBytes(emitterCopy), emitterBytes);
    EXPECT_TRUE(emitterCopy.GetOneShot());

    EXPECT_TRUE(GetClassInfo(ParticleEmitter::kClassID)->isAbstract);
    EXPECT_TRUE(IsDerivedFromClassID(MeshParticleEmitter::kClassID, ParticleEmitter::kClassID));
    EXPECT_TRUE(IsDerivedFromClassID(ParticleRenderer::kClassID, Renderer::kClassID));
}

// Local renderer bounds and the Pipeline component.

TEST_F(LegacyRendererTest, LocalRendererBounds)
{
    // The expected box is the mesh's own. The object's position and its scale of 2 must not show
    // in a local result, and a disabled renderer still counts.
    Mesh* quad = NewQuad();
    const AABB meshBounds = quad->GetBounds();
    struct Case
    {
        const char* name;
        std::vector<int> classes;
        bool rendererEnabled;
        bool found;
    };
    const Case cases[] = {
        {"mesh renderer", {MeshFilter::kClassID, MeshRenderer::kClassID}, true, true},
        {"disabled renderer beside a filter", {MeshFilter::kClassID, MeshRenderer::kClassID}, false, true},
        {"neither", {Pipeline::kClassID}, true, false},
    };
    for (const Case& c : cases)
    {
        GameObject* gameObject = Produce<GameObject>();
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        for (int classID : c.classes)
            AddComponentWithScriptClass(*gameObject, classID);
        // Activated once its components are in place. The lookups below may find nothing, as in
        // the last case, hence their null checks.
        gameObject->Activate();
        gameObject->GetTransform()->SetPosition(Vector3f(5, 5, 5));
        gameObject->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
        if (auto* filter = static_cast<MeshFilter*>(gameObject->FindComponentOfExactClass(MeshFilter::kClassID)))
            filter->SetSharedMesh(PPtr<Mesh>(quad));
        if (auto* renderer = static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(Renderer::kClassID)))
            renderer->SetEnabled(c.rendererEnabled);
        // Filled with values no case expects, so a call that leaves the box untouched fails. When
        // nothing is found, the box must be set to the empty one.
        AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(CalculateLocalRendererBounds(*gameObject, box), c.found) << c.name;
        const AABB expected = c.found ? meshBounds : kEmptyAABB;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR((&box.m_Center.x)[axis], (&expected.m_Center.x)[axis], 1e-5f) << c.name;
            EXPECT_NEAR((&box.m_Extents.x)[axis], (&expected.m_Extents.x)[axis], 1e-5f) << c.name;
        }
    }

    // A particle renderer's stale bounds are computed from its emitter first.
    GameObject& effect = Effect({At(Vector3f(6, 0, 0), 0.0f)});
    auto& emitter = Get<EllipsoidParticleEmitter>(effect);
    emitter.GetFrameState().useWorldSpace = true;
    // The two points span a world box with centre (7, 1, 0) and extents (1, 1, 0). Relative to the
    // effect at (5, 0, 0) the centre becomes (2, 1, 0). The particle's size of 0 leaves no margin
    // to add.
    emitter.GetFrameState().Encapsulate(Vector3f(6, 0, 0));
    emitter.GetFrameState().Encapsulate(Vector3f(8, 2, 0));
    effect.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    Get<ParticleRenderer>(effect).BoundsChanged();
    AABB box;
    ASSERT_TRUE(CalculateLocalRendererBounds(effect, box));
    EXPECT_EQ(box.m_Center, Vector3f(2, 1, 0));
    EXPECT_EQ(box.m_Extents, Vector3f(1, 1, 0));
    // The query must have refreshed the bounds itself, as no update pass has run since
    // BoundsChanged.
    EXPECT_FALSE(Get<ParticleRenderer>(effect).IsBoundsDirty());
}

// Pins the stored size, so a field added to the written form of this component shows up here as a
// changed format.
TEST_F(LegacyRendererTest, PipelineStoresOnlyItsComponentPart)
{
    GameObject& gameObject = MakeEffect({Pipeline::kClassID});
    auto& pipeline = Get<Pipeline>(gameObject);
    EXPECT_EQ(pipeline.GetClassID(), 17);
    EXPECT_FALSE(GetClassInfo(Pipeline::kClassID)->isAbstract);
    EXPECT_EQ(GetClassInfo(Pipeline::kClassID)->base->classID, kClassIDComponent);
    EXPECT_EQ(WrittenBytes(pipeline).size(), 8u) << "the game object reference alone";
}
}
