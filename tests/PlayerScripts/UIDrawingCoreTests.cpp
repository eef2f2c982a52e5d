// The UI library's drawing core over the real canvas UI core: the canvas update queue's stages and
// refusals, colour tweens on the scripted clock, graphics handing their quads to canvas renderers,
// stencil copies of materials under masks, and the layout core's size merging, root finding and passes.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Runtime/Graphics/GraphicsBindings.h"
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
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Tween/ColorTween.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <cmath>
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
    VE::Transform* m_Transform;
    int32_t m_ThrowAt;   // stage + 1; 0 never
    int32_t m_QueueAt;   // stage + 1 at which m_Queued is queued for graphics
    UIL::IRebuildElement* m_Queued;
    bool m_Dead;

    static ProbeElement* Make(const char* name, VE::Transform* transform = nullptr)
    {
        auto* probe = dorvan::New<ProbeElement>();
        probe->m_Name = dorvan::NewStringUtf8(name);
        probe->m_Transform = transform;
        return probe;
    }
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
    float m_Sizes[6];
    int32_t m_Priority;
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
    c.Implements<UIL::ILayoutDriver>();
    c.Implements<UIL::ILayoutSizeSource>();
}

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
class UiDrawingTest : public ScriptingSceneTest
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
        RegisterInternalCalls(kGraphicsInternalCalls);
        RegisterInternalCalls(kShaderInternalCalls);
        for (dorvan::Class* klass : {UIL::RawImage::StaticClass(), UIL::LayoutElement::StaticClass(), UIL::GraphicRaycaster::StaticClass(),
                                     MaskStandIn::StaticClass(), SizeStandIn::StaticClass(), GroupStandIn::StaticClass(),
                                     SelfDriverStandIn::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->m_LayoutQueue->Clear();
        queue->m_GraphicQueue->Clear();
        UIL::UiGraphic::ForgetSharedAssets();
        Log().clear();
        Colors().clear();
    }
    void TearDown() override
    {
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->m_LayoutQueue->Clear();
        queue->m_GraphicQueue->Clear();
        ScriptingSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // A native game object with a rect transform and the components, under parent, activated.
    GameObject& MakeUI(const char* name, GameObject* parent, std::initializer_list<int> classIDs = {})
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, ::RectTransform::kClassID);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        for (int classID : classIDs)
            AddComponentWithScriptClass(*gameObject, classID);
        gameObject->Activate();
        return *gameObject;
    }
    template<class Managed>
    static Managed* ManagedOf(Object* object)
    {
        return dorvan::Cast<Managed>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(object)));
    }
    static VE::RectTransform* RectOf(GameObject& gameObject) { return ManagedOf<VE::RectTransform>(gameObject.GetTransform()); }
    template<class T>
    static T* Attach(GameObject& gameObject)
    {
        return dorvan::Cast<T>(ManagedOf<VE::GameObject>(&gameObject)->AddComponent(VE::TypeOf<T>()));
    }
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentOfExactClass(T::kClassID));
    }
    // A canvas in overlay mode with a graphic child of the size.
    GameObject& MakeCanvas() { return MakeUI("canvas", nullptr, {UI::Canvas::kClassID}); }
    GameObject& MakeGraphicObject(const char* name, GameObject& parent, float width, float height)
    {
        GameObject& object = MakeUI(name, &parent, {UI::CanvasRenderer::kClassID});
        RectOf(object)->SetSizeDelta(VE::Vector2(width, height));
        return object;
    }
    static void RunQueue() { UIL::CanvasUpdateQueue::RunUpdate(); }

    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
    RecordingGfxDevice m_Device;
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
    EXPECT_EQ(TakeLog(), "root:0 middle:0 leaf:0 root:1 middle:1 leaf:1 root:2 middle:2 leaf:2 graphic:3 graphic:4");
    EXPECT_EQ(0, UIL::CanvasUpdateQueue::get_Instance()->m_LayoutQueue->Count());
    EXPECT_EQ(0, UIL::CanvasUpdateQueue::get_Instance()->m_GraphicQueue->Count());
    EXPECT_FALSE(UIL::CanvasUpdateQueue::IsRebuildingLayout());
    EXPECT_FALSE(UIL::CanvasUpdateQueue::IsRebuildingGraphics());
}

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
    dead->m_Dead = true;
    auto* graphic = ProbeElement::Make("graphic");
    graphic->m_QueueAt = 3 + 1;  // BeforeRender queues another graphic: refused
    graphic->m_Queued = late;
    UIL::CanvasUpdateQueue::QueueGraphicRebuild(graphic);
    RunQueue();
    EXPECT_EQ(TakeLog(), "thrower:0 after:0 thrower:1 after:1 thrower:2 after:2 graphic:3 graphic:4");
    EXPECT_TRUE(Reports().Contains("probe failed"));
    EXPECT_EQ(1, Reports().CountReports("late was not queued for a graphic rebuild: the graphic rebuild of this frame is running."));
    RunQueue();
    EXPECT_EQ(TakeLog(), "") << "the refused graphic is not kept for the next frame";

    // Taking out an element that is in neither queue logs nothing; a queued one is taken out.
    UIL::CanvasUpdateQueue::DequeueRebuild(after);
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
    auto* host = Attach<UIL::LayoutElement>(holder);
    auto* driver = UIL::TweenDriver<UIL::ColorTweenInfo>::New();
    UIL::ColorTweenInfo tween{};
    tween.fromColor = VE::Color(0, 0, 0, 1);
    tween.toColor = VE::Color(1, 1, 1, 1);
    tween.duration = 1.0f;
    tween.SetChangedHandler(UIL::ColorChangedHandler::Bind<&RecordColor>());
    driver->StartTween(tween);
    EXPECT_TRUE(Colors().empty());
    EXPECT_TRUE(Reports().Contains("no coroutine host"));
    driver->Init(host);
    for (int i = 0; i < 3; ++i)
        RunFrame(0.125);
    driver->StartTween(tween);  // the first step runs now, with this frame's time
    for (int i = 0; i < 9; ++i)
        RunFrame(0.125);
    std::vector<float> reds;
    for (const VE::Color& color : Colors())
        reds.push_back(color.r);
    EXPECT_EQ((std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.0f}), reds);

    // Unscaled time advances with the time scale at 0; scaled time does not.
    Colors().clear();
    time->SetTimeScale(0.0f);
    tween.unscaledTime = true;
    driver->StartTween(tween);
    RunFrame(0.125);
    time->SetTimeScale(1.0f);
    ASSERT_EQ(2u, Colors().size());
    EXPECT_EQ(0.25f, Colors()[1].r);

    // A host on an inactive object gets the end value at once and starts nothing.
    Colors().clear();
    holder.SetActive(false);
    driver->StartTween(tween);
    ASSERT_EQ(1u, Colors().size());
    EXPECT_EQ(1.0f, Colors()[0].r);
}

TEST_F(UiDrawingTest, GraphicsHandTheirQuadsToTheCanvasRendererOnlyWhenSomethingChanged)
{
    GameObject& canvas = MakeCanvas();
    GameObject& object = MakeGraphicObject("image", canvas, 200, 100);
    auto* image = Attach<UIL::RawImage>(object);
    auto& renderer = Get<UI::CanvasRenderer>(object);
    auto* square = dorvan::New<VE::Texture2D>();
    square->Ctor(4, 4);
    image->SetSourceTexture(square);
    EXPECT_TRUE(image->verticesDirty());
    RunQueue();
    EXPECT_FALSE(image->verticesDirty());
    EXPECT_FALSE(image->materialDirty());
    // A texture of an even size is drawn over the whole rectangle.
    ASSERT_EQ(4, renderer.GetVertexCount());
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
    image->SetSampleRect(VE::Rect(0, 0, 1, 1));
    image->set_material(nullptr);
    EXPECT_FALSE(image->verticesDirty());
    EXPECT_FALSE(image->materialDirty());
    EXPECT_EQ(UIL::UiGraphic::DefaultUiMaterial(), image->get_material());
    image->set_color(VE::Color(1, 0, 0, 0.5f));
    EXPECT_TRUE(image->verticesDirty());
    EXPECT_FALSE(image->materialDirty());

    // A 101 x 64 texture covers 101/102 of the width; the sample rectangle's right half sizes to half.
    auto* texture = dorvan::New<VE::Texture2D>();
    texture->Ctor(101, 64);
    image->SetSourceTexture(texture);
    EXPECT_TRUE(image->materialDirty());
    RunQueue();
    const float right = (101.0f / 102.0f - 0.5f) * 200.0f;
    EXPECT_FLOAT_EQ(right, renderer.GetVertices()[2].position.x);
    EXPECT_EQ(50.0f, renderer.GetVertices()[2].position.y);
    EXPECT_EQ(255, renderer.GetVertices()[0].color[0]);
    EXPECT_EQ(127, renderer.GetVertices()[0].color[3]);
    image->SetSampleRect(VE::Rect(0.5f, 0, 0.5f, 1));
    image->SizeToContent();
    EXPECT_EQ(50.0f, RectOf(object)->GetSizeDelta().x) << "101 * 0.5 rounds half to even";
    EXPECT_EQ(64.0f, RectOf(object)->GetSizeDelta().y);
    RunQueue();
    EXPECT_EQ(0.5f, renderer.GetVertices()[0].uv0.x);
    EXPECT_EQ(1.0f, renderer.GetVertices()[2].uv0.x);

    // A texture of no width gives whole-rectangle quads, not NaN.
    image->SetSampleRect(VE::Rect(0, 0, 0, 1));
    RunQueue();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(std::isnan(renderer.GetVertices()[i].position.x)) << i;

    // Disabling a queued graphic takes it out of the queue and clears its renderer.
    image->set_color(VE::Color(0, 1, 0, 1));
    image->SetEnabled(false);
    EXPECT_FALSE(UIL::CanvasUpdateQueue::get_Instance()->m_GraphicQueue->Contains(image));
    EXPECT_EQ(0, renderer.GetVertexCount());
}

TEST_F(UiDrawingTest, CrossFadesTweenTheRendererColourNotTheGraphics)
{
    GameObject& canvas = MakeCanvas();
    GameObject& object = MakeGraphicObject("image", canvas, 10, 10);
    auto* image = Attach<UIL::RawImage>(object);
    auto* renderer = ManagedOf<VE::CanvasRenderer>(&Get<UI::CanvasRenderer>(object));
    for (int i = 0; i < 3; ++i)
        RunFrame(0.125);
    image->FadeColor(VE::Color(1, 1, 1, 1), 1.0f, false, true);
    EXPECT_EQ(nullptr, image->m_ColorTweenDriver->m_Running) << "already that colour: no tween";
    image->FadeAlpha(0.0f, 0.5f, false);
    ASSERT_NE(nullptr, image->m_ColorTweenDriver->m_Running);
    EXPECT_EQ(UIL::ColorTweenChannels::AlphaOnly, image->m_ColorTweenDriver->m_Running->m_Tween.channels);
    EXPECT_EQ(0.0f, image->m_ColorTweenDriver->m_Running->m_Tween.toColor.r);
    EXPECT_EQ(0.75f, renderer->GetColor().a);
    RunFrame(0.125);
    EXPECT_EQ(0.5f, renderer->GetColor().a);
    EXPECT_EQ(1.0f, renderer->GetColor().r);
    for (int i = 0; i < 4; ++i)
        RunFrame(0.125);
    EXPECT_EQ(0.0f, renderer->GetColor().a);
    EXPECT_EQ(1.0f, image->get_color().a) << "the graphic's own colour stays";
}

TEST_F(UiDrawingTest, GraphicsUnderMasksShareStencilCopiesByDepth)
{
    struct DepthCase
    {
        int masks;
        int reference;
    };
    for (const DepthCase& c : {DepthCase{1, 1}, DepthCase{3, 7}, DepthCase{9, 255}})
    {
        SCOPED_TRACE(c.masks);
        GameObject* parent = &MakeCanvas();
        for (int i = 0; i < c.masks; ++i)
        {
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
        dorvan::List<UIL::StencilCopyEntry*>* entries = UIL::StencilMaterialCache::Entries();
        ASSERT_EQ(1, entries->Count());
        EXPECT_EQ(2, (*entries)[0]->users);
        a->SetEnabled(false);
        EXPECT_EQ(1, (*entries)[0]->users);
        b->SetEnabled(false);
        EXPECT_EQ(0, entries->Count());
    }

    // Under a mask that does not mask: under a mask, depth 0, the base material.
    GameObject& holder = MakeUI("off mask", &MakeCanvas());
    Attach<MaskStandIn>(holder);
    GameObject& child = MakeGraphicObject("child", holder, 10, 10);
    auto* image = Attach<UIL::RawImage>(child);
    EXPECT_EQ(UIL::UiGraphic::DefaultUiMaterial(), image->get_material());
    EXPECT_TRUE(image->underMask());
    EXPECT_EQ(0, image->stencilDepth());
    // Leaving masking changes nothing until the mask state is looked at again.
    image->SetJoinsMasks(false);
    EXPECT_TRUE(image->underMask());
    image->OnMaskChanged();
    image->get_material();
    EXPECT_FALSE(image->underMask());
}

TEST_F(UiDrawingTest, AMaterialWithoutStencilIsReportedOnceAndDrawnUnmasked)
{
    auto* shader = static_cast<Shader*>(ProduceObject(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText("Shader \"Test/Plain\" { SubShader { Pass { } } }");
    shader->PostLoad(0);
    ::Material* plain = ::Material::CreateMaterial(shader, 0);
    plain->SetName("Plain");
    auto* material = ManagedOf<VE::Material>(plain);
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 1));
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 3));
    EXPECT_EQ(1, Reports().CountReports("Material Plain has no stencil reference property (_Stencil): it cannot be masked."));
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(material, 0));
    EXPECT_EQ(nullptr, UIL::StencilMaterialCache::Acquire(nullptr, 1));
    UIL::StencilMaterialCache::Release(material);  // not a copy: nothing
}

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
    const float none = NAN;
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
    EXPECT_EQ(0.0f, UIL::LayoutUtility::ReadProperty(nullptr, [](UIL::ILayoutSizeSource*) { return 5.0f; }, 7.0f));
}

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
    UIL::IndexedList<UIL::IRebuildElement>* queue = UIL::CanvasUpdateQueue::get_Instance()->m_LayoutQueue;
    queue->Clear();
    Log().clear();

    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(loose));
    EXPECT_EQ(0, queue->Count()) << "no driver and no group above: nothing";
    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(leaf));
    UIL::LayoutRebuildEntry::MarkForRebuild(RectOf(inner));
    ASSERT_EQ(1, queue->Count());
    EXPECT_EQ(RectOf(outer), queue->Get(0)->GetTransform());
    RunQueue();
    EXPECT_EQ(TakeLog(),
              "size-h leaf size-h inner size-h outer drive-h outer self-h inner drive-h inner "
              "size-v leaf size-v inner size-v outer drive-v outer self-v inner drive-v inner");

    // A disabled outer group: the inner one is the root. The engine's re-apply request queues it too.
    leafSource->SetEnabled(false);
    Attach<GroupStandIn>(outer);  // a second group keeps outer a group; disable both
    for (int32_t i = 0; i < 2; ++i)
        ManagedOf<VE::GameObject>(&outer)->GetComponents<GroupStandIn>()->Data()[i]->SetEnabled(false);
    queue->Clear();
    VE::RectTransform::SendReapplyDrivenProperties(RectOf(leaf));
    ASSERT_EQ(1, queue->Count());
    EXPECT_EQ(RectOf(inner), queue->Get(0)->GetTransform());
}
}  // namespace
}  // namespace uidrawing
