#pragma once

// SDL2's sensor support (SDL_INIT_SENSOR) as the device's motion sensors: the first accelerometer SDL
// lists, read on a sampling thread of its own at the update interval and turned into g with gravity
// pulling towards -y, as the engine expects. SDL offers no gyroscope attitude or device motion, so
// those stay unavailable.

#include "Platform/Host/MotionManager.h"

#include <atomic>
#include <mutex>
#include <thread>

struct _SDL_Sensor;

namespace host
{
class SdlMotionSensors final : public MotionSensorSource
{
public:
    SdlMotionSensors();
    ~SdlMotionSensors() override;

    bool HasAccelerometer() override { return m_Accelerometer != nullptr; }
    bool HasGyro() override { return false; }
    bool HasDeviceMotion() override { return false; }
    void StartAccelerometer(double interval, SampleSink sink) override;
    void StopAccelerometer() override;
    bool ReadGyro(GyroData&) override { return false; }
    bool ReadDeviceMotion(DeviceMotion&) override { return false; }

private:
    void Sample(double interval, SampleSink sink);

    bool m_Initialized = false;
    _SDL_Sensor* m_Accelerometer = nullptr;
    std::atomic<bool> m_Stop{false};
    std::thread m_Sampler;
};
}  // namespace host
