#pragma once

// Hooks through which the crowd reports the time of its steps to whoever drives it.
class dtContext
{
public:
    virtual ~dtContext() = default;
    virtual void beginTiming(int label) { (void)label; }
    virtual void endTiming(int label) { (void)label; }

    bool logEnabled = true;
    bool timingEnabled = true;
};

enum dtTimingLabel
{
    DT_TIMER_CROWD_GRID = 4,
    DT_TIMER_CROWD_ORDERS = 6
};
