#pragma once

// The camera service stand-in: the video capture devices the host declares (name, facing, presets,
// frame-rate ranges), the camera permission, and capture sessions that, while running, deliver a BGRA
// test pattern frame on the main run loop at the device's frame rate. Main thread.
//
// Test pattern of frame n at width w and height h, pixel (x, y), y from the top: blue = x * 255 / (w - 1),
// green = y * 255 / (h - 1), red = n mod 256, alpha = 255 (see CaptureTestPatternPixel).

#include "Platform/Media/PixelBuffer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media
{
struct FrameRateRange
{
    float minFrameRate = 0.0f;
    float maxFrameRate = 0.0f;
    double MinFrameDuration() const { return maxFrameRate > 0.0f ? 1.0 / maxFrameRate : 0.0; }
    double MaxFrameDuration() const { return minFrameRate > 0.0f ? 1.0 / minFrameRate : 0.0; }
};

// Session presets: "352x288", "640x480", "1280x720", "1920x1080", and "high" (the device's largest).
struct CaptureDeviceInfo
{
    std::string name;
    bool frontFacing = false;
    std::vector<std::string> presets{"352x288", "640x480", "1280x720", "1920x1080"};
    // Empty: the device has no active format.
    std::vector<FrameRateRange> frameRateRanges{{2.0f, 30.0f}};
};

enum class CameraAuthorization
{
    kNotDetermined = 0,
    kRestricted = 1,
    kDenied = 2,
    kAuthorized = 3,
};

class CaptureDevice
{
public:
    explicit CaptureDevice(CaptureDeviceInfo info) : m_Info(std::move(info)) {}
    const std::string& GetLocalizedName() const { return m_Info.name; }
    // 1 back, 2 front.
    int GetPosition() const { return m_Info.frontFacing ? 2 : 1; }
    bool HasActiveFormat() const { return !m_Info.frameRateRanges.empty(); }
    const std::vector<FrameRateRange>& GetSupportedFrameRateRanges() const { return m_Info.frameRateRanges; }
    const std::vector<std::string>& GetPresets() const { return m_Info.presets; }

    bool LockForConfiguration();
    void UnlockForConfiguration() { m_Locked = false; }
    // Refuses locking, as a device in use by another application does.
    void SetLockable(bool lockable) { m_Lockable = lockable; }
    double activeMinFrameDuration = 0.0;
    double activeMaxFrameDuration = 0.0;

private:
    CaptureDeviceInfo m_Info;
    bool m_Lockable = true;
    bool m_Locked = false;
};
using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

// The devices, in the platform's order: the cameras of the current device profile (with the default
// presets and frame-rate range) until the host sets a list; a new list replaces the old one.
void SetCaptureDevices(const std::vector<CaptureDeviceInfo>& devices);
// Goes back to the device profile's cameras.
void UseProfileCaptureDevices();
const std::vector<CaptureDevicePtr>& GetVideoCaptureDevices();
void SetCameraAuthorization(CameraAuthorization status);
CameraAuthorization GetCameraAuthorization();

std::array<uint8_t, 4> CaptureTestPatternPixel(int frame, int x, int y, int width, int height);

class VideoDataOutput
{
public:
    using Delegate = std::function<void(const SampleBufferPtr& frame)>;
    bool alwaysDiscardsLateVideoFrames = false;
    double minFrameDuration = 0.0;
    uint32_t pixelFormat = kPixelFormatBGRA;
    // Frames are handed to the delegate on the main run loop.
    void SetSampleBufferDelegate(Delegate delegate) { m_Delegate = std::move(delegate); }
    const Delegate& GetDelegate() const { return m_Delegate; }

private:
    Delegate m_Delegate;
};
using VideoDataOutputPtr = std::shared_ptr<VideoDataOutput>;

class CaptureSession : public std::enable_shared_from_this<CaptureSession>
{
public:
    ~CaptureSession();
    bool CanSetSessionPreset(const std::string& preset) const;
    void SetSessionPreset(const std::string& preset) { m_Preset = preset; }
    const std::string& GetSessionPreset() const { return m_Preset; }
    void AddInput(CaptureDevicePtr device) { m_Device = std::move(device); }
    void AddOutput(VideoDataOutputPtr output) { m_Output = std::move(output); }
    void RemoveInput() { m_Device = nullptr; }
    void RemoveOutput() { m_Output = nullptr; }
    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return m_Timer != 0; }
    // The frame interval in seconds and the frame size the session runs at.
    double FrameInterval() const;
    void FrameSize(int& width, int& height) const;

private:
    void DeliverFrame();

    CaptureDevicePtr m_Device;
    VideoDataOutputPtr m_Output;
    std::string m_Preset = "high";
    uint64_t m_Timer = 0;
    int m_FrameIndex = 0;
};
using CaptureSessionPtr = std::shared_ptr<CaptureSession>;
}
