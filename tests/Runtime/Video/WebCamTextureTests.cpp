/*
 * Runs WebCamTexture against a scripted capture service in place of a real camera. Play looks the
 * device up, opens a capture with a record that the service keeps, and starts it. DeliverFrame
 * then acts as the platform, passing that record back with a native texture. The frame either
 * waits for UpdateVideoTextures, which changes the reported size and the binding, or is read into
 * memory when a test asks for the pixels. The service's log shows the calls and their order, and
 * ConsoleCapture shows the reported errors.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Video/CameraCaptureService.h"
#include "Runtime/Video/WebCamTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A platform capture whose cameras, frames and answers the test sets; it logs what the texture asks.
class ScriptedCapture final : public CameraCaptureService
{
public:
    // Name and front-facing flag; the position in the list is the device index that
    // InitCameraCapture receives.
    std::vector<std::pair<std::string, bool>> cameras;
    // Makes InitCameraCapture return null, as if the platform had turned the capture down.
    bool refuseCapture = false;
    bool textureCache = false;
    // The Metal test sets this to 4 to get the Metal path.
    int renderingAPI = 2;
    // This and the flip below differ from the base texture's answers of 0 and false, so a test can
    // tell that the values come from the service.
    int rotation = 90;
    bool flipped = true;
    unsigned frameWidth = 0, frameHeight = 0;
    // Pixel i of a frame reads as frameSeed + i, so a value tells both its frame and its position.
    uint32_t frameSeed = 0;
    // Counts the copies to memory, which shows whether a buffer was reused or read again.
    int reads = 0;
    // The record of the latest init, kept so that DeliverFrame can hand it back. It is null until
    // a capture has been asked for.
    void* lastRecord = nullptr;
    std::vector<std::string> log;

    void EnumerateVideoDevices(void* userData, DeviceCallback callback) override
    {
        for (const auto& [name, front] : cameras)
            callback(userData, name.c_str(), front ? 1 : 0);
    }
    // The request is logged and the record kept even when the capture is refused. A typical entry
    // is "init 1 640x480@29".
    void* InitCameraCapture(int index, int width, int height, int fps, void* record) override
    {
        log.push_back("init " + std::to_string(index) + " " + std::to_string(width) + "x" + std::to_string(height) +
                      "@" + std::to_string(fps));
        lastRecord = record;
        return refuseCapture ? nullptr : &m_Controller;
    }
    void StartCameraCapture(void* capture) override { log.push_back(Named("start", capture)); }
    void PauseCameraCapture(void* capture) override { log.push_back(Named("pause", capture)); }
    void StopCameraCapture(void* capture) override { log.push_back(Named("stop", capture)); }
    void GetFrameSize(void*, unsigned* width, unsigned* height) override
    {
        *width = frameWidth;
        *height = frameHeight;
    }
    // Writes the pixels without gaps between rows, so the destination must hold width * height
    // values of 32 bits.
    void ReadToMemory(void*, void* destination, int width, int height) override
    {
        ++reads;
        auto* pixels = static_cast<uint32_t*>(destination);
        for (int i = 0; i < width * height; ++i)
            pixels[i] = frameSeed + uint32_t(i);
    }
    int VideoRotationDeg(void*) override { return rotation; }
    bool IsFlipped(void*) override { return flipped; }
    bool CanUseCVTextureCache() override { return textureCache; }
    int GetSelectedRenderingAPI() override { return renderingAPI; }
    void SetMetalPlaceholderTexture(TextureID texture) override
    {
        log.push_back("placeholder " + std::to_string(texture));
    }

    // The platform's frame delegate.
    void DeliverFrame(intptr_t nativeTexture, unsigned width, unsigned height, uint32_t seed)
    {
        // Size and seed are set before the texture is told, so whatever it asks during or after
        // the call belongs to the new frame.
        frameWidth = width;
        frameHeight = height;
        frameSeed = seed;
        WebCamTexture::SetCapturedTexture(nativeTexture, lastRecord);
    }

private:
    // Gives the bare word for the handle that InitCameraCapture returned. A different pointer adds
    // a suffix, which makes the log comparisons fail.
    std::string Named(const char* what, void* capture) const
    {
        return std::string(what) + (capture == &m_Controller ? "" : " (unknown controller)");
    }
    // Its address serves as the capture handle; the value is not used.
    int m_Controller = 0;
};

class WebCamTextureTest : public TextureTest
{
protected:
    ScriptedCapture capture;
    // Declared after capture and so destroyed before it, which means the global service pointer
    // never outlives the object it points to.
    ScopedInstall<CameraCaptureService> install{gCameraCaptureService, &capture};
};
} // namespace

TEST_F(WebCamTextureTest, RepeatedCameraNamesGetNumberedAndLookUpFindsThem)
{
    // Suffixes pile up. The third Cam is tried as Cam 1, which is taken, and then gets 2 added,
    // giving Cam 1 2. The last camera is really called Cam 1, which is taken too, and becomes Cam
    // 1 1.
    capture.cameras = {{"Cam", false}, {"Cam", true}, {"Cam", false}, {"Other", true}, {"Cam 1", false}};
    const std::vector<WebCamTexture::CameraEntry> list = WebCamTexture::EnumerateDevices();
    const std::vector<std::string> expected = {"Cam", "Cam 1", "Cam 1 2", "Other", "Cam 1 1"};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].name, expected[i]) << i;
    // The facing flag stays with its camera when the name is changed.
    EXPECT_TRUE(list[1].frontFacing);
    EXPECT_FALSE(list[2].frontFacing);

    // Names are matched against the numbered list exactly. Lower-case cam is not found, nor is Cam
    // 2, because the third camera is listed as Cam 1 2.
    const struct
    {
        const char* name;
        int index;
        const char* error;
    } cases[] = {
        {"", 0, nullptr},
        {"Cam 1", 1, nullptr},
        {"Cam 1 2", 2, nullptr},
        {"Other", 3, nullptr},
        {"cam", -1, "Cannot find webcam device cam."},
        {"Cam 2", -1, "Cannot find webcam device Cam 2."},
    };
    for (const auto& row : cases)
    {
        // A new capture for each row keeps one row's report from satisfying the next.
        ConsoleCapture console;
        EXPECT_EQ(WebCamTexture::FindDevice(row.name), row.index) << row.name;
        if (row.error != nullptr)
            EXPECT_TRUE(console.HasReport(row.error)) << console.Text();
        else
            EXPECT_TRUE(console.Reports().empty()) << console.Text();
    }
}

TEST_F(WebCamTextureTest, PlayWithoutCamerasReportsEachTimeAndStillPlays)
{
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    ConsoleCapture console;
    texture->Play();
    // The first Play opened no capture, so the second one tries and reports again.
    texture->Play();
    EXPECT_EQ(console.CountReports("No available webcams are found. Either there is no webcam connected, or they are "
                                   "all in use by other applications (like Skype)."),
              2);
    // Playing and capturing are separate states: the texture counts as playing although no camera
    // feeds it.
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsCapturing());
    // With no device found, the service is not even asked for a capture.
    EXPECT_TRUE(capture.log.empty());
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture->IsUpdatedThisFrame());
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // Without a frame the size stays at the 16 pixel placeholder.
    EXPECT_EQ(texture->GetVideoWidth(), 16);

    // A named camera that does not exist is the other error.
    capture.cameras = {{"Back Camera", false}};
    texture->Stop();
    texture->SetDevice("Front Camera");
    texture->Play();
    EXPECT_TRUE(console.HasReport("Cannot find webcam device Front Camera."));
    EXPECT_FALSE(texture->IsCapturing());
    EXPECT_TRUE(texture->IsPlaying());
}

TEST_F(WebCamTextureTest, RefusedCaptureIsStoppedAtOnce)
{
    capture.cameras = {{"Back Camera", false}};
    capture.refuseCapture = true;
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    // A negative rate reaches the service as 0, and the width and height that were never set also
    // go out as 0.
    texture->SetRequestedFPS(-5.0f);
    texture->Play();
    // Neither start nor stop follows, since there is no controller to pass to them.
    EXPECT_EQ(capture.log, (std::vector<std::string>{"init 0 0x0@0"}));
    EXPECT_FALSE(texture->IsCapturing());
    // The record made for the request is gone again, while the texture still counts as playing.
    EXPECT_EQ(texture->GetCaptureRecord(), nullptr);
    EXPECT_TRUE(texture->IsPlaying());
}

TEST_F(WebCamTextureTest, FramesReachTheTextureAtTheEndOfFrameWhilePlaying)
{
    capture.cameras = {{"Back Camera", false}, {"Front Camera", true}};
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    // The second camera in the list, hence index 1 in the init entry.
    texture->SetDevice("Front Camera");
    texture->SetRequestedWidth(640);
    texture->SetRequestedHeight(480);
    // The fraction is cut off, not rounded: 29.9 is requested as 29.
    texture->SetRequestedFPS(29.9f);
    texture->Play();
    ASSERT_TRUE(texture->IsCapturing());
    // While it captures, the texture shows the platform's native texture and not an image held in
    // memory.
    EXPECT_FALSE(texture->UsesCPUImage());
    EXPECT_EQ(capture.log, (std::vector<std::string>{"init 1 640x480@29", "start"}));
    // The record carries the texture's ID, which is how a delivered frame finds the ID to register
    // under.
    EXPECT_EQ(texture->GetCaptureRecord()->textureID, texture->GetTextureID());
    EXPECT_EQ(texture->GetVideoRotationAngle(), 90);
    EXPECT_TRUE(texture->IsVideoVerticallyMirrored());
    EXPECT_EQ(texture->GetBufferTextureFormat(), 14);
    EXPECT_EQ(texture->GetClassID(), 158);

    // The delegate registers the frame's native texture under the texture's ID at once...
    capture.DeliverFrame(0x5150, 8, 4, 100);
    EXPECT_EQ(device.GetNativeTextureID(0x5150), texture->GetTextureID());
    // Still the placeholder size, because delivery alone doesn't change what the texture reports.
    EXPECT_EQ(texture->GetVideoWidth(), 16);
    // ...and the picture changes at the end-of-frame update: size, binding and sampling state.
    device.ClearCalls();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(texture->IsUpdatedThisFrame());
    EXPECT_EQ(texture->GetVideoWidth(), 8);
    EXPECT_EQ(texture->GetVideoHeight(), 4);
    EXPECT_EQ(texture->GetTextureWidth(), 8);
    EXPECT_EQ(texture->GetBufferHeight(), 4);
    // Follows the frame's size: 8 * 4 pixels of 4 bytes are 128.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 8u * 4u * 4u);
    const std::string id = std::to_string(texture->GetTextureID());
    EXPECT_EQ(CallsNamed("SetTexture"), (std::vector<std::string>{"2, 0, 0, " + id + ", 2, inf"}));
    EXPECT_EQ(CallsNamed("SetTextureParams"), (std::vector<std::string>{id + ", 2, 1, 1, 1, false, 0"}));
    // No new frame: nothing is bound, the texture is not updated this frame.
    device.ClearCalls();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture->IsUpdatedThisFrame());
    // The first update used up the frame, so the same picture is not bound twice.
    EXPECT_EQ(device.CountCalls("SetTexture"), 0);

    // A frame delivered while paused waits for the next update of a playing texture.
    texture->Pause();
    capture.DeliverFrame(0x5151, 8, 4, 200);
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture->IsUpdatedThisFrame());
    // The flag stays set because a paused texture is skipped, and that is what keeps the frame for
    // later.
    EXPECT_TRUE(texture->GetCaptureRecord()->newFrame);
    texture->Play();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(texture->IsUpdatedThisFrame());
    EXPECT_FALSE(texture->GetCaptureRecord()->newFrame);
    // The same capture went on: no second init.
    EXPECT_EQ(capture.log, (std::vector<std::string>{"init 1 640x480@29", "start", "pause", "start"}));

    // Level load pauses, quit stops and releases the capture.
    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(texture->IsPlaying());
    // Pausing keeps the capture open, so a later Play can carry on with it.
    EXPECT_TRUE(texture->IsCapturing());
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(texture->IsCapturing());
    EXPECT_EQ(texture->GetCaptureRecord(), nullptr);
    EXPECT_EQ(capture.log.back(), "stop");
    // The next Play opens a new capture.
    texture->Play();
    // The last entry is the start that follows the init, so the init is second from the end.
    EXPECT_EQ(capture.log[capture.log.size() - 2], "init 1 640x480@29");
    // Destruction stops a running capture first.
    texture.reset();
    EXPECT_EQ(capture.log.back(), "stop");
}

TEST_F(WebCamTextureTest, PixelsAreCopiedOncePerFrame)
{
    capture.cameras = {{"Back Camera", false}};
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    texture->Play();
    // No frame yet: nothing to copy.
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(capture.reads, 0);

    capture.DeliverFrame(1, 4, 2, 10);
    // Asking for the buffer fetches the waiting frame by itself; no UpdateVideoTextures call is
    // needed.
    const uint32_t* pixels = texture->GetImageBuffer();
    ASSERT_NE(pixels, nullptr);
    // The second request finds no newer frame and returns the same buffer, so reads stays at 1.
    EXPECT_EQ(texture->GetImageBuffer(), pixels);
    EXPECT_EQ(capture.reads, 1);
    EXPECT_EQ(pixels[0], 10u);
    // The 4 x 2 frame has 8 pixels with values from 10 to 17.
    EXPECT_EQ(pixels[7], 17u);
    EXPECT_EQ(texture->GetBufferWidth(), 4);

    // A frame of the same size is copied into the same buffer; a new size gets a new one.
    capture.DeliverFrame(1, 4, 2, 50);
    // The pointer is unchanged, so pixels can still be read below and shows the new frame.
    EXPECT_EQ(texture->GetImageBuffer(), pixels);
    EXPECT_EQ(pixels[0], 50u);
    EXPECT_EQ(capture.reads, 2);
    capture.DeliverFrame(1, 3, 3, 70);
    // Fetched anew because the 3 x 3 frame needs 9 pixels; the earlier pointer must not be used
    // from here on.
    const uint32_t* larger = texture->GetImageBuffer();
    EXPECT_EQ(texture->GetBufferWidth(), 3);
    EXPECT_EQ(texture->GetBufferHeight(), 3);
    // The last pixel, 70 + 8.
    EXPECT_EQ(larger[8], 78u);
    EXPECT_EQ(capture.reads, 3);

    // The graphics layer's copy goes through the same buffer (no extra read).
    std::vector<uint32_t> out(9, 0);
    // Uses the same format value that the texture reports for its buffer, with rows of 3 * 4 = 12
    // bytes.
    const ImageReference image(14, 3, 3, 12, out.data());
    EXPECT_TRUE(texture->CopyPixelsToImage(image, 0));
    // The centre pixel of the frame, 70 + 4.
    EXPECT_EQ(out[4], 74u);
    EXPECT_EQ(capture.reads, 3);

    texture->Stop();
    // Stopping also gives up the pixel buffer, so pointers taken from it are no longer valid.
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(texture->GetBufferWidth(), 0);
}

TEST_F(WebCamTextureTest, OnMetalTheIDHoldsThePlaceholderUntilTheFirstFrame)
{
    capture.cameras = {{"Back Camera", false}};
    capture.renderingAPI = 4;
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    texture->Play();
    // The placeholder is set between init and start, so the ID already has a texture before a
    // first frame can arrive.
    EXPECT_EQ(capture.log, (std::vector<std::string>{"init 0 0x0@0",
                                                     "placeholder " + std::to_string(texture->GetTextureID()),
                                                     "start"}));
    capture.DeliverFrame(0x77, 2, 2, 0);
    device.ClearCalls();
    BaseVideoTexture::UpdateVideoTextures();
    // The frame is still taken over and its size applied, even though the device sees no call.
    EXPECT_TRUE(texture->IsUpdatedThisFrame());
    EXPECT_EQ(texture->GetVideoWidth(), 2);
    // Metal samples the native texture with its own state: the device is not asked to bind it.
    EXPECT_EQ(device.CountCalls("SetTexture"), 0);
    EXPECT_EQ(device.CountCalls("SetTextureParams"), 0);

    // Without cameras no placeholder is set.
    texture->Stop();
    // Removes the entry that Stop has just logged, so that an empty log means Play asked for
    // nothing.
    capture.log.clear();
    capture.cameras.clear();
    ConsoleCapture console;
    texture->Play();
    EXPECT_TRUE(capture.log.empty());
}

TEST_F(WebCamTextureTest, ReadableStateChanges)
{
    auto texture = std::make_unique<WebCamTexture>(kMemTexture);
    // Without the texture cache a stopped texture can be made readable but not unreadable; with it
    // the change to unreadable is accepted. A playing texture refuses either way, even when the
    // cache is there.
    const struct
    {
        bool playing, cache, readable, answer;
        const char* report;
    } cases[] = {
        {false, false, true, true, nullptr},
        {false, true, false, true, nullptr},
        {false, false, false, false, "Can't change readable state because CVOpenGLESTextureCache is not supported."},
        {true, true, true, false, "Can't change readable state while already playing."},
    };
    for (const auto& row : cases)
    {
        ConsoleCapture console;
        capture.textureCache = row.cache;
        if (row.playing)
            texture->Play();
        else
            texture->Stop();
        // No cameras are set in this test, so Play itself reports that none were found. Clearing
        // here leaves just the reports of CanSetReadable to be judged.
        console.Clear();
        EXPECT_EQ(texture->CanSetReadable(row.readable), row.answer);
        if (row.report != nullptr)
            EXPECT_TRUE(console.HasReport(row.report)) << console.Text();
        else
            EXPECT_TRUE(console.Reports().empty()) << console.Text();
    }
}
