#pragma once

// A fixture for code that reads SDL's own event queue: the events subsystem on the dummy video driver,
// with the queue empty at the start. Skips the test where SDL cannot start.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

class SdlEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            GTEST_SKIP() << SDL_GetError();
        m_Started = true;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        if (m_Started)
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

private:
    bool m_Started = false;
};
