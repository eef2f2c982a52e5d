#pragma once

// The shell's sensor layer: the accelerometer, whose samples (from the sensors' own queue thread) are
// turned to the interface orientation and queued for the engine; the per-frame read of the gyroscope
// and device motion; and game controllers polled each frame into joystick axes and named joystick
// buttons, with a pause latch per controller. The gyroscope and device motion start only when their
// feature flag is set, which the process entry clears.

#include <cstdint>

namespace host
{
struct AccelerometerData;
}

// Orientation codes as the engine numbers them (1 portrait, 2 upside down, 3 and 4 landscape).
// z is never changed.
void CorrectVectorForOrientation(float& x, float& y, int orientation);
// q·c with c the orientation's correction quaternion; orientation 1 and unknown codes leave q.
void CorrectAttitudeForOrientation(float& x, float& y, float& z, float& w, int orientation);

void SetGyroscopeFeatureEnabled(bool enabled);
bool IsGyroscopeFeatureEnabled();
// On by default; when off no reading is turned.
void SetOrientationCorrectionEnabled(bool enabled);
// The orientation the readings are turned for: the interface's, or 1 (unturned) with the correction off.
int ReadingCorrectionOrientation();

// At graphics start: makes the motion manager and its queue; the accelerometer starts at the player
// setting "accelerometerFrequency" when that is above 0, only by the call that made the manager.
void StartMotionSensors();
// Stops every update and releases the manager and its queue.
void StopMotionSensors();
bool IsAccelerometerRunning();
// Blocks until the samples handed to the queue so far have reached the engine (for tests).
void FlushAccelerometerSamples();
// One sample, on the queue's thread.
void AccelerometerSampleHandler(const host::AccelerometerData& sample);
// Each frame while the player runs: gyroscope and device motion to the engine, turned.
void ReadMotionSamples();

// Platform set-up: loads the host's controller support once.
void LoadGameControllerSupport();
// The engine's per-frame input update: every controller's sticks and buttons.
void UpdateGameControllers();
// Sets "joystick <n> button <b>" and "joystick button <b>".
void SetJoystickButtonState(int joystick, int button, bool pressed);
// Toggles the pause latch of the controller's index (0 to 3) in the current list.
void GameControllerPausedHandler(int64_t controller);
// Forgets the loaded support and clears the latches; for tests.
void ResetGameControllers();
