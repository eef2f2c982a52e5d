/*
 * Checks canvases as a whole: how each render mode sizes and places its rect transform, how the
 * manager lists and sorts root canvases, how nested canvases follow their root, how group alphas
 * combine, and how the frame hooks queue or draw the batches. The tests call setters and hooks
 * directly instead of running a frame, then read the result from the rect transform, the canvas
 * manager, the camera's renderer list or the recorded device calls. Some changes take effect only
 * after CheckConsistency or a hook, so the order of calls within a test matters.
 */
#include "tests/Runtime/UI/UITestSupport.h"

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Player/PlayerLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
using namespace UI;

class CanvasTest : public UITest
{
protected:
    // Adds Sprite to the classes the fixture registers, for the test that produces one. The base
    // call keeps the fixture's own registrations.
    void RegisterMoreClasses() override
    {
        UITest::RegisterMoreClasses();
        Sprite::AddToClassRegistry();
    }
};

TEST_F(CanvasTest, OverlayCanvasFillsTheScreenAtItsScaleFactor)
{
    Canvas& canvas = MakeCanvas("overlay", kRenderModeOverlay);
    RectTransform& rect = *canvas.GetRectTransform();
    // A rotation is planted first so that the identity check below proves the overlay layout
    // resets it, and not merely that it was never set.
    rect.SetRotationWithoutNotification(Quaternionf(0, 0, 0.6f, 0.8f));
    canvas.SetScaleFactor(2.0f);
    // The screen is 640 x 960 pixels. The size is the screen divided by the scale factor, 640 / 2
    // = 320 by 960 / 2 = 480, while the anchored position is the screen's centre in pixels. The
    // two agree here only because the factor is 2.
    EXPECT_TRUE(Near(rect.GetSizeDelta().x, 320) && Near(rect.GetSizeDelta().y, 480));
    EXPECT_EQ(Vector3f(2, 2, 2), rect.GetLocalScale());
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 320) && Near(rect.GetAnchoredPosition().y, 480));
    EXPECT_TRUE(Near(rect.GetAnchorMin().x, 0) && Near(rect.GetAnchorMax().y, 0) && Near(rect.GetPivot().x, 0.5f));
    EXPECT_EQ(Quaternionf::Identity(), rect.GetRotation());
    // The rectangle is the screen in canvas units.
    EXPECT_TRUE(Near(rect.GetRect().width, 320) && Near(rect.GetRect().height, 480));

    // A NaN changes nothing; values below the minimum are clamped.
    canvas.SetScaleFactor(NAN);
    EXPECT_EQ(2.0f, canvas.GetScaleFactor());
    canvas.SetScaleFactor(-3.0f);
    EXPECT_EQ(0.0001f, canvas.GetScaleFactor());
    canvas.SetReferencePixelsPerUnit(NAN);
    EXPECT_EQ(100.0f, canvas.GetReferencePixelsPerUnit());
    canvas.SetReferencePixelsPerUnit(0.0f);
    EXPECT_EQ(0.0001f, canvas.GetReferencePixelsPerUnit());
}

TEST_F(CanvasTest, CameraCanvasStandsInFrontOfItsCameraAtTheScaleOfOnePixel)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    camera.SetFieldOfView(60.0f);
    Canvas& canvas = MakeCanvas("camera", kRenderModeCamera);
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(100.0f);
    canvas.SetScaleFactor(1.5f);
    RectTransform& rect = *canvas.GetRectTransform();
    // The view's height at the plane distance, divided by the screen's 960 pixels, gives the size
    // of one pixel: 2 * 100 * tan(30 degrees) / 960 is about 0.1203. The scale factor 1.5 makes it
    // about 0.1804. Only half of the 60 degree field of view enters the tangent.
    const float expected = static_cast<float>(2.0 * 100.0 * std::tan(30.0 / 180.0 * 3.14159265358979) / 960.0) * 1.5f;
    EXPECT_NEAR(expected, rect.GetLocalScale().x, 1e-6f);
    // Size and scale cancel out, so the canvas fills the view at any scale factor: 960 / 1.5 = 640
    // units high, times 0.1804, is about 115.5, the view's height at distance 100.
    EXPECT_TRUE(Near(rect.GetSizeDelta().x, 640 / 1.5f) && Near(rect.GetSizeDelta().y, 960 / 1.5f));
    const Vector3f position = rect.GetPosition();
    // The camera looks along +z from (1, 2, 3), so the plane distance is added to z: 3 + 100 =
    // 103.
    EXPECT_TRUE(Near(position.x, 1) && Near(position.y, 2) && Near(position.z, 103)) << position.z;
    EXPECT_EQ(kRenderModeCamera, canvas.GetEffectiveRenderMode());

    // The camera turns: the placement hook follows it.
    camera.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    CanvasPlaceCameraCanvasesHook();
    EXPECT_TRUE(Near(rect.GetPosition().x, 101) && Near(rect.GetPosition().z, 3, 1e-2f));

    // Without a camera the canvas counts as an overlay.
    canvas.SetCamera(nullptr);
    EXPECT_EQ(kRenderModeOverlay, canvas.GetEffectiveRenderMode());
}

TEST_F(CanvasTest, WorldCanvasKeepsItsRectTransform)
{
    Canvas& canvas = MakeCanvas("world", kRenderModeWorld);
    RectTransform& rect = *canvas.GetRectTransform();
    rect.SetSizeDelta({30, 40});
    rect.SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // Both the setter and the layout hook must leave a world canvas alone, so the size and scale
    // set above have to survive a factor of 3.
    canvas.SetScaleFactor(3.0f);
    CanvasLayoutHook();
    EXPECT_TRUE(Near(rect.GetSizeDelta().x, 30) && Near(rect.GetSizeDelta().y, 40));
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), rect.GetLocalScale());
    EXPECT_TRUE(Near(rect.GetAnchorMin().x, 0.5f) && Near(rect.GetAnchorMax().x, 0.5f));
}

TEST_F(CanvasTest, OverlayCanvasesAreListedBySortingOrderInOrderOfActivation)
{
    Canvas* canvases[3] = {};
    const int16_t orders[3] = {5, 5, 3};
    const char* names[3] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
    {
        // The objects are built by hand so that render mode and sorting order are set before
        // Activate. The list is then compared before SortCanvases runs, which shows that
        // activation alone puts each canvas in its place.
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(names[i]);
        AddComponentWithScriptClass(*gameObject, RectTransform::kClassID);
        canvases[i] = static_cast<Canvas*>(AddComponentWithScriptClass(*gameObject, Canvas::kClassID));
        canvases[i]->SetRenderMode(kRenderModeOverlay);
        canvases[i]->SetSortingOrder(orders[i]);
        gameObject->Activate();
    }
    // The order 3 comes first; the two canvases with 5 keep their order of activation.
    const std::vector<Canvas*> expected = {canvases[2], canvases[0], canvases[1]};
    EXPECT_EQ(expected, GetCanvasManager().GetCanvases());
    GetCanvasManager().SortCanvases();
    // The render order is the zero-based index in the list, so the last of three has 2.
    EXPECT_EQ(2, GetCanvasManager().GetRenderOrder(canvases[1]));
}

// A list longer than an insertion sort's run, re-sorted after the orders changed: sorting orders
// ascend, equal orders keep their listed order, and the world canvases between them stay in place.
TEST_F(CanvasTest, SortingALongCanvasListKeepsEqualOrdersInListedOrder)
{
    std::vector<Canvas*> overlays;
    std::vector<Canvas*> worlds;
    for (int i = 0; i < 40; ++i)
    {
        overlays.push_back(&MakeCanvas("overlay", kRenderModeOverlay));
        if (i % 10 == 9)
            worlds.push_back(&MakeCanvas("world", kRenderModeWorld));
    }
    // A copy, because SortCanvases reorders the manager's own list, which is read by reference
    // below. It serves as the stable starting order.
    const std::vector<Canvas*> listed = GetCanvasManager().GetCanvases();
    // The orders repeat as 2, 1, 0, so neighbours start out of order and each value is shared by
    // many canvases. A sort that is not stable would show up among the equal ones.
    for (size_t i = 0; i < overlays.size(); ++i)
        overlays[i]->SetSortingOrder(static_cast<int16_t>(2 - static_cast<int>(i % 3)));
    GetCanvasManager().SortCanvases();
    const std::vector<Canvas*>& sorted = GetCanvasManager().GetCanvases();
    ASSERT_EQ(listed.size(), sorted.size());
    // Between two world canvases the overlays are sorted and stable.
    size_t segmentStart = 0;
    // Runs one step past the end so that the last segment is also compared, even when no world
    // canvas closes it.
    for (size_t i = 0; i <= sorted.size(); ++i)
    {
        if (i < sorted.size() && sorted[i]->GetEffectiveRenderMode() == kRenderModeOverlay)
            continue;
        // The expected segment is sorted on its own from the earlier list. With a world canvas at
        // index 10, the range covers 0 to 9 and the next segment starts at 11.
        std::vector<Canvas*> expected(listed.begin() + segmentStart, listed.begin() + i);
        std::stable_sort(expected.begin(), expected.end(),
                         [](Canvas* a, Canvas* b) { return a->GetSortingOrder() < b->GetSortingOrder(); });
        EXPECT_EQ(expected, std::vector<Canvas*>(sorted.begin() + segmentStart, sorted.begin() + i)) << i;
        if (i < sorted.size())
            EXPECT_EQ(listed[i], sorted[i]) << "a world canvas keeps its place";
        segmentStart = i + 1;
    }
}

TEST_F(CanvasTest, NestedCanvasesFollowTheirRootUnlessTheyOverrideSorting)
{
    Canvas& root = MakeCanvas("root", kRenderModeOverlay);
    Canvas& nested = MakeCanvas("nested", kRenderModeWorld, root.GetGameObjectPtr());
    EXPECT_EQ(&root, nested.GetParentCanvas());
    EXPECT_EQ(std::vector<Canvas*>{&nested}, root.GetNestedCanvases());
    // The nested canvas was created in world mode but reports its root's mode.
    EXPECT_EQ(kRenderModeOverlay, nested.GetEffectiveRenderMode());
    const int listLength = static_cast<int>(GetCanvasManager().GetCanvases().size());
    // Listed canvases have the indices 0 to length - 1, so a canvas that is not in the list
    // reports the length itself.
    EXPECT_EQ(listLength, GetCanvasManager().GetRenderOrder(&nested));

    // The scale factor of a nested canvas is its root's.
    nested.SetScaleFactor(4.0f);
    EXPECT_EQ(4.0f, root.GetScaleFactor());
    EXPECT_EQ(4.0f, nested.GetScaleFactor());

    // Overriding the sorting lists it on its own; the consistency check moves it.
    nested.SetOverrideSorting(true);
    nested.CheckConsistency();
    EXPECT_TRUE(root.GetNestedCanvases().empty());
    EXPECT_TRUE(GetCanvasManager().IsListed(&nested));
    // The way back also needs the consistency check: it returns the canvas to the root's nested
    // list and takes it off the manager's, so it is never filed in both.
    nested.SetOverrideSorting(false);
    nested.CheckConsistency();
    EXPECT_EQ(std::vector<Canvas*>{&nested}, root.GetNestedCanvases());
    EXPECT_FALSE(GetCanvasManager().IsListed(&nested));

    // Moved out of the root, the nested canvas becomes a root of its own.
    nested.GetGameObjectPtr()->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays);
    EXPECT_EQ(nullptr, nested.GetParentCanvas());
    EXPECT_TRUE(GetCanvasManager().IsListed(&nested));
    EXPECT_TRUE(root.GetNestedCanvases().empty());
}

TEST_F(CanvasTest, GroupAlphasMultiplyUpToTheCanvasAndIgnoringStopsThem)
{
    Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
    GameObject& outer = MakeUI("outer", canvas.GetGameObjectPtr(), {CanvasGroup::kClassID});
    GameObject& inner = MakeUI("inner", &outer, {CanvasGroup::kClassID});
    GameObject& leaf = MakeUI("leaf", &inner, {});
    Get<CanvasGroup>(outer).SetAlpha(0.5f);
    Get<CanvasGroup>(inner).SetAlpha(0.5f);
    Transform* stop = canvas.GetGameObjectPtr()->GetTransform();
    // The walk goes from the leaf up to the stop transform, and the last argument is the alpha
    // found there: 0.5 * 0.5 * 1 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, GetGroupAlpha(leaf.GetTransform(), stop, 1.0f));

    Get<CanvasGroup>(inner).SetAlpha(0.8f);
    Get<CanvasGroup>(inner).SetIgnoreParentGroups(true);
    // The ignoring group ends the product with its own 0.8; neither the outer 0.5 nor the 0.3
    // passed in counts.
    EXPECT_FLOAT_EQ(0.8f, GetGroupAlpha(leaf.GetTransform(), stop, 0.3f));

    // A disabled group counts for nothing, its ignore flag included.
    Get<CanvasGroup>(inner).SetEnabled(false);
    EXPECT_FLOAT_EQ(0.5f * 0.3f, GetGroupAlpha(leaf.GetTransform(), stop, 0.3f));

    // Stored values outside [0, 1] are clamped by the check; a NaN reads as 1.
    Get<CanvasGroup>(outer).SetAlpha(1.7f);
    // SetAlpha does not clamp, so 1.7 stays stored until this check. The NaN further down needs no
    // check, because the getter already handles it.
    Get<CanvasGroup>(outer).CheckConsistency();
    EXPECT_EQ(1.0f, Get<CanvasGroup>(outer).GetAlpha());
    Get<CanvasGroup>(outer).SetAlpha(NAN);
    EXPECT_EQ(1.0f, Get<CanvasGroup>(outer).GetAlpha());

    // A group on the canvas's own game object counts for the canvas, not for the renderers' own alpha.
    GameObject& nestedObject = MakeUI("nested holder", canvas.GetGameObjectPtr(), {CanvasGroup::kClassID});
    Get<CanvasGroup>(nestedObject).SetAlpha(0.5f);
    Canvas& nested = MakeCanvas("nested", kRenderModeWorld, &nestedObject);
    AddComponentWithScriptClass(*nested.GetGameObjectPtr(), CanvasGroup::kClassID);
    Get<CanvasGroup>(*nested.GetGameObjectPtr()).SetAlpha(0.5f);
    // The holder's 0.5 times the nested canvas's own 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(0.25f, nested.ComputeAlpha());
    GameObject& child = MakeUI("child", nested.GetGameObjectPtr(), {});
    // The stop transform's own group is left out, so the child gets 1 although its canvas has a
    // group of 0.5. Counting it here as well would apply the canvas's alpha twice.
    EXPECT_FLOAT_EQ(1.0f, GetGroupAlpha(child.GetTransform(), nested.GetGameObjectPtr()->GetTransform(), 1.0f));
    // Ignoring the parents on the nested canvas's own group drops the parent canvas's alpha too.
    Get<CanvasGroup>(*nested.GetGameObjectPtr()).SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(0.5f, nested.ComputeAlpha());
}

TEST_F(CanvasTest, ARectTransformBesideASpriteRendererTakesTheSpritesSize)
{
    GameObject& gameObject = MakeUI("sprite", nullptr, {SpriteRenderer::kClassID});
    RectTransform& rect = RectOf(gameObject);
    auto& renderer = Get<SpriteRenderer>(gameObject);
    rect.ResetFromContext();
    // With a sprite renderer but no sprite yet, the size falls back to 1 x 1 unit.
    EXPECT_TRUE(Near(rect.GetSizeDelta().x, 1) && Near(rect.GetSizeDelta().y, 1));

    // 64 x 32 pixels at 32 pixels per unit, the pivot a quarter in from the left at the bottom.
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.0f), 0, kSpriteMeshTypeFullRect, Vector4f(), 32.0f);
    renderer.SetSprite(PPtr<Sprite>(sprite));
    rect.ResetFromContext();
    // Pixels divided by pixels per unit: 64 / 32 = 2 wide and 32 / 32 = 1 high. The pivot is taken
    // from the sprite too.
    EXPECT_TRUE(Near(rect.GetSizeDelta().x, 2) && Near(rect.GetSizeDelta().y, 1));
    EXPECT_TRUE(Near(rect.GetPivot().x, 0.25f) && Near(rect.GetPivot().y, 0.0f));

    // Without a sprite renderer nothing changes.
    GameObject& plain = MakeUI("plain", nullptr, {});
    RectOf(plain).ResetFromContext();
    EXPECT_TRUE(Near(RectOf(plain).GetSizeDelta().x, 100));
}

TEST_F(CanvasTest, TheFrameHooksAreInstalledAndQueueCanvasesForTheCameras)
{
    EXPECT_EQ(&CanvasLayoutHook, gPlayerLoopHooks.CanvasFrameUpdate.Get());
    EXPECT_EQ(&CanvasPlaceCameraCanvasesHook, gPlayerLoopHooks.CanvasFitCameraCanvases.Get());
    EXPECT_EQ(&CanvasWillRenderHook, gPlayerLoopHooks.CanvasSendWillRender.Get());
    EXPECT_EQ(&CanvasQueueWorldCanvasesHook, gPlayerLoopHooks.CanvasBatchWorldCanvases.Get());
    EXPECT_EQ(&CanvasQueueCameraCanvasesHook, gPlayerLoopHooks.CanvasBatchCameraCanvases.Get());
    EXPECT_EQ(&CanvasRenderOverlaysHook, gPlayerLoopHooks.CanvasRenderOverlays.Get());

    // A camera canvas queues one renderer per batch through its camera, sorted by its canvas's order.
    Camera& camera = MakeCamera();
    Canvas& canvas = MakeCanvas("camera canvas", kRenderModeCamera);
    canvas.SetCamera(&camera);
    canvas.SetSortingOrder(-5);
    // Two materials keep the overlapping quads in separate batches, which gives two queued
    // renderers.
    Material* first = UIMaterial();
    Material* second = UIMaterial();
    MakeQuadRenderer("a", *canvas.GetGameObjectPtr(), first, 0, 0, 10, 10);
    MakeQuadRenderer("b", *canvas.GetGameObjectPtr(), second, 0, 0, 10, 10);
    CanvasQueueCameraCanvasesHook();
    IntermediateRendererList& queued = camera.GetIntermediateRenderers();
    ASSERT_EQ(2, queued.GetCount());
    const BaseRenderer* renderer = queued.GetNodes()[1].renderer;
    // The canvas's sorting order fills the upper 16 bits of the key: -5 is 0xFFFB in 16 bits, and
    // the lower half is 0. The key is compared as a signed number, so a negative order stays below
    // 0.
    EXPECT_EQ(static_cast<int32_t>(0xFFFB0000u), renderer->GetSortingKey());
    EXPECT_EQ(2, renderer->GetCustomSortingOrder());
    EXPECT_EQ(second->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    // The renderers go to the canvas's camera only; the list shared by the scene stays empty.
    EXPECT_EQ(0, Scene().GetIntermediateRenderers().GetCount());

    // A camera that is not enabled gets nothing.
    camera.ClearIntermediateRenderers();
    camera.SetEnabled(false);
    CanvasQueueCameraCanvasesHook();
    EXPECT_EQ(0, camera.GetIntermediateRenderers().GetCount());
}

// Replaces the active colour space query in the linear pass of the test below, where 1 counts as
// linear.
int LinearColourSpace()
{
    return 1;
}

// Overlays write sRGB-encoded in linear colour space: on before the canvas draws, again after a nested
// canvas (which switched it off as it finished), off at the end.
TEST_F(CanvasTest, OverlayDrawsBetweenSRGBWritesOnAndOff)
{
    Canvas& canvas = MakeCanvas("overlay", kRenderModeOverlay);
    MakeQuadRenderer("a", *canvas.GetGameObjectPtr(), UIMaterial(), 0, 0, 10, 10);
    Canvas& nested = MakeCanvas("nested", kRenderModeOverlay, canvas.GetGameObjectPtr());
    MakeQuadRenderer("b", *nested.GetGameObjectPtr(), UIMaterial(), 0, 0, 10, 10);
    // Drawn after the nested canvas, this quad shows whether the switch is turned on again:
    // without that, its draw would be recorded with the switch off.
    MakeQuadRenderer("c", *canvas.GetGameObjectPtr(), UIMaterial(), 20, 0, 10, 10);
    for (const bool linear : {false, true})
    {
        SCOPED_TRACE(linear);
        // Declared inside the loop, so the replaced query is dropped at the end of the pass. In
        // the first pass it stays empty and the default query answers.
        std::optional<ScopedInstall<ActiveColorSpaceQuery>> space;
        if (linear)
            space.emplace(gActiveColorSpaceQuery, &LinearColourSpace);
        // Discards the calls recorded while the canvases were set up or in the previous pass,
        // leaving just the overlay draws.
        frame.Reset();
        Canvas::RenderOverlayCanvases();
        // The switch as it stood at each draw.
        std::vector<std::string> atDraws;
        // Replays the calls in the order they were recorded. Each SetRenderFlag updates the
        // current value and each draw stores it, starting from off.
        std::string current = "false";
        for (const RecordingGfxDevice::Call& call : frame.GetCalls())
        {
            if (call.name == "SetRenderFlag")
                current = call.arguments;
            if (FrameTestDevice::IsDraw(call.name))
                atDraws.push_back(current);
        }
        const std::string on = linear ? "true" : "false";
        // One draw per quad: a, b in the nested canvas, then c. With linear off, all three must
        // find the switch off.
        EXPECT_EQ(atDraws, (std::vector<std::string>{on, on, on}));
        EXPECT_FALSE(frame.GetRenderFlag());
    }
}
}  // namespace
