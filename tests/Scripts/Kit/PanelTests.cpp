// Panels without a device: widgets batched into draw calls and their render queues, the rebuild and
// refill decisions, the clip region's settings, visibility tests and the draw calls' materials with
// their clipped shader variants and clip uniforms.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Tween/SpringPanel.h"
#include "tests/Scripts/Kit/KitTestScene.h"
#include "tests/Scripts/ReplacedCalls.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kittest
{
// A widget of one quad over its drawn rectangle in its colour, with the material it is given.
class QuadWidget : public Kiru::UIElement
{
    DORVAN_CLASS(QuadWidget)
public:
    // Tests assign this directly; widgets next to each other in depth share a draw call when they
    // hold the same pointer here.
    VornaEngine::Material* material;

    VornaEngine::Material* GetMaterial() override { return material; }
    // Adds one quad in widget space, with the corners in the order left bottom, left top, right
    // top, right bottom. The alpha comes from finalAlpha and not from the colour, so a fade
    // inherited from a parent rectangle reaches the vertices.
    void OnFill(Kiru::BufferList<Vector3>* verts, Kiru::BufferList<Vector2>* uvs,
                Kiru::BufferList<Color32>* cols) override
    {
        const Vector4 d = GetDrawingDimensions();
        const Color c = m_Color;
        // Adding 0.5 before the cast rounds to the nearest byte: an alpha of 0.5 gives 127.5 + 0.5
        // = 128, the value the last test of the file expects.
        const Color32 c32(static_cast<uint8_t>(c.r * 255.0f + 0.5f), static_cast<uint8_t>(c.g * 255.0f + 0.5f),
                          static_cast<uint8_t>(c.b * 255.0f + 0.5f),
                          static_cast<uint8_t>(finalAlpha * 255.0f + 0.5f));
        verts->Add(Vector3(d.x, d.y, 0.0f));
        verts->Add(Vector3(d.x, d.w, 0.0f));
        verts->Add(Vector3(d.z, d.w, 0.0f));
        verts->Add(Vector3(d.z, d.y, 0.0f));
        for (int i = 0; i < 4; ++i)
        {
            uvs->Add(Vector2(0.0f, 0.0f));
            cols->Add(c32);
        }
    }
};

DORVAN_DEFINE_CLASS(QuadWidget, "KitTest", "QuadWidget", "KitTest", Kiru::UIElement)
{
    c.Field("material", &QuadWidget::material);
    // Both overrides are registered under their managed names and marked virtual, matching the C++
    // overrides above.
    c.Method<&QuadWidget::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&QuadWidget::OnFill>("OnFill", dorvan::kMethodVirtual);
}
}  // namespace kittest

namespace
{
using Kiru::UIDrawCall;
using Kiru::UIPanel;
using kittest::QuadWidget;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// The finish callback takes no arguments, so it and the test share the count through this
// function. It outlives a test, which is why the spring test sets it to zero first.
int& SpringPanelFinishedCount()
{
    static int count = 0;
    return count;
}

// The text lives in one static string, so the returned pointer holds only until the next call.
// ManagedShader passes it on at once and does not keep it.
const char* PanelTestShaderText(const std::string& name)
{
    static std::string text;
    text = "Shader \"" + name + "\" { SubShader { Pass { Color (1, 1, 1, 1) } } }";
    return text.c_str();
}

// Fixture for panels that batch widgets without a real graphics device. A test builds panels and
// quads with the helpers, lets RunFrame update them, then reads the draw calls back through Queues
// and Materials. The panel and draw call lists are static, so they are reset on both sides of a
// test to keep one test's panels out of the next.
class PanelTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        // The base class registers first, because QuadWidget derives from the kit's UIElement.
        dorvan::RegisterClasses({&QuadWidget::StaticClass});
    }
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Shaders are built (and take their declared names) only with a device.
        m_InstallDevice.emplace(&m_Device);
        // Kept for ManagedShader, which enters each shader it builds here under its name.
        m_Mapper = Install<ScriptMapper>(kScriptMapper);
        // A script asset is created only for a class that has none yet, so a class already covered
        // by the base fixture does not get a second one.
        for (dorvan::Class* klass : {QuadWidget::StaticClass(), UIPanel::StaticClass(), UIDrawCall::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        // Without these resets a panel left in the static list would count in the next test, for
        // example in the check that the next free depth starts at 0.
        UIPanel::s_PanelList = nullptr;
        UIPanel::s_LastUpdateFrame = -1;
        UIDrawCall::s_ActiveList = nullptr;
        // Both materials use this one shader and differ only in name, so a split between A and B
        // shows that batching goes by material and not by shader.
        m_Plain = ManagedShader("Kiru/Unlit/Transparent Colored");
        a = NewMaterial(m_Plain, "A");
        b = NewMaterial(m_Plain, "B");
    }
    // The static lists are dropped before the base fixture takes the scene down, and the device
    // goes last, so it is still installed during that teardown.
    void TearDown() override
    {
        UIPanel::s_PanelList = nullptr;
        UIDrawCall::s_ActiveList = nullptr;
        UIDrawCall::s_InactiveList = nullptr;
        KitSceneTest::TearDown();
        m_InstallDevice.reset();
    }

    // Builds a native shader, loads it from a minimal text, enters it in the mapper and returns
    // its managed wrapper. Tests that need clipped variants call it just for the entry in the
    // mapper and ignore the result.
    VornaEngine::Shader* ManagedShader(const std::string& name)
    {
        ::Shader* shader = Produce<::Shader>();
        shader->SetScriptText(PanelTestShaderText(name));
        shader->PostLoad(0);
        m_Mapper->AddShader(shader, name);
        return static_cast<VornaEngine::Shader*>(static_cast<DorvanObject*>(GetOrCreateScriptingWrapper(shader)));
    }
    // The name matters, since Materials reports batches by it and a draw call's own material
    // carries it after a prefix.
    static VornaEngine::Material* NewMaterial(VornaEngine::Shader* shader, const char* name)
    {
        auto* material = dorvan::New<VornaEngine::Material>();
        material->CtorWithShader(shader);
        material->SetName(dorvan::NewStringUtf8(name));
        return material;
    }
    UIPanel* Panel(const char* name, VornaEngine::GameObject* parent = nullptr)
    {
        return Attach<UIPanel>(Make(name, parent));
    }
    // Attaches a widget below the panel's object. It is centred on its position: at x = 20 with
    // the default size of 10 it spans 15 to 25.
    QuadWidget* Quad(UIPanel* panel, const char* name, int32_t depth, VornaEngine::Material* material, float x = 0,
                     float y = 0, int32_t size = 10)
    {
        QuadWidget* w = Attach<QuadWidget>(Make(name, panel->GetGameObject()));
        w->material = material;
        // The depth is written straight to the field, without going through SetDepth, as the
        // widget is still being set up.
        w->m_Depth = depth;
        w->SetDimensions(size, size);
        w->GetTransform()->SetLocalPosition(Vector3(x, y, 0));
        return w;
    }
    // Lists the queues in the order of the panel's draw calls, so a comparison checks the order as
    // well as the values.
    static std::vector<int32_t> Queues(UIPanel* panel)
    {
        std::vector<int32_t> queues;
        for (int32_t i = 0; i < panel->drawCalls->count; ++i)
            queues.push_back((*panel->drawCalls)[i]->GetRenderQueue());
        return queues;
    }
    // Reads the base material and not the one the draw call renders with, so the names come back
    // as plain "A" and "B".
    static std::vector<std::string> Materials(UIPanel* panel)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < panel->drawCalls->count; ++i)
            names.push_back(dorvan::ToUtf8((*panel->drawCalls)[i]->GetBaseMaterial()->GetName()));
        return names;
    }
    // Reads the property from the native material behind the wrapper, so the test sees what was
    // really stored there. A vector property is read through the colour getter, as both are four
    // floats.
    static Vector4 NativeVector(VornaEngine::Material* material, const char* property)
    {
        ::Material& native = ScriptingObjectToObjectOrThrow<::Material>(static_cast<DorvanObject*>(material));
        const Vector4f v = native.GetColor(FastPropertyName(property));
        return Vector4(v.x, v.y, v.z, v.w);
    }

    RecordingGfxDevice m_Device;
    // Declared after m_Device, so it is destroyed before the device it refers to, even if TearDown
    // is never reached.
    std::optional<ScopedGfxDevice> m_InstallDevice;
    ScriptMapper* m_Mapper = nullptr;
    VornaEngine::Shader* m_Plain = nullptr;
    VornaEngine::Material* a = nullptr;
    VornaEngine::Material* b = nullptr;
};

void ExpectNear(Vector4 actual, Vector4 expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Batches follow depth order: only neighbours with the same material are joined. A B A therefore
// needs three draw calls though it has two materials, and the queues rise by one per draw call
// from 3000.
TEST_F(PanelTest, ConsecutiveWidgetsOfOneMaterialShareADrawCallAndQueuesCountFrom3000)
{
    struct Case
    {
        const char* name;
        std::vector<VornaEngine::Material*> materials;
        std::vector<std::string> batches;
    };
    const Case cases[] = {
        {"A B A", {a, b, a}, {"A", "B", "A"}},
        {"A A B", {a, a, b}, {"A", "B"}},
    };
    for (const Case& c : cases)
    {
        UIPanel* panel = Panel("panel");
        for (size_t i = 0; i < c.materials.size(); ++i)
            Quad(panel, "w", static_cast<int32_t>(i), c.materials[i], 20.0f * static_cast<float>(i));
        RunFrame();
        EXPECT_EQ(Materials(panel), c.batches) << c.name;
        std::vector<int32_t> expected;
        for (size_t i = 0; i < c.batches.size(); ++i)
            expected.push_back(3000 + static_cast<int32_t>(i));
        EXPECT_EQ(Queues(panel), expected) << c.name;
        // The first batch holds one widget in A B A and two in A A B.
        EXPECT_EQ((*panel->drawCalls)[0]->widgetCount, c.batches.size() == 3 ? 1 : 2) << c.name;
        EXPECT_EQ(UIDrawCall::Count(panel), panel->drawCalls->count) << c.name;
        // Switching the panel off empties the panel list, so the second case starts again at queue
        // 3000 with no panel from the first.
        panel->GetGameObject()->SetActive(false);
        EXPECT_EQ(UIPanel::GetPanelList()->count, 0);
    }
}

TEST_F(PanelTest, AnInvisibleWidgetDoesNotSplitABatchAndAnEmptiedDrawCallIsReleased)
{
    UIPanel* panel = Panel("panel");
    Quad(panel, "first", 0, a);
    QuadWidget* hidden = Quad(panel, "hidden", 1, b);
    hidden->SetAlpha(0.0f);
    Quad(panel, "last", 2, a, 20);
    RunFrame();
    // The B widget lies between the two A widgets in depth, but at alpha 0 it adds nothing to
    // draw, so both A widgets land in one batch.
    EXPECT_EQ(Materials(panel), (std::vector<std::string>{"A"}));
    EXPECT_EQ((*panel->drawCalls)[0]->widgetCount, 2);

    // The B widget shows: it falls between A's depths, so the batches are rebuilt as A, B, A.
    hidden->SetAlpha(1.0f);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Materials(panel), (std::vector<std::string>{"A", "B", "A"}));

    // Hiding B again leaves its draw call with nothing: released at the next update.
    hidden->SetAlpha(0.0f);
    RunFrame();
    // Only the empty draw call goes. The two A batches around it are not merged, yet their queues
    // close up from 3000 and 3002 to 3000 and 3001.
    EXPECT_EQ(Materials(panel), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(Queues(panel), (std::vector<int32_t>{3000, 3001}));
}

// One queue count runs through the panels in depth order. The first panel uses 3000 and 3001, the
// fixed one puts both its draw calls on 4000, and the last goes on from there at 4001.
TEST_F(PanelTest, QueuesContinueAcrossPanelsAndFixedOrBasePanelsNeverLowerTheCount)
{
    UIPanel* first = Panel("first");
    Quad(first, "a", 0, a);
    Quad(first, "b", 1, b);
    UIPanel* fixed = Panel("fixed");
    fixed->SetDepth(1);
    fixed->queueMode = UIPanel::Fixed;
    fixed->baseRenderQueue = 4000;
    Quad(fixed, "a", 0, a);
    Quad(fixed, "b", 1, b);
    UIPanel* empty = Panel("empty");
    empty->SetDepth(2);
    empty->queueMode = UIPanel::FromBase;
    // This panel has no widgets and so no draw calls: its base of 5000 must not push the next
    // panel's queue up.
    empty->baseRenderQueue = 5000;
    UIPanel* last = Panel("last");
    last->SetDepth(3);
    Quad(last, "a", 0, a);
    RunFrame();
    EXPECT_EQ(Queues(first), (std::vector<int32_t>{3000, 3001}));
    EXPECT_EQ(Queues(fixed), (std::vector<int32_t>{4000, 4000}));
    EXPECT_EQ(Queues(last), (std::vector<int32_t>{4001}));
    EXPECT_EQ(empty->baseRenderQueue, 5000);
}

// Calls AddWidget and RemoveWidget directly, without a frame between, to see which of two answers
// the panel gives: mark one draw call dirty, or ask for a rebuild of them all.
TEST_F(PanelTest, JoiningAndLeavingRebuildOnlyWhenTheGroupingMayChange)
{
    UIPanel* panel = Panel("panel");
    QuadWidget* low = Quad(panel, "low", 0, a);
    QuadWidget* middle = Quad(panel, "middle", 5, a, 20);
    Quad(panel, "high", 10, a, 40);
    Quad(panel, "other", 20, b, 60);
    RunFrame();
    ASSERT_EQ(panel->drawCalls->count, 2);
    UIDrawCall* dcA = (*panel->drawCalls)[0];
    // The range runs from the lowest to the highest depth in the batch: A holds depths 0, 5 and
    // 10, and B starts at 20.
    EXPECT_EQ(dcA->depthStart, 0);
    EXPECT_EQ(dcA->depthEnd, 10);

    // Same material inside A's range: only A is marked.
    dcA->isDirty = false;
    QuadWidget* inside = Quad(panel, "inside", 7, a);
    // The panel and the started flag are set by hand, since no frame runs here to do it before
    // AddWidget is called.
    inside->panel = panel;
    inside->m_Started = true;
    panel->AddWidget(inside);
    EXPECT_FALSE(panel->rebuildPending);
    EXPECT_EQ(inside->drawCall, dcA);
    // Between A's end and B's start, A reaches up to B's start: it joins A.
    QuadWidget* between = Quad(panel, "between", 15, a);
    between->m_Started = true;
    panel->AddWidget(between);
    EXPECT_FALSE(panel->rebuildPending);
    EXPECT_EQ(between->drawCall, dcA);
    // Another material inside A's range: a rebuild.
    QuadWidget* foreign = Quad(panel, "foreign", 3, b);
    panel->AddWidget(foreign);
    EXPECT_TRUE(panel->rebuildPending);
    // The three extra widgets are taken straight out of the list. RemoveWidget could mark the draw
    // call or ask for a rebuild itself and so disturb the checks that follow.
    panel->widgets->Remove(foreign);
    panel->widgets->Remove(between);
    panel->widgets->Remove(inside);
    panel->rebuildPending = false;

    // Leaving from the middle of a range only marks; leaving from its edge rebuilds.
    dcA->isDirty = false;
    // Depth 5 lies strictly between 0 and 10, so the range of A stays as it is without this
    // widget.
    panel->RemoveWidget(middle);
    EXPECT_TRUE(dcA->isDirty);
    EXPECT_FALSE(panel->rebuildPending);
    EXPECT_EQ(middle->drawCall, nullptr);
    // Depth 0 is where A's range starts, so the range itself changes and marking the draw call is
    // not enough.
    panel->RemoveWidget(low);
    EXPECT_TRUE(panel->rebuildPending);
}

// The device a panel wakes on: its platform code, shader level and version text.
struct PanelDevice
{
    // These defaults give no half-pixel shift. A test that changes them has to put them back,
    // because the values are shared.
    int32_t platform = 8;
    int32_t shaderLevel = 30;
    const char* version = "Handheld 2.0";
};

// The replacement functions below take no arguments, so they read the device to report from this
// shared object.
PanelDevice& TestDevice()
{
    static PanelDevice device;
    return device;
}

int32_t PanelDevicePlatform()
{
    return TestDevice().platform;
}

int32_t PanelDeviceShaderLevel()
{
    return TestDevice().shaderLevel;
}

dorvan::String* PanelDeviceVersion()
{
    return dorvan::NewStringUtf8(TestDevice().version);
}

// Maps three engine queries, by their managed names, to the functions above. The table does
// nothing by itself; a ScopedReplacement puts it into effect.
const testcalls::ReplacedCalls kPanelDeviceCalls{
    testcalls::Replace<&PanelDevicePlatform>("VornaEngine.Application::get_platform"),
    testcalls::Replace<&PanelDeviceShaderLevel>("VornaEngine.SystemInfo::get_graphicsShaderLevel"),
    testcalls::Replace<&PanelDeviceVersion>("VornaEngine.SystemInfo::get_graphicsDeviceVersion"),
};

// Only old desktop devices whose pixel centres lie on whole coordinates get the half-pixel shift.
TEST_F(PanelTest, TheHalfPixelShiftIsForOldDesktopDevicesOnly)
{
    // The replaced calls hold for this scope only, so other tests get the usual answers.
    testcalls::ScopedReplacement device{kPanelDeviceCalls};
    struct Case
    {
        PanelDevice device;
        bool halfPixel;
    };
    // All three conditions have to hold. Starting from a row that shifts, level 40 ends it while
    // 39 still passes, a version text without the half-pixel mark ends it, and so does platform 8,
    // while 7 and 2 pass.
    const Case cases[] = {
        {{7, 30, "Desktop 9.0 [half-pixel]"}, true},
        {{2, 39, "Desktop 9.0 [half-pixel]"}, true},
        {{7, 40, "Desktop 9.0 [half-pixel]"}, false},
        {{7, 30, "Desktop 2.1"}, false},
        {{8, 30, "Desktop 9.0 [half-pixel]"}, false},
    };
    for (const Case& c : cases)
    {
        // Set before the panel is made, because the panel reads the device as it wakes.
        TestDevice() = c.device;
        UIPanel* panel = Panel("panel");
        EXPECT_EQ(panel->GetHalfPixel(), c.halfPixel) << "platform " << c.device.platform << ", level " << c.device.shaderLevel
                                                      << ", " << c.device.version;
    }
    // The shared device outlives the test, so its defaults are restored.
    TestDevice() = PanelDevice();
}

TEST_F(PanelTest, ClipRegionSettersKeepTheirThresholdsAndRules)
{
    UIPanel* panel = Panel("panel");
    panel->SetClipping(UIPanel::Soft);
    // The rectangle is snapped to whole numbers: 10.4 becomes 10 and -3.6 becomes -4, while the
    // width 5 comes out as 4 and the height 0.3 as 2.
    panel->SetRect(10.4f, -3.6f, 5.0f, 0.3f);
    EXPECT_EQ(panel->GetBaseClipRegion(), Vector4(10, -4, 4, 2));
    EXPECT_FLOAT_EQ(panel->clipMoveTime, 0.001f) << "the first move";
    panel->SetBaseClipRegion(Vector4(10, -4, 40, 20));
    EXPECT_GT(panel->clipMoveTime, 0.1f) << "later moves: now + 0.15";

    // Cleared by hand, so that the next checks see only what SetClipOffset does. A step of 0.0005
    // stays below the threshold and one of 3 passes it.
    panel->regionChanged = false;
    panel->SetClipOffset(Vector2(0.0005f, 0));
    EXPECT_FALSE(panel->regionChanged) << "within 0.001";
    panel->SetClipOffset(Vector2(3, 0));
    EXPECT_TRUE(panel->regionChanged);
    // The final region is the base region with the offset added to its centre: 10 + 3 = 13. The
    // size is untouched.
    EXPECT_EQ(panel->GetFinalClipRegion(), Vector4(13, -4, 40, 20));

    panel->SetClipping(UIPanel::None);
    // With clipping off the stored region no longer counts: the width is the screen's and the
    // region is centred on zero.
    EXPECT_EQ(panel->GetWidth(), static_cast<float>(VornaEngine::Screen::GetWidth()));
    EXPECT_EQ(panel->GetFinalClipRegion().x, 0.0f);
    EXPECT_EQ(panel->GetFinalClipRegion().y, 0.0f);

    // Anchoring widens a narrow region to the softness.
    UIPanel* anchored = Panel("anchored");
    anchored->SetClipping(UIPanel::Soft);
    anchored->SetClipSoftness(Vector2(8, 8));
    VornaEngine::GameObject* target = Make("target");
    anchored->leftAnchor->Set(target->GetTransform(), 0, 0);
    // Left and right lie 1 unit apart and bottom and top 100 apart. The width of 1 is raised to
    // the softness of 8, while the height of 100 is large enough to stay.
    anchored->rightAnchor->Set(target->GetTransform(), 0, 1);
    anchored->bottomAnchor->Set(target->GetTransform(), 0, 0);
    anchored->topAnchor->Set(target->GetTransform(), 0, 100);
    // Called directly, so the anchors take effect without a frame.
    anchored->OnAnchor();
    EXPECT_EQ(anchored->GetBaseClipRegion().z, 8.0f);
    EXPECT_EQ(anchored->GetBaseClipRegion().w, 100.0f);
}

// Follows the static panel list through its life: empty at first, sorted by depth, then by
// instance ID where depths are equal, and cleaned up when the last panel goes.
TEST_F(PanelTest, PanelOrderDepthsAndTheLastPanelReleasingEverything)
{
    EXPECT_EQ(UIPanel::GetNextFreeDepth(), 0);
    UIPanel* p = Panel("p");
    UIPanel* q = Panel("q");
    RunFrame();
    q->SetDepth(5);
    // The next free depth is one above the highest panel: 5 + 1 = 6.
    EXPECT_EQ(UIPanel::GetNextFreeDepth(), 6);
    EXPECT_EQ(UIPanel::CompareFunc(p, p), 0);
    q->SetDepth(0);
    // With equal depths the lower instance ID comes first. The expectation is worked out from the
    // IDs, so the test does not rely on which panel got the lower one.
    EXPECT_EQ(UIPanel::CompareFunc(p, q), p->GetInstanceID() < q->GetInstanceID() ? -1 : 1);
    EXPECT_EQ((*UIPanel::GetPanelList())[0], p->GetInstanceID() < q->GetInstanceID() ? p : q);

    Quad(p, "w", 0, a);
    RunFrame();
    EXPECT_EQ(UIDrawCall::GetActiveList()->count, 1);
    p->GetGameObject()->SetActive(false);
    EXPECT_EQ(UIDrawCall::GetActiveList()->count, 0);
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 1) << "parked while other panels live";
    // A value other than -1 is put in first, so the check below can tell that the last panel
    // really reset it.
    UIPanel::s_LastUpdateFrame = 7;
    q->GetGameObject()->SetActive(false);
    EXPECT_EQ(UIPanel::s_LastUpdateFrame, -1);
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 0) << "the last panel released the kit's draw calls";
}

TEST_F(PanelTest, VisibilityCountsTheBorderAsInsideAndOnlyClippingPanelsCull)
{
    UIPanel* panel = Panel("panel");
    panel->SetClipping(UIPanel::Soft);
    // The region is a centre and a size, so this one spans -50 to 50 in x and -25 to 25 in y, and
    // the point (50, 25) is exactly its corner.
    panel->SetBaseClipRegion(Vector4(0, 0, 100, 50));
    EXPECT_TRUE(panel->IsVisible(Vector3(50, 25, 0)));
    EXPECT_FALSE(panel->IsVisible(Vector3(50.01f, 0, 0)));
    // This rectangle only touches the border along x = 50 and still counts as visible; the next
    // one starts at 51 and does not.
    EXPECT_TRUE(panel->IsVisible(Vector3(50, 0, 0), Vector3(50, 10, 0), Vector3(60, 10, 0), Vector3(60, 0, 0)));
    EXPECT_FALSE(panel->IsVisible(Vector3(51, 0, 0), Vector3(51, 10, 0), Vector3(60, 10, 0), Vector3(60, 0, 0)));

    // At x = 200 the widget spans 195 to 205, far beyond the edge at 50.
    QuadWidget* outside = Quad(panel, "outside", 0, a, 200, 0);
    QuadWidget* inside = Quad(panel, "inside", 1, a, 0, 0);
    EXPECT_FALSE(panel->IsVisible(outside));
    EXPECT_TRUE(panel->IsVisible(inside));
    panel->SetClipping(UIPanel::ConstrainOnly);
    panel->matrixFrame = -1;
    EXPECT_TRUE(panel->IsVisible(outside)) << "constraining only";
    // Even when the panel only constrains, a widget can ask to be hidden once it lies outside.
    outside->hideWhenClipped = true;
    EXPECT_FALSE(panel->IsVisible(outside)) << "unless the widget asks";

    // A clipping parent culls through a child panel that does not clip.
    panel->SetClipping(UIPanel::Soft);
    outside->hideWhenClipped = false;
    UIPanel* child = Panel("child", panel->GetGameObject());
    // A frame runs so that the child panel finds its parent and the widgets get their visibility.
    RunFrame();
    EXPECT_EQ(child->GetParentPanel(), panel);
    // Counts the clipping panels up the chain: the child does not clip, its parent does, so the
    // result is 1.
    EXPECT_EQ(child->GetClipCount(), 1);
    QuadWidget* far = Quad(child, "far", 0, a, 300, 0);
    EXPECT_FALSE(child->IsVisible(far));
    RunFrame();
    EXPECT_FALSE(outside->GetIsVisible());
    // A culled widget gets no draw call at all, so its panel has no geometry to draw for it.
    EXPECT_EQ(far->drawCall, nullptr);
    EXPECT_TRUE(inside->GetIsVisible());
}

// ConstrainToClip works out the offset that brings the content back into the clip region. It then
// either starts a spring towards the new place or moves the content at once, and it returns
// whether there was anything to do.
TEST_F(PanelTest, ConstrainToClipMovesContentIntoTheRegionAtOnceOrThroughASpring)
{
    if (manager->FindScriptAssetForClass(Kiru::SpringPosition::StaticClass()) == nullptr)
        CreateScriptAssetForClass(Kiru::SpringPosition::StaticClass());
    UIPanel* panel = Panel("panel");
    panel->SetClipping(UIPanel::Soft);
    panel->SetBaseClipRegion(Vector4(0, 0, 100, 50));
    // Padding is off at first, so the whole region counts; the end of the test turns it on.
    panel->padBySoftness = false;
    VornaEngine::GameObject* content = Make("content", panel->GetGameObject());
    content->GetTransform()->SetLocalPosition(Vector3(5, 0, 0));
    QuadWidget* w = Attach<QuadWidget>(Make("item", content));
    w->material = a;
    w->SetDimensions(10, 10);
    w->GetTransform()->SetLocalPosition(Vector3(75, 30, 0));
    VornaEngine::Transform* target = content->GetTransform();

    // Widget spans x 75..85, y 25..35 in panel space; the region is -50..50 by -25..25.
    // The widget spans x 75..85, y 25..35 in panel space; the region is -50..50 by -25..25.
    VornaEngine::Bounds bounds = Kiru::KiruMathUtil::CalculateRelativeWidgetBounds(panel->GetTransform(), target, false);
    // The right edge has to come from 85 to 50 and the top from 35 to 25, so the offset is (-35,
    // -10).
    EXPECT_EQ(panel->ComputeConstrainOffset(Vector2(75, 25), Vector2(85, 35)), Vector3(-35, -10, 0));

    // Not immediate: a spring in local space on the unscaled clock, nothing moved yet.
    ASSERT_TRUE(panel->ConstrainToClip(target, false));
    Kiru::SpringPosition* sp = content->GetComponent<Kiru::SpringPosition>();
    ASSERT_NE(sp, nullptr);
    EXPECT_TRUE(sp->GetEnabled());
    // The spring's goal is the present local position plus the offset: 5 - 35 = -30 and 0 - 10 =
    // -10.
    EXPECT_EQ(sp->target, Vector3(-30, -10, 0));
    EXPECT_FLOAT_EQ(sp->strength, 13.0f);
    EXPECT_FALSE(sp->worldSpace);
    EXPECT_TRUE(sp->ignoreTimeScale);
    EXPECT_EQ(target->GetLocalPosition(), Vector3(5, 0, 0));

    // Immediate: the target and the given bounds jump, and the running spring stops.
    ASSERT_TRUE(panel->ConstrainToClip(target, bounds, true));
    EXPECT_EQ(target->GetLocalPosition(), Vector3(-30, -10, 0));
    // The caller's bounds move along with the target: the centre (80, 30) shifted by (-35, -10) is
    // (45, 20). A caller can go on using them without measuring again.
    EXPECT_EQ(bounds.center, Vector3(45, 20, 0));
    EXPECT_FALSE(sp->GetEnabled());

    // Already inside: no move, no spring restarted.
    EXPECT_FALSE(panel->ConstrainToClip(target, false));
    EXPECT_FALSE(sp->GetEnabled());
    EXPECT_EQ(target->GetLocalPosition(), Vector3(-30, -10, 0));

    // Soft padding shrinks the area when the panel asks for it.
    panel->SetClipSoftness(Vector2(4, 4));
    panel->padBySoftness = true;
    // A softness of 4 on each side leaves -46 to 46 by -21 to 21, so 50 has to move by -4 and 22
    // by -1.
    EXPECT_EQ(panel->ComputeConstrainOffset(Vector2(40, 12), Vector2(50, 22)), Vector3(-4, -1, 0));
    // A null target is turned down with false and not with an exception.
    EXPECT_FALSE(panel->ConstrainToClip(nullptr, true));
}

// Runs as the spring's finish callback. The current spring can be read only during the call: it is
// set here, and the test finds it null again afterwards.
void SpringPanelTestFinished()
{
    ++SpringPanelFinishedCount();
    EXPECT_NE(Kiru::SpringPanel::s_Current, nullptr);
}

// The spring moves the panel's object and changes the clip offset by the opposite amount, so the
// content slides while the window stays in place. The loop checks this in every frame, not just at
// the end.
TEST_F(PanelTest, ASpringPanelSlidesItsObjectWhileTheClipWindowStaysPut)
{
    if (manager->FindScriptAssetForClass(Kiru::SpringPanel::StaticClass()) == nullptr)
        CreateScriptAssetForClass(Kiru::SpringPanel::StaticClass());
    for (int i = 0; i < 4; ++i)
        RunFrame(0.25);
    UIPanel* panel = Panel("panel");
    panel->SetClipping(UIPanel::Soft);
    panel->SetBaseClipRegion(Vector4(0, 0, 100, 50));
    panel->SetClipOffset(Vector2(3, 4));
    VornaEngine::Transform* t = panel->GetTransform();
    t->SetLocalPosition(Vector3(0, 0, 0));
    SpringPanelFinishedCount() = 0;
    Kiru::SpringPanel* sp = Kiru::SpringPanel::Begin(panel->GetGameObject(), Vector3(-40, 20, 0), 8.0f);
    EXPECT_EQ(sp, panel->GetGameObject()->GetComponent<Kiru::SpringPanel>());
    EXPECT_FLOAT_EQ(sp->strength, 8.0f);
    sp->onFinished = Kiru::SpringPanel::OnFinished::Bind<&SpringPanelTestFinished>();
    // The share of the remaining distance covered in one 0.05 second frame at strength 8. The loop
    // repeats this step by itself to predict the position.
    const float step = Kiru::KiruMathUtil::SpringLerp(8.0f, 0.05f);
    double expected = 0;
    int frames = 0;
    // The limit of 300 frames, 15 seconds of spring time, ends the loop even if the spring never
    // settles; the check after it then fails.
    while (sp->GetEnabled() && frames < 300)
    {
        RunFrame(0.05);
        ++frames;
        const Vector3 p = t->GetLocalPosition();
        const Vector2 clip = panel->GetClipOffset();
        // The window's world place is the object's place plus the clip offset: it never moves.
        ASSERT_NEAR(p.x + clip.x, 3, 1e-3) << "frame " << frames;
        ASSERT_NEAR(p.y + clip.y, 4, 1e-3) << "frame " << frames;
        // In the frame where the spring finishes it jumps onto its target and switches itself off,
        // so the prediction holds only while it is still enabled.
        if (sp->GetEnabled())
        {
            expected += (-40 - expected) * step;
            ASSERT_NEAR(p.x, expected, 1e-2) << "frame " << frames;
        }
    }
    EXPECT_FALSE(sp->GetEnabled());
    EXPECT_EQ(t->GetLocalPosition(), Vector3(-40, 20, 0));
    // The object moved by (-40, 20), so the offset went the other way: 3 + 40 = 43 and 4 - 20 =
    // -16.
    EXPECT_EQ(panel->GetClipOffset(), Vector2(43, -16));
    EXPECT_EQ(SpringPanelFinishedCount(), 1);
    EXPECT_EQ(Kiru::SpringPanel::s_Current, nullptr);

    // Begin again: the same component, re-enabled, its callback cleared.
    EXPECT_EQ(Kiru::SpringPanel::Begin(panel->GetGameObject(), Vector3(0, 0, 0), 10.0f), sp);
    EXPECT_TRUE(sp->GetEnabled());
    // A callback left from the earlier slide would fire again at the end of this one, so Begin has
    // to clear it.
    EXPECT_EQ(sp->onFinished, nullptr);
    EXPECT_NEAR(Kiru::RealTime::GetDeltaTime(), 0.05f, 1e-4);

    // On an object without a panel the spring panel brings one, whose window it then moves; so does a
    // spring panel added by itself.
    VornaEngine::GameObject* plain = Make("plain");
    Kiru::SpringPanel* other = Kiru::SpringPanel::Begin(plain, Vector3(10, 0, 0), 10.0f);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(plain->GetComponent<UIPanel>(), nullptr);
    VornaEngine::GameObject* bare = Make("bare");
    ASSERT_NE(bare->AddComponent<Kiru::SpringPanel>(), nullptr);
    EXPECT_NE(bare->GetComponent<UIPanel>(), nullptr);
    // A step before Start has found the parts fails with the null reference, moving nothing.
    VornaEngine::GameObject* early = Make("early");
    early->GetTransform()->SetLocalPosition(Vector3(5, 0, 0));
    Kiru::SpringPanel* unstarted = early->AddComponent<Kiru::SpringPanel>();
    // Calls the step directly, with no frame since the component was added, so its Start has not
    // run.
    EXPECT_THROW(unstarted->AdvanceTowardsPosition(), dorvan::ManagedThrow);
    EXPECT_EQ(early->GetTransform()->GetLocalPosition(), Vector3(5, 0, 0));
}

// A panel inside other clipping panels needs a shader that clips against several regions. The draw
// call picks it by name from the base shader's name and the clip count, so the name is first
// reduced to its plain form.
TEST_F(PanelTest, ShaderNamesLoseTheirSuffixesAndClippedPanelsGetTheirVariant)
{
    struct Case
    {
        const char* name;
        const char* normalized;
    };
    // A closing " 1" is dropped but " 0" is not, and a name made up of the suffix alone stays
    // whole. The font row takes two steps: the number goes first, then the old font name is
    // replaced by the text shader's name.
    const Case cases[] = {
        {"Hidden/Kiru/Unlit/Transparent Colored 2", "Kiru/Unlit/Transparent Colored"},
        {"Kiru/Unlit/Transparent Colored (SoftClip)", "Kiru/Unlit/Transparent Colored"},
        {"Kiru/Unlit/Dynamic Font 1", "Kiru/Unlit/Text"},
        {"A 0", "A 0"},
        {"A 1", "A"},
        {" 1", " 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dorvan::ToUtf8(UIDrawCall::NormalizeShaderName(dorvan::NewStringUtf8(c.name))), c.normalized)
            << c.name;

    // Only the variants for one and two regions exist. The third nested panel at the end relies on
    // there being none for three.
    ManagedShader("Hidden/Kiru/Unlit/Transparent Colored 1");
    ManagedShader("Hidden/Kiru/Unlit/Transparent Colored 2");
    UIPanel* outer = Panel("outer");
    outer->SetClipping(UIPanel::Soft);
    outer->SetBaseClipRegion(Vector4(0, 0, 200, 100));
    UIPanel* inner = Panel("inner", outer->GetGameObject());
    inner->SetClipping(UIPanel::Soft);
    inner->SetBaseClipRegion(Vector4(0, 0, 60, 40));
    inner->SetClipSoftness(Vector2(0, 10));
    inner->SetDepth(1);
    inner->GetTransform()->SetLocalPosition(Vector3(20, 10, 0));
    inner->GetTransform()->SetLocalRotation(VornaEngine::Quaternion::Euler(0, 0, 30));
    Quad(outer, "w", 0, a);
    Quad(inner, "v", 0, a);
    RunFrame();
    ASSERT_EQ(outer->drawCalls->count, 1);
    ASSERT_EQ(inner->drawCalls->count, 1);
    UIDrawCall* dcOuter = (*outer->drawCalls)[0];
    UIDrawCall* dcInner = (*inner->drawCalls)[0];
    ASSERT_NE(dcOuter->GetShader(), nullptr);
    ASSERT_NE(dcInner->GetShader(), nullptr);
    EXPECT_EQ(dorvan::ToUtf8(dcOuter->GetShader()->GetName()), "Hidden/Kiru/Unlit/Transparent Colored 1");
    EXPECT_EQ(dorvan::ToUtf8(dcInner->GetShader()->GetName()), "Hidden/Kiru/Unlit/Transparent Colored 2");
    // The outer panel's draw call took 3000, so the inner one, a panel deeper, gets 3001.
    EXPECT_EQ(dcInner->GetDynamicMaterial()->GetRenderQueue(), 3001);

    // Called directly, as no camera renders here; this is the step that writes the clip uniforms
    // into the material.
    dcInner->OnWillRenderObject();
    // Region 0: the inner panel in its own space; region 1: the outer one, shifted by the inner panel's
    // position in the outer space and turned by -30 degrees.
    Vector4 range, args;
    // The range holds half sizes, so the 60 by 40 region goes in as 30 and 20, with the inner
    // panel's softness of (0, 10).
    UIDrawCall::ClipUniforms(Vector4(0, 0, 30, 20), Vector2(0, 10), 0, &range, &args);
    ExpectNear(NativeVector(dcInner->GetDynamicMaterial(), "_ClipRange0"), range);
    ExpectNear(NativeVector(dcInner->GetDynamicMaterial(), "_ClipArgs0"), args);
    // Half of 200 by 100 gives 100 and 50. The inner panel stands at (20, 10) in the outer one, so
    // the outer centre is at (-20, -10) seen from it. The outer panel's softness was never set,
    // and (4, 4) is what it has by default.
    UIDrawCall::ClipUniforms(Vector4(-20, -10, 100, 50), Vector2(4, 4), -30, &range, &args);
    ExpectNear(NativeVector(dcInner->GetDynamicMaterial(), "_ClipRange1"), range);
    ExpectNear(NativeVector(dcInner->GetDynamicMaterial(), "_ClipArgs1"), args);
    // A check that does not go through ClipUniforms: the angle of -30 degrees is stored with a
    // positive sine, 0.5.
    EXPECT_NEAR(NativeVector(dcInner->GetDynamicMaterial(), "_ClipArgs1").z, std::sin(30.0f * 0.017453292f), 1e-5f);

    // Without a variant for the count, a base material keeps its shader and the missing variant is reported.
    UIPanel* third = Panel("third", inner->GetGameObject());
    third->SetClipping(UIPanel::Soft);
    Quad(third, "u", 0, a);
    RunFrame();
    ASSERT_EQ(third->drawCalls->count, 1);
    // All three nested panels clip, so the count is 3, although no shader was registered for it.
    EXPECT_EQ((*third->drawCalls)[0]->m_ClipCount, 3);
    EXPECT_EQ(CountContaining("clipped shader version for 3"), 1);
}
}  // namespace

namespace
{
using Kiru::UIElement;

// A widget belongs to the nearest panel above it. The test follows one widget as its depth, parent
// and enabled state change, and checks that the panel's sorted list and the widget's own panel
// pointer stay in step.
TEST_F(PanelTest, WidgetsJoinTheNearestPanelAndFollowDepthLayerAndParentChanges)
{
    UIPanel* p = Panel("p");
    UIPanel* q = Panel("q");
    q->SetDepth(2);
    QuadWidget* w = Quad(p, "w", 3, a);
    QuadWidget* v = Quad(p, "v", 1, a, 20);
    w->GetGameObject()->SetLayer(5);
    RunFrame();
    EXPECT_EQ(w->panel, p);
    EXPECT_EQ(w->GetGameObject()->GetLayer(), 0) << "moved to its panel's layer";
    EXPECT_EQ(CountContaining("drawn on its panel's layer"), 1);
    // The list is sorted by depth and not by the order of creation: v has depth 1 and w has 3.
    EXPECT_EQ((*p->widgets)[0], v);
    EXPECT_EQ(w->GetRaycastDepth(), 3);

    // A new depth re-sorts the widget within its panel.
    w->SetDepth(0);
    EXPECT_EQ((*p->widgets)[0], w);

    // Moved under another panel, the widget changes panel.
    w->GetTransform()->SetParent(q->GetTransform(), false);
    // Called directly after the move, so the change of panel happens at once and not in a later
    // frame.
    w->ParentHasChanged();
    EXPECT_EQ(w->panel, q);
    EXPECT_FALSE(p->widgets->Contains(w));
    EXPECT_TRUE(q->widgets->Contains(w));
    // The panel's depth counts in thousands and the widget's depth is added: 2 * 1000 + 0. In the
    // first panel, at depth 0, the same widget had just its own 3.
    EXPECT_EQ(w->GetRaycastDepth(), 2000);
    // By widget depth alone w, at 0, would come before v, at 1. Its panel has depth 2 against 0,
    // and that decides.
    EXPECT_EQ(UIElement::FullCompareFunc(v, w), -1) << "the panels' order first";

    // Disabled, it leaves; enabled again, it joins in its next update.
    w->SetEnabled(false);
    EXPECT_EQ(w->panel, nullptr);
    EXPECT_EQ(w->drawCall, nullptr);
    EXPECT_FALSE(q->widgets->Contains(w));
    w->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(w->panel, q);
}
}  // namespace

namespace
{
// A draw call renders with a material of its own, made from the base material, so its queue and
// shader can change without touching the material the widgets share.
TEST_F(PanelTest, DrawCallsRenderTheirMaterialAtThePanelsPlaceQueueAndSortingOrder)
{
    UIPanel* panel = Panel("panel");
    panel->GetTransform()->SetLocalPosition(Vector3(5, 6, 7));
    Quad(panel, "w", 0, a);
    RunFrame();
    ASSERT_EQ(panel->drawCalls->count, 1);
    UIDrawCall* dc = (*panel->drawCalls)[0];
    ASSERT_NE(dc->m_Renderer, nullptr);
    // The renderer has to point at the draw call's own material, or the queue set on it would have
    // no effect.
    EXPECT_EQ(dc->m_Renderer->get_sharedMaterial(), dc->GetDynamicMaterial());
    EXPECT_EQ(dorvan::ToUtf8(dc->GetDynamicMaterial()->GetName()), "[Kiru] A");
    EXPECT_EQ(dc->GetDynamicMaterial()->GetRenderQueue(), 3000);
    EXPECT_EQ(dc->GetTransform()->GetPosition(), Vector3(5, 6, 7));
    EXPECT_EQ(dc->manager, panel);
    EXPECT_EQ(dc->panel, panel);
    // Without clipping the clip range is half the screen.
    EXPECT_EQ(panel->shaderClipRange, Vector4(0, 0, static_cast<float>(VornaEngine::Screen::GetWidth()) * 0.5f,
                                              static_cast<float>(VornaEngine::Screen::GetHeight()) * 0.5f));

    panel->SetSortingOrder(7);
    // The sorting order reaches the existing draw call at once, with no frame run in between.
    EXPECT_EQ(dc->GetSortingOrder(), 7);
    // A changed base material is rebuilt before the next render.
    dc->SetBaseMaterial(b);
    // Setting the base material alone does not switch the rendered one; the rebuild happens in
    // this call, which the test makes itself.
    dc->OnWillRenderObject();
    EXPECT_EQ(dorvan::ToUtf8(dc->GetDynamicMaterial()->GetName()), "[Kiru] B");
    EXPECT_EQ(dc->m_Renderer->get_sharedMaterial(), dc->GetDynamicMaterial());

    // Released, it forgets its panel and materials.
    panel->GetGameObject()->SetActive(false);
    EXPECT_EQ(dc->panel, nullptr);
    EXPECT_EQ(dc->manager, nullptr);
    EXPECT_EQ(dc->GetDynamicMaterial(), nullptr);
    EXPECT_EQ(dc->m_Renderer->get_sharedMaterial(), nullptr);
}
}  // namespace

namespace
{
// Returns a copy of the whole vertex data, so a snapshot stays as it was when later frames write
// to the mesh. Comparing the bytes catches any difference in position, uv or colour.
std::vector<uint8_t> NativeMeshBytes(UIDrawCall* dc)
{
    ::Mesh& mesh = ScriptingObjectToObjectOrThrow<::Mesh>(static_cast<DorvanObject*>(dc->m_Mesh));
    const VertexData& data = mesh.GetVertexData();
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}

// The right edge comes from the mesh's stored bounds and not from its vertices, so it shows
// whether the bounds were kept up to date as well.
float NativeMeshMaxX(UIDrawCall* dc)
{
    return ScriptingObjectToObjectOrThrow<::Mesh>(static_cast<DorvanObject*>(dc->m_Mesh)).GetBounds().GetMax().x;
}

// A frame in which widgets only change in place (colour, place) rewrites just those widgets into the draw
// call's last fill; the mesh then holds exactly what a full refill gives, bounds included. Anything that
// changes the layout (a widget hidden, a parent rectangle destroyed) still refills.
TEST_F(PanelTest, WidgetsChangedInPlaceAreRewrittenIntoTheLastFillAsAFullRefillWould)
{
    UIPanel* panel = Panel("panel");
    QuadWidget* first = Quad(panel, "first", 0, a);
    QuadWidget* middle = Quad(panel, "middle", 1, a, 20);
    QuadWidget* last = Quad(panel, "last", 2, a, 40);
    QuadWidget* child = Attach<QuadWidget>(Make("child", middle->GetGameObject()));
    child->material = a;
    child->m_Depth = 3;
    child->SetDimensions(10, 10);
    // The position is relative to the middle widget, so the child starts at x = 20 + 40 = 60.
    // Being below that widget, it also takes on its alpha.
    child->GetTransform()->SetLocalPosition(Vector3(40, 0, 0));
    middle->SetAlpha(0.5f);
    RunFrame();
    ASSERT_EQ(panel->drawCalls->count, 1);
    UIDrawCall* dc = (*panel->drawCalls)[0];
    ASSERT_EQ(dc->widgetCount, 4);
    EXPECT_EQ(child->finalAlpha, 0.5f);

    // One change and whether it can be written into the last fill. The steps build on each other:
    // each begins with the state the one before left behind.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool inPlace;
    };
    const Step steps[] = {
        {"recoloured", [&] { middle->SetColor(VornaEngine::Color(1, 0, 0, 0.5f)); }, true},
        {"moved", [&] { last->GetTransform()->SetLocalPosition(Vector3(100, 7, 0)); }, true},
        {"recoloured and moved", [&] {
             first->SetColor(VornaEngine::Color(0, 1, 0, 1));
             child->GetTransform()->SetLocalPosition(Vector3(-30, 0, 0));
         }, true},
        {"hidden", [&] { first->SetAlpha(0.0f); }, false},
        {"its parent rectangle destroyed", [&] { VornaEngine::Object::DestroyImmediate(middle); }, false},
    };
    for (const Step& step : steps)
    {
        step.change();
        // Every full refill changes this number, so finding it unchanged after the frame means the
        // widgets were patched in place.
        const int32_t generation = dc->m_FillGeneration;
        RunFrame();
        ASSERT_EQ(panel->drawCalls->count, 1) << step.what;
        ASSERT_EQ((*panel->drawCalls)[0], dc) << step.what;
        EXPECT_EQ(dc->m_FillGeneration == generation, step.inPlace) << step.what;
        const std::vector<uint8_t> patched = NativeMeshBytes(dc);
        const float maxX = NativeMeshMaxX(dc);
        // Marking the draw call dirty forces a full refill of the same state. Its bytes and bounds
        // have to equal those just recorded, which is the proof that patching leaves nothing out.
        dc->isDirty = true;
        RunFrame();
        EXPECT_NE(dc->m_FillGeneration, generation) << step.what;
        EXPECT_EQ(NativeMeshBytes(dc), patched) << step.what;
        EXPECT_EQ(NativeMeshMaxX(dc), maxX) << step.what;
    }
    // The widget was moved to x = 100 and is 10 wide around its centre, so its edge is at 105.
    EXPECT_EQ(NativeMeshMaxX(dc), 105.0f) << "the moved widget's right edge bounds the mesh";
    // Of the four widgets the first is hidden and the middle one destroyed, which leaves the last
    // one and the child.
    EXPECT_EQ(dc->widgetCount, 2);
    EXPECT_EQ(child->finalAlpha, 1.0f) << "a destroyed parent no longer fades its child";
}
}  // namespace

namespace
{
// Frames in which nothing changed leave the mesh as it is; a widget moved or faded through its parent
// rectangle after them is still redrawn.
TEST_F(PanelTest, AfterUnchangedFramesAMovedOrFadedWidgetIsRedrawn)
{
    UIPanel* panel = Panel("panel");
    QuadWidget* parent = Quad(panel, "parent", 0, a);
    QuadWidget* child = Attach<QuadWidget>(Make("child", parent->GetGameObject()));
    child->material = a;
    child->m_Depth = 1;
    child->SetDimensions(10, 10);
    child->GetTransform()->SetLocalPosition(Vector3(40, 0, 0));
    RunFrame();
    ASSERT_EQ(panel->drawCalls->count, 1);
    UIDrawCall* dc = (*panel->drawCalls)[0];
    ASSERT_EQ(dc->widgetCount, 2);
    // Both values are taken after the first fill as the reference for the frames that follow.
    const std::vector<uint8_t> settled = NativeMeshBytes(dc);
    const float settledMaxX = NativeMeshMaxX(dc);
    RunFrame();
    RunFrame();
    EXPECT_EQ(NativeMeshBytes(dc), settled) << "unchanged frames keep the mesh";

    child->GetTransform()->SetLocalPosition(Vector3(60, 0, 0));
    RunFrame();
    // The child's right edge goes from 45 to 65, so the bounds have to grow by the same 20 that it
    // moved.
    EXPECT_EQ(NativeMeshMaxX(dc), settledMaxX + 20.0f) << "the moved child is redrawn at its new place";
    RunFrame();
    // Taken after one more unchanged frame, so the fade below is again the first change after a
    // quiet one.
    const std::vector<uint8_t> moved = NativeMeshBytes(dc);
    EXPECT_NE(moved, settled);

    parent->SetAlpha(0.5f);
    RunFrame();
    EXPECT_EQ(child->finalAlpha, 0.5f);
    // The child's own colour was never changed. Its final alpha of 0.5 comes from the parent and
    // is rounded to 128 in OnFill.
    EXPECT_EQ((*child->geometry->cols)[0].a, 128) << "the child's geometry takes its parent's alpha";
    EXPECT_NE(NativeMeshBytes(dc), moved) << "the faded widgets are rewritten into the mesh";
}
}  // namespace
