// A clear needs depth writes on; the draws after it must test and write depth as the caller's depth
// state says, also when the clear is the pending one that a frame's first draw makes as it binds the
// back buffer.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include <functional>

namespace
{
using DepthAcrossClearTest = GLESDevicePixelTest;

const float kNearColour[4] = {1, 0, 0, 1};
const float kFarColour[4] = {0, 1, 0, 1};
const float kClearColour[4] = {0, 0, 0, 1};

TEST_P(DepthAcrossClearTest, DrawsAfterAClearKeepTheDepthStateSetBeforeIt)
{
    GfxDepthState testAndWrite;
    testAndWrite.depthFunc = kFuncLEqual;
    testAndWrite.depthWrite = true;
    GfxDepthState behindOnly;
    behindOnly.depthFunc = kFuncGreater;
    behindOnly.depthWrite = false;
    const DeviceDepthState* writes = Device().CreateDepthState(testAndWrite);
    const DeviceDepthState* behind = Device().CreateDepthState(behindOnly);
    struct Case
    {
        const char* name;
        const DeviceDepthState* state;
        // The colour of the near quad, drawn first, or of the clear.
        const float* expected;
    } cases[] = {
        {"the near quad's depth hides the far one", writes, kNearColour},
        {"nothing lies behind the cleared depth", behind, kClearColour},
    };
    const std::function<void()> clears[] = {
        [&] { ClearTo(0, 0, 0, 1); },
        // The frame's first draw clears the back buffer as it binds it.
        [&] { Device().BeginFrame(); },
    };
    for (const Case& c : cases)
    {
        for (size_t clear = 0; clear < std::size(clears); ++clear)
        {
            SCOPED_TRACE(std::string(c.name) + (clear == 0 ? ", clear" : ", frame start"));
            ClearTo(0, 0, 1, 1);
            Device().SetDepthState(c.state);
            clears[clear]();
            DrawQuad(-1, -1, 1, 1, 0.0f, kNearColour);
            DrawQuad(-1, -1, 1, 1, 0.5f, kFarColour);
            ExpectNear(Pixel(kSize / 2, kSize / 2),
                       {int(c.expected[0] * 255), int(c.expected[1] * 255), int(c.expected[2] * 255), 255});
            if (clear == 1)
                Device().EndFrame();
        }
    }
}
INSTANTIATE_TEST_SUITE_P(BothDevices, DepthAcrossClearTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);
} // namespace
