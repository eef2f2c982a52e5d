/*
 * Drives Camera::Cull over small scenes of quads and lights and checks what lands in CullResults:
 * visible nodes, active lights, per-object light lists and shadow data. A recorder component,
 * registered through the fixture, logs the messages it receives and then runs a handler supplied
 * by the test, so a test can move objects or switch lights in the middle of a cull and see which
 * results were taken before and which after. Results are matched by renderer or light pointer, or
 * through an index into the active lights. Clip plane extraction is checked on its own, without a
 * scene.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A script in name only (the Animation class): logs "OnBecameVisible" and "OnWillRenderObject" of its game
// object and runs the test's will-render handler.
class CullCallbackRecorder : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Animation)
    explicit CullCallbackRecorder(MemoryLabel label) : Behaviour(label) {}
    // Messages are registered and components are looked up under this ID, so it has to match the
    // one given to the class registry.
    int GetClassID() const override { return kClassID; }
    // The bit of "OnWillRenderObject".
    uint32_t GetCallbackMask() const override { return 16; }

    static void RegisterClass()
    {
        // The factory makes every object produced for this ID a CullCallbackRecorder. The
        // static_casts in Record and in the tests depend on that.
        RegisterClassAfterBase<CullCallbackRecorder, Behaviour>(&ProduceObjectOfClass<CullCallbackRecorder>, false);
    }
    static void InitializeClass()
    {
        // All three messages share one function, which tells them apart by the name behind the
        // message index.
        RegisterMessageCallback(kClassID, kBecameVisible, &Record, kMessageParameterNone);
        RegisterMessageCallback(kClassID, kOnWillRenderObject, &Record, kMessageParameterNone);
        RegisterMessageCallback(kClassID, kPreCull, &Record, kMessageParameterNone);
    }
    static void AddToClassRegistry()
    {
        RegisterClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
    }

    // Message names in order of arrival. Nothing here clears the log, so a second cull appends to
    // it.
    std::vector<std::string> log;
    // Handlers may stay empty: Record tests each before calling it, so a test sets just the one it
    // needs and assigns nullptr to switch it off again.
    std::function<void()> onWillRender;
    std::function<void()> onPreCull;

protected:
    // Both hooks do nothing, so the recorder is put in no manager by them and has nothing to take
    // out later.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    static void Record(Object* receiver, int index, MessageData&)
    {
        auto* self = static_cast<CullCallbackRecorder*>(receiver);
        const std::string name = GetMessageHandlerTable().GetMessageName(index);
        // The name is logged before the handler runs, so the log keeps the order of the messages
        // even if a handler sets off further ones.
        self->log.push_back(name);
        if (name == "OnWillRenderObject" && self->onWillRender)
            self->onWillRender();
        if (name == "OnPreCull" && self->onPreCull)
            self->onPreCull();
    }
};

class CameraCullingTest : public CameraSceneTest
{
protected:
    // Puts the recorder in the class registry, so that the ID passed to
    // AddComponentWithScriptClass yields a recorder.
    void RegisterMoreClasses() override { CullCallbackRecorder::AddToClassRegistry(); }

    // Culls into a local CullResults and returns the renderers in node order. It expects a valid
    // result, so it does not suit a camera that is meant to refuse culling.
    std::vector<BaseRenderer*> Cull(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(results.valid);
        std::vector<BaseRenderer*> seen;
        for (const VisibleNode& node : results.nodes)
            seen.push_back(node.renderer);
        return seen;
    }
    static bool Contains(const std::vector<BaseRenderer*>& list, MeshRenderer& renderer)
    {
        // The upcast gives the same base pointer that the nodes store, so the search compares like
        // with like.
        return std::find(list.begin(), list.end(), static_cast<BaseRenderer*>(&renderer)) != list.end();
    }
};

// The camera at the origin looks along +z (its transform forward) with the default 60 degree field of view and far plane 1000.
TEST_F(CameraCullingTest, KeepsRenderersInsideTheFrustumAndInSeenLayers)
{
    Camera& camera = MakeCamera();
    struct Case
    {
        Vector3f position;
        uint32_t layer;
        bool visible;
    } cases[] = {
        {Vector3f(0, 0, 10), 0, true},      // straight ahead
        {Vector3f(0, 0, -10), 0, false},      // behind
        {Vector3f(50, 0, 10), 0, false},    // far to the right
        {Vector3f(0, 0, 0.1f), 0, false},   // in front of the near plane
        {Vector3f(0, 0, 1002), 0, false},   // beyond the far plane
        {Vector3f(0, 0, 999), 0, true},     // just inside it
        {Vector3f(0, 3, 10), 31, false},    // layer 31 is masked out below
        {Vector3f(0, -3, 10), 5, true},
    };
    // Bits 0 to 30 are set and bit 31 is clear. At depth 10 the frustum reaches about 5.8 up and
    // down (10 * tan 30 degrees), so the quad at y = 3 is in view and only its layer can drop it.
    camera.SetCullingMask(0x7fffffffu);
    std::vector<MeshRenderer*> renderers;
    for (const Case& c : cases)
        renderers.push_back(&MakeQuad(c.position, c.layer));
    const std::vector<BaseRenderer*> seen = Cull(camera);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Contains(seen, *renderers[i]), cases[i].visible) << "case " << i;
    // The loop checks the listed quads; the count also catches duplicates and strays. Cases 0, 5
    // and 7 are the three visible ones.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(CameraCullingTest, VisibleNodesCarryFreshBoundsAfterAMove)
{
    Camera& camera = MakeCamera();
    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, -10));
    EXPECT_TRUE(Cull(camera).empty());
    renderer.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, 10));
    // Brings the scene's boxes up to date with the move before the next cull. The node's world box
    // must then be centred at z = 10, not at the -10 of the first cull.
    Renderer::UpdateAllSceneBounds();
    CullResults results;
    camera.Cull(results);
    ASSERT_EQ(results.nodes.size(), 1u);
    EXPECT_FLOAT_EQ(results.nodes[0].transformInfo.worldAABB.m_Center.z, 10.0f);
}

TEST_F(CameraCullingTest, MovingTheCameraRefreshesItsView)
{
    Camera& camera = MakeCamera();
    // At depth 10 a quad at x = 100 is far outside the view from the origin, but straight ahead
    // once the camera itself stands at x = 100. The quad stays where it is, so only a refreshed
    // view can bring it in.
    MeshRenderer& renderer = MakeQuad(Vector3f(100, 0, 10));
    EXPECT_TRUE(Cull(camera).empty());
    camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(100, 0, 0));
    EXPECT_TRUE(Contains(Cull(camera), renderer));
    // Any report gathered during the test fails it and shows its message.
    for (const auto& report : reports.Reports())
        ADD_FAILURE() << report.message;
}

TEST_F(CameraCullingTest, BecameVisibleOncePerFrameAndInvisibleAfterAnUnseenFrame)
{
    Camera& first = MakeCamera();
    Camera& second = MakeCamera();
    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, 10));
    Cull(first);
    Cull(second);
    // The handle is the index into the scene's visibility states, so it must not be negative
    // before it is used below.
    const int handle = renderer.GetSceneHandle();
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(renderer.IsVisible());
    // Equality, not a bit test: after two cameras saw the quad in one frame the state holds these
    // two flags and no others.
    EXPECT_EQ(Scene().GetVisibilityStates()[handle], kVisibleThisFrame | kBecameVisibleSent);
    Scene().NotifyBecameInvisible();  // frame 2 starts: it was seen in frame 1
    EXPECT_TRUE(renderer.IsVisible());
    Scene().NotifyBecameInvisible();  // frame 3 starts: nothing saw it in frame 2
    EXPECT_FALSE(renderer.IsVisible());
}

// The lights and the per-object light lists are those from before the will-render handlers, which run after
// the became-visible calls; the visible nodes carry the transforms the handlers left.
TEST_F(CameraCullingTest, WillRenderHandlersRunAfterTheLightsAndBeforeTheTransformsAreTaken)
{
    Camera& camera = MakeCamera();
    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, 10));
    GameObject& owner = *renderer.GetGameObjectPtr();
    // The recorder sits on the quad's own game object, which is where the renderer's visibility
    // messages arrive.
    AddComponentWithScriptClass(owner, CullCallbackRecorder::kClassID);
    auto& recorder = *static_cast<CullCallbackRecorder*>(owner.FindComponentOfExactClass(CullCallbackRecorder::kClassID));
    Renderer::UpdateAllSceneBounds();

    Light& nearLight = AddLight(kLightPoint, Vector3f(0, 0, 10));  // reaches the quad where it was culled
    nearLight.SetRange(3.0f);
    Light& farLight = AddLight(kLightPoint, Vector3f(0, 0, 40));  // reaches it where the handler moves it
    farLight.SetRange(3.0f);
    // Starts switched off, so it can only become active through the handler, which is too late for
    // the cull that runs it.
    farLight.SetEnabled(false);
    recorder.onWillRender = [&] {
        owner.GetTransform()->SetPosition(Vector3f(0, 0, 40));
        farLight.SetEnabled(true);
    };

    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.valid);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"OnBecameVisible", "OnWillRenderObject"}));
    ASSERT_EQ(results.nodes.size(), 1u);
    // The handler's move from z = 10 to z = 40 shows in the node, so transforms are read after it
    // ran.
    EXPECT_FLOAT_EQ(results.nodes[0].transformInfo.worldAABB.m_Center.z, 40.0f);
    const auto& active = results.activeLights.lights;
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].light, &nearLight);
    // The lights of node i are the indices from offsets[i] up to offsets[i + 1]. With one node,
    // {0, 1} gives it one entry, and that entry is 0, the place of nearLight in the active list.
    ASSERT_EQ(results.perObjectLightOffsets, (std::vector<int>{0, 1}));
    EXPECT_EQ(results.perObjectLightIndices, (std::vector<int>{0}));

    // The next cull sees the moved quad and the light the handler turned on.
    recorder.onWillRender = nullptr;
    CullResults next;
    camera.Cull(next);
    // Both lights are in view and so active, but with a range of 3 the near one covers z = 7 to 13
    // and the far one z = 37 to 43. Only the latter reaches the quad at z = 40. It is looked up
    // through the index, so the order of the active lights does not matter.
    ASSERT_EQ(next.activeLights.lights.size(), 2u);
    ASSERT_EQ(next.perObjectLightOffsets, (std::vector<int>{0, 1}));
    EXPECT_EQ(next.activeLights.lights[static_cast<size_t>(next.perObjectLightIndices[0])].light, &farLight);
    for (const auto& report : reports.Reports())
        ADD_FAILURE() << report.message;
}

// A camera that an "OnPreCull" handler moves culls from where it renders.
TEST_F(CameraCullingTest, ACameraMovedBeforeItCullsCullsFromItsNewPlace)
{
    Camera& camera = MakeCamera();
    GameObject& owner = *camera.GetGameObjectPtr();
    AddComponentWithScriptClass(owner, CullCallbackRecorder::kClassID);
    auto& recorder = *static_cast<CullCallbackRecorder*>(owner.FindComponentOfExactClass(CullCallbackRecorder::kClassID));
    recorder.onPreCull = [&] { owner.GetTransform()->SetPosition(Vector3f(100, 0, 0)); };
    MeshRenderer& renderer = MakeQuad(Vector3f(100, 0, 10));
    // This quad is in view only from the camera's old place, so a cull that ignored the handler's
    // move would return it instead of the other one.
    MakeQuad(Vector3f(0, 0, 10));
    const std::vector<BaseRenderer*> seen = Cull(camera);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"OnPreCull"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(Contains(seen, renderer));
}

TEST_F(CameraCullingTest, InactiveCameraCullsNothing)
{
    Camera& camera = MakeCamera();
    camera.GetGameObjectPtr()->Deactivate(0);
    // Uses its own results because the Cull helper expects them to be valid.
    CullResults results;
    camera.Cull(results);
    EXPECT_FALSE(results.valid);
}

TEST_F(CameraCullingTest, ZeroRenderersCullToEmptyResults)
{
    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results);
    // Valid means that the cull ran, not that it found anything.
    EXPECT_TRUE(results.valid);
    EXPECT_TRUE(results.nodes.empty());
}

TEST(ClipPlanes, ExtractedPlanesAreNormalizedAndFaceInward)
{
    Matrix4x4f projection;
    // The volume spans x from -2 to 2 and y from -1 to 1, and depths 1 to 10 lie along negative z,
    // which is why the test point has z = -5.
    projection.SetOrtho(-2, 2, -1, 1, 1, 10);
    CullPlane planes[6];
    ExtractClipPlanes(projection, planes);
    // With unit normals a plane's value at a point is its distance in world units, which the check
    // on d below relies on.
    for (const CullPlane& p : planes)
        EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5f);
    // The centre of the view volume lies inside every plane.
    const Vector3f centre(0, 0, -5);
    for (const CullPlane& p : planes)
        EXPECT_GT(p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d, 0.0f);
    // For the unit normal (1, 0, 0), x >= -2 becomes x + 2 >= 0, hence d = 2. This also pins the
    // left plane to slot 0.
    EXPECT_NEAR(planes[0].d, 2.0f, 1e-5f);  // left: x >= -2
}
}

// The camera's culling makes its shadow range and lists the active lights that cast shadows this frame.
TEST_F(CameraCullingTest, ShadowRangeAndShadowedLights)
{
    QualitySettings& quality = *Produce<QualitySettings>();
    quality.ResetToDefaults();
    SetManagerInContext(kQualitySettings, &quality);
    // A reference into the installed settings, so changing level.shadows further down affects the
    // next cull.
    QualitySetting& level = quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
    level.shadows = 1;
    level.shadowDistance = 50.0f;
    level.shadowProjection = 0;

    Camera& camera = MakeCamera();
    struct Case
    {
        int type;
        Vector3f position;
        int shadowType;
        bool shadowed;
    } cases[] = {
        {kLightDirectional, Vector3f(0, 10, 0), 1, true},
        {kLightDirectional, Vector3f(0, 10, 0), 0, false},
        {kLightPoint, Vector3f(0, 0, 20), 2, true},
        {kLightPoint, Vector3f(0, 0, 200), 1, false},  // nearest point beyond the shadow distance
        {kLightSpot, Vector3f(0, 0, 10), 1, true},
    };
    std::vector<Light*> lights;
    for (const Case& c : cases)
    {
        Light& light = AddLight(c.type, c.position);
        light.SetRange(5.0f);
        light.SetShadowType(c.shadowType);
        lights.push_back(&light);
    }
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.valid);
    ASSERT_NE(results.shadowCullData, nullptr);
    EXPECT_FLOAT_EQ(results.shadowCullData->shadowFar, 50.0f);
    EXPECT_FALSE(results.shadowCullData->useSphere);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& active = results.activeLights.lights;
        // Active lights need not follow the order of creation, so each is found by its pointer.
        const auto it = std::find_if(active.begin(), active.end(),
                                     [&](const ActiveLight& a) { return a.light == lights[i]; });
        ASSERT_NE(it, active.end()) << "case " << i;
        const int index = static_cast<int>(it - active.begin());
        const bool listed = std::find(results.shadowedLights.begin(), results.shadowedLights.end(), index) !=
                            results.shadowedLights.end();
        EXPECT_EQ(listed, cases[i].shadowed) << "case " << i;
        EXPECT_EQ(it->shadowedLight != nullptr, cases[i].shadowed) << "case " << i;
        if (it->shadowedLight != nullptr)
        {
            // The record points at an int that holds the light's own index in the active list, the
            // same value that shadowedLights stores.
            EXPECT_EQ(*static_cast<int*>(it->shadowedLight), index);
        }
    }

    // A level without shadows lists none.
    level.shadows = 0;
    CullResults without;
    camera.Cull(without);
    EXPECT_TRUE(without.shadowedLights.empty());
}
