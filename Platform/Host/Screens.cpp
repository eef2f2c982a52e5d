/*
 * Keeps the attached screens in one list behind a mutex and gives out copies, so a caller's Screen
 * does not change when the list does. Connect and Disconnect edit the list under the lock and post
 * the matching notification once it is released.
 */
#include "Platform/Host/Screens.h"

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace host
{
const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace
{
void PostScreenNotification(const char* name, uint32_t id)
{
    const nlohmann::json userInfo = {{"screen", id}};
    DefaultNotificationCenter().Post(name, &userInfo);
}
}

ScreenList::ScreenList()
{
    const DeviceProfile& device = CurrentDeviceProfile();
    Screen main;
    main.id = m_NextID++;
    // The profile's size times its scale gives pixels, with any fraction cut off: 320 at scale 2.0
    // becomes 640.
    main.width = static_cast<int>(static_cast<float>(device.screenWidth) * device.scale);
    main.height = static_cast<int>(static_cast<float>(device.screenHeight) * device.scale);
    main.scale = device.scale;
    m_Screens.push_back(main);
}

std::vector<Screen> ScreenList::GetScreens() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Screens;
}

Screen ScreenList::GetMainScreen() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // front() needs a non-empty list: the constructor adds the main screen and Disconnect never
    // erases the first entry.
    return m_Screens.front();
}

bool ScreenList::FindScreen(uint32_t id, Screen* screen) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = std::find_if(m_Screens.begin(), m_Screens.end(), [id](const Screen& s) { return s.id == id; });
    if (it == m_Screens.end())
        return false;
    *screen = *it;
    return true;
}

uint32_t ScreenList::Connect(int width, int height, float scale)
{
    Screen screen;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        screen.id = m_NextID++;
        screen.width = width;
        screen.height = height;
        screen.scale = scale;
        m_Screens.push_back(screen);
    }
    // m_Mutex is not recursive: posting with it held would deadlock an observer that runs inside
    // Post and asks for the screens.
    PostScreenNotification(kScreenDidConnectNotification, screen.id);
    return screen.id;
}

bool ScreenList::Disconnect(uint32_t id)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Searching from the second entry is what refuses the main screen: its ID, 1, ends up like
        // an unknown one.
        auto it = std::find_if(m_Screens.begin() + 1, m_Screens.end(), [id](const Screen& s) { return s.id == id; });
        if (it == m_Screens.end())
            return false;
        m_Screens.erase(it);
    }
    PostScreenNotification(kScreenDidDisconnectNotification, id);
    return true;
}

ScreenList& Screens()
{
    static ScreenList screens;
    return screens;
}
} // namespace host
