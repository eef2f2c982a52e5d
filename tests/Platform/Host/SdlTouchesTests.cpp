#include "Platform/Host/SdlTouches.h"
#include "tests/support/SdlEventQueueTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Events go through SDL's own queue, as the host's pump receives them.
class SdlTouchesTest : public SdlEventQueueTest
{
protected:
    void PushFinger(uint32_t type, SDL_FingerID finger, float x, float y, uint32_t time)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        event.tfinger.timestamp = time;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    void PushMouseButton(uint32_t type, int x, int y, uint32_t which = 0, uint8_t clicks = 1)
    {
        SDL_Event event{};
        event.type = type;
        event.button.which = which;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        event.button.clicks = clicks;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    void PushMouseMotion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    host::Window window;
    void SetUp() override
    {
        SdlEventQueueTest::SetUp();
        window.width = 320.0f;
        window.height = 480.0f;
    }
};

using host::SdlTouches;

TEST_F(SdlTouchesTest, FingersAndTheMouseBecomeTouches)
{
    std::vector<std::string> deliveries;
    std::vector<const host::Touch*> seen;
    SdlTouches touches(window, [&](std::span<const host::Touch* const> one, std::span<const host::Touch* const> all) {
        deliveries.push_back(std::to_string(one[0]->phase) + "@" + std::to_string(int(one[0]->x)) + "," +
                             std::to_string(int(one[0]->y)) + "/" + std::to_string(all.size()));
        seen.push_back(one[0]);
    });
    PushFinger(SDL_FINGERDOWN, 7, 0.5f, 0.25f, 1000);
    PushFinger(SDL_FINGERMOTION, 7, 0.25f, 0.25f, 1016);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 10, 20);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 99, 99, SDL_TOUCH_MOUSEID);  // made up from the finger: left out
    PushMouseMotion(30, 20);
    PushFinger(SDL_FINGERUP, 7, 0.25f, 0.25f, 1032);
    PushMouseButton(SDL_MOUSEBUTTONUP, 30, 25);
    PushMouseMotion(50, 50);  // no button held: no touch
    PushFinger(SDL_FINGERMOTION, 8, 0.1f, 0.1f, 1040);  // never landed
    SDL_Event event;
    int handled = 0;
    while (SDL_PollEvent(&event) != 0)
        handled += touches.HandleEvent(event) ? 1 : 0;
    EXPECT_EQ(7, handled);
    const std::vector<std::string> expected = {"0@160,120/1", "1@80,120/1", "0@10,20/2", "1@30,20/2",
                                               "3@80,120/2",  "3@30,25/1"};
    EXPECT_EQ(expected, deliveries);
    // One object per finger for its whole life.
    ASSERT_EQ(6u, seen.size());
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[4]);
    EXPECT_EQ(seen[2], seen[5]);
    EXPECT_NE(seen[0], seen[2]);
}

// The window shows the screen (320 x 480 points) as large as fits, centred: fingers (fractions of the
// window) and the mouse (window positions) land where the screen's image shows them, at any window size;
// on the bars they land on the nearest edge.
TEST_F(SdlTouchesTest, PositionsInAScaledOrResizedWindowMapToTheScreenThroughItsPlacement)
{
    struct Case
    {
        int windowWidth, windowHeight;
        int mouseX, mouseY;    // window position
        float fingerX, fingerY;  // fraction of the window
        std::string expected;  // mouse, then finger, in screen points
    } const cases[] = {
        // Twice the screen: halved.
        {640, 960, 100, 300, 0.5f, 0.25f, "50,150 160,120"},
        // Smaller than the screen (scaled down to fit a desktop).
        {240, 360, 120, 90, 0.5f, 0.5f, "160,120 160,240"},
        // Resized to 640 x 480: the image is 320 x 480 at x 160, with bars of 160 on both sides.
        {640, 480, 160, 0, 0.5f, 0.5f, "0,0 160,240"},
        // On the bar left of the image: the screen's left edge.
        {640, 480, 20, 240, 0.1f, 0.9f, "0,240 0,432"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> deliveries;
        SdlTouches touches(
            window,
            [&](std::span<const host::Touch* const> one, std::span<const host::Touch* const>) {
                deliveries.push_back(std::to_string(int(one[0]->x + 0.5f)) + "," + std::to_string(int(one[0]->y + 0.5f)));
            },
            [&c](int& width, int& height) {
                width = c.windowWidth;
                height = c.windowHeight;
            });
        PushMouseButton(SDL_MOUSEBUTTONDOWN, c.mouseX, c.mouseY);
        PushFinger(SDL_FINGERDOWN, 3, c.fingerX, c.fingerY, 1000);
        PushMouseButton(SDL_MOUSEBUTTONUP, c.mouseX, c.mouseY);
        PushFinger(SDL_FINGERUP, 3, c.fingerX, c.fingerY, 1016);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            touches.HandleEvent(event);
        ASSERT_EQ(4u, deliveries.size()) << c.expected;
        EXPECT_EQ(deliveries[0] + " " + deliveries[1], c.expected) << c.windowWidth << "x" << c.windowHeight;
    }
}
}
