/*
 * Produces synthetic camera frames from a timer on the main run loop. The device list is shared by
 * the whole process and comes either from the host or, rebuilt on demand, from the current device
 * profile. A session joins one device and one output: StartRunning sets a repeating timer, and
 * each tick builds a test pattern frame for the output's delegate. A tick without a device, an
 * output or a delegate delivers nothing.
 */
#include "Platform/Media/Capture.h"

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/RunLoop.h"

#include <cstdio>

namespace media
{
namespace
{
std::vector<CaptureDevicePtr>& CaptureDevices()
{
    static std::vector<CaptureDevicePtr> devices;
    return devices;
}

// Set once the host gives its own list; until then the list follows the current device profile and is
// made again when the profile changes.
bool gCaptureDevicesSetByHost = false;
// The profile the list was built from, compared by address; null forces a rebuild at the next
// GetVideoCaptureDevices.
const host::DeviceProfile* gCaptureDevicesProfile = nullptr;

CameraAuthorization gCameraAuthorization = CameraAuthorization::kAuthorized;

bool ParsePreset(const std::string& preset, int& width, int& height)
{
    return std::sscanf(preset.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}
}

bool CaptureDevice::LockForConfiguration()
{
    // The lock does not nest: a second call fails until UnlockForConfiguration.
    if (!m_Lockable || m_Locked)
        return false;
    m_Locked = true;
    return true;
}

void SetCaptureDevices(const std::vector<CaptureDeviceInfo>& devices)
{
    gCaptureDevicesSetByHost = true;
    CaptureDevices().clear();
    for (const CaptureDeviceInfo& info : devices)
        CaptureDevices().push_back(std::make_shared<CaptureDevice>(info));
}

void UseProfileCaptureDevices()
{
    gCaptureDevicesSetByHost = false;
    // Cleared so that the host's list is replaced even when the profile is the one last used.
    gCaptureDevicesProfile = nullptr;
}

const std::vector<CaptureDevicePtr>& GetVideoCaptureDevices()
{
    if (!gCaptureDevicesSetByHost)
    {
        const host::DeviceProfile& profile = host::CurrentDeviceProfile();
        if (&profile != gCaptureDevicesProfile)
        {
            gCaptureDevicesProfile = &profile;
            CaptureDevices().clear();
            for (const host::CameraProfile& camera : profile.cameras)
            {
                CaptureDeviceInfo info;
                info.name = camera.name != nullptr ? camera.name : "";
                info.frontFacing = camera.frontFacing;
                CaptureDevices().push_back(std::make_shared<CaptureDevice>(std::move(info)));
            }
        }
    }
    return CaptureDevices();
}

void SetCameraAuthorization(CameraAuthorization status) { gCameraAuthorization = status; }
CameraAuthorization GetCameraAuthorization() { return gCameraAuthorization; }

std::array<uint8_t, 4> CaptureTestPatternPixel(int frame, int x, int y, int width, int height)
{
    // Integer division reaches exactly 255 at the last pixel: with width 640, x 320 gives 81600 /
    // 639 = 127 and x 639 gives 255. A size of 1 would divide by zero, so it gives 0.
    return {static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0),
            static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0), static_cast<uint8_t>(frame & 0xFF), 255};
}

CaptureSession::~CaptureSession()
{
    StopRunning();
}

bool CaptureSession::CanSetSessionPreset(const std::string& preset) const
{
    if (preset == "high")
        return true;
    if (m_Device == nullptr)
        return false;
    for (const std::string& supported : m_Device->GetPresets())
        if (supported == preset)
            return true;
    return false;
}

void CaptureSession::FrameSize(int& width, int& height) const
{
    width = height = 0;
    // A preset that parses as a size is taken as given, without asking the device.
    if (ParsePreset(m_Preset, width, height))
        return;
    // "high": the device's largest preset, 640x480 when it lists none.
    width = 640;
    height = 480;
    if (m_Device == nullptr)
        return;
    for (const std::string& preset : m_Device->GetPresets())
    {
        int w = 0;
        int h = 0;
        if (ParsePreset(preset, w, h) && w * h > width * height)
        {
            width = w;
            height = h;
        }
    }
}

double CaptureSession::FrameInterval() const
{
    double interval = 0.0;
    if (m_Device != nullptr)
        interval = m_Device->activeMinFrameDuration;
    // The device's setting wins over the output's; 30 frames a second applies when neither is
    // above zero.
    if (interval <= 0.0 && m_Output != nullptr)
        interval = m_Output->minFrameDuration;
    return interval > 0.0 ? interval : 1.0 / 30.0;
}

void CaptureSession::StartRunning()
{
    if (m_Timer != 0)
        return;
    // The timer holds the session weakly, so that a running session can still be destroyed. A
    // shared_ptr must already own the session, or the weak pointer is empty and no frame comes.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    const double interval = FrameInterval();
    m_Timer = host::MainRunLoop().AddTimer(interval, interval, [weak] {
        if (CaptureSessionPtr session = weak.lock())
            session->DeliverFrame();
    });
}

void CaptureSession::StopRunning()
{
    if (m_Timer == 0)
        return;
    host::MainRunLoop().CancelTimer(m_Timer);
    m_Timer = 0;
}

void CaptureSession::DeliverFrame()
{
    if (m_Device == nullptr || m_Output == nullptr || !m_Output->GetDelegate())
        return;
    int width = 0;
    int height = 0;
    FrameSize(width, height);
    auto frame = std::make_shared<SampleBuffer>();
    frame->image = CreatePixelBuffer(width, height);
    if (frame->image == nullptr)
        return;
    // Advances only for frames that were built, and StopRunning does not reset it, so numbering
    // goes on after a restart.
    const int index = m_FrameIndex++;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = frame->image->GetRow(y);
        for (int x = 0; x < width; ++x)
        {
            const std::array<uint8_t, 4> pixel = CaptureTestPatternPixel(index, x, y, width, height);
            std::copy(pixel.begin(), pixel.end(), row + x * 4);
        }
    }
    frame->presentationTime = index * FrameInterval();
    // The delegate may stop the session.
    const VideoDataOutput::Delegate delegate = m_Output->GetDelegate();
    // Called through a copy, because the delegate may replace itself or remove the output while it
    // runs.
    delegate(frame);
}
}
