/*
 * Takes camera capture from a list of host devices to the texture callback and the copy into
 * memory, checking the choices on the way: preset, frame rate range, rotation and access. The
 * fixture installs a run loop on a virtual clock, a Metal cache environment, the callback and two
 * cameras. A frame arrives only when a test advances the clock and then gives the loop a turn.
 * This setup is global, so it is undone after each test. Some tests use the plain functions with
 * an opaque capture pointer, others call the controller directly.
 */
#include "Classes/Vorna/CameraCapture.h"

#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
// Its address goes in as the user pointer when a capture is made and comes back with each frame,
// so it must outlive the capture's deliveries.
struct CapturedFrames
{
    int count = 0;
    intptr_t lastTexture = 0;
};

// The user pointer is used unchecked: a capture made with a null one must not be started while
// this callback is set.
void RecordCapturedFrame(intptr_t texture, void* user)
{
    auto* frames = static_cast<CapturedFrames*>(user);
    ++frames->count;
    frames->lastTexture = texture;
}

// Cameras of the host, the Metal texture cache and a virtual-clock run loop.
class CameraCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        host::SetMainRunLoop(&m_Loop);
        m_SavedReady = gPlatformEnvironmentReady;
        m_SavedEnvironment = GetCVTextureCacheEnvironment();
        CVTextureCacheEnvironment environment;
        environment.renderingAPI = kRenderingAPIMetal;
        environment.metalDevice = std::make_shared<mtl::Device>();
        SetCVTextureCacheEnvironment(environment);
        gPlatformEnvironmentReady = true;
        SetCameraCapturedTextureCallback(&RecordCapturedFrame);
        media::SetCameraAuthorization(media::CameraAuthorization::kAuthorized);
        // Index 0 keeps the default presets and ranges. Index 1 has two small presets and two
        // ranges that differ only in their maximum, so the requested rate decides between them.
        media::CaptureDeviceInfo back;
        back.name = "Back Camera";
        media::CaptureDeviceInfo front;
        front.name = "Front Camera";
        front.frontFacing = true;
        front.presets = {"352x288", "640x480"};
        front.frameRateRanges = {{2.0f, 30.0f}, {2.0f, 60.0f}};
        media::SetCaptureDevices({back, front});
    }
    void TearDown() override
    {
        SetCameraCapturedTextureCallback(nullptr);
        media::SetCaptureDevices({});
        media::SetCameraAuthorization(media::CameraAuthorization::kAuthorized);
        // The loop is a member of the fixture, so it is taken out of the global slot before it is
        // destroyed.
        host::SetMainRunLoop(nullptr);
        gPlatformEnvironmentReady = m_SavedReady;
        SetCVTextureCacheEnvironment(m_SavedEnvironment);
    }

    // The clock is declared before the loop because the loop is built from it and members are
    // initialised in this order.
    host::VirtualClock m_Clock;
    host::RunLoop m_Loop{m_Clock};

private:
    bool m_SavedReady = false;
    CVTextureCacheEnvironment m_SavedEnvironment;
};

TEST_F(CameraCaptureTest, DevicesAreListedInOrderWithFacing)
{
    std::vector<std::pair<std::string, int>> seen;
    // The lambda captures nothing, so the list reaches it through the user pointer.
    VornaEnumerateVideoDevices(&seen, [](void* user, const char* name, int front) {
        static_cast<std::vector<std::pair<std::string, int>>*>(user)->emplace_back(name, front);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Back Camera", 0}, {"Front Camera", 1}}));
}

TEST_F(CameraCaptureTest, PresetChoiceByNearestWidth)
{
    CameraCaptureController controller;
    ASSERT_TRUE(controller.initCapture(media::GetVideoCaptureDevices()[0], 640, 480, 30.0f));
    ConsoleCapture console;
    // 700 is 60 away from 640 and 580 from 1280. 1000 is 360 from 640 and 280 from 1280, so the
    // larger wins. 960 is 320 from both, and the tie goes to the smaller. Widths beyond the ends
    // take the end preset, except -4824, which gives "high".
    const std::pair<int, const char*> cases[] = {
        {700, "640x480"}, {1000, "1280x720"}, {960, "640x480"}, {0, "352x288"}, {-4824, "high"}, {5000, "1920x1080"},
    };
    for (const auto& [width, preset] : cases)
        EXPECT_EQ(controller.pickPresetFromWidth(width, 0), preset) << width;
    EXPECT_TRUE(console.Contains("Cannot pick capture preset"));

    // A device with fewer presets takes the nearest it has.
    CameraCaptureController front;
    ASSERT_TRUE(front.initCapture(media::GetVideoCaptureDevices()[1], 1920, 1080, 30.0f));
    EXPECT_EQ(front._captureSession->GetSessionPreset(), "640x480");
}

TEST_F(CameraCaptureTest, FrameRateRangeChoice)
{
    media::CaptureDeviceInfo info;
    info.name = "Ranges";
    struct Case
    {
        std::vector<media::FrameRateRange> ranges;
        float fps;
        int expected;
    };
    // 60 is reached by the second range only. 24 lies in both ranges, which end alike at 30, and
    // the first is kept. 0 lies below both: the minimum 3 is nearer than 5, and with equal
    // minimums the first is kept again.
    const Case cases[] = {
        {{{2, 30}, {2, 60}}, 60.0f, 1},
        {{{2, 30}, {15, 30}}, 24.0f, 0},
        {{{5, 30}, {3, 60}}, 0.0f, 1},
        {{{3, 30}, {3, 60}}, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        info.frameRateRanges = c.ranges;
        media::SetCaptureDevices({info});
        CameraCaptureController controller;
        // Set directly, without initCapture, so that only the range choice runs.
        controller._captureDevice = media::GetVideoCaptureDevices()[0];
        const media::FrameRateRange* range = controller.pickFrameRateRange(c.fps);
        ASSERT_NE(range, nullptr);
        // The result points into the device's own list, so subtracting the start of the list gives
        // the index.
        EXPECT_EQ(range - controller._captureDevice->GetSupportedFrameRateRanges().data(), c.expected) << c.fps;
    }
    info.frameRateRanges = {};
    media::SetCaptureDevices({info});
    CameraCaptureController controller;
    ASSERT_TRUE(controller.initCapture(media::GetVideoCaptureDevices()[0], 640, 480, 0.0f));
    // No active format: the output's frame duration, from a rate clamped to at least 1.
    EXPECT_DOUBLE_EQ(controller._captureOutput->minFrameDuration, 1.0);
}

TEST_F(CameraCaptureTest, RotationTable)
{
    // Rows are orientations 1 to 4, columns back then front. Facing matters only in the last two
    // rows, where the angles swap between 0 and 180.
    const int expected[4][2] = {{90, 90}, {270, 270}, {0, 180}, {180, 0}};
    for (int orientation = 1; orientation <= 4; ++orientation)
        for (int front = 0; front < 2; ++front)
            EXPECT_EQ(CameraCaptureRotationFor(orientation, front != 0), expected[orientation - 1][front]);
    ConsoleCapture console;
    EXPECT_EQ(CameraCaptureRotationFor(7, false), 0);
    EXPECT_TRUE(console.Contains("bad orientation returned from VornaCurrentOrientation()"));
}

TEST_F(CameraCaptureTest, FramesArriveAtTheRateAndReadBackBottomRowFirst)
{
    CapturedFrames frames;
    void* capture = VornaInitCameraCapture(1, 352, 288, 60, &frames);
    ASSERT_NE(capture, nullptr);
    // Starting from 1 shows that the call really writes zeros.
    unsigned width = 1;
    unsigned height = 1;
    CameraCaptureGetFrameSize(capture, &width, &height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    {
        // Before the first frame there is nothing to read.
        ConsoleCapture console;
        // Even a 0 by 0 read is refused before the first frame, and the fill byte shows that the
        // buffer was left alone.
        std::vector<uint8_t> none(16, 0xAB);
        VornaCameraCaptureReadToMemory(capture, none.data(), 0, 0);
        EXPECT_TRUE(console.Contains("w == controller->_width && h == controller->_height"));
        EXPECT_EQ(none[0], 0xAB);
    }

    // The extra 1e-9 s carries the clock past the due time, so rounding cannot leave the frame
    // waiting. With the [2, 30] range nothing would arrive before 1/30 s and the count would still
    // be 0.
    VornaStartCameraCapture(capture);
    // The [2, 60] range was chosen: frames every 1/60 s.
    m_Clock.Advance(1.0 / 60.0 + 1e-9);
    m_Loop.RunOneTurn();
    ASSERT_EQ(frames.count, 1);
    EXPECT_NE(frames.lastTexture, 0);
    CameraCaptureGetFrameSize(capture, &width, &height);
    ASSERT_EQ(width, 352u);
    ASSERT_EQ(height, 288u);

    std::vector<uint8_t> pixels(width * height * 4);
    VornaCameraCaptureReadToMemory(capture, pixels.data(), 352, 288);
    // Row 0 of the copy is the pattern's bottom row.
    for (int x : {0, 100, 351})
    {
        const std::array<uint8_t, 4> expected = media::CaptureTestPatternPixel(0, x, 287, 352, 288);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin() + x * 4)) << x;
    }
    // The pattern's top row comes last in the copy: pixel 5 starts at byte (287 x 352 + 5) x 4 =
    // 404116.
    const std::array<uint8_t, 4> top = media::CaptureTestPatternPixel(0, 5, 0, 352, 288);
    EXPECT_TRUE(std::equal(top.begin(), top.end(), pixels.begin() + (287 * 352 + 5) * 4));
    EXPECT_FALSE(VornaCameraCaptureIsFlipped(capture));   // Metal textures run top-down

    {
        ConsoleCapture console;
        // One pixel too wide is already refused; the buffer holds only 352 x 288 pixels.
        VornaCameraCaptureReadToMemory(capture, pixels.data(), 353, 288);
        EXPECT_TRUE(console.Contains("w == controller->_width"));
    }
    // A whole second, 60 frame times, passes while paused without a frame. After the restart one
    // frame time brings exactly one, so missed frames are not made up.
    VornaPauseCameraCapture(capture);
    m_Clock.Advance(1.0);
    m_Loop.RunOneTurn();
    EXPECT_EQ(frames.count, 1);
    VornaStartCameraCapture(capture);
    m_Clock.Advance(1.0 / 60.0 + 1e-9);
    m_Loop.RunOneTurn();
    EXPECT_EQ(frames.count, 2);
    VornaStopCameraCapture(capture);
    m_Clock.Advance(1.0);
    m_Loop.RunOneTurn();
    EXPECT_EQ(frames.count, 2);
}

TEST_F(CameraCaptureTest, RefusedAccessAndBadIndexGiveNoCapture)
{
    ConsoleCapture console;
    // With two devices the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(VornaInitCameraCapture(2, 640, 480, 30, nullptr), nullptr);
    EXPECT_EQ(VornaInitCameraCapture(-1, 640, 480, 30, nullptr), nullptr);
    for (auto status : {media::CameraAuthorization::kDenied, media::CameraAuthorization::kRestricted})
    {
        media::SetCameraAuthorization(status);
        EXPECT_EQ(VornaInitCameraCapture(0, 640, 480, 30, nullptr), nullptr);
    }
    // Access not yet decided does not refuse the capture, unlike denied or restricted. It is
    // stopped here without ever having been started.
    media::SetCameraAuthorization(media::CameraAuthorization::kNotDetermined);
    void* capture = VornaInitCameraCapture(0, 640, 480, 30, nullptr);
    EXPECT_NE(capture, nullptr);
    VornaStopCameraCapture(capture);
}
}
