/*
 * Plugs the platform's camera functions into the engine's capture slot and routes captured frames
 * to webcam textures. Engine calls go through one stateless adapter object that forwards them to
 * the capture functions. Frames come back through a callback, which updates the webcam texture
 * and, on OpenGL ES, points the texture's ID at the frame's GL name. That mapping is only
 * borrowed, so stopping a capture removes it first.
 */
#include "Classes/Vorna/WebCamCaptureHost.h"

#include "Classes/Vorna/CVTextureCache.h"
#include "Classes/Vorna/CameraCapture.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Video/CameraCaptureService.h"
#include "Runtime/Video/WebCamTexture.h"

#include <cstdint>

namespace
{
// The GL device of the main context, when the engine draws with one.
GfxDeviceGLES20* MainGLDevice()
{
    // Presence is asked first, so GetRealGfxDevice is only called when a device exists.
    if (!IsGfxDevicePresent())
        return nullptr;
    // The cast gives null for a device of another kind, such as Metal, and callers then skip the
    // name table.
    return dynamic_cast<GfxDeviceGLES20*>(GetRealGfxDevice());
}

// The frame's GL texture belongs to the capture (its texture cache reuses or deletes it), so the ID
// only borrows the name; the borrow ends before the capture goes, so that deleting the webcam
// texture's GPU texture never deletes a name the capture still owns.
void ForgetBorrowedFrameTexture(void* capture)
{
    // The capture's user data is read as a WebCamCaptureRecord here, so a capture must carry such
    // a record or null.
    auto* controller = static_cast<CameraCaptureController*>(capture);
    auto* record = controller != nullptr ? static_cast<WebCamCaptureRecord*>(controller->_userData) : nullptr;
    GfxDeviceGLES20* device = MainGLDevice();
    if (record == nullptr || device == nullptr || record->textureID == 0)
        return;
    TextureIdMapGLES& names = device->GetContextState().TextureNames();
    // The entry goes only while it still holds this frame's name. If the record says 5 but the ID
    // now maps to 7, the newer mapping stays.
    if (record->nativeTexture != 0 && names.Get(record->textureID) == uint32_t(record->nativeTexture))
        names.Remove(record->textureID);
}

// Runs for a captured frame. The webcam texture is told first, on any device; the ID is then
// mapped only with a GL device, a nonzero frame texture and a nonzero ID, so a zero frame leaves
// the earlier mapping in place.
void HandOverCapturedFrame(intptr_t nativeTexture, void* record)
{
    auto* capture = static_cast<WebCamCaptureRecord*>(record);
    if (capture == nullptr)
        return;
    WebCamTexture::SetCapturedTexture(nativeTexture, capture);
    if (GfxDeviceGLES20* device = MainGLDevice(); device != nullptr && nativeTexture != 0 && capture->textureID != 0)
        device->GetContextState().TextureNames().Set(capture->textureID, uint32_t(nativeTexture));
}

class ShellCameraCapture final : public CameraCaptureService
{
public:
    void EnumerateVideoDevices(void* userData, DeviceCallback callback) override
    {
        VornaEnumerateVideoDevices(userData, callback);
    }
    void* InitCameraCapture(int deviceIndex, int width, int height, int fps, void* record) override
    {
        return VornaInitCameraCapture(deviceIndex, width, height, fps, record);
    }
    void StartCameraCapture(void* capture) override { VornaStartCameraCapture(capture); }
    void PauseCameraCapture(void* capture) override { VornaPauseCameraCapture(capture); }
    void StopCameraCapture(void* capture) override
    {
        // Must come before the stop, because it reads the record through the capture.
        ForgetBorrowedFrameTexture(capture);
        VornaStopCameraCapture(capture);
    }
    void GetFrameSize(void* capture, unsigned* width, unsigned* height) override
    {
        CameraCaptureGetFrameSize(capture, width, height);
    }
    void ReadToMemory(void* capture, void* destination, int width, int height) override
    {
        VornaCameraCaptureReadToMemory(capture, destination, width, height);
    }
    int VideoRotationDeg(void* capture) override { return VornaCameraCaptureVideoRotationDeg(capture); }
    bool IsFlipped(void* capture) override { return VornaCameraCaptureIsFlipped(capture); }
    // The leading :: picks the global function; without it the method would call itself.
    bool CanUseCVTextureCache() override { return ::CanUseCVTextureCache(); }
    int GetSelectedRenderingAPI() override { return GetCVTextureCacheEnvironment().renderingAPI; }
    void SetMetalPlaceholderTexture(TextureID texture) override { SetMetalPlaceholderTextureForID(texture); }
};

// The slot keeps this object's address, so it needs static lifetime.
ShellCameraCapture gShellCameraCapture;
} // namespace

void InstallWebCamCapture()
{
    gCameraCaptureService.Install(&gShellCameraCapture);
    SetCameraCapturedTextureCallback(&HandOverCapturedFrame);
}

// The slot is emptied only if it still holds this adapter, so another service installed since then
// stays. The frame callback is cleared regardless.
void UninstallWebCamCapture()
{
    if (gCameraCaptureService.Get() == &gShellCameraCapture)
        gCameraCaptureService.Install(nullptr);
    SetCameraCapturedTextureCallback(nullptr);
}
