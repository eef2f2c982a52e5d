// The managed rect transform, canvas, canvas group and canvas renderer over the real canvas UI core: the
// managed logic (corners, edge anchoring, axis sizing, screen to local on the rectangle's plane,
// mirroring, the vertex limit, the will-render event) reaches the native objects through the registered
// calls.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace canvasscriptapi
{
namespace VE = VornaEngine;

// The order in which the handlers ran, shared by the tests. The handlers are plain functions bound
// at compile time and can capture nothing, so they record here; SetUp empties the list before each
// test.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
void FirstHandler() { Calls().push_back("first"); }
void SecondHandler() { Calls().push_back("second"); }
// Records its name before raising, so the list shows that it ran even though it never returns
// normally.
void ThrowingHandler()
{
    Calls().push_back("throwing");
    dorvan::Raise<dorvan::InvalidOperationException>("the layout is broken");
}

namespace
{
class CanvasScriptApiTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override { RegisterUIClasses(); }
    // The tests start without will-render handlers and put back the ones of the process after them: the
    // UI's update queue adds its handler once, when it is first made, and the canvases of later tests
    // are measured through it.
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        Calls().clear();
        // Clearing the field below drops its reference to the process's handlers, and the GC
        // handle keeps them reachable until TearDown. Without handlers m_SavedHandlers stays 0,
        // which TearDown takes as nothing to put back.
        if (VE::Canvas::s_WillRenderCanvases != nullptr)
            m_SavedHandlers =
                dorvan_gc_handle_new(reinterpret_cast<DorvanObject*>(VE::Canvas::s_WillRenderCanvases), false);
        VE::Canvas::s_WillRenderCanvases = nullptr;
    }
    void TearDown() override
    {
        // Drops whatever handlers the test left, also when there are no saved ones to take their
        // place.
        VE::Canvas::s_WillRenderCanvases = nullptr;
        if (m_SavedHandlers != 0)
        {
            // The target is stored in the field before the handle is freed, because afterwards the
            // handle can no longer lead to it.
            VE::Canvas::s_WillRenderCanvases =
                reinterpret_cast<VE::WillRenderCanvasesHandler*>(dorvan_gc_handle_target(m_SavedHandlers));
            dorvan_gc_handle_free(m_SavedHandlers);
        }
        ScriptingSceneTest::TearDown();
    }
    uint32_t m_SavedHandlers = 0;

    // For objects whose transform is a rect transform, as those from MakeUI are. It must not be
    // used on one with a plain Transform, such as the third object of the mirroring test.
    static VE::RectTransform* RectOf(GameObject& gameObject)
    {
        return ManagedOf<VE::RectTransform>(gameObject.GetTransform());
    }
    // Dereferences the lookup's result without a null check, so the object must carry a component
    // of exactly this class; a derived class does not count.
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentOfExactClass(T::kClassID));
    }
    // Compares with a tolerance because values such as 1 - 0.2 are not exact in binary floating
    // point.
    static void ExpectPair(VE::Vector2 actual, float x, float y)
    {
        EXPECT_NEAR(actual.x, x, 1e-4f);
        EXPECT_NEAR(actual.y, y, 1e-4f);
    }
};

TEST_F(CanvasScriptApiTest, CornersEdgesAndAxisSizes)
{
    GameObject& parent = MakeUI("parent", nullptr);
    VE::RectTransform* parentRect = RectOf(parent);
    parentRect->SetSizeDelta(VE::Vector2(200, 80));
    GameObject& child = MakeUI("child", &parent);
    VE::RectTransform* rect = RectOf(child);
    rect->SetSizeDelta(VE::Vector2(100, 50));

    // One element more than the four corners, filled with 7, shows whether the call writes past
    // the fourth.
    auto* corners = dorvan::NewArrayOf<VE::Vector3>(5);
    corners->Data()[4] = VE::Vector3(7, 7, 7);
    rect->FillLocalCorners(corners);
    // Bottom left, top left, top right, bottom right. A 100 x 50 rectangle with its pivot in the
    // centre reaches 50 to each side and 25 up and down.
    const float expected[4][2] = {{-50, -25}, {-50, 25}, {50, 25}, {50, -25}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i][0], corners->Data()[i].x);
        EXPECT_EQ(expected[i][1], corners->Data()[i].y);
        EXPECT_EQ(0.0f, corners->Data()[i].z);
    }
    EXPECT_EQ(7.0f, corners->Data()[4].x);  // past the fourth: untouched
    parent.GetTransform()->SetPosition(Vector3f(10, 20, 0));
    rect->FillWorldCorners(corners);
    // The parent's move carries the child along: -50 + 10 = -40 for the left side and, on the next
    // line, 25 + 20 = 45 for the top.
    EXPECT_NEAR(-40.0f, corners->Data()[0].x, 1e-4f);
    EXPECT_NEAR(45.0f, corners->Data()[2].y, 1e-4f);
    // Too short or null: an error in the log, nothing written.
    auto* shortArray = dorvan::NewArrayOf<VE::Vector3>(3);
    rect->FillLocalCorners(shortArray);
    rect->FillWorldCorners(nullptr);
    EXPECT_EQ(0.0f, shortArray->Data()[0].x);
    EXPECT_TRUE(Reports().Contains("FillLocalCorners needs an array of at least 4 corners."));
    EXPECT_TRUE(Reports().Contains("FillWorldCorners needs an array of at least 4 corners."));

    // Both anchors go to the parent's right edge, x = 1. The pivot is in the middle of the 100
    // wide rectangle, so it lies 10 + 50 = 60 inside that edge, which is -60 from the anchor. The
    // vertical anchors stay at 0.5.
    rect->AnchorToParentEdge(VE::RectTransform::kEdgeRight, 10, 100);
    ExpectPair(rect->GetAnchorMin(), 1, 0.5f);
    ExpectPair(rect->GetAnchorMax(), 1, 0.5f);
    EXPECT_EQ(100.0f, rect->GetSizeDelta().x);
    EXPECT_EQ(-60.0f, rect->GetAnchoredPosition().x);
    // The same inset from the left edge is measured the other way, so the position is 10 + 50 =
    // +60.
    rect->AnchorToParentEdge(VE::RectTransform::kEdgeLeft, 10, 100);
    ExpectPair(rect->GetAnchorMin(), 0, 0.5f);
    EXPECT_EQ(60.0f, rect->GetAnchoredPosition().x);
    // From the top edge the pivot lies 5 + 20 / 2 = 15 down, so y is -15.
    rect->AnchorToParentEdge(VE::RectTransform::kEdgeTop, 5, 20);
    EXPECT_EQ(1.0f, rect->GetAnchorMax().y);
    EXPECT_EQ(-15.0f, rect->GetAnchoredPosition().y);
    EXPECT_EQ(60.0f, rect->GetAnchoredPosition().x);  // the other axis keeps its values

    rect->SetAnchorMin(VE::Vector2(0.25f, 0.5f));
    rect->SetAnchorMax(VE::Vector2(0.75f, 0.5f));
    // The anchors span half of the parent's 200, which is 100. The size delta is what the wanted
    // size adds to that span: 300 - 100 = 200.
    rect->SetAxisSizeKeepingAnchors(0, 300);
    EXPECT_EQ(200.0f, rect->GetSizeDelta().x);
    EXPECT_NEAR(300.0f, rect->GetRect().width, 1e-3f);
    // Without a rect-transform parent the parent size is (0, 0).
    VE::RectTransform* loose = RectOf(MakeUI("loose", nullptr));
    ExpectPair(loose->ParentRectSize(), 0, 0);
    // With a parent size of 0 the anchors span nothing, so the size delta is the whole 300.
    loose->SetAxisSizeKeepingAnchors(0, 300);
    EXPECT_EQ(300.0f, loose->GetSizeDelta().x);
    // Only 0 (horizontal) and 1 (vertical) are axes; 2 raises.
    EXPECT_THROW(loose->SetAxisSizeKeepingAnchors(2, 300), dorvan::ManagedThrow);
}

TEST_F(CanvasScriptApiTest, ScreenPointsOnTheRectanglePlane)
{
    GameObject& plane = MakeUI("plane", nullptr);
    VE::RectTransform* rect = RectOf(plane);
    // Without a camera the ray starts at the screen point itself, 100 units before the z = 0
    // plane, and runs along +z.
    const VE::Ray ray = VE::RectTransformUtility::ScreenPointToRay(nullptr, VE::Vector2(30, 40));
    EXPECT_EQ(-100.0f, ray.origin.z);
    EXPECT_EQ(1.0f, ray.direction.z);
    // Starts at 9 so that the checks below can only pass if the call writes its result.
    VE::Vector3 world(9, 9, 9);
    EXPECT_TRUE(VE::RectTransformUtility::ScreenToWorldOnRectPlane(rect, VE::Vector2(30, 40), nullptr, world));
    EXPECT_NEAR(30.0f, world.x, 1e-4f);
    EXPECT_NEAR(40.0f, world.y, 1e-4f);
    EXPECT_NEAR(0.0f, world.z, 1e-4f);
    // The native hit test behind the managed one: the default 100 x 100 rectangle around the origin.
    EXPECT_TRUE(VE::RectTransformUtility::RectangleContainsScreenPoint(rect, VE::Vector2(30, 40), nullptr));
    // A point exactly on the corner still counts as inside; the next one, at x = 60, is beyond the
    // half width of 50.
    EXPECT_TRUE(VE::RectTransformUtility::RectangleContainsScreenPoint(rect, VE::Vector2(50, 50), nullptr));
    EXPECT_FALSE(VE::RectTransformUtility::RectangleContainsScreenPoint(rect, VE::Vector2(60, 0), nullptr));
    // A null rectangle accepts the point, even at x = 600, instead of raising.
    EXPECT_TRUE(VE::RectTransformUtility::RectangleContainsScreenPoint(nullptr, VE::Vector2(600, 0), nullptr));
    // Without a canvas there is no pixel grid to adjust to, so the rectangle comes back as it was.
    const VE::Rect unsnapped = VE::RectTransformUtility::PixelAdjustRect(rect, nullptr);
    EXPECT_EQ(-50.0f, unsnapped.x);
    EXPECT_EQ(100.0f, unsnapped.width);
    VE::Vector2 local(9, 9);
    EXPECT_TRUE(VE::RectTransformUtility::ScreenToLocalOnRectPlane(rect, VE::Vector2(30, 40), nullptr, local));
    ExpectPair(local, 30, 40);

    // Turned edge-on, the plane is parallel to the ray: false, and the out values stay zero.
    // (A third of a turn about (1, 1, 1) maps the axes onto one another exactly.)
    plane.GetTransform()->SetRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    // The turn takes the rectangle's normal from z to x, at right angles to the ray, so the two
    // never cross. World is set to 9 again and local still holds (30, 40), so the zeros below
    // prove that failing calls write them too.
    world = VE::Vector3(9, 9, 9);
    EXPECT_FALSE(VE::RectTransformUtility::ScreenToWorldOnRectPlane(rect, VE::Vector2(30, 40), nullptr, world));
    EXPECT_EQ(0.0f, world.x);
    EXPECT_FALSE(VE::RectTransformUtility::ScreenToLocalOnRectPlane(rect, VE::Vector2(30, 40), nullptr, local));
    ExpectPair(local, 0, 0);
    // Unlike the containment test above, this conversion does not accept a null rectangle.
    EXPECT_THROW(VE::RectTransformUtility::ScreenToLocalOnRectPlane(nullptr, VE::Vector2(), nullptr, local),
                 dorvan::ManagedThrow);
}

TEST_F(CanvasScriptApiTest, MirroringAndSwappingLayouts)
{
    GameObject& root = MakeUI("root", nullptr);
    GameObject& child = MakeUI("child", &root);
    // Built by hand with a plain Transform, because the objects from MakeUI have a rect transform.
    // It gives the recursive call below a child that is not a rectangle.
    GameObject* plain = Produce<GameObject>();
    AddComponentWithScriptClass(*plain, Transform::kClassID);
    plain->GetTransform()->SetParent(root.GetTransform(), Transform::kLocalPositionStays);
    plain->Activate();
    VE::RectTransform* rect = RectOf(root);
    VE::RectTransform* inner = RectOf(child);
    rect->SetPivot(VE::Vector2(0.2f, 0.3f));
    rect->SetAnchorMin(VE::Vector2(0.1f, 0.2f));
    rect->SetAnchorMax(VE::Vector2(0.4f, 0.6f));
    rect->SetAnchoredPosition(VE::Vector2(5, 7));
    rect->SetSizeDelta(VE::Vector2(30, 40));
    inner->SetAnchoredPosition(VE::Vector2(3, 4));

    // The third argument keeps the positioning and the fourth turns recursion on. Here only the
    // root's pivot changes, from 0.2 to 1 - 0.2 = 0.8 on the x axis; its position and anchors and
    // the child stay.
    VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 0, true, false);
    ExpectPair(rect->GetPivot(), 0.8f, 0.3f);
    ExpectPair(rect->GetAnchoredPosition(), 5, 7);
    ExpectPair(rect->GetAnchorMin(), 0.1f, 0.2f);
    ExpectPair(inner->GetAnchoredPosition(), 3, 4);

    // Recursive: the rect child is repositioned whatever the caller asks; the plain child is skipped.
    VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 0, true, true);
    // The child's x is negated although true was passed to keep positions, as that holds for the
    // outermost rectangle only. The root's pivot is mirrored a second time, 1 - 0.8, and is back
    // at 0.2.
    ExpectPair(inner->GetAnchoredPosition(), -3, 4);
    ExpectPair(rect->GetPivot(), 0.2f, 0.3f);
    // Without keeping the positioning, y changes sign and the anchors are mirrored and exchanged:
    // the new minimum is 1 - 0.6 = 0.4 and the new maximum 1 - 0.2 = 0.8, so the minimum stays
    // below the maximum. The pivot's y becomes 1 - 0.3 = 0.7.
    VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 1, false, false);
    ExpectPair(rect->GetAnchoredPosition(), 5, -7);
    ExpectPair(rect->GetAnchorMin(), 0.1f, 0.4f);
    ExpectPair(rect->GetAnchorMax(), 0.4f, 0.8f);
    VE::RectTransformUtility::MirrorLayoutOnAxis(nullptr, 0, false, true);  // quietly nothing

    // Exchanges x and y in each pair: the pivot (0.2, 0.7) becomes (0.7, 0.2), the size (30, 40)
    // becomes (40, 30) and the lower anchor (0.1, 0.4) becomes (0.4, 0.1).
    VE::RectTransformUtility::SwapLayoutAxes(rect, false, true);
    ExpectPair(rect->GetPivot(), 0.7f, 0.2f);
    ExpectPair(rect->GetSizeDelta(), 40, 30);
    ExpectPair(rect->GetAnchorMin(), 0.4f, 0.1f);
    // A second swap undoes the first, so the root and the child must have their values from before
    // both.
    VE::RectTransformUtility::SwapLayoutAxes(rect, false, true);
    ExpectPair(rect->GetPivot(), 0.2f, 0.7f);
    ExpectPair(rect->GetSizeDelta(), 30, 40);
    ExpectPair(rect->GetAnchoredPosition(), 5, -7);
    ExpectPair(rect->GetAnchorMin(), 0.1f, 0.4f);
    ExpectPair(rect->GetAnchorMax(), 0.4f, 0.8f);
    ExpectPair(inner->GetAnchoredPosition(), -3, 4);
}

TEST_F(CanvasScriptApiTest, WillRenderHandlersRunOncePerRegistration)
{
    VE::Canvas::ForceUpdateCanvases();  // no handler: nothing
    auto* first = VE::WillRenderCanvasesHandler::Bind<&FirstHandler>();
    auto* second = VE::WillRenderCanvasesHandler::Bind<&SecondHandler>();
    VE::Canvas::AddWillRenderCanvasesHandler(first);
    VE::Canvas::AddWillRenderCanvasesHandler(second);
    // The same handler may be registered twice and then runs twice, each time at its own place in
    // the order.
    VE::Canvas::AddWillRenderCanvasesHandler(first);
    VE::Canvas::SendWillRenderCanvases();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "first"}), Calls());
    Calls().clear();
    // Takes out one registration, the last matching one: first, second, first becomes first,
    // second. Removing the earliest would leave second, first.
    VE::Canvas::RemoveWillRenderCanvasesHandler(first);
    VE::Canvas::ForceUpdateCanvases();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Calls());
    VE::Canvas::RemoveWillRenderCanvasesHandler(first);
    VE::Canvas::RemoveWillRenderCanvasesHandler(second);
    // Removing the last handler leaves null rather than an empty list, the same state as before
    // any was added.
    EXPECT_EQ(nullptr, VE::Canvas::s_WillRenderCanvases);

    // Raised by the engine's frame hook: a handler's exception stops the later handlers, is logged and
    // the frame goes on.
    VE::Canvas::AddWillRenderCanvasesHandler(VE::WillRenderCanvasesHandler::Bind<&ThrowingHandler>());
    // Registered after the throwing handler, so its name would show up in the list if the call
    // went on past the exception.
    VE::Canvas::AddWillRenderCanvasesHandler(second);
    Calls().clear();
    // Returns normally in spite of the raised exception, which ends up in the log with its
    // message.
    UI::CanvasWillRenderHook();
    EXPECT_EQ((std::vector<std::string>{"throwing"}), Calls());
    EXPECT_TRUE(Reports().Contains("the layout is broken"));
}

TEST_F(CanvasScriptApiTest, RendererVertexLimitAndGroupFilter)
{
    GameObject& canvasObject = MakeUI("canvas", nullptr, {UI::Canvas::kClassID});
    GameObject& element = MakeUI("element", &canvasObject, {UI::CanvasRenderer::kClassID, UI::CanvasGroup::kClassID});
    auto& native = Get<UI::CanvasRenderer>(element);
    auto* renderer = ManagedOf<VE::CanvasRenderer>(&native);

    // Room for one more than the limit, so the list can be filled to the limit first and pushed
    // over it later.
    auto* list = dorvan::List<VE::UIVertex>::New(VE::CanvasRenderer::kMaxVertices + 1);
    VE::UIVertex vertex = VE::UIVertex::defaultVertex;
    for (int i = 0; i < VE::CanvasRenderer::kMaxVertices; ++i)
        list->Add(vertex);
    // Exactly 65535 vertices are still accepted, and the caller's list keeps its contents.
    renderer->SetVerticesList(list);
    EXPECT_EQ(VE::CanvasRenderer::kMaxVertices, native.GetVertexCount());
    EXPECT_EQ(VE::CanvasRenderer::kMaxVertices, list->Count());
    EXPECT_FALSE(Reports().Contains("exceeds the limit"));
    list->Add(vertex);
    // One vertex too many refuses the whole list instead of cutting it: the renderer drops the
    // vertices it had, and the caller's own list is emptied as well.
    renderer->SetVerticesList(list);
    EXPECT_EQ(0, native.GetVertexCount());
    EXPECT_EQ(0, list->Count());
    EXPECT_TRUE(Reports().Contains("Number of vertices set exceeds the limit of 65535."));
    EXPECT_THROW(renderer->SetVerticesList(nullptr), dorvan::ManagedThrow);

    auto* array = dorvan::NewArrayOf<VE::UIVertex>(8);
    // The limit is tested against the given count, 70000, before the array's length matters.
    // Clamping first would have given 8 vertices instead of 0.
    renderer->SetVerticesArray(array, 70000);
    EXPECT_EQ(0, native.GetVertexCount());
    renderer->SetVerticesArray(array, 20);  // clamped by the native side
    EXPECT_EQ(8, native.GetVertexCount());
    renderer->SetColor(VE::Color(0.5f, 0.25f, 1.0f, 1.0f));
    // 0.25 is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(0.25f, renderer->GetColor().g);

    // UIVertex's defaults.
    EXPECT_EQ(-1.0f, vertex.normal.z);
    EXPECT_EQ(-1.0f, vertex.tangent.w);
    EXPECT_EQ(1.0f, vertex.tangent.x);
    EXPECT_EQ(255, vertex.color.a);
    EXPECT_EQ(255, vertex.color.r);

    // A group that blocks raycasts accepts every location; one that does not rejects them all.
    auto& group = Get<UI::CanvasGroup>(element);
    auto* managedGroup = ManagedOf<VE::CanvasGroup>(&group);
    VE::RaycastLocationFilter* filter = managedGroup;
    EXPECT_TRUE(filter->AcceptsRaycastLocation(VE::Vector2(1, 2), nullptr));
    DynamicArray<uint8_t> state;
    // The flag is switched off through the group's serialized form: write the object to memory,
    // change one byte, and read it back into the same object.
    WriteObjectToMemory(group, state, 0);
    // The group's alpha (1.0) is followed by interactable, blocks raycasts and ignore parent groups.
    const uint8_t pattern[] = {0x00, 0x00, 0x80, 0x3f, 0x01, 0x01, 0x00};
    // The first four bytes of the pattern are 1.0 as a little-endian float, and the three flags
    // follow without padding.
    auto found = std::search(state.begin(), state.end(), std::begin(pattern), std::end(pattern));
    // Has to stop the test on a miss, since found would then be the end and the write below would
    // fall outside the buffer.
    ASSERT_NE(state.end(), found);
    // Bytes 0 to 3 are the alpha and byte 4 is interactable, so byte 5 is blocks raycasts.
    found[5] = 0;
    ReadObjectFromMemory(group, state, 0);
    ASSERT_FALSE(group.GetBlocksRaycasts());
    EXPECT_FALSE(filter->AcceptsRaycastLocation(VE::Vector2(1, 2), nullptr));
    // The managed group sees the change without being fetched again, as it reads the native
    // object. Interactable, the byte before, is still true, so only the one flag has changed.
    EXPECT_FALSE(managedGroup->GetBlocksRaycasts());
    EXPECT_TRUE(managedGroup->GetInteractable());
}
}  // namespace
}  // namespace canvasscriptapi
