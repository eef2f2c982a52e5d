#pragma once

#include <cstdint>

namespace host
{
// One reading of the device's position: seconds since 1970, degrees, metres.
struct LocationReading
{
    double timestamp = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
};

// One reading of the compass: degrees, the raw magnetic vector in microtesla.
struct HeadingReading
{
    double magneticHeading = 0.0;
    double trueHeading = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

// Where the manager's readings and failures go; called on the main thread.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void DidUpdateLocation(const LocationReading& reading) = 0;
    virtual void DidUpdateHeading(const HeadingReading& reading) = 0;
    virtual void DidFail() = 0;
};

// The device's location service. This host has no positioning hardware: the service answers as a
// device would (enabled, authorisation granted when asked) and records what it was asked; readings and
// failures come only from whoever drives it (tests, scripted hosts) through Deliver*, and reach the
// delegate only while updates run. Main thread.
class LocationManager
{
public:
    // Whether the person allows location services on the device (true unless a test says otherwise).
    bool ServicesEnabled() const { return m_ServicesEnabled; }
    void SetServicesEnabled(bool enabled) { m_ServicesEnabled = enabled; }

    void SetDelegate(LocationManagerDelegate* delegate) { m_Delegate = delegate; }
    LocationManagerDelegate* GetDelegate() const { return m_Delegate; }

    void RequestWhenInUseAuthorization() { ++m_AuthorizationRequests; }
    int GetAuthorizationRequestCount() const { return m_AuthorizationRequests; }

    // Metres.
    void SetDesiredAccuracy(double metres) { m_DesiredAccuracy = metres; }
    double GetDesiredAccuracy() const { return m_DesiredAccuracy; }
    void SetDistanceFilter(double metres) { m_DistanceFilter = metres; }
    double GetDistanceFilter() const { return m_DistanceFilter; }

    void StartUpdatingLocation();
    void StopUpdatingLocation() { m_Updating = false; }
    bool IsUpdatingLocation() const { return m_Updating; }
    int GetStartCount() const { return m_Starts; }

    // Readings and failures of the (scripted) device; dropped while updates are stopped or no
    // delegate is set.
    void DeliverLocation(const LocationReading& reading);
    void DeliverHeading(const HeadingReading& reading);
    void DeliverFailure();

    // Back to a fresh device: enabled, stopped, nothing asked, no delegate.
    void Reset() { *this = LocationManager(); }

private:
    bool m_ServicesEnabled = true;
    LocationManagerDelegate* m_Delegate = nullptr;
    int m_AuthorizationRequests = 0;
    double m_DesiredAccuracy = 0.0;
    double m_DistanceFilter = 0.0;
    bool m_Updating = false;
    int m_Starts = 0;
};

LocationManager& GetLocationManager();
} // namespace host
