#pragma once

// The location service behind the managed VornaEngine.LocationService: it starts the device's location
// manager with the stored accuracy and distance filter and keeps the location and heading statuses;
// each reading reaches the engine's input stores (SetLastLocation, SetLastHeading), headings turned to
// the interface orientation. Statuses: 0 stopped, 1 starting, 2 running, 3 failed. Main thread.

enum LocationServiceStatusCode
{
    kLocationServiceStopped = 0,
    kLocationServiceInitializing = 1,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3
};

// Whether location services are enabled on the device.
bool LocationServicesEnabledByUser();
// Metres; kept for the next start.
void SetLocationDesiredAccuracy(float metres);
void SetLocationDistanceFilter(float metres);
// Nothing while running. Otherwise connects to the device's location manager, asks for when-in-use
// authorisation, applies the accuracy and the filter, starts updates; the status becomes 1.
void StartLocationService();
int LocationServiceStatus();
int GetHeadingServiceStatus();

// A compass heading (degrees) turned to the interface orientation `orientation` (engine code).
float CorrectHeadingForOrientation(float heading, int orientation);

// Back to a stopped service with the initial accuracy (1000 m) and filter (500 m), detached from the
// device; for start-up and tests.
void ResetLocationService();
