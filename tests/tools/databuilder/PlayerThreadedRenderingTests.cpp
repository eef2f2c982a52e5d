// The player with the player settings' multithreaded rendering on: the setting is only stored, and device start-up
// creates the back end directly on every profile, the OpenGL ES ones and those with a Metal GPU, with no client in
// front of it and no render thread; the frames are those of the player with the setting off.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
const std::string kThreadedPlayer = VORNA_BINARY_DIR "/player";
const std::string kThreadedBuilder = VORNA_BINARY_DIR "/databuilder";

// A camera clearing the screen to one colour, with the multithreaded-rendering setting on or off.
std::string ClearSceneText(bool threaded)
{
    return std::string(R"({ "managers": { "PlayerSettings": { "m_MobileMTRendering": )") + (threaded ? "true" : "false") +
           R"( } },
        "scenes": [ { "name": "Seen", "objects": [ { "name": "Main Camera", "components": [
            { "class": "Transform" },
            { "class": "Camera", "fields": { "m_ClearFlags": 2,
                "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] } ] } ] })";
}

TEST(PlayerThreadedRendering, TheSettingStartsNoClientOnAnyProfileAndThePlayerEndsCleanly)
{
    if (!std::filesystem::exists(kThreadedPlayer) || !std::filesystem::exists(kThreadedBuilder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    const TemporaryFolder folder;
    for (const bool threaded : {true, false})
    {
        const std::string name = threaded ? "threaded" : "direct";
        folder.WriteFile(name + ".json", ClearSceneText(threaded));
        const SceneRun built = RunSceneCommand(kThreadedBuilder + " " + folder.PathTo(name + ".json") + " " + folder.PathTo(name));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }
    struct Profile
    {
        const char* device;
        const char* backEnd;   // what the back end prints as it starts
    };
    const Profile profiles[] = {{"iphone4", "Creating OpenGLES2.0 graphics device"},
                                {"iphone6", "Creating OpenGL ES 3.0 graphics device"},
                                {"iphone6s", "Initializing Metal device caps"}};
    for (const Profile& profile : profiles)
    {
        SCOPED_TRACE(profile.device);
        SceneShot shots[2];
        for (const bool threaded : {true, false})
        {
            const std::string name = threaded ? "threaded" : "direct";
            const std::string screenshot = folder.PathTo(name + "-" + profile.device + ".png");
            const SceneRun played = RunSceneCommand(kThreadedPlayer + " --bundle " + folder.PathTo(name) + " --container " +
                                                    folder.PathTo("container-" + name) + " --device " + profile.device +
                                                    " --headless --frames 3 --screenshot " + screenshot);
            ASSERT_EQ(played.exitCode, 0) << played.output;
            EXPECT_EQ(played.output.find("runtime error"), std::string::npos) << played.output;
            EXPECT_NE(played.output.find(profile.backEnd), std::string::npos) << played.output;
            EXPECT_EQ(played.output.find("GfxDevice: creating device client"), std::string::npos) << played.output;
            shots[threaded ? 1 : 0] = ReadSceneShot(screenshot);
            ASSERT_GT(shots[threaded ? 1 : 0].width, 0) << "no screenshot\n" << played.output;
        }
        // Both draw the same frame on the main thread: the clear colour, where the shell shows it.
        EXPECT_EQ(shots[1].At(10, 10), shots[0].At(10, 10));
        EXPECT_EQ((std::array<int, 3>{64, 128, 191}), shots[1].At(shots[1].width / 2, shots[1].height / 2));
    }
}
}  // namespace
