/*
 * Begin, Move, Stay and End update a host touch and pass it to Send, which gives the table the
 * changed touch together with all fingers still listed. A test then calls table.UpdateForFrame and
 * reads the result through Snapshot, so several events can fall into one frame.
 */
#pragma once

// Scripted fingers on a main view of 320 x 480 points over a 640 x 960 pixel screen, fed to a touch
// table one callback at a time, as the host's views would.

#include "Classes/Vorna/TouchInput.h"
#include "Platform/Host/Touches.h"
#include "Runtime/Screen/ScreenState.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

class TouchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen state outlives the test, so its size is put back in TearDown. 640 x 960 makes
        // two pixels per point.
        GetScreenState().GetTargetRenderSize(&m_SavedWidth, &m_SavedHeight);
        GetScreenState().SetCurrentSize(640, 960);
    }
    void TearDown() override { GetScreenState().SetCurrentSize(m_SavedWidth, m_SavedHeight); }

    host::Touch* Begin(float x, float y, int tapCount = 1, const host::View* view = nullptr)
    {
        host::Touch& touch = m_Fingers.emplace_back();
        touch.view = view != nullptr ? view : &mainView;
        touch.x = touch.previousX = x;
        touch.y = touch.previousY = y;
        touch.tapCount = tapCount;
        return Send(touch, host::Touch::kBegan);
    }
    host::Touch* Move(host::Touch* touch, float x, float y)
    {
        touch->previousX = touch->x;
        touch->previousY = touch->y;
        touch->x = x;
        touch->y = y;
        return Send(*touch, host::Touch::kMoved);
    }
    host::Touch* Stay(host::Touch* touch)
    {
        touch->previousX = touch->x;
        touch->previousY = touch->y;
        return Send(*touch, host::Touch::kStationary);
    }
    // The finger leaves the event's touches after its end.
    void End(host::Touch* touch, int phase = host::Touch::kEnded)
    {
        touch->previousX = touch->x;
        touch->previousY = touch->y;
        Send(*touch, phase);
        // Removed only after Send, so the table still sees the ending touch in the event. The
        // caller's pointer dangles from here on.
        m_Fingers.remove_if([touch](const host::Touch& t) { return &t == touch; });
    }

    std::vector<EngineTouch> Snapshot() const
    {
        std::vector<EngineTouch> touches(table.GetTouchCount());
        for (unsigned i = 0; i < touches.size(); ++i)
            EXPECT_TRUE(table.GetTouchByIndex(i, touches[i]));
        // The index just past the last touch must be refused.
        EngineTouch past;
        EXPECT_FALSE(table.GetTouchByIndex(static_cast<unsigned>(touches.size()), past));
        return touches;
    }

    host::View mainView{0.0f, 0.0f, 320.0f, 480.0f};
    TouchInput table;

private:
    host::Touch* Send(host::Touch& touch, int phase)
    {
        touch.phase = phase;
        // Each callback is 10 ms later for its touch, so two moves in one frame give a deltaTime
        // of 0.02.
        touch.timestamp += 0.01;
        std::vector<const host::Touch*> all;
        for (const host::Touch& finger : m_Fingers)
            all.push_back(&finger);
        const host::Touch* one[] = {&touch};
        table.ProcessTouches(one, all, mainView);
        return &touch;
    }

    // A list keeps addresses stable while other fingers come and go; tests hold these pointers.
    std::list<host::Touch> m_Fingers;
    int m_SavedWidth = 0;
    int m_SavedHeight = 0;
};
