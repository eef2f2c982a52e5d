#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>

// The platform's camera capture as the webcam texture reaches it. The shell installs its capture
// functions at start; while nothing is installed the device has no cameras and no capture is made.
// Main thread only.
class CameraCaptureService
{
public:
    using DeviceCallback = void (*)(void* userData, const char* name, int frontFacing);

    // Calls back once per camera, in the platform's order.
    virtual void EnumerateVideoDevices(void* userData, DeviceCallback callback) = 0;
    // A capture controller for the camera of that index, or null when none can be made. The record is
    // what the platform hands back with every frame.
    virtual void* InitCameraCapture(int deviceIndex, int width, int height, int fps, void* record) = 0;
    virtual void StartCameraCapture(void* capture) = 0;
    virtual void PauseCameraCapture(void* capture) = 0;
    // Stops the capture and releases the controller.
    virtual void StopCameraCapture(void* capture) = 0;
    virtual void GetFrameSize(void* capture, unsigned* width, unsigned* height) = 0;
    // The last frame, 4 bytes a pixel, its last row first; the size must be the frame's.
    virtual void ReadToMemory(void* capture, void* destination, int width, int height) = 0;
    virtual int VideoRotationDeg(void* capture) = 0;
    virtual bool IsFlipped(void* capture) = 0;
    virtual bool CanUseCVTextureCache() = 0;
    // 4 Metal, 3 OpenGL ES 3, 2 OpenGL ES 2, 0 none.
    virtual int GetSelectedRenderingAPI() = 0;
    // Gives the ID the Metal back end's shared 4x4 placeholder texture.
    virtual void SetMetalPlaceholderTexture(TextureID texture) = 0;

protected:
    ~CameraCaptureService() = default;
};

extern InstallSlot<CameraCaptureService> gCameraCaptureService;
