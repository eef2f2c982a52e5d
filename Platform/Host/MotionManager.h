#pragma once

// The device's motion sensors: the accelerometer, whose samples arrive on an operation queue's thread,
// and the gyroscope and device-motion readings, read when asked. What the device has comes from the
// installed sensor source: the windowed host installs SDL2's sensors; otherwise a scripted source
// answers, which has nothing until a test or scripted host gives it sensors and samples.

#include "Platform/Base/InstallSlot.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host
{
struct MotionVector
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct MotionAttitude
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

// Acceleration in g, the time stamp in seconds of the sensor's clock.
struct AccelerometerData
{
    MotionVector acceleration;
    double timestamp = 0.0;
};

struct GyroData
{
    MotionVector rotationRate;  // radians per second
};

struct DeviceMotion
{
    MotionVector rotationRate;
    MotionVector userAcceleration;
    MotionVector gravity;
    MotionAttitude attitude;
};

// Runs the operations added to it, in order, on a thread of its own.
class OperationQueue
{
public:
    OperationQueue();
    ~OperationQueue();  // finishes the operations already added
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    void WaitUntilAllOperationsAreFinished();
    bool IsQueueThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Operations;
    bool m_Busy = false;
    bool m_Stopping = false;
    std::thread m_Thread;
};

// What a host's sensors provide. Sample delivery may happen on any thread.
class MotionSensorSource
{
public:
    using SampleSink = std::function<void(const AccelerometerData&)>;

    virtual ~MotionSensorSource() = default;
    virtual bool HasAccelerometer() = 0;
    virtual bool HasGyro() = 0;
    virtual bool HasDeviceMotion() = 0;
    // Samples go to `sink` about every `interval` seconds until StopAccelerometer.
    virtual void StartAccelerometer(double interval, SampleSink sink) = 0;
    virtual void StopAccelerometer() = 0;
    // The latest readings; false when there is none.
    virtual bool ReadGyro(GyroData& data) = 0;
    virtual bool ReadDeviceMotion(DeviceMotion& motion) = 0;
};

// Sensors that a test or scripted host drives: none until SetAvailable, samples only from Deliver.
class ScriptedMotionSensors final : public MotionSensorSource
{
public:
    void SetAvailable(bool accelerometer, bool gyro, bool deviceMotion);
    // Hands the sample to the running accelerometer's sink on the calling thread; dropped while off.
    void DeliverAcceleration(const AccelerometerData& sample);
    void SetGyro(const GyroData& data);
    void SetDeviceMotion(const DeviceMotion& motion);
    bool IsAccelerometerRunning();
    double GetAccelerometerInterval();
    // No sensors, nothing running, no readings.
    void Reset();

    bool HasAccelerometer() override;
    bool HasGyro() override;
    bool HasDeviceMotion() override;
    void StartAccelerometer(double interval, SampleSink sink) override;
    void StopAccelerometer() override;
    bool ReadGyro(GyroData& data) override;
    bool ReadDeviceMotion(DeviceMotion& motion) override;

private:
    std::mutex m_Mutex;
    bool m_HasAccelerometer = false;
    bool m_HasGyro = false;
    bool m_HasDeviceMotion = false;
    double m_Interval = 0.0;
    SampleSink m_Sink;
    bool m_HasGyroReading = false;
    GyroData m_Gyro;
    bool m_HasMotionReading = false;
    DeviceMotion m_Motion;
};

// The scripted sensors, which the slot answers while no host installs its own.
ScriptedMotionSensors& GetScriptedMotionSensors();
extern InstallSlot<MotionSensorSource> gMotionSensorSource;

// The motion manager over the installed sensors. Main thread, except the sample handler, which runs on
// the operation queue given to StartAccelerometerUpdates.
class MotionManager
{
public:
    using AccelerometerHandler = std::function<void(const AccelerometerData&)>;

    MotionManager() = default;
    ~MotionManager();  // stops every update
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool IsAccelerometerAvailable() const { return Source().HasAccelerometer(); }
    bool IsGyroAvailable() const { return Source().HasGyro(); }
    bool IsDeviceMotionAvailable() const { return Source().HasDeviceMotion(); }

    // Seconds; takes effect at the next start.
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void StartAccelerometerUpdates(OperationQueue& queue, AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const { return m_AccelerometerActive; }

    void StartGyroUpdates(double interval) { m_GyroActive = true, m_GyroInterval = interval; }
    void StopGyroUpdates() { m_GyroActive = false; }
    bool IsGyroActive() const { return m_GyroActive; }
    void StartDeviceMotionUpdates(double interval) { m_DeviceMotionActive = true, m_DeviceMotionInterval = interval; }
    void StopDeviceMotionUpdates() { m_DeviceMotionActive = false; }
    bool IsDeviceMotionActive() const { return m_DeviceMotionActive; }

    // The latest readings while their updates run; false otherwise.
    bool GetGyroData(GyroData& data) { return m_GyroActive && Source().ReadGyro(data); }
    bool GetDeviceMotion(DeviceMotion& motion) { return m_DeviceMotionActive && Source().ReadDeviceMotion(motion); }

private:
    // The sensors installed now (a host's sensors leave with the host).
    static MotionSensorSource& Source() { return *gMotionSensorSource.Get(); }

    double m_AccelerometerInterval = 0.0;
    double m_GyroInterval = 0.0;
    double m_DeviceMotionInterval = 0.0;
    bool m_AccelerometerActive = false;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
};
}  // namespace host
