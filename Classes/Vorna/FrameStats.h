#pragma once

#include "Runtime/Graphics/Device/GfxDeviceStats.h"

#include <cstdint>

// What the shell hands with every present of a frame. Nothing in the shell reads it; it exists for
// subclasses of the application controller and for plug-ins.
struct VornaFrameStats
{
    // The player loop's timing of the frame.
    struct PlayerLoopTimings
    {
        uint64_t frameNumber = 0;      // frames run since the engine started, this one included
        double frameStartTime = 0.0;   // seconds on the monotonic clock
        double frameSeconds = 0.0;     // from the frame's start to its present
    };

    PlayerLoopTimings loop;
    // The graphics device's counters of the frame; zero while there is no device.
    GfxDeviceStats::DrawStats draw;
    GfxDeviceStats::StateStats state;
};
