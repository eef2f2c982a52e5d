/*
 * Passes position and compass readings straight to the delegate, within the caller's own call; one
 * flag, set by starting location updates, gates both kinds.
 */
#include "Platform/Host/LocationManager.h"

namespace host
{
void LocationManager::StartUpdatingLocation()
{
    m_Updating = true;
    // Counts each call, also one made while updates already run.
    ++m_Starts;
}

void LocationManager::DeliverLocation(const LocationReading& reading)
{
    if (m_Updating && m_Delegate != nullptr)
        m_Delegate->DidUpdateLocation(reading);
}

void LocationManager::DeliverHeading(const HeadingReading& reading)
{
    if (m_Updating && m_Delegate != nullptr)
        m_Delegate->DidUpdateHeading(reading);
}

void LocationManager::DeliverFailure()
{
    if (m_Delegate != nullptr)
        m_Delegate->DidFail();
}

LocationManager& GetLocationManager()
{
    static LocationManager manager;
    return manager;
}
} // namespace host
