// The immediate-mode GUI in the player: a script's OnGUI draws two layout labels, a layout button, a box
// and a window in the default skin the builder wrote, headless on both OpenGL ES devices. The
// screenshot holds the skin's texture colours where the layout rules and the skin's margins put the
// controls, and a scripted tap on the button makes it fire once.

#include "VornaTestPaths.h"
#include "Scripts/Sample/GUIPanel.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imguiplayer
{
const std::string kSampleDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json";
// The camera's clear colour in bytes (0.25, 0.5, 0.75).
constexpr std::array<int, 3> kClear{64, 128, 191};

using Screenshot = SceneShot;

// The sample's managers and built-ins with one scene: a camera clearing to kClear and the GUI panel.
nlohmann::json PanelDescription(const nlohmann::json& sample)
{
    const nlohmann::json scene = {{"name", "GUI"},
                                  {"assets", nlohmann::json::array({SampleScriptAsset("GUIPanel")})},
                                  {"objects", nlohmann::json::array({CanvasCameraObject(), ScriptObject("Panel", "GUIPanel")})}};
    return WithSampleResources(sample, scene);
}

// The fill colour of the built-in texture of that name (a flat fill inside a one-pixel border).
std::array<int, 3> SkinFill(const nlohmann::json& sample, const std::string& texture)
{
    for (const nlohmann::json& builtin : sample["builtins"])
        if (builtin["name"] == "GameSkin/" + texture)
        {
            const nlohmann::json& fill = builtin["fields"]["image data"]["framed"]["fill"];
            return {fill[0].get<int>(), fill[1].get<int>(), fill[2].get<int>()};
        }
    ADD_FAILURE() << "no built-in texture " << texture;
    return {};
}

// A style's offset from the skin's description, e.g. ("m_button", "m_Margin", "m_Left").
int SkinOffset(const nlohmann::json& sample, const char* style, const char* offset, const char* side)
{
    for (const nlohmann::json& builtin : sample["builtins"])
        if (builtin["name"] == "GameSkin/GameSkin.guiskin")
            return builtin["fields"][style][offset][side].get<int>();
    ADD_FAILURE() << "no skin";
    return 0;
}

struct PanelDevice
{
    const char* profile;
    float scale;  // pixels per point
};

class IMGUIPlayerOnDevice : public testing::TestWithParam<PanelDevice>
{
};

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, IMGUIPlayerOnDevice,
                         testing::Values(PanelDevice{"iphone6", 2.0f}, PanelDevice{"iphone4", 2.0f}),
                         [](const testing::TestParamInfo<PanelDevice>& info) { return std::string(info.param.profile); });

TEST_P(IMGUIPlayerOnDevice, AScriptsOnGUIDrawsTheDefaultSkinWhereTheLayoutPutsItAndATapPressesTheButton)
{
    const nlohmann::json sample = nlohmann::json::parse(std::ifstream(kSampleDescription));
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, PanelDescription(sample).dump(), bundle);
    ASSERT_EQ(built.exitCode, 0) << built.output;

    // The owner's tree is a vertical group without a style: it hands its children's outer margins up to
    // no one, so the first control starts at (0, 0); neighbours keep the larger of their facing margins.
    using VornaSample::GUIPanel;
    const int labelTop = SkinOffset(sample, "m_label", "m_Margin", "m_Top");
    const int labelBottom = SkinOffset(sample, "m_label", "m_Margin", "m_Bottom");
    const int buttonTop = SkinOffset(sample, "m_button", "m_Margin", "m_Top");
    const float buttonY = GUIPanel::kLabelHeight + float(std::max(labelBottom, labelTop)) +
                          GUIPanel::kLabelHeight + float(std::max(labelBottom, buttonTop));
    const float buttonX = 0.0f;
    const float tapX = (buttonX + GUIPanel::kButtonWidth / 2) / GetParam().scale;
    const float tapY = (buttonY + GUIPanel::kButtonHeight / 2) / GetParam().scale;

    const std::string screenshot = folder.PathTo("last.png");
    char tap[64];
    std::snprintf(tap, sizeof(tap), "3,%g,%g", double(tapX), double(tapY));
    const SceneRun run = PlayHeadless(bundle, folder, GetParam().profile, std::string("--tap ") + tap +
                                      " --frames 8 --screenshot " + screenshot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    size_t presses = 0;
    for (size_t at = run.output.find(GUIPanel::kPressedMessage); at != std::string::npos;
         at = run.output.find(GUIPanel::kPressedMessage, at + 1))
        ++presses;
    EXPECT_EQ(presses, 1u) << run.output;

    const Screenshot image = ReadSceneShot(screenshot);
    ASSERT_FALSE(image.rgba.empty()) << run.output;
    const auto& box = GUIPanel::kBoxRect;
    const auto& window = GUIPanel::kWindowRect;
    // Once the finger has lifted nothing hovers over the button: it shows its normal state.
    const std::array<int, 3> buttonFill = SkinFill(sample, "button.png");
    struct Probe
    {
        const char* what;
        float x, y;
        std::array<int, 3> expected;
    } probes[] = {
        {"box, inside its border", box.x + 3, box.y + box.height - 4, SkinFill(sample, "box.png")},
        {"box, middle right", box.x + box.width - 4, box.y + box.height / 2, SkinFill(sample, "box.png")},
        {"left of the box", box.x - 1, box.y + box.height / 2, kClear},
        {"below the box", box.x + box.width / 2, box.y + box.height, kClear},
        {"window, lower left", window.x + 4, window.y + window.height - 4, SkinFill(sample, "window.png")},
        {"window, right of its label", window.x + window.width - 6, window.y + window.height / 2,
         SkinFill(sample, "window.png")},
        {"right of the window", window.x + window.width, window.y + 40, kClear},
        {"button, lower left", buttonX + 3, buttonY + GUIPanel::kButtonHeight - 4, buttonFill},
        {"button, upper right", buttonX + GUIPanel::kButtonWidth - 4, buttonY + 3, buttonFill},
        {"right of the button", buttonX + GUIPanel::kButtonWidth, buttonY + 20, kClear},
        {"below the button", buttonX + 20, buttonY + GUIPanel::kButtonHeight, kClear},
        {"right of the labels", 300, 10, kClear},
    };
    // Every control lies on the screen of either device, landscape or portrait.
    ASSERT_GE(image.width, int(window.x + window.width) + 1);
    ASSERT_GE(image.height, int(window.y + window.height) + 1);
    for (const Probe& p : probes)
    {
        const std::array<int, 3> pixel = image.At(int(p.x), int(p.y));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[size_t(c)], p.expected[size_t(c)], 2)
                << GetParam().profile << ": " << p.what << " at " << p.x << "," << p.y << " channel " << c;
    }
    // The labels draw their text (the label style has no background) in the rows the layout gave them.
    int lit = 0;
    for (int y = 0; y < int(2 * GUIPanel::kLabelHeight + 4); ++y)
        for (int x = 0; x < 120; ++x)
            lit += image.At(x, y)[0] > 200 ? 1 : 0;
    EXPECT_GT(lit, 20) << "no label text in the label rows";
}
}  // namespace imguiplayer
