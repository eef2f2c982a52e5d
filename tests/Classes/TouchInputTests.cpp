#include "tests/Classes/TouchTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <atomic>
#include <string>
#include <thread>

namespace
{
// A snapshot as "identifier:phase" per touch, in slot order.
std::string Phases(const std::vector<EngineTouch>& touches)
{
    std::string text;
    for (const EngineTouch& touch : touches)
        text += (text.empty() ? "" : " ") + std::to_string(touch.identifier) + ":" + std::to_string(touch.phase);
    return text;
}

TEST_F(TouchTest, EventSequencesAgainstPerFrameSnapshots)
{
    // Each row: the events between two frames, then the snapshot the next frame shows.
    struct Row
    {
        const char* events;
        const char* snapshot;
    };
    host::Touch* a = nullptr;
    host::Touch* b = nullptr;
    const Row rows[] = {
        {"a begins and ends", "0:0"},  // a tap between two frames: began ...
        {"", "0:3"},                   // ... then ended ...
        {"", ""},                      // ... then gone
        {"a begins", "0:0"},
        {"", "0:2"},                   // no events: stationary
        {"a moves and stays", "0:1"},  // a move and a stationary in one frame report moved
        {"b begins", "0:2 1:0"},
        {"a ends", "0:3 1:2"},
        {"a begins", "0:0 1:2"},       // the freed slot 0 is reused
        {"both cancel", "0:4 1:4"},
        {"", ""},
    };
    for (const Row& row : rows)
    {
        const std::string events = row.events;
        if (events == "a begins and ends")
        {
            a = Begin(10, 10);
            End(a);
        }
        else if (events == "a begins")
            a = Begin(10, 10);
        else if (events == "a moves and stays")
        {
            Move(a, 20, 10);
            Stay(a);
        }
        else if (events == "b begins")
            b = Begin(100, 100);
        else if (events == "a ends")
            End(a);
        else if (events == "both cancel")
        {
            End(a, host::Touch::kCancelled);
            End(b, host::Touch::kCancelled);
        }
        table.UpdateForFrame();
        EXPECT_EQ(row.snapshot, Phases(Snapshot())) << "after: " << events;
    }
}

TEST_F(TouchTest, PositionsDeltasAndTimes)
{
    host::Touch* finger = Begin(0, 0, 2);
    table.UpdateForFrame();
    std::vector<EngineTouch> touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    // The top-left corner: flipped to the top of the screen in pixels, raw in points.
    EXPECT_EQ(0.0f, touches[0].positionX);
    EXPECT_EQ(960.0f, touches[0].positionY);
    EXPECT_EQ(0.0f, touches[0].rawPositionY);
    EXPECT_EQ(2, touches[0].tapCount);

    Move(finger, 10, 0);
    Move(finger, 30, 24);  // deltas of one frame add up
    table.UpdateForFrame();
    touches = Snapshot();
    EXPECT_EQ(60.0f, touches[0].positionX);
    EXPECT_EQ(912.0f, touches[0].positionY);
    EXPECT_EQ(30.0f, touches[0].rawPositionX);
    EXPECT_EQ(60.0f, touches[0].deltaPositionX);
    EXPECT_EQ(-48.0f, touches[0].deltaPositionY);
    EXPECT_NEAR(0.02f, touches[0].deltaTime, 1e-6f);

    table.UpdateForFrame();  // still: stationary, no delta, same place
    touches = Snapshot();
    EXPECT_EQ(host::Touch::kStationary, touches[0].phase);
    EXPECT_EQ(0.0f, touches[0].deltaPositionX);
    EXPECT_EQ(60.0f, touches[0].positionX);
    EXPECT_EQ(1u, table.GetActiveTouchCount());
}

TEST_F(TouchTest, ViewPoliciesIgnoreOrMeasureInTheMainView)
{
    const host::View toolbar{0.0f, 440.0f, 320.0f, 40.0f};
    table.SetViewTouchProcessing(&toolbar, TouchInput::kIgnoreTouches);
    Begin(10, 450, 1, &toolbar);
    table.UpdateForFrame();
    EXPECT_EQ(0u, table.GetTouchCount());

    table.SetViewTouchProcessing(&toolbar, TouchInput::kMainViewCoordinates);
    Begin(10, 460, 1, &toolbar);
    table.UpdateForFrame();
    std::vector<EngineTouch> touches = Snapshot();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(460.0f, touches[0].rawPositionY);
    EXPECT_NEAR(40.0f, touches[0].positionY, 1e-3f);

    table.ResetViewTouchProcessing(&toolbar);
    Begin(10, 470, 1, &toolbar);  // measured in its own view
    table.UpdateForFrame();
    touches = Snapshot();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(30.0f, touches[1].rawPositionY);
    EXPECT_NEAR(240.0f, touches[1].positionY, 1e-3f);
}

TEST_F(TouchTest, TheHundredAndTwentyNinthTouchIsDropped)
{
    for (int i = 0; i < TouchInput::kMaxTouches + 1; ++i)
        Begin(static_cast<float>(i), 0);
    table.UpdateForFrame();
    const std::vector<EngineTouch> touches = Snapshot();
    ASSERT_EQ(128u, touches.size());
    EXPECT_EQ(127, touches.back().identifier);
    EXPECT_EQ(254.0f, touches.back().positionX);
}

TEST_F(TouchTest, AVanishedTouchIsCancelledAsStale)
{
    ConsoleCapture reports;
    host::Touch lost;
    lost.view = &mainView;
    const host::Touch* one[] = {&lost};
    table.ProcessTouches(one, one, mainView);
    table.UpdateForFrame();
    EXPECT_EQ(0, reports.CountReports("Stale touch detected!"));
    // The next callback's event no longer lists it.
    Begin(5, 5);
    EXPECT_EQ(1, reports.CountReports("Stale touch detected!"));
    // Cancelled outside a frame's events, it is no longer shown and no longer holds the mouse.
    table.UpdateForFrame();
    EXPECT_EQ("1:0", Phases(Snapshot()));
    EXPECT_EQ(1u, table.GetActiveTouchCount());
}

TEST_F(TouchTest, ResetKeepsIdentifiersAndRestartsTheFrameCount)
{
    Begin(1, 1);
    table.UpdateForFrame();
    table.UpdateForFrame();
    EXPECT_EQ(3u, table.GetInputFrame());
    table.ResetInputState();
    EXPECT_EQ(1u, table.GetInputFrame());
    EXPECT_EQ(0u, table.GetTouchCount());
    Begin(1, 1);
    table.UpdateForFrame();
    EngineTouch touch;
    ASSERT_TRUE(table.GetTouchByIndex(0, touch));
    EXPECT_EQ(0, touch.identifier);
}
}

namespace
{
// Another thread reads the input frame while the main thread advances it: it never sees it go back.
TEST_F(TouchTest, TheInputFrameIsReadFromAnotherThread)
{
    std::atomic<bool> stop{false};
    bool monotonic = true;
    std::thread reader([&] {
        uint32_t last = 0;
        while (!stop.load())
        {
            const uint32_t frame = table.GetInputFrame();
            monotonic = monotonic && frame >= last;
            last = frame;
        }
    });
    for (int i = 0; i < 1000; ++i)
        table.UpdateForFrame();
    stop = true;
    reader.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(1001u, table.GetInputFrame());
}
}
