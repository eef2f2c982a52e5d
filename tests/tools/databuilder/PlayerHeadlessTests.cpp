// The player program itself on the sample bundle: headless on Mesa with either OpenGL ES device (and
// once in a window of a virtual X server), it starts, plays its frames and quits without reporting
// anything but the managed engine classes that this program does not have yet.

#include "VornaTestPaths.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Scripts/Sample/AnimatorTrigger.h"
#include "Scripts/Sample/Spinner.h"
#include "Scripts/Sample/TexturePainter.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/support/ShadowTestShader.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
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

// A line of a managed stack trace ("Namespace.Class:Method(...)"): no blanks, a colon and a call.
bool IsStackFrameLine(const std::string& line)
{
    return !line.empty() && line.find(' ') == std::string::npos && line.find(':') != std::string::npos &&
           line.find('(') != std::string::npos && line.back() == ')';
}

// The reports in the console text: each ends in a "(Filename: ... Line: n)" line after its message
// (and, for a report from scripts, the stack trace and a blank line).
std::vector<std::string> ReportMessages(const std::string& output)
{
    std::vector<std::string> messages;
    std::vector<std::string> lines;
    std::istringstream text(output);
    std::string line;
    while (std::getline(text, line))
    {
        if (line.starts_with("(Filename:"))
        {
            size_t i = lines.size();
            if (i > 0 && lines[i - 1] == " ")
                --i;
            while (i > 1 && IsStackFrameLine(lines[i - 1]))
                --i;
            messages.push_back(i > 0 ? lines[i - 1] : std::string());
        }
        lines.push_back(line);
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



// The device profile decides the rendering interface: OpenGL ES 3 from iPhone OS 8 on, OpenGL ES 2 before.
struct DeviceCase
{
    const char* profile;
    const char* creationMessage;
};

constexpr DeviceCase kOpenGLESDevices[] = {{"iphone6", "Creating OpenGL ES 3.0 graphics device"},
                                           {"iphone4", "Creating OpenGLES2.0 graphics device"}};

// A device case's test is named after its profile.
template<class Case>
std::string ProfileName(const testing::TestParamInfo<Case>& info)
{
    return info.param.profile;
}

// The sample's description, tools/databuilder/samples/sample.json.
const std::string kSampleDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json";

nlohmann::json SampleDescription()
{
    return nlohmann::json::parse(std::ifstream(kSampleDescription));
}

class PlayerHeadlessOnDevice : public testing::TestWithParam<DeviceCase>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, PlayerHeadlessOnDevice, testing::ValuesIn(kOpenGLESDevices), ProfileName<DeviceCase>);

TEST_P(PlayerHeadlessOnDevice, PlaysTheSampleBundleWithoutReports)
{
    TemporaryFolder container;
    const SceneRun run = PlayHeadless(kSampleBundle, container, GetParam().profile, "--frames 5");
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
        // The sample's script logs once as it starts.
        if (message == VornaSample::Spinner::kStartMessage)
            continue;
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
    TemporaryFolder folder;
    const auto [run, image] = PlayForShot(kSampleBundle, folder, "", 3, "last");
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("Screenshot:"), std::string::npos) << run.output;
    // The default device's 750x1334 pixels, turned: the sample plays in landscape.
    EXPECT_EQ(image.width, 1334);
    EXPECT_EQ(image.height, 750);
    // The sample's camera covers the whole display and clears it to its background colour.
    for (const auto& [x, y] : {std::pair{0, 0}, {image.width - 1, 0}, {0, image.height - 1},
                               {image.width - 1, image.height - 1}})
        EXPECT_EQ(image.Pixel(x, y), (std::array<int, 4>{51, 102, 153, 255})) << x << "," << y;
}

// The player in a window of a virtual X server: its OpenGL ES context comes through EGL, and the frame it
// draws there is the one the headless player draws off-screen. The iPad 2 profile has a scale of 1, so
// the window's pixels and the headless surface have one size. With the window's GL forced onto GLX,
// which gives no EGL context, the player says so in one line and plays headless.
TEST(PlayerInWindow, DrawsTheSampleSceneAsTheHeadlessPlayerDoes)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    TemporaryFolder folder;
    // The window must not follow a display, driver or EGL platform of the environment the tests run in.
    const std::string cleanEnvironment =
        "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u EGL_PLATFORM -u SDL_VIDEO_X11_FORCE_EGL ";
    const std::string virtualServer = "xvfb-run -a -s '-screen 0 1280x1024x24' ";
    const std::string common = " --bundle " + kSampleBundle + " --container " + folder.Path() +
                               " --device ipad2 --frames 5 --screenshot ";
    const SceneRun windowed = RunSceneCommand(cleanEnvironment + virtualServer + kPlayerProgram + common + folder.PathTo("window.png"));
    ASSERT_EQ(windowed.exitCode, 0) << windowed.output;
    EXPECT_EQ(windowed.output.find("playing headless"), std::string::npos) << windowed.output;
    EXPECT_EQ(windowed.output.find("no GL context is current"), std::string::npos) << windowed.output;
    EXPECT_NE(windowed.output.find("Creating OpenGL ES 3.0 graphics device"), std::string::npos) << windowed.output;
    const SceneRun headless = RunSceneCommand(kPlayerProgram + common + folder.PathTo("headless.png") + " --headless");
    ASSERT_EQ(headless.exitCode, 0) << headless.output;

    const SceneShot window = ReadSceneShot(folder.PathTo("window.png"));
    const SceneShot offScreen = ReadSceneShot(folder.PathTo("headless.png"));
    ASSERT_FALSE(window.rgba.empty()) << windowed.output;
    ASSERT_EQ(window.width, offScreen.width);
    ASSERT_EQ(window.height, offScreen.height);
    // Both are llvmpipe frames of the same scene: they may differ by rounding at edges, nothing more.
    size_t differing = 0;
    double totalDifference = 0;
    for (size_t i = 0; i < window.rgba.size(); ++i)
    {
        const int difference = std::abs(int(window.rgba[i]) - int(offScreen.rgba[i]));
        totalDifference += difference;
        if (difference > 16)
            ++differing;
    }
    EXPECT_LT(totalDifference / double(window.rgba.size()), 1.0);
    EXPECT_LT(double(differing) / double(window.rgba.size()), 0.005);
    // The scene is there: the camera's background in a corner, something else in the middle.
    EXPECT_EQ(window.Pixel(0, 0), (std::array<int, 4>{51, 102, 153, 255}));
    EXPECT_NE(window.Pixel(window.width / 2, window.height / 2), (std::array<int, 4>{51, 102, 153, 255}));

    const SceneRun glx = RunSceneCommand(cleanEnvironment + "SDL_VIDEO_X11_FORCE_EGL=0 " + virtualServer + kPlayerProgram + common +
                                     folder.PathTo("glx.png"));
    EXPECT_EQ(glx.exitCode, 0) << glx.output;
    size_t lines = 0;
    for (size_t at = glx.output.find("player: the window has no OpenGL ES context"); at != std::string::npos;
         at = glx.output.find("player: the window has no OpenGL ES context", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << glx.output;
    EXPECT_EQ(glx.output.find("intialization failed"), std::string::npos) << glx.output;
}

// A scene whose camera covers the right half of the main surface: the camera clears its viewport to its
// background colour, the rest keeps the back buffer's black.
TEST(PlayerHeadless, ACameraClearsItsViewportOfTheMainSurface)
{
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, R"({
        "managers": { "PlayerSettings": { "defaultScreenOrientation": 3, "allowedAutorotateToPortrait": false,
                                          "allowedAutorotateToPortraitUpsideDown": false } },
        "scenes": [ { "name": "Seen", "objects": [ { "name": "Main Camera", "components": [
            { "class": "Transform" },
            { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                             "m_BackGroundColor": { "r": 0.25, "g": 0.5, "b": 0.75, "a": 1 },
                                             "m_NormalizedViewPortRect": { "x": 0.5, "y": 0, "width": 0.5, "height": 1 } } } ] } ] } ] })",
                                                  "", 2);
    ASSERT_TRUE(ExitedCleanly(run));
    ASSERT_EQ(image.width, 1334) << run.output;
    ASSERT_EQ(image.height, 750);
    const std::array<int, 4> background{64, 128, 191, 255};
    const std::array<int, 4> black{0, 0, 0, 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {0, image.height - 1}, {image.width / 2 - 2, image.height / 2}})
        EXPECT_EQ(image.Pixel(x, y), black) << x << "," << y;
    for (const auto& [x, y] : {std::pair{image.width - 1, 0}, {image.width - 1, image.height - 1},
                               {image.width / 2 + 2, image.height / 2}})
        EXPECT_EQ(image.Pixel(x, y), background) << x << "," << y;
}

// A scene written in the builder's description: a camera and, two units ahead of it, a unit quad (four
// positions, two triangles) with an unlit red material. The 60 degree camera sees 2.31 units of height
// at that distance, so the quad covers the middle 43% of the rows and the corners keep the clear colour; on
// both OpenGL ES devices.
TEST(PlayerHeadless, DrawsAMeshWithItsMaterialThroughTheSceneCamera)
{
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
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description, bundle)));
    for (const DeviceCase& device : {DeviceCase{"iphone6", ""}, DeviceCase{"iphone4", ""}})
    {
        const auto [run, image] = PlayForShot(bundle, folder, device.profile, 2, device.profile);
        ASSERT_TRUE(PlayedAFrame(run, image));
        // The quad's half height is 0.2165 of the image height (landscape: width > height).
        const int w = image.width, h = image.height, cx = w / 2, cy = h / 2, d = h / 5;
        const std::array<int, 4> background{64, 128, 191, 255};
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {cx, cy - h / 4},
                                   {cx + h / 4, cy}})
            EXPECT_EQ(image.Pixel(x, y), background) << device.profile << " " << x << "," << y;
        for (const auto& [x, y] : {std::pair{cx, cy}, {cx - d, cy - d}, {cx + d, cy + d}})
            EXPECT_EQ(image.Pixel(x, y), (std::array<int, 4>{255, 0, 0, 255})) << device.profile << " " << x << "," << y;
    }
}

// The sample scene as its description sets it up, for computing the pixels the player must draw.
class SampleScene
{
public:
    explicit SampleScene(const std::string& descriptionPath)
    {
        std::ifstream file(descriptionPath);
        m_Scene = nlohmann::json::parse(file)["scenes"][0];
    }

    const nlohmann::json& Component(const std::string& object, const std::string& className) const
    {
        for (const nlohmann::json& candidate : m_Scene["objects"])
            if (candidate["name"] == object)
                for (const nlohmann::json& component : candidate["components"])
                    if (component["class"] == className)
                        return component.contains("fields") ? component["fields"] : kNoFields;
        throw std::runtime_error("the sample has no " + className + " on " + object);
    }
    const nlohmann::json& Asset(const std::string& name) const
    {
        for (const nlohmann::json& asset : m_Scene["assets"])
            if (asset["name"] == name)
                return asset["fields"];
        throw std::runtime_error("the sample has no asset " + name);
    }
    const nlohmann::json& Manager(const std::string& className) const { return m_Scene["managers"][className]; }

    // A texel of an RGBA32 texture written as one little-endian 32-bit number per texel.
    std::array<double, 4> Texel(const std::string& texture, int x, int y) const
    {
        const nlohmann::json& fields = Asset(texture);
        const uint32_t value = fields["image data"]["uint32"][size_t(y * fields["m_Width"].get<int>() + x)];
        return {double(value & 0xFF) / 255, double((value >> 8) & 0xFF) / 255, double((value >> 16) & 0xFF) / 255,
                double(value >> 24) / 255};
    }

private:
    inline static const nlohmann::json kNoFields = nlohmann::json::object();
    nlohmann::json m_Scene;
};

struct Vector
{
    double x, y, z;
};

Vector Position(const nlohmann::json& transform)
{
    const nlohmann::json& p = transform["m_LocalPosition"];
    return {p["x"].get<double>(), p["y"].get<double>(), p["z"].get<double>()};
}

// The quaternion (x, y, z, w) applied to the vector.
Vector Rotate(const nlohmann::json& q, const Vector& v)
{
    const double x = q["x"].get<double>(), y = q["y"].get<double>(), z = q["z"].get<double>(), w = q["w"].get<double>();
    // v + 2w (q x v) + 2 q x (q x v)
    const Vector t{2 * (y * v.z - z * v.y), 2 * (z * v.x - x * v.z), 2 * (x * v.y - y * v.x)};
    return {v.x + w * t.x + (y * t.z - z * t.y), v.y + w * t.y + (z * t.x - x * t.z), v.z + w * t.z + (x * t.y - y * t.x)};
}

int ToByte(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// The sample bundle after N frames on each OpenGL ES device, against what its description makes: the
// camera at the origin looking along +z clears to its background colour; the sprite shows its texture's
// colour unlit; the crate's front face (normal -z, turned about z by the script, which keeps the normal)
// shows albedo x (ambient + N.L) lit by the sun; its outline shows the script's turn on every frame; and
// the script's start is logged once.
TEST_P(PlayerHeadlessOnDevice, DrawsTheSampleSceneAsItsDescriptionSetsItUp)
{
    const SampleScene scene(kSampleDescription);
    constexpr int kFrames = 8;
    TemporaryFolder folder;
    const auto [run, image] = PlayForShot(kSampleBundle, folder, GetParam().profile, kFrames, "sample");
    ASSERT_TRUE(PlayedAFrame(run, image));
    const int w = image.width, h = image.height;

    // The camera's projection: its vertical field of view over the image height.
    const nlohmann::json& camera = scene.Component("Main Camera", "Camera");
    const double fieldOfView = camera.value("field of view", 60.0) * M_PI / 180.0;
    const double pixelsPerUnit = (h / 2.0) / std::tan(fieldOfView / 2.0);
    auto project = [&](const Vector& p) {
        return std::pair{int(std::lround(w / 2.0 + p.x / p.z * pixelsPerUnit)),
                         int(std::lround(h / 2.0 - p.y / p.z * pixelsPerUnit))};
    };

    const nlohmann::json& background = camera["m_BackGroundColor"];
    const std::array<int, 4> clear{ToByte(background["r"].get<double>()), ToByte(background["g"].get<double>()),
                                   ToByte(background["b"].get<double>()), 255};
    for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(image.Pixel(x, y), clear) << "corner " << x << "," << y;

    // The sprite: its texture's one colour, times the renderer's white, at the centre of its quad.
    const std::string sprite = scene.Component("Sunflower", "SpriteRenderer")["m_Sprite"].get<std::string>();
    const auto spriteTexel = scene.Texel(scene.Asset(sprite)["m_RD"]["texture"].get<std::string>(), 0, 0);
    const auto [spriteX, spriteY] = project(Position(scene.Component("Sunflower", "Transform")));
    EXPECT_EQ(image.Pixel(spriteX, spriteY), (std::array<int, 4>{ToByte(spriteTexel[0]), ToByte(spriteTexel[1]),
                                                              ToByte(spriteTexel[2]), 255}));

    // The crate's front face: the texture's centre texels (where the face centre samples), lit by the
    // ambient light and the sun, whose light travels along its rotated +z.
    const Vector crate = Position(scene.Component("Crate", "Transform"));
    const auto albedo = scene.Texel("Crate Texture", 1, 1);
    ASSERT_EQ(albedo, scene.Texel("Crate Texture", 2, 2)) << "the face centre must sample one colour";
    const nlohmann::json& sun = scene.Component("Sun", "Light");
    const Vector travel = Rotate(scene.Component("Sun", "Transform")["m_LocalRotation"], {0, 0, 1});
    const double facing = std::max(0.0, travel.z);  // N.L with N = (0, 0, -1) and L = -travel
    const nlohmann::json& ambient = scene.Manager("RenderSettings")["m_AmbientLight"];
    const double intensity = sun["m_Intensity"].get<double>();
    const char* const channels[3] = {"r", "g", "b"};
    const auto [faceX, faceY] = project({crate.x, crate.y, crate.z - 0.5});
    const std::array<int, 4> face = image.Pixel(faceX, faceY);
    for (int c = 0; c < 3; ++c)
    {
        const double light = ambient[channels[c]].get<double>() + sun["m_Color"][channels[c]].get<double>() * intensity * facing;
        EXPECT_NEAR(face[size_t(c)], albedo[size_t(c)] * light * 255.0, 2.0) << "channel " << channels[c];
    }
    EXPECT_EQ(face[3], 255);

    // The script turned the crate by its step on each of the frames: just inside each corner of the
    // turned face the crate shows, and a step either way from a corner there is background.
    const double turn = kFrames * VornaSample::Spinner::kDegreesPerFrame * M_PI / 180.0;
    const double cornerRadius = 0.5 * std::sqrt(2.0) * 0.95;
    const double step = VornaSample::Spinner::kDegreesPerFrame * M_PI / 180.0;
    for (int corner = 0; corner < 4; ++corner)
    {
        const double angle = turn + M_PI / 4 + corner * M_PI / 2;
        for (const auto& [offset, inside] : {std::pair{0.0, true}, {-step, false}, {step, false}})
        {
            const auto [x, y] = project({crate.x + cornerRadius * std::cos(angle + offset),
                                         crate.y + cornerRadius * std::sin(angle + offset), crate.z - 0.5});
            EXPECT_EQ(image.Pixel(x, y) != clear, inside) << "corner " << corner << " offset " << offset << " at " << x
                                                      << "," << y;
        }
    }

    // The script started once.
    size_t starts = 0;
    for (const std::string& message : ReportMessages(run.output))
        starts += message == VornaSample::Spinner::kStartMessage ? 1 : 0;
    EXPECT_EQ(starts, 1u) << run.output;
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
}

// A bundle of its own made from the sample's description: the crate keeps its lit material but carries
// the texture-painting script instead of the spinner (and the sprite is left out), so its front face shows
// the script's 2 x 2 texture after the first frames, each quarter of the face one texel's colour lit as the
// sample's crate is. Both OpenGL ES devices play it without a managed exception and show those colours;
// on the OpenGL ES 2.0 device the second frame is drawn after the view turned and the shell made its
// buffers anew, with no other material drawn between that could rebind the texture.
TEST(PlayerHeadless, AScriptMadeTextureShowsOnTheCratesMaterial)
{
    nlohmann::json description = SampleDescription();
    nlohmann::json& scene = description["scenes"][0];
    nlohmann::json objects = nlohmann::json::array();
    for (nlohmann::json& object : scene["objects"])
    {
        if (object["name"] == "Sunflower")
            continue;
        for (nlohmann::json& component : object["components"])
            if (component["class"] == "ScriptBehaviour")
                component["fields"]["m_Script"] = "TexturePainter";
        objects.push_back(object);
    }
    scene["objects"] = objects;
    scene["assets"].push_back({{"class", "ScriptAsset"},
                               {"name", "TexturePainter"},
                               {"fields",
                                {{"m_ClassName", "TexturePainter"},
                                 {"m_Namespace", "VornaSample"},
                                 {"m_AssemblyName", "VornaSample.dll"}}}});
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), bundle)));

    const SampleScene sample(kSampleDescription);
    const Vector crate = Position(sample.Component("Crate", "Transform"));
    const nlohmann::json& sun = sample.Component("Sun", "Light");
    const Vector travel = Rotate(sample.Component("Sun", "Transform")["m_LocalRotation"], {0, 0, 1});
    const double facing = std::max(0.0, travel.z);
    const nlohmann::json& ambient = sample.Manager("RenderSettings")["m_AmbientLight"];
    const double fieldOfView = sample.Component("Main Camera", "Camera").value("field of view", 60.0) * M_PI / 180.0;
    const char* const channels[3] = {"r", "g", "b"};
    const auto texel = [](int x, int y) {
        const VornaEngine::Color& c = VornaSample::TexturePainter::kTexels[((y + 2) % 2) * 2 + (x + 2) % 2];
        return std::array<double, 3>{c.r, c.g, c.b};
    };
    for (const char* device : {"iphone6", "iphone4"})
    {
        const auto [run, image] = PlayForShot(bundle, folder, device, 2, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const int w = image.width, h = image.height;
        const double pixelsPerUnit = (h / 2.0) / std::tan(fieldOfView / 2.0);
        const double z = crate.z - 0.5;
        // The face's texture coordinates are its x and y plus one half. Each quarter's centre is a texel
        // centre; the pixel nearest it samples a little off it, so the expected colour is the bilinear,
        // repeating sample at that pixel's own centre.
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            const double qx = crate.x + (quarter % 2 == 0 ? -0.25 : 0.25), qy = crate.y + (quarter / 2 == 0 ? -0.25 : 0.25);
            const int px = int(std::floor(w / 2.0 + qx / z * pixelsPerUnit));
            const int py = int(std::floor(h / 2.0 - qy / z * pixelsPerUnit));
            const double u = ((px + 0.5) - w / 2.0) * z / pixelsPerUnit - crate.x + 0.5;
            const double v = (h / 2.0 - (py + 0.5)) * z / pixelsPerUnit - crate.y + 0.5;
            const double s = u * 2 - 0.5, t = v * 2 - 0.5;
            const int s0 = int(std::floor(s)), t0 = int(std::floor(t));
            const double fs = s - s0, ft = t - t0;
            const std::array<int, 4> pixel = image.Pixel(px, py);
            for (int c = 0; c < 3; ++c)
            {
                const double albedo = (1 - fs) * (1 - ft) * texel(s0, t0)[size_t(c)] +
                                      fs * (1 - ft) * texel(s0 + 1, t0)[size_t(c)] +
                                      (1 - fs) * ft * texel(s0, t0 + 1)[size_t(c)] + fs * ft * texel(s0 + 1, t0 + 1)[size_t(c)];
                const double light = ambient[channels[c]].get<double>() +
                                     sun["m_Color"][channels[c]].get<double>() * sun["m_Intensity"].get<double>() * facing;
                EXPECT_NEAR(pixel[size_t(c)], std::clamp(albedo * light, 0.0, 1.0) * 255.0, 2.0)
                    << device << " quarter " << quarter << " channel " << channels[c] << " at " << px << "," << py;
            }
            EXPECT_EQ(pixel[3], 255) << device << " quarter " << quarter;
        }
    }
}

TEST(PlayerHeadless, ARelativeScreenshotPathIsTheCallersWorkingDirectory)
{
    TemporaryFolder folder;
    const SceneRun run = RunSceneCommand("mkdir -p " + folder.PathTo("container") + " && cd " + folder.Path() + " && " + kPlayerProgram + " --bundle " + kSampleBundle +
                                     " --container " + folder.PathTo("container") +
                                     " --headless --frames 1 --screenshot shot.png");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(folder.PathTo("shot.png"))) << run.output;
}

TEST(PlayerHeadless, AScreenshotThatCannotBeWrittenIsReported)
{
    TemporaryFolder folder;
    const std::string screenshot = folder.PathTo("missing-folder/last.png");
    const SceneRun run = PlayHeadless(kSampleBundle, folder, "", "--frames 1 --screenshot " + screenshot);
    // The writer thread reports it.
    EXPECT_NE(run.output.find("Failed to store screen shot"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(screenshot));
}
}

namespace
{
// A scene with a skinned strip two units wide in front of the camera: its left bone stays, its right
// bone (at the strip's middle) carries the sample's spinner, which turns it a fixed angle every frame.
// After 18 frames the right half stands upright above the middle.
const char* const kSkinnedScene = R"({
    "managers": { "PlayerSettings": { "defaultScreenOrientation": 3, "allowedAutorotateToPortrait": false,
                                      "allowedAutorotateToPortraitUpsideDown": false },
                  "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaSample.dll"] } },
    "scenes": [ { "name": "Skinned",
      "objects": [
        { "name": "Main Camera", "components": [ { "class": "Transform" },
            { "class": "Camera", "fields": { "m_ClearFlags": 2,
                                             "m_BackGroundColor": { "r": 0, "g": 0, "b": 0, "a": 1 } } } ] },
        { "name": "Left Bone", "components": [
            { "class": "Transform", "fields": { "m_LocalPosition": { "x": -1, "y": 0, "z": 3 } } } ] },
        { "name": "Middle Bone", "components": [
            { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 3 } } },
            { "class": "ScriptBehaviour", "fields": { "m_Script": "Spinner" } } ] },
        { "name": "Strip", "components": [
            { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0, "z": 3 } } },
            { "class": "SkinnedMeshRenderer", "fields": {
                "m_Materials": [ "Red" ], "m_Quality": 2, "m_Mesh": "Strip Mesh",
                "m_Bones": [ "Left Bone:Transform", "Middle Bone:Transform" ] } } ] } ],
      "assets": [
        { "class": "ScriptAsset", "name": "Spinner",
          "fields": { "m_ClassName": "Spinner", "m_Namespace": "VornaSample", "m_AssemblyName": "VornaSample.dll" } },
        { "class": "Shader", "name": "Red Shader", "fields": { "m_Script": [
          "Shader \"Test/Red\" { SubShader { Pass { Cull Off Color (1, 0, 0, 1) } } }" ] } },
        { "class": "Material", "name": "Red", "fields": { "m_Shader": "Red Shader" } },
        { "class": "Mesh", "name": "Strip Mesh", "fields": {
            "m_SubMeshes": [ { "firstByte": 0, "indexCount": 12, "topology": 0, "firstVertex": 0, "vertexCount": 6,
                               "localAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 1, "y": 0.1, "z": 0 } } } ],
            "m_IndexBuffer": { "uint16": [0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5] },
            "m_VertexData": { "m_CurrentChannels": 3, "m_VertexCount": 6, "m_DataSize": { "float32": [
                -1, -0.1, 0, 0, 0, -1,   0, -0.1, 0, 0, 0, -1,   1, -0.1, 0, 0, 0, -1,
                -1, 0.1, 0, 0, 0, -1,    0, 0.1, 0, 0, 0, -1,    1, 0.1, 0, 0, 0, -1 ] } },
            "m_Skin": [
              { "weight[0]": 1, "weight[1]": 0, "boneIndex[0]": 0, "boneIndex[1]": 0 },
              { "weight[0]": 0.5, "weight[1]": 0.5, "boneIndex[0]": 0, "boneIndex[1]": 1 },
              { "weight[0]": 1, "weight[1]": 0, "boneIndex[0]": 1, "boneIndex[1]": 0 },
              { "weight[0]": 1, "weight[1]": 0, "boneIndex[0]": 0, "boneIndex[1]": 0 },
              { "weight[0]": 0.5, "weight[1]": 0.5, "boneIndex[0]": 0, "boneIndex[1]": 1 },
              { "weight[0]": 1, "weight[1]": 0, "boneIndex[0]": 1, "boneIndex[1]": 0 } ],
            "m_BindPose": [ { "e00": 1, "e11": 1, "e22": 1, "e33": 1, "e03": 1 },
                            { "e00": 1, "e11": 1, "e22": 1, "e33": 1 } ],
            "m_LocalAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 }, "m_Extent": { "x": 1, "y": 0.1, "z": 0 } } } } ] } ] })";

class SkinnedBundleOnDevice : public testing::TestWithParam<DeviceCase>
{
};

// The strip of the skinned scenes in a frame: the camera's 60 degree field of view shows 2 x tan(30
// degrees) x 3 units of height three units ahead.
class StripFrame
{
public:
    explicit StripFrame(const SceneShot& image) : m_Image(image), m_PixelsPerUnit(image.height / (2.0 * 3.0 * std::tan(M_PI / 6.0))) {}

    // Whether the strip's red shows at (x, y) of its plane.
    bool RedAt(double x, double y) const
    {
        const std::array<int, 4> pixel =
            m_Image.Pixel(int(m_Image.width / 2.0 + x * m_PixelsPerUnit), int(m_Image.height / 2.0 - y * m_PixelsPerUnit));
        return pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
    }

private:
    const SceneShot& m_Image;
    double m_PixelsPerUnit;
};

// The strip bent upright at its middle.
void ExpectBentStrip(const SceneShot& image)
{
    const StripFrame strip(image);
    EXPECT_TRUE(strip.RedAt(-0.6, 0)) << "the left half stays";
    EXPECT_TRUE(strip.RedAt(0, 0.7)) << "the right half stands up above the middle";
    EXPECT_FALSE(strip.RedAt(0.7, 0)) << "nothing is left where the right half lay";
    EXPECT_FALSE(strip.RedAt(0, -0.7));
}

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, SkinnedBundleOnDevice, testing::ValuesIn(kOpenGLESDevices), ProfileName<DeviceCase>);

TEST_P(SkinnedBundleOnDevice, ABoneTurnedByAScriptBendsTheStrip)
{
    TemporaryFolder folder;
    const int frames = int(90.0f / VornaSample::Spinner::kDegreesPerFrame);
    const auto [run, image] = BuildAndPlayForShot(folder, kSkinnedScene, GetParam().profile, frames);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_NE(run.output.find(GetParam().creationMessage), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SkinnedMeshRenderer requires"), std::string::npos) << run.output;
    ExpectBentStrip(image);
}

// The same strip with a legacy Animation on the middle bone in place of the script: its clip turns the
// bone by 90 degrees about z in a quarter second and holds the pose (clamp forever), so one second in,
// the right half stands upright.
TEST_P(SkinnedBundleOnDevice, ALegacyClipTurnsTheBoneAndBendsTheStrip)
{
    std::string scene = kSkinnedScene;
    const std::string script = R"({ "class": "ScriptBehaviour", "fields": { "m_Script": "Spinner" } })";
    scene.replace(scene.find(script), script.size(), R"({ "class": "Animation", "fields": {
        "m_Animation": "Bend", "m_Animations": [ "Bend" ] } })");
    const std::string assets = R"("assets": [)";
    scene.replace(scene.find(assets), assets.size(), R"("assets": [
        { "class": "AnimationClip", "name": "Bend", "fields": { "m_AnimationType": 1, "m_WrapMode": 8,
            "m_RotationCurves": [ { "path": "", "curve": { "m_Curve": [
                { "time": 0, "value": { "x": 0, "y": 0, "z": 0, "w": 1 } },
                { "time": 0.25, "value": { "x": 0, "y": 0, "z": 0.70710678, "w": 0.70710678 } } ] } } ] } },)");
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, scene, GetParam().profile, 60);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("must be marked as Legacy"), std::string::npos) << run.output;
    ExpectBentStrip(image);
}

// The skinned scene without the spinner, its objects the children of a "Figure" that carries the
// components given (the text of the list's items after its transform).
std::string FigureScene(const std::string& figureComponents)
{
    std::string scene = kSkinnedScene;
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = scene.find(from); at != std::string::npos; at = scene.find(from, at + to.size()))
            scene.replace(at, from.size(), to);
    };
    const std::string script = R"({ "class": "ScriptBehaviour", "fields": { "m_Script": "Spinner" } })";
    const size_t scriptAt = scene.find(script);
    const size_t commaAt = scene.rfind(',', scriptAt);
    scene.erase(commaAt, scriptAt + script.size() - commaAt);
    replaceAll(R"({ "class": "Transform", "fields": { "m_LocalPosition")",
               R"({ "class": "Transform", "fields": { "m_Father": "Figure:Transform", "m_LocalPosition")");
    const std::string leftBone = R"({ "name": "Left Bone")";
    scene.replace(scene.find(leftBone), leftBone.size(), R"({ "name": "Figure", "components": [
            { "class": "Transform", "fields": {
                "m_Children": [ "Left Bone:Transform", "Middle Bone:Transform", "Strip:Transform" ] } },
            )" + figureComponents + R"( ] },
        { "name": "Left Bone")");
    return scene;
}

// The muscle slots of a clip with no humanoid curves: none mapped.
std::string NoMuscleSlots()
{
    std::string noSlots;
    for (int slot = 0; slot < 134; ++slot)
        noSlots += slot == 0 ? "-1" : ", -1";
    return noSlots;
}

// The same bend played by an Animator on a "Figure" parent of the bones and the strip: its controller has
// one layer whose state machine's only state plays one clip, a generic clip whose dense curves turn
// "Middle Bone" by 90 degrees about z in a quarter second. The state does not loop, so it holds the
// last pose. Controller and clip constants are spelled out field by field as the bundle stores them.
std::string AnimatorBendScene()
{
    std::string scene = FigureScene(R"(
            { "class": "Animator", "fields": { "m_Controller": "Bend Controller", "m_HasTransformHierarchy": true } })");
    const std::string noSlots = NoMuscleSlots();
    const uint32_t middleBonePath = 1868164222u;  // the name hash of "Middle Bone"
    const std::string assets = R"("assets": [)";
    scene.replace(scene.find(assets), assets.size(), R"("assets": [
        { "class": "AnimationClip", "name": "Bend", "fields": { "m_AnimationType": 2, "m_MuscleClipSize": 4096,
            "m_MuscleClip": { "m_StartTime": 0, "m_StopTime": 0.25, "m_IndexArray": [ )" + noSlots + R"( ],
                "m_Clip": { "data": { "m_DenseClip": { "m_FrameCount": 2, "m_CurveCount": 4, "m_SampleRate": 4,
                    "m_SampleArray": [ 0, 0, 0, 1,   0, 0, 0.70710678, 0.70710678 ] } } } },
            "m_ClipBindingConstant": { "genericBindings": [
                { "path": )" + std::to_string(middleBonePath) + R"(, "attribute": 2, "classID": 4 } ] } } },
        { "class": "AnimatorController", "name": "Bend Controller", "fields": { "m_ControllerSize": 4096,
            "m_AnimationClips": [ "Bend" ],
            "m_Controller": {
                "m_LayerArray": [ { "data": { "m_StateMachineIndex": 0, "m_DefaultWeight": 1 } } ],
                "m_StateMachineArray": [ { "data": { "m_DefaultState": 0, "m_MotionSetCount": 1,
                    "m_StateConstantArray": [ { "data": { "m_Speed": 1,
                        "m_BlendTreeConstantIndexArray": [ 0 ],
                        "m_LeafInfoArray": [ { "m_IDArray": [ 0 ], "m_IndexOffset": 0 } ],
                        "m_BlendTreeConstantArray": [ { "data": { "m_NodeArray": [ { "data": {
                            "m_ClipID": 0, "m_ClipIndex": 0, "m_Duration": 1 } } ] } } ] } } ] } } ] } } },)");
    return scene;
}

// Builds the bundle of a description and returns the player's screenshot after 60 frames on a device.
SceneShot SixtiethFrameOf(const std::string& description, const char* profile, const TemporaryFolder& folder,
                           const std::string& name)
{
    const auto [run, image] = BuildAndPlayForShot(folder, description, profile, 60, name);
    EXPECT_TRUE(ExitedCleanly(run));
    EXPECT_EQ(run.output.find("cannot be loaded"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("do not match the skeleton"), std::string::npos) << run.output;
    return image;
}

TEST_P(SkinnedBundleOnDevice, AnAnimatorStatePlaysAClipThatBendsTheStrip)
{
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, AnimatorBendScene(), GetParam().profile, 60);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_NE(run.output.find(GetParam().creationMessage), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot be loaded"), std::string::npos) << run.output;
    ExpectBentStrip(image);
}

// The figure of the test above with a controller of two states: "Rest" holds the flat strip (identity
// on the middle bone) until the trigger "Go" is set, then an instant transition moves to "Bend", which
// plays the bend. The trigger is set by a script on the figure (AnimatorTrigger) on its 20th update, so
// the 10th frame shows the flat strip and the 60th the bent one.
TEST_P(SkinnedBundleOnDevice, AScriptsTriggerSwitchesTheAnimatorFromTheFlatToTheBentPose)
{
    std::string scene = FigureScene(R"(
            { "class": "Animator", "fields": { "m_Controller": "Switch Controller", "m_HasTransformHierarchy": true } },
            { "class": "ScriptBehaviour", "fields": { "m_Script": "AnimatorTrigger" } })");
    const std::string noSlots = NoMuscleSlots();
    const uint32_t middleBonePath = 1868164222u;  // the name hash of "Middle Bone"
    const uint32_t goHash = 602716148u;            // the name hash of "Go"
    auto clip = [&](const char* name, const char* lastRotation) {
        return std::string(R"({ "class": "AnimationClip", "name": ")") + name +
               R"(", "fields": { "m_AnimationType": 2, "m_MuscleClipSize": 4096,
            "m_MuscleClip": { "m_StartTime": 0, "m_StopTime": 0.25, "m_IndexArray": [ )" + noSlots + R"( ],
                "m_Clip": { "data": { "m_DenseClip": { "m_FrameCount": 2, "m_CurveCount": 4, "m_SampleRate": 4,
                    "m_SampleArray": [ 0, 0, 0, 1,   )" + lastRotation + R"( ] } } } },
            "m_ClipBindingConstant": { "genericBindings": [
                { "path": )" + std::to_string(middleBonePath) + R"(, "attribute": 2, "classID": 4 } ] } } })";
    };
    // State `index` plays clip `index` of the controller's list.
    auto state = [](int index, const std::string& transitions) {
        const std::string i = std::to_string(index);
        return R"({ "data": { "m_Speed": 1, "m_TransitionConstantArray": [ )" + transitions + R"( ],
                        "m_BlendTreeConstantIndexArray": [ 0 ],
                        "m_LeafInfoArray": [ { "m_IDArray": [ )" + i + R"( ], "m_IndexOffset": )" + i + R"( } ],
                        "m_BlendTreeConstantArray": [ { "data": { "m_NodeArray": [ { "data": {
                            "m_ClipID": )" + i + R"(, "m_ClipIndex": )" + i + R"(, "m_Duration": 1 } } ] } } ] } })";
    };
    const std::string toBend = R"({ "data": { "m_DestinationState": 1, "m_Atomic": true,
        "m_ConditionConstantArray": [ { "data": { "m_ConditionMode": 1, "m_EventID": )" + std::to_string(goHash) + R"( } } ] } })";
    const std::string assets = R"("assets": [)";
    scene.replace(scene.find(assets), assets.size(), R"("assets": [
        { "class": "ScriptAsset", "name": "AnimatorTrigger",
          "fields": { "m_ClassName": "AnimatorTrigger", "m_Namespace": "VornaSample", "m_AssemblyName": "VornaSample.dll" } },
        )" + clip("Rest", "0, 0, 0, 1") + R"(,
        )" + clip("Bend", "0, 0, 0.70710678, 0.70710678") + R"(,
        { "class": "AnimatorController", "name": "Switch Controller", "fields": { "m_ControllerSize": 4096,
            "m_AnimationClips": [ "Rest", "Bend" ],
            "m_Controller": {
                "m_LayerArray": [ { "data": { "m_StateMachineIndex": 0, "m_DefaultWeight": 1 } } ],
                "m_StateMachineArray": [ { "data": { "m_DefaultState": 0, "m_MotionSetCount": 1,
                    "m_StateConstantArray": [ )" + state(0, toBend) + ", " + state(1, "") + R"( ] } } ],
                "m_Values": { "data": { "m_ValueArray": [
                    { "m_ID": )" + std::to_string(goHash) + R"(, "m_Type": 9, "m_Index": 0 } ] } },
                "m_DefaultValues": { "data": { "m_BoolValues": [ false ] } } } } },)");
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, scene, bundle)));
    for (const int frames : {10, 60})
    {
        SCOPED_TRACE(frames);
        const bool bent = frames > VornaSample::AnimatorTrigger::kTriggerFrame;
        const auto [run, image] = PlayForShot(bundle, folder, GetParam().profile, frames, "frame" + std::to_string(frames));
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("cannot be loaded"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        const StripFrame strip(image);
        EXPECT_TRUE(strip.RedAt(-0.6, 0)) << "the left half stays";
        EXPECT_EQ(strip.RedAt(0, 0.7), bent) << "the right half stands up above the middle only after the trigger";
        EXPECT_EQ(strip.RedAt(0.7, 0), !bent) << "the right half lies flat before the trigger";
        EXPECT_FALSE(strip.RedAt(0, -0.7));
    }
}

// The bend of the figure above without a transform hierarchy: the bone objects are gone, the animator's
// avatar holds a skeleton of the figure and its two bones (IDs and default pose as the transforms had
// them), the mesh names its bones by hash, and the renderer takes its matrices from the animator's
// skeleton pose. The screenshot is the one of the figure with its bone transforms, pixel for pixel.
TEST_P(SkinnedBundleOnDevice, AnOptimizedAnimatorWithoutBoneTransformsDrawsTheSameBend)
{
    const std::string withHierarchy = AnimatorBendScene();
    nlohmann::json scene = nlohmann::json::parse(withHierarchy);
    nlohmann::json& first = scene["scenes"][0];
    const uint32_t leftBone = 1266719803u;    // the name hash of "Left Bone"
    const uint32_t middleBone = 1868164222u;  // the name hash of "Middle Bone"
    nlohmann::json objects = nlohmann::json::array();
    for (nlohmann::json& object : first["objects"])
    {
        if (object["name"] == "Left Bone" || object["name"] == "Middle Bone")
            continue;
        for (nlohmann::json& component : object["components"])
        {
            if (object["name"] == "Figure" && component["class"] == "Transform")
                component["fields"]["m_Children"] = {"Strip:Transform"};
            if (component["class"] == "Animator")
            {
                component["fields"]["m_HasTransformHierarchy"] = false;
                component["fields"]["m_Avatar"] = "Figure Avatar";
            }
            if (component["class"] == "SkinnedMeshRenderer")
                component["fields"].erase("m_Bones");
        }
        objects.push_back(object);
    }
    first["objects"] = objects;
    auto pose = [](float x, float z) {
        return nlohmann::json{{"t", {{"x", x}, {"y", 0}, {"z", z}, {"w", 0}}},
                              {"q", {{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}}},
                              {"s", {{"x", 1}, {"y", 1}, {"z", 1}, {"w", 1}}}};
    };
    const nlohmann::json poses = {{"data", {{"m_X", {pose(0, 0), pose(-1, 3), pose(0, 3)}}}}};
    const nlohmann::json node = {{"m_ParentId", 0}, {"m_AxesId", -1}};
    const nlohmann::json rootNode = {{"m_ParentId", -1}, {"m_AxesId", -1}};
    for (nlohmann::json& asset : first["assets"])
        if (asset["class"] == "Mesh")
            asset["fields"]["m_BoneNameHashes"] = {leftBone, middleBone};
    first["assets"].push_back(
        {{"class", "Avatar"},
         {"name", "Figure Avatar"},
         {"fields",
          {{"m_AvatarSize", 4096},
           {"m_Avatar",
            {{"m_AvatarSkeleton", {{"data", {{"m_Node", {rootNode, node, node}}, {"m_ID", {0u, leftBone, middleBone}}}}}},
             {"m_AvatarSkeletonPose", poses},
             {"m_DefaultPose", poses},
             {"m_SkeletonNameIDArray", {0u, leftBone, middleBone}},
             {"m_RootMotionBoneIndex", -1}}}}}});

    TemporaryFolder folder;
    const SceneShot optimized = SixtiethFrameOf(scene.dump(2), GetParam().profile, folder, "optimized");
    const SceneShot reference = SixtiethFrameOf(withHierarchy, GetParam().profile, folder, "hierarchy");
    ASSERT_FALSE(optimized.rgba.empty());
    ASSERT_FALSE(reference.rgba.empty());
    const StripFrame strip(optimized);
    EXPECT_TRUE(strip.RedAt(-0.6, 0)) << "the left half stays";
    EXPECT_TRUE(strip.RedAt(0, 0.7)) << "the right half stands up above the middle";
    EXPECT_FALSE(strip.RedAt(0.7, 0));
    EXPECT_TRUE(optimized.width == reference.width && optimized.height == reference.height &&
                optimized.rgba == reference.rgba)
        << "the optimized figure draws other pixels than the one with bone transforms";
}
}  // namespace

namespace
{
constexpr char16_t kShownText[] = u"Hg7";
constexpr int kTextColor[3] = {255, 192, 0};

// A scene whose orthographic camera looks along +z at a TextMesh in the sample's built-in font (its
// DejaVu Sans, texture and text shader, copied in as scene assets). The camera's height in units is the
// surface height times the font's pixel scale, so one font texel covers one screen pixel; the text's
// upper left corner (anchor 0) sits at the centre of the surface, on a pixel corner.
std::string TextSceneDescription(int surfaceHeight)
{
    const nlohmann::json sample = SampleDescription();
    nlohmann::json shader, texture, font;
    for (const nlohmann::json& builtin : sample["builtins"])
    {
        if (builtin["name"] == "Font.shader")
            shader = builtin["fields"];
        else if (builtin["class"] == "Texture2D" && builtin["name"] == "Arial.ttf")
            texture = builtin["fields"];
        else if (builtin["class"] == "Font" && builtin["name"] == "Arial.ttf")
            font = builtin["fields"];
    }
    font["m_DefaultMaterial"] = "Text Material";
    font["m_Texture"] = "Text Texture";
    font["m_PixelScale"] = 0.1;
    const nlohmann::json material = TexturedMaterialFields("Text Shader", "Text Texture");
    const uint32_t color = uint32_t(kTextColor[0]) | uint32_t(kTextColor[1]) << 8 | uint32_t(kTextColor[2]) << 16 | 0xFF000000u;
    std::string utf8Text;
    for (char16_t c : std::u16string(kShownText))
        utf8Text.push_back(char(c));
    const nlohmann::json description = {
        {"managers",
         {{"PlayerSettings", LandscapePlayerSettings()}}},
        {"scenes",
         {{{"name", "Text"},
           {"assets",
            {{{"class", "Shader"}, {"name", "Text Shader"}, {"fields", shader}},
             {{"class", "Texture2D"}, {"name", "Text Texture"}, {"fields", texture}},
             {{"class", "Material"}, {"name", "Text Material"}, {"fields", material}},
             {{"class", "Font"}, {"name", "Text Font"}, {"fields", font}}}},
           {"objects",
            {OrthographicCanvasCameraObject(surfaceHeight * 0.1 / 2.0),
             {{"name", "Label"},
              {"components",
               {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 5}}}}}},
                {{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {"Text Material"}}}}},
                {{"class", "TextMesh"},
                 {"fields",
                  {{"m_Text", utf8Text}, {"m_Font", "Text Font"}, {"m_Anchor", 0}, {"m_Color", {{"rgba", color}}}}}}}}}}}}}}};
    return description.dump(2);
}

// The text as FreeType renders it itself: unhinted grey glyphs at the font's size, each at its pen
// position plus its bearing (pens advance by the rounded advance alone: the font's character spacing only
// separates images in its texture), the baseline the face's ascent below the top; coverage per pixel of a
// width x height block whose origin is the text's upper left corner.
struct Coverage
{
    int width = 0;
    int height = 0;
    std::vector<int> values;
    int& At(int x, int y) { return values[size_t(y * width + x)]; }
    int At(int x, int y) const { return values[size_t(y * width + x)]; }
};

Coverage RenderWithFreeType(const std::string& fontFile, int size, int width, int height)
{
    Coverage coverage{width, height, std::vector<int>(size_t(width * height), 0)};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return coverage;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) == 0 && FT_Set_Char_Size(face, 0, size * 64, 72, 72) == 0)
    {
        const int ascent = int(face->size->metrics.ascender / 64);
        int pen = 0;
        for (char16_t c : std::u16string(kShownText))
        {
            if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                break;
            const FT_GlyphSlot slot = face->glyph;
            for (int row = 0; row < int(slot->bitmap.rows); ++row)
                for (int column = 0; column < int(slot->bitmap.width); ++column)
                {
                    const int x = pen + slot->bitmap_left + column, y = ascent - slot->bitmap_top + row;
                    if (x >= 0 && x < width && y >= 0 && y < height)
                        coverage.At(x, y) = std::min(255, coverage.At(x, y) + slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
                }
            pen += int(std::floor(double(slot->advance.x) / 64.0 + 0.5));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return coverage;
}

struct TextDeviceCase
{
    const char* profile;
    int surfaceHeight;   // landscape
};

constexpr TextDeviceCase kOpenGLESSurfaces[] = {{"iphone6", 750}, {"iphone4", 640}};

// The text as RenderWithFreeType renders it in the sample's built-in font.
Coverage SampleFontCoverage()
{
    const nlohmann::json sample = SampleDescription();
    nlohmann::json font;
    for (const nlohmann::json& builtin : sample["builtins"])
        if (builtin["class"] == "Font")
            font = builtin["fields"];
    const int size = font["m_FontSize"].get<int>();
    return RenderWithFreeType(font["m_FontData"]["file"].get<std::string>(), size, 4 * size, 2 * size);
}

// How the frame's block from (originX, originY), a margin wider than the coverage on its upper and left
// sides, matches the coverage blended from the colour under the text to the text colour: how many pixels
// are more than half covered, and the largest difference of a channel and where it is.
struct TextMatch
{
    int covered = 0;
    int worst = 0;
    std::string where;
};

TextMatch MatchText(const SceneShot& image, int originX, int originY, int margin, const Coverage& coverage,
                    const std::array<int, 3>& under, const int (&text)[3])
{
    TextMatch match;
    for (int y = -margin; y < coverage.height; ++y)
        for (int x = -margin; x < coverage.width; ++x)
        {
            const int alpha = x >= 0 && y >= 0 ? coverage.At(x, y) : 0;
            match.covered += alpha > 128 ? 1 : 0;
            const std::array<int, 4> pixel = image.Pixel(originX + x, originY + y);
            for (int c = 0; c < 3; ++c)
            {
                const double expected = under[size_t(c)] + (text[c] - under[size_t(c)]) * alpha / 255.0;
                const int difference = int(std::lround(std::abs(pixel[size_t(c)] - expected)));
                if (difference > match.worst)
                {
                    match.worst = difference;
                    match.where = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + ": " +
                                  std::to_string(pixel[size_t(c)]) + " for " + std::to_string(expected);
                }
            }
        }
    return match;
}

class TextMeshOnDevice : public testing::TestWithParam<TextDeviceCase>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, TextMeshOnDevice, testing::ValuesIn(kOpenGLESSurfaces), ProfileName<TextDeviceCase>);

TEST_P(TextMeshOnDevice, DrawsItsGlyphsAsFreeTypeRendersThemInTheTextColour)
{
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, TextSceneDescription(GetParam().surfaceHeight), GetParam().profile, 2);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    ASSERT_EQ(image.height, GetParam().surfaceHeight);

    // The block around the text, a margin on every side, from the text's upper left corner.
    constexpr int kMargin = 6;
    const std::array<int, 3> clear{64, 128, 191};
    const TextMatch match = MatchText(image, image.width / 2, image.height / 2, kMargin, SampleFontCoverage(), clear, kTextColor);
    // Three glyphs cover well over a hundred pixels; every pixel of the block is FreeType's coverage
    // blended from the clear colour to the text colour, within the rounding of the blend.
    EXPECT_GT(match.covered, 100);
    EXPECT_LE(match.worst, 3) << match.where << run.output;
}
}  // namespace

namespace
{
// A camera with a GUI layer over a solid clear colour: a GUITexture of a 16 x 16 point-sampled texture
// with a 4-texel frame, nine-sliced over a 200 x 120 pixel rectangle centred on the screen, and above it
// (z 1) a pixel-correct GUIText in the built-in default font whose upper left corner sits at the centre.
constexpr int kFrameColor[3] = {200, 40, 60};
constexpr int kMiddleColor[3] = {30, 180, 90};
constexpr int kGUITextColor[3] = {255, 240, 16};
constexpr float kGUITint[4] = {0.25f, 0.5f, 0.75f, 0.5f};

std::string GUILayerSceneDescription()
{
    const nlohmann::json sample = SampleDescription();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool frame = x < 4 || x >= 12 || y < 4 || y >= 12;
            const int* c = frame ? kFrameColor : kMiddleColor;
            pixels.push_back(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u);
        }
    const uint32_t textColor =
        uint32_t(kGUITextColor[0]) | uint32_t(kGUITextColor[1]) << 8 | uint32_t(kGUITextColor[2]) << 16 | 0xFF000000u;
    std::string utf8Text;
    for (char16_t c : std::u16string(kShownText))
        utf8Text.push_back(char(c));
    nlohmann::json texture = {{"class", "Texture2D"}, {"name", "Frame"}};
    texture["fields"] = {{"m_Width", 16}, {"m_Height", 16}, {"m_CompleteImageSize", 16 * 16 * 4}, {"m_TextureFormat", 4},
                         {"m_ImageCount", 1}, {"m_TextureDimension", 2},
                         {"m_TextureSettings", {{"m_FilterMode", 0}, {"m_Aniso", 1}, {"m_MipBias", 0}, {"m_WrapMode", 1}}},
                         {"image data", {{"uint32", pixels}}}};
    nlohmann::json camera = CanvasCameraObject();
    camera["components"].push_back({{"class", "GUILayer"}});
    nlohmann::json panel = {{"name", "Panel"}};
    panel["components"] = nlohmann::json::array();
    panel["components"].push_back({{"class", "Transform"},
                                   {"fields", {{"m_LocalPosition", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}},
                                               {"m_LocalScale", {{"x", 0}, {"y", 0}, {"z", 1}}}}}});
    nlohmann::json guiTexture = {{"class", "GUITexture"}};
    guiTexture["fields"] = {{"m_Texture", "Frame"},
                            {"m_Color", {{"r", kGUITint[0]}, {"g", kGUITint[1]}, {"b", kGUITint[2]}, {"a", kGUITint[3]}}},
                            {"m_PixelInset", {{"x", -100}, {"y", -60}, {"width", 200}, {"height", 120}}},
                            {"m_LeftBorder", 4}, {"m_RightBorder", 4}, {"m_TopBorder", 4}, {"m_BottomBorder", 4}};
    panel["components"].push_back(guiTexture);
    nlohmann::json label = {{"name", "Label"}};
    label["components"] = nlohmann::json::array();
    label["components"].push_back(
        {{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0.5}, {"y", 0.5}, {"z", 1}}}}}});
    nlohmann::json guiText = {{"class", "GUIText"}};
    guiText["fields"] = {{"m_Text", utf8Text}, {"m_Anchor", 0}, {"m_Color", {{"rgba", textColor}}}};
    label["components"].push_back(guiText);
    nlohmann::json scene = {{"name", "GUI"}};
    scene["assets"] = nlohmann::json::array({texture});
    scene["objects"] = nlohmann::json::array({camera, panel, label});
    nlohmann::json description;
    description["managers"] = {{"PlayerSettings", LandscapePlayerSettings()}};
    description["builtins"] = sample["builtins"];
    description["scenes"] = nlohmann::json::array({scene});
    return description.dump(2);
}

// The GUI texture shader's colour: texture times twice the vertex colour (the element's colour in bytes),
// clamped.
int GUITexturePixel(int texel, float tint)
{
    const double vertex = std::floor(tint * 255.0 + 0.5) / 255.0;
    return int(std::lround(std::clamp(texel / 255.0 * 2.0 * vertex, 0.0, 1.0) * 255.0));
}

class GUILayerOnDevice : public testing::TestWithParam<TextDeviceCase>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, GUILayerOnDevice, testing::ValuesIn(kOpenGLESSurfaces), ProfileName<TextDeviceCase>);

TEST_P(GUILayerOnDevice, DrawsANineSlicedTextureUnderAText)
{
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, GUILayerSceneDescription(), GetParam().profile, 2);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Couldn't load default font"), std::string::npos) << run.output;
    ASSERT_EQ(image.height, GetParam().surfaceHeight);

    const int cx = image.width / 2, cy = image.height / 2;
    // The rectangle in image rows (top down): columns cx - 100 .. cx + 100, rows cy - 60 .. cy + 60.
    const int left = cx - 100, right = cx + 100, top = cy - 60, bottom = cy + 60;
    std::array<int, 3> frame{}, middle{};
    for (int c = 0; c < 3; ++c)
    {
        frame[size_t(c)] = GUITexturePixel(kFrameColor[c], kGUITint[c]);
        middle[size_t(c)] = GUITexturePixel(kMiddleColor[c], kGUITint[c]);
    }
    const std::array<int, 3> clear{64, 128, 191};
    struct Probe
    {
        const char* what;
        int x, y;
        const std::array<int, 3>& expected;
    } probes[] = {
        {"left frame", left, cy - 30, frame},
        {"left frame, inner column", left + 3, cy - 30, frame},
        {"right frame", right - 1, cy + 40, frame},
        {"top frame", cx - 50, top, frame},
        {"top frame, inner row", cx - 50, top + 3, frame},
        {"bottom frame", cx + 50, bottom - 1, frame},
        {"upper left corner", left + 1, top + 1, frame},
        {"lower right corner", right - 2, bottom - 2, frame},
        {"middle, first column", left + 4, cy - 30, middle},
        {"middle, first row", cx - 50, top + 4, middle},
        {"middle", cx - 50, cy - 30, middle},
        {"middle, last column", right - 5, cy + 40, middle},
        {"outside left", left - 1, cy, clear},
        {"outside below", cx, bottom, clear},
    };
    for (const Probe& p : probes)
    {
        const std::array<int, 4> pixel = image.Pixel(p.x, p.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[size_t(c)], p.expected[size_t(c)], 2) << p.what << " channel " << c;
    }

    // The text over the middle: FreeType's coverage blended from the middle colour to the text colour.
    const TextMatch match = MatchText(image, cx, cy, 3, SampleFontCoverage(), middle, kGUITextColor);
    EXPECT_GT(match.covered, 100);
    EXPECT_LE(match.worst, 3) << match.where << run.output;
}
}  // namespace

// A directional light's shadow in a bundle the builder wrote, played on both devices and, with the test
// hook on, collected in screen space: the camera at the origin looks along +z; a unit quad at z = 3 casts
// onto a plane at z = 6; the light shines along (0.5, 0, 1), so the shadow is the square x in [1, 2],
// y in [-0.5, 0.5] on the plane. The receiving shader draws albedo (0.8, 0.4, 0.2) x 0.25 in the shadow
// and the albedo itself outside it.
TEST(PlayerHeadless, AQuadCastsItsShadowOnAPlaneOnEitherDeviceAndInScreenSpace)
{
    using nlohmann::json;
    const json quadBox = {{"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Extent", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}}};
    auto object = [](const std::string& name, double z, double scale, const json& more) {
        json components = json::array();
        components.push_back({{"class", "Transform"},
                              {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", z}}},
                                          {"m_LocalScale", {{"x", scale}, {"y", scale}, {"z", scale}}}}}});
        for (const json& component : more)
            components.push_back(component);
        return json{{"name", name}, {"components", components}};
    };
    const json quadRenderer = json::array({json{{"class", "MeshFilter"}, {"fields", {{"m_Mesh", "Quad"}}}},
                                           json{{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {"Shadowed"}}}}}});
    const json description = {
        {"managers",
         {{"PlayerSettings", LandscapePlayerSettings()},
          {"QualitySettings",
           {{"m_QualitySettings", {{{"name", "Shadowed"}, {"pixelLightCount", 1}, {"shadows", 1},
                                    {"shadowResolution", 2}, {"shadowProjection", 0}, {"shadowCascades", 1},
                                    {"shadowDistance", 50.0}}}}}}}},
        {"scenes",
         {{{"name", "Shadows"},
           {"assets",
            {{{"class", "Shader"}, {"name", "Shadowed Shader"}, {"fields", {{"m_Script", shadow_test::ShadowedShader()}}}},
             {{"class", "Material"}, {"name", "Shadowed"}, {"fields", {{"m_Shader", "Shadowed Shader"}}}},
             {{"class", "Mesh"},
              {"name", "Quad"},
              {"fields",
               {{"m_SubMeshes", {{{"firstByte", 0}, {"indexCount", 6}, {"topology", 0}, {"firstVertex", 0},
                                  {"vertexCount", 4}, {"localAABB", quadBox}}}},
                {"m_IndexBuffer", {{"uint16", {0, 1, 2, 0, 2, 3}}}},
                {"m_VertexData", {{"m_CurrentChannels", 1}, {"m_VertexCount", 4},
                                  {"m_DataSize", {{"float32", {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0}}}}}},
                {"m_LocalAABB", quadBox}}}}}},
           {"objects",
            {object("Main Camera", 0, 1,
                    json::array({json{{"class", "Camera"},
                                      {"fields", {{"m_ClearFlags", 2},
                                                  {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}}}}}})),
             ShadowingSunObject(),
             object("Caster", 3, 1, quadRenderer), object("Plane", 6, 10, quadRenderer)}}}}}};
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), bundle)));

    struct Run
    {
        const char* profile;
        const char* options;
    } runs[] = {{"iphone6", ""}, {"iphone4", ""}, {"iphone6", " -screenspace-shadows"}, {"iphone4", " -screenspace-shadows"}};
    for (const Run& r : runs)
    {
        const std::string label = std::string(r.profile) + r.options;
        const PlayedShot played =
            PlayForShot(bundle, folder, r.profile, 2, std::string(r.profile) + (r.options[0] != '\0' ? "-ss" : ""), r.options);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image)) << label;
        // At z = 6 the 60-degree view is 6.93 units high: one unit is h / 6.93 pixels, in both directions.
        const int w = image.width, h = image.height, cx = w / 2, cy = h / 2;
        auto at = [&](double x, double y) {
            return image.Pixel(cx + int(std::lround(x * h / 6.928)), cy - int(std::lround(y * h / 6.928)));
        };
        const std::array<int, 4> shadowed{51, 26, 13, 255}, lit{204, 102, 51, 255};
        for (const auto& [x, y] : {std::pair{1.5, 0.0}, {1.2, 0.3}, {1.8, -0.3}, {1.3, -0.35}})
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(at(x, y)[c], shadowed[c], 2) << label << " inside " << x << "," << y;
        for (const auto& [x, y] : {std::pair{2.3, 0.0}, {1.5, 0.8}, {1.5, -0.8}, {-2.0, 0.0}, {2.5, 2.0}})
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(at(x, y)[c], lit[c], 2) << label << " outside " << x << "," << y;
    }
}

namespace
{
// A shader of the name and pass state (the text after "Shader " up to the pass's program) whose program
// is the one GLSL text for either OpenGL ES device.
std::string GLESShader(const std::string& nameAndState, const std::string& program)
{
    return "Shader " + nameAndState + "\n        Program \"vp\" { SubProgram \"gles \" { \"!!GLES" + program +
           "\" } SubProgram \"gles3 \" { \"!!GLES3" + program + "\" } } } } }";
}
}  // namespace

// The sample description's built-in shaders of the given file names, for a test bundle's built-in file,
// and the script mapper's entries naming them (the shader's own name, from its first line).
void AddSampleBuiltinShaders(nlohmann::json& description, std::initializer_list<const char*> names)
{
    const nlohmann::json sample = SampleDescription();
    nlohmann::json& mapped = description["managers"]["ScriptMapper"]["m_Shaders"]["m_ObjectToName"];
    mapped = nlohmann::json::array();
    for (const nlohmann::json& builtin : sample["builtins"])
        for (const char* name : names)
            if (builtin["name"] == name)
            {
                description["builtins"].push_back(builtin);
                const std::string first = builtin["fields"]["m_Script"][0];
                const size_t open = first.find('"') + 1;
                mapped.push_back({{"first", std::string(name) + ":Shader"},
                                  {"second", first.substr(open, first.find('"', open) - open)}});
            }
}

// Halos, flares, lines and projectors in a bundle the builder wrote, on both OpenGL ES devices and on the
// Metal device (with the halo and flare shaders' translated programs): the halo and flare shaders come
// from the built-in file through the script mapper. The camera at the origin looks along +z.
// A halo of size 0.5 at (1.5, 0, 6), green, is drawn as its shader computes it: the colour times the
// falloff, 1 at its centre and 0 at its rim, added to the black background. A line from (-2, -1, 5) to
// (0, -1, 5), red to blue, 0.3 wide, shows the middle colour (128, 0, 128) at its middle with an unlit
// vertex-colour shader. A lens flare at (2, 1.5, 6) with one blue element at position 0.5 of a white
// texture draws it at half the light's screen offset, (1, 0.75, 6), and nothing at the light itself. An
// orthographic projector at (-1.5, 1, 0) looking along +z, one unit square, paints yellow on a grey plane
// at z = 8 inside its square and nothing outside.
TEST(PlayerHeadless, HalosFlaresLinesAndProjectorsDrawOnEitherDevice)
{
    using nlohmann::json;
    const std::string vertexColor = GLESShader(R"("Test/VertexColor" { SubShader { Pass { Cull Off ZWrite Off)", R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; tint = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 tint;
void main() { gl_FragColor = tint; }
#endif
)");
    auto rgba = [](uint32_t r, uint32_t g, uint32_t b) { return json{{"rgba", r | (g << 8) | (b << 16) | (255u << 24)}}; };
    const json camera = {
        {"name", "Main Camera"},
        {"components",
         json::array({json{{"class", "Transform"}},
                      json{{"class", "Camera"},
                           {"fields", {{"m_ClearFlags", 2},
                                       {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}}}}}})}};
    const json glow = {
        {"name", "Glow"},
        {"components",
         json::array({json{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 1.5}, {"y", 0}, {"z", 6}}}}}},
                      json{{"class", "Halo"}, {"fields", {{"m_Color", rgba(0, 200, 0)}, {"m_Size", 0.5}}}}})}};
    json lineFields;
    lineFields["m_Materials"] = json::array({"Line Material"});
    lineFields["m_Positions"] = json::array({json{{"x", -2}, {"y", -1}, {"z", 5}}, json{{"x", 0}, {"y", -1}, {"z", 5}}});
    lineFields["m_Parameters"] = {{"startWidth", 0.3}, {"endWidth", 0.3}, {"m_StartColor", rgba(255, 0, 0)},
                                  {"m_EndColor", rgba(0, 0, 255)}};
    const json line = {
        {"name", "Line"},
        {"components", json::array({json{{"class", "Transform"}}, json{{"class", "LineRenderer"}, {"fields", lineFields}}})}};
    const std::string projected = GLESShader(R"("Test/Projected" { SubShader { Pass { Cull Off ZWrite Off Offset -1, -1)", R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Projector;
varying highp vec4 projected;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; projected = _Projector * _glesVertex; }
#endif
#ifdef FRAGMENT
varying highp vec4 projected;
void main()
{
    highp vec2 uv = projected.xy / projected.w;
    if (projected.w <= 0.0 || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        discard;
    gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0);
}
#endif
)");
    const json quadBox = {{"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Extent", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}}};
    json quadFields;
    quadFields["m_SubMeshes"] = json::array({json{{"firstByte", 0}, {"indexCount", 6}, {"topology", 0}, {"firstVertex", 0},
                                                  {"vertexCount", 4}, {"localAABB", quadBox}}});
    quadFields["m_IndexBuffer"] = {{"uint16", {0, 1, 2, 0, 2, 3}}};
    quadFields["m_VertexData"] = {{"m_CurrentChannels", 1}, {"m_VertexCount", 4},
                                  {"m_DataSize", {{"float32", {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0}}}}};
    quadFields["m_LocalAABB"] = quadBox;
    const json plane = {
        {"name", "Plane"},
        {"components",
         json::array({json{{"class", "Transform"},
                           {"fields", {{"m_LocalPosition", {{"x", -1.5}, {"y", 1}, {"z", 8}}},
                                       {"m_LocalScale", {{"x", 3}, {"y", 3}, {"z", 3}}}}}},
                      json{{"class", "MeshFilter"}, {"fields", {{"m_Mesh", "Quad"}}}},
                      json{{"class", "MeshRenderer"}, {"fields", {{"m_Materials", {"Grey"}}}}}})}};
    const json projector = {
        {"name", "Projector"},
        {"components",
         json::array({json{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", -1.5}, {"y", 1}, {"z", 0}}}}}},
                      json{{"class", "Projector"},
                           {"fields", {{"m_NearClipPlane", 0.1}, {"m_FarClipPlane", 20}, {"m_AspectRatio", 1},
                                       {"m_Orthographic", true}, {"m_OrthographicSize", 0.5},
                                       {"m_Material", "Projected Material"}}}}})}};
    json element = {{"m_ImageIndex", 0}, {"m_Position", 0.5}, {"m_Size", 5}, {"m_Color", {{"r", 0}, {"g", 0}, {"b", 200.0 / 255.0}, {"a", 1}}},
                    {"m_UseLightColor", false}, {"m_Rotate", false}, {"m_Zoom", false}, {"m_Fade", true}};
    const json flared = {
        {"name", "Flared"},
        {"components",
         json::array({json{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 2}, {"y", 1.5}, {"z", 6}}}}}},
                      json{{"class", "LensFlare"},
                           {"fields", {{"m_Flare", "Blue Flare"}, {"m_Brightness", 1}, {"m_FadeSpeed", 1000}}}}})}};
    json white = {{"m_Width", 4}, {"m_Height", 4}, {"m_CompleteImageSize", 64}, {"m_TextureFormat", 4},
                  {"m_ImageCount", 1}, {"m_TextureDimension", 2}};
    white["image data"] = {{"uint32", std::vector<uint32_t>(16, 0xFFFFFFFFu)}};
    json scene;
    scene["name"] = "Effects";
    scene["managers"] = {{"RenderSettings", json::object()}, {"HaloManager", json::object()}};
    scene["assets"] = json::array(
        {json{{"class", "Shader"}, {"name", "Vertex Colour"}, {"fields", {{"m_Script", vertexColor}}}},
         json{{"class", "Material"}, {"name", "Line Material"}, {"fields", {{"m_Shader", "Vertex Colour"}}}},
         json{{"class", "Shader"}, {"name", "Projected"}, {"fields", {{"m_Script", projected}}}},
         json{{"class", "Material"}, {"name", "Projected Material"}, {"fields", {{"m_Shader", "Projected"}}}},
         json{{"class", "Shader"}, {"name", "Grey Shader"},
              {"fields", {{"m_Script", "Shader \"Test/Grey\" { SubShader { Pass { Cull Off Color (0.5, 0.5, 0.5, 1) } } }"}}}},
         json{{"class", "Material"}, {"name", "Grey"}, {"fields", {{"m_Shader", "Grey Shader"}}}},
         json{{"class", "Mesh"}, {"name", "Quad"}, {"fields", quadFields}},
         json{{"class", "Texture2D"}, {"name", "White"}, {"fields", white}},
         json{{"class", "Flare"}, {"name", "Blue Flare"},
              {"fields", {{"m_FlareTexture", "White"}, {"m_TextureLayout", 0}, {"m_Elements", json::array({element})}}}}});
    json flareCamera = camera;
    flareCamera["components"].push_back(json{{"class", "FlareLayer"}});
    scene["objects"] = json::array({flareCamera, glow, line, plane, projector, flared});
    json description;
    description["managers"]["PlayerSettings"] = LandscapePlayerSettings();
    description["builtins"] = json::array();
    description["scenes"] = json::array({scene});
    AddSampleBuiltinShaders(description, {"Internal-Halo.shader", "Internal-Flare.shader"});
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), bundle)));
    for (const char* profile : {"iphone6", "iphone4", "iphone6s"})
    {
        const PlayedShot played = PlayForShot(bundle, folder, profile, 2, profile);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image)) << profile;
        // A point (x, y) at depth z lands h / (2 tan 30 z) pixels per unit from the centre.
        const int w = image.width, h = image.height, cx = w / 2, cy = h / 2;
        auto at = [&](double x, double y, double z) {
            const double scale = h / (2.0 * std::tan(M_PI / 6.0) * z);
            return image.Pixel(cx + int(std::lround(x * scale)), cy - int(std::lround(y * scale)));
        };
        const std::array<int, 4> halo = at(1.5, 0, 6), inside = at(1.5 + 0.25, 0, 6), rim = at(1.5 + 0.48, 0, 6);
        EXPECT_NEAR(halo[1], 200, 3) << profile;
        EXPECT_LE(halo[0] + halo[2], 2) << profile;
        EXPECT_LT(inside[1], halo[1] - 10) << profile << " the falloff dims it towards the rim";
        EXPECT_GT(inside[1], 40) << profile;
        EXPECT_LT(rim[1], 40) << profile;
        EXPECT_EQ(at(1.5 + 1.0, 0, 6), (std::array<int, 4>{0, 0, 0, 255})) << profile;
        const std::array<int, 4> middle = at(-1, -1, 5);
        EXPECT_NEAR(middle[0], 128, 3) << profile;
        EXPECT_NEAR(middle[1], 0, 1) << profile;
        EXPECT_NEAR(middle[2], 128, 3) << profile;
        EXPECT_EQ(at(-1, -1.4, 5), (std::array<int, 4>{0, 0, 0, 255})) << profile << " below the line";
        const std::array<int, 4> flare = at(1.0, 0.75, 6);
        EXPECT_NEAR(flare[2], 200, 3) << profile;
        EXPECT_LE(flare[0] + flare[1], 2) << profile;
        EXPECT_EQ(at(2.0, 1.5, 6), (std::array<int, 4>{0, 0, 0, 255})) << profile << " at the light itself";
        const std::array<int, 4> yellow{255, 255, 0, 255}, grey{128, 128, 128, 255};
        for (const auto& [x, y] : {std::pair{-1.5, 1.0}, {-1.8, 1.3}, {-1.2, 0.7}})
            EXPECT_EQ(at(x, y, 8), yellow) << profile << " projected at " << x << "," << y;
        for (const auto& [x, y] : {std::pair{-2.3, 1.0}, {-0.7, 1.0}, {-1.5, 1.8}, {-1.5, 0.2}})
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(at(x, y, 8)[c], grey[c], 1) << profile << " outside the projector at " << x << "," << y;
    }

    // An unseen box collider halfway between the camera and the flared light blocks its ray: no flare.
    const json blocker = {
        {"name", "Blocker"},
        {"components",
         json::array({json{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 1}, {"y", 0.75}, {"z", 3}}}}}},
                      json{{"class", "BoxCollider"}, {"fields", {{"m_Size", {{"x", 0.5}, {"y", 0.5}, {"z", 0.5}}}}}}})}};
    description["scenes"][0]["objects"].push_back(blocker);
    const std::string blockedBundle = folder.PathTo("blocked");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), blockedBundle)));
    for (const char* profile : {"iphone6", "iphone4"})
    {
        const auto [run, image] = PlayForShot(blockedBundle, folder, profile, 3, std::string(profile) + "-blocked");
        ASSERT_TRUE(PlayedAFrame(run, image)) << profile;
        const int h = image.height;
        const double scale = h / (2.0 * std::tan(M_PI / 6.0) * 6.0);
        const std::array<int, 4> flare =
            image.Pixel(image.width / 2 + int(std::lround(1.0 * scale)), h / 2 - int(std::lround(0.75 * scale)));
        EXPECT_EQ(flare, (std::array<int, 4>{0, 0, 0, 255})) << profile << " the blocked flare";
        const std::array<int, 4> halo = image.Pixel(image.width / 2 + int(std::lround(1.5 * scale)), h / 2);
        EXPECT_NEAR(halo[1], 200, 3) << profile << " the halo still draws";
    }
}

// A trail behind a scripted moving object, in a bundle the builder wrote, on both devices. The spinner
// turns "Pivot" at (0, 0, 6) by its step about z on every frame, so its child "Tip", 1.5 units out along
// the pivot's x axis, runs counter-clockwise round a circle of radius 1.5 from angle 0. The tip's trail
// keeps its points for 100 seconds, far longer than the run, so after the frames the whole arc it went
// along shows in its one colour (the unlit vertex-colour shader draws the strip's colours as they are),
// 0.3 units wide; where the tip never went (ahead of it, behind its start, off the circle) stays black.
TEST(PlayerHeadless, ATrailFollowsAScriptedObjectOnEitherDevice)
{
    using nlohmann::json;
    const std::string vertexColor = GLESShader(R"("Test/TrailColor" { SubShader { Pass { Cull Off ZWrite Off)", R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; tint = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 tint;
void main() { gl_FragColor = vec4(tint.rgb, 1.0); }
#endif
)");
    constexpr double kRadius = 1.5, kDepth = 6.0, kWidth = 0.3;
    constexpr int kFrames = 18;
    const json orange = {{"rgba", 255u | (128u << 8) | (0u << 16) | (255u << 24)}};
    json colors;
    for (const char* name : {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"})
        colors[name] = orange;
    const json camera = {
        {"name", "Main Camera"},
        {"components",
         json::array({json{{"class", "Transform"}},
                      json{{"class", "Camera"},
                           {"fields", {{"m_ClearFlags", 2},
                                       {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}}}}}})}};
    const json pivot = {
        {"name", "Pivot"},
        {"components",
         json::array({json{{"class", "Transform"},
                           {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", kDepth}}},
                                       {"m_Children", {"Tip:Transform"}}}}},
                      json{{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "Spinner"}}}}})}};
    const json tip = {
        {"name", "Tip"},
        {"components",
         json::array({json{{"class", "Transform"},
                           {"fields", {{"m_Father", "Pivot:Transform"},
                                       {"m_LocalPosition", {{"x", kRadius}, {"y", 0}, {"z", 0}}}}}},
                      json{{"class", "TrailRenderer"},
                           {"fields", {{"m_Materials", {"Trail Material"}}, {"m_Time", 100.0},
                                       {"m_StartWidth", kWidth}, {"m_EndWidth", kWidth}, {"m_Colors", colors},
                                       {"m_MinVertexDistance", 0.1}, {"m_Autodestruct", false}}}}})}};
    json scene;
    scene["name"] = "Trail";
    scene["assets"] = json::array(
        {json{{"class", "ScriptAsset"}, {"name", "Spinner"},
              {"fields", {{"m_ClassName", "Spinner"}, {"m_Namespace", "VornaSample"}, {"m_AssemblyName", "VornaSample.dll"}}}},
         json{{"class", "Shader"}, {"name", "Trail Colour"}, {"fields", {{"m_Script", vertexColor}}}},
         json{{"class", "Material"}, {"name", "Trail Material"}, {"fields", {{"m_Shader", "Trail Colour"}}}}});
    scene["objects"] = json::array({camera, pivot, tip});
    json description;
    description["managers"]["PlayerSettings"] = LandscapePlayerSettings();
    description["managers"]["DorvanManager"] = {{"m_AssemblyNames", {"VornaEngine.dll", "VornaSample.dll"}}};
    description["scenes"] = json::array({scene});
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), bundle)));
    // The tip ends a step or so short of or at the last frame's angle, whichever frame the trail took its
    // newest point in; the checks keep a step clear of both ends.
    const double step = VornaSample::Spinner::kDegreesPerFrame;
    const double travelled = kFrames * step;
    for (const char* profile : {"iphone6", "iphone4"})
    {
        const PlayedShot played = PlayForShot(bundle, folder, profile, kFrames, profile);
        const SceneRun& run = played.run;
        const SceneShot& image = played.shot;  // a name the lambdas below can take
        ASSERT_TRUE(PlayedAFrame(run, image)) << profile;
        EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << profile << run.output;
        const int w = image.width, h = image.height;
        const double scale = h / (2.0 * std::tan(M_PI / 6.0) * kDepth);
        auto at = [&](double radius, double degrees) {
            const double a = degrees * M_PI / 180.0;
            return image.Pixel(w / 2 + int(std::lround(radius * std::cos(a) * scale)),
                            h / 2 - int(std::lround(radius * std::sin(a) * scale)));
        };
        const std::array<int, 4> trail{255, 128, 0, 255}, black{0, 0, 0, 255};
        for (double degrees = 2 * step; degrees <= travelled - 2 * step; degrees += step)
            for (const double radius : {kRadius, kRadius - 0.3 * kWidth, kRadius + 0.3 * kWidth})
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_NEAR(at(radius, degrees)[c], trail[c], 2)
                        << profile << " on the path at " << degrees << " degrees, radius " << radius;
        for (const auto& [radius, degrees] : {std::pair{kRadius, travelled + 4 * step}, {kRadius, 180.0},
                                              {kRadius, 270.0}, {kRadius, -4 * step}, {kRadius - 2 * kWidth, 45.0},
                                              {kRadius + 2 * kWidth, 45.0}, {0.0, 0.0}})
            EXPECT_EQ(at(radius, degrees), black) << profile << " where the tip never went: " << degrees
                                                  << " degrees, radius " << radius;
    }
}
namespace
{
// The eight cells of a 4 x 2 texture sheet, one texel each, stored bottom row first: cell 0 (the top
// left) is the first texel of the second row.
constexpr uint32_t kSheetTexels[8] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu,
                                      0xFFFF00FFu, 0xFFFFFF00u, 0xFF808080u, 0xFF000080u};
constexpr double kParticleCameraSize = 5.0;

// A scene whose orthographic camera (5 units of half height) looks along +z at a one-shot ellipsoid
// emitter 10 units ahead: a flat ellipsoid (3 x 2 x 0) bursts 3 particles of sizes between 1 and 2,
// drawn by a particle renderer with the sample's sprite shader on the sheet.
std::string ParticleSceneDescription()
{
    const nlohmann::json sample = SampleDescription();
    nlohmann::json shader;
    for (const nlohmann::json& asset : sample["scenes"][0]["assets"])
        if (asset["name"] == "Sprite Shader")
            shader = asset["fields"];
    nlohmann::json texels = nlohmann::json::array();
    for (uint32_t texel : kSheetTexels)
        texels.push_back(texel);
    const nlohmann::json texture = {{"m_Width", 4}, {"m_Height", 2}, {"m_CompleteImageSize", 32},
                                    {"m_TextureFormat", 4}, {"m_ImageCount", 1}, {"m_TextureDimension", 2},
                                    {"m_TextureSettings", {{"m_FilterMode", 0}, {"m_WrapMode", 1}}},
                                    {"image data", {{"uint32", texels}}}};
    const nlohmann::json material = TexturedMaterialFields("Sheet Shader", "Sheet");
    const nlohmann::json description = {
        {"managers",
         {{"PlayerSettings", LandscapePlayerSettings()}}},
        {"scenes",
         {{{"name", "Particles"},
           {"assets",
            {{{"class", "Shader"}, {"name", "Sheet Shader"}, {"fields", shader}},
             {{"class", "Texture2D"}, {"name", "Sheet"}, {"fields", texture}},
             {{"class", "Material"}, {"name", "Sheet Material"}, {"fields", material}}}},
           {"objects",
            {OrthographicCanvasCameraObject(kParticleCameraSize),
             {{"name", "Sparks"},
              {"components",
               {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 10}}}}}},
                {{"class", "EllipsoidParticleEmitter"},
                 {"fields",
                  {{"m_OneShot", true}, {"minEmission", 3}, {"maxEmission", 3}, {"minSize", 1}, {"maxSize", 2},
                   {"minEnergy", 10}, {"maxEnergy", 10}, {"m_Ellipsoid", {{"x", 3}, {"y", 2}, {"z", 0}}}}}},
                {{"class", "ParticleRenderer"},
                 {"fields",
                  {{"m_Materials", {"Sheet Material"}}, {"m_MaxParticleSize", 1},
                   {"UV Animation", {{"x Tile", 4}, {"y Tile", 2}, {"cycles", 1}}}}}}}}}}}}}}};
    return description.dump(2);
}

// Where the burst's particles are, from the ellipsoid emitter's stream (seeded with 3 after the level
// load): eleven draws per particle, of which the shell point takes the fourth to sixth and the size the
// last; the emitter does not move and has no velocities, so the shell point is the offset.
struct ExpectedParticle
{
    double x, y, size;
};
std::vector<ExpectedParticle> ExpectedBurst()
{
    ParticleRandom random(3);
    std::vector<ExpectedParticle> particles;
    for (int i = 0; i < 3; ++i)
    {
        float draws[11];
        for (float& draw : draws)
            draw = random.NextFloat();
        const double u = 1.0 - 2.0 * draws[3];
        const double theta = (1.0 - draws[4]) * 6.28318530717958647692;
        const double c = std::cbrt(1.0 - draws[5]);
        const double ring = std::sqrt(std::max(0.0, 1.0 - u * u));
        particles.push_back({ring * std::cos(theta) * 3.0 * c, ring * std::sin(theta) * 2.0 * c,
                             1.0 * draws[10] + 2.0 * (1.0 - draws[10])});
    }
    return particles;
}

class ParticleSceneOnDevice : public testing::TestWithParam<TextDeviceCase>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, ParticleSceneOnDevice, testing::ValuesIn(kOpenGLESSurfaces), ProfileName<TextDeviceCase>);

TEST_P(ParticleSceneOnDevice, AOneShotBurstDrawsItsQuadsWithTheSheetsFirstCell)
{
    TemporaryFolder folder;
    const PlayedShot played = BuildAndPlayForShot(folder, ParticleSceneDescription(), GetParam().profile, 3);
    const SceneRun& run = played.run;
    const SceneShot& image = played.shot;  // a name the lambdas below can take
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    ASSERT_EQ(image.height, GetParam().surfaceHeight);

    const double pixelsPerUnit = image.height / (2.0 * kParticleCameraSize);
    const std::vector<ExpectedParticle> burst = ExpectedBurst();
    // Pixel centres within a quad (shrunk or grown by the margin in pixels).
    auto inside = [&](const ExpectedParticle& p, double px, double py, double margin) {
        const double cx = image.width / 2.0 + p.x * pixelsPerUnit, cy = image.height / 2.0 - p.y * pixelsPerUnit;
        const double h = p.size / 2.0 * pixelsPerUnit + margin;
        return std::abs(px - cx) < h && std::abs(py - cy) < h;
    };
    const uint32_t cell = kSheetTexels[4];
    const std::array<int, 4> cellColor{int(cell & 0xFF), int((cell >> 8) & 0xFF), int((cell >> 16) & 0xFF), 255};
    const std::array<int, 4> background{64, 128, 191, 255};
    for (const ExpectedParticle& p : burst)
    {
        const double cx = image.width / 2.0 + p.x * pixelsPerUnit, cy = image.height / 2.0 - p.y * pixelsPerUnit;
        const double h = p.size / 2.0 * pixelsPerUnit;
        for (int sx : {-1, 0, 1})
            for (int sy : {-1, 0, 1})
            {
                const int x = int(cx + sx * (h - 2.0)), y = int(cy + sy * (h - 2.0));
                EXPECT_EQ(image.Pixel(x, y), cellColor) << GetParam().profile << " inside at " << x << "," << y;
                const double ox = cx + sx * (h + 2.0), oy = cy + sy * (h + 2.0);
                if (sx == 0 && sy == 0)
                    continue;
                bool covered = false;
                for (const ExpectedParticle& other : burst)
                    covered = covered || inside(other, ox + 0.5, oy + 0.5, 1.0);
                if (!covered)
                {
                    EXPECT_EQ(image.Pixel(int(ox), int(oy)), background)
                        << GetParam().profile << " outside at " << int(ox) << "," << int(oy);
                }
            }
    }
}

// A particle system whose particles all stay at its centre (no shape, speed or rotation, prewarmed over a full
// cycle) drawn by its renderer as camera-facing quads: one square of the start size, in the texture's
// single colour, on the background.
constexpr uint32_t kGlowTexel = 0xFF30C060u;
constexpr double kGlowStartSize = 2.0;

std::string GlowSceneDescription()
{
    nlohmann::json description = nlohmann::json::parse(ParticleSceneDescription());
    nlohmann::json& scene = description["scenes"][0];
    scene["name"] = "Modern Particles";
    for (nlohmann::json& asset : scene["assets"])
        if (asset["name"] == "Sheet")
        {
            asset["fields"]["m_Width"] = 2;
            asset["fields"]["m_Height"] = 2;
            asset["fields"]["m_CompleteImageSize"] = 16;
            asset["fields"]["image data"] = {{"uint32", {kGlowTexel, kGlowTexel, kGlowTexel, kGlowTexel}}};
        }
    nlohmann::json& sparks = scene["objects"][1];
    sparks["name"] = "Glow";
    sparks["components"] = {
        {{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 10}}}}}},
        {{"class", "ParticleSystem"},
         {"fields",
          {{"looping", true},
           {"prewarm", true},
           {"playOnAwake", true},
           {"InitialModule",
            {{"startSpeed", {{"scalar", 0}}},
             {"startSize", {{"scalar", kGlowStartSize}}},
             {"startRotation", {{"scalar", 0}}},
             {"startLifetime", {{"scalar", 100}}}}},
           {"ShapeModule", {{"enabled", false}}}}}},
        {{"class", "ParticleSystemRenderer"}, {"fields", {{"m_Materials", {"Sheet Material"}}, {"m_RenderMode", 0}}}}};
    return description.dump(2);
}

TEST_P(ParticleSceneOnDevice, AParticleSystemRendererDrawsItsBillboards)
{
    TemporaryFolder folder;
    const auto [run, image] = BuildAndPlayForShot(folder, GlowSceneDescription(), GetParam().profile, 3);
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    ASSERT_EQ(image.height, GetParam().surfaceHeight);

    const double pixelsPerUnit = image.height / (2.0 * kParticleCameraSize);
    const double cx = image.width / 2.0, cy = image.height / 2.0, h = kGlowStartSize / 2.0 * pixelsPerUnit;
    const std::array<int, 4> color{int(kGlowTexel & 0xFF), int((kGlowTexel >> 8) & 0xFF),
                                   int((kGlowTexel >> 16) & 0xFF), 255};
    const std::array<int, 4> background{64, 128, 191, 255};
    for (int sx : {-1, 0, 1})
        for (int sy : {-1, 0, 1})
        {
            const int x = int(cx + sx * (h - 2.0)), y = int(cy + sy * (h - 2.0));
            EXPECT_EQ(image.Pixel(x, y), color) << GetParam().profile << " inside at " << x << "," << y;
            if (sx == 0 && sy == 0)
                continue;
            const int ox = int(cx + sx * (h + 2.0)), oy = int(cy + sy * (h + 2.0));
            EXPECT_EQ(image.Pixel(ox, oy), background) << GetParam().profile << " outside at " << ox << "," << oy;
        }
}

// The glowing particles of the test above drawn in mesh mode with a right triangle of unit legs (both
// windings, so no face is culled): scaled by the start size it spans from the particles' centre to two
// units right and two units up, and nothing lies below, left of it or beyond its long side.
TEST_P(ParticleSceneOnDevice, MeshModeDrawsTheMeshAtTheParticles)
{
    nlohmann::json description = nlohmann::json::parse(GlowSceneDescription());
    nlohmann::json& scene = description["scenes"][0];
    for (nlohmann::json& component : scene["objects"][1]["components"])
        if (component["class"] == "ParticleSystemRenderer")
        {
            component["fields"]["m_RenderMode"] = 4;
            component["fields"]["m_Mesh"] = "Corner";
        }
    const nlohmann::json bounds = {{"m_Center", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}},
                                   {"m_Extent", {{"x", 0.5}, {"y", 0.5}, {"z", 0}}}};
    scene["assets"].push_back(
        {{"class", "Mesh"},
         {"name", "Corner"},
         {"fields",
          {{"m_SubMeshes",
            {{{"firstByte", 0}, {"indexCount", 6}, {"topology", 0}, {"firstVertex", 0}, {"vertexCount", 3},
              {"localAABB", bounds}}}},
           {"m_IndexBuffer", {{"uint16", {0, 1, 2, 0, 2, 1}}}},
           {"m_VertexData",
            {{"m_CurrentChannels", 1},
             {"m_VertexCount", 3},
             {"m_DataSize", {{"float32", {0, 0, 0, 1, 0, 0, 0, 1, 0}}}}}},
           {"m_LocalAABB", bounds}}}});
    TemporaryFolder folder;
    const PlayedShot played = BuildAndPlayForShot(folder, description.dump(2), GetParam().profile, 3);
    const SceneRun& run = played.run;
    const SceneShot& image = played.shot;  // a name the lambdas below can take
    ASSERT_TRUE(PlayedAFrame(run, image));
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;

    const double pixelsPerUnit = image.height / (2.0 * kParticleCameraSize);
    auto at = [&](double x, double y) {
        return image.Pixel(int(image.width / 2.0 + x * pixelsPerUnit), int(image.height / 2.0 - y * pixelsPerUnit));
    };
    const std::array<int, 4> color{int(kGlowTexel & 0xFF), int((kGlowTexel >> 8) & 0xFF),
                                   int((kGlowTexel >> 16) & 0xFF), 255};
    const std::array<int, 4> background{64, 128, 191, 255};
    const double size = kGlowStartSize;
    for (const auto& [x, y] : {std::pair{0.1, 0.1}, {0.9 * size, 0.05 * size}, {0.05 * size, 0.9 * size}, {0.4 * size, 0.4 * size}})
        EXPECT_EQ(at(x, y), color) << GetParam().profile << " inside at " << x << "," << y;
    for (const auto& [x, y] : {std::pair{-0.1, 0.5}, {0.5, -0.1}, {0.6 * size, 0.6 * size}, {1.1 * size, 0.1}})
        EXPECT_EQ(at(x, y), background) << GetParam().profile << " outside at " << x << "," << y;
}
}  // namespace

// The built-in terrain shaders' texts on both OpenGL ES devices: the sample's crate drawn with the first splat
// pass (its control texture weighs two one-texel splats) and a second crate with the base-map shader
// ("Diffuse") both show their albedo x (ambient + N.L) lit by the sample's sun.
TEST(PlayerHeadless, TheBuiltinTerrainShadersBlendSplatsAndLightThem)
{
    nlohmann::json description = SampleDescription();
    nlohmann::json& scene = description["scenes"][0];
    nlohmann::json objects = nlohmann::json::array();
    for (nlohmann::json& object : scene["objects"])
    {
        if (object["name"] == "Sunflower")
            continue;
        if (object["name"] == "Crate")
        {
            nlohmann::json components = nlohmann::json::array();
            for (nlohmann::json& component : object["components"])
                if (component["class"] != "ScriptBehaviour")
                    components.push_back(component);
            object["components"] = components;
            nlohmann::json second = object;
            second["name"] = "Base Crate";
            for (nlohmann::json& component : second["components"])
            {
                if (component["class"] == "Transform")
                    component["fields"]["m_LocalPosition"]["x"] = -2;
                if (component["class"] == "MeshRenderer")
                    component["fields"]["m_Materials"] = {"Base Material"};
            }
            objects.push_back(second);
        }
        objects.push_back(object);
    }
    scene["objects"] = objects;
    // Texels are little-endian RGBA words.
    const uint32_t control = 64u | (191u << 8), red = 255u | (128u << 8) | (255u << 24),
                   blue = (64u << 8) | (255u << 16) | (255u << 24);
    auto texture = [](const char* name, uint32_t texel) {
        return nlohmann::json{{"class", "Texture2D"}, {"name", name},
                              {"fields", {{"m_Width", 1}, {"m_Height", 1}, {"m_CompleteImageSize", 4}, {"m_TextureFormat", 4},
                                          {"m_ImageCount", 1}, {"m_TextureDimension", 2},
                                          {"image data", {{"uint32", {texel}}}}}}};
    };
    auto texEnv = [](const char* property, const char* textureName) {
        return nlohmann::json{{"first", {{"name", property}}},
                              {"second", {{"m_Texture", textureName}, {"m_Scale", {{"x", 1}, {"y", 1}}},
                                          {"m_Offset", {{"x", 0}, {"y", 0}}}}}};
    };
    // Scenes cannot refer to built-ins: the scene carries copies of the built-in shaders' texts.
    for (const nlohmann::json& builtin : description["builtins"])
        for (const char* name : {"TerrainSplatmap-FirstPass.shader", "Normal-Diffuse.shader"})
            if (builtin["name"] == name)
                scene["assets"].push_back({{"class", "Shader"}, {"name", name}, {"fields", builtin["fields"]}});
    scene["assets"].push_back(texture("Splat Control", control));
    scene["assets"].push_back(texture("Splat Red", red));
    scene["assets"].push_back(texture("Splat Blue", blue));
    for (nlohmann::json& asset : scene["assets"])
        if (asset["name"] == "Crate Material")
            asset["fields"] = {{"m_Shader", "TerrainSplatmap-FirstPass.shader"},
                               {"m_SavedProperties", {{"m_TexEnvs", {texEnv("_Control", "Splat Control"),
                                                                     texEnv("_Splat0", "Splat Red"),
                                                                     texEnv("_Splat1", "Splat Blue")}}}}};
    scene["assets"].push_back({{"class", "Material"}, {"name", "Base Material"},
                               {"fields", {{"m_Shader", "Normal-Diffuse.shader"},
                                           {"m_SavedProperties", {{"m_TexEnvs", {texEnv("_MainTex", "Splat Red")}}}}}}});
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    ASSERT_TRUE(ExitedCleanly(BuildSceneBundle(folder, description.dump(), bundle)));

    const SampleScene sample(kSampleDescription);
    const Vector crate = Position(sample.Component("Crate", "Transform"));
    const nlohmann::json& sun = sample.Component("Sun", "Light");
    const Vector travel = Rotate(sample.Component("Sun", "Transform")["m_LocalRotation"], {0, 0, 1});
    const double facing = std::max(0.0, travel.z);
    const nlohmann::json& ambient = sample.Manager("RenderSettings")["m_AmbientLight"];
    const double fieldOfView = sample.Component("Main Camera", "Camera").value("field of view", 60.0) * M_PI / 180.0;
    const char* const channels[3] = {"r", "g", "b"};
    auto channel = [](uint32_t texel, int c) { return double((texel >> (8 * c)) & 0xFF) / 255.0; };
    for (const char* device : {"iphone6", "iphone4"})
    {
        const auto [run, image] = PlayForShot(bundle, folder, device, 2, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
        const int w = image.width, h = image.height;
        const double pixelsPerUnit = (h / 2.0) / std::tan(fieldOfView / 2.0);
        const double z = crate.z - 0.5;
        for (const auto& [x, splatted] : {std::pair{crate.x, true}, {-2.0, false}})
        {
            const std::array<int, 4> pixel =
                image.Pixel(int(std::lround(w / 2.0 + x / z * pixelsPerUnit)), int(std::lround(h / 2.0 - crate.y / z * pixelsPerUnit)));
            for (int c = 0; c < 3; ++c)
            {
                const double albedo = splatted ? channel(control, 0) * channel(red, c) + channel(control, 1) * channel(blue, c)
                                               : channel(red, c);
                const double light = ambient[channels[c]].get<double>() +
                                     sun["m_Color"][channels[c]].get<double>() * sun["m_Intensity"].get<double>() * facing;
                EXPECT_NEAR(pixel[size_t(c)], std::clamp(albedo * light, 0.0, 1.0) * 255.0, 3.0)
                    << device << (splatted ? " splat pass" : " base map") << " channel " << channels[c];
            }
            EXPECT_EQ(pixel[3], 255) << device;
        }
    }
}

// The terrain sample on both OpenGL ES devices: two neighbouring terrains placed by the managed Terrain
// component, the west one drawn with the splat passes, the east one beyond its base-map distance (0) with
// the base map; both show the single splat's colour lit by the sun on the flat ground (the splat texture is
// read on the loading thread for the base map and must still reach the device); no clear-colour pixel
// along their seam; the top of the east terrain's 4-metre step on the row its height and distance give;
// the clear colour above the ground; the grass object and the billboard tree (drawn from the imposter atlas
// rendered that frame) in their tinted colours where the scene places them; a near tree drawn as its lit mesh.
TEST(PlayerHeadless, TheTerrainSampleDrawsBothMeadowsAndTheStep)
{
    const std::string samplePath = VORNA_SOURCE_DIR "/tools/databuilder/samples/terrain.json";
    const std::string bundle = VORNA_BINARY_DIR "/bundles/terrain";
    const SampleScene scene(samplePath);
    const Vector west = Position(scene.Component("West Meadow", "Transform"));
    ASSERT_FALSE(scene.Component("West Meadow", "ScriptBehaviour").contains("m_BasemapDistance")) << "splat passes";
    ASSERT_EQ(scene.Component("East Meadow", "ScriptBehaviour")["m_BasemapDistance"], 0) << "base map";
    const nlohmann::json& scale = scene.Asset("Step Meadow")["m_Heightmap"]["m_Scale"];
    const double cellZ = scale["z"].get<double>(), heightScale = scale["y"].get<double>();
    const std::array<double, 4> grass = scene.Texel("Grass", 0, 0);
    const nlohmann::json& sun = scene.Component("Sun", "Light");
    const Vector travel = Rotate(scene.Component("Sun", "Transform")["m_LocalRotation"], {0, 0, 1});
    const double facing = std::max(0.0, -travel.y); // the flat ground's normal is up
    const nlohmann::json& ambient = scene.Manager("RenderSettings")["m_AmbientLight"];
    const double fieldOfView = scene.Component("Main Camera", "Camera").value("field of view", 60.0) * M_PI / 180.0;
    const nlohmann::json& clear = scene.Component("Main Camera", "Camera")["m_BackGroundColor"];
    const char* const channels[3] = {"r", "g", "b"};
    // The step: rows of samples from z index 9 on stand 16383 / 32766 of the height scale higher.
    const double stepZ = west.z + 9 * cellZ, stepTop = west.y + 0.5 * heightScale;

    // The west meadow's one billboard grass object: its cell, and the point inside it that the cell's seed
    // gives (the generator reseeded per cell with row x samples + column for the only patch and layer).
    const nlohmann::json& flat = scene.Asset("Flat Meadow");
    const nlohmann::json& details = flat["m_DetailDatabase"];
    const int samples = details["m_PatchSamples"].get<int>();
    ASSERT_EQ(details["m_PatchCount"], 1);
    const nlohmann::json& counts = details["m_Patches"][0]["numberOfObjects"];
    int grassCell = -1;
    for (int i = 0; i < int(counts.size()); ++i)
        if (counts[size_t(i)].get<int>() != 0)
            grassCell = i;
    ASSERT_GE(grassCell, 0);
    uint32_t rx = uint32_t(grassCell), ry = rx * 1812433253u + 1u, rz = ry * 1812433253u + 1u, rw = rz * 1812433253u + 1u;
    auto nextFloat = [&]() {
        const uint32_t t = rx ^ (rx << 11);
        rx = ry;
        ry = rz;
        rz = rw;
        rw = rw ^ (rw >> 19) ^ t ^ (t >> 8);
        return float(rw & 0x7FFFFFu) * (1.0f / 8388607.0f);
    };
    const float f1 = nextFloat(), f2 = nextFloat();
    const double u = (grassCell % samples + f1) / samples, v = (grassCell / samples + f2) / samples;
    const nlohmann::json& flatScale = flat["m_Heightmap"]["m_Scale"];
    const double grassX = west.x + u * (flat["m_Heightmap"]["m_Width"].get<int>() - 1) * flatScale["x"].get<double>();
    const double grassZ = west.z + v * (flat["m_Heightmap"]["m_Height"].get<int>() - 1) * flatScale["z"].get<double>();
    const nlohmann::json& blade = details["m_DetailPrototypes"][0];
    const double bladeHeight = blade["maxHeight"].get<double>();
    ASSERT_EQ(blade["minHeight"], blade["maxHeight"]);
    ASSERT_EQ(blade["healthyColor"], blade["dryColor"]) << "the noise cannot change the tint";
    const std::array<double, 4> bladeTexel = scene.Texel("Grass Blade", 0, 0);
    // Vertex colours: the tint (8 bits) over the quad's foot (160) and top (255); half-way up their mean.
    std::array<double, 3> grassColour{};
    for (int c = 0; c < 3; ++c)
    {
        const int tint = int(std::lround(std::clamp(blade["healthyColor"][channels[c]].get<double>(), 0.0, 1.0) * 255.0));
        const int foot = (160 * (tint + 1)) >> 8, top = (255 * (tint + 1)) >> 8;
        grassColour[size_t(c)] = bladeTexel[size_t(c)] * (foot + top) / 2.0;
    }

    // The west meadow's one tree: beyond the billboard distance and its cross-fade, so a billboard of the
    // imposter of a box standing on the ground, the box's colour tinted by the instance's colour.
    const nlohmann::json& tree = flat["m_DetailDatabase"]["m_TreeInstances"][0];
    const double treeX =
        west.x + tree["position"]["x"].get<double>() * (flat["m_Heightmap"]["m_Width"].get<int>() - 1) * flatScale["x"].get<double>();
    const double treeZ =
        west.z + tree["position"]["z"].get<double>() * (flat["m_Heightmap"]["m_Height"].get<int>() - 1) * flatScale["z"].get<double>();
    const nlohmann::json& westTerrain = scene.Component("West Meadow", "ScriptBehaviour");
    ASSERT_GT(std::hypot(treeX, treeZ), westTerrain["m_TreeBillboardDistance"].get<double>() +
                                            westTerrain["m_TreeCrossFadeLength"].get<double>());
    const nlohmann::json& treeBox = scene.Asset("Orchard Tree Mesh")["m_LocalAABB"];
    const double treeTop = treeBox["m_Center"]["y"].get<double>() + treeBox["m_Extent"]["y"].get<double>();
    ASSERT_EQ(treeTop, 2 * treeBox["m_Extent"]["y"].get<double>()) << "the box stands on its base";
    const nlohmann::json* barkColour = nullptr;
    for (const nlohmann::json& entry : scene.Asset("Orchard Tree Bark")["m_SavedProperties"]["m_Colors"])
        if (entry["first"]["name"] == "_Color")
            barkColour = &entry["second"];
    ASSERT_NE(barkColour, nullptr);
    const uint32_t tint = tree["color"]["rgba"].get<uint32_t>();
    ASSERT_EQ(tree["lightmapColor"]["rgba"].get<uint32_t>(), 0xFFFFFFFFu);
    std::array<double, 3> treeColour{};
    for (int c = 0; c < 3; ++c)
        treeColour[size_t(c)] = std::lround((*barkColour)[channels[c]].get<double>() * 255.0) * double((tint >> (8 * c)) & 0xFF) / 255.0;

    // The second tree stands within the billboard distance: the box mesh itself, scaled by the instance,
    // its front face (normal -z) lit by the ambient light and the sun.
    const nlohmann::json& nearTree = flat["m_DetailDatabase"]["m_TreeInstances"][1];
    ASSERT_EQ(nearTree["color"]["rgba"].get<uint32_t>(), 0xFFFFFFFFu);
    const double nearX =
        west.x + nearTree["position"]["x"].get<double>() * (flat["m_Heightmap"]["m_Width"].get<int>() - 1) * flatScale["x"].get<double>();
    const double nearZ =
        west.z + nearTree["position"]["z"].get<double>() * (flat["m_Heightmap"]["m_Height"].get<int>() - 1) * flatScale["z"].get<double>();
    ASSERT_LT(std::hypot(nearX, nearZ), westTerrain["m_TreeBillboardDistance"].get<double>());
    const double nearFront = nearZ - treeBox["m_Extent"]["z"].get<double>() * nearTree["widthScale"].get<double>();
    const double nearMiddle = west.y + treeTop * nearTree["heightScale"].get<double>() / 2.0;
    std::array<double, 3> nearColour{};
    for (int c = 0; c < 3; ++c)
    {
        const double light = ambient[channels[c]].get<double>() +
                             sun["m_Color"][channels[c]].get<double>() * sun["m_Intensity"].get<double>() * std::max(0.0, travel.z);
        nearColour[size_t(c)] = std::clamp((*barkColour)[channels[c]].get<double>() * light, 0.0, 1.0) * 255.0;
    }

    TemporaryFolder folder;
    for (const char* device : {"iphone6", "iphone4"})
    {
        const auto [run, image] = PlayForShot(bundle, folder, device, 3, device);
        ASSERT_TRUE(PlayedAFrame(run, image));
        EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
        const int w = image.width, h = image.height;
        const double pixelsPerUnit = (h / 2.0) / std::tan(fieldOfView / 2.0);
        auto column = [&](double x, double z) { return int(std::lround(w / 2.0 + x / z * pixelsPerUnit)); };
        auto row = [&](double y, double z) { return int(std::lround(h / 2.0 - y / z * pixelsPerUnit)); };
        std::array<int, 4> clearColour{};
        for (int c = 0; c < 3; ++c)
            clearColour[size_t(c)] = int(std::lround(clear[channels[c]].get<double>() * 255.0));
        clearColour[3] = 255;

        // Lit base-map colour on both meadows, near the camera.
        for (double x : {-4.0, 4.0})
        {
            const std::array<int, 4> pixel = image.Pixel(column(x, 8.0), row(west.y, 8.0));
            for (int c = 0; c < 3; ++c)
            {
                const double light = ambient[channels[c]].get<double>() +
                                     sun["m_Color"][channels[c]].get<double>() * sun["m_Intensity"].get<double>() * facing;
                EXPECT_NEAR(pixel[size_t(c)], std::clamp(grass[size_t(c)] * light, 0.0, 1.0) * 255.0, 3.0)
                    << device << " at x " << x << " channel " << channels[c];
            }
        }
        // The seam: ground all the way down from well below the horizon.
        for (int x = w / 2 - 1; x <= w / 2 + 1; ++x)
            for (int y = row(west.y, 40.0); y < h; ++y)
                ASSERT_NE(image.Pixel(x, y), clearColour) << device << " seam pixel " << x << "," << y;
        // The step's top edge: ground on the row below it, clear colour two rows above it.
        const int stepColumn = column(8.0, stepZ), stepRow = row(stepTop, stepZ);
        EXPECT_NE(image.Pixel(stepColumn, stepRow + 2), clearColour) << device << " below the step's top";
        EXPECT_EQ(image.Pixel(stepColumn, stepRow - 2), clearColour) << device << " above the step's top";
        // The west meadow is flat: above its horizon only the clear colour.
        EXPECT_EQ(image.Pixel(column(-8.0, stepZ), stepRow + 2), clearColour) << device;
        EXPECT_EQ(image.Pixel(w / 4, h / 8), clearColour) << device;

        // The grass billboard faces the camera, half-way up its height.
        const std::array<int, 4> bladePixel = image.Pixel(column(grassX, grassZ), row(west.y + bladeHeight / 2.0, grassZ));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(bladePixel[size_t(c)], grassColour[size_t(c)], 3.0) << device << " grass channel " << channels[c];

        // The billboard tree: its tinted colour half-way up, the clear colour just above its top.
        const std::array<int, 4> treePixel = image.Pixel(column(treeX, treeZ), row(west.y + treeTop / 2.0, treeZ));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(treePixel[size_t(c)], treeColour[size_t(c)], 3.0) << device << " tree channel " << channels[c];
        EXPECT_EQ(image.Pixel(column(treeX, treeZ), row(west.y + treeTop + 0.5, treeZ)), clearColour) << device;
        EXPECT_NE(image.Pixel(column(treeX, treeZ), row(west.y + treeTop - 0.5, treeZ)), clearColour) << device;
        // The near mesh tree's front face, and the clear colour just above the scaled box.
        const std::array<int, 4> nearPixel = image.Pixel(column(nearX, nearFront), row(nearMiddle, nearFront));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(nearPixel[size_t(c)], nearColour[size_t(c)], 3.0) << device << " mesh tree channel " << channels[c];
        EXPECT_EQ(image.Pixel(column(nearX, nearFront), row(2.0 * nearMiddle - west.y + 0.2, nearFront)), clearColour) << device;
    }
}
