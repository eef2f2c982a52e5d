// The player program itself on the sample bundle: headless on Mesa with either OpenGL ES device, it
// starts, plays its frames and quits without reporting anything but the managed engine classes that
// this program does not have yet.

#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kPlayer = VORNA_BINARY_DIR "/player";

struct PlayerRun
{
    int exitCode = -1;
    std::string output;   // standard output and standard error together
};

PlayerRun RunPlayer(const std::string& arguments)
{
    PlayerRun run;
    FILE* pipe = popen((kPlayer + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The reports in the console text: each ends in a "(Filename: ... Line: n)" line after its message.
std::vector<std::string> ReportMessages(const std::string& output)
{
    std::vector<std::string> messages;
    std::istringstream lines(output);
    std::string line;
    std::string previous;
    std::string beforePrevious;
    while (std::getline(lines, line))
    {
        if (line.starts_with("(Filename:"))
            messages.push_back(previous == " " ? beforePrevious : previous);
        beforePrevious = previous;
        previous = line;
    }
    return messages;
}

// Whether the bundle's metadata lists the managed class (full name, as the file stores it: a
// little-endian byte count, then the bytes).
bool MetadataListsClass(const std::string& metadata, const std::string& fullName)
{
    std::string needle(4, '\0');
    for (int i = 0; i < 4; ++i)
        needle[static_cast<size_t>(i)] = static_cast<char>((fullName.size() >> (8 * i)) & 0xFF);
    return metadata.find(needle + fullName) != std::string::npos;
}

// The PNG file as RGBA rows, top row first; empty when it cannot be read.
struct DecodedPNG
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    std::array<int, 4> At(int x, int y) const
    {
        const uint8_t* pixel = &rgba[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))];
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
};

DecodedPNG ReadPNG(const std::string& path)
{
    DecodedPNG decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rgba = std::move(rgba);
    return decoded;
}

bool PlayerAndSampleWereBuilt()
{
    return std::filesystem::exists(kPlayer) && std::filesystem::exists(kSampleBundle + "/Data/mainData");
}

// The device profile decides the rendering interface: OpenGL ES 3 from iPhone OS 8 on, OpenGL ES 2 before.
struct DeviceCase
{
    const char* profile;
    const char* creationMessage;
};

class PlayerHeadlessOnDevice : public testing::TestWithParam<DeviceCase>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, PlayerHeadlessOnDevice,
                         testing::Values(DeviceCase{"iphone6", "Creating OpenGL ES 3.0 graphics device"},
                                         DeviceCase{"iphone4", "Creating OpenGLES2.0 graphics device"}),
                         [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.profile); });

TEST_P(PlayerHeadlessOnDevice, PlaysTheSampleBundleWithoutReports)
{
    if (!PlayerAndSampleWereBuilt())
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder container;
    const PlayerRun run = RunPlayer("--bundle " + kSampleBundle + " --container " + container.Path() +
                                    " --device " + GetParam().profile + " --headless --frames 5");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(GetParam().creationMessage), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;

    // Every engine report ends in its file and line. The scripting manager looks up the managed engine
    // classes it uses as it loads; only those that this program's managed API does not have yet (and the
    // methods of such classes, or of those still without them) may be reported, never one it has.
    std::ifstream metadataFile(kSampleBundle + "/Data/Managed/global-metadata.dat", std::ios::binary);
    const std::string metadata{std::istreambuf_iterator<char>(metadataFile), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(MetadataListsClass(metadata, "VornaEngine.ScriptBehaviour"));
    const std::string kMissingType = "Unable to find type [VornaEngine.dll]";
    for (const std::string& message : ReportMessages(run.output))
    {
        if (message.starts_with(kMissingType))
        {
            EXPECT_FALSE(MetadataListsClass(metadata, message.substr(kMissingType.size()))) << message;
            continue;
        }
        const std::string kMissingEngineClass = "Dorvan Class ";
        if (const size_t end = message.find(" couldn't be found!"); message.starts_with(kMissingEngineClass) && end != std::string::npos)
        {
            const std::string name = message.substr(kMissingEngineClass.size(), end - kMissingEngineClass.size());
            EXPECT_FALSE(MetadataListsClass(metadata, "VornaEngine." + name)) << message;
            continue;
        }
        EXPECT_TRUE(message.starts_with("Unable to find method ")) << message;
    }
    EXPECT_EQ(run.output.find("intialization failed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Initialize engine version"), std::string::npos) << run.output;
}

TEST(PlayerHeadless, WritesTheLastFrameAsAPNGOfTheMainDisplay)
{
    if (!PlayerAndSampleWereBuilt())
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    const std::string screenshot = folder.PathTo("last.png");
    const PlayerRun run = RunPlayer("--bundle " + kSampleBundle + " --container " + folder.Path() +
                                    " --headless --frames 3 --screenshot " + screenshot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Screenshot:"), std::string::npos) << run.output;
    const DecodedPNG image = ReadPNG(screenshot);
    ASSERT_FALSE(image.rgba.empty()) << run.output;
    // The default device's 750x1334 pixels, turned: the sample plays in landscape.
    EXPECT_EQ(image.width, 1334);
    EXPECT_EQ(image.height, 750);
    // No camera renders yet: the frame is the back buffer cleared to opaque black.
    for (const auto& [x, y] : {std::pair{0, 0}, {image.width - 1, 0}, {0, image.height - 1},
                               {image.width - 1, image.height - 1}})
        EXPECT_EQ(image.At(x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << "," << y;
}

// A scene whose camera covers the right half of the main surface: the camera clears its viewport to its
// background colour, the rest keeps the back buffer's black.
TEST(PlayerHeadless, ACameraClearsItsViewportOfTheMainSurface)
{
    const std::string builder = VORNA_BINARY_DIR "/databuilder";
    if (!PlayerAndSampleWereBuilt() || !std::filesystem::exists(builder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    folder.WriteFile("camera.json", R"({
        "managers": { "PlayerSettings": { "defaultScreenOrientation": 3, "allowedAutorotateToPortrait": false,
                                          "allowedAutorotateToPortraitUpsideDown": false } },
        "scenes": [ { "name": "Seen", "objects": [ { "name": "Main Camera", "components": [
            { "class": "Transform" },
            { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                             "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 },
                                             "m_NormalizedViewPortRect": { "x": 0.5, "y": 0, "width": 0.5, "height": 1 } } } ] } ] } ] })");
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_EQ(std::system((builder + " " + folder.PathTo("camera.json") + " " + bundle).c_str()), 0);
    const std::string screenshot = folder.PathTo("last.png");
    const PlayerRun run = RunPlayer("--bundle " + bundle + " --container " + folder.Path() +
                                    " --headless --frames 2 --screenshot " + screenshot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const DecodedPNG image = ReadPNG(screenshot);
    ASSERT_EQ(image.width, 1334) << run.output;
    ASSERT_EQ(image.height, 750);
    const std::array<int, 4> background{64, 128, 191, 255};
    const std::array<int, 4> black{0, 0, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {0, image.height - 1}, {image.width / 2 - 2, image.height / 2}})
        EXPECT_EQ(image.At(x, y), black) << x << "," << y;
    for (const auto& [x, y] : {std::pair{image.width - 1, 0}, {image.width - 1, image.height - 1},
                               {image.width / 2 + 2, image.height / 2}})
        EXPECT_EQ(image.At(x, y), background) << x << "," << y;
}

// A scene written in the builder's description: a camera and, two units ahead of it, a unit quad (four
// positions, two triangles) with an unlit red material. The 60 degree camera sees 2.31 units of height
// at that distance, so the quad covers the middle 43% of the rows and the corners keep the clear colour; on
// both OpenGL ES devices.
TEST(PlayerHeadless, DrawsAMeshWithItsMaterialThroughTheSceneCamera)
{
    const std::string builder = VORNA_BINARY_DIR "/databuilder";
    if (!PlayerAndSampleWereBuilt() || !std::filesystem::exists(builder))
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    const std::string quadPositions = "[0,0,0,191,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,191,0,0,0,0,0,0,0,63,0,0,0,63,0,0,0,0,0,0,0,191,0,0,0,63,0,0,0,0]";
    std::string description = R"({
        "managers": { "PlayerSettings": { "defaultScreenOrientation": 3, "allowedAutorotateToPortrait": false,
                                          "allowedAutorotateToPortraitUpsideDown": false } },
        "scenes": [ { "name": "Seen",
            "assets": [
                { "class": "Shader", "name": "Unlit", "fields": {
                    "m_Script": "Shader \"Sample/Unlit\" { SubShader { Pass { Cull Off Color (1, 0, 0, 1) } } }" } },
                { "class": "Material", "name": "Red", "fields": { "m_Shader": "Unlit" } },
                { "class": "Mesh", "name": "Quad", "fields": {
                    "m_SubMeshes": [ { "firstByte": 0, "indexCount": 6, "topology": 0, "firstVertex": 0, "vertexCount": 4,
                                       "localAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 },
                                                      "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } } ],
                    "m_IndexBuffer": [0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0],
                    "m_VertexData": { "m_CurrentChannels": 1, "m_VertexCount": 4, "m_DataSize": POSITIONS },
                    "m_LocalAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 0.5, "y": 0.5, "z": 0 } } } } ],
            "objects": [
                { "name": "Main Camera", "components": [ { "class": "Transform" },
                    { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                                     "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 } } } ] },
                { "name": "Red Quad", "components": [
                    { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 2 } } },
                    { "class": "MeshFilter", "fields": { "m_Mesh": "Quad" } },
                    { "class": "MeshRenderer", "fields": { "m_Materials": [ "Red" ] } } ] } ] } ] })";
    description.replace(description.find("POSITIONS"), 9, quadPositions);
    folder.WriteFile("quad.json", description);
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_EQ(std::system((builder + " " + folder.PathTo("quad.json") + " " + bundle).c_str()), 0);
    for (const DeviceCase& device : {DeviceCase{"iphone6", ""}, DeviceCase{"iphone4", ""}})
    {
        const std::string screenshot = folder.PathTo(std::string(device.profile) + ".png");
        const PlayerRun run = RunPlayer("--bundle " + bundle + " --container " + folder.Path() + " --device " +
                                        device.profile + " --headless --frames 2 --screenshot " + screenshot);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const DecodedPNG image = ReadPNG(screenshot);
        ASSERT_FALSE(image.rgba.empty()) << run.output;
        // The quad's half height is 0.2165 of the image height (landscape: width > height).
        const int w = image.width, h = image.height, cx = w / 2, cy = h / 2, d = h / 5;
        const std::array<int, 4> background{64, 128, 191, 255};
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {cx, cy - h / 4},
                                   {cx + h / 4, cy}})
            EXPECT_EQ(image.At(x, y), background) << device.profile << " " << x << "," << y;
        for (const auto& [x, y] : {std::pair{cx, cy}, {cx - d, cy - d}, {cx + d, cy + d}})
            EXPECT_EQ(image.At(x, y), (std::array<int, 4>{255, 0, 0, 255})) << device.profile << " " << x << "," << y;
    }
}

TEST(PlayerHeadless, AScreenshotThatCannotBeWrittenIsReported)
{
    if (!PlayerAndSampleWereBuilt())
        GTEST_SKIP() << "the player or the tools are not part of this build";
    TemporaryFolder folder;
    const std::string screenshot = folder.PathTo("missing-folder/last.png");
    const PlayerRun run = RunPlayer("--bundle " + kSampleBundle + " --container " + folder.Path() +
                                    " --headless --frames 1 --screenshot " + screenshot);
    EXPECT_NE(run.output.find("Screenshot: could not write " + screenshot), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(screenshot));
}
}
