#pragma once

#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/VideoClassList.h"

#include <memory>
#include <string>
#include <vector>

// The record a webcam texture shares with the platform's capture: the platform hands it back with
// every frame.
struct WebCamCaptureRecord
{
    void* capture = nullptr;
    intptr_t nativeTexture = 0;
    TextureID textureID = 0;
    bool newFrame = false;
    bool pixelsRead = false;
};

// A texture that shows the picture of one of the device's cameras. The capture turns each frame into a
// native texture, registered under this texture's ID; the picture changes at the end-of-frame update
// that follows the frame. Main thread only.
class WebCamTexture : public BaseVideoTexture
{
public:
    VORNA_ENGINE_CLASS(WebCamTexture)

    explicit WebCamTexture(MemoryLabel label);
    ~WebCamTexture() override;
    int GetClassID() const override { return kClassID; }
    // A running capture is stopped before the GPU texture goes.
    bool ReleaseBeforeDestroy() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    struct CameraEntry
    {
        std::string name;
        bool frontFacing = false;
    };
    // The platform's cameras; a repeated name gets " 1", then " 2" and so on appended until it is unique.
    static std::vector<CameraEntry> EnumerateDevices();
    // Index of the named camera (empty: the first one), or -1 with an error report.
    static int FindDevice(const std::string& name);
    // The platform's frame hand-over.
    static void SetCapturedTexture(intptr_t nativeTexture, void* record);

    void Play() override;
    void Pause() override;
    void Stop() override;
    void UpdateVideoFrame() override;
    // The current frame copied (once per frame) bottom row first; null while not capturing.
    uint32_t* GetImageBuffer() override;
    int GetVideoRotationAngle() const override;
    bool IsVideoVerticallyMirrored() const override;
    // BGRA32.
    int GetBufferTextureFormat() const override { return 14; }
    bool CanSetReadable(bool readable) const override;
    bool IsCapturing() const { return m_Capturing; }

    void SetDevice(const std::string& name) { m_DeviceName = name; }
    const std::string& GetDevice() const { return m_DeviceName; }
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    const WebCamCaptureRecord* GetCaptureRecord() const { return m_Record.get(); }

private:
    void InitCapture();

    std::string m_DeviceName;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    bool m_Capturing = false;
    std::unique_ptr<WebCamCaptureRecord> m_Record;
};
