// The UI event system on the player's own frame: touches, keys and axes scripted on the headless host
// reach the input manager and the shell's touch table, the touch and standalone modules turn them into
// events on objects that a fixture raycaster hits, and a recorder on each object logs every event.

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/EventSystem/Receivers.h"
#include "Scripts/UI/InputModules/StandaloneInputModule.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/support/ScriptingSceneTest.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/Scripts/UI/UITestRecorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uiplayer
{
namespace UI = VornaEngine::UI;

const char* DirName(UI::MoveDir dir)
{
    static const char* const names[] = {"left", "up", "right", "down", "none"};
    return names[static_cast<int>(dir)];
}

// Whether the recorders use the update-selected event they receive.
bool& UsesSelectedTick()
{
    static bool uses = false;
    return uses;
}

// The recorder's hook here: the entries of clicks get the click count, those of moves the direction.
void AddEventDetail(uitest::Recorder*, int kind, UI::EventDataBase* data)
{
    std::string& entry = uitest::Heard().back();
    if (kind == 4)
        entry += " x" + std::to_string(static_cast<UI::PointerEventInfo*>(data)->clickCount);
    if (kind == 14)
        entry += std::string(" ") + DirName(static_cast<UI::AxisEventInfo*>(data)->moveDir);
    if (kind == 11 && UsesSelectedTick())
        data->Use();
}

// Hits, nearest first, the objects whose screen areas (in pixels) hold the pointer.
class AreaRaycaster : public UI::RaycasterBase
{
    DORVAN_CLASS(AreaRaycaster)
public:
    dorvan::List<VornaEngine::GameObject*>* m_Objects;
    dorvan::List<VornaEngine::Rect>* m_Areas;

    void Add(VornaEngine::GameObject* object, VornaEngine::Rect area)
    {
        if (m_Objects == nullptr)
        {
            m_Objects = dorvan::List<VornaEngine::GameObject*>::New();
            m_Areas = dorvan::List<VornaEngine::Rect>::New();
        }
        m_Objects->Add(object);
        m_Areas->Add(area);
    }
    void Raycast(UI::PointerEventInfo* eventData, dorvan::List<UI::RaycastInfo>* results) override
    {
        for (int32_t i = 0; m_Objects != nullptr && i < m_Objects->Count(); ++i)
        {
            if (!(*m_Areas)[i].Contains(eventData->position))
                continue;
            UI::RaycastInfo hit{};
            hit.gameObject = (*m_Objects)[i];
            hit.module = this;
            hit.distance = static_cast<float>(i);
            hit.index = static_cast<float>(results->Count());
            hit.screenPosition = eventData->position;
            results->Add(hit);
        }
    }
    VornaEngine::Camera* rayCamera() override { return nullptr; }
};

DORVAN_DEFINE_CLASS(AreaRaycaster, "UiPlayer", "AreaRaycaster", "UiPlayer", UI::RaycasterBase)
{
    c.Field("m_Objects", &AreaRaycaster::m_Objects);
    c.Field("m_Areas", &AreaRaycaster::m_Areas);
}

// The player's engine with the input manager on the headless host (a window of 320 x 480 points, two
// pixels per point, y of pixels from the bottom), and a scene: an event system with the touch module and
// the standalone module (in that order; the standalone one runs here with activeOnMobile), a panel with a
// button and a card side by side, and a field apart from them.
class UiPlayerLoopTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        for (dorvan::Class* klass : {uitest::Recorder::StaticClass(), AreaRaycaster::StaticClass(), UI::EventSystem::StaticClass(),
                                     UI::StandaloneInputModule::StaticClass(), UI::TouchInputModule::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UI::EventSystem::SetCurrent(nullptr);
        uitest::Heard().clear();
        UsesSelectedTick() = false;
        uitest::Recorder::Hook() = &AddEventDetail;
        // The scene's first frames, which the time manager does not count at their full length.
        Frame();
        Frame();
        BuildScene();
    }
    void TearDown() override
    {
        uitest::Recorder::Hook() = nullptr;
        UI::EventSystem::SetCurrent(nullptr);
        UI::RaycasterRegistry::Raycasters()->Clear();
        PlayerFrameTest::TearDown();
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&uitest::Recorder::StaticClass, &AreaRaycaster::StaticClass});
    }

    VornaEngine::GameObject* Make(const char* name, VornaEngine::GameObject* parent = nullptr)
    {
        auto* made = VornaEngine::GameObject::New(dorvan::NewStringUtf8(name));
        if (parent != nullptr)
            made->GetTransform()->SetParent(parent->GetTransform(), false);
        made->AddComponent(VornaEngine::TypeOf<uitest::Recorder>());
        return made;
    }
    template<class T>
    T* Attach(VornaEngine::GameObject* object)
    {
        return dorvan::Cast<T>(object->AddComponent(VornaEngine::TypeOf<T>()));
    }

    void BuildScene()
    {
        VornaEngine::GameObject* events = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Events"));
        m_System = Attach<UI::EventSystem>(events);
        m_Touch = Attach<UI::TouchInputModule>(events);
        m_Standalone = Attach<UI::StandaloneInputModule>(events);
        m_Standalone->set_activeOnMobile(true);
        VornaEngine::GameObject* panel = Make("Panel");
        m_Button = Make("Button", panel);
        VornaEngine::GameObject* card = Make("Card", panel);
        VornaEngine::GameObject* field = Make("Field");
        m_System->set_initialSelection(m_Button);
        auto* raycaster = Attach<AreaRaycaster>(VornaEngine::GameObject::New(dorvan::NewStringUtf8("Eyes")));
        // Points (x, y from the top) to pixels: (2x, 960 - 2y).
        raycaster->Add(m_Button, VornaEngine::Rect(100, 600, 200, 200));  // points x 50..150, y 80..180
        raycaster->Add(card, VornaEngine::Rect(300, 600, 200, 200));      // points x 150..250, y 80..180
        raycaster->Add(field, VornaEngine::Rect(100, 100, 200, 200));     // points x 50..150, y 380..430
        uitest::Heard().clear();
    }

    UI::EventSystem* m_System = nullptr;
    UI::TouchInputModule* m_Touch = nullptr;
    UI::StandaloneInputModule* m_Standalone = nullptr;
    VornaEngine::GameObject* m_Button = nullptr;
};


TEST_F(UiPlayerLoopTest, TouchesPressClickAndCountClicksOnTheScriptedClock)
{
    Frame();
    EXPECT_EQ(m_System->get_activeModule(), m_Touch) << "none wants activation: the first supported one";
    EXPECT_EQ(uitest::TakeHeard(), "");
    m_Host.TouchDown(1, 100, 150);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerEnter Button PointerEnter Panel PointerDown Button DragPrepare Button");
    m_Host.TouchUp(1);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerUp Button PointerClick Button x1 PointerExit Button")
        << "the exit goes up the hierarchy to the nearest object with exit receivers only";
    // A touch's record goes with the touch, so the next touch starts a new series.
    m_Host.TouchDown(2, 100, 150);
    m_Host.TouchUp(2);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerEnter Button PointerEnter Panel PointerDown Button DragPrepare Button");
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerUp Button PointerClick Button x1 PointerExit Button");
    EXPECT_FALSE(m_System->IsPointerOverUiObject(0)) << "the ended touch's record is gone";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(UiPlayerLoopTest, DragsStartAtTheThresholdAndDropOnTheObjectUnderThePointer)
{
    Frame();
    m_Host.TouchDown(1, 200, 150);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerEnter Card PointerEnter Panel PointerDown Card DragPrepare Card");
    m_Host.TouchMove(1, 202, 150);  // 4 pixels
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "") << "4 pixels: below the threshold of 5";
    EXPECT_TRUE(m_System->IsPointerOverUiObject(0)) << "the first touch is finger 0";
    m_Host.TouchMove(1, 202.5f, 150);  // 5 pixels from the press
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "DragBegin Card Drag Card");
    // Over the sibling: exit to the card and enter to the button, nothing to their parent.
    m_Host.TouchMove(1, 100, 150);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerExit Card PointerEnter Button Drag Card");
    // Over the field, apart from the panel: exit up to the top of the old chain, enter to the new one.
    m_Host.TouchMove(1, 100, 400);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerExit Button PointerExit Panel PointerEnter Field Drag Card");
    m_Host.TouchMove(1, 100, 150);
    Frame();
    uitest::TakeHeard();
    m_Host.TouchUp(1);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerUp Card Drop Button DragEnd Card PointerExit Button")
        << "released over another receiver: no click, the drop goes to the object under the pointer";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(UiPlayerLoopTest, KeysAndAxesDriveTheStandaloneModuleWhichGivesWayToTouchesAgain)
{
    Frame();
    ASSERT_EQ(m_System->get_activeModule(), m_Touch);
    m_Host.KeyDown(SDLK_RETURN);
    Frame();
    EXPECT_EQ(m_System->get_activeModule(), m_Standalone) << "a key down wants the standalone module";
    EXPECT_EQ(uitest::TakeHeard(), "Select Button") << "it selects the initial selection on activation";
    m_Host.KeyUp(SDLK_RETURN);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button");
    m_Host.KeyDown(SDLK_RETURN);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button Submit Button");
    m_Host.KeyUp(SDLK_RETURN);
    m_Host.KeyDown(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button Cancel Button");
    m_Host.KeyUp(SDLK_ESCAPE);
    Frame();
    uitest::TakeHeard();

    // A held direction moves at once, then again only once more than 0.1 s has passed: frames 0.03 s
    // apart give a move every fourth frame.
    m_Host.KeyDown(SDLK_RIGHT);
    std::string moves;
    for (int frame = 0; frame < 9; ++frame)
    {
        Frame(0.03);
        const std::string events = uitest::TakeHeard();
        if (events.find("Move Button right") != std::string::npos)
            moves += std::to_string(frame) + " ";
    }
    EXPECT_EQ(moves, "0 4 8 ");
    // Another direction pressed moves at once.
    m_Host.KeyUp(SDLK_RIGHT);
    m_Host.KeyDown(SDLK_LEFT);
    Frame(0.03);
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button Move Button left");
    m_Host.KeyUp(SDLK_LEFT);
    Frame();
    uitest::TakeHeard();

    // A touch takes the touch module back; the standalone module's end drops the selection.
    m_Host.TouchDown(1, 100, 400);
    Frame();
    EXPECT_EQ(m_System->get_activeModule(), m_Touch);
    EXPECT_EQ(uitest::TakeHeard(), "Deselect Button");
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerEnter Field PointerDown Field DragPrepare Field");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(UiPlayerLoopTest, ASelectionDestroyedWhileTheStandaloneModuleRestedGivesWayToTheInitialOne)
{
    Frame();
    ASSERT_EQ(m_System->get_activeModule(), m_Touch);
    VornaEngine::GameObject* gone = Make("Gone");
    m_System->SelectObject(gone);
    EXPECT_EQ(uitest::TakeHeard(), "Select Gone");
    VornaEngine::Object::DestroyImmediate(gone);
    m_Host.KeyDown(SDLK_RETURN);
    Frame();
    ASSERT_EQ(m_System->get_activeModule(), m_Standalone);
    EXPECT_EQ(m_System->get_selection(), m_Button);
    EXPECT_EQ(uitest::TakeHeard(), "Select Button");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(UiPlayerLoopTest, AUsedSelectedTickOrNavigationOffKeepsMoveSubmitAndCancelBack)
{
    m_Touch->SetEnabled(false);
    Frame();
    ASSERT_EQ(uitest::TakeHeard(), "Select Button");
    UsesSelectedTick() = true;
    m_Host.KeyDown(SDLK_RETURN);
    m_Host.KeyDown(SDLK_RIGHT);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button") << "the selected object used its tick";
    m_Host.KeyUp(SDLK_RETURN);
    m_Host.KeyUp(SDLK_RIGHT);
    Frame();
    uitest::TakeHeard();
    UsesSelectedTick() = false;
    m_System->set_navigationEventsOn(false);
    m_Host.KeyDown(SDLK_ESCAPE);
    m_Host.KeyDown(SDLK_LEFT);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button") << "navigation events off";
    m_Host.KeyUp(SDLK_ESCAPE);
    m_Host.KeyUp(SDLK_LEFT);
    m_Host.TouchDown(1, 100, 150);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button PointerDown Button DragPrepare Button PointerEnter Button PointerEnter Panel")
        << "the mouse still works; a press on the selected object keeps the selection";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(UiPlayerLoopTest, WithoutTheTouchModuleTouchesReachTheStandaloneModuleAsTheMouse)
{
    m_Touch->SetEnabled(false);
    Frame();
    ASSERT_EQ(m_System->get_activeModule(), m_Standalone);
    EXPECT_EQ(uitest::TakeHeard(), "Select Button");
    m_Host.TouchDown(1, 200, 150);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "UpdateSelected Button Deselect Button PointerDown Card DragPrepare Card PointerEnter Card "
                            "PointerEnter Panel")
        << "a press elsewhere drops the selection; the mouse enters after the press";
    m_Host.TouchUp(1);
    Frame();
    EXPECT_EQ(uitest::TakeHeard(), "PointerUp Card PointerClick Card x1") << "the mouse stays over the card";
    EXPECT_TRUE(m_System->IsPointerOverUiObject(-1));
    // The mouse record stays: presses on the same receiver 0.2 s apart continue the series, 0.3 s apart
    // start a new one (the press times are the unscaled times of the frames).
    const char* const expected[] = {"x2", "x3", "x1", "x2"};  // after the first press: x1
    const int gapFrames[] = {2, 2, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        for (int frame = 2; frame < gapFrames[i]; ++frame)
            Frame();
        m_Host.TouchDown(1, 200, 150);
        Frame();
        m_Host.TouchUp(1);
        Frame();
        const std::string events = uitest::TakeHeard();
        EXPECT_NE(events.find(std::string("PointerClick Card ") + expected[i]), std::string::npos) << i << ": " << events;
    }
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

}  // namespace uiplayer
