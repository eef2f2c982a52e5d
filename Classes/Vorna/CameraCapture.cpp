/*
 * Drives a camera from an opaque handle: opening picks a device, a frame rate and a size preset,
 * starting lets frames flow, and stopping frees the handle. Each delivered frame goes through
 * captureOutput(), which samples it into a native texture, records its size and passes it to one
 * callback shared by all captures. The read-back, size and flip queries look at what the last
 * sampled frame left in the controller. The handle is cast without a check, so it must come from a
 * successful VornaInitCameraCapture() and must not be used after VornaStopCameraCapture().
 */
#include "Classes/Vorna/CameraCapture.h"

#include "Classes/Vorna/ViewControllers.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Shared by all controllers; the user pointer passed along with the texture tells the captures
// apart.
CapturedTextureCallback gCapturedTextureCallback = nullptr;

struct CapturePreset
{
    const char* name;
    int width;
};
// Nearest width wins; of two equally near, the earlier.
constexpr CapturePreset kCapturePresets[] = {
    {"352x288", 352},
    {"640x480", 640},
    {"1280x720", 1280},
    {"1920x1080", 1920},
};

CameraCaptureController* Controller(void* capture)
{
    return static_cast<CameraCaptureController*>(capture);
}
}

void SetCameraCapturedTextureCallback(CapturedTextureCallback callback)
{
    gCapturedTextureCallback = callback;
}

// The session exists only once initCapture() has got past its early exits, so a half-opened
// controller skips stop(). After stop() the sampling is released a second time here, so that call
// has to tolerate an already released state.
CameraCaptureController::~CameraCaptureController()
{
    if (_captureSession != nullptr)
        stop();
    ReleaseVideoSampling(&_cmVideoSampling);
}

// Builds the whole chain but does not run it; frames need start(). On false, some members may
// already be set, and the caller is expected to delete the controller.
bool CameraCaptureController::initCapture(const media::CaptureDevicePtr& device, int width, int height, float fps)
{
    const media::CameraAuthorization access = media::GetCameraAuthorization();
    // Only a definite refusal ends here; an access state that is still undecided goes on.
    if (access == media::CameraAuthorization::kDenied || access == media::CameraAuthorization::kRestricted)
        return false;
    _captureDevice = device;
    _captureInput = device;
    _captureOutput = std::make_shared<media::VideoDataOutput>();
    if (_captureOutput == nullptr || _captureInput == nullptr)
        return false;
    _captureOutput->alwaysDiscardsLateVideoFrames = true;

    // A rate below 1 would make an endless frame duration.
    fps = std::max(fps, 1.0f);
    // A supported range is set on the device, and only without one does the output get a fixed
    // duration. The cast drops the fraction, so 29.97 gives 1/29 second, and the clamp above keeps
    // the divisor at 1 or more. If the lock fails, neither is applied.
    if (_captureDevice->LockForConfiguration())
    {
        if (const media::FrameRateRange* range = pickFrameRateRange(fps))
        {
            _captureDevice->activeMinFrameDuration = range->MinFrameDuration();
            _captureDevice->activeMaxFrameDuration = range->MaxFrameDuration();
        }
        else
            _captureOutput->minFrameDuration = 1.0 / static_cast<int>(fps);
        _captureDevice->UnlockForConfiguration();
    }
    // The delegate holds a bare pointer to this controller, so it must be cleared before the
    // controller is destroyed; stop() does that.
    CameraCaptureController* self = this;
    _captureOutput->SetSampleBufferDelegate([self](const media::SampleBufferPtr& frame) { self->captureOutput(frame); });
    _captureOutput->pixelFormat = media::kPixelFormatBGRA;

    _captureSession = std::make_shared<media::CaptureSession>();
    _captureSession->AddInput(_captureInput);
    _captureSession->AddOutput(_captureOutput);
    // The preset is picked only now because pickPresetFromWidth() asks the session which presets
    // it accepts.
    _captureSession->SetSessionPreset(pickPresetFromWidth(width, height));

    InitVideoSampling(&_cmVideoSampling);
    _width = _height = 0;
    return true;
}

void CameraCaptureController::start()
{
    if (_captureSession != nullptr)
        _captureSession->StartRunning();
}

void CameraCaptureController::pause()
{
    if (_captureSession != nullptr)
        _captureSession->StopRunning();
}

// Frames are halted before the session is taken apart, and the delegate is cleared before the
// output is let go. Safe to repeat, as each member is tested or simply set to null. The controller
// cannot be started again without a new initCapture().
void CameraCaptureController::stop()
{
    if (_captureSession != nullptr)
    {
        _captureSession->StopRunning();
        _captureSession->RemoveInput();
        _captureSession->RemoveOutput();
    }
    if (_captureOutput != nullptr)
        _captureOutput->SetSampleBufferDelegate(nullptr);
    _captureDevice = nullptr;
    _captureInput = nullptr;
    _captureOutput = nullptr;
    _captureSession = nullptr;
    ReleaseVideoSampling(&_cmVideoSampling);
}

// Only the width counts. A width of 800 is 448 from 352, then 160 from 640, and 1280 is 480 away,
// so 640x480 is chosen. At 960, both 640 and 1280 are 320 away and 640 stays.
std::string CameraCaptureController::pickPresetFromWidth(int width, int height)
{
    (void)height;
    // Far below any real width, so the first preset the session accepts wins over it for ordinary
    // requests.
    int bestWidth = -10000;
    const char* chosen = nullptr;
    for (const CapturePreset& preset : kCapturePresets)
    {
        if (std::abs(width - preset.width) >= std::abs(width - bestWidth))
            continue;
        // A refused preset leaves bestWidth alone, so a more distant one that the session accepts
        // can still be taken.
        if (_captureSession->CanSetSessionPreset(preset.name))
        {
            chosen = preset.name;
            bestWidth = preset.width;
        }
    }
    if (chosen == nullptr)
    {
        ReportAssert("Cannot pick capture preset", __LINE__);
        return "high";
    }
    return chosen;
}

// Measures how far the wanted rate lies outside each range and keeps the smallest gap; the first
// range wins a tie. For 60 fps, a range of 1-30 has a gap of 30 and one of 1-60 a gap of 0, so the
// second is picked. Null means no device, no active format or an empty list.
const media::FrameRateRange* CameraCaptureController::pickFrameRateRange(float fps)
{
    if (_captureDevice == nullptr || !_captureDevice->HasActiveFormat())
        return nullptr;
    const media::FrameRateRange* best = nullptr;
    float bestDistance = 0.0f;
    for (const media::FrameRateRange& range : _captureDevice->GetSupportedFrameRateRanges())
    {
        float clamped = fps;
        if (fps > range.maxFrameRate)
            clamped = range.maxFrameRate;
        else if (fps <= range.minFrameRate)
            clamped = range.minFrameRate;
        const float distance = std::fabs(fps - clamped);
        if (best == nullptr || distance < bestDistance)
        {
            best = &range;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        ReportAssert("Cannot pick frame rate range", __LINE__);
    return best;
}

void CameraCaptureController::captureOutput(const media::SampleBufferPtr& frame)
{
    // Both start at 0, so a sample that reports no size is recorded as 0x0 and the read-back
    // refuses it.
    int width = 0;
    int height = 0;
    const intptr_t texture = SampleVideoFrame(&_cmVideoSampling, frame, &width, &height);
    _width = static_cast<uint64_t>(width);
    _height = static_cast<uint64_t>(height);
    if (gCapturedTextureCallback != nullptr)
        gCapturedTextureCallback(texture, _userData);
}

// Devices are reported in list order, and that position is the deviceIndex
// VornaInitCameraCapture() expects.
void VornaEnumerateVideoDevices(void* userData, VornaVideoDeviceCallback callback)
{
    for (const media::CaptureDevicePtr& device : media::GetVideoCaptureDevices())
        callback(userData, device->GetLocalizedName().c_str(), device->GetPosition() == 2 ? 1 : 0);
}

// The list is read afresh, so an index from an earlier enumeration may name another device if the
// list has changed since.
void* VornaInitCameraCapture(int deviceIndex, int width, int height, int fps, void* userData)
{
    const std::vector<media::CaptureDevicePtr>& devices = media::GetVideoCaptureDevices();
    if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= devices.size())
    {
        ReportError("Camera capture: no video device at that index.", __LINE__);
        return nullptr;
    }
    auto* controller = new CameraCaptureController();
    if (!controller->initCapture(devices[static_cast<size_t>(deviceIndex)], width, height, static_cast<float>(fps)))
    {
        delete controller;
        return nullptr;
    }
    // Setting the user pointer this late is fine because the session is not running yet and no
    // frame can reach the callback.
    controller->_userData = userData;
    return controller;
}

void VornaStartCameraCapture(void* capture)
{
    Controller(capture)->start();
}

void VornaPauseCameraCapture(void* capture)
{
    Controller(capture)->pause();
}

// Ends the handle's life: the controller is deleted here, so a second stop would touch freed
// memory.
void VornaStopCameraCapture(void* capture)
{
    CameraCaptureController* controller = Controller(capture);
    controller->stop();
    delete controller;
}

void CameraCaptureGetFrameSize(void* capture, unsigned* width, unsigned* height)
{
    *width = static_cast<unsigned>(Controller(capture)->_width);
    *height = static_cast<unsigned>(Controller(capture)->_height);
}

void VornaCameraCaptureReadToMemory(void* capture, void* destination, int width, int height)
{
    CameraCaptureController* controller = Controller(capture);
    const media::PixelBufferPtr image = controller->_cmVideoSampling.cvImageBuffer;
    // The size must match both the recorded frame and the buffer itself, since the copy below
    // takes its row count and row length from the arguments.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) != controller->_width ||
        static_cast<uint64_t>(height) != controller->_height || image == nullptr ||
        image->GetWidth() != width || image->GetHeight() != height)
    {
        ReportAssert("w == controller->_width && h == controller->_height", __LINE__);
        return;
    }
    const size_t bytesPerRow = image->GetBytesPerRow();
    image->Lock();
    // Copies the whole buffer so that the lock is held only briefly; the flip then works on the
    // copy.
    std::vector<uint8_t> copy(image->GetBaseAddress(), image->GetBaseAddress() + bytesPerRow * height);
    image->Unlock();
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* out = static_cast<uint8_t*>(destination);
    // Rows are copied one by one because the source stride may exceed width * 4. With a height of
    // 480, output row 0 comes from source row 479 and output row 479 from source row 0. The
    // destination is packed without padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + rowBytes * y, copy.data() + bytesPerRow * (height - 1 - y), rowBytes);
}

// Facing matters only for orientations 3 and 4, where front and back differ by 180 degrees:
// orientation 3 gives 0 for the back camera and 180 for the front one.
int CameraCaptureRotationFor(int contentOrientation, bool frontCamera)
{
    switch (contentOrientation)
    {
    case 1: return 90;
    case 2: return 270;
    case 3: return frontCamera ? 180 : 0;
    case 4: return frontCamera ? 0 : 180;
    default:
        ReportAssert("false && \"bad orientation returned from VornaCurrentOrientation()\"", __LINE__);
        return 0;
    }
}

int VornaCameraCaptureVideoRotationDeg(void* capture)
{
    const media::CaptureDevicePtr& device = Controller(capture)->_captureDevice;
    return CameraCaptureRotationFor(VornaCurrentOrientation(), device != nullptr && device->GetPosition() == 2);
}

bool VornaCameraCaptureIsFlipped(void* capture)
{
    const CMVideoSampling& sampling = Controller(capture)->_cmVideoSampling;
    if (sampling.cvTextureCacheTexture != nullptr)
        return IsCVTextureFlipped(sampling.cvTextureCacheTexture);
    // Without a cache the frame is uploaded into the sampling's own GL textures top row first, so those
    // run top-down as the cache's GL textures do.
    return sampling.glTex[0] != 0;
}
