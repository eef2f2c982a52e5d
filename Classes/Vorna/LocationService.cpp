/*
 * Starts the host's location updates and passes their readings on to the input stores.
 * StartLocationService installs gDelegate on the location manager; its callbacks then store each
 * reading and move the status from initializing to running or failed. Accuracy and distance filter
 * are only remembered by their setters and reach the manager at the next start.
 */
#include "Classes/Vorna/LocationService.h"

#include "Classes/Vorna/MotionSensors.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Platform/Host/LocationManager.h"

#include <cmath>

namespace
{
// The platform's "kilometer" accuracy.
constexpr float kInitialDesiredAccuracy = 1000.0f;
constexpr float kInitialDistanceFilter = 500.0f;

struct LocationServiceState
{
    int status = kLocationServiceStopped;
    int headingStatus = kLocationServiceStopped;
    float desiredAccuracy = kInitialDesiredAccuracy;
    float distanceFilter = kInitialDistanceFilter;
};
LocationServiceState gState;

class LocationServiceDelegate : public host::LocationManagerDelegate
{
public:
    void DidUpdateLocation(const host::LocationReading& reading) override
    {
        // Also brings the status back to running when a reading follows a failure.
        gState.status = kLocationServiceRunning;
        SetLastLocation(reading.timestamp, static_cast<float>(reading.latitude), static_cast<float>(reading.longitude),
                        static_cast<float>(reading.altitude), static_cast<float>(reading.horizontalAccuracy),
                        static_cast<float>(reading.verticalAccuracy));
    }

    void DidUpdateHeading(const host::HeadingReading& reading) override
    {
        gState.headingStatus = kLocationServiceRunning;
        // Read once, so that the vector and both headings are turned for the same orientation. The
        // z value is passed on unturned.
        const int orientation = ReadingCorrectionOrientation();
        float x = static_cast<float>(reading.x);
        float y = static_cast<float>(reading.y);
        CorrectVectorForOrientation(x, y, orientation);
        SetLastHeading(CorrectHeadingForOrientation(static_cast<float>(reading.magneticHeading), orientation),
                       CorrectHeadingForOrientation(static_cast<float>(reading.trueHeading), orientation), x, y,
                       static_cast<float>(reading.z), reading.timestamp);
    }

    void DidFail() override
    {
        // The callback does not say which service failed, so both are marked.
        gState.status = kLocationServiceFailed;
        gState.headingStatus = kLocationServiceFailed;
    }
};
LocationServiceDelegate gDelegate;
}  // namespace

bool LocationServicesEnabledByUser()
{
    return host::GetLocationManager().ServicesEnabled();
}

void SetLocationDesiredAccuracy(float metres)
{
    gState.desiredAccuracy = metres;
}

void SetLocationDistanceFilter(float metres)
{
    gState.distanceFilter = metres;
}

void StartLocationService()
{
    // Only a running service is left alone, and settings changed meanwhile are not applied to it.
    // After a failure, or while still initializing, the whole start is repeated.
    if (gState.status == kLocationServiceRunning)
        return;
    host::LocationManager& manager = host::GetLocationManager();
    if (manager.GetDelegate() != &gDelegate)
        manager.SetDelegate(&gDelegate);
    manager.RequestWhenInUseAuthorization();
    manager.SetDesiredAccuracy(gState.desiredAccuracy);
    manager.SetDistanceFilter(gState.distanceFilter);
    manager.StartUpdatingLocation();
    gState.status = kLocationServiceInitializing;
}

int LocationServiceStatus()
{
    return gState.status;
}

int GetHeadingServiceStatus()
{
    return gState.headingStatus;
}

float CorrectHeadingForOrientation(float heading, int orientation)
{
    float turn = 0.0f;
    switch (orientation)
    {
        case 2: turn = -180.0f; break;
        case 3: turn = -270.0f; break;
        case 4: turn = -90.0f; break;
        default: break;
    }
    // Adding 360 keeps the sum from going negative for headings of 0 or more, as fmod keeps the
    // sign of its dividend. Heading 30 with orientation 3 gives 30 + 360 - 270 = 120; heading 90
    // with orientation 4 gives 360, which wraps to 0.
    return std::fmod(heading + 360.0f + turn, 360.0f);
}

void ResetLocationService()
{
    host::LocationManager& manager = host::GetLocationManager();
    // A manager that has another delegate is left as it is. The state below is reset either way,
    // including accuracy and distance filter.
    if (manager.GetDelegate() == &gDelegate)
    {
        manager.StopUpdatingLocation();
        manager.SetDelegate(nullptr);
    }
    gState = LocationServiceState();
}
