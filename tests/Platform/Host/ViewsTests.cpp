/*
 * Covers the view tree and the two ways input reaches a sink: calls scripted on the headless host,
 * and SDL events passed through the dispatcher. A touch is hit-tested against the tree and
 * delivered together with the touches then active, and the recording sink turns each delivery into
 * a line of text. The tests compare those lines, and also the addresses of the touch objects,
 * since a finger must keep one object from landing to lifting.
 */
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/SdlHost.h"
#include "Platform/Host/Views.h"
#include "tests/support/SdlEventQueueTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A window of 320 x 480 points: a full-window view with a toolbar in its bottom 40 points, and a hidden
// view over everything.
struct Screen
{
    Screen()
    {
        window.width = 320.0f;
        window.height = 480.0f;
        // The order of adding is the stacking order: the hidden view comes last and so lies in
        // front, where it would take every hit if hidden views counted.
        window.AddSubview(main);
        main.AddSubview(toolbar);
        window.AddSubview(hiddenView);
        hiddenView.hidden = true;
    }
    // Declared first so that it is destroyed last: the views leave their superviews as they go,
    // and those must still exist.
    host::Window window;
    host::View main{0.0f, 0.0f, 320.0f, 480.0f};
    host::View toolbar{10.0f, 440.0f, 300.0f, 40.0f};
    host::View hiddenView{0.0f, 0.0f, 320.0f, 480.0f};
};

TEST(ViewsTest, TreeOrderPositionsAndHitTests)
{
    Screen screen;
    // The toolbar starts at x 10, so x 5 misses it and falls through to the view behind.
    EXPECT_EQ(&screen.main, screen.window.HitTest(5.0f, 450.0f));  // beside the toolbar
    EXPECT_EQ(&screen.toolbar, screen.window.HitTest(20.0f, 450.0f));
    EXPECT_EQ(nullptr, screen.window.HitTest(-1.0f, 10.0f));
    // The far edge is outside: a height of 480 covers y from 0 up to but not including 480.
    EXPECT_EQ(nullptr, screen.window.HitTest(10.0f, 480.0f));
    // A frame is relative to its superview; main sits at 0,0, so the numbers come out unchanged.
    EXPECT_EQ(10.0f, screen.toolbar.ScreenX());
    EXPECT_EQ(440.0f, screen.toolbar.ScreenY());
    EXPECT_TRUE(screen.toolbar.IsDescendantOf(screen.window));
    EXPECT_FALSE(screen.window.IsDescendantOf(screen.toolbar));
    // A touch on the toolbar goes to the nearest view that handles touches.
    EXPECT_EQ(nullptr, screen.toolbar.TouchHandler());
    screen.main.handlesTouches = true;
    EXPECT_EQ(&screen.main, screen.toolbar.TouchHandler());
    screen.toolbar.handlesTouches = true;
    EXPECT_EQ(&screen.toolbar, screen.toolbar.TouchHandler());

    // A view moves between superviews; a view cannot take its own ancestor.
    screen.toolbar.AddSubview(screen.main);
    // The refused call leaves the tree as it was, with main still in the window.
    EXPECT_EQ(&screen.window, screen.main.superview);
    // Adding a view elsewhere also takes it out of its old superview, so main's list is empty
    // afterwards.
    screen.window.AddSubview(screen.toolbar);
    EXPECT_EQ(&screen.window, screen.toolbar.superview);
    EXPECT_TRUE(screen.main.subviews.empty());
    screen.window.BringSubviewToFront(screen.main);
    EXPECT_EQ(&screen.main, screen.window.subviews.back());

    // A destroyed view leaves its superview, and its subviews lose it.
    auto temporary = std::make_unique<host::View>(0.0f, 0.0f, 10.0f, 10.0f);
    screen.window.AddSubview(*temporary);
    host::View child;
    temporary->AddSubview(child);
    temporary.reset();
    EXPECT_EQ(nullptr, child.superview);
    // The hidden view, the toolbar and main remain.
    EXPECT_EQ(3u, screen.window.subviews.size());
}

// Records each delivery as "phase@x,y:view/count of all" and the keys and text.
class RecordingSink : public host::InputSink
{
public:
    void HandleTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> all) override
    {
        for (const host::Touch* touch : touches)
        {
            events.push_back(std::to_string(touch->phase) + "@" + std::to_string(int(touch->x)) + "," +
                             std::to_string(int(touch->y)) + ":" + (touch->view != nullptr ? touch->view->kind : "?") +
                             "/" + std::to_string(all.size()) + " tap " + std::to_string(touch->tapCount));
            // Kept to compare addresses; the touch may be gone by the time the test looks, so it
            // must not be read through this pointer.
            objects.push_back(touch);
        }
    }
    void HandleKey(int32_t sdlKey, bool down) override
    {
        events.push_back(std::string(down ? "down " : "up ") + SDL_GetKeyName(sdlKey));
    }
    void HandleText(const std::string& utf8) override { events.push_back("text " + utf8); }

    std::vector<std::string> events;
    std::vector<const host::Touch*> objects;
};

TEST(HeadlessHostInputTest, ScriptedInputReachesTheSinkWithTheViewsItLandedIn)
{
    Screen screen;
    screen.main.kind = "main";
    screen.toolbar.kind = "toolbar";
    host::HeadlessHost host;
    RecordingSink sink;
    host.TouchDown(1, 5, 5);  // no sink yet: dropped
    host.SetInput(screen.window, sink);
    host.TouchDown(1, 100, 100, 2);
    host.TouchDown(2, 20, 450);
    host.TouchMove(1, 110, 90);
    host.TouchUp(2);
    // Cancelling names no position, so the delivery repeats the last one, 110,90.
    host.TouchCancel(1);
    host.TouchMove(1, 0, 0);  // lifted: dropped
    host.KeyDown(SDLK_a);
    host.KeyUp(SDLK_a);
    host.TypeText("hi");
    // A lifted finger still counts in its own last delivery: finger 2 goes up with a count of 2,
    // and the cancel that follows has 1. The tap count given at landing stays with the touch, so
    // finger 1 reports 2 throughout.
    const std::vector<std::string> expected = {
        "0@100,100:main/1 tap 2", "0@20,450:toolbar/2 tap 1", "1@110,90:main/2 tap 2", "3@20,450:toolbar/2 tap 1",
        "4@110,90:main/1 tap 2",  "down A",                   "up A",                   "text hi"};
    EXPECT_EQ(expected, sink.events);
    ASSERT_EQ(5u, sink.objects.size());
    // Deliveries 0, 2 and 4 belong to finger 1, and delivery 1 to finger 2.
    EXPECT_EQ(sink.objects[0], sink.objects[2]);
    EXPECT_EQ(sink.objects[0], sink.objects[4]);
    EXPECT_NE(sink.objects[0], sink.objects[1]);
}

// The window's key and text events, through SDL's own queue as the SDL host pumps it.
class SdlInputDispatchTest : public SdlEventQueueTest
{
};

TEST_F(SdlInputDispatchTest, KeysWithoutRepeatsTextAndTouchesGoToTheSink)
{
    Screen screen;
    screen.main.kind = "main";
    RecordingSink sink;
    host::SdlTouches touches(screen.window, [&sink](std::span<const host::Touch* const> one,
                                                    std::span<const host::Touch* const> all) {
        sink.HandleTouches(one, all);
    });
    SDL_Event events[5]{};
    events[0].type = SDL_KEYDOWN;
    events[0].key.keysym.sym = SDLK_SPACE;
    events[1] = events[0];
    // A copy of the key press marked as an automatic repeat, as SDL sends while a key is held.
    events[1].key.repeat = 1;
    events[2].type = SDL_TEXTINPUT;
    std::strcpy(events[2].text.text, "\xC3\xA9");
    events[3].type = SDL_MOUSEBUTTONDOWN;
    events[3].button.button = SDL_BUTTON_LEFT;
    events[3].button.x = 30;
    events[3].button.y = 40;
    events[3].button.clicks = 1;
    events[4].type = SDL_WINDOWEVENT;  // the life cycle's, not input
    for (SDL_Event& event : events)
        ASSERT_EQ(1, SDL_PushEvent(&event));
    int input = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        input += host::DispatchSdlInputEvent(event, touches, sink) ? 1 : 0;
    // The repeat counts as input although the sink does not get it, so four events are taken but
    // three lines recorded. The window event is turned down and left to other handling.
    EXPECT_EQ(4, input);
    const std::vector<std::string> expected = {"down Space", "text \xC3\xA9", "0@30,40:main/1 tap 1"};
    EXPECT_EQ(expected, sink.events);
}
}
