// Mouse messages to scripts on the player's own frame: touches scripted on the headless host become the
// mouse, the frame sends the mouse messages, and a recorder script on each object logs the messages it
// receives. The scene is seen by an orthographic camera (1 world unit = 96 pixels, pixel (320, 480) at
// the world's origin) over the real 3D and 2D physics and the camera's GUI layer.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Transform.h"
#include "Scripts/Engine/Input/SendMouseEvents.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mouseplayer
{
namespace VE = VornaEngine;

std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Everything heard since the last call, space-separated, and forgotten.
std::string TakeHeard()
{
    std::string text;
    for (const std::string& entry : Heard())
        text += (text.empty() ? "" : ", ") + entry;
    Heard().clear();
    return text;
}

// Logs "<message> <object>" for each mouse message its object receives.
class MouseRecorder : public VE::ScriptBehaviour
{
    DORVAN_CLASS(MouseRecorder)
public:
    void Record(const char* message)
    {
        Heard().push_back(std::string(message) + " " + dorvan::ToUtf8(GetGameObject()->GetName()));
    }
    void Press() { Record("press"); }
    void Click() { Record("click"); }
    void Release() { Record("release"); }
    void Drag() { Record("drag"); }
    void Enter() { Record("enter"); }
    void Hover() { Record("over"); }
    void Leave() { Record("exit"); }
};

DORVAN_DEFINE_CLASS(MouseRecorder, "Game", "MouseRecorder", "Game", VE::ScriptBehaviour)
{
    c.Method<&MouseRecorder::Press>(VE::SendMouseEvents::kPressMessage);
    c.Method<&MouseRecorder::Click>(VE::SendMouseEvents::kClickMessage);
    c.Method<&MouseRecorder::Release>(VE::SendMouseEvents::kReleaseMessage);
    c.Method<&MouseRecorder::Drag>(VE::SendMouseEvents::kDragMessage);
    c.Method<&MouseRecorder::Enter>(VE::SendMouseEvents::kEnterMessage);
    c.Method<&MouseRecorder::Hover>(VE::SendMouseEvents::kHoverMessage);
    c.Method<&MouseRecorder::Leave>(VE::SendMouseEvents::kLeaveMessage);
}

// A GUI script that uses every event it sees, so that the GUI manager reports the mouse used.
class MouseTakingGUI : public GUIScriptReceiver
{
public:
    bool UsesGUILayout() const override { return false; }
    GUILayoutCache* GetGUILayoutCache() override { return nullptr; }
    bool DoGUI(bool) override { return true; }
};

// Points where the fingers go (x, y from the top of the 320 x 480-point screen).
struct Spot
{
    float x;
    float y;
};
// World (0, 2), (0, -2), (2, 2), (-2, 2); the GUI texture's middle; nothing.
constexpr Spot kCrate{160.0f, 144.0f};
constexpr Spot kBarrel{160.0f, 336.0f};
constexpr Spot kSign{256.0f, 144.0f};
constexpr Spot kHidden{64.0f, 144.0f};
constexpr Spot kButton{160.0f, 432.0f};
constexpr Spot kEmpty{280.0f, 300.0f};

class MouseEventPlayerTest : public PlayerFrameTest
{
protected:
    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        RegisterCameraClasses();
        RegisterPhysicsClasses();
        RegisterPhysics2DClasses();
    }
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&MouseRecorder::StaticClass}); }

    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        m_Script = manager->FindScriptAssetForClass(MouseRecorder::StaticClass());
        if (m_Script == nullptr)
            m_Script = CreateScriptAssetForClass(MouseRecorder::StaticClass());
        Install<BuildSettings>(kBuildSettings)->usesOnMouseEvents = true;
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        Heard().clear();
        GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 960));

        m_Camera = &MakeCamera("Eye", 0.0f);
        AddComponentWithScriptClass(*m_Camera->GetGameObjectPtr(), GUILayer::kClassID);
        m_Crate = &MakeObject("Crate", Vector3f(0, 2, 0));
        AddBox(*m_Crate);
        m_Barrel = &MakeObject("Barrel", Vector3f(0, -2, 0));
        AddBox(*m_Barrel);
        GameObject& sign = MakeObject("Sign", Vector3f(2, 2, 0));
        AddComponentWithScriptClass(sign, BoxCollider2D::kClassID);
        static_cast<BoxCollider2D*>(sign.FindComponentOfExactClass(BoxCollider2D::kClassID))
            ->SetSize(Vector2f(1, 1));
        GameObject& hidden = MakeObject("Hidden", Vector3f(-2, 2, 0));
        AddBox(hidden);
        hidden.SetLayer(2);
        // A GUI texture over the screen's x 0.4-0.6 and y 0.05-0.15 (of the camera's pixels).
        GameObject& button = MakeObject("Button", Vector3f(0.5f, 0.1f, 0));
        button.GetTransform()->SetLocalScale(Vector3f(0.2f, 0.1f, 1));
        AddComponentWithScriptClass(button, GUITexture::kClassID);
        // The layer takes in new elements when it draws, which these frames without a device do not.
        GetGUIElementRegistry()->ApplyPendingChanges();
    }
    void TearDown() override
    {
        ReleaseGUIMouse();
        Heard().clear();
        PlayerFrameTest::TearDown();
    }

    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        gameObject->GetTransform()->SetPosition(position);
        ScriptBehaviour* recorder = Produce<ScriptBehaviour>();
        recorder->SetScript(m_Script->GetInstanceID(), nullptr);
        gameObject->AddComponentInternal(recorder);
        gameObject->Activate();
        return *gameObject;
    }
    // A 2 x 2 x 2 box collider.
    void AddBox(GameObject& gameObject)
    {
        AddComponentWithScriptClass(gameObject, BoxCollider::kClassID);
        static_cast<BoxCollider*>(gameObject.FindComponentOfExactClass(BoxCollider::kClassID))
            ->SetSize(Vector3f(2, 2, 2));
    }
    // An orthographic camera 10 units before the scene, 5 units from the middle to the top.
    Camera& MakeCamera(const char* name, float depth)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        gameObject->GetTransform()->SetPosition(Vector3f(0, 0, -10));
        AddComponentWithScriptClass(*gameObject, Camera::kClassID);
        gameObject->Activate();
        auto& camera = *static_cast<Camera*>(gameObject->FindComponentOfExactClass(Camera::kClassID));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(5.0f);
        camera.SetDepth(depth);
        return camera;
    }

    // One frame with the finger down, moved or lifted first.
    void Down(Spot spot)
    {
        m_Host.TouchDown(1, spot.x, spot.y);
        Frame();
    }
    void Move(Spot spot)
    {
        m_Host.TouchMove(1, spot.x, spot.y);
        Frame();
    }
    void Up()
    {
        m_Host.TouchUp(1);
        Frame();
    }
    // A tap somewhere, then nothing heard: the pointer rests there.
    void RestAt(Spot spot)
    {
        Down(spot);
        Up();
        Heard().clear();
    }

    void TakeGUIMouse()
    {
        GetGUIManager().AddScript(m_GUI);
        InputEvent event;
        event.type = InputEvent::kMouseDown;
        GetGUIManager().DoGUIEvent(event, true);
        ASSERT_TRUE(GetGUIManager().GetMouseUsed());
    }
    void ReleaseGUIMouse()
    {
        GetGUIManager().RemoveScript(m_GUI);
        InputEvent event;
        event.type = InputEvent::kMouseDown;
        GetGUIManager().DoGUIEvent(event, true);
    }

    ScriptAsset* m_Script = nullptr;
    Camera* m_Camera = nullptr;
    GameObject* m_Crate = nullptr;
    GameObject* m_Barrel = nullptr;
    MouseTakingGUI m_GUI;
};

TEST_F(MouseEventPlayerTest, PressClickAndReleaseOverOneObjectWithEnterOverAndExit)
{
    Down(kCrate);
    EXPECT_EQ(TakeHeard(), "press Crate, enter Crate, over Crate");
    Frame();
    EXPECT_EQ(TakeHeard(), "drag Crate, over Crate");
    Up();
    EXPECT_EQ(TakeHeard(), "click Crate, release Crate, over Crate");
    Frame();
    EXPECT_EQ(TakeHeard(), "over Crate") << "the pointer stays where the finger left";
    Down(kEmpty);
    EXPECT_EQ(TakeHeard(), "exit Crate");
    Up();
    EXPECT_EQ(TakeHeard(), "");
}

TEST_F(MouseEventPlayerTest, ReleasingOverAnotherObjectReleasesWithoutClick)
{
    Down(kCrate);
    TakeHeard();
    Move(kBarrel);
    EXPECT_EQ(TakeHeard(), "drag Crate, exit Crate, enter Barrel, over Barrel");
    Up();
    EXPECT_EQ(TakeHeard(), "release Crate, over Barrel");
}

TEST_F(MouseEventPlayerTest, WhileTheGUIUsesTheMouseNothingIsHit)
{
    Down(kCrate);
    TakeHeard();
    TakeGUIMouse();
    Frame();
    EXPECT_EQ(TakeHeard(), "drag Crate, exit Crate");
    Up();
    EXPECT_EQ(TakeHeard(), "release Crate") << "no click: the pointer is over nothing";
    Down(kBarrel);
    EXPECT_EQ(TakeHeard(), "");
    Up();
    ReleaseGUIMouse();
    Frame();
    EXPECT_EQ(TakeHeard(), "enter Barrel, over Barrel");
}

TEST_F(MouseEventPlayerTest, ALaterCameraThatOnlyClearsDepthKeepsAnEarlierCamerasHit)
{
    // Drawn after the first camera, seeing only layer 8: it finds nothing.
    Camera& overlay = MakeCamera("Overlay", 1.0f);
    overlay.SetCullingMask(1u << 8);
    overlay.SetClearFlags(3);
    RestAt(kCrate);
    Frame();
    EXPECT_EQ(TakeHeard(), "over Crate");
    overlay.SetClearFlags(2);
    Frame();
    EXPECT_EQ(TakeHeard(), "exit Crate") << "a camera painting its whole view hides what lies behind";
    overlay.SetClearFlags(3);
    Frame();
    EXPECT_EQ(TakeHeard(), "enter Crate, over Crate");
}

TEST_F(MouseEventPlayerTest, GUIElementsColliders2DAndLayerTwo)
{
    RestAt(kButton);
    Frame();
    EXPECT_EQ(TakeHeard(), "over Button") << "the GUI layer's element";
    RestAt(kSign);
    Frame();
    EXPECT_EQ(TakeHeard(), "over Sign") << "the 2D collider";
    RestAt(kHidden);
    Frame();
    EXPECT_EQ(TakeHeard(), "") << "layer 2 is never hit";

    // The crate's body takes the messages of its collider.
    m_Crate->SetActive(false);
    GameObject& cart = MakeObject("Cart", Vector3f(0, 2, 0));
    AddComponentWithScriptClass(cart, Rigidbody::kClassID);
    GameObject& wheel = MakeObject("Wheel", Vector3f(0, 2, 0));
    wheel.GetTransform()->SetParent(cart.GetTransform(), Transform::kWorldPositionStays);
    AddBox(wheel);
    static_cast<Rigidbody*>(cart.FindComponentOfExactClass(Rigidbody::kClassID))->SetIsKinematic(true);
    RestAt(kCrate);
    Frame();
    EXPECT_EQ(TakeHeard(), "over Cart");
}

TEST_F(MouseEventPlayerTest, ACameraWithoutEventMaskOnlyHitsItsGUILayer)
{
    m_Camera->SetEventMask(0);
    RestAt(kCrate);
    Frame();
    EXPECT_EQ(TakeHeard(), "");
    Down(kButton);
    EXPECT_EQ(TakeHeard(), "press Button, enter Button, over Button");
    Up();
    EXPECT_EQ(TakeHeard(), "click Button, release Button, over Button");
}
}  // namespace mouseplayer
