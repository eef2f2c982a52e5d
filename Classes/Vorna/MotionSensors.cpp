/*
 * Feeds device motion and game controllers into the engine's input stores. StartMotionSensors
 * makes the manager and queue; accelerometer samples are then pushed through
 * AccelerometerSampleHandler on the queue's thread, while ReadMotionSamples polls gyroscope and
 * device motion. Both paths turn their readings with the same orientation helpers. Controllers are
 * separate: UpdateGameControllers does nothing until LoadGameControllerSupport has succeeded, and
 * a pause press is held in a latch until the next update reports it.
 */
#include "Classes/Vorna/MotionSensors.h"

#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/ViewControllers.h"
#include "Platform/Host/GameControllers.h"
#include "Platform/Host/MotionManager.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"

#include <array>
#include <memory>

namespace
{
// A non-null manager means the sensors were started. Members are destroyed in reverse order, so
// the manager goes before the queue it delivers to.
struct MotionState
{
    std::unique_ptr<host::OperationQueue> queue;
    std::unique_ptr<host::MotionManager> manager;
    bool gyroscopeFeature = true;
    float sensorInterval = 0.0f;
    bool orientationCorrection = true;
};
MotionState gMotionState;

// Separate flags for tried and loaded keep a failed load from being repeated. The latches are
// indexed by position in the controller list, so only the first four controllers have one.
struct ControllerState
{
    bool tried = false;
    bool loaded = false;
    std::array<bool, 4> pauseLatches{};
};
ControllerState gControllers;

// Sine and cosine of 45 degrees, the half angle a quaternion needs for a quarter turn.
constexpr float kHalfSqrt2 = 0.7071068f;

}  // namespace

int ReadingCorrectionOrientation()
{
    return gMotionState.orientationCorrection ? VornaCurrentOrientation() : 1;
}

void CorrectVectorForOrientation(float& x, float& y, int orientation)
{
    // Copies, because each result needs the other's original value. A reading of (0.5, 0.2)
    // becomes (-0.5, -0.2) for code 2, (-0.2, 0.5) for code 3 and (0.2, -0.5) for code 4.
    const float ox = x;
    const float oy = y;
    switch (orientation)
    {
        case 2: x = -ox; y = -oy; break;
        case 3: x = -oy; y = ox; break;
        case 4: x = oy; y = -ox; break;
        default: break;
    }
}

void CorrectAttitudeForOrientation(float& x, float& y, float& z, float& w, int orientation)
{
    // The correction is a turn about z, so its x and y stay 0: a half turn for code 2, quarter
    // turns in opposite directions for 3 and 4.
    float cx = 0.0f, cy = 0.0f, cz, cw;
    switch (orientation)
    {
        case 2: cz = 1.0f; cw = 0.0f; break;
        case 3: cz = kHalfSqrt2; cw = -kHalfSqrt2; break;
        case 4: cz = -kHalfSqrt2; cw = -kHalfSqrt2; break;
        // Leaves before cz and cw are read, as they have no value here.
        default: return;
    }
    // The product below needs all four original components. The identity (0, 0, 0, 1) with code 3
    // gives (0, 0, 0.7071, -0.7071); the correction has length 1, so the attitude keeps its
    // length.
    const float qx = x, qy = y, qz = z, qw = w;
    x = qw * cx + qx * cw + qy * cz - qz * cy;
    y = qw * cy + qy * cw + qz * cx - qx * cz;
    z = qw * cz + qz * cw + qx * cy - qy * cx;
    w = qw * cw - qx * cx - qy * cy - qz * cz;
}

void SetGyroscopeFeatureEnabled(bool enabled)
{
    gMotionState.gyroscopeFeature = enabled;
}

bool IsGyroscopeFeatureEnabled()
{
    return gMotionState.gyroscopeFeature;
}

void SetOrientationCorrectionEnabled(bool enabled)
{
    gMotionState.orientationCorrection = enabled;
}

void StartMotionSensors()
{
    if (!gMotionState.queue)
        gMotionState.queue = std::make_unique<host::OperationQueue>();
    // Remembered for the accelerometer below, which a repeated call must not start a second time.
    const bool made = !gMotionState.manager;
    if (made)
        gMotionState.manager = std::make_unique<host::MotionManager>();
    host::MotionManager& manager = *gMotionState.manager;
    // Checked on each call, so setting the flag and calling again starts these two on the existing
    // manager. Clearing the flag does not stop them; StopMotionSensors does.
    if (gMotionState.gyroscopeFeature)
    {
        if (manager.IsGyroAvailable())
            manager.StartGyroUpdates(gMotionState.sensorInterval);
        if (manager.IsDeviceMotionAvailable())
            manager.StartDeviceMotionUpdates(gMotionState.sensorInterval);
    }
    if (made && manager.IsAccelerometerAvailable())
    {
        const int frequency = GetAccelerometerFrequency();
        // Zero or less leaves the accelerometer off and keeps the division valid; 60 gives an
        // interval of about 0.0167 seconds.
        if (frequency > 0)
        {
            manager.SetAccelerometerUpdateInterval(1.0 / frequency);
            manager.StartAccelerometerUpdates(*gMotionState.queue, &AccelerometerSampleHandler);
        }
    }
}

void StopMotionSensors()
{
    // Updates stop and the manager goes first, so that nothing new is handed to the queue while it
    // is being released.
    if (gMotionState.manager)
    {
        gMotionState.manager->StopGyroUpdates();
        gMotionState.manager->StopDeviceMotionUpdates();
        gMotionState.manager->StopAccelerometerUpdates();
    }
    gMotionState.manager.reset();
    // The queue finishes the samples it holds before it goes.
    gMotionState.queue.reset();
}

bool IsAccelerometerRunning()
{
    return gMotionState.manager && gMotionState.manager->IsAccelerometerActive();
}

void FlushAccelerometerSamples()
{
    // Returns at once when the sensors are not started.
    if (gMotionState.queue)
        gMotionState.queue->WaitUntilAllOperationsAreFinished();
}

void AccelerometerSampleHandler(const host::AccelerometerData& sample)
{
    float x = static_cast<float>(sample.acceleration.x);
    float y = static_cast<float>(sample.acceleration.y);
    const float z = static_cast<float>(sample.acceleration.z);
    CorrectVectorForOrientation(x, y, ReadingCorrectionOrientation());
    // The acceleration store takes its own lock: this runs on the queue's thread.
    QueueAcceleration(x, y, z, sample.timestamp);
}

void ReadMotionSamples()
{
    host::GyroData gyro;
    host::DeviceMotion motion;
    const bool haveGyro = gMotionState.manager && gMotionState.manager->GetGyroData(gyro);
    const bool haveMotion = gMotionState.manager && gMotionState.manager->GetDeviceMotion(motion);
    // A failed read is replaced by a default reading and still passed on, so the engine does not
    // keep the last values of a sensor that has stopped.
    if (!haveGyro)
        gyro = host::GyroData();
    if (!haveMotion)
        motion = host::DeviceMotion();
    // Read once, so that all readings of this call are turned for the same orientation.
    const int orientation = ReadingCorrectionOrientation();
    auto pass = [orientation](const host::MotionVector& v, void (*set)(float, float, float)) {
        float x = static_cast<float>(v.x);
        float y = static_cast<float>(v.y);
        CorrectVectorForOrientation(x, y, orientation);
        set(x, y, static_cast<float>(v.z));
    };
    pass(gyro.rotationRate, &SetGyroRotationRate);
    pass(motion.rotationRate, &SetGyroRotationRateUnbiased);
    pass(motion.userAcceleration, &SetGyroUserAcceleration);
    pass(motion.gravity, &SetGyroGravity);
    float ax = static_cast<float>(motion.attitude.x), ay = static_cast<float>(motion.attitude.y);
    float az = static_cast<float>(motion.attitude.z), aw = static_cast<float>(motion.attitude.w);
    CorrectAttitudeForOrientation(ax, ay, az, aw, orientation);
    SetGyroAttitude(ax, ay, az, aw);
}

void LoadGameControllerSupport()
{
    if (gControllers.tried)
        return;
    // Set before the attempt, so a load that fails is not tried again until ResetGameControllers.
    gControllers.tried = true;
    gControllers.loaded = host::gGameControllerSource.Get()->Load();
}

void SetJoystickButtonState(int joystick, int button, bool pressed)
{
    SetKeyState(KeyCodeFromName(FormatToString("joystick %d button %d", joystick, button)), pressed);
    SetKeyState(KeyCodeFromName(FormatToString("joystick button %d", button)), pressed);
}

void GameControllerPausedHandler(int64_t controller)
{
    const std::vector<int64_t> controllers = host::gGameControllerSource.Get()->GetControllers();
    // Bounded by the list and by the latches: an unknown controller, or one beyond the fourth,
    // changes nothing.
    for (size_t index = 0; index < controllers.size() && index < gControllers.pauseLatches.size(); ++index)
    {
        if (controllers[index] == controller)
        {
            gControllers.pauseLatches[index] = !gControllers.pauseLatches[index];
            return;
        }
    }
}

void UpdateGameControllers()
{
    if (!gControllers.loaded)
        return;
    host::GameControllerSource& source = *host::gGameControllerSource.Get();
    source.Update();
    const std::vector<int64_t> controllers = source.GetControllers();
    for (size_t index = 0; index < controllers.size(); ++index)
    {
        const int64_t id = controllers[index];
        // Installed when a controller is first seen without one, which also covers controllers
        // connected later.
        if (!source.HasPauseHandler(id))
            source.SetPauseHandler(id, &GameControllerPausedHandler);
        host::GamepadState pad;
        // Axes, buttons and the pause latch of this controller keep their state until a read
        // succeeds.
        if (!source.Read(id, pad))
            continue;
        // Joysticks count from 1: index 0 is joystick 1.
        const int joystick = static_cast<int>(index) + 1;
        if (pad.extended)
        {
            SetJoystickAxis(joystick, 0, pad.leftX);
            // Vertical axes are negated, so a leftY of 0.5 is stored as -0.5; the directional pad
            // below follows the same rule.
            SetJoystickAxis(joystick, 1, -pad.leftY);
            SetJoystickAxis(joystick, 2, pad.rightX);
            SetJoystickAxis(joystick, 3, -pad.rightY);
        }
        else
        {
            // Without sticks the directional pad drives axes 0 and 1; axes 2 and 3 and buttons 10
            // and 11 are not written.
            SetJoystickAxis(joystick, 0, pad.dpadX);
            SetJoystickAxis(joystick, 1, -pad.dpadY);
        }
        SetJoystickButtonState(joystick, 4, pad.dpadUp);
        SetJoystickButtonState(joystick, 5, pad.dpadRight);
        SetJoystickButtonState(joystick, 6, pad.dpadDown);
        SetJoystickButtonState(joystick, 7, pad.dpadLeft);
        SetJoystickButtonState(joystick, 14, pad.a);
        SetJoystickButtonState(joystick, 13, pad.b);
        SetJoystickButtonState(joystick, 12, pad.y);
        SetJoystickButtonState(joystick, 15, pad.x);
        SetJoystickButtonState(joystick, 8, pad.leftShoulder);
        SetJoystickButtonState(joystick, 9, pad.rightShoulder);
        if (pad.extended)
        {
            SetJoystickButtonState(joystick, 10, pad.leftTrigger);
            SetJoystickButtonState(joystick, 11, pad.rightTrigger);
        }
        // A latched pause shows as button 0 pressed for one update. Clearing the latch afterwards
        // makes the next update report the release. Controllers without a latch report it as not
        // pressed.
        const bool paused = index < gControllers.pauseLatches.size() && gControllers.pauseLatches[index];
        SetJoystickButtonState(joystick, 0, paused);
        if (index < gControllers.pauseLatches.size())
            gControllers.pauseLatches[index] = false;
    }
}

void ResetGameControllers()
{
    gControllers = ControllerState();
}
