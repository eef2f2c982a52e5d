/*
 * Carries accelerometer samples from the installed sensor source to a handler on an operation
 * queue's own thread, and provides the scripted source that the slot starts with. Starting updates
 * gives the source a sink that refers to the queue; each sample becomes one operation with its own
 * copy of the handler and the sample. The queue must therefore outlive the updates that feed it.
 * Each queue guards its operations and flags with one mutex, and the scripted sensors guard their
 * state with another.
 */
#include "Platform/Host/MotionManager.h"

namespace host
{
// The thread is the last member declared, so the mutex, the condition and the flags exist before
// Run uses them.
OperationQueue::OperationQueue() : m_Thread([this] { Run(); }) {}

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    // Waits while the worker runs what is still queued. An operation must not destroy its own
    // queue, since a thread cannot join itself.
    m_Thread.join();
}

void OperationQueue::AddOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Operations.push_back(std::move(operation));
    }
    // The worker and the threads waiting for the queue to finish share this condition. Waking just
    // one could pick a waiter that goes back to sleep, and leave the worker asleep with work
    // queued.
    m_Changed.notify_all();
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A running operation has already left the deque, so m_Busy has to be tested as well. Called
    // from an operation, this would wait for itself.
    m_Changed.wait(lock, [this] { return m_Operations.empty() && !m_Busy; });
}

void OperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock, [this] { return m_Stopping || !m_Operations.empty(); });
        // An empty queue here means that the queue is stopping. While operations remain they are
        // still run, so stopping loses none.
        if (m_Operations.empty())
            return;
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        m_Busy = true;
        // Unlocked during the call, so that the operation itself and other threads can add more
        // work.
        lock.unlock();
        operation();
        lock.lock();
        m_Busy = false;
        m_Changed.notify_all();
    }
}

// --- scripted sensors ---

void ScriptedMotionSensors::SetAvailable(bool accelerometer, bool gyro, bool deviceMotion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_HasAccelerometer = accelerometer;
    m_HasGyro = gyro;
    m_HasDeviceMotion = deviceMotion;
}

void ScriptedMotionSensors::DeliverAcceleration(const AccelerometerData& sample)
{
    SampleSink sink;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        sink = m_Sink;
    }
    // Called on a copy outside the lock, since a sink that asks these sensors for anything would
    // otherwise lock the same mutex twice. A sample already past the copy still arrives after a
    // stop on another thread.
    if (sink)
        sink(sample);
}

void ScriptedMotionSensors::SetGyro(const GyroData& data)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Gyro = data;
    m_HasGyroReading = true;
}

void ScriptedMotionSensors::SetDeviceMotion(const DeviceMotion& motion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Motion = motion;
    m_HasMotionReading = true;
}

bool ScriptedMotionSensors::IsAccelerometerRunning()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The sink doubles as the running flag: starting sets it, stopping and Reset clear it.
    return static_cast<bool>(m_Sink);
}

double ScriptedMotionSensors::GetAccelerometerInterval()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Interval;
}

void ScriptedMotionSensors::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_HasAccelerometer = m_HasGyro = m_HasDeviceMotion = false;
    m_Interval = 0.0;
    m_Sink = nullptr;
    m_HasGyroReading = m_HasMotionReading = false;
    m_Gyro = GyroData();
    m_Motion = DeviceMotion();
}

bool ScriptedMotionSensors::HasAccelerometer()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_HasAccelerometer;
}

bool ScriptedMotionSensors::HasGyro()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_HasGyro;
}

bool ScriptedMotionSensors::HasDeviceMotion()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_HasDeviceMotion;
}

void ScriptedMotionSensors::StartAccelerometer(double interval, SampleSink sink)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Interval = interval;
    m_Sink = std::move(sink);
}

void ScriptedMotionSensors::StopAccelerometer()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sink = nullptr;
}

bool ScriptedMotionSensors::ReadGyro(GyroData& data)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Without a reading the caller's data stays as it was.
    if (m_HasGyroReading)
        data = m_Gyro;
    return m_HasGyroReading;
}

bool ScriptedMotionSensors::ReadDeviceMotion(DeviceMotion& motion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_HasMotionReading)
        motion = m_Motion;
    return m_HasMotionReading;
}

ScriptedMotionSensors& GetScriptedMotionSensors()
{
    static ScriptedMotionSensors sensors;
    return sensors;
}

namespace
{
// The neutral value of the slot, before any static initialiser of the scripted sensors has run.
class ScriptedSensorsForwarder final : public MotionSensorSource
{
public:
    bool HasAccelerometer() override { return GetScriptedMotionSensors().HasAccelerometer(); }
    bool HasGyro() override { return GetScriptedMotionSensors().HasGyro(); }
    bool HasDeviceMotion() override { return GetScriptedMotionSensors().HasDeviceMotion(); }
    void StartAccelerometer(double interval, SampleSink sink) override
    {
        GetScriptedMotionSensors().StartAccelerometer(interval, std::move(sink));
    }
    void StopAccelerometer() override { GetScriptedMotionSensors().StopAccelerometer(); }
    bool ReadGyro(GyroData& data) override { return GetScriptedMotionSensors().ReadGyro(data); }
    bool ReadDeviceMotion(DeviceMotion& motion) override { return GetScriptedMotionSensors().ReadDeviceMotion(motion); }
};
constinit ScriptedSensorsForwarder gScriptedSensorsForwarder;
}  // namespace

// Both the slot and the forwarder are constant-initialised, so static initialisers elsewhere can
// use them in whatever order they run.
constinit InstallSlot<MotionSensorSource> gMotionSensorSource(&gScriptedSensorsForwarder);

// --- motion manager ---

MotionManager::~MotionManager()
{
    StopAccelerometerUpdates();
    StopGyroUpdates();
    StopDeviceMotionUpdates();
}

void MotionManager::StartAccelerometerUpdates(OperationQueue& queue, AccelerometerHandler handler)
{
    m_AccelerometerActive = true;
    // Each sample is handed to the queue, whose thread runs the handler.
    Source().StartAccelerometer(m_AccelerometerInterval, [&queue, handler](const AccelerometerData& sample) {
        queue.AddOperation([handler, sample] { handler(sample); });
    });
}

void MotionManager::StopAccelerometerUpdates()
{
    // Without this check, destroying a manager that never started would stop the accelerometer for
    // another manager on the same source.
    if (!m_AccelerometerActive)
        return;
    Source().StopAccelerometer();
    m_AccelerometerActive = false;
}
}  // namespace host
