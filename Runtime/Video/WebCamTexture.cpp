/*
 * Shows a camera's picture in a texture by passing the work to the CameraCaptureService held in a
 * slot. Play creates the capture and its record on first use; the platform hands that record to
 * SetCapturedTexture with each frame, which raises newFrame. UpdateVideoFrame then takes over the
 * frame's size and clears the flag, while GetImageBuffer copies pixels on demand. The record
 * exists whenever m_Capturing is true, so methods test m_Capturing before they touch it. Stop
 * frees the record, and the next Play begins with a new capture.
 */
#include "Runtime/Video/WebCamTexture.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Video/CameraCaptureService.h"

#include <cstdio>
#include <limits>

namespace
{
// Without a platform capture the device has no cameras.
class NoCameraCapture final : public CameraCaptureService
{
public:
    void EnumerateVideoDevices(void*, DeviceCallback) override {}
    // FindDevice already fails on the empty camera list; null here makes InitCapture fail as well.
    void* InitCameraCapture(int, int, int, int, void*) override { return nullptr; }
    void StartCameraCapture(void*) override {}
    void PauseCameraCapture(void*) override {}
    void StopCameraCapture(void*) override {}
    void GetFrameSize(void*, unsigned* width, unsigned* height) override { *width = *height = 0; }
    void ReadToMemory(void*, void*, int, int) override {}
    int VideoRotationDeg(void*) override { return 0; }
    bool IsFlipped(void*) override { return false; }
    bool CanUseCVTextureCache() override { return false; }
    int GetSelectedRenderingAPI() override { return 0; }
    void SetMetalPlaceholderTexture(TextureID) override {}
};

NoCameraCapture gNoCameraCapture;

constexpr int kRenderingAPIMetalCode = 4;

CameraCaptureService& Capture()
{
    return *gCameraCaptureService.Get();
}

// FindDevice compares names exactly, so a camera is reachable by name because its listed name is
// made unique here.
void AddCameraEntry(void* userData, const char* name, int frontFacing)
{
    auto& list = *static_cast<std::vector<WebCamTexture::CameraEntry>*>(userData);
    auto taken = [&list](const std::string& candidate) {
        for (const WebCamTexture::CameraEntry& entry : list)
            if (entry.name == candidate)
                return true;
        return false;
    };
    std::string unique = name != nullptr ? name : "";
    // A second camera of a name is "name 1"; when that is taken too, suffixes are added one after the
    // other ("name 1 2", "name 1 2 3"...).
    for (int suffix = 1; taken(unique); ++suffix)
        unique += " " + std::to_string(suffix);
    list.push_back({unique, frontFacing != 0});
}
} // namespace

// constinit puts the default in place before any dynamic initialisation runs, so the slot is
// filled however early it is read.
constinit InstallSlot<CameraCaptureService> gCameraCaptureService{&gNoCameraCapture};

WebCamTexture::WebCamTexture(MemoryLabel label) : BaseVideoTexture(label) {}

WebCamTexture::~WebCamTexture()
{
    // After ReleaseBeforeDestroy both conditions are false and nothing is stopped twice; this
    // covers a texture destroyed without that call.
    if (m_Capturing || m_Record != nullptr)
        Stop();
}

bool WebCamTexture::ReleaseBeforeDestroy()
{
    if (m_Capturing || m_Record != nullptr)
        Stop();
    return BaseVideoTexture::ReleaseBeforeDestroy();
}

void WebCamTexture::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
}

void WebCamTexture::RegisterClass()
{
    // The base must be known before a class derived from it is registered; the test keeps it from
    // being registered twice.
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<WebCamTexture, Texture>(&ProduceObjectOfClass<WebCamTexture>, false);
}

std::vector<WebCamTexture::CameraEntry> WebCamTexture::EnumerateDevices()
{
    std::vector<CameraEntry> list;
    // The callback gets the address of a local list, so the service must make its calls before it
    // returns.
    Capture().EnumerateVideoDevices(&list, &AddCameraEntry);
    return list;
}

// The result is a position in the enumeration order, which InitCapture hands to the platform. With
// two cameras both called "Cam", the list holds "Cam" and "Cam 1", and "Cam 1" gives 1.
int WebCamTexture::FindDevice(const std::string& name)
{
    const std::vector<CameraEntry> list = EnumerateDevices();
    if (!name.empty())
    {
        for (size_t index = 0; index < list.size(); ++index)
            if (list[index].name == name)
                return int(index);
        ReportError(("Cannot find webcam device " + name + ".").c_str(), __LINE__);
        return -1;
    }
    if (list.empty())
    {
        ReportError("No available webcams are found. Either there is no webcam connected, or they are all in use "
                    "by other applications (like Skype).",
                    __LINE__);
        return -1;
    }
    return 0;
}

// Success shows in m_Capturing alone. An unknown camera returns before a record is made.
void WebCamTexture::InitCapture()
{
    m_UsesCPUImage = false;
    const int index = FindDevice(m_DeviceName);
    if (index < 0)
        return;
    // Made before the capture, because the platform is given its address.
    m_Record = std::make_unique<WebCamCaptureRecord>();
    // The frame rate is asked for in whole frames a second; the cast keeps out-of-range requests defined.
    const float fps = m_RequestedFPS;
    // 29.97 asks for 29 frames; a negative rate, NaN or anything from 2147483648 up asks for 0.
    const int wholeFps = fps >= 0.0f && fps < float(std::numeric_limits<int>::max()) ? int(fps) : 0;
    void* capture = Capture().InitCameraCapture(index, m_RequestedWidth, m_RequestedHeight, wholeFps, m_Record.get());
    m_Record->capture = capture;
    // SetCapturedTexture registers the native texture under this ID, so it must be set before a
    // frame is delivered.
    m_Record->textureID = GetTextureID();
    m_Capturing = capture != nullptr;
    if (!m_Capturing)
    {
        // With m_Capturing false this skips the platform's stop call and frees the unused record.
        Stop();
        return;
    }
    // The ID must name a texture before the first frame arrives.
    if (Capture().GetSelectedRenderingAPI() == kRenderingAPIMetalCode)
        Capture().SetMetalPlaceholderTexture(GetTextureID());
}

void WebCamTexture::Play()
{
    // A paused capture is started again as it is. A device, size or rate set in the meantime
    // counts only once Stop has ended the capture and Play makes a new one.
    if (m_Capturing)
        Capture().StartCameraCapture(m_Record->capture);
    else
    {
        InitCapture();
        if (m_Capturing)
            Capture().StartCameraCapture(m_Record->capture);
    }
    BaseVideoTexture::Play();
}

void WebCamTexture::Pause()
{
    if (m_Capturing)
        Capture().PauseCameraCapture(m_Record->capture);
    BaseVideoTexture::Pause();
}

void WebCamTexture::Stop()
{
    // The platform holds the record's address, so it is stopped before the record is freed.
    if (m_Capturing)
        Capture().StopCameraCapture(m_Record->capture);
    m_Record.reset();
    m_Capturing = false;
    ReleaseVideoMemory();
    BaseVideoTexture::Stop();
}

void WebCamTexture::UpdateVideoFrame()
{
    if (!m_Capturing || !m_Record->newFrame)
        return;
    unsigned width = 0, height = 0;
    Capture().GetFrameSize(m_Record->capture, &width, &height);
    m_VideoWidth = int(width);
    m_VideoHeight = int(height);
    // A size that is already set stays; GetImageBuffer changes it when it next reads a frame of
    // other dimensions.
    if (m_BufferWidth == 0)
    {
        m_TextureWidth = m_BufferWidth = m_VideoWidth;
        m_TextureHeight = m_BufferHeight = m_VideoHeight;
    }
    // The native texture behind the ID changed: its sampling state is set afresh.
    if (Capture().GetSelectedRenderingAPI() != kRenderingAPIMetalCode && IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        device.SetTexture(kShaderFragment, 0, 0, GetTextureID(), kTexDim2D, std::numeric_limits<float>::infinity());
        device.SetTextureParams(GetTextureID(), kTexDim2D, 1, 1, 1, false, 0);
    }
    m_UpdatedThisFrame = true;
    m_Record->newFrame = false;
}

uint32_t* WebCamTexture::GetImageBuffer()
{
    if (!m_Capturing)
        return nullptr;
    // Tests pixelsRead rather than newFrame, which UpdateVideoFrame may already have cleared for
    // this frame.
    if (!m_Record->pixelsRead)
    {
        unsigned width = 0, height = 0;
        Capture().GetFrameSize(m_Record->capture, &width, &height);
        // Without a frame size the previous buffer, possibly null, is returned and pixelsRead
        // stays false, so the next call tries again.
        if (width == 0 || height == 0)
            return m_ImageBuffer.get();
        if (m_ImageBuffer == nullptr || unsigned(m_BufferWidth) != width || unsigned(m_BufferHeight) != height)
        {
            m_TextureWidth = m_BufferWidth = int(width);
            m_TextureHeight = m_BufferHeight = int(height);
            AllocateImageBuffer(int(width), int(height));
            if (m_ImageBuffer == nullptr)
                return nullptr;
        }
        // The service writes a picture of this width and height, so the buffer must have been
        // fitted to them above.
        Capture().ReadToMemory(m_Record->capture, m_ImageBuffer.get(), int(width), int(height));
        m_Record->pixelsRead = true;
    }
    return m_ImageBuffer.get();
}

int WebCamTexture::GetVideoRotationAngle() const
{
    return m_Capturing ? Capture().VideoRotationDeg(m_Record->capture) : 0;
}

bool WebCamTexture::IsVideoVerticallyMirrored() const
{
    return m_Capturing && Capture().IsFlipped(m_Record->capture);
}

bool WebCamTexture::CanSetReadable(bool readable) const
{
    if (IsPlaying())
    {
        ReportError("Can't change readable state while already playing.", __LINE__, GetInstanceID());
        return false;
    }
    // Turning readability on needs no support from the platform; turning it off needs the texture
    // cache.
    if (readable || Capture().CanUseCVTextureCache())
        return true;
    ReportWarning("Can't change readable state because CVOpenGLESTextureCache is not supported.", __LINE__,
                  GetInstanceID());
    return false;
}

// A frame that arrives before the last one was taken replaces it, as the record holds one native
// texture. The flags are set even without a graphics device.
void WebCamTexture::SetCapturedTexture(intptr_t nativeTexture, void* record)
{
    auto* capture = static_cast<WebCamCaptureRecord*>(record);
    if (capture == nullptr)
        return;
    capture->nativeTexture = nativeTexture;
    capture->newFrame = true;
    capture->pixelsRead = false;
    if (IsGfxDevicePresent())
        GetGfxDevice().RegisterNativeTexture(capture->textureID, nativeTexture);
}
