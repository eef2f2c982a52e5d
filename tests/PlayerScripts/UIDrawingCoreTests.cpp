// The UI library's drawing core over the real canvas UI core: the canvas update queue's stages and
// refusals, colour tweens on the scripted clock, graphics handing their quads to canvas renderers,
// stencil copies of materials under masks, and the layout core's size merging, root finding and passes.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Effects/VertexEffects.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Graphics/Mask.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Layout/Fitters.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Layout/LayoutGroups.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Tween/ColorTween.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace uidrawing
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Joins the entries with single spaces and empties the record, so a second call returns just what
// was logged in between, or an empty string when nothing ran.
std::string TakeLog()
{
    std::string joined;
    for (const std::string& entry : Log())
        joined += (joined.empty() ? "" : " ") + entry;
    Log().clear();
    return joined;
}

// A queue element that is no engine object: records "<name>:<stage>", may throw at one stage, may
// queue another element while it rebuilds, and can be declared dead.
class ProbeElement : public dorvan::Object, public UIL::IRebuildElement
{
    DORVAN_CLASS(ProbeElement)
public:
    dorvan::String* m_Name;
    // May be null. The layout queue sorts by depth in the hierarchy where there is a transform;
    // probes without one are expected in the order they were queued.
    VE::Transform* m_Transform;
    int32_t m_ThrowAt;   // stage + 1; 0 never
    int32_t m_QueueAt;   // stage + 1 at which m_Queued is queued for graphics
    // Read only at the stage m_QueueAt names, so the two have to be set together.
    UIL::IRebuildElement* m_Queued;
    bool m_Dead;

    // Sets the name and the transform only. The tests count on New handing out zeroed memory for
    // the rest: 0 in m_ThrowAt and m_QueueAt means never, and m_Dead starts false.
    static ProbeElement* Make(const char* name, VE::Transform* transform = nullptr)
    {
        auto* probe = dorvan::New<ProbeElement>();
        probe->m_Name = dorvan::NewStringUtf8(name);
        probe->m_Transform = transform;
        return probe;
    }
    // Logs before it queues or throws, so a stage that fails still appears in the record. The
    // comparisons use the stage plus one, because stage 0 is a real stage and 0 has to stay free
    // for "never".
    void Rebuild(UIL::RebuildStage stage) override
    {
        const int32_t s = static_cast<int32_t>(stage);
        Log().push_back(dorvan::ToUtf8(m_Name) + ":" + std::to_string(s));
        if (m_QueueAt == s + 1)
            UIL::CanvasUpdateQueue::QueueGraphicRebuild(m_Queued);
        if (m_ThrowAt == s + 1)
            dorvan::Raise<dorvan::InvalidOperationException>("probe failed");
    }
    VE::Transform* GetTransform() override { return m_Transform; }
    bool IsDead() override { return m_Dead; }
    std::string RebuildText() override { return dorvan::ToUtf8(m_Name); }
};

DORVAN_DEFINE_CLASS(ProbeElement, "UiDrawingTest", "ProbeElement", "UiDrawingTest", dorvan::Object)
{
    c.Implements<UIL::IRebuildElement>();
    c.Field("m_Name", &ProbeElement::m_Name);
    c.Field("m_Transform", &ProbeElement::m_Transform);
    c.Field("m_Queued", &ProbeElement::m_Queued);
}

// A mask stand-in: masks while its flag is set.
class MaskStandIn : public UIL::UiBehaviourBase, public UIL::IStencilMask
{
    DORVAN_CLASS(MaskStandIn)
public:
    // False until a test sets it, which the case of a mask that does not mask relies on.
    bool m_Masking;
    bool IsMasking() override { return m_Masking; }
};

DORVAN_DEFINE_CLASS(MaskStandIn, "UiDrawingTest", "MaskStandIn", "UiDrawingTest", UIL::UiBehaviourBase)
{
    c.Implements<UIL::IStencilMask>();
    c.Field("m_Masking", &MaskStandIn::m_Masking);
}

// A size source with settable answers, and a group driver that logs its calls.
class SizeStandIn : public UIL::UiBehaviourBase, public UIL::ILayoutSizeSource
{
    DORVAN_CLASS(SizeStandIn)
public:
    // Minimum, preferred and flexible width, then the same three for the height. A value of -1
    // states nothing; since the fields start at 0, which is a statement, the tests fill the array
    // with -1 before setting the sizes they want.
    float m_Sizes[6];
    int32_t m_Priority;
    // Both calls only log. The answers stay what the test put into m_Sizes, so a layout pass
    // changes nothing but the record.
    void ComputeHorizontalSizes() override { Log().push_back("size-h " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    void ComputeVerticalSizes() override { Log().push_back("size-v " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    float WidthMin() override { return m_Sizes[0]; }
    float WidthPreferred() override { return m_Sizes[1]; }
    float WidthFlexible() override { return m_Sizes[2]; }
    float HeightMin() override { return m_Sizes[3]; }
    float HeightPreferred() override { return m_Sizes[4]; }
    float HeightFlexible() override { return m_Sizes[5]; }
    int32_t SizePriority() override { return m_Priority; }
};

DORVAN_DEFINE_CLASS(SizeStandIn, "UiDrawingTest", "SizeStandIn", "UiDrawingTest", UIL::UiBehaviourBase)
{
    c.Implements<UIL::ILayoutSizeSource>();
    c.Field("m_Priority", &SizeStandIn::m_Priority);
}

// A driver and a size source in one component, as a real layout group is. It answers -1 for all
// six sizes and so adds nothing to a merge; what it contributes is the order of its calls, with
// the object's name in each entry.
class GroupStandIn : public UIL::UiBehaviourBase, public UIL::ILayoutGroupDriver, public UIL::ILayoutSizeSource
{
    DORVAN_CLASS(GroupStandIn)
public:
    void DriveHorizontal() override { Log().push_back("drive-h " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    void DriveVertical() override { Log().push_back("drive-v " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    void ComputeHorizontalSizes() override { Log().push_back("size-h " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    void ComputeVerticalSizes() override { Log().push_back("size-v " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    float WidthMin() override { return -1; }
    float WidthPreferred() override { return -1; }
    float WidthFlexible() override { return -1; }
    float HeightMin() override { return -1; }
    float HeightPreferred() override { return -1; }
    float HeightFlexible() override { return -1; }
    int32_t SizePriority() override { return 0; }
};

DORVAN_DEFINE_CLASS(GroupStandIn, "UiDrawingTest", "GroupStandIn", "UiDrawingTest", UIL::UiBehaviourBase)
{
    c.Implements<UIL::ILayoutGroupDriver>();
    // The class declaration names only the group interface, while the registration lists the
    // general driver interface beside it.
    c.Implements<UIL::ILayoutDriver>();
    c.Implements<UIL::ILayoutSizeSource>();
}

// Logs under the prefix "self-", so that on an object which also carries a GroupStandIn the two
// kinds of driver can be told apart in the record.
class SelfDriverStandIn : public UIL::UiBehaviourBase, public UIL::ILayoutSelfDriver
{
    DORVAN_CLASS(SelfDriverStandIn)
public:
    void DriveHorizontal() override { Log().push_back("self-h " + dorvan::ToUtf8(GetGameObject()->GetName())); }
    void DriveVertical() override { Log().push_back("self-v " + dorvan::ToUtf8(GetGameObject()->GetName())); }
};

DORVAN_DEFINE_CLASS(SelfDriverStandIn, "UiDrawingTest", "SelfDriverStandIn", "UiDrawingTest", UIL::UiBehaviourBase)
{
    c.Implements<UIL::ILayoutSelfDriver>();
    c.Implements<UIL::ILayoutDriver>();
}

// A screen whose density the test sets.
float& ScreenDpi()
{
    static float dpi = 0.0f;
    return dpi;
}
class DensityScreen : public ScreenManager
{
public:
    // Reads the value at each call, so a test can change the density between cases without making
    // a new screen manager. A density of 0 plays the screen that knows none.
    float GetDPI() const override { return ScreenDpi(); }
};
// Has the form gScreenManagerFactory expects. The canvas scaler test installs it before
// CreateScreenManager, so that the manager created there is the one with the settable density.
ScreenManager* MakeDensityScreen()
{
    return new DensityScreen();
}

// The colours the tweens reported, in order. RecordColor is bound as a plain function with no
// object behind it, so its results have to land in a static, which SetUp empties.
std::vector<VE::Color>& Colors()
{
    static std::vector<VE::Color> colors;
    return colors;
}
void RecordColor(VE::Color color)
{
    Colors().push_back(color);
}

namespace
{
// Runs the managed UI classes over the real canvas core with a test graphics device. Tests build
// objects with MakeUI, add components through Attach, let the update queue work with RunQueue or
// RunFrame, and then read the native canvas renderers or the call record.
class UiDrawingTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&ProbeElement::StaticClass, &MaskStandIn::StaticClass, &SizeStandIn::StaticClass,
                                 &GroupStandIn::StaticClass, &SelfDriverStandIn::StaticClass});
    }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        SetGfxDevice(&m_Device);
        // Attach adds components as a script would, by managed type, and these classes need a
        // script asset for that. The check for an existing asset keeps a class from getting a
        // second one.
        for (dorvan::Class* klass : {UIL::Image::StaticClass(), UIL::ContentSizeFitter::StaticClass(), UIL::AspectRatioFitter::StaticClass(), UIL::CanvasScaler::StaticClass(),
                                     UIL::Mask::StaticClass(), UIL::Shadow::StaticClass(), UIL::Outline::StaticClass(),
                                     UIL::PositionAsUV1::StaticClass(), UIL::RawImage::StaticClass(), UIL::LayoutElement::StaticClass(), UIL::GraphicRaycaster::StaticClass(),
                                     UIL::HorizontalLayoutGroup::StaticClass(), UIL::VerticalLayoutGroup::StaticClass(), UIL::GridLayoutGroup::StaticClass(),
                                     MaskStandIn::StaticClass(), SizeStandIn::StaticClass(), GroupStandIn::StaticClass(),
                                     SelfDriverStandIn::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        // The update queue is a single instance that outlives the test. An element left in it
        // would be rebuilt in the next test and spoil its record.
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        // The default material and the other shared assets are kept in statics, and ones made
        // under an earlier scene must not be used in this one.
        UIL::UiGraphic::ForgetSharedAssets();
        Log().clear();
        Colors().clear();
    }
    // The queues are emptied while the scene still exists, since their elements refer to its
    // objects. The device is taken away last, so that objects destroyed by the base still find it.
    void TearDown() override
    {
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        ScriptingSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }

    static VE::RectTransform* RectOf(GameObject& gameObject) { return ManagedOf<VE::RectTransform>(gameObject.GetTransform()); }
    // Adds the component through the managed AddComponent, the way scripts do, so the behaviour's
    // own enabling code and its marks in the update queue are part of what is tested.
    template<class T>
    static T* Attach(GameObject& gameObject)
    {
        return dorvan::Cast<T>(ManagedOf<VE::GameObject>(&gameObject)->AddComponent(VE::TypeOf<T>()));
    }
    // Finds the native component by its exact class and dereferences the result unchecked: the
    // object must have been made with that component.
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentOfExactClass(T::kClassID));
    }
    // A canvas in overlay mode with a graphic child of the size.
    GameObject& MakeCanvas() { return MakeUI("canvas", nullptr, {UI::Canvas::kClassID}); }
    // Creates the object with its canvas renderer and size but without a graphic. The test
    // attaches the graphic itself and so decides when it first gets marked.
    GameObject& MakeGraphicObject(const char* name, GameObject& parent, float width, float height)
    {
        GameObject& object = MakeUI(name, &parent, {UI::CanvasRenderer::kClassID});
        RectOf(object)->SetSizeDelta(VE::Vector2(width, height));
        return object;
    }
    static void RunQueue() { UIL::CanvasUpdateQueue::RunUpdate(); }

    // A member, so the rules are installed before SetUp attaches the first component.
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
    // Belongs to the fixture and so outlives the body of TearDown, which unsets the device before
    // this object is destroyed.
    ProgramOwningGfxDevice m_Device;
};

TEST_F(UiDrawingTest, QueueRebuildsLayoutRootFirstThenGraphicsOncePerStage)
{
    GameObject& root = MakeUI("root", nullptr);
    GameObject& middle = MakeUI("middle", &root);
    GameObject& leaf = MakeUI("leaf", &middle);
    auto* rootProbe = ProbeElement::Make("root", root.GetTransform() ? RectOf(root) : nullptr);
    auto* middleProbe = ProbeElement::Make("middle", RectOf(middle));
    auto* leafProbe = ProbeElement::Make("leaf", RectOf(leaf));
    auto* graphic = ProbeElement::Make("graphic");
    // Queued child first and twice: each is rebuilt once per stage, nearer the root first.
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(leafProbe);
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(middleProbe);
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(rootProbe);
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(leafProbe);
    // A graphic queued while the layout runs is rebuilt in this frame's graphic stages.
    middleProbe->m_QueueAt = 1 + 1;
    middleProbe->m_Queued = graphic;
    RunQueue();
    // Stages 0 to 2 belong to the layout and 3 and 4 to the graphics. The whole list passes one
    // stage before the next begins, and the leaf, queued first and twice, comes last and once in
    // each.
    EXPECT_EQ(TakeLog(), "root:0 middle:0 leaf:0 root:1 middle:1 leaf:1 root:2 middle:2 leaf:2 graphic:3 graphic:4");
    EXPECT_EQ(0, UIL::CanvasUpdateQueue::get_Instance()->layoutQueue->Count());
    EXPECT_EQ(0, UIL::CanvasUpdateQueue::get_Instance()->graphicQueue->Count());
    EXPECT_FALSE(UIL::CanvasUpdateQueue::IsRebuildingLayout());
    EXPECT_FALSE(UIL::CanvasUpdateQueue::IsRebuildingGraphics());
}

// Covers what may go wrong while the queue is being worked off: an element that throws, one that
// died after it was queued, and a graphic that arrives when the graphic stages have already begun.
TEST_F(UiDrawingTest, QueueRefusesGraphicsDuringGraphicStagesAndSurvivesAThrowingElement)
{
    auto* thrower = ProbeElement::Make("thrower");
    auto* after = ProbeElement::Make("after");
    auto* late = ProbeElement::Make("late");
    auto* dead = ProbeElement::Make("dead");
    thrower->m_ThrowAt = 1 + 1;  // Layout
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(thrower);
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(after);
    UIL::CanvasUpdateQueue::QueueLayoutRebuild(dead);
    // Marked after it was queued, so it is the run that has to skip it; no stage of it appears in
    // the record.
    dead->m_Dead = true;
    auto* graphic = ProbeElement::Make("graphic");
    graphic->m_QueueAt = 3 + 1;  // BeforeRender queues another graphic: refused
    graphic->m_Queued = late;
    UIL::CanvasUpdateQueue::QueueGraphicRebuild(graphic);
    RunQueue();
    // The thrower is back at stage 2: an exception costs the element the rest of that one stage,
    // and neither its later stages nor the elements after it are lost.
    EXPECT_EQ(TakeLog(), "thrower:0 after:0 thrower:1 after:1 thrower:2 after:2 graphic:3 graphic:4");
    EXPECT_TRUE(Reports().Contains("probe failed"));
    EXPECT_EQ(1, Reports().CountReports("late was not queued for a graphic rebuild: the graphic rebuild of this frame is running."));
    RunQueue();
    EXPECT_EQ(TakeLog(), "") << "the refused graphic is not kept for the next frame";

    // Taking out an element that is in neither queue logs nothing; a queued one is taken out.
    UIL::CanvasUpdateQueue::DequeueRebuild(after);
    // Queued and taken out again before the run, so the empty record below shows that the removal
    // reached the graphic queue.
    UIL::CanvasUpdateQueue::QueueGraphicRebuild(after);
    UIL::CanvasUpdateQueue::DequeueRebuild(after);
    RunQueue();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_FALSE(Reports().Contains("was not taken out"));
}

TEST_F(UiDrawingTest, ColorTweensStepWithTheFramesAndKeepTheChannelsNotTweened)
{
    struct ChannelCase
    {
        UIL::ColorTweenChannels channels;
        VE::Color expected;
    };
    // Half-way from (1, 0, 0, 0) to (0, 1, 0, 1). All channels give (0.5, 0.5, 0, 0.5). With alpha
    // only, red and green stay at the start colour's 1 and 0; with RGB only, alpha stays at the
    // start colour's 0.
    const ChannelCase cases[] = {
        {UIL::ColorTweenChannels::All, VE::Color(0.5f, 0.5f, 0, 0.5f)},
        {UIL::ColorTweenChannels::AlphaOnly, VE::Color(1, 0, 0, 0.5f)},
        {UIL::ColorTweenChannels::RgbOnly, VE::Color(0.5f, 0.5f, 0, 0)},
    };
    for (const ChannelCase& c : cases)
    {
        UIL::ColorTweenInfo tween{};
        tween.fromColor = VE::Color(1, 0, 0, 0);
        tween.toColor = VE::Color(0, 1, 0, 1);
        tween.channels = c.channels;
        tween.ApplyProgress(0.5f);  // no target: nothing
        tween.SetChangedHandler(UIL::ColorChangedHandler::Bind<&RecordColor>());
        tween.ApplyProgress(0.5f);
        ASSERT_EQ(1u, Colors().size());
        EXPECT_EQ(c.expected.r, Colors()[0].r);
        EXPECT_EQ(c.expected.g, Colors()[0].g);
        EXPECT_EQ(c.expected.a, Colors()[0].a);
        Colors().clear();
    }

    GameObject& holder = MakeUI("holder", nullptr);
    // The layout element serves merely as an enabled behaviour that coroutines can run on; its
    // layout values play no part.
    auto* host = Attach<UIL::LayoutElement>(holder);
    auto* driver = UIL::TweenDriver<UIL::ColorTweenInfo>::New();
    UIL::ColorTweenInfo tween{};
    tween.fromColor = VE::Color(0, 0, 0, 1);
    tween.toColor = VE::Color(1, 1, 1, 1);
    tween.duration = 1.0f;
    tween.SetChangedHandler(UIL::ColorChangedHandler::Bind<&RecordColor>());
    // Init has not been called yet, so there is no host to run the tween. That is reported, and no
    // colour is sent out, not even the first step.
    driver->StartTween(tween);
    EXPECT_TRUE(Colors().empty());
    EXPECT_TRUE(Reports().Contains("no coroutine host"));
    driver->Init(host);
    // Lets the clock settle at steps of 0.125 first, because the tween's first step uses the time
    // of the frame it is started in.
    for (int i = 0; i < 3; ++i)
        RunFrame(0.125);
    driver->StartTween(tween);  // the first step runs now, with this frame's time
    for (int i = 0; i < 9; ++i)
        RunFrame(0.125);
    std::vector<float> reds;
    for (const VE::Color& color : Colors())
        reds.push_back(color.r);
    // One step is 0.125 of a duration of 1. StartTween gives the first value and the next seven
    // frames lead up to 1; the frame after that applies the end value once more, and the ninth
    // adds nothing. Eighths are exact in binary, so the floats can be compared for equality.
    EXPECT_EQ((std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.0f}), reds);

    // Unscaled time advances with the time scale at 0; scaled time does not.
    Colors().clear();
    time->SetTimeScale(0.0f);
    tween.unscaledTime = true;
    driver->StartTween(tween);
    RunFrame(0.125);
    time->SetTimeScale(1.0f);
    // One colour from the start and one from the frame, 0.125 and 0.25. Scaled time would have
    // left both at 0.
    ASSERT_EQ(2u, Colors().size());
    EXPECT_EQ(0.25f, Colors()[1].r);

    // A host on an inactive object gets the end value at once and starts nothing.
    Colors().clear();
    holder.SetActive(false);
    driver->StartTween(tween);
    ASSERT_EQ(1u, Colors().size());
    EXPECT_EQ(1.0f, Colors()[0].r);
}

// Follows one raw image through its dirty flags and its vertices: a setter marks only what its
// value affects, the queue run clears the marks, and the renderer then holds the new quad.
TEST_F(UiDrawingTest, GraphicsHandTheirQuadsToTheCanvasRendererOnlyWhenSomethingChanged)
{
    GameObject& canvas = MakeCanvas();
    GameObject& object = MakeGraphicObject("image", canvas, 200, 100);
    auto* image = Attach<UIL::RawImage>(object);
    auto& renderer = Get<UI::CanvasRenderer>(object);
    auto* square = dorvan::New<VE::Texture2D>();
    square->Ctor(4, 4);
    image->set_sourceTexture(square);
    EXPECT_TRUE(image->verticesDirty);
    RunQueue();
    EXPECT_FALSE(image->verticesDirty);
    EXPECT_FALSE(image->materialDirty);
    EXPECT_EQ(0, UIL::UiGraphic::VertexListPool()->inUseCount()) << "every vertex list went back to the pool";
    EXPECT_GE(UIL::UiGraphic::VertexListPool()->freeCount(), 1);
    // A texture of an even size is drawn over the whole rectangle.
    ASSERT_EQ(4, renderer.GetVertexCount());
    // Position x and y, then texture u and v, for the corners bottom left, top left, top right and
    // bottom right. The pivot is in the centre, so 200 x 100 runs from -100 to 100 and from -50 to
    // 50.
    const float expected[4][4] = {{-100, -50, 0, 0}, {-100, 50, 0, 1}, {100, 50, 1, 1}, {100, -50, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        const auto& vertex = renderer.GetVertices()[i];
        EXPECT_EQ(expected[i][0], vertex.position.x) << i;
        EXPECT_EQ(expected[i][1], vertex.position.y) << i;
        EXPECT_EQ(expected[i][2], vertex.uv0.x) << i;
        EXPECT_EQ(expected[i][3], vertex.uv0.y) << i;
    }

    // Setting what is already set marks nothing.
    image->set_color(VE::Color(1, 1, 1, 1));
    image->set_sampleRect(VE::Rect(0, 0, 1, 1));
    image->set_material(nullptr);
    EXPECT_FALSE(image->verticesDirty);
    EXPECT_FALSE(image->materialDirty);
    EXPECT_EQ(UIL::UiGraphic::DefaultUiMaterial(), image->get_material());
    // The colour travels in the vertices, so the material need not be set again.
    image->set_color(VE::Color(1, 0, 0, 0.5f));
    EXPECT_TRUE(image->verticesDirty);
    EXPECT_FALSE(image->materialDirty);

    // A 101 x 64 texture covers 101/102 of the width; the sample rectangle's right half sizes to half.
    auto* texture = dorvan::New<VE::Texture2D>();
    texture->Ctor(101, 64);
    image->set_sourceTexture(texture);
    EXPECT_TRUE(image->materialDirty);
    RunQueue();
    // An odd width is rounded up to the next even one, 101 to 102, and the quad ends where the
    // texture does: 101 / 102 of 200 is 198.04, which from -100 gives about 98.04 instead of 100.
    // The height of 64 is even and reaches the full 50.
    const float right = (101.0f / 102.0f - 0.5f) * 200.0f;
    EXPECT_FLOAT_EQ(right, renderer.GetVertices()[2].position.x);
    EXPECT_EQ(50.0f, renderer.GetVertices()[2].position.y);
    EXPECT_EQ(255, renderer.GetVertices()[0].color[0]);
    // 0.5 * 255 = 127.5 is cut down to 127, not rounded up.
    EXPECT_EQ(127, renderer.GetVertices()[0].color[3]);
    image->set_sampleRect(VE::Rect(0.5f, 0, 0.5f, 1));
    image->SizeToContent();
    EXPECT_EQ(50.0f, RectOf(object)->GetSizeDelta().x) << "101 * 0.5 rounds half to even";
    EXPECT_EQ(64.0f, RectOf(object)->GetSizeDelta().y);
    RunQueue();
    EXPECT_EQ(0.5f, renderer.GetVertices()[0].uv0.x);
    EXPECT_EQ(1.0f, renderer.GetVertices()[2].uv0.x);

    // A texture of no width gives whole-rectangle quads, not NaN.
    image->set_sampleRect(VE::Rect(0, 0, 0, 1));
    RunQueue();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(std::isnan(renderer.GetVertices()[i].position.x)) << i;

    // Disabling a queued graphic takes it out of the queue and clears its renderer.
    image->set_color(VE::Color(0, 1, 0, 1));
    image->SetEnabled(false);
    EXPECT_FALSE(UIL::CanvasUpdateQueue::get_Instance()->graphicQueue->Contains(image));
    EXPECT_EQ(0, renderer.GetVertexCount());
}

// A cross fade works on the canvas renderer's colour, which is separate from the graphic's own.
// The test reads both to show that one moves and the other stays.
TEST_F(UiDrawingTest, CrossFadesTweenTheRendererColourNotTheGraphics)
{
    GameObject& canvas = MakeCanvas();
    GameObject& object = MakeGraphicObject("image", canvas, 10, 10);
    auto* image = Attach<UIL::RawImage>(object);
    auto* renderer = ManagedOf<VE::CanvasRenderer>(&Get<UI::CanvasRenderer>(object));
    // Brings the frame time to a steady 0.125 before the first fade, whose first step runs inside
    // the call.
    for (int i = 0; i < 3; ++i)
        RunFrame(0.125);
    image->FadeColor(VE::Color(1, 1, 1, 1), 1.0f, false, true);
    EXPECT_EQ(nullptr, image->colorTweenDriver->m_Running) << "already that colour: no tween";
    image->FadeAlpha(0.0f, 0.5f, false);
    ASSERT_NE(nullptr, image->colorTweenDriver->m_Running);
    EXPECT_EQ(UIL::ColorTweenChannels::AlphaOnly, image->colorTweenDriver->m_Running->m_Tween.channels);
    // The target colour of an alpha fade is black, but with the alpha channel alone being tweened
    // that never reaches the renderer: its red is still 1 further down.
    EXPECT_EQ(0.0f, image->colorTweenDriver->m_Running->m_Tween.toColor.r);
    // A step is 0.125 / 0.5 = 0.25 of the fade, and the first one is taken at once, so alpha is at
    // 0.75 before another frame has run.
    EXPECT_EQ(0.75f, renderer->GetColor().a);
    RunFrame(0.125);
    EXPECT_EQ(0.5f, renderer->GetColor().a);
    EXPECT_EQ(1.0f, renderer->GetColor().r);
    for (int i = 0; i < 4; ++i)
        RunFrame(0.125);
    EXPECT_EQ(0.0f, renderer->GetColor().a);
    EXPECT_EQ(1.0f, image->get_color().a) << "the graphic's own colour stays";

    // A fade asked back to the colour the renderer still shows (its first step moved nothing: the game's
    // time stands still) stops the fade that would run away from it.
    time->SetTimeScale(0.0f);
    // The frame is needed for the time scale of 0 to reach the frame time. Without it the next
    // fade's first step would still move alpha away from 0.
    RunFrame(0.125);
    image->FadeAlpha(1.0f, 0.5f, false);
    // The renderer shows exactly this colour, so no new tween is needed, but the fade to 1 started
    // just before has to be stopped. The frames after the clock runs again prove it: alpha stays
    // 0.
    image->FadeColor(VE::Color(1, 1, 1, 0.0f), 0.5f, false, true);
    EXPECT_EQ(nullptr, image->colorTweenDriver->m_Running);
    time->SetTimeScale(1.0f);
    for (int i = 0; i < 4; ++i)
        RunFrame(0.125);
    EXPECT_EQ(0.0f, renderer->GetColor().a);
}

// Masks are counted up the hierarchy, the count selects a stencil reference, and graphics with the
// same base material and depth share one counted copy from the cache.
TEST_F(UiDrawingTest, GraphicsUnderMasksShareStencilCopiesByDepth)
{
    struct DepthCase
    {
        int masks;
        int reference;
    };
    // One bit is set per mask, so depth n gives 2^n - 1: 1 for one mask and 7 for three. The
    // stencil value has eight bits, so nine masks still give 255.
    for (const DepthCase& c : {DepthCase{1, 1}, DepthCase{3, 7}, DepthCase{9, 255}})
    {
        SCOPED_TRACE(c.masks);
        GameObject* parent = &MakeCanvas();
        for (int i = 0; i < c.masks; ++i)
        {
            // Each mask becomes the parent of the next, so the graphics made afterwards lie below
            // all of them.
            parent = &MakeUI("mask", parent);
            Attach<MaskStandIn>(*parent)->m_Masking = true;
        }
        GameObject& first = MakeGraphicObject("first", *parent, 10, 10);
        GameObject& second = MakeGraphicObject("second", *parent, 10, 10);
        auto* a = Attach<UIL::RawImage>(first);
        auto* b = Attach<UIL::RawImage>(second);
        VE::Material* copy = a->get_material();
        ASSERT_NE(UIL::UiGraphic::DefaultUiMaterial(), copy);
        EXPECT_EQ(copy, b->get_material());
        auto* native = static_cast<::Material*>(copy->m_CachedPtr);
        EXPECT_EQ(static_cast<float>(c.reference), native->GetFloat(FastPropertyName("_Stencil")));
        EXPECT_EQ(3.0f, native->GetFloat(FastPropertyName("_StencilComp")));
        dorvan::List<UIL::StencilMaterialCache::Entry*>* entries = UIL::StencilMaterialCache::Entries();
        ASSERT_EQ(1, entries->Count());
        // One entry with two users. Disabling a graphic gives back its use and the last one
        // removes the entry, which also leaves the cache empty for the next depth.
        EXPECT_EQ(2, (*entries)[0]->users);
        a->SetEnabled(false);
        EXPECT_EQ(1, (*entries)[0]->users);
        b->SetEnabled(false);
        EXPECT_EQ(0, entries->Count());
    }

    // Under a mask that does not mask: under a mask, depth 0, the base material.
    GameObject& holder = MakeUI("off mask", &MakeCanvas());
    // m_Masking stays false here. Being below a mask component and the stencil depth are separate
    // answers: the first is true, while the second counts masks that really mask and so is 0.
    Attach<MaskStandIn>(holder);
    GameObject& child = MakeGraphicObject("child", holder, 10, 10);
    auto* image = Attach<UIL::RawImage>(child);
    EXPECT_EQ(UIL::UiGraphic::DefaultUiMaterial(), image->get_material());
    EXPECT_TRUE(image->get_underMask());
    EXPECT_EQ(0, image->get_stencilDepth());
    // Leaving masking changes nothing until the mask state is looked at again.
    image->set_joinsMasks(false);
    EXPECT_TRUE(image->get_underMask());
    // Marks the mask state as out of date; it is worked out again when get_material is called
    // next, and only then does the graphic count as outside the masks.
    image->OnMaskChanged();
    image->get_material();
    EXPECT_FALSE(image->get_underMask());
}

TEST_F(UiDrawingTest, AMaterialWithoutStencilIsReportedAtEveryTryAndDrawnUnmasked)
{
    // The shader text declares no properties at all, so its material has no _Stencil to write the
    // reference into.
    auto* shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText("Shader \"Test/Plain\" { SubShader { Pass { } } }");
    shader->PostLoad(0);
    ::Material* plain = ::Material::CreateMaterial(shader, 0);
    plain->SetName("Plain");
    auto* material = ManagedOf<VE::Material>(plain);
    // Two tries give two reports: a failed attempt is not remembered, and a null result tells the
    // caller to go on with the material it has.
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 1));
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 3));
    EXPECT_EQ(2, Reports().CountReports("Material Plain has no stencil reference property (_Stencil): it cannot be masked."));
    // Depth 0 asks for no masking and a null material has nothing to copy, so both return null as
    // well.
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 0));
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(nullptr, 1));
    UIL::StencilMaterialCache::Release(material);  // not a copy: nothing
}

// Checks how several size sources on one object are combined: the higher priority wins, equal
// priorities give the larger value, -1 lets the next source speak, and disabled components are
// left out.
TEST_F(UiDrawingTest, SizesMergeByPriorityThenByLargestStatement)
{
    struct MergeCase
    {
        const char* what;
        float elementMin;       // the layout element's min width, -1 states nothing; NaN: no element
        float elementPreferred;
        bool elementEnabled;
        float sources[2];       // preferred widths of two priority-0 sources; NaN: no source
        float min;
        float preferred;
    };
    // NaN marks an absent component, because -1 already has the meaning of a component that states
    // nothing. It is unequal to itself, hence the std::isnan tests further down.
    const float none = NAN;
    // In the second case the element states a minimum of 50 and no preferred width, while the
    // source prefers 0. The merged preferred width of 0 is raised to the minimum, so both come out
    // as 50.
    const MergeCase cases[] = {
        {"no source", none, none, true, {none, none}, 0, 0},
        {"element over source", 50, -1, true, {0, none}, 50, 50},
        {"element states nothing", -1, -1, true, {30, none}, 0, 30},
        {"largest of equal priorities", none, none, true, {100, 80}, 0, 100},
        {"preferred never below min", 120, 80, true, {none, none}, 120, 120},
        {"disabled element", 50, 200, false, {30, none}, 0, 30},
    };
    for (const MergeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& object = MakeUI(c.what, nullptr);
        for (float preferred : c.sources)
            if (!std::isnan(preferred))
            {
                auto* source = Attach<SizeStandIn>(object);
                for (float& size : source->m_Sizes)
                    size = -1;
                // The source states a minimum of 0 and the preferred width of the case; everything
                // else stays unstated.
                source->m_Sizes[0] = 0;
                source->m_Sizes[1] = preferred;
            }
        if (!std::isnan(c.elementMin))
        {
            auto* element = Attach<UIL::LayoutElement>(object);
            element->SetWidthMin(c.elementMin);
            element->SetWidthPreferred(c.elementPreferred);
            element->SetEnabled(c.elementEnabled);
        }
        EXPECT_EQ(c.min, UIL::LayoutUtility::WidthMin(RectOf(object)));
        EXPECT_EQ(c.preferred, UIL::LayoutUtility::WidthPreferred(RectOf(object)));
        EXPECT_EQ(0.0f, UIL::LayoutUtility::WidthFlexible(RectOf(object)));
    }
    // Without a rectangle the answer is 0, neither the 5 of the getter nor the fallback of 7.
    EXPECT_EQ(0.0f, UIL::LayoutUtility::ReadProperty(nullptr, [](UIL::ILayoutSizeSource*) { return 5.0f; }, 7.0f));
}

// Marking climbs from the changed rectangle to the outermost enabled layout group and queues that
// one, so changes at several places below it end in one rebuild from the top.
TEST_F(UiDrawingTest, MarkingFindsTheOutermostGroupAndTheLayoutRunsItsFourPasses)
{
    GameObject& outer = MakeUI("outer", nullptr);
    Attach<GroupStandIn>(outer);
    GameObject& inner = MakeUI("inner", &outer);
    Attach<GroupStandIn>(inner);
    Attach<SelfDriverStandIn>(inner);
    GameObject& leaf = MakeUI("leaf", &inner);
    auto* leafSource = Attach<SizeStandIn>(leaf);
    GameObject& loose = MakeUI("loose", nullptr);
    UIL::IndexedList<UIL::IRebuildElement>* queue = UIL::CanvasUpdateQueue::get_Instance()->layoutQueue;
    queue->Clear();
    Log().clear();

    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(loose));
    EXPECT_EQ(0, queue->Count()) << "no driver and no group above: nothing";
    // Leaf and inner both lead to outer, and entries for the same root count as equal, so the
    // queue holds one.
    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(leaf));
    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(inner));
    ASSERT_EQ(1, queue->Count());
    EXPECT_EQ(RectOf(outer), queue->Get(0)->GetTransform());
    RunQueue();
    // Sizes are gathered from the children up and then handed out from the parent down, first all
    // of the width and then all of the height, so heights can depend on finished widths. On inner,
    // which carries both kinds, the self driver runs before the group driver.
    EXPECT_EQ(TakeLog(),
              "size-h leaf size-h inner size-h outer drive-h outer self-h inner drive-h inner "
              "size-v leaf size-v inner size-v outer drive-v outer self-v inner drive-v inner");

    // A disabled outer group: the inner one is the root. The engine's re-apply request queues it too.
    leafSource->SetEnabled(false);
    Attach<GroupStandIn>(outer);  // a second group keeps outer a group; disable both
    for (int32_t i = 0; i < 2; ++i)
        ManagedOf<VE::GameObject>(&outer)->GetComponents<GroupStandIn>()->Data()[i]->SetEnabled(false);
    // Disabling the groups may have marked layouts itself, so the queue is emptied before the one
    // request under test.
    queue->Clear();
    VE::RectTransform::SendReapplyDrivenProperties(RectOf(leaf));
    ASSERT_EQ(1, queue->Count());
    EXPECT_EQ(RectOf(inner), queue->Get(0)->GetTransform());
}

// Mesh effects run in the order they were attached and each receives the vertices the one before
// it left. The test reads the final vertices from the renderer and compares every copy with the
// plain quad at the end.
TEST_F(UiDrawingTest, ShadowsAndOutlinesCopyTheMeshBeneathIt)
{
    GameObject& canvas = MakeCanvas();
    auto* square = dorvan::New<VE::Texture2D>();
    square->Ctor(4, 4);
    struct EffectCase
    {
        const char* what;
        bool outline;
        float graphicAlpha;
        int count;
        int shadowAlpha;
    };
    // A quad has 4 vertices: a shadow adds one copy and makes 8, an outline adds four and makes
    // 20. The shadow's alpha is multiplied by the graphic's, so 127 * 128 / 255 = 63.7 ends as 63.
    const EffectCase cases[] = {
        {"shadow, opaque", false, 1.0f, 8, 127},
        {"shadow, alpha 128", false, 128.0f / 255.0f, 8, 63},
        {"outline", true, 1.0f, 20, 127},
    };
    for (const EffectCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& object = MakeGraphicObject(c.what, canvas, 20, 10);
        auto* image = Attach<UIL::RawImage>(object);
        image->set_sourceTexture(square);
        image->set_color(VE::Color(1, 1, 1, c.graphicAlpha));
        if (c.outline)
            Attach<UIL::Outline>(object);
        else
            Attach<UIL::Shadow>(object);
        // Attached after the shadow, so it sees the shadow's copies too. The other way round, the
        // copies would carry the plain quad's position in uv1.
        Attach<UIL::PositionAsUV1>(object);
        RunQueue();
        auto& renderer = Get<UI::CanvasRenderer>(object);
        ASSERT_EQ(c.count, renderer.GetVertexCount());
        const auto* v = renderer.GetVertices();
        // The unchanged quad comes last; the copies before it, offset and recoloured.
        const float offsets[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
        // (8 - 4) / 4 = 1 for the shadow, which uses the first offset, and (20 - 4) / 4 = 4 for
        // the outline, which uses all of them.
        const int copies = (c.count - 4) / 4;
        for (int copy = 0; copy < copies; ++copy)
            for (int corner = 0; corner < 4; ++corner)
            {
                const auto& shadow = v[copy * 4 + corner];
                const auto& plain = v[c.count - 4 + corner];
                EXPECT_EQ(plain.position.x + offsets[copy][0], shadow.position.x) << copy << " " << corner;
                EXPECT_EQ(plain.position.y + offsets[copy][1], shadow.position.y) << copy << " " << corner;
                EXPECT_EQ(0, shadow.color[0]);
                EXPECT_EQ(c.shadowAlpha, shadow.color[3]);
                EXPECT_EQ(shadow.position.x, shadow.uv1.x) << "the position goes into uv1 after the shadow";
                EXPECT_EQ(shadow.position.y, shadow.uv1.y);
            }
        EXPECT_EQ(255, v[c.count - 1].color[0]);
    }

    GameObject& object = MakeGraphicObject("offsets", canvas, 20, 10);
    auto* image = Attach<UIL::RawImage>(object);
    auto* shadow = Attach<UIL::Shadow>(object);
    // Clears the dirty mark from attaching, so that the mark checked below can only come from the
    // new offset.
    RunQueue();
    // Each axis is limited to the range from -600 to 600 by itself.
    shadow->SetShadowOffset(VE::Vector2(1000, -1000));
    EXPECT_EQ(600.0f, shadow->shadowOffset().x);
    EXPECT_EQ(-600.0f, shadow->shadowOffset().y);
    EXPECT_TRUE(image->verticesDirty);
    RunQueue();
    shadow->SetShadowOffset(VE::Vector2(600.000001f, -600));
    EXPECT_FALSE(image->verticesDirty) << "within the vector equality: no change";
}

TEST_F(UiDrawingTest, AMaskDrawsThroughItsOwnCopyAndClipsHitsAndMaterialsBelow)
{
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeGraphicObject("mask", canvas, 100, 100);
    auto* maskImage = Attach<UIL::RawImage>(maskObject);
    auto* mask = Attach<UIL::Mask>(maskObject);
    GameObject& child = MakeGraphicObject("child", maskObject, 400, 400);
    auto* image = Attach<UIL::RawImage>(child);
    RunQueue();
    auto& maskRenderer = Get<UI::CanvasRenderer>(maskObject);
    EXPECT_TRUE(maskRenderer.GetIsMask());
    ASSERT_NE(nullptr, mask->m_OwnMaterial);
    // Goes through m_OwnMaterial at every call, since the mask replaces its copy when the material
    // is queried. A native pointer kept from before would refer to a copy that is gone.
    auto colorMask = [&] { return static_cast<::Material*>(mask->m_OwnMaterial->m_CachedPtr)->GetFloat(FastPropertyName("_ColorMask")); };
    EXPECT_EQ(15.0f, colorMask());
    EXPECT_EQ(mask->m_OwnMaterial, maskImage->get_renderMaterial()) << "a new copy for each material query";
    mask->SetDrawMaskGraphic(true);
    EXPECT_FALSE(maskImage->materialDirty) << "the value it had: nothing";
    // The flag is part of the mask's material copy, so a change marks the graphic's material. The
    // new value shows in the copy made during the next queue run: 0 instead of 15.
    mask->SetDrawMaskGraphic(false);
    EXPECT_TRUE(maskImage->materialDirty);
    RunQueue();
    EXPECT_EQ(0.0f, colorMask());
    // The child draws with the stencil copy of reference 1 and hits only inside the mask's rectangle.
    auto* childMaterial = static_cast<::Material*>(image->get_material()->m_CachedPtr);
    EXPECT_EQ(1.0f, childMaterial->GetFloat(FastPropertyName("_Stencil")));
    // The child reaches 200 to each side and the mask 50. The point (10, 10) is inside both, while
    // (150, 10) is inside the child but outside the mask above it.
    EXPECT_TRUE(image->HitTest(VE::Vector2(10, 10), nullptr));
    EXPECT_FALSE(image->HitTest(VE::Vector2(150, 10), nullptr));

    // Disabled: the copy is gone, the renderer is no mask, the child is told and draws unmasked.
    mask->SetEnabled(false);
    EXPECT_EQ(nullptr, mask->m_OwnMaterial);
    EXPECT_FALSE(maskRenderer.GetIsMask());
    EXPECT_EQ(UIL::UiGraphic::DefaultUiMaterial(), image->get_material());
}

// Each case sets a screen, a density and a scaler mode, then reads the scale factor and the
// reference pixels per unit the scaler wrote into the native canvas.
TEST_F(UiDrawingTest, TheCanvasScalerSetsTheRootCanvasFactorByItsMode)
{
    // Has to be in place before CreateScreenManager, which asks the factory for the screen the
    // cases control.
    ScopedInstall<ScreenManagerFactory> screens{gScreenManagerFactory, &MakeDensityScreen};
    CreateScreenManager();
    struct ScaleCase
    {
        const char* what;
        int width, height;
        float dpi;
        UIL::ScaleMode mode;
        UIL::MatchMode match;
        float weight;
        VE::Vector2 reference;
        float factor;
        float pixelsPerUnit;
        float referencePixelsPerUnit = 100;
    };
    // 1600 x 600 over 800 x 600 has the ratios 2 and 1: the minimum is 1, the maximum 2, and an
    // even blend 2^0.5 = 1.41421, a mean of the logarithms and not 1.5. Points are 72 to the inch:
    // 326 / 72 = 4.5278, and without a density 96 / 72 = 1.3333. A reference size with a 0 leaves
    // the factor alone, even though the other axis alone would give a usable ratio.
    const ScaleCase cases[] = {
        {"blend, same ratio", 1600, 1200, 0, UIL::ScaleMode::ScreenSize, UIL::MatchMode::BlendWidthHeight, 0.7f, {800, 600}, 2.0f, 100},
        {"min ratio", 1600, 600, 0, UIL::ScaleMode::ScreenSize, UIL::MatchMode::MinRatio, 0, {800, 600}, 1.0f, 100},
        {"max ratio", 1600, 600, 0, UIL::ScaleMode::ScreenSize, UIL::MatchMode::MaxRatio, 0, {800, 600}, 2.0f, 100},
        {"blend half", 1600, 600, 0, UIL::ScaleMode::ScreenSize, UIL::MatchMode::BlendWidthHeight, 0.5f, {800, 600}, 1.41421f, 100},
        {"points at 326 dpi", 640, 960, 326, UIL::ScaleMode::PhysicalSize, UIL::MatchMode::MinRatio, 0, {800, 600}, 4.5278f, 75},
        {"no density: 96", 640, 960, 0, UIL::ScaleMode::PhysicalSize, UIL::MatchMode::MinRatio, 0, {800, 600}, 1.3333f, 75},
        {"no reference height: unchanged", 1600, 1200, 0, UIL::ScaleMode::ScreenSize, UIL::MatchMode::MinRatio, 0, {800, 0}, 1.0f, 100},
        {"no reference width: pixels per unit still written", 1600, 1200, 0, UIL::ScaleMode::ScreenSize,
         UIL::MatchMode::MinRatio, 0, {0, 600}, 1.0f, 50, 50},
    };
    for (const ScaleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetScreenManager()->SetScreenSize(c.width, c.height);
        ScreenDpi() = c.dpi;
        // Built by hand instead of through MakeCanvas, so that the render mode is set before the
        // object becomes active.
        GameObject& canvasObject = *Produce<GameObject>();
        AddComponentWithScriptClass(canvasObject, ::RectTransform::kClassID);
        AddComponentWithScriptClass(canvasObject, UI::Canvas::kClassID);
        auto& canvas = Get<UI::Canvas>(canvasObject);
        canvas.SetRenderMode(0);
        canvasObject.Activate();
        auto* scaler = Attach<UIL::CanvasScaler>(canvasObject);
        // The fields are written directly, past the setters, while the scaler is off. Enabling it
        // then applies the whole case in one go.
        scaler->SetEnabled(false);
        scaler->m_ScaleMode = c.mode;
        scaler->m_MatchMode = c.match;
        scaler->m_WidthHeightWeight = c.weight;
        scaler->m_DesignResolution = c.reference;
        scaler->m_ReferencePixelsPerUnit = c.referencePixelsPerUnit;
        scaler->SetEnabled(true);
        EXPECT_NEAR(c.factor, canvas.GetScaleFactor(), 1e-4f);
        EXPECT_NEAR(c.pixelsPerUnit, canvas.GetReferencePixelsPerUnit(), 1e-4f);
        scaler->SetEnabled(false);
        EXPECT_EQ(1.0f, canvas.GetScaleFactor()) << "disabled: back to 1";
    }
    // Runs at the end of the body, while the density factory is still installed.
    ReleaseScreenManager();
}

TEST_F(UiDrawingTest, FittersSizeTheirRectsFromRatiosAndLayoutSources)
{
    struct AspectCase
    {
        UIL::RatioMode mode;
        float ratio;
        float width, height;
    };
    // The parent is 300 x 100 and the child 50 x 30. With a ratio of 2, fitting inside is bound by
    // the height, 100 * 2 = 200, and covering by the width, 300 / 2 = 150. The width of 50 at
    // ratio 4 gives a height of 12.5, and the height of 30 at 0.5 a width of 15. Dividing by 1e-38
    // exceeds the float range.
    const AspectCase cases[] = {
        {UIL::RatioMode::FitInsideParent, 2, 200, 100},
        {UIL::RatioMode::CoverParent, 2, 300, 150},
        {UIL::RatioMode::WidthDrivesHeight, 4, 50, 12.5f},
        {UIL::RatioMode::HeightDrivesWidth, 0.5f, 15, 30},
        {UIL::RatioMode::FitInsideParent, 0, 50, 30},     // no ratio: left as it was
        {UIL::RatioMode::WidthDrivesHeight, 1e-38f, 50, 30},  // an infinite height: left as it was
        {UIL::RatioMode::CoverParent, 1e-38f, 50, 30},        // an infinite width: left as it was
        {UIL::RatioMode::HeightDrivesWidth, -0.5f, -15, 30},  // a negative ratio is no division by zero
    };
    for (const AspectCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        GameObject& parent = MakeUI("parent", nullptr);
        RectOf(parent)->SetSizeDelta(VE::Vector2(300, 100));
        GameObject& child = MakeUI("child", &parent);
        RectOf(child)->SetSizeDelta(VE::Vector2(50, 30));
        auto* fitter = Attach<UIL::AspectRatioFitter>(child);
        // The ratio goes in before the mode, so that the mode change sizes the child with the
        // ratio of the case.
        fitter->SetRatio(c.ratio);
        fitter->SetRatioMode(c.mode);
        EXPECT_NEAR(c.width, RectOf(child)->GetRect().width, 1e-3f);
        EXPECT_NEAR(c.height, RectOf(child)->GetRect().height, 1e-3f);
    }

    GameObject& object = MakeUI("fitted", nullptr);
    auto* source = Attach<SizeStandIn>(object);
    for (float& size : source->m_Sizes)
        size = -1;
    // Minimum and preferred width differ, so the result shows which one the fit mode read; the
    // half in 57.5 shows that the fitter does not round.
    source->m_Sizes[0] = 20;
    source->m_Sizes[1] = 57.5f;
    auto* fitter = Attach<UIL::ContentSizeFitter>(object);
    fitter->SetWidthFit(UIL::FitMode::ToPreferred);
    RunQueue();
    EXPECT_EQ(57.5f, RectOf(object)->GetRect().width);
    fitter->SetWidthFit(UIL::FitMode::ToMinimum);
    RunQueue();
    EXPECT_EQ(20.0f, RectOf(object)->GetRect().width);
}

// A sprite over the whole texture, with a nine-slice border (left, bottom, right, top) and pixels per unit.
VE::Sprite* MakeSprite(VE::Texture2D* texture, float width, float height, VE::Vector4 border, float pixelsPerUnit = 100.0f)
{
    const Rectf rect(0, 0, width, height);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f nativeBorder(border.x, border.y, border.z, border.w);
    return dorvan::Cast<VE::Sprite>(static_cast<dorvan::Object*>(
        Sprite_CUSTOM_INTERNAL_CALL_Create(texture, &rect, &pivot, pixelsPerUnit, 0, 0, &nativeBorder)));
}

// Builds one image for each drawing mode and edge case, lets a single queue run fill all their
// meshes, and then checks counts and corner positions in the renderers.
TEST_F(UiDrawingTest, ImagesFillTheirModesVertexTables)
{
    GameObject& canvas = MakeCanvas();
    auto* texture = dorvan::New<VE::Texture2D>();
    texture->Ctor(64, 64);
    VE::Sprite* plain = MakeSprite(texture, 64, 64, VE::Vector4(0, 0, 0, 0));
    VE::Sprite* framed = MakeSprite(texture, 64, 64, VE::Vector4(10, 10, 10, 10));
    // Returns the managed image together with its native renderer. Nothing is drawn yet: creating
    // and setting the image only marks it for the run below.
    auto image = [&](const char* name, float width, float height, VE::Sprite* sprite, UIL::ImageType type) {
        GameObject& object = MakeGraphicObject(name, canvas, width, height);
        auto* made = Attach<UIL::Image>(object);
        made->set_sprite(sprite);
        made->set_imageType(type);
        return std::pair<UIL::Image*, UI::CanvasRenderer*>(made, &Get<UI::CanvasRenderer>(object));
    };
    auto [simple, simpleRenderer] = image("simple", 200, 100, plain, UIL::ImageType::Simple);
    auto [sliced, slicedRenderer] = image("sliced", 200, 100, framed, UIL::ImageType::Sliced);
    auto [narrow, narrowRenderer] = image("narrow", 15, 100, framed, UIL::ImageType::Sliced);
    auto [unframed, unframedRenderer] = image("unframed", 200, 100, plain, UIL::ImageType::Sliced);
    // 10000 / 64 would need 157 columns, more than the cap of 100. The centre is then divided into
    // 100 parts on both axes, so even the height of 10, less than one tile, gets 100 rows.
    auto [tiled, tiledRenderer] = image("tiled", 10000, 10, plain, UIL::ImageType::Tiled);
    auto [huge, hugeRenderer] = image("huge", 1e30f, 1e30f, plain, UIL::ImageType::Tiled);
    auto [radial, radialRenderer] = image("radial", 200, 100, plain, UIL::ImageType::Filled);
    radial->set_fillFraction(0.25f);
    auto [corner, cornerRenderer] = image("corner", 200, 100, plain, UIL::ImageType::Filled);
    corner->set_fillMethod(UIL::FillMethod::Radial90);
    corner->set_fillFraction(0.0005f);
    RunQueue();

    ASSERT_EQ(4, simpleRenderer->GetVertexCount());
    EXPECT_EQ(-100.0f, simpleRenderer->GetVertices()[0].position.x);
    EXPECT_EQ(50.0f, simpleRenderer->GetVertices()[2].position.y);
    EXPECT_EQ(1.0f, simpleRenderer->GetVertices()[2].uv0.x);

    ASSERT_EQ(36, slicedRenderer->GetVertexCount()) << "nine quads, column by column from the left, each from the bottom";
    EXPECT_EQ(-100.0f, slicedRenderer->GetVertices()[0].position.x);
    // Vertex 2 is the top right corner of the first quad, the bottom-left border piece: -100 + 10
    // = -90 and -50 + 10 = -40. In the texture the same border is 10 of 64 pixels.
    EXPECT_EQ(-90.0f, slicedRenderer->GetVertices()[2].position.x);
    EXPECT_EQ(-40.0f, slicedRenderer->GetVertices()[2].position.y);
    EXPECT_FLOAT_EQ(10.0f / 64.0f, slicedRenderer->GetVertices()[2].uv0.x);
    // Borders of 10 + 10 in a rect 15 wide: both scaled to 7.5, meeting in the middle.
    EXPECT_EQ(0.0f, narrowRenderer->GetVertices()[2].position.x);
    EXPECT_EQ(4, unframedRenderer->GetVertexCount()) << "no border: the simple quad";

    // The tile cap: 100 columns of 1 % of the centre, and the rows re-divided into 100 as well.
    ASSERT_EQ(100 * 100 * 4, tiledRenderer->GetVertexCount());
    // Vertex 0 of the second tile against that of the first: a column is 10000 / 100 = 100 wide.
    EXPECT_FLOAT_EQ(100.0f, tiledRenderer->GetVertices()[4].position.x - tiledRenderer->GetVertices()[0].position.x);
    EXPECT_EQ(100 * 100 * 4, hugeRenderer->GetVertexCount()) << "huge sizes end as well";

    // Radial360 at 0.25 from the bottom, clockwise: the bottom-left quarter only.
    ASSERT_EQ(4, radialRenderer->GetVertexCount());
    // The rectangle runs from -100 to 100 and from -50 to 50, so the quarter ends at its centre. A
    // quarter that fills its quadrant exactly needs no cut and stays a plain quad.
    const float quarter[4][2] = {{-100, -50}, {-100, 0}, {0, 0}, {0, -50}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(quarter[i][0], radialRenderer->GetVertices()[i].position.x, 1e-3f) << i;
        EXPECT_NEAR(quarter[i][1], radialRenderer->GetVertices()[i].position.y, 1e-3f) << i;
    }
    EXPECT_EQ(0, cornerRenderer->GetVertexCount()) << "Radial90 below 0.001 draws nothing";
    radial->set_fillFraction(1.0f);
    RunQueue();
    EXPECT_EQ(4, radialRenderer->GetVertexCount()) << "a whole fill is one quad";

    // Setting the fill method resets the origin; stored values out of range are brought back.
    radial->set_fillStart(3);
    radial->set_fillMethod(UIL::FillMethod::Horizontal);
    EXPECT_EQ(0, radial->get_fillStart());
    // Written past the setters, as loaded data would be. OnAfterDeserialize resets the start of 5,
    // which the horizontal fill does not have, to 0 and limits the fraction of 3 to 1.
    radial->fillStart = 5;
    radial->fillFraction = 3.0f;
    radial->OnAfterDeserialize();
    EXPECT_EQ(0, radial->get_fillStart());
    EXPECT_EQ(1.0f, radial->get_fillFraction());
}

TEST_F(UiDrawingTest, ImagePreferredSizesFollowPixelsPerUnitAndAlphaDecidesHits)
{
    GameObject& canvas = MakeCanvas();
    auto* texture = dorvan::New<VE::Texture2D>();
    texture->Ctor(4, 1);
    // The left two of the four pixels are transparent and the right two opaque, so a hit test can
    // tell the halves apart.
    for (int x = 0; x < 4; ++x)
        texture->SetPixel(x, 0, VE::Color(1, 1, 1, x < 2 ? 0.0f : 1.0f));
    texture->Apply();
    struct SizeCase
    {
        UIL::ImageType type;
        float pixelsPerUnit;
        float preferred;
    };
    auto* big = dorvan::New<VE::Texture2D>();
    big->Ctor(64, 32);
    // The preferred width is the sprite's pixels divided by its pixels per unit over the canvas's
    // 100: 64 at 100 stays 64, and at 200 it is 32. A sliced image can shrink to its borders, so
    // it asks only for (8 + 12) / 2 = 10.
    for (const SizeCase& c : {SizeCase{UIL::ImageType::Simple, 100, 64}, SizeCase{UIL::ImageType::Simple, 200, 32},
                              SizeCase{UIL::ImageType::Sliced, 200, 10}})
    {
        GameObject& object = MakeGraphicObject("sized", canvas, 10, 10);
        auto* image = Attach<UIL::Image>(object);
        image->set_sprite(MakeSprite(big, 64, 32, VE::Vector4(8, 4, 12, 4), c.pixelsPerUnit));
        image->set_imageType(c.type);
        EXPECT_EQ(c.preferred, UIL::LayoutUtility::WidthPreferred(RectOf(object))) << static_cast<int>(c.type) << " " << c.pixelsPerUnit;
    }
    GameObject& object = MakeGraphicObject("alpha", canvas, 200, 100);
    auto* image = Attach<UIL::Image>(object);
    image->set_sprite(MakeSprite(texture, 4, 1, VE::Vector4(0, 0, 0, 0)));
    // On an image 200 wide, x = -75 is 25 from the left edge, an eighth of the width, which falls
    // on pixel 0. x = 75 falls on pixel 3 in the same way.
    EXPECT_TRUE(image->AcceptsRaycastLocation(VE::Vector2(-75, 0), nullptr)) << "threshold 1: the test is off";
    image->set_alphaHitThreshold(0.5f);
    EXPECT_FALSE(image->AcceptsRaycastLocation(VE::Vector2(-75, 0), nullptr)) << "transparent left half";
    EXPECT_TRUE(image->AcceptsRaycastLocation(VE::Vector2(75, 0), nullptr)) << "opaque right half";
    // A sprite with no texture rectangle: the hit counts rather than a division by 0.
    image->set_sprite(MakeSprite(texture, 0, 0, VE::Vector4(0, 0, 0, 0)));
    EXPECT_TRUE(image->AcceptsRaycastLocation(VE::Vector2(-75, 0), nullptr));
}
// Where a child sits in its parent: left edge from the parent's left, top edge down from the parent's top.
struct PlacedRect
{
    float left, top, width, height;
};
// Turns pivot-relative, y-up rectangles into distances from the parent's top left corner. A child
// 100 wide at local x -110 in a parent 400 wide, both with centred pivots, has its left edge at
// -110 - 50 + 200 = 40. The child must be a direct one, neither rotated nor scaled, since only its
// local position is taken into account.
PlacedRect PlacedIn(VE::RectTransform* parent, VE::RectTransform* child)
{
    const VE::Rect outer = parent->GetRect();
    const VE::Rect inner = child->GetRect();
    const VE::Vector3 local = child->GetLocalPosition();
    return {local.x + inner.x - outer.x, outer.y + outer.height - (local.y + inner.y + inner.height), inner.width, inner.height};
}

// Runs rows and columns through the same checks along their main axis, with three equal children,
// a spacing of 10 and one excluded child.
TEST_F(UiDrawingTest, LinearGroupsPlaceRowsAndColumnsByTheirSizes)
{
    struct RowCase
    {
        const char* what;
        bool vertical;
        bool expand;
        // The anchor index counts row by row from the upper left: 0 is the upper left, 4 the
        // centre and 8 the lower right.
        int32_t anchor;
        float groupSize;          // along the main axis
        float childMin, childPreferred;
        int32_t marginStart;      // left or top
        float positions[3];
        float size;
    };
    // Three children of 100 and two gaps need 320. In 400 that leaves 80: centring starts at 40,
    // right alignment at 80, and expansion gives each child 80 / 3 = 26.6667 more. In the last
    // case the minimum with the margin is 175 and the preferred 325; 250 lies half-way, so each
    // child gets 75, at 5, 90 and 175.
    const RowCase cases[] = {
        {"centred row without expansion", false, false, 4, 400, 0, 100, 0, {40, 150, 260}, 100},
        {"expanded row shares the surplus", false, true, 4, 400, 0, 100, 0, {0, 136.6667f, 273.3333f}, 126.6667f},
        {"too narrow: minimum sizes overflow", false, false, 0, 100, 50, 100, 0, {0, 60, 120}, 50},
        {"lower-right row ends at the right edge", false, false, 8, 400, 0, 100, 0, {80, 190, 300}, 100},
        {"column from the top with a margin", true, false, 0, 400, 0, 30, 7, {7, 47, 87}, 30},
        {"half-way between minimum and preferred", false, false, 0, 250, 50, 100, 5, {5, 90, 175}, 75},
    };
    for (const RowCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& group = MakeUI("group", nullptr);
        const int axis = c.vertical ? 1 : 0;
        VE::Vector2 groupSize(300, 300);
        // The vector is indexed by axis, 0 for x and 1 for y; the cross axis keeps its 300.
        groupSize[axis] = c.groupSize;
        RectOf(group)->SetSizeDelta(groupSize);
        UIL::LinearLayoutGroup* linear = c.vertical ? static_cast<UIL::LinearLayoutGroup*>(Attach<UIL::VerticalLayoutGroup>(group))
                                                    : Attach<UIL::HorizontalLayoutGroup>(group);
        linear->SetSpacing(10);
        linear->SetExpandChildWidth(c.expand);
        linear->SetExpandChildHeight(c.expand);
        linear->SetChildAnchor(c.anchor);
        if (c.vertical)
            linear->margins()->SetTop(c.marginStart);
        else
            linear->margins()->SetLeft(c.marginStart);
        std::vector<VE::RectTransform*> children;
        for (int i = 0; i < 3; ++i)
        {
            GameObject& child = MakeUI("child", &group);
            auto* element = Attach<UIL::LayoutElement>(child);
            if (c.vertical)
            {
                element->SetHeightMin(c.childMin);
                element->SetHeightPreferred(c.childPreferred);
            }
            else
            {
                element->SetWidthMin(c.childMin);
                element->SetWidthPreferred(c.childPreferred);
            }
            // Gives the children of a row a height of 20. For a column it repeats the preferred
            // height already set.
            element->SetHeightPreferred(c.vertical ? c.childPreferred : 20);
            children.push_back(RectOf(child));
        }
        // An excluded child takes no place even when its layout element is disabled.
        GameObject& excluded = MakeUI("excluded", &group);
        auto* exclusion = Attach<UIL::LayoutElement>(excluded);
        exclusion->SetExcludeFromLayout(true);
        exclusion->SetEnabled(false);
        RectOf(excluded)->SetSizeDelta(VE::Vector2(1, 1));
        RunQueue();
        for (int i = 0; i < 3; ++i)
        {
            const PlacedRect placed = PlacedIn(RectOf(group), children[i]);
            EXPECT_NEAR(c.positions[i], c.vertical ? placed.top : placed.left, 1e-3f) << i;
            EXPECT_NEAR(c.size, c.vertical ? placed.height : placed.width, 1e-3f) << i;
        }
        // The group neither moved nor sized the excluded child, so it keeps its own width of 1.
        EXPECT_EQ(1.0f, RectOf(excluded)->GetRect().width);
        // The leading margin, three children and two gaps of 10. The excluded child must not add a
        // fourth size or a third gap.
        const float mainPreferred = c.marginStart + 3 * c.childPreferred + 20;
        EXPECT_NEAR(mainPreferred, c.vertical ? linear->HeightPreferred() : linear->WidthPreferred(), 1e-3f);
        // Expansion counts each child as at least 1 flexible, so three children give 3; without it
        // nothing is flexible.
        EXPECT_EQ(c.expand ? 3.0f : 0.0f, c.vertical ? linear->HeightFlexible() : linear->WidthFlexible());
    }
}

// Nests a row in a column to check that a group reports its own totals upwards as a size source
// and is itself sized by the group above it.
TEST_F(UiDrawingTest, CrossAxisSizesAndTotalsReportedToTheParent)
{
    GameObject& outer = MakeUI("outer", nullptr);
    RectOf(outer)->SetSizeDelta(VE::Vector2(500, 300));
    auto* column = Attach<UIL::VerticalLayoutGroup>(outer);
    // With expansion off, row and children keep their preferred sizes instead of sharing out the
    // 500 x 300 of the column.
    column->SetExpandChildWidth(false);
    column->SetExpandChildHeight(false);
    column->margins()->SetLeft(4);
    column->margins()->SetRight(6);
    GameObject& row = MakeUI("row", &outer);
    auto* inner = Attach<UIL::HorizontalLayoutGroup>(row);
    inner->SetExpandChildWidth(false);
    inner->SetExpandChildHeight(false);
    inner->SetSpacing(2);
    GameObject& a = MakeUI("a", &row);
    auto* elementA = Attach<UIL::LayoutElement>(a);
    elementA->SetWidthPreferred(30);
    elementA->SetHeightPreferred(12);
    GameObject& b = MakeUI("b", &row);
    auto* elementB = Attach<UIL::LayoutElement>(b);
    elementB->SetWidthPreferred(50);
    elementB->SetHeightPreferred(25);
    RunQueue();
    // The row reports 30 + 2 + 50 wide and 25 high; the column sizes it so and places it inside its margins.
    EXPECT_EQ(82.0f, inner->WidthPreferred());
    EXPECT_EQ(25.0f, inner->HeightPreferred());
    // The row's 82 plus the margins of 4 and 6.
    EXPECT_EQ(92.0f, column->WidthPreferred());
    const PlacedRect placedRow = PlacedIn(RectOf(outer), RectOf(row));
    EXPECT_NEAR(4, placedRow.left, 1e-4f);
    EXPECT_NEAR(0, placedRow.top, 1e-4f);
    EXPECT_NEAR(82, placedRow.width, 1e-4f);
    EXPECT_NEAR(25, placedRow.height, 1e-4f);
    // Inside the row the cross size follows each child's preferred height (no expansion), top aligned.
    EXPECT_NEAR(12, PlacedIn(RectOf(row), RectOf(a)).height, 1e-4f);
    // Behind the first child's 30 and the spacing of 2.
    EXPECT_NEAR(32, PlacedIn(RectOf(row), RectOf(b)).left, 1e-4f);
    // A changed size source is picked up by the next rebuild from the root.
    elementB->SetWidthPreferred(70);
    // The setter on the grandchild marks the outer column, so one run carries the change all the
    // way up and down again: 30 + 2 + 70 = 102.
    RunQueue();
    EXPECT_NEAR(102, PlacedIn(RectOf(outer), RectOf(row)).width, 1e-4f);
}

// Checks the first and the last cell of each grid, which together fix the fill direction, the
// corner it starts from and the number of columns and rows.
TEST_F(UiDrawingTest, GridsFillCellsFromTheirFirstCorner)
{
    struct GridCase
    {
        const char* what;
        int32_t children;
        UIL::GridCountRule rule;
        int32_t count;
        UIL::GridCorner corner;
        UIL::GridAxis axis;
        float firstLeft, firstTop;   // the first child's cell
        float lastLeft, lastTop;     // the last child's cell
        float minWidth, preferredWidth, height;
    };
    // Cells 100 x 50, spacing 10 x 5, group 400 x 300, upper-left alignment.
    const GridCase cases[] = {
        {"5 in 2 fixed columns from the bottom right", 5, UIL::GridCountRule::FixedColumns, 2, UIL::GridCorner::BottomRight,
         UIL::GridAxis::Horizontal, 110, 110, 110, 0, 210, 210, 160},
        {"5 in 2 fixed columns from the top left", 5, UIL::GridCountRule::FixedColumns, 2, UIL::GridCorner::TopLeft,
         UIL::GridAxis::Horizontal, 0, 0, 0, 110, 210, 210, 160},
        {"7 free: 3 columns fit", 7, UIL::GridCountRule::Free, 2, UIL::GridCorner::TopLeft, UIL::GridAxis::Horizontal,
         0, 0, 0, 110, 100, 320, 160},
        {"4 in 2 fixed rows: 2 columns", 4, UIL::GridCountRule::FixedRows, 2, UIL::GridCorner::TopRight, UIL::GridAxis::Horizontal,
         110, 0, 0, 55, 210, 210, 105},
        {"vertical fill from the bottom left", 3, UIL::GridCountRule::FixedRows, 2, UIL::GridCorner::BottomLeft,
         UIL::GridAxis::Vertical, 0, 55, 110, 55, 210, 210, 105},
    };
    for (const GridCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& group = MakeUI("grid", nullptr);
        RectOf(group)->SetSizeDelta(VE::Vector2(400, 300));
        auto* grid = Attach<UIL::GridLayoutGroup>(group);
        grid->SetCellSize(VE::Vector2(100, 50));
        grid->SetSpacing(VE::Vector2(10, 5));
        grid->SetCountRule(c.rule);
        // Set for the free rule too, where it must have no effect: that case expects three columns
        // although the count is 2.
        grid->SetFixedCount(c.count);
        grid->SetFirstCorner(c.corner);
        grid->SetFillAxis(c.axis);
        std::vector<VE::RectTransform*> children;
        for (int i = 0; i < c.children; ++i)
            children.push_back(RectOf(MakeUI("cell", &group)));
        RunQueue();
        const PlacedRect first = PlacedIn(RectOf(group), children.front());
        const PlacedRect last = PlacedIn(RectOf(group), children.back());
        EXPECT_NEAR(c.firstLeft, first.left, 1e-3f);
        EXPECT_NEAR(c.firstTop, first.top, 1e-3f);
        EXPECT_NEAR(c.lastLeft, last.left, 1e-3f);
        EXPECT_NEAR(c.lastTop, last.top, 1e-3f);
        // The cell size replaces whatever size the child had.
        EXPECT_EQ(100.0f, first.width);
        EXPECT_EQ(50.0f, first.height);
        EXPECT_NEAR(c.minWidth, grid->WidthMin(), 1e-3f);
        EXPECT_NEAR(c.preferredWidth, grid->WidthPreferred(), 1e-3f);
        EXPECT_NEAR(c.height, grid->HeightPreferred(), 1e-3f);
        // -1 states nothing, so a grid asks for no share of a parent's surplus width.
        EXPECT_EQ(-1.0f, grid->WidthFlexible());
    }
}

// Feeds the grid counts and cell sizes that would lead to a division by 0 or to a huge grid and
// checks that a lone cell still ends up in a sensible place.
TEST_F(UiDrawingTest, GridCountsBelowOneAreRaisedAndEmptyAxesPlaceNothing)
{
    GameObject& group = MakeUI("grid", nullptr);
    RectOf(group)->SetSizeDelta(VE::Vector2(400, 300));
    auto* grid = Attach<UIL::GridLayoutGroup>(group);
    grid->SetFixedCount(0);
    EXPECT_EQ(1, grid->fixedCount());
    GameObject& cell = MakeUI("cell", &group);
    RectOf(cell)->SetSizeDelta(VE::Vector2(7, 7));
    // Stored data with a count of 0 or below: raised after load; before that no division by zero either.
    grid->SetCountRule(UIL::GridCountRule::FixedColumns);
    // Written past the setter, which would have raised it to 1.
    grid->m_FixedCount = -3;
    RunQueue();
    // The cell had a width of 7; the 100 is the grid's own default cell size and shows that the
    // layout really ran.
    EXPECT_EQ(100.0f, RectOf(cell)->GetRect().width);
    grid->OnAfterDeserialize();
    EXPECT_EQ(1, grid->fixedCount());
    // Cells of no size in the free rule: an unlimited count, bounded by the child count.
    grid->SetCountRule(UIL::GridCountRule::Free);
    grid->SetCellSize(VE::Vector2(0, 0));
    RunQueue();
    EXPECT_EQ(0.0f, RectOf(cell)->GetRect().width);
    EXPECT_NEAR(0.0f, PlacedIn(RectOf(group), RectOf(cell)).left, 1e-4f);
    // Fixed rows with more rows than children along a vertical fill leave columns at 1.
    grid->SetCellSize(VE::Vector2(10, 10));
    grid->SetCountRule(UIL::GridCountRule::FixedRows);
    grid->SetFillAxis(UIL::GridAxis::Vertical);
    // A thousand rows for one child: the count has to be limited by the children, or the cell
    // would not be at the top.
    grid->SetFixedCount(1000);
    RunQueue();
    EXPECT_NEAR(0.0f, PlacedIn(RectOf(group), RectOf(cell)).top, 1e-4f);

    // Setters mark the layout only on a change, by exact x and y: a step below the approximate vector
    // equality is a change; a NaN spacing set again is none.
    UIL::IndexedList<UIL::IRebuildElement>* queue = UIL::CanvasUpdateQueue::get_Instance()->layoutQueue;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step
    {
        VE::Vector2 cell, spacing;
        bool marks;
    };
    // 10.000005 differs from the 10 set above by far less than an approximate comparison would
    // notice, yet it counts as a change. NaN is unequal to itself, so a plain comparison would
    // mark the layout again at each call.
    const Step steps[] = {{{10.000005f, 10}, {0, 0}, true}, {{10.000005f, 10}, {0, 0}, false},
                          {{10.000005f, 10}, {nan, 0}, true}, {{10.000005f, 10}, {nan, 0}, false}};
    for (const Step& step : steps)
    {
        // Emptied before each step, so the count tells whether this step marked anything. Two
        // setters marking the same root would still give one entry.
        queue->Clear();
        grid->SetCellSize(step.cell);
        grid->SetSpacing(step.spacing);
        EXPECT_EQ(step.marks ? 1 : 0, queue->Count()) << step.cell.x << " " << step.spacing.x;
    }
}
}  // namespace
}  // namespace uidrawing
