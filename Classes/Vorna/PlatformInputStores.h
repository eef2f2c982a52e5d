#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

// What the shell's sensor code hands to the engine's input module: motion, acceleration samples,
// location and heading; and the key and joystick entries of the game-controller code.

// Main thread, no lock.
struct MotionRecord
{
    Vector3f rotationRate;
    Vector3f gravity;
    Vector3f rotationRateUnbiased;
    Vector3f userAcceleration;
    Quaternionf attitude;
};
MotionRecord& GetMotionRecord();
void SetGyroRotationRate(float x, float y, float z);
void SetGyroGravity(float x, float y, float z);
void SetGyroRotationRateUnbiased(float x, float y, float z);
void SetGyroUserAcceleration(float x, float y, float z);
void SetGyroAttitude(float x, float y, float z, float w);

struct AccelerationEvent
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float deltaTime = 0.0f;  // seconds since the previous sample, 0 for the first
};
constexpr size_t kMaxAccelerationEventsPerFrame = 120;
// Any thread (the accelerometer's handler runs on its own queue). A sample of a new input frame starts a
// new list; samples beyond 120 in one frame are dropped, but still become the last acceleration.
void QueueAcceleration(float x, float y, float z, double timestamp);
void ClearAccelerationEvents();
std::vector<AccelerationEvent> GetAccelerationEvents();
Vector3f GetLastAcceleration();

struct LocationRecord
{
    double timestamp = 0.0;  // seconds since 1970
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};
struct HeadingRecord
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    Vector3f raw;
    double timestamp = 0.0;
};
void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy);
void SetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp);
LocationRecord GetLastLocationData();
HeadingRecord GetLastHeadingData();

// Forwarded to the loaded input manager; nothing happens without one. Key codes outside 0-569 are
// ignored there.
void SetJoystickAxis(int joystick, int axis, float value);
void SetKeyState(int32_t keyCode, bool down);
// 0 for a name that no key has.
int32_t KeyCodeFromName(const std::string& name);

// Clears the touches and the acceleration samples, and restarts the input frame count.
void ResetInputState();
// At player clean-up.
void ShutdownPlatformServices();
