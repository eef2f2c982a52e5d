/*
 * Exercises the location service from both ends: the script side through internal calls found by
 * name, the device side through the host location manager, which delivers readings, headings and
 * failures on demand. A start travels down to the manager, and a delivery travels back up into the
 * status and the last location. Manager and service both keep state that outlives a test, so the
 * fixture resets them before and after each one. The heading correction is a plain function and is
 * tested without the fixture.
 */
#include "Classes/Vorna/LocationService.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/ShellInternalCalls.h"
#include "Platform/Host/LocationManager.h"
#include "tests/support/ConsoleCapture.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using dorvan::InternalCall;

// These handles are constructed before SetUp registers the call table, so they may only be invoked
// from inside a test.
InternalCall<int32_t(ScriptingObjectPtr)> s_IsEnabled("VornaEngine.LocationService::get_isEnabledByUser");
InternalCall<int32_t(ScriptingObjectPtr)> s_Status("VornaEngine.LocationService::get_status");
InternalCall<ManagedLocationInfo(ScriptingObjectPtr)> s_LastData("VornaEngine.LocationService::get_lastData");
InternalCall<void(ScriptingObjectPtr, float, float)> s_Start("VornaEngine.LocationService::Start");

const char* const kNotRunning =
    "Location service updates are not enabled. Check the location service status before querying last location.";

// The managed calls over a fresh device location service.
class LocationServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // All tests share one process, so the runtime is started only if this thread is not yet
        // attached to one. TearDown leaves it running for the next test.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterInternalCalls(kShellInternalCalls);
        host::GetLocationManager().Reset();
        ResetLocationService();
        // The first test takes a timestamp of 0.0 as proof that no reading got through, so values
        // left by an earlier test must be wiped here.
        SetLastLocation(0.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        ResetLocationService();
        host::GetLocationManager().Reset();
    }
    host::LocationManager& device = host::GetLocationManager();
};

TEST_F(LocationServiceTest, StartAsksTheDeviceOnceAndReadingsMakeItRun)
{
    EXPECT_EQ(s_IsEnabled(nullptr), 1);
    // The services stay disabled for the rest of this test, yet the start below still reaches the
    // device: this flag changes the enabled answer and does not block a start.
    device.SetServicesEnabled(false);
    EXPECT_EQ(s_IsEnabled(nullptr), 0);
    EXPECT_EQ(s_Status(nullptr), kLocationServiceStopped);
    // Nothing reaches the engine before the service starts.
    device.DeliverLocation({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    EXPECT_EQ(GetLastLocationData().timestamp, 0.0);

    s_Start(nullptr, 10.0f, 25.0f);
    EXPECT_EQ(s_Status(nullptr), kLocationServiceInitializing);
    EXPECT_TRUE(device.IsUpdatingLocation());
    EXPECT_EQ(device.GetAuthorizationRequestCount(), 1);
    EXPECT_EQ(device.GetDesiredAccuracy(), 10.0);
    EXPECT_EQ(device.GetDistanceFilter(), 25.0);

    // The coordinates are exact in a float, so they can be compared without a tolerance. The
    // timestamp has to stay a double: near 1.7 billion, floats are 128 apart and the half second
    // would be lost.
    device.DeliverLocation({1700000000.5, 52.5, 13.25, 34.0, 5.0, 8.0});
    EXPECT_EQ(s_Status(nullptr), kLocationServiceRunning);
    const ManagedLocationInfo info = s_LastData(nullptr);
    EXPECT_EQ(info.timestamp, 1700000000.5);
    EXPECT_EQ(info.latitude, 52.5f);
    EXPECT_EQ(info.longitude, 13.25f);
    EXPECT_EQ(info.altitude, 34.0f);
    EXPECT_EQ(info.horizontalAccuracy, 5.0f);
    EXPECT_EQ(info.verticalAccuracy, 8.0f);

    // Running: a second start changes neither the accuracy nor the filter.
    s_Start(nullptr, 1.0f, 2.0f);
    EXPECT_EQ(device.GetStartCount(), 1);
    EXPECT_EQ(device.GetDesiredAccuracy(), 10.0);
    EXPECT_EQ(device.GetDistanceFilter(), 25.0);
}

TEST_F(LocationServiceTest, FailureStopsBothStatusesAndAStartAfterItStartsAgain)
{
    s_Start(nullptr, 100.0f, 500.0f);
    // The heading status turns Running on a delivery alone, although only the location service was
    // started.
    device.DeliverHeading({90.0, 91.0, 1.0, 2.0, 3.0, 10.0});
    EXPECT_EQ(GetHeadingServiceStatus(), kLocationServiceRunning);
    device.DeliverFailure();
    EXPECT_EQ(s_Status(nullptr), kLocationServiceFailed);
    EXPECT_EQ(GetHeadingServiceStatus(), kLocationServiceFailed);
    // Failed, unlike Running, does not swallow a start: the device sees a second one and the
    // status goes back to Initializing.
    s_Start(nullptr, 100.0f, 500.0f);
    EXPECT_EQ(s_Status(nullptr), kLocationServiceInitializing);
    EXPECT_EQ(device.GetStartCount(), 2);
}

TEST_F(LocationServiceTest, LastDataWarnsUnlessRunningAndAnswersAllTheSame)
{
    SetLastLocation(5.0, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
    {
        ConsoleCapture console;
        EXPECT_EQ(s_LastData(nullptr).latitude, 1.0f);
        EXPECT_TRUE(console.Contains(std::string(kNotRunning) + "\n"));
        EXPECT_FALSE(console.HasReport(kNotRunning)) << "a console note, not an error entry";
    }
    s_Start(nullptr, 0.0f, 0.0f);
    device.DeliverLocation({6.0, 7.0, 8.0, 9.0, 1.0, 1.0});
    // A fresh capture, opened after the first has closed, so the earlier warning cannot be
    // mistaken for a new one.
    ConsoleCapture console;
    EXPECT_EQ(s_LastData(nullptr).latitude, 7.0f);
    EXPECT_FALSE(console.Contains(kNotRunning));
}

TEST(LocationHeading, TurnsWithTheInterfaceOrientation)
{
    struct Case
    {
        float heading;
        int orientation;
        float expected;
    };
    // Orientation 2 adds 180 degrees, 3 adds 90 and 4 adds 270, wrapped at 360: 350 + 270 = 620,
    // which becomes 260.
    const Case cases[] = {{10.0f, 1, 10.0f},  {10.0f, 2, 190.0f}, {10.0f, 3, 100.0f},
                          {10.0f, 4, 280.0f}, {350.0f, 4, 260.0f}, {0.0f, 9, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, CorrectHeadingForOrientation(c.heading, c.orientation)) << c.orientation;
}
}  // namespace
