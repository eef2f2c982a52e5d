// The kit's interface sounds in the headless player, heard: the player's mixer plays into the audio library's
// file device (SDL_AUDIODRIVER "disk"), which writes the mixed stream (32-bit floats, interleaved stereo) to a
// file as it would go to the speakers. A tapped button's UIPlaySound plays a clip of a constant level 0.5; a
// volume slider (UISoundVolume) tapped at its middle halves the interface volume, and with it the level heard.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kitsound
{

constexpr double kSoundLevel = 0.5;

// A mono 16-bit WAV file of `count` samples at 44100 Hz, every sample at `level` of full scale.
std::string ConstantWav(double level, uint32_t count)
{
    std::string bytes;
    auto put32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    auto put16 = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    };
    bytes += "RIFF";
    put32(36 + 2 * count);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);  // integer samples
    put16(1);  // one channel
    put32(44100);
    put32(44100 * 2);
    put16(2);
    put16(16);
    bytes += "data";
    put32(2 * count);
    const int16_t sample = static_cast<int16_t>(std::lround(level * 32768.0));
    for (uint32_t i = 0; i < count; ++i)
        put16(static_cast<uint16_t>(sample));
    return bytes;
}

// A 40 x 40 button at (0, -60) that plays "Beep" (half a second at the level) when clicked, and a 100 x 20
// volume slider at (0, 60), full at start, its track taking the touches.
std::string SoundSceneText(const std::string& wavPath)
{
    KitSceneDescription scene;
    scene.sceneName = "Kit Sound";
    scene.scripts = {"UIPlaySound", "UISlider", "UISoundVolume"};
    scene.panelChildren = {"Button", "Volume"};
    auto transform = [](double x, double y, const std::string& father, const std::vector<std::string>& children = {}) {
        nlohmann::json fields = {{"m_LocalPosition", {{"x", x}, {"y", y}, {"z", 0}}}, {"m_Father", father + ":Transform"}};
        if (!children.empty())
        {
            nlohmann::json list = nlohmann::json::array();
            for (const std::string& child : children)
                list.push_back(child + ":Transform");
            fields["m_Children"] = list;
        }
        return nlohmann::json{{"class", "Transform"}, {"fields", fields}};
    };
    auto box = [](double width, double height) {
        return nlohmann::json{{"class", "BoxCollider"},
                              {"fields", {{"m_Size", {{"x", width}, {"y", height}, {"z", 1}}}, {"m_Center", {{"x", 0}, {"y", 0}, {"z", 0}}}}}};
    };
    auto sprite = [](double grey, int width, int height, int depth) {
        return nlohmann::json{{"class", "ScriptBehaviour"},
                              {"fields",
                               {{"m_Script", "UISpriteWidget"}, {"atlas", "Atlas:ScriptBehaviour"}, {"spriteName", "w"}, {"mType", 0},
                                {"mColor", {{"r", grey}, {"g", grey}, {"b", grey}, {"a", 1}}}, {"mWidth", width}, {"mHeight", height},
                                {"mDepth", depth}}}};
    };
    scene.objects.push_back({{"name", "Button"},
                             {"components",
                              {transform(0, -60, "UI"), box(40, 40), sprite(0, 40, 40, 1),
                               {{"class", "ScriptBehaviour"},
                                {"fields", {{"m_Script", "UIPlaySound"}, {"audioClip", "Beep"}, {"trigger", 0}, {"volume", 1}, {"pitch", 1}}}}}}});
    scene.objects.push_back({{"name", "Volume"},
                             {"components",
                              {transform(0, 60, "UI", {"Volume Track", "Volume Fill"}),
                               {{"class", "ScriptBehaviour"},
                                {"fields",
                                 {{"m_Script", "UISlider"}, {"mBG", "Volume Track:ScriptBehaviour"}, {"mFG", "Volume Fill:ScriptBehaviour"},
                                  {"mValue", 1}, {"mFill", 0}}}},
                               {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UISoundVolume"}}}}}}});
    scene.objects.push_back({{"name", "Volume Track"}, {"components", {transform(0, 0, "Volume"), box(100, 20), sprite(0.2, 100, 20, 1)}}});
    scene.objects.push_back({{"name", "Volume Fill"}, {"components", {transform(0, 0, "Volume"), sprite(0.8, 100, 20, 2)}}});
    nlohmann::json json = nlohmann::json::parse(KitSceneText(scene));
    json["scenes"][0]["assets"].push_back(
        {{"class", "AudioClip"},
         {"name", "Beep"},
         {"fields", {{"m_Format", 0}, {"m_Type", 0}, {"m_3D", false}, {"m_Stream", 0}, {"m_AudioData", {{"file", wavPath}}}}}});
    return json.dump(1);
}

// The largest magnitude among the float samples of the file; -1 when it holds none.
double PeakOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(float))
        return -1;
    double peak = 0;
    for (size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float))
    {
        float sample = 0;
        std::memcpy(&sample, bytes.data() + at, sizeof(float));
        peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    }
    return peak;
}

// The screen point (y from the top) of world point (x, y) on the iphone4's 320 x 480 points under the
// orthographic size of 120.
std::string SoundTapAt(int frame, double x, double y)
{
    return std::to_string(frame) + "," + std::to_string(160.0 + x * 2.0) + "," + std::to_string(240.0 - y * 2.0);
}

TEST(KitSoundScene, ATapPlaysTheButtonsSoundAtTheVolumeTheSliderSets)
{
    TemporaryFolder folder;
    folder.WriteFile("beep.wav", ConstantWav(kSoundLevel, 22050));
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, SoundSceneText(folder.PathTo("beep.wav")), bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    struct Run
    {
        const char* what;
        std::string taps;
        double heard;
    };
    // Frames on the real clock (a thirtieth of a second each), so that the file device, which takes the mix
    // at the pace of the real clock, has taken the whole half second of sound before the player quits.
    const Run runs[] = {
        {"no tap", "", 0},
        {"the button", "--tap " + SoundTapAt(3, 0, -60), kSoundLevel},
        {"the slider's middle, then the button", "--tap " + SoundTapAt(3, 0, 60) + " --tap " + SoundTapAt(8, 0, -60), kSoundLevel / 2},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.what);
        TemporaryFolder container;
        const std::string heard = container.PathTo("heard.raw");
        const SceneRun played = RunSceneCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + heard + " " + kPlayerProgram + " --bundle " +
                                                bundle + " --container " + container.Path() + " --device iphone4 --headless " +
                                                run.taps + " --frames 40");
        ASSERT_EQ(0, played.exitCode) << played.output;
        EXPECT_EQ(played.output.find("Exception"), std::string::npos) << played.output;
        EXPECT_NEAR(run.heard, PeakOf(heard), 1e-3) << played.output;
    }
}
}  // namespace kitsound
