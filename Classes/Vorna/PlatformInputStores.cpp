/*
 * Holds the latest motion, location and heading readings and collects the acceleration samples of
 * the current input frame. Samples enter through QueueAcceleration, which empties the list when
 * the touch input's frame number has moved on. Only the acceleration store has a lock; the other
 * records have none, so their setters and readers must share a thread. Joystick and key changes
 * are not kept here but go straight to the input manager, and are dropped when there is none.
 */
#include "Classes/Vorna/PlatformInputStores.h"

#include "Classes/Vorna/TouchInput.h"
#include "Runtime/Input/InputManager.h"

#include <mutex>

namespace
{
MotionRecord gMotion;
LocationRecord gLocation;
HeadingRecord gHeading;

struct AccelerationStore
{
    // Recursive: a sample of a new frame clears the list under the lock it already holds.
    std::recursive_mutex mutex;
    std::vector<AccelerationEvent> events;
    Vector3f last;
    // Zero or below means that there is no earlier sample to measure from.
    double previousTimestamp = -1.0;
    uint32_t frameOfLastSample = 0;
};

AccelerationStore& Acceleration()
{
    static AccelerationStore store;
    return store;
}
}

MotionRecord& GetMotionRecord()
{
    return gMotion;
}

void SetGyroRotationRate(float x, float y, float z)
{
    gMotion.rotationRate = {x, y, z};
}

void SetGyroGravity(float x, float y, float z)
{
    gMotion.gravity = {x, y, z};
}

void SetGyroRotationRateUnbiased(float x, float y, float z)
{
    gMotion.rotationRateUnbiased = {x, y, z};
}

void SetGyroUserAcceleration(float x, float y, float z)
{
    gMotion.userAcceleration = {x, y, z};
}

void SetGyroAttitude(float x, float y, float z, float w)
{
    gMotion.attitude = Quaternionf(x, y, z, w);
}

void QueueAcceleration(float x, float y, float z, double timestamp)
{
    AccelerationStore& store = Acceleration();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    const uint32_t frame = GetTouchInput().GetInputFrame();
    // The first sample of a new frame drops those of the frame before. Until one arrives, the old
    // samples stay readable.
    if (store.frameOfLastSample != frame)
        ClearAccelerationEvents();
    // Past the limit a sample is not listed, but it still becomes the last value and timestamp, so
    // the next interval is measured from it.
    if (store.events.size() < kMaxAccelerationEventsPerFrame)
    {
        // Samples at 10.00 and 10.02 give the second an interval of 0.02; the first gets 0.
        const double delta = store.previousTimestamp > 0.0 ? timestamp - store.previousTimestamp : 0.0;
        store.events.push_back({x, y, z, static_cast<float>(delta)});
    }
    store.last = Vector3f(x, y, z);
    store.previousTimestamp = timestamp;
    store.frameOfLastSample = frame;
}

void ClearAccelerationEvents()
{
    AccelerationStore& store = Acceleration();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    // The previous timestamp is left alone, so an interval can span two frames.
    store.events.clear();
    store.last = Vector3f();
}

std::vector<AccelerationEvent> GetAccelerationEvents()
{
    AccelerationStore& store = Acceleration();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    // Returns a copy, made under the lock, so the caller can walk it while new samples arrive.
    return store.events;
}

Vector3f GetLastAcceleration()
{
    AccelerationStore& store = Acceleration();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    return store.last;
}

void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy)
{
    gLocation = {timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void SetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    gHeading = {magneticHeading, trueHeading, Vector3f(rawX, rawY, rawZ), timestamp};
}

LocationRecord GetLastLocationData()
{
    return gLocation;
}

HeadingRecord GetLastHeadingData()
{
    return gHeading;
}

void SetJoystickAxis(int joystick, int axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickAxis(joystick, axis, value);
}

void SetKeyState(int32_t keyCode, bool down)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(keyCode, down);
}

int32_t KeyCodeFromName(const std::string& name)
{
    return KeyNameToCode(name);
}

void ResetInputState()
{
    GetTouchInput().ResetInputState();
    ClearAccelerationEvents();
    // The first sample after a reset has no predecessor to measure its interval from.
    AccelerationStore& store = Acceleration();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    // ClearAccelerationEvents keeps this value, so it has to be reset separately.
    store.previousTimestamp = -1.0;
}

void ShutdownPlatformServices()
{
    // Clears touches and samples only; unlike ResetInputState it leaves the previous acceleration
    // timestamp in place.
    GetTouchInput().ResetTouches();
    ClearAccelerationEvents();
}
