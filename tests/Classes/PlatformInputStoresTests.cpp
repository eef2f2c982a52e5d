#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/TouchInput.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The motion, location and heading records are the process's: whatever ran frames before (a turned
// window's frames store the identity attitude turned with the interface) leaves its last reading there.
void ResetInputStores()
{
    ResetInputState();
    GetMotionRecord() = MotionRecord();
    SetLastLocation(0.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    SetLastHeading(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0);
}

class PlatformInputStoresTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetInputStores(); }
    void TearDown() override { ResetInputStores(); }
};

TEST_F(PlatformInputStoresTest, AccelerationSamplesPerFrame)
{
    QueueAcceleration(1, 2, 3, 0.0);  // the first sample has no predecessor: no delta
    QueueAcceleration(4, 5, 6, 0.5);
    QueueAcceleration(7, 8, 9, 0.75);
    std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(0.0f, events[0].deltaTime);
    EXPECT_EQ(0.0f, events[1].deltaTime);  // the previous timestamp was not positive
    EXPECT_EQ(0.25f, events[2].deltaTime);
    EXPECT_EQ(Vector3f(7, 8, 9), GetLastAcceleration());

    GetTouchInput().UpdateForFrame();  // a new input frame starts a new list
    QueueAcceleration(1, 1, 1, 1.0);
    events = GetAccelerationEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0.25f, events[0].deltaTime);

    for (int i = 0; i < 200; ++i)
        QueueAcceleration(static_cast<float>(i), 0, 0, 2.0 + i);
    EXPECT_EQ(kMaxAccelerationEventsPerFrame, GetAccelerationEvents().size());
    EXPECT_EQ(199.0f, GetLastAcceleration().x);  // dropped samples still count as the last

    ClearAccelerationEvents();
    EXPECT_TRUE(GetAccelerationEvents().empty());
    EXPECT_EQ(Vector3f(), GetLastAcceleration());
}

TEST_F(PlatformInputStoresTest, SamplesFromTheSensorThread)
{
    std::thread sensor([] {
        for (int i = 0; i < 50; ++i)
            QueueAcceleration(1, 0, 0, 1.0 + i);
    });
    for (int i = 0; i < 50; ++i)
        GetAccelerationEvents();
    sensor.join();
    EXPECT_EQ(50u, GetAccelerationEvents().size());
}

TEST_F(PlatformInputStoresTest, MotionLocationAndKeyNames)
{
    EXPECT_EQ(1.0f, GetMotionRecord().attitude.w);
    SetGyroRotationRate(1, 2, 3);
    SetGyroAttitude(0, 0, 1, 0);
    EXPECT_EQ(Vector3f(1, 2, 3), GetMotionRecord().rotationRate);
    EXPECT_EQ(1.0f, GetMotionRecord().attitude.z);
    SetGyroAttitude(0, 0, 0, 1);

    SetLastLocation(1.5e9, 52.5f, 13.4f, 34.0f, 5.0f, 8.0f);
    EXPECT_EQ(1.5e9, GetLastLocationData().timestamp);
    EXPECT_EQ(13.4f, GetLastLocationData().longitude);
    SetLastHeading(90, 92, 1, 2, 3, 7.0);
    EXPECT_EQ(92.0f, GetLastHeadingData().trueHeading);
    EXPECT_EQ(3.0f, GetLastHeadingData().raw.z);

    EXPECT_EQ(330, KeyCodeFromName("joystick button 0"));
    EXPECT_EQ(0, KeyCodeFromName("no such key"));
    SetKeyState(100000, true);  // no manager loaded: nothing happens
    SetJoystickAxis(1, 1, 1.0f);
}
}
