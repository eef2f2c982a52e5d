/*
 * Runs particle systems with their renderers against a recording graphics device, from the
 * particle update through the scene's bounds to the vertex chunks that get drawn. MakeEffect gives
 * a playing system that has been through one update, which suits the scene, culling and bounds
 * tests. MakeStillEffect plants particles by hand, so that vertices and chunk sizes can be worked
 * out exactly. The particle update has to finish before the scene reads the bounds, since
 * finishing is what hands them to the renderer. Tests that compare recorded calls clear the
 * setup's calls first.
 */
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Camera/Rendering/CameraFrameSteps.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleVertices.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Answers the camera query with a camera present. The whole struct is reset before the two
    // distances are set, so nothing the caller left in it can influence a test.
    bool DrawingTestCamera(LegacyParticleCamera& camera)
    {
        camera = LegacyParticleCamera();
        camera.farPlaneWorldWidth = 1000.0f;
        camera.farClip = 1000.0f;
        return true;
    }

    class ParticleSystemRendererTest : public RendererTest
    {
    protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            time = Produce<TimeManager>();
            SetManagerInContext(kTimeManager, time);
            SetManagerInContext(kDelayedCallManager, Produce<DelayedCallManager>());
        }
        void AddTestClasses() override
        {
            ParticleSystem::AddToClassRegistry();
            ParticleSystemRenderer::AddToClassRegistry();
        }

        // A game object with a playing system of constant start values on the analytic path and its renderer,
        // after one frame of the particle update and of the renderer update.
        GameObject& MakeEffect()
        {
            GameObject* gameObject = Produce<GameObject>();
            gameObject->SetName("Effect");
            // The object stays inactive while it is put together, so the system first becomes
            // active with the settings below already in place.
            gameObject->SetActive(false);
            AddComponentWithScriptClass(*gameObject, Transform::kClassID);
            // The new system gives its game object a renderer.
            AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID);
            ParticleSystem& system = SystemOf(*gameObject);
            system.shapeModule.enabled = false;
            system.initialModule.startLifetime.scalar = 2.0f;
            system.initialModule.startSpeed.scalar = 0.0f;
            system.emissionModule.rate.scalar = 10.0f;
            gameObject->SetActive(true);
            system.Play();
            // Half a second at 10 particles a second gives about five, and none reaches its
            // lifetime of 2 seconds. The order matters: EndUpdateAll finishes the systems and
            // hands over their bounds, and only then can the scene pass take them.
            ParticleSystem::BeginUpdateAllWithDeltaTime(0.5f, nullptr);
            ParticleSystem::EndUpdateAll();
            Renderer::UpdateAllSceneBounds();
            return *gameObject;
        }
        static ParticleSystem& SystemOf(GameObject& gameObject)
        {
            return *static_cast<ParticleSystem*>(gameObject.FindComponentOfExactClass(ParticleSystem::kClassID));
        }
        static ParticleSystemRenderer& ParticleRendererOf(GameObject& gameObject)
        {
            return *static_cast<ParticleSystemRenderer*>(
                gameObject.FindComponentOfExactClass(ParticleSystemRenderer::kClassID));
        }

        // A system that does not play, holding count particles of the given size at position (each with
        // its own colour), on a new game object at objectPosition.
        GameObject& MakeStillEffect(size_t count, const Vector3f& position, float size, const Vector3f& objectPosition)
        {
            GameObject* gameObject = Produce<GameObject>();
            gameObject->SetName("Still");
            gameObject->SetActive(false);
            AddComponentWithScriptClass(*gameObject, Transform::kClassID);
            AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID);
            gameObject->GetTransform()->SetPosition(objectPosition);
            ParticleSystem& system = SystemOf(*gameObject);
            // Has to be set before the object becomes active, or the system would start playing
            // and emit particles of its own beside the planted ones.
            system.GetSettings().playOnAwake = false;
            gameObject->SetActive(true);
            ParticleArrays& p = system.GetParticles();
            // Sets the length of the arrays first; the loop then fills the fields particle by
            // particle.
            p.SetParticleCount(count);
            for (size_t i = 0; i < count; ++i)
            {
                p.position[i] = position;
                p.velocity[i] = p.stepVelocity[i] = Vector3f(0, 0, 0);
                p.rotation[i] = 0.0f;
                p.size[i] = size;
                // The red byte wraps after 255, so the colours repeat in systems of more than 256
                // particles. Tests that tell particles apart by colour must stay below that.
                p.color[i] = ColorRGBA32(static_cast<uint8_t>(i), 2, 3, 255);
                p.seed[i] = static_cast<uint32_t>(i);
                p.startLifetime[i] = 5.0f;
                // With 4 of 5 seconds left the particles are in mid-life, so a short update
                // neither treats them as newborn nor lets them die.
                p.remainingLifetime[i] = 4.0f;
            }
            return *gameObject;
        }
        std::vector<std::string> ChunkCalls() const
        {
            std::vector<std::string> calls;
            // Searching backwards from position 0 can only match at the start of the name, so this
            // is a prefix test. It keeps the chunk calls in the order they were made and leaves
            // out the rest of the device traffic.
            for (const RecordingGfxDevice::Call& call : device.GetCalls())
                if (call.name.rfind("DynamicVBO.", 0) == 0)
                    calls.push_back(call.Text());
            return calls;
        }
        std::vector<ParticleQuadVertex> QuadVertices() const
        {
            const std::vector<uint8_t>& bytes = device.GetChunkVertices();
            // The division drops an incomplete vertex at the end. The bytes are copied instead of
            // being read through a cast pointer, because a byte buffer promises no alignment for
            // the vertex type.
            std::vector<ParticleQuadVertex> vertices(bytes.size() / sizeof(ParticleQuadVertex));
            std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(ParticleQuadVertex));
            return vertices;
        }

        TimeManager* time = nullptr;
        // Holds for the life of the fixture. A test can nest another install in a smaller scope to
        // take the camera away, and this one is back in force when that scope ends.
        ScopedInstall<LegacyParticleCameraQuery> installedCamera{gLegacyParticleCamera, &DrawingTestCamera};
    };
}

TEST_F(ParticleSystemRendererTest, JoinsTheSceneOnlyWithAParticleSystem)
{
    GameObject& effect = MakeEffect();
    EXPECT_EQ(effect.CountComponentsDerivedFrom(ParticleSystemRenderer::kClassID), 1);
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    EXPECT_TRUE(renderer.GetVisible());
    EXPECT_NE(renderer.GetSceneHandle(), -1);

    GameObject& alone = MakeGameObject({ParticleSystemRenderer::kClassID});
    ParticleSystemRenderer& lonely = ParticleRendererOf(alone);
    // The same scene pass that gave the first renderer its handle runs again here, so the handle
    // of -1 comes from the missing system and not from a pass that never ran.
    Renderer::UpdateAllSceneBounds();
    EXPECT_FALSE(lonely.GetVisible());
    EXPECT_EQ(lonely.GetSceneHandle(), -1);
}

// A renderer whose system is gone only leaves the per-frame update queue: it keeps its place in the
// scene and its visible flag, and is not told it became invisible.
TEST_F(ParticleSystemRendererTest, ARendererWhoseSystemIsGoneOnlyLeavesTheUpdateQueue)
{
    GameObject& effect = MakeEffect();
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    // Two different flags are at play: GetVisible is already true once the renderer has joined the
    // scene, while IsVisible follows the became-visible and became-invisible events. The event is
    // sent by hand so that the last check has something to lose.
    renderer.BecameVisible();
    ASSERT_NE(renderer.GetSceneHandle(), -1);
    DestroyObjectImmediate(&SystemOf(effect));
    // Queued for the next scene update, as a change of its game object would queue it.
    renderer.SetQueuedForUpdate(true);
    Renderer::UpdateAllSceneBounds();
    EXPECT_FALSE(renderer.IsQueuedForUpdate());
    EXPECT_NE(renderer.GetSceneHandle(), -1);
    EXPECT_TRUE(renderer.GetVisible());
    EXPECT_TRUE(renderer.IsVisible()) << "no became-invisible event";
}

TEST_F(ParticleSystemRendererTest, LeavingTheViewCullsTheSystemAndEnteringItCatchesUp)
{
    GameObject& effect = MakeEffect();
    ParticleSystem& system = SystemOf(effect);
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    // The rest depends on the analytic path: such a system can throw away its particles while
    // culled and work them out again from the elapsed time when it returns.
    ASSERT_TRUE(system.IsProcedural());
    ASSERT_GT(system.GetParticleCount(), 0u);

    renderer.BecameVisible();
    renderer.BecameInvisible();
    EXPECT_TRUE(system.IsCulled());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(renderer.IsVisible());

    // The particles are back as soon as the event has been handled, with no update in between. The
    // lower limit of 4 leaves room for one particle at the edge of the interval.
    renderer.BecameVisible();
    EXPECT_FALSE(system.IsCulled());
    EXPECT_TRUE(renderer.IsVisible());
    EXPECT_GE(system.GetParticleCount(), 4u) << "half a second at 10 per second";

    // A renderer that leaves the scene (switched off) is reported invisible too, but is no longer culled
    // by the scene, so its system must not stop for good.
    renderer.SetEnabled(false);
    // The handle is gone as soon as the renderer is switched off, without waiting for a scene
    // pass.
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_FALSE(system.IsCulled());
    EXPECT_GT(system.GetParticleCount(), 0u);
}

// The frame's queued-renderer step, called alone while the frame's particle jobs are in flight: it waits
// for them (the systems finish and hand their bounds to their renderers) before the scene takes the
// renderers' bounds, so the scene holds where this frame's particles went.
TEST_F(ParticleSystemRendererTest, TheQueuedRendererStepFinishesTheParticleJobsBeforeTheSceneTakesTheBounds)
{
    GameObject& effect = MakeEffect();
    ParticleSystem& system = SystemOf(effect);
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    ASSERT_NE(renderer.GetSceneHandle(), -1);
    const float before = scene.nodes.at(size_t(renderer.GetSceneHandle())).bounds.GetMax().z;
    // MakeEffect starts with speed 0, so its particles sit at one point. At speed 8 a particle
    // born early in the next half second travels close to 4 units, well beyond the 1 unit asked
    // for below.
    system.initialModule.startSpeed.scalar = 8.0f;

    // Only the start of the update is called. EndUpdateAll is held back on purpose, so that
    // UpdateQueuedRenderers itself has to wait for the jobs.
    ParticleSystem::BeginUpdateAllWithDeltaTime(0.5f, nullptr);
    UpdateQueuedRenderers();
    const float after = scene.nodes.at(size_t(renderer.GetSceneHandle())).bounds.GetMax().z;
    EXPECT_GT(after, before + 1.0f) << "particles born this frame left at 8 units a second along z";
    // Nothing is left for the end of the particle update to hand over.
    ParticleSystem::EndUpdateAll();
    Renderer::UpdateAllSceneBounds();
    // Compared exactly: if the late end of the update handed over bounds again, the scene pass
    // would be likely to change this value.
    EXPECT_EQ(scene.nodes.at(size_t(renderer.GetSceneHandle())).bounds.GetMax().z, after);
}

TEST_F(ParticleSystemRendererTest, BoundsFromTheSystemAndTheSortingOffset)
{
    GameObject& effect = MakeEffect();
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    Transform& transform = *effect.GetTransform();
    transform.SetPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    transform.SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f)); // 90 degrees about y
    renderer.SetLocalBounds(AABB(Vector3f(1, 2, 0), Vector3f(1, 1, 2)));

    // A quarter turn about y takes x to -z and z to x. The centre (1, 2, 0) becomes (0, 2, -1)
    // and, moved by the position, (10, 2, -1). The extents (1, 1, 2) swap x and z to (2, 1, 1).
    // With the scale of 3 applied, the x extent would be 6.
    const AABB world = renderer.GetWorldBounds();
    EXPECT_NEAR(world.m_Center.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.m_Center.y, 2.0f, 1e-5f);
    EXPECT_NEAR(world.m_Center.z, -1.0f, 1e-5f);
    EXPECT_NEAR(world.m_Extents.x, 2.0f, 1e-5f) << "rotated, not scaled";
    EXPECT_NEAR(world.m_Extents.z, 1.0f, 1e-5f);

    renderer.UpdateTransformInfo();
    // The transform info keeps the box in the local frame, as it was set, without the rotation or
    // position.
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Center, Vector3f(1, 2, 0));

    renderer.sortingFudge = 7.5f;
    // Read through the base class, since code that sorts renderers of different kinds knows only
    // that view. A value kept in the derived class alone would not reach it.
    const BaseRenderer& view = renderer;
    EXPECT_EQ(view.GetSortingFudge(), 7.5f);
}

TEST_F(ParticleSystemRendererTest, StoredFormDefaultsAndConsistency)
{
    GameObject& owner = MakeGameObject({ParticleSystemRenderer::kClassID});
    ParticleSystemRenderer& renderer = ParticleRendererOf(owner);
    renderer.ResetToDefaults();
    EXPECT_EQ(renderer.renderMode, 0);
    EXPECT_EQ(renderer.sortMode, 0);
    EXPECT_EQ(renderer.maxParticleSize, 0.5f);
    EXPECT_EQ(renderer.lengthScale, 2.0f);
    EXPECT_EQ(renderer.normalDirection, 1.0f);

    Mesh* mesh = NewQuad();
    // Each field gets a value that differs from its default and from the other fields, so a field
    // that is skipped or swapped shows up in the bytes.
    renderer.renderMode = ParticleSystemRenderer::kRenderMesh;
    renderer.sortMode = ParticleSystemRenderer::kSortOldestFirst;
    renderer.maxParticleSize = 0.25f;
    renderer.cameraVelocityScale = 0.5f;
    renderer.velocityScale = 1.5f;
    renderer.lengthScale = 3.0f;
    renderer.sortingFudge = -2.0f;
    renderer.normalDirection = 0.75f;
    renderer.meshes[1] = PPtr<Mesh>(mesh);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(renderer);
    ByteStream tail;
    // This is the stored order: render mode, size limit, camera velocity scale, velocity scale,
    // length scale, sorting offset, normal blend and, last, the sort mode. The sort mode does not
    // sit beside the render mode, and moving it would change how existing data is read.
    tail.U32(4).F32(0.25f).F32(0.5f).F32(1.5f).F32(3.0f).F32(-2.0f).F32(0.75f).U32(3);
    // The four mesh references: file and path of each (the file's own objects are written by path).
    ASSERT_GE(bytes.size(), tail.bytes.size() + 32);
    // Four references of 8 bytes each close the record. The fields are found by counting back from
    // the end, so the test does not depend on how much the base classes write in front of them.
    const auto fieldsEnd = bytes.end() - 32;
    EXPECT_EQ(std::vector<uint8_t>(fieldsEnd - static_cast<long>(tail.bytes.size()), fieldsEnd), tail.bytes);

    GameObject& readOwner = MakeGameObject({ParticleSystemRenderer::kClassID});
    ParticleSystemRenderer& read = ParticleRendererOf(readOwner);
    ReadObjectFromBytes(read, bytes);
    EXPECT_EQ(read.renderMode, 4);
    EXPECT_EQ(read.sortMode, 3);
    EXPECT_EQ(read.velocityScale, 1.5f);
    EXPECT_EQ(read.normalDirection, 0.75f);
    EXPECT_EQ(read.meshes[1].GetInstanceID(), mesh->GetInstanceID());
    // An instance ID of 0 is the empty reference, so unset slots come back empty and the set one
    // keeps its index.
    EXPECT_EQ(read.meshes[0].GetInstanceID(), 0);

    // Out-of-range stored values: the size limit is raised to 0, the normal blend clamped to [0, 1].
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The size has no upper limit, so 3 stays 3. Both values turn NaN into 0, which calls for care
    // with the form of the comparison: every ordered comparison with NaN is false, so a check such
    // as "if below 0, set 0" would let it through.
    const struct
    {
        float maxSize, normal, wantMaxSize, wantNormal;
    } cases[] = {{-1.0f, 2.0f, 0.0f, 1.0f}, {3.0f, -0.5f, 3.0f, 0.0f}, {nan, nan, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        read.maxParticleSize = c.maxSize;
        read.normalDirection = c.normal;
        read.CheckConsistency();
        EXPECT_EQ(read.maxParticleSize, c.wantMaxSize) << c.maxSize;
        EXPECT_EQ(read.normalDirection, c.wantNormal) << c.normal;
    }
}

TEST_F(ParticleSystemRendererTest, ARendererTakesTheBoundsAndParticlesOfItsRendererlessChildren)
{
    GameObject& parent = MakeEffect();
    parent.GetTransform()->SetPosition(Vector3f(10, 0, 0));
    // A world-space child and, below it, a local-space grandchild without renderers; a second child keeps
    // its own renderer and is left to it.
    GameObject& worldChild = MakeEffect();
    GameObject& localGrandchild = MakeEffect();
    GameObject& ownRenderer = MakeEffect();
    for (GameObject* child : {&worldChild, &localGrandchild})
    {
        // Without its renderer a child has nobody to draw it, which is what makes the parent's
        // renderer take it over. The grandchild shows that this reaches through more than one
        // level.
        DestroyObjectImmediate(&ParticleRendererOf(*child));
        ASSERT_EQ(child->FindComponentOfExactClass(ParticleSystemRenderer::kClassID), nullptr);
    }
    worldChild.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    localGrandchild.GetTransform()->SetParent(worldChild.GetTransform(), Transform::kWorldPositionStays);
    ownRenderer.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    SystemOf(worldChild).GetSettings().moveWithTransform = false;

    ParticleSystem& system = SystemOf(parent);
    // The separate child must hold particles, or the count below would come out right even if that
    // child were wrongly included.
    ASSERT_GT(SystemOf(ownRenderer).GetParticleCount(), 0u);
    EXPECT_EQ(system.GetCombinedParticleCount(), system.GetParticleCount() + SystemOf(worldChild).GetParticleCount() +
                                                     SystemOf(localGrandchild).GetParticleCount());

    const auto setBox = [](GameObject& gameObject, Vector3f lo, Vector3f hi) {
        SystemOf(gameObject).GetState().boundsMin = lo;
        SystemOf(gameObject).GetState().boundsMax = hi;
    };
    // The boxes are written straight into the state, with values far enough apart to tell which
    // ones were joined. Along x they are 0..1 for the parent, 2..3 for the world-space child after
    // the parent's 10 is taken off, and -5..-4 for the grandchild. Together they span -5..3, and
    // the 100..101 of the child with its own renderer must not appear.
    setBox(parent, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    setBox(worldChild, Vector3f(12, 0, 0), Vector3f(13, 1, 1)); // world space: 2..3 in the parent's frame
    setBox(localGrandchild, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1));
    setBox(ownRenderer, Vector3f(100, 0, 0), Vector3f(101, 1, 1));
    ParticleSystemRenderer& renderer = ParticleRendererOf(parent);
    // Called without a preceding Update, so it passes on the planted boxes and not freshly
    // computed ones. It also queues the renderer, so that the next scene pass picks up the new
    // bounds.
    system.FinishUpdate();
    EXPECT_EQ(renderer.GetLocalBounds().GetMin(), Vector3f(-5, 0, 0));
    EXPECT_EQ(renderer.GetLocalBounds().GetMax(), Vector3f(3, 1, 1));
    EXPECT_TRUE(renderer.IsQueuedForUpdate());
}

TEST_F(ParticleSystemRendererTest, ANewSystemsRendererStartsWithOneEmptyMaterialSlot)
{
    GameObject& effect = MakeEffect();
    const ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    // The slot counts although it holds the empty reference.
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 0);
}

TEST_F(ParticleSystemRendererTest, StretchedBillboardsTakeTheirStreaksIntoTheBoundsAndLeaveTheAnalyticPath)
{
    GameObject& analytic = MakeEffect();
    ASSERT_TRUE(SystemOf(analytic).IsProcedural());
    ParticleRendererOf(analytic).renderMode = ParticleSystemRenderer::kRenderStretched;
    // The answer changes with the render mode at once, with no update in between.
    EXPECT_FALSE(SystemOf(analytic).IsProcedural());

    // One particle at the origin moving along +z at 2 units a second, size 1: its streak is
    // 0.5 + 2 * 1 / 2 = 1.5 times its velocity long, so the tail lies at z = -3.
    GameObject& effect = MakeStillEffect(1, Vector3f(0, 0, 0), 1.0f, Vector3f(0, 0, 0));
    ParticleSystem& system = SystemOf(effect);
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    renderer.renderMode = ParticleSystemRenderer::kRenderStretched;
    renderer.velocityScale = 0.5f;
    renderer.lengthScale = 2.0f;
    system.GetParticles().velocity[0] = Vector3f(0, 0, 2);
    // The system never played, so it has to be put on the active list by hand for the update below
    // to reach it. As it is not playing, the particle stays in place: at 2 units a second it would
    // otherwise move 0.2 in this step and upset the z limits.
    system.AddToActiveList();
    ParticleSystem::BeginUpdateAllWithDeltaTime(0.1f, nullptr);
    ParticleSystem::EndUpdateAll();
    // The particle has no velocity along x, so this side of the box shows only the padding for the
    // particle's size. Using it as the measure keeps the test free of the padding formula.
    const float margin = system.GetState().boundsMax.x;
    ASSERT_GT(margin, 0.0f);
    EXPECT_NEAR(system.GetState().boundsMin.z, -3.0f - margin, 1e-5f);
    EXPECT_NEAR(system.GetState().boundsMax.z, margin, 1e-5f);

    // A billboard has no streak.
    renderer.renderMode = ParticleSystemRenderer::kRenderBillboard;
    // The streak is worked out anew in each update, so going back to billboards shrinks the box
    // again.
    ParticleSystem::BeginUpdateAllWithDeltaTime(0.1f, nullptr);
    ParticleSystem::EndUpdateAll();
    EXPECT_NEAR(system.GetState().boundsMin.z, -margin, 1e-5f);
}

TEST_F(ParticleSystemRendererTest, MeshModeParticlesAreBornWithTheirOwnRotationAxes)
{
    GameObject& effect = MakeEffect();
    ParticleSystem& system = SystemOf(effect);
    ParticleRendererOf(effect).renderMode = ParticleSystemRenderer::kRenderMesh;
    // The particles from MakeEffect were born before the switch to mesh mode. They are removed so
    // that every particle checked below was born in mesh mode.
    system.Clear(false);
    ParticleSystem::BeginUpdateAllWithDeltaTime(0.5f, nullptr);
    ParticleSystem::EndUpdateAll();
    const ParticleArrays& particles = system.GetParticles();
    ASSERT_GT(particles.GetParticleCount(), 0u);
    ASSERT_TRUE(particles.hasRotationAxis);
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        EXPECT_EQ(particles.rotationAxis[i], Vector3f(0, 0, 1)) << "the start axis, not the fallback given at drawing";
}

TEST_F(ParticleSystemRendererTest, ManyParticlesAreDrawnInChunksOf5333Quads)
{
    GameObject& effect = MakeStillEffect(12000, Vector3f(0, 0, -10), 1.0f, Vector3f(0, 0, 0));
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    device.ClearCalls();
    renderer.Render(0, ChannelAssignments());
    const std::vector<std::string> calls = ChunkCalls();
    // 12000 particles split into 5333 + 5333 + 1334. At four vertices a quad that makes 21332,
    // 21332 and 5336 vertices. Each chunk is begun, ended and drawn before the next one begins.
    const std::vector<std::string> expected = {
        "DynamicVBO.BeginChunk(47, 21332, 0, 2)", "DynamicVBO.EndChunk(21332, 0)", "DynamicVBO.DrawChunk(21332, 0, 2)",
        "DynamicVBO.BeginChunk(47, 21332, 0, 2)", "DynamicVBO.EndChunk(21332, 0)", "DynamicVBO.DrawChunk(21332, 0, 2)",
        "DynamicVBO.BeginChunk(47, 5336, 0, 2)",  "DynamicVBO.EndChunk(5336, 0)",  "DynamicVBO.DrawChunk(5336, 0, 2)"};
    EXPECT_EQ(calls, expected);
}

TEST_F(ParticleSystemRendererTest, ABillboardOfSizeTwoAndNothingWithoutACameraOrInMeshMode)
{
    GameObject& effect = MakeStillEffect(1, Vector3f(0, 0, -5), 2.0f, Vector3f(0, 0, 0));
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    renderer.Render(0, ChannelAssignments());
    const std::vector<ParticleQuadVertex> quad = QuadVertices();
    ASSERT_EQ(quad.size(), 4u);
    // A size of 2 puts the corners 1 unit to each side of the centre. The quad faces the camera,
    // so all four corners keep the particle's z of -5.
    for (const ParticleQuadVertex& v : quad)
    {
        EXPECT_NEAR(std::fabs(v.position.x), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(v.position.y), 1.0f, 1e-5f);
        EXPECT_NEAR(v.position.z, -5.0f, 1e-5f);
        EXPECT_EQ(v.color, ColorRGBA32(0, 2, 3, 255));
    }
    // The view matrix is identity while the chunk is drawn and restored after.
    Matrix4x4f identity;
    identity.SetIdentity();
    // Compared byte by byte, so the old matrix has to be put back as it was. Even a zero that came
    // back as -0 would fail.
    EXPECT_EQ(std::memcmp(device.GetViewMatrix().m_Data, identity.m_Data, sizeof(identity.m_Data)), 0);

    device.ClearCalls();
    // No mesh was assigned, so mesh mode has nothing to draw. The mode is set back before the
    // second attempt so that there the missing camera alone is the reason for drawing nothing.
    renderer.renderMode = ParticleSystemRenderer::kRenderMesh;
    renderer.Render(0, ChannelAssignments());
    renderer.renderMode = ParticleSystemRenderer::kRenderBillboard;
    {
        ScopedInstall<LegacyParticleCameraQuery> noCamera{gLegacyParticleCamera, nullptr};
        renderer.Render(0, ChannelAssignments());
    }
    EXPECT_TRUE(ChunkCalls().empty());
}

TEST_F(ParticleSystemRendererTest, ChildrenWithoutRenderersAreDrawnInWorldSpaceInTheSameChunk)
{
    GameObject& parent = MakeStillEffect(2, Vector3f(0, 0, 0), 1.0f, Vector3f(10, 0, -20));
    GameObject& child = MakeStillEffect(3, Vector3f(0, 1, 0), 1.0f, Vector3f(-3, 0, -20));
    DestroyObjectImmediate(&ParticleRendererOf(child));
    // The child keeps its world position of (-3, 0, -20) under a parent at x = 10, so its particle
    // at (0, 1, 0) has to appear at (-3, 1, -20).
    child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    ParticleSystemRenderer& renderer = ParticleRendererOf(parent);
    device.ClearCalls();
    renderer.Render(0, ChannelAssignments());
    // Two quads of the parent and three of the child make 5 * 4 = 20 vertices in a single chunk,
    // with the parent's quads in front.
    const std::vector<std::string> expected = {"DynamicVBO.BeginChunk(47, 20, 0, 2)", "DynamicVBO.EndChunk(20, 0)",
                                               "DynamicVBO.DrawChunk(20, 0, 2)"};
    EXPECT_EQ(ChunkCalls(), expected);
    const std::vector<ParticleQuadVertex> vertices = QuadVertices();
    ASSERT_EQ(vertices.size(), 20u);
    // The mean of the four corners is the particle's position whatever the size of the quad or its
    // turn towards the camera.
    const auto centre = [&](size_t quad) {
        Vector3f c(0, 0, 0);
        for (size_t k = 0; k < 4; ++k)
            c += vertices[4 * quad + k].position;
        return c * 0.25f;
    };
    for (size_t q = 0; q < 2; ++q)
    {
        EXPECT_NEAR(centre(q).x, 10.0f, 1e-4f);
        EXPECT_NEAR(centre(q).z, -20.0f, 1e-4f);
    }
    for (size_t q = 2; q < 5; ++q)
    {
        EXPECT_NEAR(centre(q).x, -3.0f, 1e-4f);
        EXPECT_NEAR(centre(q).y, 1.0f, 1e-4f);
    }
}

TEST_F(ParticleSystemRendererTest, RunsOfRenderersShareAChunkBelow5334Particles)
{
    // Batching statistics count only runs of two or more renderers: 2T triangles, 4T vertices, k renderers.
    const struct
    {
        // A run may hold 5333 particles: 3000 + 2333 just fits, while 3000 + 2334 is one too many
        // and splits into two runs of one renderer, which count as no batch. In the third case the
        // empty renderer adds no vertices but is still counted among the three. In the last, 6000
        // particles make chunks of 5333 and 667, the latter with 2668 vertices.
        std::vector<size_t> counts;
        std::vector<std::string> draws;
        int batches, batchedCalls, batchedTriangles, batchedVertices;
    } cases[] = {
        {{3000, 2333}, {"DynamicVBO.DrawChunk(21332, 0, 2)"}, 1, 2, 2 * 5333, 4 * 5333},
        {{3000, 2334}, {"DynamicVBO.DrawChunk(12000, 0, 2)", "DynamicVBO.DrawChunk(9336, 0, 2)"}, 0, 0, 0, 0},
        {{10, 0, 20}, {"DynamicVBO.DrawChunk(120, 0, 2)"}, 1, 3, 60, 120},
        // A system too big for a shared chunk draws itself in its own chunks, between the runs.
        {{5, 6000, 7},
         {"DynamicVBO.DrawChunk(20, 0, 2)", "DynamicVBO.DrawChunk(21332, 0, 2)", "DynamicVBO.DrawChunk(2668, 0, 2)",
          "DynamicVBO.DrawChunk(28, 0, 2)"},
         0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<ParticleSystemRenderer*> renderers;
        for (size_t count : c.counts)
            renderers.push_back(&ParticleRendererOf(MakeStillEffect(count, Vector3f(0, 0, -10), 1.0f, Vector3f(0, 0, 0))));
        device.ClearCalls();
        // The statistics add up from call to call, so each case starts from zero.
        device.GetFrameStats().ClearDrawStats();
        ParticleSystemRenderer::RenderMultiple(renderers.data(), renderers.size(), ChannelAssignments());
        std::vector<std::string> draws;
        for (const std::string& call : ChunkCalls())
            if (call.rfind("DynamicVBO.DrawChunk", 0) == 0)
                draws.push_back(call);
        EXPECT_EQ(draws, c.draws) << c.counts.size() << " renderers, first " << c.counts[0];
        const auto& stats = device.GetFrameStats().GetDrawStats();
        EXPECT_EQ(stats.batches, c.batches) << c.counts.size() << " renderers, first " << c.counts[0];
        EXPECT_EQ(stats.batchedCalls, c.batchedCalls) << c.counts.size() << " renderers, first " << c.counts[0];
        EXPECT_EQ(stats.batchedTriangles, c.batchedTriangles) << c.counts.size() << " renderers, first " << c.counts[0];
        EXPECT_EQ(stats.batchedVertices, c.batchedVertices) << c.counts.size() << " renderers, first " << c.counts[0];
    }
    // The shared chunk holds the second system's quads behind the first one's.
    std::vector<ParticleSystemRenderer*> two = {
        &ParticleRendererOf(MakeStillEffect(1, Vector3f(-2, 0, -10), 1.0f, Vector3f(0, 0, 0))),
        &ParticleRendererOf(MakeStillEffect(1, Vector3f(3, 0, -10), 1.0f, Vector3f(0, 0, 0)))};
    ParticleSystemRenderer::RenderMultiple(two.data(), 2, ChannelAssignments());
    const std::vector<ParticleQuadVertex> vertices = QuadVertices();
    ASSERT_EQ(vertices.size(), 8u);
    // Vertices 0 and 2 are opposite corners, so their sum is twice the centre: 2 * -2 = -4 for the
    // first quad and 2 * 3 = 6 for the second.
    EXPECT_NEAR(vertices[0].position.x + vertices[2].position.x, -4.0f, 1e-4f);
    EXPECT_NEAR(vertices[4].position.x + vertices[6].position.x, 6.0f, 1e-4f);
}

TEST_F(ParticleSystemRendererTest, TheRenderLoopBatcherDrawsRunsOfParticleRenderersTogether)
{
    ParticleSystemRenderer& first = ParticleRendererOf(MakeStillEffect(3, Vector3f(0, 0, -10), 1.0f, Vector3f(0, 0, 0)));
    ParticleSystemRenderer& second = ParticleRendererOf(MakeStillEffect(4, Vector3f(0, 0, -10), 1.0f, Vector3f(0, 0, 0)));
    ParticleSystemRenderer& meshes = ParticleRendererOf(MakeStillEffect(5, Vector3f(0, 0, -10), 1.0f, Vector3f(0, 0, 0)));
    meshes.renderMode = ParticleSystemRenderer::kRenderMesh;
    const ChannelAssignments channels = Channels({{kChannelVertex, kVertexCompVertex}});
    Matrix4x4f identity;
    identity.SetIdentity();
    device.ClearCalls();
    {
        ShadowCasterBatcher batcher;
        // Adding only queues the renderer. Nothing is drawn before Flush, as the empty call list
        // checked further down shows.
        batcher.AddRenderer(first, 0, &channels, identity, 0);
        batcher.AddRenderer(second, 0, &channels, identity, 0);
        EXPECT_EQ(batcher.GetEntryCount(), 2u);
        // A mesh-mode renderer never joins the run: it draws at once (nothing, as meshes per particle
        // are not drawn) and the run stays queued.
        batcher.AddRenderer(meshes, 0, &channels, identity, 0);
        EXPECT_EQ(batcher.GetEntryCount(), 2u);
        EXPECT_TRUE(ChunkCalls().empty());
        batcher.Flush();
    }
    std::vector<std::string> draws;
    for (const std::string& call : ChunkCalls())
        if (call.rfind("DynamicVBO.DrawChunk", 0) == 0)
            draws.push_back(call);
    // One draw for both renderers: (3 + 4) particles * 4 vertices = 28.
    EXPECT_EQ(draws, std::vector<std::string>{"DynamicVBO.DrawChunk(28, 0, 2)"});
}

namespace
{
    // vertexCount vertices along x (vertex i at (i, 0, 0)), each coloured (i, 255, 0, 127) when asked, and
    // one submesh holding the single triangle 0, 1, 2.
    Mesh* FillTriangleMesh(Mesh* mesh, uint32_t vertexCount, bool colors)
    {
        std::vector<Vector3f> positions(vertexCount);
        std::vector<uint32_t> packed(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            positions[i] = Vector3f(float(i), 0, 0);
            // The lowest byte is red and wraps after 255; above it come green 255, blue 0 and
            // alpha 127. Vertex 2, for example, packs to 0x7F00FF02.
            packed[i] = (i & 0xFFu) | 0xFF00u | 0x7F000000u;
        }
        mesh->SetVertices(positions.data(), vertexCount);
        if (colors)
            mesh->SetColors32(packed.data(), vertexCount);
        // The submesh has to exist before the triangle can be stored in it as number 0.
        mesh->SetSubMeshCount(1, false);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles, kIndices16Bit);
        return mesh;
    }

    // The mesh-mode vertex with normals: position, normal, colour, uv.
    struct MeshModeVertex
    {
        Vector3f position;
        Vector3f normal;
        ColorRGBA32 color;
        float uv[2];
    };
    // The recorded bytes are copied straight into this struct, so it must have no padding: 12 + 12
    // + 4 + 8 = 36.
    static_assert(sizeof(MeshModeVertex) == 36);
}

TEST_F(ParticleSystemRendererTest, MeshModeDrawsTheUsableMeshAtEveryParticle)
{
    GameObject& effect = MakeStillEffect(2, Vector3f(1, 2, -5), 2.0f, Vector3f(0, 0, 0));
    ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
    Mesh* triangle = FillTriangleMesh(Produce<Mesh>(), 3, true);
    renderer.renderMode = ParticleSystemRenderer::kRenderMesh;
    // "m_Mesh" empty, "m_Mesh1" usable, "m_Mesh2" has two submeshes: only "m_Mesh1" is cached, in slot 0.
    renderer.meshes[1] = PPtr<Mesh>(triangle);
    renderer.meshes[2] = PPtr<Mesh>(NewQuad());
    // The references were assigned directly to the fields, so the cache has to be rebuilt by hand
    // before drawing can use them.
    renderer.RebuildMeshCache();
    ASSERT_EQ(renderer.GetCachedMeshCount(), 1);
    EXPECT_EQ(renderer.GetCachedMesh(0), triangle);

    // The second particle turns a quarter about z (an axis of any length), the first keeps the default axis.
    ParticleArrays& particles = SystemOf(effect).GetParticles();
    // The axes are optional, so they are switched on before one is written.
    particles.EnableRotationAxis();
    particles.rotationAxis[1] = Vector3f(0, 0, 3);
    particles.rotation[1] = 1.5707963f;
    device.ClearCalls();
    renderer.Render(0, Channels({{kChannelVertex, kVertexCompVertex}, {kChannelNormal, kVertexCompNormal}}));
    // Colour and texture coordinates are part of the vertex although the channels passed in ask
    // only for position and normal.
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    const std::vector<std::string> expected = {"DynamicVBO.BeginChunk(" + std::to_string(mask) + ", 6, 6, 0)",
                                               "DynamicVBO.EndChunk(6, 6)", "DynamicVBO.DrawChunk(6, 6, 0)"};
    EXPECT_EQ(ChunkCalls(), expected);
    EXPECT_EQ(particles.rotationAxis[1], Vector3f(0, 0, 3)) << "axes already in use are kept";

    const std::vector<uint8_t>& bytes = device.GetChunkVertices();
    ASSERT_EQ(bytes.size(), 6 * sizeof(MeshModeVertex));
    std::vector<MeshModeVertex> vertices(6);
    std::memcpy(vertices.data(), bytes.data(), bytes.size());
    // Mesh vertex v lies at x = v. For the first particle that gives x = 1 + 2v. The second is
    // turned a quarter about z, which takes x to y, so its vertices climb from y = 2 in steps of 2
    // while x stays 1.
    for (int v = 0; v < 3; ++v)
    {
        SCOPED_TRACE(v);
        // Scaled by the size 2 and placed at the particle.
        EXPECT_NEAR(vertices[v].position.x, 1.0f + 2.0f * v, 1e-5f);
        EXPECT_NEAR(vertices[v].position.y, 2.0f, 1e-5f);
        EXPECT_NEAR(vertices[3 + v].position.x, 1.0f, 1e-5f);
        EXPECT_NEAR(vertices[3 + v].position.y, 2.0f + 2.0f * v, 1e-5f);
        EXPECT_NEAR(vertices[3 + v].position.z, -5.0f, 1e-5f);
        // No normals in the mesh: zeros. Colour: particle (i, 2, 3, 255) times (mesh + 1) / 256.
        EXPECT_EQ(vertices[v].normal, Vector3f(0, 0, 0));
        // Worked per channel with the shift by 8: green 2 * 256 gives 2, blue 3 * 1 gives 0, and
        // alpha 255 * 128 = 32640 gives 127. The second particle's red of 1 also falls to 0 for
        // these small factors.
        EXPECT_EQ(vertices[v].color, ColorRGBA32(0, 2, 0, 127));
        EXPECT_EQ(vertices[3 + v].color, ColorRGBA32(uint8_t((1 * (v + 1)) >> 8), 2, 0, 127));
    }
    const std::vector<uint16_t> indices(device.GetChunkIndices().begin(), device.GetChunkIndices().end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5})) << "the second mesh's indices behind the first's vertices";

    // Deleting the cached mesh empties its slot: nothing is drawn.
    DestroySingleObject(triangle);
    // The slot is already empty here although the cache has not been rebuilt since the mesh was
    // deleted, so drawing cannot reach a dead mesh.
    EXPECT_EQ(renderer.GetCachedMesh(0), nullptr);
    device.ClearCalls();
    renderer.Render(0, ChannelAssignments());
    EXPECT_TRUE(ChunkCalls().empty());
}

TEST_F(ParticleSystemRendererTest, MeshModeChunksKeepTheirVertexNumbersAndIndexRoomAndSkipOversizedMeshes)
{
    // No normal bit here, since these draws pass empty channel assignments.
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    auto begin = [&](uint32_t vertices, uint32_t indices) {
        return "DynamicVBO.BeginChunk(" + std::to_string(mask) + ", " + std::to_string(vertices) + ", " +
               std::to_string(indices) + ", 0)";
    };
    const struct
    {
        // Both limits are checked right at the edge. 10666 * 3 = 31998 indices fit, and one more
        // triangle would make 32001. Two meshes of 32768 vertices fill the 65536 numbers exactly,
        // because 16-bit indices run from 0 to 65535, while 65537 vertices are one too many even
        // alone.
        uint32_t meshVertices;
        size_t particles;
        std::vector<std::string> begins;
    } cases[] = {
        // 10 667 triangles of 3 indices would pass 32 000 indices: 10 666 then the last one.
        {3, 10667, {begin(3 * 10666, 3 * 10666), begin(3, 3)}},
        // Two meshes of 30 000 vertices fill 60 000 of the 65 536 vertex numbers; a third starts a chunk.
        {30000, 3, {begin(60000, 6), begin(30000, 3)}},
        {32768, 2, {begin(65536, 6)}},
        // A mesh that cannot fit a chunk alone is not drawn.
        {65537, 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.meshVertices);
        GameObject& effect = MakeStillEffect(c.particles, Vector3f(0, 0, -5), 1.0f, Vector3f(0, 0, 0));
        ParticleSystemRenderer& renderer = ParticleRendererOf(effect);
        renderer.renderMode = ParticleSystemRenderer::kRenderMesh;
        renderer.meshes[0] = PPtr<Mesh>(FillTriangleMesh(Produce<Mesh>(), c.meshVertices, false));
        renderer.RebuildMeshCache();
        device.ClearCalls();
        renderer.Render(0, ChannelAssignments());
        std::vector<std::string> begins;
        for (const std::string& call : ChunkCalls())
            if (call.rfind("DynamicVBO.BeginChunk", 0) == 0)
                begins.push_back(call);
        // For the oversized mesh the list must be empty: it is passed over before any chunk is
        // begun, so no empty chunk is left behind.
        EXPECT_EQ(begins, c.begins);
    }
}
