// Touches on the player's own frame reach UI graphics through the graphic raycaster: raw images on an
// overlay canvas, overlapping, under a canvas group that lets raycasts through, turned away, or not yet
// drawn by their canvas. The front-most graphic that accepts the touch gets it.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/Scripts/UI/UITestRecorder.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace uiraycastplayer
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

// The headless window is 320 x 480 points, 640 x 960 pixels; the overlay canvas spans the pixels with its
// centre at (320, 480). A graphic placed at (x, y) from that centre is hit at points (160 + x/2, 240 - y/2).
class UiRaycastPlayerTest : public UISceneTest<PlayerFrameTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&uitest::Recorder::StaticClass}); }
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        SetGfxDevice(&m_Device);
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(640, 960);
        for (dorvan::Class* klass : {uitest::Recorder::StaticClass(), UIL::EventSystem::StaticClass(), UIL::TouchInputModule::StaticClass(),
                                     UIL::GraphicRaycaster::StaticClass(), UIL::RawImage::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::UiGraphic::ForgetSharedAssets();
        uitest::Heard().clear();
        Frame();
        Frame();
    }
    void TearDown() override
    {
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::RaycasterRegistry::Raycasters()->Clear();
        PlayerFrameTest::TearDown();
        ReleaseScreenManager();
        SetGfxDevice(nullptr);
    }

    template<class T>
    static T* Attach(GameObject& gameObject)
    {
        return dorvan::Cast<T>(ManagedOf<VE::GameObject>(&gameObject)->AddComponent(VE::TypeOf<T>()));
    }
    // A raw image with a recorder, size x size canvas units at (x, y) from the canvas's centre.
    UIL::RawImage* Image(const char* name, GameObject& parent, float x, float y, float size)
    {
        GameObject& object = MakeUI(name, &parent, {UI::CanvasRenderer::kClassID});
        auto* rect = ManagedOf<VE::RectTransform>(object.GetTransform());
        rect->SetSizeDelta(VE::Vector2(size, size));
        rect->SetAnchoredPosition(VE::Vector2(x, y));
        Attach<uitest::Recorder>(object);
        return Attach<UIL::RawImage>(object);
    }
    // A frame of the loop, then the overlay canvases drawn as the player's render step does (the loop
    // here leaves rendering out); drawing numbers the graphics' depths.
    void DrawnFrame()
    {
        Frame();
        UI::CanvasRenderOverlaysHook();
    }
    void Tap(float x, float y)
    {
        m_Host.TouchDown(1, 160.0f + x / 2.0f, 240.0f - y / 2.0f);
        DrawnFrame();
        m_Host.TouchUp(1);
        DrawnFrame();
    }
    // The first object that got the press in the recorded events.
    static std::string Pressed()
    {
        for (const std::string& entry : uitest::Heard())
            if (entry.rfind("PointerDown ", 0) == 0)
            {
                const std::string name = entry.substr(12);
                uitest::Heard().clear();
                return name;
            }
        uitest::Heard().clear();
        return "";
    }

    ProgramOwningGfxDevice m_Device;
};

TEST_F(UiRaycastPlayerTest, TouchesReachTheFrontMostGraphicThatAcceptsThem)
{
    GameObject& events = MakeUI("Events", nullptr);
    Attach<UIL::EventSystem>(events);
    Attach<UIL::TouchInputModule>(events);
    GameObject& canvas = *Produce<GameObject>();
    canvas.SetName("Canvas");
    AddComponentWithScriptClass(canvas, ::RectTransform::kClassID);
    AddComponentWithScriptClass(canvas, UI::Canvas::kClassID);
    static_cast<UI::Canvas*>(canvas.FindComponentOfExactClass(UI::Canvas::kClassID))->SetRenderMode(0);
    canvas.Activate();
    Attach<UIL::GraphicRaycaster>(canvas);

    Image("Back", canvas, -50, 0, 200);
    Image("Front", canvas, 50, 0, 200);
    // A group that lets raycasts through hides its pane from touches; the floor beneath takes them.
    Image("Floor", canvas, 0, 300, 300);
    GameObject& glass = MakeUI("Glass", &canvas, {UI::CanvasGroup::kClassID});
    Image("Pane", glass, 0, 300, 200);
    auto& group = *static_cast<UI::CanvasGroup*>(glass.FindComponentOfExactClass(UI::CanvasGroup::kClassID));
    DynamicArray<uint8_t> state;
    WriteObjectToMemory(group, state, 0);
    const uint8_t pattern[] = {0x00, 0x00, 0x80, 0x3f, 0x01, 0x01, 0x00};  // alpha 1, interactable, blocks, ignore
    auto found = std::search(state.begin(), state.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(state.end(), found);
    found[5] = 0;
    ReadObjectFromMemory(group, state, 0);
    // A graphic turned away from the viewer is skipped.
    Image("Base", canvas, 0, -300, 300);
    UIL::RawImage* turned = Image("Turned", canvas, 0, -300, 200);
    turned->GetTransform()->SetLocalRotation(VE::Quaternion(0, 1, 0, 0));
    DrawnFrame();
    uitest::Heard().clear();
    struct TapCase
    {
        float x, y;
        const char* pressed;
    };
    const TapCase taps[] = {
        {0, 0, "Front"},       // both images: the later drawn one
        {-120, 0, "Back"},     // the back image alone
        {120, 0, "Front"},
        {0, 300, "Floor"},     // the pane's group lets the touch through
        {0, -300, "Base"},     // the turned image is skipped
        {250, 200, ""},        // nothing there
    };
    for (const TapCase& tap : taps)
    {
        SCOPED_TRACE(std::to_string(tap.x) + "," + std::to_string(tap.y));
        Tap(tap.x, tap.y);
        EXPECT_EQ(tap.pressed, Pressed());
    }

    // A graphic made in the frame of the touch has not been drawn yet (depth -1): the touch passes it.
    Image("Fresh", canvas, -120, 0, 100);
    m_Host.TouchDown(1, 160.0f - 60.0f, 240.0f);
    DrawnFrame();
    EXPECT_EQ("Back", Pressed());
    m_Host.TouchUp(1);
    DrawnFrame();
    Tap(-120, 0);
    EXPECT_EQ("Fresh", Pressed()) << "drawn since: the front-most now";
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}
}  // namespace uiraycastplayer
