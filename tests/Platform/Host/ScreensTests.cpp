/*
 * Follows one external screen from connection to disconnection and checks that the list and the
 * notifications agree. The list posts through the shared notification center, so the test's
 * observers record name and screen number there, and the record is compared once at the end.
 */
#include "Platform/Host/Screens.h"

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/NotificationCenter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace
{
TEST(ScreenList, MainScreenFirstExternalOnesComeAndGoWithNotifications)
{
    std::vector<std::string> posts;
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    const auto record = [&](const host::Notification& n) {
        posts.push_back(n.name + " " + std::to_string(n.userInfo->at("screen").get<uint32_t>()));
    };
    // The observers hold references to locals of this test, so they must be removed from the
    // shared center before it returns.
    const auto connected = center.AddObserver(host::kScreenDidConnectNotification, record);
    const auto disconnected = center.AddObserver(host::kScreenDidDisconnectNotification, record);

    host::ScreenList screens;
    const host::DeviceProfile& device = host::CurrentDeviceProfile();
    const host::Screen main = screens.GetMainScreen();
    // The screen's size is the profile's size times its scale, cut to a whole number.
    EXPECT_EQ(main.width, static_cast<int>(static_cast<float>(device.screenWidth) * device.scale));
    EXPECT_EQ(main.height, static_cast<int>(static_cast<float>(device.screenHeight) * device.scale));

    const uint32_t tv = screens.Connect(1920, 1080, 1.0f);
    ASSERT_EQ(screens.GetScreens().size(), 2u);
    EXPECT_EQ(screens.GetScreens()[0].id, main.id);
    host::Screen found;
    ASSERT_TRUE(screens.FindScreen(tv, &found));
    EXPECT_EQ(found.width, 1920);

    EXPECT_FALSE(screens.Disconnect(main.id)) << "the built-in screen stays";
    EXPECT_FALSE(screens.Disconnect(tv + 100));
    EXPECT_TRUE(screens.Disconnect(tv));
    EXPECT_FALSE(screens.Disconnect(tv));
    EXPECT_FALSE(screens.FindScreen(tv, &found));
    // Four Disconnect calls leave one disconnect entry: a refused call posts nothing.
    EXPECT_EQ(posts, (std::vector<std::string>{"UIScreenDidConnectNotification " + std::to_string(tv),
                                               "UIScreenDidDisconnectNotification " + std::to_string(tv)}));
    center.RemoveObserver(connected);
    center.RemoveObserver(disconnected);
}
}
