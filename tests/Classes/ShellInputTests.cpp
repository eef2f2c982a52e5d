#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/SdlHost.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIFrameSteps.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputFrame.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/Runtime/Input/InputTestSupport.h"
#include "tests/support/SdlEventQueueTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A window of 320 x 480 points with the main view at 2 points per pixel (640 x 960 pixels) under a
// sibling view in front of its bottom quarter, and the shell's input over them; frames step as the
// application controller and the player loop step them.
struct ShellScreen
{
    ShellScreen()
    {
        window.width = 320.0f;
        window.height = 480.0f;
        window.AddSubview(mainView);
        overlay.originY = 360.0f;
        overlay.width = 320.0f;
        overlay.height = 120.0f;
        window.AddSubview(overlay);
        GetScreenState().GetTargetRenderSize(&savedWidth, &savedHeight);
        GetScreenState().SetCurrentSize(640, 960);
        GetTouchInput().ResetInputState();
    }
    ~ShellScreen()
    {
        GetTouchInput().ResetInputState();
        GetScreenState().SetCurrentSize(savedWidth, savedHeight);
    }

    // The touches go public and drive the mouse before the frame; the frame's input steps run around
    // what scripts would read.
    void BeginFrame()
    {
        UpdateTouchesForFrame();
        UpdateInputForFrame();
    }
    void EndFrame() { ResetInputFrameState(); }

    host::Window window;
    VornaView mainView{320.0f, 480.0f, 2.0f};
    host::View overlay;
    ShellInput input{mainView};
    int savedWidth = 0;
    int savedHeight = 0;
};

// What a script would read in one frame.
struct FrameState
{
    unsigned touches = 0;
    int phase = -1;
    float x = 0.0f, y = 0.0f;
    float deltaX = 0.0f;
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    float mouseX = 0.0f, mouseY = 0.0f;
};

FrameState Read(const InputManager& input)
{
    FrameState state;
    state.touches = GetTouchInput().GetTouchCount();
    EngineTouch touch;
    if (GetTouchInput().GetTouchByIndex(0, touch))
    {
        state.phase = touch.phase;
        state.x = touch.positionX;
        state.y = touch.positionY;
        state.deltaX = touch.deltaPositionX;
    }
    state.mouseHeld = input.GetMouseButton(0);
    state.mouseDown = input.GetMouseButtonDown(0);
    state.mouseUp = input.GetMouseButtonUp(0);
    state.mouseX = input.GetMousePosition().x;
    state.mouseY = input.GetMousePosition().y;
    return state;
}

class HeadlessInputTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        host.SetInput(screen.window, screen.input);
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        InputManagerTest::TearDown();
    }

    host::HeadlessHost host;
    ShellScreen screen;
};

TEST_F(HeadlessInputTest, ScriptedFingersReachTheTouchTableAndTheMouse)
{
    struct Step
    {
        std::function<void(host::HeadlessHost&)> script;
        FrameState expected;
    };
    const Step steps[] = {
        // Points to pixels, y from the bottom: (100, 120) is (200, 720).
        {[](host::HeadlessHost& h) { h.TouchDown(7, 100, 120); },
         {1, host::Touch::kBegan, 200, 720, 0, true, true, false, 200, 720}},
        {[](host::HeadlessHost& h) { h.TouchMove(7, 110, 120); },
         {1, host::Touch::kMoved, 220, 720, 20, true, false, false, 220, 720}},
        {[](host::HeadlessHost&) {}, {1, host::Touch::kStationary, 220, 720, 0, true, false, false, 220, 720}},
        {[](host::HeadlessHost& h) { h.TouchUp(7); },
         {1, host::Touch::kEnded, 220, 720, 0, false, false, true, 220, 720}},
        // Gone; the mouse stays where the finger left it.
        {[](host::HeadlessHost&) {}, {0, -1, 0, 0, 0, false, false, false, 220, 720}},
        // A finger on the view in front of the main view is that view's, not the engine's.
        {[](host::HeadlessHost& h) { h.TouchDown(8, 10, 400); }, {0, -1, 0, 0, 0, false, false, false, 220, 720}},
        // Landed and lifted between two frames: began in one frame, ended in the next.
        {[](host::HeadlessHost& h) {
             h.TouchUp(8);
             h.TouchDown(9, 0, 0, 2);
             h.TouchUp(9);
         },
         {1, host::Touch::kBegan, 0, 960, 0, true, true, false, 0, 960}},
        {[](host::HeadlessHost&) {}, {1, host::Touch::kEnded, 0, 960, 0, false, false, true, 0, 960}},
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        step.script(host);
        screen.BeginFrame();
        const FrameState got = Read(*input);
        const FrameState& want = step.expected;
        EXPECT_EQ(want.touches, got.touches) << "frame " << frame;
        EXPECT_EQ(want.phase, got.phase) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.x, got.x) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.y, got.y) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.deltaX, got.deltaX) << "frame " << frame;
        EXPECT_EQ(want.mouseHeld, got.mouseHeld) << "frame " << frame;
        EXPECT_EQ(want.mouseDown, got.mouseDown) << "frame " << frame;
        EXPECT_EQ(want.mouseUp, got.mouseUp) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.mouseX, got.mouseX) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.mouseY, got.mouseY) << "frame " << frame;
        screen.EndFrame();
        ++frame;
    }
}

TEST_F(HeadlessInputTest, KeysReachTheInputManagerAndItsAxes)
{
    host.KeyDown(SDLK_a);
    host.KeyDown(SDLK_LSHIFT);
    host.KeyDown(SDLK_UP);
    screen.BeginFrame();
    EXPECT_TRUE(input->GetKeyDown('a'));
    EXPECT_TRUE(input->GetKey(KeyNameToCode("left shift")));
    EXPECT_TRUE(input->GetKey(KeyNameToCode("up")));
    // "a" pushes the keyboard's "Horizontal" axis left, "up" its "Vertical" axis up.
    EXPECT_EQ(-1.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_EQ(1.0f, input->GetAxisRaw("Vertical"));
    screen.EndFrame();

    host.KeyUp(SDLK_a);
    screen.BeginFrame();
    EXPECT_FALSE(input->GetKeyDown('a'));
    EXPECT_TRUE(input->GetKeyUp('a'));
    EXPECT_FALSE(input->GetKey('a'));
    EXPECT_TRUE(input->GetKey(KeyNameToCode("up")));
    EXPECT_EQ(0.0f, input->GetAxisRaw("Horizontal"));
    screen.EndFrame();
}

TEST_F(HeadlessInputTest, WhileTheEditorIsUpKeysAndTextGoToTheEdit)
{
    host.TypeText("lost");  // no keyboard: nobody takes it
    KeyboardShow(0, true, false, false, false, "ab", "");
    host.RunUntilIdle();
    host.KeyDown(SDLK_x);
    host.TypeText("x\xC3\xA9");
    host.KeyDown(SDLK_BACKSPACE);  // one whole character
    EXPECT_EQ("abx", KeyboardGetText());
    screen.BeginFrame();
    EXPECT_FALSE(input->GetKey('x'));
    screen.EndFrame();
    // A release still reaches the input manager, so a key held before the edit does not stick.
    host.KeyUp(SDLK_x);
    host.KeyDown(SDLK_RETURN);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());

    host.KeyDown(SDLK_RETURN);  // the editor is down: an ordinary key again
    screen.BeginFrame();
    EXPECT_TRUE(input->GetKeyDown(KeyNameToCode("return")));
    screen.EndFrame();

    KeyboardShow(0, true, false, false, false, "start", "");
    host.RunUntilIdle();
    host.TypeText("ed");
    host.KeyDown(SDLK_ESCAPE);
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_EQ("start", KeyboardGetText());
}

// Neither the keyboard nor the editing views above it are drawn here, so a touch where they would be
// reaches the game at its place: the field below the one being edited, or its Send button, can be
// touched while the editor is up. The game ends the edit as soon as such a touch lands (the input
// loses the selection), which takes the editing view out of the tree; the touch's lift still reaches
// the game, which clicks on it.
TEST_F(HeadlessInputTest, TouchesOnTheKeyboardsEditingViewsReachTheGame)
{
    KeyboardDelegate::SetMainView(&screen.mainView);
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    for (const bool multiline : {false, true})
    {
        KeyboardShow(0, true, multiline, false, false, "", "");
        host.RunUntilIdle();
        keyboard.KeyboardDidShow(Rectf(0.0f, 264.0f, 320.0f, 216.0f));
        const host::View& edit = keyboard.GetEditView();
        ASSERT_EQ(&screen.mainView, edit.superview);
        EXPECT_FALSE(edit.hidden);
        const float onEditView = edit.originY + 10.0f;

        screen.BeginFrame();
        screen.EndFrame();
        host.TouchDown(1, 100.0f, onEditView);
        host.TouchDown(2, 100.0f, 100.0f);
        screen.BeginFrame();
        ASSERT_EQ(2u, GetTouchInput().GetTouchCount()) << (multiline ? "text view" : "field toolbar");
        EngineTouch touch;
        ASSERT_TRUE(GetTouchInput().GetTouchByIndex(0, touch));
        EXPECT_EQ(onEditView, touch.rawPositionY);  // in main-view points, not the edit view's
        EXPECT_EQ(100.0f, touch.rawPositionX);
        screen.EndFrame();
        keyboard.PressDone();
        EXPECT_EQ(nullptr, edit.superview);
        host.TouchUp(1);
        host.TouchUp(2);
        screen.BeginFrame();
        ASSERT_EQ(2u, GetTouchInput().GetTouchCount()) << (multiline ? "text view" : "field toolbar");
        for (unsigned i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(GetTouchInput().GetTouchByIndex(i, touch));
            EXPECT_EQ(host::Touch::kEnded, touch.phase) << i << (multiline ? " text view" : " field toolbar");
        }
        screen.EndFrame();
        screen.BeginFrame();
        EXPECT_EQ(0u, GetTouchInput().GetActiveTouchCount());
        screen.EndFrame();
    }
    KeyboardDelegate::SetMainView(nullptr);
}

// The loading thread attaches itself to the managed runtime through the shell's services while it runs
// and detaches when it ends: a collection that starts on it (as one may while it makes script instances)
// finds it known to the collector, which aborts on a thread it does not know.
TEST_F(HeadlessInputTest, TheLoadingThreadIsAttachedToTheManagedRuntimeWhileItRuns)
{
    PlayerShellEngine engine(host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {});
    ShellPlayerServices services(engine);
    // Recorded on the main thread before the loading thread starts, as the preload manager does.
    void* domain = services.GetCurrentDomain();
    ASSERT_NE(domain, nullptr);
    dorvan::HeapCollects();  // the heap is set up on the main thread, as at the player's start
    bool attached = false;
    bool detached = false;
    std::thread loading([&] {
        services.AttachCurrentThread(domain);
        attached = dorvan_thread_current() != nullptr;
        dorvan::CollectGarbage();
        services.DetachCurrentThread();
        detached = dorvan_thread_current() == nullptr;
    });
    loading.join();
    EXPECT_TRUE(attached);
    EXPECT_TRUE(detached);
}

// The player loop reaches the input manager through the shell's services and the input module's hooks, the
// keyboard and the touches through the services.
TEST_F(HeadlessInputTest, TheFramesInputStepsRunThroughTheShellsServicesAndTheInputHooks)
{
    PlayerShellEngine engine(host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {});
    ShellPlayerServices services(engine);
    host.KeyDown(SDLK_d);
    GetGUIEventQueue().QueueEvent(InputEvent());
    services.UpdateGameControllers();
    gPlayerLoopHooks.UpdateInput.Get()();
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_FALSE(gPlayerLoopHooks.InputResetRequested.Get()());
    gPlayerLoopHooks.ResetInputFrameState.Get()();
    EXPECT_FALSE(input->GetKeyDown('d'));
    EXPECT_TRUE(input->GetKey('d'));
    EXPECT_EQ(0u, GetGUIEventQueue().GetCount());
    gPlayerLoopHooks.ResetInputAxes.Get()();
    EXPECT_FALSE(input->GetKey('d'));

    KeyboardShow(0, true, false, false, false, "", "");
    services.HideKeyboard();  // a level load hides the keyboard
    EXPECT_TRUE(KeyboardIsDone());

    host.TouchDown(1, 10.0f, 10.0f);
    services.StopMotionServices();  // player clean-up forgets the touches
    screen.BeginFrame();
    EXPECT_EQ(0u, GetTouchInput().GetTouchCount());
    screen.EndFrame();
}

// The frame tells the screen manager whether the input manager's mouse lies inside the screen, edges
// included.
TEST_F(HeadlessInputTest, TheFrameTellsTheScreenManagerWhetherTheMouseIsInsideTheScreen)
{
    PlayerShellEngine engine(host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {});
    ShellPlayerServices services(engine);
    const bool ownScreenManager = GetScreenManager() == nullptr;
    if (ownScreenManager)
        CreateScreenManager();
    ScreenManager& screenManager = *GetScreenManager();
    screenManager.SetScreenSize(640.0f, 960.0f);
    const float width = float(screenManager.GetWidth());
    const float height = float(screenManager.GetHeight());
    ASSERT_GT(width, 0.0f);
    ASSERT_GT(height, 0.0f);
    struct Case
    {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {10.0f, 20.0f, true},   {0.0f, 0.0f, true},         {width, height, true},
        {-1.0f, 20.0f, false},  {10.0f, -1.0f, false},      {width + 1.0f, 20.0f, false},
        {10.0f, height + 1.0f, false},
    };
    for (const Case& c : cases)
    {
        input->SetMousePosition({c.x, c.y});
        screenManager.SetMouseInsideScreen(!c.inside);
        gPlayerLoopHooks.UpdateMouseInsideScreen.Get()();
        EXPECT_EQ(c.inside, screenManager.IsMouseInsideScreen()) << c.x << ", " << c.y;
    }
    if (ownScreenManager)
        ReleaseScreenManager();
}

// A screen manager that records what the frame and the pause ask of it.
class RecordingScreenManager : public ScreenManager
{
public:
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        applied.push_back({width, height, fullScreen, refreshRate});
        return true;
    }
    void SetCursorLocked(bool value) override { locked = value; }
    void SetCursorVisible(bool value) override { visible = value; }

    struct Applied
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
    };
    std::vector<Applied> applied;
    bool locked = true;
    bool visible = false;
};

// The frame applies a pending resolution request once and says so; a pause and the quit release the
// cursor (unlocked and shown).
TEST_F(HeadlessInputTest, TheFrameAppliesResolutionRequestsAndAPauseReleasesTheCursor)
{
    PlayerShellEngine engine(host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {});
    ShellPlayerServices services(engine);
    ASSERT_EQ(nullptr, GetScreenManager());
    ScopedInstall<ScreenManagerFactory> factory(gScreenManagerFactory, [] {
        return static_cast<ScreenManager*>(new RecordingScreenManager());
    });
    CreateScreenManager();
    auto* screenManager = static_cast<RecordingScreenManager*>(GetScreenManager());
    bool (*applyPendingResolutionChange)() = gPlayerLoopHooks.ApplyPendingResolutionChange.Get();
    ASSERT_NE(nullptr, applyPendingResolutionChange);

    EXPECT_FALSE(applyPendingResolutionChange());
    screenManager->SetResolutionRequest(800, 600, 1, 60);
    EXPECT_TRUE(applyPendingResolutionChange());
    EXPECT_FALSE(applyPendingResolutionChange());
    ASSERT_EQ(1u, screenManager->applied.size());
    EXPECT_EQ(800, screenManager->applied[0].width);
    EXPECT_EQ(600, screenManager->applied[0].height);
    EXPECT_TRUE(screenManager->applied[0].fullScreen);
    EXPECT_EQ(60, screenManager->applied[0].refreshRate);

    for (void (ShellPlayerServices::*release)() : {&ShellPlayerServices::ReleaseCursor,
                                                    &ShellPlayerServices::ResetScreenForQuit})
    {
        screenManager->locked = true;
        screenManager->visible = false;
        (services.*release)();
        EXPECT_FALSE(screenManager->locked);
        EXPECT_TRUE(screenManager->visible);
    }
    ReleaseScreenManager();
}

// The GUI steps of the frame reach the GUI manager: queued events after the fixed step (a used one leaves
// the queue), the repaint after the cameras, made from the newest queued event.
TEST_F(HeadlessInputTest, TheFramesGUIStepsRunThroughTheGUIManager)
{
    struct Script final : GUIScriptReceiver
    {
        bool UsesGUILayout() const override { return false; }
        GUILayoutCache* GetGUILayoutCache() override { return nullptr; }
        bool DoGUI(bool) override
        {
            InputEvent& event = *GetGUIState().GetCurrentEvent();
            types.push_back(static_cast<int>(event.type));
            if (event.type == InputEvent::kMouseDown)
                event.type = InputEvent::kUsed;
            return event.type == InputEvent::kUsed;
        }
        std::vector<int> types;
    } script;
    GetGUIManager().Shutdown();
    GetGUIManager().AddScript(script);
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    InputEvent up;
    up.type = InputEvent::kMouseUp;
    GetGUIEventQueue().Clear();
    GetGUIEventQueue().QueueEvent(down);
    GetGUIEventQueue().QueueEvent(up);
    InstallGUIFrameSteps();
    gPlayerLoopHooks.ProcessGUIInputEvents.Get()();
    EXPECT_EQ(script.types, (std::vector<int>{0, 1}));
    ASSERT_EQ(GetGUIEventQueue().GetCount(), 1u);
    EXPECT_EQ(GetGUIEventQueue().GetEvent(0).type, InputEvent::kMouseUp);
    gPlayerLoopHooks.RepaintGUI.Get()();
    EXPECT_EQ(script.types.back(), InputEvent::kRepaint);
    gPlayerLoopHooks.ResetInputFrameState.Get()();
    EXPECT_EQ(GetGUIEventQueue().GetCount(), 0u) << "the queue is emptied at the frame's end";
    GetGUIManager().Shutdown();
    gPlayerLoopHooks.RepaintGUI.Get()();
    EXPECT_EQ(script.types.size(), 3u) << "shut down, the manager has no scripts";
    GetGUIState().Reset();
}

TEST(ShellInputKeyCodes, SdlKeysMapOntoEngineKeyNames)
{
    const std::pair<SDL_Keycode, const char*> keys[] = {
        {SDLK_a, "a"},           {SDLK_z, "z"},          {SDLK_0, "0"},           {SDLK_SPACE, "space"},
        {SDLK_RETURN, "return"}, {SDLK_ESCAPE, "escape"}, {SDLK_BACKSPACE, "backspace"},
        {SDLK_DELETE, "delete"}, {SDLK_KP_0, "[0]"},     {SDLK_KP_7, "[7]"},      {SDLK_KP_ENTER, "enter"},
        {SDLK_UP, "up"},         {SDLK_LEFT, "left"},    {SDLK_PAGEDOWN, "page down"}, {SDLK_F1, "f1"},
        {SDLK_F12, "f12"},       {SDLK_F15, "f15"},      {SDLK_LCTRL, "left ctrl"}, {SDLK_RALT, "right alt"},
        {SDLK_LGUI, "left cmd"}, {SDLK_CAPSLOCK, "caps lock"}, {SDLK_PAUSE, "pause"}, {SDLK_MODE, "alt gr"},
    };
    for (const auto& [sdlKey, name] : keys)
        EXPECT_EQ(KeyCodeFromSdlKey(sdlKey), KeyNameToCode(name)) << name;
    EXPECT_EQ(0, KeyCodeFromSdlKey(SDLK_AUDIOPLAY));
    EXPECT_EQ(0, KeyCodeFromSdlKey('A'));  // SDL never sends capitals; the engine has no such code
}

// The input manager fixture, used from a fixture of SDL's queue.
class InputManagerHolder : public InputManagerTest
{
public:
    using InputManagerTest::input;
    using InputManagerTest::SetUp;
    using InputManagerTest::TearDown;

private:
    void TestBody() override {}
};

// The window's events go through SDL's own queue, as the SDL host's pump receives them.
class SdlInputTest : public SdlEventQueueTest
{
protected:
    void SetUp() override
    {
        SdlEventQueueTest::SetUp();
        if (IsSkipped())
            return;
        engine.SetUp();
        m_Ready = true;
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        if (m_Ready)
            engine.TearDown();
        SdlEventQueueTest::TearDown();
    }

    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)); }
    static SDL_Event Key(uint32_t type, SDL_Keycode key, uint8_t repeat = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.repeat = repeat;
        return event;
    }
    static SDL_Event Text(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        return event;
    }
    static SDL_Event Mouse(uint32_t type, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION)
        {
            event.motion.x = x;
            event.motion.y = y;
        }
        else
        {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        return event;
    }
    static SDL_Event Finger(uint32_t type, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = 3;
        event.tfinger.x = x;
        event.tfinger.y = y;
        return event;
    }
    // Pumps the queue as the SDL host does; answers how many events were input.
    int Pump()
    {
        int taken = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            taken += host::DispatchSdlInputEvent(event, touches, screen.input) ? 1 : 0;
        return taken;
    }

    InputManagerHolder engine;
    host::HeadlessHost loop;
    ShellScreen screen;
    host::SdlTouches touches{screen.window, [this](std::span<const host::Touch* const> one,
                                                   std::span<const host::Touch* const> all) {
                                 screen.input.HandleTouches(one, all);
                             }};

private:
    bool m_Ready = false;
};

TEST_F(SdlInputTest, WindowEventsReachTheInputManagerTheTouchesAndTheEdit)
{
    InputManager& input = *engine.input;
    Push(Mouse(SDL_MOUSEBUTTONDOWN, 160, 240));
    Push(Key(SDL_KEYDOWN, SDLK_SPACE));
    Push(Key(SDL_KEYDOWN, SDLK_SPACE, 1));  // a repeat: taken, nothing changes
    Push(Finger(SDL_FINGERDOWN, 0.25f, 0.5f));
    EXPECT_EQ(4, Pump());
    screen.BeginFrame();
    EXPECT_EQ(2u, GetTouchInput().GetTouchCount());
    EXPECT_TRUE(input.GetKeyDown(KeyNameToCode("space")));
    EXPECT_EQ(1.0f, input.GetAxisRaw("Jump"));
    // Two fingers hold buttons 0 and 1; the mouse is at their average, (240, 480) pixels.
    EXPECT_TRUE(input.GetMouseButton(0));
    EXPECT_TRUE(input.GetMouseButton(1));
    EXPECT_FLOAT_EQ(240.0f, input.GetMousePosition().x);
    EXPECT_FLOAT_EQ(480.0f, input.GetMousePosition().y);
    screen.EndFrame();

    Push(Mouse(SDL_MOUSEMOTION, 170, 240));
    Push(Mouse(SDL_MOUSEBUTTONUP, 170, 240));
    Push(Finger(SDL_FINGERUP, 0.25f, 0.5f));
    Push(Key(SDL_KEYUP, SDLK_SPACE));
    Push(Mouse(SDL_MOUSEMOTION, 10, 10));  // no button: not input
    EXPECT_EQ(4, Pump());
    screen.BeginFrame();
    EXPECT_TRUE(input.GetKeyUp(KeyNameToCode("space")));
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    EngineTouch first;
    ASSERT_TRUE(GetTouchInput().GetTouchByIndex(0, first));
    EXPECT_EQ(host::Touch::kEnded, first.phase);
    EXPECT_FLOAT_EQ(340.0f, first.positionX);
    screen.EndFrame();

    KeyboardShow(0, true, true, false, false, "", "");
    loop.RunUntilIdle();
    Push(Text("hi"));
    Push(Key(SDL_KEYDOWN, SDLK_RETURN));  // multi-line: a new line
    Push(Text("!"));
    EXPECT_EQ(3, Pump());
    EXPECT_EQ("hi\n!", KeyboardGetText());
    Push(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    EXPECT_EQ(1, Pump());
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_EQ("", KeyboardGetText());
}
}
