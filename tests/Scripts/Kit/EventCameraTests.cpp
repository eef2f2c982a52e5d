// The event camera driven by scripted touches and mouse buttons: hits found through widget colliders by
// widget depth, and the press, drag, drop and click machine's notifications, recorded in order.

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "tests/Scripts/Kit/EventCameraScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using kittest::EventCameraTest;
using kittest::EventRecorder;
using kittest::ScriptedTouches;
using Kiru::UICamera;
using Kiru::UIElement;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

using Events = std::vector<std::string>;

// Widget a covers 10 to 50 on both axes and b covers 80 to 120, so (35, 25) can only hit a.
TEST_F(EventCameraTest, TapPressesReleasesClicksAndSelectsTheWidgetUnderTheFinger)
{
    Button("a", 30, 30, 1, 40);
    Button("b", 100, 100, 1, 40);
    Frame();
    ASSERT_EQ(UICamera::eventCameras->Count(), 1);
    EXPECT_EQ(UICamera::GetPrimaryEventCamera(), events);
    // Asserted on its own, so that a failure to hit the collider shows here and not as an
    // unexplained empty log below.
    ASSERT_TRUE(UICamera::Raycast(Vector3(35, 25, 0)));
    Tap(35, 25);
    // The first frame of the tap gives the press and, at its end, the selection. The second gives
    // the release and the click.
    ASSERT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click"}));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::GetSelection()->GetName()), "a");
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 0) << "the touch is forgotten at its release";

    // Nothing under the finger: no notification.
    EventRecorder::Log().clear();
    // At x = 64 the finger is right of a and left of b, so the loss of a's selection is all that
    // the recorders can see.
    Tap(64, 110);
    EXPECT_EQ(Recorded(), (Events{"a:deselect"})) << "a press on nothing selects nothing";
}

// A touch first seen in its Ended phase goes through press and release within one frame. The
// release applies the selection at once, so the select stands before the click here and not at the
// frame's end as in a two-frame tap.
TEST_F(EventCameraTest, OneFrameTapStaysSelected)
{
    Button("a", 50, 50, 1);
    Frame();
    Touch(0, 50, 50, VornaEngine::TouchPhase::Ended);
    Frame();
    // One more frame without touches shows that no leftover selection request repeats or undoes
    // the selection.
    Frame();
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:release", "a:select", "a:click"}));
    ASSERT_NE(UICamera::GetSelection(), nullptr);
    EXPECT_EQ(dorvan::ToUtf8(UICamera::GetSelection()->GetName()), "a");
}

TEST_F(EventCameraTest, TopmostWidgetByDepthTakesTheTouchAndAClippedOneIsSkipped)
{
    // Both widgets cover the same 60 px square, which leaves depth as the only thing to choose by.
    Button("low", 64, 64, 1);
    Button("high", 64, 64, 5);
    Frame();
    EXPECT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "high");

    // A panel clipping to a small square around (40, 40) hides its widget outside the square.
    GameObject* clipHolder = Make("clip", root);
    Kiru::UIPanel* clip = Attach<Kiru::UIPanel>(clipHolder);
    clip->SetClipping(Kiru::UIPanel::Soft);
    // Panel-local (-44, -44) is screen (20, 20), because the root's origin is the screen centre
    // (64, 64). The last raycast below goes to that point, while the centre lies far outside the
    // region.
    clip->SetBaseClipRegion(VornaEngine::Vector4(-44, -44, 20, 20));
    GameObject* hidden = Make("hidden", clipHolder);
    UIElement* w = Attach<UIElement>(hidden);
    // At 100 px around the centre it spans 14 to 114 and so covers both raycast points. Its depth
    // of 50 beats high's 5, which means only the clipping can keep it from being hit at (64, 64).
    w->SetDimensions(100, 100);
    w->SetDepth(50);
    Kiru::KiruTools::AddWidgetCollider(hidden);
    Frame();
    EXPECT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "high") << "clipped away at the centre";
    EXPECT_TRUE(UICamera::Raycast(Vector3(20, 20, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "hidden") << "shown inside its clip";
}

// A touch may move 40 px and still click; at 41 px it becomes a drag and the click is lost. The
// widget spans x from 4 to 124, so the finger stays on it from 10 to 51 and only the distance
// decides.
TEST_F(EventCameraTest, TouchThresholdsDecideDragAndClick)
{
    struct Case
    {
        float move;
        Events expected;
    };
    // The rows depend on their order: a is still selected from the first when the second presses
    // it, which is why the second lists no select. In the over and out entries the name in front
    // is the object notified and the one behind is the object dragged.
    const Case cases[] = {
        {40, {"a:press", "a:select", "a:release", "a:click"}},
        {41, {"a:press", "a:dragstart", "a:over:a", "a:dragmove", "a:out:a", "a:dragend", "a:release"}},
    };
    Button("a", 64, 64, 1, 120);
    Frame();
    for (const Case& c : cases)
    {
        EventRecorder::Log().clear();
        Touch(0, 10, 64, VornaEngine::TouchPhase::Began);
        Frame();
        Touch(0, 10 + c.move, 64, VornaEngine::TouchPhase::Moved);
        Frame();
        Touch(0, 10 + c.move, 64, VornaEngine::TouchPhase::Ended);
        Frame();
        EXPECT_EQ(Recorded(), c.expected) << "moved " << c.move;
        // Waits out the double-click window, so that one row's click cannot pair with the next
        // row's.
        RunFrame(1.0);
    }
}

TEST_F(EventCameraTest, DoubleTapWithinTheWindowAndDropFromOneWidgetOntoAnother)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    Tap(30, 64);
    // The second tap begins 0.04 s after the first and carries a tap count of 2. It adds no
    // select, since a already has the selection, and the double click follows the ordinary click.
    Tap(30, 64, 2);
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click", "a:press", "a:release", "a:click", "a:double"}));

    EventRecorder::Log().clear();
    // Leaves the double-click window before the drag begins.
    RunFrame(1.0);
    Touch(3, 30, 64, VornaEngine::TouchPhase::Began);
    Frame();
    // Widget a spans x from 5 to 55 and b from 75 to 125, so this single move starts the drag,
    // leaves a and enters b. All of the over, out and dragmove entries up to b:over:a and
    // a:dragmove come from this one frame.
    Touch(3, 100, 64, VornaEngine::TouchPhase::Moved);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    // The drop reaches b after a's release, with a as its argument. No click follows, and the
    // selection stays on a, so neither widget reports a change of it.
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:dragstart", "a:over:a", "a:out:a", "b:over:a", "a:dragmove", "b:out:a",
                          "a:dragend", "a:release", "b:dropped:a"}));
}

TEST_F(EventCameraTest, TwoFingersAreTrackedApartAndAPauseReleasesEveryPressWithoutAClick)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    // Both presses fall in one frame. Selection is settled once at the frame's end, so a is
    // pressed without being selected.
    Touch(1, 30, 64, VornaEngine::TouchPhase::Began);
    Touch(2, 100, 64, VornaEngine::TouchPhase::Began);
    Frame();
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 2);
    EXPECT_EQ(Recorded(), (Events{"a:press", "b:press", "b:select"})) << "the later press wins the frame's selection";
    // A third finger lands where nothing is, with no fallback target: it holds nothing.
    UICamera::fallbackTarget = nullptr;
    // Frame empties the touch list, so a finger that stays down has to be scripted again for every
    // frame.
    Touch(1, 30, 64, VornaEngine::TouchPhase::Stationary);
    Touch(2, 100, 64, VornaEngine::TouchPhase::Stationary);
    Touch(3, 300, 10, VornaEngine::TouchPhase::Began);
    Frame();
    ASSERT_EQ(UICamera::GetTouchSourceCount(), 3);

    EventRecorder::Log().clear();
    events->OnApplicationPause(true);
    // No click; each release selects its target at once, telling the old selection first (the press on
    // nothing took the selection away at the end of its frame). Only the fingers that held something are
    // forgotten.
    EXPECT_EQ(Recorded(), (Events{"a:release", "a:select", "b:release", "a:deselect", "b:select"}));
    // The source left over is finger 3, which was pressing nothing.
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 1);

    // The resume message releases what is held as well.
    Touch(1, 30, 64, VornaEngine::TouchPhase::Began);
    Frame();
    Touch(1, 30, 64, VornaEngine::TouchPhase::Stationary);
    Frame();
    EventRecorder::Log().clear();
    events->OnApplicationPause(false);
    EXPECT_EQ(Recorded(), (Events{"a:release"}));
}

// Widget a covers 10 to 50 and b covers 80 to 120 on both axes. The point (30, 100) shares a's
// columns and b's rows, so it lies on neither.
TEST_F(EventCameraTest, MouseHoversPressesReleasesAndClicksTheWidgetUnderThePointer)
{
    Button("a", 30, 30, 1, 40);
    Button("b", 100, 100, 1, 40);
    Frame();
    MouseFrame(30, 100, false);
    EXPECT_EQ(Recorded(), Events{}) << "nothing under the pointer";
    MouseFrame(32, 28, false);
    EXPECT_EQ(Recorded(), (Events{"a:hover"}));
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeMouse);
    MouseFrame(32, 28, true);
    // A move of 2 px stays within the mouse click distance, so the release below still clicks.
    MouseFrame(34, 28, true);
    MouseFrame(34, 28, false);
    // A mouse release hovers its target again before the click.
    EXPECT_EQ(Recorded(), (Events{"a:hover", "a:press", "a:select", "a:release", "a:hover", "a:click"}));

    // Bottom-left origin: (100, 100) is b at the top right, and leaving a hovers it off first.
    EventRecorder::Log().clear();
    MouseFrame(100, 100, false);
    EXPECT_EQ(Recorded(), (Events{"a:unhover", "b:hover"}));

    // A press dragged off past the mouse click distance ends in no click.
    EventRecorder::Log().clear();
    RunFrame(1.0);
    MouseFrame(100, 100, true);
    // The pointer has moved 11 px but is still inside b, whose lower edge is at 80. The click is
    // lost because of the distance and not because the pointer left the widget.
    MouseFrame(100, 89, true);
    MouseFrame(100, 89, false);
    // Only the first entry and two counts are checked, which leaves the drag notifications in
    // between open.
    const Events got = Recorded();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "b:press");
    EXPECT_EQ(std::count(got.begin(), got.end(), "b:click"), 0) << "moved 11 px";
    EXPECT_EQ(std::count(got.begin(), got.end(), "b:release"), 1);

    // A tap takes the scheme to touch; a widget then appearing under the resting mouse is still hovered, since an
    // idle mouse is raycast again every 0.02 s.
    MouseFrame(64, 64, false);
    Tap(30, 30);
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeTouch);
    EventRecorder::Log().clear();
    Button("c", 64, 64, 1, 20);
    // Two frames of 0.02 s let the interval between idle raycasts run out at least once.
    MouseFrame(64, 64, false);
    MouseFrame(64, 64, false);
    EXPECT_EQ(Recorded(), (Events{"a:unhover", "c:hover"})) << "the tap's release left a as the hovered object";
}

// The button and the recorder sit on the same object and receive the same notifications, so the
// button's state can be checked between the press and the release.
TEST_F(EventCameraTest, AButtonUnderATapIsPressedThenReleasedAndRunsItsClick)
{
    UIElement* widget = Button("a", 64, 64, 1, 40);
    Kiru::UIButton* button = Attach<Kiru::UIButton>(widget->GetGameObject());
    Frame();
    Touch(0, 64, 64, VornaEngine::TouchPhase::Began);
    Frame();
    EXPECT_EQ(button->GetState(), Kiru::UITintButton::Pressed);
    Touch(0, 64, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    EXPECT_EQ(button->GetState(), Kiru::UITintButton::Normal) << "a touch release under the touch scheme";
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click"}));
}

// The finger rests at (10, 10), outside the widget's 44 to 84, while the mouse works on it. The
// hover after the release marks the sequence as the mouse's; a touch would not send it.
TEST_F(EventCameraTest, WithoutTouchTheMouseIsReadEvenWhileFingersAreDown)
{
    Button("a", 64, 64, 1, 40);
    events->acceptTouch = false;
    Frame();
    Touch(0, 10, 10, VornaEngine::TouchPhase::Began);
    // MouseFrame does not empty the touch list, so the Began touch is still there when the Ended
    // one is added, and the list has to be cleared by hand afterwards.
    MouseFrame(64, 64, true);
    Touch(0, 10, 10, VornaEngine::TouchPhase::Ended);
    MouseFrame(64, 64, false);
    ScriptedTouches().clear();
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:hover", "a:click"}));
}

// Keys and axes as a game would feed them through the replaceable queries.
struct ScriptedKeys
{
    // Key codes that went down, went up or are held in the current frame. The three lists are
    // independent: a key in down does not also count as held.
    std::vector<int32_t> down, up, held;
    std::map<std::string, float> axes;
};

// A static object behind a function, because the queries below are plain functions bound as
// delegates and have no fixture to read from. It outlives each test, so SetUp replaces it.
ScriptedKeys& Keys()
{
    static ScriptedKeys keys;
    return keys;
}

bool ScriptedKeyDown(int32_t key)
{
    return std::count(Keys().down.begin(), Keys().down.end(), key) > 0;
}

bool ScriptedKeyUp(int32_t key)
{
    return std::count(Keys().up.begin(), Keys().up.end(), key) > 0;
}

bool ScriptedKeyHeld(int32_t key)
{
    return std::count(Keys().held.begin(), Keys().held.end(), key) > 0;
}

float ScriptedAxis(dorvan::String* name)
{
    // An axis that no test has set reads as 0, the rest position, and looking it up adds no entry
    // to the map.
    auto found = Keys().axes.find(dorvan::ToUtf8(name));
    return found == Keys().axes.end() ? 0.0f : found->second;
}

// A null object is written as "-". This does occur: the first press runs the release delegate with
// no earlier target.
std::string DelegateName(GameObject* o)
{
    return o == nullptr ? "-" : dorvan::ToUtf8(o->GetName());
}

// The delegates write "delegate <event> <target>" into the recorder's log, so the order against the
// notifications shows.
void OnClickFirst(GameObject* o) { EventRecorder::Log().push_back("delegate click " + DelegateName(o)); }
void OnClickSecond(GameObject* o) { EventRecorder::Log().push_back("delegate click again " + DelegateName(o)); }
void OnPressDelegate(GameObject* o, bool down) { EventRecorder::Log().push_back(std::string("delegate ") + (down ? "press " : "release ") + DelegateName(o)); }
// Logs the text-input flag as it stands while the delegate runs, and only for the object gaining
// the selection, so that the moment of the flag's change can be tested.
void OnSelectSeesTextInput(GameObject*, bool on)
{
    if (on)
        EventRecorder::Log().push_back(std::string("text input ") + (UICamera::textInputFocused ? "true" : "false"));
}
void OnSelectDelegate(GameObject* o, bool on) { EventRecorder::Log().push_back(std::string("delegate ") + (on ? "select " : "deselect ") + DelegateName(o)); }
void OnDragStartDelegate(GameObject* o) { EventRecorder::Log().push_back("delegate dragstart " + DelegateName(o)); }
void OnDragOverDelegate(GameObject* o, GameObject* d) { EventRecorder::Log().push_back("delegate over " + DelegateName(o) + " " + DelegateName(d)); }
void OnDragOutDelegate(GameObject* o, GameObject* d) { EventRecorder::Log().push_back("delegate out " + DelegateName(o) + " " + DelegateName(d)); }
void OnDragMoveDelegate(GameObject* o, Vector2) { EventRecorder::Log().push_back("delegate dragmove " + DelegateName(o)); }
void OnDragEndDelegate(GameObject* o) { EventRecorder::Log().push_back("delegate dragend " + DelegateName(o)); }
void OnDroppedDelegate(GameObject* o, GameObject* d) { EventRecorder::Log().push_back("delegate dropped " + DelegateName(o) + " " + DelegateName(d)); }
void OnKeyDelegate(GameObject* o, int32_t key) { EventRecorder::Log().push_back("delegate key " + DelegateName(o) + " " + std::to_string(key)); }
void OnScrollDelegate(GameObject* o, float) { EventRecorder::Log().push_back("delegate scroll " + DelegateName(o)); }
void OnTooltipDelegate(GameObject* o, bool on) { EventRecorder::Log().push_back(std::string("delegate ") + (on ? "tooltip " : "untooltip ") + DelegateName(o)); }
// Counted and not logged: the delegate runs at each mouse poll and would bury the notifications
// whose order is compared.
int& MouseMoves()
{
    static int moves = 0;
    return moves;
}
void OnMouseMovedDelegate(Vector2) { ++MouseMoves(); }
// Kept out of the log for the same reason, as this delegate runs once per frame.
int& ExtraInputs()
{
    static int calls = 0;
    return calls;
}
void OnExtraInputDelegate() { ++ExtraInputs(); }
void OnScreenSizeDelegate() { EventRecorder::Log().push_back("delegate resized"); }

class EventCameraInputTest : public EventCameraTest
{
protected:
    // The scripted input is emptied before the base SetUp, which already runs frames. The rest
    // comes after it, since the base resets the camera's shared state and switches tooltips off.
    void SetUp() override
    {
        Keys() = ScriptedKeys{};
        MouseMoves() = 0;
        ExtraInputs() = 0;
        EventCameraTest::SetUp();
        UICamera::tooltipsEnabled = true;
        UICamera::keyDownQuery = UICamera::KeyQuery::Bind<&ScriptedKeyDown>();
        UICamera::keyUpQuery = UICamera::KeyQuery::Bind<&ScriptedKeyUp>();
        UICamera::keyHeldQuery = UICamera::KeyQuery::Bind<&ScriptedKeyHeld>();
        UICamera::axisQuery = UICamera::AxisQuery::Bind<&ScriptedAxis>();
    }
    // One frame with these keys going down (and the axes as set), then none.
    void KeyFrame(std::vector<int32_t> down, std::vector<int32_t> up = {})
    {
        Keys().down = std::move(down);
        Keys().up = std::move(up);
        Frame();
        // Only the key edges end with the frame. Axes and held keys stay as set until the test
        // changes them.
        Keys().down.clear();
        Keys().up.clear();
    }
    // A tap that leaves the widget selected, and a clean log.
    void SelectByTap(float x, float y)
    {
        Tap(x, y);
        // A further frame after the tap, so that anything still sent then is logged before the log
        // is cleared.
        Frame();
        EventRecorder::Log().clear();
    }
};

TEST_F(EventCameraInputTest, DelegatesRunInSubscriptionOrderJustBeforeTheirNotifications)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    // Combine keeps the order of its operands, which the two click lines in the expected log
    // confirm.
    UICamera::onClick = dorvan::Combine(UICamera::TargetEvent::Bind<&OnClickFirst>(), UICamera::TargetEvent::Bind<&OnClickSecond>());
    UICamera::onPressChange = UICamera::TargetFlagEvent::Bind<&OnPressDelegate>();
    UICamera::onSelectChange = UICamera::TargetFlagEvent::Bind<&OnSelectDelegate>();
    UICamera::onDragStart = UICamera::TargetEvent::Bind<&OnDragStartDelegate>();
    UICamera::onDragOver = UICamera::TargetPairEvent::Bind<&OnDragOverDelegate>();
    UICamera::onDragOut = UICamera::TargetPairEvent::Bind<&OnDragOutDelegate>();
    UICamera::onDragMove = UICamera::TargetVectorEvent::Bind<&OnDragMoveDelegate>();
    UICamera::onDragEnd = UICamera::TargetEvent::Bind<&OnDragEndDelegate>();
    UICamera::onDropped = UICamera::TargetPairEvent::Bind<&OnDroppedDelegate>();
    UICamera::onExtraInput = UICamera::PlainEvent::Bind<&OnExtraInputDelegate>();
    UICamera::onMouseMoved = UICamera::MoveEvent::Bind<&OnMouseMovedDelegate>();

    Tap(30, 64);
    // The release half of a press runs its delegate with no earlier target; the end-of-frame selection tells
    // the (empty) old selection's delegate first.
    EXPECT_EQ(Recorded(), (Events{"delegate release -", "delegate press a", "a:press", "delegate deselect -", "delegate select a",
                                  "a:select", "delegate release a", "a:release", "delegate click a",
                                  "delegate click again a", "a:click"}));
    // A tap is two frames, and the frame before it ran while the delegate was not yet bound.
    EXPECT_EQ(ExtraInputs(), 2) << "once per frame of the primary camera";
    EXPECT_EQ(MouseMoves(), 0) << "the mouse is not polled while a finger is down";
    Frame();
    EXPECT_EQ(MouseMoves(), 1) << "every mouse poll, even without movement";

    // A drop from a onto b: the drag-over delegate gets the object just left, the notification the one under the finger.
    EventRecorder::Log().clear();
    Touch(3, 30, 64, VornaEngine::TouchPhase::Began);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Moved);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    // Widget a is still selected from the tap, so this press adds no selection entries. In
    // "delegate over a a" followed by "b:over:a" the delegate names the object just left, while
    // the notification goes to the one now under the finger.
    EXPECT_EQ(Recorded(), (Events{"delegate release -", "delegate press a", "a:press", "delegate dragstart a", "a:dragstart",
                                  "delegate over a a", "a:over:a", "delegate out a a", "a:out:a", "delegate over a a", "b:over:a",
                                  "delegate dragmove a", "a:dragmove", "delegate out b a", "b:out:a", "delegate dragend a",
                                  "a:dragend", "delegate release a", "a:release", "delegate dropped b a", "b:dropped:a"}));
}

// Each row wakes a new camera under another platform number and compares the four accept flags
// that Awake leaves behind.
TEST_F(EventCameraInputTest, ThePlatformDecidesWhichInputsAWakingCameraAccepts)
{
    struct Case
    {
        int32_t platform;
        bool mouse, touch, keyboard, controller;
    };
    const Case cases[] = {
        {8, true, true, false, false},    // the phone: touch only (the mouse setting is kept)
        {11, true, true, true, true},     // other touch platforms turn touch on
        {9, false, false, false, true},   // consoles: the controller only
        {2, true, false, true, true},     // a desktop keeps the settings
    };
    for (const Case& c : cases)
    {
        UICamera::s_PlatformOverride = c.platform;
        GameObject* eye = Make("other eye");
        eye->AddComponent<VornaEngine::Camera>();
        // Added without Attach, so that acceptTouch can be switched off before Awake is called by
        // hand. Only then does a true value afterwards show that the platform turned it on.
        UICamera* other = eye->AddComponent<UICamera>();
        ASSERT_NE(other, nullptr);
        other->acceptTouch = false;
        other->Awake();
        EXPECT_EQ(other->acceptMouse, c.mouse) << c.platform;
        EXPECT_EQ(other->acceptTouch, c.touch || c.platform == 8 || c.platform == 11) << c.platform;
        EXPECT_EQ(other->acceptKeyboard, c.keyboard) << c.platform;
        EXPECT_EQ(other->acceptController, c.controller) << c.platform;
        // Disabled at the end of its row, so that it does not go on as an event camera beside
        // those of the later rows.
        other->SetEnabled(false);
    }
    UICamera::s_PlatformOverride = 8;
}

TEST_F(EventCameraInputTest, KeysNavigateSubmitAndCancelThroughTheSelection)
{
    // A desktop camera: keys and the controller are read.
    events->acceptKeyboard = true;
    events->acceptController = true;
    Button("a", 64, 64, 1, 60);
    Frame();
    KeyFrame({UICamera::kKeyDown});
    EXPECT_EQ(Recorded(), Events{}) << "no selection, no key handling";

    SelectByTap(64, 64);
    UICamera::onKeyPressed = UICamera::TargetKeyEvent::Bind<&OnKeyDelegate>();
    // The keys of one row go down together in a single frame.
    struct Case
    {
        std::vector<int32_t> down;
        Events expected;
    };
    // W, A and S arrive as the arrow codes 273, 276 and 274, so a receiver handles only arrows.
    // With A and S in one frame the vertical key is sent first, although A is listed first. The
    // cancel row has to stay last, because it takes away the selection that the other rows need.
    const Case cases[] = {
        {{UICamera::kKeyDown}, {"delegate key a 274", "a:key:274"}},
        {{UICamera::kKeyW}, {"delegate key a 273", "a:key:273"}},
        {{UICamera::kKeyA, UICamera::kKeyS}, {"delegate key a 274", "a:key:274", "delegate key a 276", "a:key:276"}},
        {{UICamera::kKeyTab}, {"delegate key a 9", "a:key:9"}},
        // The second cancel key also reaches the selection as Escape; with the mouse accepted it clears the selection.
        {{UICamera::kKeyJoystickButton1}, {"delegate key a 27", "a:key:27", "a:deselect"}},
    };
    for (const Case& c : cases)
    {
        EventRecorder::Log().clear();
        KeyFrame(c.down);
        EXPECT_EQ(Recorded(), c.expected) << c.down.front();
    }
    EXPECT_EQ(UICamera::GetSelection(), nullptr);
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeController);

    // Submit presses and clicks the selection through the controller source.
    SelectByTap(64, 64);
    UICamera::onKeyPressed = nullptr;
    // Only the key's down edge is sent in this frame. The press therefore stays open, with one
    // pressed source, until the up edge below brings the release and the click.
    KeyFrame({UICamera::kKeyReturn});
    EXPECT_TRUE(UICamera::IsPressTarget(UICamera::GetSelection()));
    EXPECT_EQ(UICamera::GetPressedSourceCount(), 1);
    KeyFrame({}, {UICamera::kKeyReturn});
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:release", "a:click"}));
    EXPECT_EQ(UICamera::GetPressedSourceCount(), 0);
    EXPECT_TRUE(UICamera::IsFocusTarget(UICamera::GetSelection())) << "the controller scheme focuses the selection";

    // An input field takes W, A, S and D as text: only the arrows navigate.
    EventRecorder::Log().clear();
    // Set by hand in place of a real input field. W and D then log nothing, and the left arrow
    // alone arrives, as 276.
    UICamera::textInputFocused = true;
    KeyFrame({UICamera::kKeyW, UICamera::kKeyD});
    KeyFrame({UICamera::kKeyLeft});
    EXPECT_EQ(Recorded(), (Events{"a:key:276"}));
}

// A held axis sends its key at once and again when a quarter of a second has passed. With frames
// of 0.02 s that takes 13 frames, 0.26 s, so 30 frames hold three sends.
TEST_F(EventCameraInputTest, AHeldAxisRepeatsEveryQuarterSecondAndTheVerticalWins)
{
    events->acceptController = true;
    Button("a", 64, 64, 1, 60);
    Frame();
    SelectByTap(64, 64);
    // Vertical -1 means the down key, 274, and horizontal 1 would mean the right key, 275. The
    // vertical axis is looked at first and uses up the shared repeat time, so the horizontal one
    // gets no turn.
    Keys().axes = {{"Vertical", -1.0f}, {"Horizontal", 1.0f}};
    for (int i = 0; i < 30; ++i)
        RunFrame(0.02);  // 0.6 s
    const Events got = Recorded();
    EXPECT_EQ(std::count(got.begin(), got.end(), "a:key:274"), 3) << "at 0, 0.26 and 0.52 s";
    EXPECT_EQ(std::count(got.begin(), got.end(), "a:key:275"), 0) << "one repeat time serves both axes";

    EventRecorder::Log().clear();
    // A value of 0.75 must still count as rest. The 20 frames last 0.4 s, longer than one repeat
    // interval, so a live axis would have sent a key by then.
    Keys().axes = {{"Vertical", 0.75f}};
    for (int i = 0; i < 20; ++i)
        RunFrame(0.02);
    const Events still = Recorded();
    // Counts key notifications of any code, so a wrong direction would be noticed too.
    EXPECT_EQ(std::count_if(still.begin(), still.end(), [](const std::string& e) { return e.find(":key:") != std::string::npos; }), 0)
        << "inside the dead zone";
}

TEST_F(EventCameraInputTest, TheWheelScrollsTheHoveredObjectAndARestingMouseShowsItsTooltip)
{
    Button("a", 30, 30, 1, 40);
    Button("b", 100, 100, 1, 40);
    Frame();
    UICamera::onScrolled = UICamera::TargetFloatEvent::Bind<&OnScrollDelegate>();
    UICamera::onTooltipChange = UICamera::TargetFlagEvent::Bind<&OnTooltipDelegate>();
    MouseFrame(30, 30, false);
    // The recorder keeps the first four characters of the number's text, so 0.5 is logged as 0.50.
    Keys().axes = {{"Mouse ScrollWheel", 0.5f}};
    MouseFrame(30, 30, false);
    // An axis keeps its value until changed, so without this the wheel would go on scrolling in
    // the frames that follow.
    Keys().axes.clear();
    EXPECT_EQ(Recorded(), (Events{"a:hover", "delegate scroll a", "a:scroll:0.50"}));

    // Resting for the tooltip wait (1 s) shows the tooltip; leaving hides it before the hover moves on.
    EventRecorder::Log().clear();
    // 45 frames of 0.02 s make 0.9 s, just short of the wait; the 10 after them pass 1 s, and the
    // tooltip is sent only once.
    for (int i = 0; i < 45; ++i)
        MouseFrame(30, 30, false);
    EXPECT_EQ(Recorded(), Events{}) << "0.9 s";
    for (int i = 0; i < 10; ++i)
        MouseFrame(30, 30, false);
    EXPECT_EQ(Recorded(), (Events{"delegate tooltip a", "a:tooltip"}));
    EXPECT_EQ(events->tooltipTarget, UICamera::mouseHoverTarget);
    EventRecorder::Log().clear();
    MouseFrame(100, 100, false);
    EXPECT_EQ(Recorded(), (Events{"delegate untooltip a", "a:untooltip", "a:unhover", "b:hover"}));

    // Holding shift shows it at once; a press hides it.
    EventRecorder::Log().clear();
    // Shift is held for a single frame, the one in which the pointer rests on b without a press.
    Keys().held = {UICamera::kKeyLeftShift};
    MouseFrame(100, 100, false);
    Keys().held.clear();
    MouseFrame(100, 100, true);
    const Events shown = Recorded();
    // Guards the range below, which reads the first three entries and would otherwise run past the
    // end of a shorter log.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(Events(shown.begin(), shown.begin() + 3), (Events{"delegate tooltip b", "b:tooltip", "delegate untooltip b"}));

    // With tooltips off nothing shows.
    MouseFrame(100, 100, false);
    EventRecorder::Log().clear();
    UICamera::tooltipsEnabled = false;
    for (int i = 0; i < 60; ++i)
        MouseFrame(100, 100, false);
    const Events off = Recorded();
    EXPECT_EQ(std::count(off.begin(), off.end(), "b:tooltip"), 0);
}

TEST_F(EventCameraInputTest, AScreenResizeIsReportedOnceToEveryRootThenTheDelegate)
{
    GameObject* top = Make("top");
    Attach<Kiru::UIRootScaler>(top);
    // The recorder sits on a child of the root and not on the root itself, so its entry shows that
    // the report travels down the hierarchy.
    GameObject* child = Make("child", top);
    Attach<EventRecorder>(child);
    Frame();
    UICamera::onScreenSizeChanged = UICamera::PlainEvent::Bind<&OnScreenSizeDelegate>();
    EventRecorder::Log().clear();
    GetScreenManager()->SetScreenSize(128, 96);
    Frame();
    // The second frame at the new size must add nothing, which is what makes the report a single
    // one.
    Frame();
    EXPECT_EQ(Recorded(), (Events{"child:resized", "delegate resized"}));
}

TEST_F(EventCameraInputTest, StartPicksTheFallbackTargetAndTurnsOffTheEnginesPointerEvents)
{
    EXPECT_EQ(dorvan::ToUtf8(UICamera::fallbackTarget->GetName()), "eye") << "a camera without a parent falls back on itself";
    EXPECT_EQ(camera->GetEventMask(), 0);
    EXPECT_EQ(camera->GetTransparencySortMode(), 2) << "widgets sort orthographically";

    // A camera under a root: the root is the fallback, found by the first camera to start.
    UICamera::fallbackTarget = nullptr;
    GameObject* top = Make("top");
    Attach<Kiru::UIRootScaler>(top);
    GameObject* eye = Make("second eye", top);
    VornaEngine::Camera* second = eye->AddComponent<VornaEngine::Camera>();
    // Below the first camera's depth, so the new one sorts behind it and does not become primary.
    second->SetDepth(-1.0f);
    UICamera* secondEvents = Attach<UICamera>(eye);
    secondEvents->hitMode = UICamera::kWorld3D;
    Frame();
    ASSERT_NE(UICamera::fallbackTarget, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(UICamera::fallbackTarget->GetName()), "top");
    EXPECT_EQ(second->GetEventMask(), 0);
    EXPECT_EQ(UICamera::GetPrimaryEventCamera(), events) << "the deeper camera stays primary";
    EXPECT_EQ(UICamera::FindCameraForLayer(0), events);
    EXPECT_FALSE(secondEvents->GetIsPrimary());

    // Over the interface: a target under a root that is not the fallback.
    GameObject* panelled = Make("on the root", top);
    // Asking for an unknown finger creates its source, which lets the test set the target without
    // any touch. It is removed again below, so that the invented finger does not stay in the list.
    UICamera::InputSource* source = UICamera::GetTouchSource(7);
    source->currentTarget = panelled;
    EXPECT_TRUE(source->GetIsOverInterface());
    source->currentTarget = top;
    EXPECT_FALSE(source->GetIsOverInterface()) << "the fallback target is not the interface";
    source->currentTarget = Make("loose");
    EXPECT_FALSE(source->GetIsOverInterface());
    UICamera::RemoveTouchSource(7);
    EXPECT_EQ(UICamera::GetTouchSource(-2), UICamera::GetMouseSource(1)) << "negative ids are mouse buttons";

    // A depth changed after the camera was enabled counts from the next enable on, which sorts the
    // cameras again.
    second->SetDepth(5.0f);
    EXPECT_EQ(UICamera::GetPrimaryEventCamera(), events);
    GameObject* third = Make("third eye", top);
    third->AddComponent<VornaEngine::Camera>()->SetDepth(-2.0f);
    // Enabling the third camera sorts the list by falling depth: the second at 5, then the
    // fixture's, then this one at -2 at index 2.
    UICamera* thirdEvents = Attach<UICamera>(third);
    Frame();
    EXPECT_EQ(UICamera::GetPrimaryEventCamera(), secondEvents);
    ASSERT_EQ(UICamera::eventCameras->Count(), 3);
    EXPECT_EQ(UICamera::eventCameras->Get(2), thirdEvents);
}

TEST_F(EventCameraInputTest, SelectionRequestsWaitForTheFrameEndAndTheLastObjectWins)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    ASSERT_TRUE(UICamera::Raycast(Vector3(30, 64, 0)));
    // The hit object is shared by all raycasts and the next one overwrites it, so a is copied out
    // before b is looked for.
    GameObject* a = UICamera::hitObject;
    ASSERT_TRUE(UICamera::Raycast(Vector3(100, 64, 0)));
    GameObject* b = UICamera::hitObject;
    // Two requests within one frame: the object comes from the last one, b, but the scheme from
    // the first.
    UICamera::ChangeSelection(a, UICamera::kSchemeController);
    UICamera::ChangeSelection(b, UICamera::kSchemeMouse);
    EXPECT_EQ(UICamera::GetSelection(), nullptr) << "not before the frame ends";
    Frame();
    EXPECT_EQ(UICamera::GetSelection(), b);
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeController) << "the first request's scheme";
    EXPECT_EQ(Recorded(), (Events{"b:select"}));
    UICamera::ChangeSelection(b, UICamera::kSchemeTouch);
    Frame();
    EXPECT_EQ(Recorded(), (Events{"b:select"})) << "the current selection again changes nothing";
    // SetSelection waits for the frame's end in the same way, and the old selection is told before
    // the new one. The log is not cleared in this test, so each expected list repeats the earlier
    // entries.
    UICamera::SetSelection(a);
    Frame();
    EXPECT_EQ(Recorded(), (Events{"b:select", "b:deselect", "a:select"}));

    // An object on a layer no event camera renders waits for a later request that finds a camera.
    camera->SetCullingMask(~(1 << 5));
    b->SetLayer(5);
    UICamera::ChangeSelection(b, UICamera::kSchemeTouch);
    Frame();
    EXPECT_EQ(UICamera::GetSelection(), a);
    b->SetLayer(0);
    // Putting b back on layer 0 is followed by a new request, which now finds a camera.
    UICamera::ChangeSelection(b, UICamera::kSchemeTouch);
    Frame();
    EXPECT_EQ(UICamera::GetSelection(), b);

    // The text-input flag follows whether the new selection carries an input field, already when the
    // selection's delegate runs, before the field itself hears of it.
    UICamera::onSelectChange = UICamera::TargetFlagEvent::Bind<&OnSelectSeesTextInput>();
    // Set to true beforehand, so that the "text input false" entry can only come from selecting a,
    // which has no input field.
    UICamera::textInputFocused = true;
    UICamera::SetSelection(a);
    Frame();
    Attach<Kiru::UIInput>(b);
    UICamera::SetSelection(b);
    Frame();
    EXPECT_EQ(Recorded(), (Events{"b:select", "b:deselect", "a:select", "a:deselect", "b:select", "b:deselect",
                                  "text input false", "a:select", "a:deselect", "text input true", "b:select"}));
}

TEST_F(EventCameraInputTest, WidgetsOnTwoDimensionalCollidersAreHitByDepthAndWorldObjectsByBody)
{
    // Builds the same kind of widget as the fixture's Button, but with a 2D box added before
    // AddWidgetCollider runs, so that the call finds a collider already on the object.
    auto flat = [&](const char* name, float x, float y, int32_t depth) {
        GameObject* object = Make(name, root);
        UIElement* widget = Attach<UIElement>(object);
        widget->SetDimensions(60, 60);
        widget->SetDepth(depth);
        object->GetTransform()->SetLocalPosition(Vector3(x - 64.0f, y - 64.0f, 0));
        object->AddComponent<VornaEngine::BoxCollider2D>();
        Kiru::KiruTools::AddWidgetCollider(object);
        Attach<EventRecorder>(object);
        return object;
    };
    events->hitMode = UICamera::kWidgets2D;
    flat("low", 64, 64, 1);
    // Shifted by 6 px, so low spans x from 34 to 94 and high from 40 to 100. They overlap at 64,
    // while x = 36 touches low alone.
    GameObject* high = flat("high", 70, 64, 5);
    Frame();
    ASSERT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "high");
    EXPECT_FLOAT_EQ(UICamera::lastHitPoint.z, 0.0f) << "the point on the plane z = 0";
    ASSERT_TRUE(UICamera::Raycast(Vector3(36, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "low") << "only the low one is there";
    EXPECT_FALSE(UICamera::Raycast(Vector3(5, 5, 0)));
    Tap(64, 64);
    EXPECT_EQ(Recorded(), (Events{"high:press", "high:select", "high:release", "high:click"}));

    // A hidden widget is skipped among several.
    high->GetComponent<UIElement>()->SetAlpha(0.0f);
    Frame();
    ASSERT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "low");

    // World objects: the first collider, reported as its body's object.
    events->hitMode = UICamera::kWorld2D;
    GameObject* body = Make("body");
    body->AddComponent<VornaEngine::Rigidbody2D>();
    // The collider is on the child and the rigidbody on its parent. The raycast meets the child's
    // box and must report the parent.
    GameObject* part = Make("part", body);
    VornaEngine::BoxCollider2D* box = part->AddComponent<VornaEngine::BoxCollider2D>();
    box->SetSize(Vector2(10, 10));
    // World (-50, -50) is screen (14, 14), the centre of the 10 px box.
    part->GetTransform()->SetPosition(Vector3(-50, -50, 0));
    Frame();
    ASSERT_TRUE(UICamera::Raycast(Vector3(14, 14, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "body");
}

TEST_F(EventCameraInputTest, TheViewportEdgeBelongsToTheCamera)
{
    // Spans 119 to 129 and so reaches past the 128 px screen. Both points lie on the widget, which
    // leaves the viewport test as the only difference between them.
    Button("corner", 124, 124, 1, 10);
    Frame();
    EXPECT_TRUE(UICamera::Raycast(Vector3(128, 128, 0))) << "viewport (1, 1) is inside";
    EXPECT_FALSE(UICamera::Raycast(Vector3(128.5f, 128, 0))) << "just outside";
    EXPECT_EQ(UICamera::raycastCamera, camera);
}

void RelayClicked(GameObject* o) { EventRecorder::Log().push_back("relay click " + DelegateName(o)); }
void RelayPressed(GameObject* o, bool down) { EventRecorder::Log().push_back(std::string("relay ") + (down ? "press " : "release ") + DelegateName(o)); }
void RelayDragged(GameObject* o, Vector2) { EventRecorder::Log().push_back("relay drag " + DelegateName(o)); }
void RelayDropped(GameObject* o, GameObject* d) { EventRecorder::Log().push_back("relay drop " + DelegateName(o) + " " + DelegateName(d)); }

// The relay passes the camera's notifications on to handlers set per object. In the expected log
// the recorder's line comes before the relay's each time; Button attached the recorder first.
TEST_F(EventCameraTest, AnEventRelayAnswersTheCamerasNotifications)
{
    GameObject* a = Button("a", 30, 64, 1, 50)->GetGameObject();
    GameObject* b = Button("b", 100, 64, 1, 50)->GetGameObject();
    Kiru::UIEventRelay* relayA = Kiru::UIEventRelay::Get(a);
    relayA->onClick = Kiru::UIEventRelay::GameObjectHandler::Bind<&RelayClicked>();
    relayA->onPress = Kiru::UIEventRelay::BoolHandler::Bind<&RelayPressed>();
    relayA->onDrag = Kiru::UIEventRelay::VectorHandler::Bind<&RelayDragged>();
    // No relay was attached to b before, so Get has to add one for this assignment to have a
    // target.
    Kiru::UIEventRelay::Get(b)->onDrop = Kiru::UIEventRelay::ObjectHandler::Bind<&RelayDropped>();
    Frame();
    Tap(30, 64);
    EXPECT_EQ(Recorded(), (Events{"a:press", "relay press a", "a:select", "a:release", "relay release a", "a:click", "relay click a"}));

    EventRecorder::Log().clear();
    RunFrame(1.0);
    Touch(3, 30, 64, VornaEngine::TouchPhase::Began);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Moved);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    const Events got = Recorded();
    // Counts alone are checked here, because the full order of a drag and drop is covered by the
    // tests above.
    EXPECT_EQ(std::count(got.begin(), got.end(), "relay drag a"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "relay drop b a"), 1);
}

}  // namespace
