/*
 * Calls the script-facing UI functions directly and checks both what they return and what they do
 * to the native canvases, rect transforms, canvas renderers and canvas groups. The fixture starts
 * the runtime and then the UI scene. The tests make native objects, wrap them with ById or
 * Connected, and pass the wrapper where a script would pass its own object. A ById wrapper carries
 * just an instance ID, while a Connected one is also linked to its native object, which matters
 * when a binding has to hand an object back. Unusable wrappers are expected to surface as
 * dorvan::ManagedThrow.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/UI/UIBindings.h"
#include "tests/Runtime/UI/UITestSupport.h"

#include <gtest/gtest.h>

namespace uibindingstest
{
// Plays the script-side object. The tests fill in its m_InstanceID by hand; one left as New made
// it has ID 0 and names no object.
class WrapperUI : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(WrapperUI)
};
DORVAN_DEFINE_CLASS(WrapperUI, "Test", "WrapperUI", "Test.UIBindings", dorvan::Object) {}

// The managed vertex as scripts lay it out: the 60 bytes that the renderer reads in place.
struct VertexRecordUI
{
    DORVAN_CLASS(VertexRecordUI)
public:
    // The record holds nothing else, so VertexArray can treat an array element's address as a
    // UIVertex.
    UI::UIVertex vertex;
};
DORVAN_DEFINE_VALUE_TYPE(VertexRecordUI, "Test", "VertexRecordUI", "Test.UIBindings") {}

namespace
{
using namespace UI;

class UIBindingsTest : public UITest
{
protected:
    void SetUp() override
    {
        // The runtime starts before the base set-up, so it is already up when the scene is built
        // and when the helpers below call dorvan::New.
        dorvan_start_runtime("DORVAN Root Domain");
        UITest::SetUp();
    }
    // Stores the instance ID without linking the wrapper to the object, so a binding has to find
    // the object by that ID.
    ScriptingObjectPtr ById(Object& object)
    {
        WrapperUI* wrapper = dorvan::New<WrapperUI>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    // Links the wrapper both ways of use: it can be passed in like a ById wrapper, and a binding
    // that returns this object gives back this same wrapper, so pointers can be compared.
    ScriptingObjectPtr Connected(Object& object)
    {
        WrapperUI* wrapper = dorvan::New<WrapperUI>();
        wrapper->m_InstanceID = object.GetInstanceID();
        ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(static_cast<ScriptingObjectPtr>(wrapper)), object);
        return wrapper;
    }
    ScriptingArrayPtr VertexArray(const std::vector<UIVertex>& vertices)
    {
        // The element size passed here must match the one used for the element addresses below, or
        // the writes would land between elements. An empty vector gives an array of length 0 and
        // no writes.
        ScriptingArrayPtr array =
            ScriptingArrayNew(VertexRecordUI::StaticClass(), sizeof(UIVertex), vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
            *static_cast<UIVertex*>(ScriptingArrayElementAddress(array, i, sizeof(UIVertex))) = vertices[i];
        return array;
    }
};

TEST_F(UIBindingsTest, CanvasCallsReadTheRootAndRaiseForNullOrDestroyedCanvases)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10));
    // Connected rather than ById, because the world camera check below compares the returned
    // pointer with this wrapper.
    ScriptingObjectPtr cameraObject = Connected(camera);
    Canvas& root = MakeCanvas("root", kRenderModeCamera);
    root.SetCamera(&camera);
    root.SetSortingOrder(-5);
    // The nested canvas gets a mode of its own that differs from the root's, so reading
    // kRenderModeCamera from it can only come from the root.
    Canvas& nested = MakeCanvas("nested", kRenderModeWorld, root.GetGameObjectPtr());
    ScriptingObjectPtr rootObject = ById(root);
    ScriptingObjectPtr nestedObject = ById(nested);

    EXPECT_EQ(-5, Canvas_Get_Custom_PropSortingOrder(rootObject));
    EXPECT_TRUE(Canvas_Get_Custom_PropIsRootCanvas(rootObject));
    EXPECT_FALSE(Canvas_Get_Custom_PropIsRootCanvas(nestedObject));
    // A nested canvas answers with its root's camera, mode and scale factor.
    EXPECT_EQ(cameraObject, Canvas_Get_Custom_PropWorldCamera(nestedObject));
    EXPECT_EQ(kRenderModeCamera, Canvas_Get_Custom_PropRenderMode(nestedObject));
    // Written through the nested canvas and read through the root, which shows that the setter
    // also goes to the root.
    Canvas_Set_Custom_PropScaleFactor(nestedObject, 2.0f);
    EXPECT_EQ(2.0f, Canvas_Get_Custom_PropScaleFactor(rootObject));
    // Zero is raised to the floor of 0.0001, so the stored value stays above zero.
    Canvas_Set_Custom_PropReferencePixelsPerUnit(rootObject, 0.0f);
    EXPECT_FLOAT_EQ(0.0001f, Canvas_Get_Custom_PropReferencePixelsPerUnit(nestedObject));
    // Not overriding sorting, the nested canvas is not listed: its order is the list's length.
    const int length = static_cast<int>(GetCanvasManager().GetCanvases().size());
    // With the root alone in the list, for example, the length is 1: the root answers 0 and the
    // nested canvas answers 1.
    EXPECT_EQ(length, Canvas_Get_Custom_PropRenderOrder(nestedObject));
    EXPECT_EQ(0, Canvas_Get_Custom_PropRenderOrder(rootObject));

    // Null, instance ID 0, another class and a destroyed canvas raise before anything is changed.
    EXPECT_THROW(Canvas_Get_Custom_PropSortingOrder(nullptr), dorvan::ManagedThrow);
    EXPECT_THROW(Canvas_Set_Custom_PropScaleFactor(dorvan::New<WrapperUI>(), 3.0f), dorvan::ManagedThrow);
    EXPECT_THROW(Canvas_Set_Custom_PropScaleFactor(ById(camera), 3.0f), dorvan::ManagedThrow);
    // Still 2 and not 3, so neither rejected setter reached the root.
    EXPECT_EQ(2.0f, root.GetScaleFactor());
    // nestedObject keeps its old instance ID, which no longer leads to a canvas once the hierarchy
    // is gone.
    DestroyGameObjectHierarchy(*nested.GetGameObjectPtr());
    EXPECT_THROW(Canvas_Get_Custom_PropIsRootCanvas(nestedObject), dorvan::ManagedThrow);
}

TEST_F(UIBindingsTest, RectTransformSettersIgnoreChangesWithinTheTolerance)
{
    GameObject& element = MakeUI("element", nullptr, {});
    RectTransform& rect = RectOf(element);
    ScriptingObjectPtr self = ById(rect);
    // 0.50001 is 0.00001 away from the stored 0.5 and is dropped, while 0.5002 further down is
    // 0.0002 away and is kept, so the tolerance lies between the two.
    Vector2f value(0.50001f, 0.5f);
    RectTransform_CUSTOM_INTERNAL_set_anchorMin(self, &value);
    Vector2f read;
    RectTransform_CUSTOM_INTERNAL_get_anchorMin(self, &read);
    EXPECT_EQ(0.5f, read.x);  // the stored (0.5, 0.5) stays
    value = Vector2f(0.5002f, 0.5f);
    RectTransform_CUSTOM_INTERNAL_set_anchorMin(self, &value);
    RectTransform_CUSTOM_INTERNAL_get_anchorMin(self, &read);
    EXPECT_EQ(0.5002f, read.x);

    // The element has no parent, so the anchors add nothing and the rect's size is exactly the
    // size delta. With the pivot at (0, 0) the rect starts at its own origin; a pivot of (0.5,
    // 0.5) would put x at -100.
    value = Vector2f(200, 50);
    RectTransform_CUSTOM_INTERNAL_set_sizeDelta(self, &value);
    value = Vector2f(0, 0);
    RectTransform_CUSTOM_INTERNAL_set_pivot(self, &value);
    Rectf local;
    RectTransform_CUSTOM_INTERNAL_get_rect(self, &local);
    EXPECT_EQ(0.0f, local.x);
    EXPECT_EQ(0.0f, local.y);
    EXPECT_EQ(200.0f, local.width);
    EXPECT_EQ(50.0f, local.height);
    EXPECT_THROW(RectTransform_CUSTOM_INTERNAL_get_rect(nullptr, &local), dorvan::ManagedThrow);
}

TEST_F(UIBindingsTest, CanvasRendererCallsClampVertexCountsAndReportDepth)
{
    Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
    GameObject& element = MakeUI("element", canvas.GetGameObjectPtr(), {CanvasRenderer::kClassID});
    auto& renderer = Get<CanvasRenderer>(element);
    ScriptingObjectPtr self = ById(renderer);

    std::vector<UIVertex> quads = QuadVertices(0, 0, 10, 10);
    const std::vector<UIVertex> second = QuadVertices(20, 0, 10, 10);
    // The second quad takes indices 4 to 7, so vertex 4 is its first corner with x = 20.
    quads.insert(quads.end(), second.begin(), second.end());
    ScriptingArrayPtr array = VertexArray(quads);
    CanvasRenderer_CUSTOM_SetVerticesInternalArray(self, array, 100);  // past the length: clamped to 8
    EXPECT_EQ(8, renderer.GetVertexCount());
    EXPECT_EQ(20.0f, renderer.GetVertices()[4].position.x);
    CanvasRenderer_CUSTOM_SetVerticesInternalArray(self, array, 4);
    EXPECT_EQ(4, renderer.GetVertexCount());
    // A negative count is clamped to 0 and empties the renderer instead of raising.
    CanvasRenderer_CUSTOM_SetVerticesInternalArray(self, array, -3);
    EXPECT_EQ(0, renderer.GetVertexCount());
    // A null array is accepted as no vertices, unlike a null self, which raises.
    CanvasRenderer_CUSTOM_SetVerticesInternal(self, nullptr);
    EXPECT_EQ(0, renderer.GetVertexCount());

    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(self, &color);
    EXPECT_EQ(0.75f, CanvasRenderer_CUSTOM_GetColor(self).b);
    CanvasRenderer_Set_Custom_PropIsMask(self, true);
    EXPECT_TRUE(renderer.GetIsMask());
    // Clearing the material leaves ID 0.
    CanvasRenderer_CUSTOM_SetMaterial(self, nullptr, nullptr);
    EXPECT_EQ(0, renderer.GetMaterialID());

    // A renderer outside any canvas has depth -1.
    GameObject& loose = MakeUI("loose", nullptr, {CanvasRenderer::kClassID});
    EXPECT_EQ(-1, CanvasRenderer_Get_Custom_PropAbsoluteDepth(ById(Get<CanvasRenderer>(loose))));
    // The wrapper names a live object, but a Canvas is not a CanvasRenderer, so the class check
    // raises.
    EXPECT_THROW(CanvasRenderer_CUSTOM_Clear(ById(canvas)), dorvan::ManagedThrow);
}

TEST_F(UIBindingsTest, CanvasGroupFlagsAndClipInstances)
{
    GameObject& element = MakeUI("group", nullptr, {CanvasGroup::kClassID});
    ScriptingObjectPtr self = ById(Get<CanvasGroup>(element));
    // A new group is interactable, blocks raycasts and still obeys its parent groups.
    EXPECT_TRUE(CanvasGroup_Get_Custom_PropInteractable(self));
    EXPECT_TRUE(CanvasGroup_Get_Custom_PropBlocksRaycasts(self));
    EXPECT_FALSE(CanvasGroup_Get_Custom_PropIgnoreParentGroups(self));
    EXPECT_THROW(CanvasGroup_Get_Custom_PropBlocksRaycasts(nullptr), dorvan::ManagedThrow);

    // ID 0 gives null here; it does not raise as it does for a self argument.
    EXPECT_EQ(nullptr, AnimationInfo_CUSTOM_ClipInstanceToScriptingObject(0));
    // The element must be connected for the lookup by ID to return this very wrapper.
    ScriptingObjectPtr elementObject = Connected(element);
    EXPECT_EQ(elementObject, AnimationInfo_CUSTOM_ClipInstanceToScriptingObject(element.GetInstanceID()));
}
}  // namespace
}  // namespace uibindingstest
