// Sprite widgets inside panels: texture widgets swapping texture or shader on their own draw call,
// widgets leaving and rejoining their panel when what they draw with changes, render callbacks
// following widgets between draw calls, dimension callbacks, and bounds that stop at nested panels.

#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitShaders.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using Kiru::UIDrawCall;
using Kiru::UIElement;
using Kiru::UIPanel;
using Kiru::UISpriteAtlas;
using Kiru::UISpriteInfo;
using Kiru::UISpriteWidget;
using Kiru::UITextureWidget;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// The callbacks below are plain functions bound by address, so they cannot reach a fixture member
// and write to this shared log instead. It outlives a single test, which is why SetUp empties it.
std::vector<std::string>& SpritePanelLog()
{
    static std::vector<std::string> log;
    return log;
}

void SpritePanelFirstRender(VornaEngine::Material*)
{
    SpritePanelLog().push_back("first");
}

void SpritePanelSecondRender(VornaEngine::Material*)
{
    SpritePanelLog().push_back("second");
}

void SpritePanelDimensions()
{
    SpritePanelLog().push_back("dimensions");
}

// The returned pointer belongs to one static string and stays valid only until the next call
// overwrites it. ManagedShader passes it on at once; keeping two results side by side would leave
// both unusable.
const char* SpritePanelShaderText(const std::string& name)
{
    static std::string text;
    text = "Shader \"" + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }";
    return text.c_str();
}

class SpritePanelTest : public kittest::KitSceneTest
{
protected:
    // Adds the native shader classes to the base's set, because ManagedShader produces native
    // Shader objects.
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    // The order matters: the base scene comes first, then the device, then the mapper, and only
    // then the two shaders, which need both the device and the mapper.
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Shaders are built (and take their declared names) only with a device.
        m_InstallDevice.emplace(&m_Device);
        m_Mapper = Install<ScriptMapper>(kScriptMapper);
        // Only classes that have no script asset yet get one, so the loop adds no second asset for
        // a class that the base already covers.
        for (dorvan::Class* klass : {UITextureWidget::StaticClass(), UISpriteWidget::StaticClass(),
                                     UIPanel::StaticClass(), UIDrawCall::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        // These lists are class statics and survive from one test to the next, so they could still
        // name panels and draw calls of an earlier scene. The frame mark goes to -1, which matches
        // no real frame number.
        UIPanel::s_PanelList = nullptr;
        UIPanel::s_LastUpdateFrame = -1;
        UIDrawCall::s_ActiveList = nullptr;
        // Registered under the name the kit looks up, so a widget that was given no shader ends up
        // with this very object. The first test compares against it.
        m_Default = ManagedShader(Kiru::kKitDefaultShaderName);
        m_Premultiplied = ManagedShader("Kiru/Unlit/Premultiplied Colored");
        SpritePanelLog().clear();
    }
    // The lists are emptied before the base takes the scene down, and the device stays installed
    // until that has finished.
    void TearDown() override
    {
        UIPanel::s_PanelList = nullptr;
        UIDrawCall::s_ActiveList = nullptr;
        UIDrawCall::s_InactiveList = nullptr;
        KitSceneTest::TearDown();
        m_InstallDevice.reset();
    }

    // Builds a native shader from generated text, registers it with the mapper under the same name
    // and returns its scripting wrapper. The text has to be set before PostLoad, which builds from
    // it. The casts are unchecked and rely on the wrapper of a native Shader being a managed
    // Shader.
    VornaEngine::Shader* ManagedShader(const std::string& name)
    {
        ::Shader* shader = Produce<::Shader>();
        shader->SetScriptText(SpritePanelShaderText(name));
        shader->PostLoad(0);
        m_Mapper->AddShader(shader, name);
        return static_cast<VornaEngine::Shader*>(static_cast<DorvanObject*>(GetOrCreateScriptingWrapper(shader)));
    }
    static VornaEngine::Texture2D* Texture(int32_t width, int32_t height)
    {
        // New only allocates the object; the constructor is a separate call and sets the size.
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(width, height);
        return texture;
    }
    UIPanel* Panel(const char* name, VornaEngine::GameObject* parent = nullptr)
    {
        return Attach<UIPanel>(Make(name, parent));
    }
    // Makes a 20 x 20 widget below the panel's object, centred on its position, so at x = 0 it
    // spans -10 to 10 and at x = 40 it spans 30 to 50. It gets its draw call in a later RunFrame,
    // so the setters here act on a widget that is not drawn yet.
    UITextureWidget* Photo(UIPanel* panel, const char* name, int32_t depth, VornaEngine::Texture* texture, float x = 0)
    {
        UITextureWidget* w = Attach<UITextureWidget>(Make(name, panel->GetGameObject()));
        w->SetMainTexture(texture);
        w->m_Depth = depth;
        w->SetDimensions(20, 20);
        w->GetTransform()->SetLocalPosition(Vector3(x, 0, 0));
        return w;
    }

    // Members are destroyed in reverse order, so the device must stay declared before the
    // installer that holds its address.
    RecordingGfxDevice m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    ScriptMapper* m_Mapper = nullptr;
    VornaEngine::Shader* m_Default = nullptr;
    VornaEngine::Shader* m_Premultiplied = nullptr;
};

// With no material and no other widget in the draw call, the widget can write the new texture or
// shader straight into it, and neither the panel nor the geometry has to be redone.
TEST_F(SpritePanelTest, ATextureWidgetAloneInItsDrawCallSwapsTextureAndShaderInPlace)
{
    UIPanel* panel = Panel("panel");
    VornaEngine::Texture2D* first = Texture(8, 8);
    UITextureWidget* w = Photo(panel, "photo", 0, first);
    RunFrame();
    ASSERT_EQ(panel->drawCalls->count, 1);
    UIDrawCall* dc = w->drawCall;
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->widgetCount, 1);
    EXPECT_EQ(dc->GetShader(), m_Default) << "the default widget shader, found by name";

    VornaEngine::Texture2D* second = Texture(16, 16);
    // Lowered by hand, so that the check below shows whether the setter itself raised it.
    w->m_Changed = false;
    w->SetMainTexture(second);
    EXPECT_EQ(w->panel, panel) << "the widget stays in its panel";
    EXPECT_EQ(w->drawCall, dc);
    EXPECT_EQ(dc->GetMainTexture(), second);
    EXPECT_FALSE(w->m_Changed) << "nothing to refill";
    EXPECT_FALSE(panel->rebuildPending);

    w->SetShader(m_Premultiplied);
    EXPECT_EQ(w->drawCall, dc);
    EXPECT_EQ(dc->GetShader(), m_Premultiplied);
    EXPECT_FALSE(panel->rebuildPending);
    RunFrame();
    EXPECT_EQ(panel->drawCalls->count, 1);
    // Comparing the pointer, and not just the count, shows that the same draw call object is still
    // in use after another frame.
    EXPECT_EQ((*panel->drawCalls)[0], dc) << "no rebuild followed";
}

// Covers the two situations in which a swap in place is not done: other widgets use the draw call
// too, or the widget has a material of its own. The widget then leaves the panel at once and is
// taken in again by a later frame.
TEST_F(SpritePanelTest, ATextureWidgetSharingItsDrawCallOrWithAMaterialLeavesThePanel)
{
    struct Case
    {
        const char* name;
        bool shareDrawCall;
        bool withMaterial;
        bool changeShader;
    };
    // The third case has the widget alone in its draw call, which shows that a material is enough
    // to rule out the swap in place.
    const Case cases[] = {
        {"shared draw call, new texture", true, false, false},
        {"shared draw call, new shader", true, false, true},
        {"own material, new texture", false, true, false},
    };
    for (const Case& c : cases)
    {
        UIPanel* panel = Panel("panel");
        VornaEngine::Texture2D* texture = Texture(8, 8);
        UITextureWidget* w = Photo(panel, "photo", 0, texture);
        if (c.withMaterial)
        {
            auto* material = dorvan::New<VornaEngine::Material>();
            material->CtorWithShader(m_Default);
            w->SetMaterial(material);
        }
        // The same texture and the next depth let both widgets share one draw call, hence the
        // expected count of 2.
        if (c.shareDrawCall)
            Photo(panel, "neighbour", 1, texture, 40);
        RunFrame();
        RunFrame();
        ASSERT_NE(w->drawCall, nullptr) << c.name;
        EXPECT_EQ(w->drawCall->widgetCount, c.shareDrawCall ? 2 : 1) << c.name;
        // Kept in a local because the widget's own pointer is null after the change, while the old
        // draw call still has to be looked at.
        UIDrawCall* dc = w->drawCall;

        // Both values are set to the opposite of what leaving the panel must produce: 0 has to
        // become -1, and false has to become true.
        w->premultipliedCache = 0;
        w->m_Changed = false;
        if (c.changeShader)
            w->SetShader(m_Premultiplied);
        else
            w->SetMainTexture(Texture(16, 16));
        EXPECT_EQ(w->panel, nullptr) << c.name;
        EXPECT_EQ(w->drawCall, nullptr) << c.name;
        EXPECT_EQ(w->premultipliedCache, -1) << c.name;
        EXPECT_TRUE(w->m_Changed) << c.name;
        if (!c.changeShader)
        {
            // In the shared case the neighbour still draws with this draw call, so writing the new
            // texture into it would change the neighbour's picture too.
            EXPECT_NE(dc->GetMainTexture(), w->GetMainTexture()) << c.name << ": the draw call keeps its texture";
        }

        // The next frame the widget joins again, in a draw call of its own.
        RunFrame();
        RunFrame();
        EXPECT_EQ(w->panel, panel) << c.name;
        ASSERT_NE(w->drawCall, nullptr) << c.name;
        // The neighbour cannot be batched with it again, since the two now differ in texture or in
        // shader.
        EXPECT_EQ(w->drawCall->widgetCount, 1) << c.name;
        EXPECT_EQ(w->drawCall->GetMainTexture(), w->GetMainTexture()) << c.name;
        // Each case builds a new panel, so the old one is switched off to keep it out of the
        // frames that the next case runs.
        panel->GetGameObject()->SetActive(false);
    }
}

TEST_F(SpritePanelTest, AnAtlasChangeTakesASpriteWidgetOutOfItsPanel)
{
    UIPanel* panel = Panel("panel");
    UISpriteAtlas* atlas = Attach<UISpriteAtlas>(Make("atlas"));
    auto* material = dorvan::New<VornaEngine::Material>();
    material->CtorWithShader(m_Default);
    material->SetMainTexture(Texture(32, 32));
    atlas->SetMaterial(material);
    // The sprite is in the atlas before the widget receives it. The widget is given no sprite
    // name, and the draw call asserted below shows that it still finds something to draw.
    UISpriteInfo* sprite = UISpriteInfo::New();
    sprite->name = dorvan::NewStringUtf8("dot");
    sprite->SetRect(0, 0, 4, 4);
    atlas->sprites->Add(sprite);

    UISpriteWidget* w = Attach<UISpriteWidget>(Make("dot", panel->GetGameObject()));
    w->SetAtlas(atlas);
    RunFrame();
    // These checks make sure the widget really was in the panel; otherwise the null checks after
    // the change would pass without proving anything.
    ASSERT_EQ(w->panel, panel);
    ASSERT_NE(w->drawCall, nullptr);

    w->SetAtlas(nullptr);
    EXPECT_EQ(w->panel, nullptr);
    EXPECT_EQ(w->drawCall, nullptr);
    // Clearing the widget's back pointer is not enough: the panel's list must let go of it as
    // well.
    EXPECT_FALSE(panel->widgets->Contains(w));
}

TEST_F(SpritePanelTest, RenderCallbacksFollowTheirWidgetsDrawCalls)
{
    UIPanel* panel = Panel("panel");
    VornaEngine::Texture2D* texture = Texture(8, 8);
    UITextureWidget* w = Photo(panel, "photo", 0, texture);
    // The neighbour has no callback, so whatever the shared draw call runs comes from the first
    // widget alone.
    Photo(panel, "neighbour", 1, texture, 40);
    RunFrame();
    UIDrawCall* dc = w->drawCall;
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->onRender, nullptr);

    using Callback = UIDrawCall::OnRenderCallback;
    // Takes effect on the existing draw call right away; no frame runs between setting the
    // callback and invoking it.
    w->SetOnRender(Callback::Bind<&SpritePanelFirstRender>());
    ASSERT_NE(dc->onRender, nullptr);
    // The callbacks ignore their material argument, so null will do here.
    dc->onRender->Invoke(nullptr);
    EXPECT_EQ(SpritePanelLog(), (std::vector<std::string>{"first"}));

    // A new callback replaces the old one in the draw call's chain.
    SpritePanelLog().clear();
    w->SetOnRender(Callback::Bind<&SpritePanelSecondRender>());
    dc->onRender->Invoke(nullptr);
    EXPECT_EQ(SpritePanelLog(), (std::vector<std::string>{"second"}));

    // A rebuilt batch collects its widgets' callbacks again; a refilled one too.
    SpritePanelLog().clear();
    panel->RebuildAllDrawCalls();
    RunFrame();
    // The draw call is read from the widget again, because a rebuild may have given it another
    // object than the one held in dc.
    ASSERT_NE(w->drawCall, nullptr);
    ASSERT_NE(w->drawCall->onRender, nullptr);
    w->drawCall->onRender->Invoke(nullptr);
    // A colour change needs the geometry refilled. One entry per Invoke in the log shows that
    // collecting the callbacks again does not add them twice.
    w->SetColor(VornaEngine::Color(1, 0, 0, 1));
    RunFrame();
    ASSERT_NE(w->drawCall->onRender, nullptr);
    w->drawCall->onRender->Invoke(nullptr);
    EXPECT_EQ(SpritePanelLog(), (std::vector<std::string>{"second", "second"}));

    // Cleared: the draw call renders without it.
    w->SetOnRender(nullptr);
    // Removing the last callback leaves a null delegate, the same state the draw call had before
    // the first one was set.
    EXPECT_EQ(w->drawCall->onRender, nullptr);
}

TEST_F(SpritePanelTest, DimensionCallbacksRunWhenTheWidgetMovesInItsPanel)
{
    UIPanel* panel = Panel("panel");
    UITextureWidget* w = Photo(panel, "photo", 0, Texture(8, 8));
    // A widget's first pass in its panel counts as a move.
    RunFrame();
    RunFrame();
    // Bound only after two frames, so the move counted for the widget's first pass does not reach
    // the log.
    w->onDimensionsChanged = UIElement::OnDimensionsChanged::Bind<&SpritePanelDimensions>();
    RunFrame();
    EXPECT_TRUE(SpritePanelLog().empty()) << "standing still";
    w->GetTransform()->SetLocalPosition(Vector3(5, 0, 0));
    RunFrame();
    EXPECT_EQ(SpritePanelLog().size(), 1u);
    // The step is 0.0005 from the last position, under the 0.001 threshold, so the log stays at
    // one entry.
    w->GetTransform()->SetLocalPosition(Vector3(5.0005f, 0, 0));
    RunFrame();
    EXPECT_EQ(SpritePanelLog().size(), 1u) << "a move below 0.001 is no move";
    w->SetDimensions(40, 40);
    RunFrame();
    EXPECT_EQ(SpritePanelLog().size(), 2u) << "resized";
}

// The bounds are worked out directly from the transforms and widget sizes, so no frame has to run
// first.
TEST_F(SpritePanelTest, RelativeBoundsStopAtNestedClippingOrDisabledPanels)
{
    // root (a clipping panel itself, which does not count) > widget 20 x 20 at the origin
    //   > clip: a clipping panel of 10 x 10 at (100, 0) > widget 60 x 60, cut to the clip area
    //   > off: a disabled panel > widget 20 x 20 at (-200, 0), left out
    UIPanel* root = Panel("root");
    root->SetClipping(UIPanel::Soft);
    // The region is centre x, centre y, width, height. If the root's own clipping counted, the
    // result would be cut to -2 to 2.
    root->SetBaseClipRegion(Vector4(0, 0, 4, 4));
    Photo(root, "near", 0, Texture(8, 8));
    UIPanel* clip = Panel("clip", root->GetGameObject());
    clip->GetTransform()->SetLocalPosition(Vector3(100, 0, 0));
    clip->SetClipping(UIPanel::Soft);
    clip->SetBaseClipRegion(Vector4(0, 0, 10, 10));
    UITextureWidget* wide = Photo(clip, "wide", 0, Texture(8, 8));
    wide->SetDimensions(60, 60);
    UIPanel* off = Panel("off", root->GetGameObject());
    Photo(off, "far", 0, Texture(8, 8), -200);
    off->SetEnabled(false);

    const VornaEngine::Bounds b = Kiru::KiruMathUtil::CalculateRelativeWidgetBounds(root->GetTransform());
    // The near widget gives -10 to 10 on both axes. The wide one would span 70 to 130 across and
    // -30 to 30 up, but its panel cuts it to 95 to 105 and -5 to 5, so it adds only the 105.
    EXPECT_EQ(b.min(), Vector3(-10, -10, 0));
    EXPECT_EQ(b.max(), Vector3(105, 10, 0));

    // Without the nested panels, everything below counts.
    clip->SetClipping(UIPanel::None);
    off->SetEnabled(true);
    const VornaEngine::Bounds all = Kiru::KiruMathUtil::CalculateRelativeWidgetBounds(root->GetTransform());
    // The far widget now reaches -200 - 10 = -210, and the uncut wide one reaches 100 + 30 = 130
    // across and 30 up and down.
    EXPECT_EQ(all.min(), Vector3(-210, -30, 0));
    EXPECT_EQ(all.max(), Vector3(130, 30, 0));
}
}  // namespace
