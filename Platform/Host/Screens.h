#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace host
{
// A screen attached to the device: the built-in one, or an external display. Identified by an ID
// that is never reused in the process, so a stale ID finds nothing instead of another screen.
struct Screen
{
    uint32_t id = 0;
    int width = 0;        // pixels
    int height = 0;
    float scale = 1.0f;   // pixels per point
};

// Posted on the default notification center after a screen was connected or disconnected, with the
// user info {"screen": id}.
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;

// The device's screens, the main (built-in) one first. Hosts connect external ones (the headless host
// from test scripts). Main thread.
class ScreenList
{
public:
    // The main screen at the device profile's size.
    ScreenList();

    std::vector<Screen> GetScreens() const;
    Screen GetMainScreen() const;
    // Null-free lookup: false when no screen has that ID.
    bool FindScreen(uint32_t id, Screen* screen) const;

    // Connects an external screen of that pixel size and scale, posts the connection; answers its ID.
    uint32_t Connect(int width, int height, float scale);
    // Disconnects an external screen and posts it; the main screen and unknown IDs are refused.
    bool Disconnect(uint32_t id);

private:
    mutable std::mutex m_Mutex;
    std::vector<Screen> m_Screens;
    uint32_t m_NextID = 1;
};

// The process's screens, made on first use.
ScreenList& Screens();
} // namespace host
