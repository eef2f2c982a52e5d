#pragma once

// Camera capture for the engine's webcam texture: lists the cameras, opens one at a size and frame rate
// close to what was asked, turns every frame into a native texture through the video sampling helper
// and hands it to the engine; copies the last frame into memory on request. Main thread only.

#include "Classes/Vorna/VideoPlayer.h"
#include "Platform/Media/Capture.h"

#include <cstdint>
#include <string>

class CameraCaptureController
{
public:
    CameraCaptureController() = default;
    ~CameraCaptureController();
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    bool initCapture(const media::CaptureDevicePtr& device, int width, int height, float fps);
    void start();
    void pause();
    void stop();
    std::string pickPresetFromWidth(int width, int height);
    const media::FrameRateRange* pickFrameRateRange(float fps);
    void captureOutput(const media::SampleBufferPtr& frame);

    media::CaptureDevicePtr _captureDevice;
    media::CaptureSessionPtr _captureSession;
    media::CaptureDevicePtr _captureInput;
    media::VideoDataOutputPtr _captureOutput;
    CMVideoSampling _cmVideoSampling;
    void* _userData = nullptr;
    uint64_t _width = 0;
    uint64_t _height = 0;
};

// The engine's frame hand-over (native texture of the frame, the capture's user pointer), installed by
// the engine side at start.
using CapturedTextureCallback = void (*)(intptr_t nativeTexture, void* userData);
void SetCameraCapturedTextureCallback(CapturedTextureCallback callback);

using VornaVideoDeviceCallback = void (*)(void* userData, const char* name, int frontFacing);
void VornaEnumerateVideoDevices(void* userData, VornaVideoDeviceCallback callback);
// Null when the device index is outside the list, access is refused, or the capture cannot be set up.
void* VornaInitCameraCapture(int deviceIndex, int width, int height, int fps, void* userData);
void VornaStartCameraCapture(void* capture);
void VornaPauseCameraCapture(void* capture);
void VornaStopCameraCapture(void* capture);
void CameraCaptureGetFrameSize(void* capture, unsigned* width, unsigned* height);
// Copies the last frame bottom row first, width * height * 4 BGRA bytes; refused (error report, nothing
// written) when there is no frame yet or the size is not the frame's.
void VornaCameraCaptureReadToMemory(void* capture, void* destination, int width, int height);
int VornaCameraCaptureVideoRotationDeg(void* capture);
// Degrees the picture turns for a content orientation (1-4) and the camera's facing.
int CameraCaptureRotationFor(int contentOrientation, bool frontCamera);
bool VornaCameraCaptureIsFlipped(void* capture);
