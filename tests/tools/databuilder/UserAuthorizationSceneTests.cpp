// The user-authorization dialog in the player, headless on Mesa: nothing in the player asks the user for
// an authorization, so on no screen is a dialog shown, and the scene's GUI scripts get every event and
// draw; a tap where the dialog's buttons would be reaches them.

#include "VornaTestPaths.h"
#include "Scripts/Engine/IMGUI/UserAuthorizationDialog.h"
#include "Scripts/Sample/GUIPanel.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/SceneDescription.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace authorizationscene
{
const std::string kSampleDescription = VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json";
// The camera's clear colour in bytes (0.25, 0.5, 0.75).
constexpr std::array<int, 3> kClear{64, 128, 191};

using VornaEngine::UserAuthorizationDialog;

using Image = SceneShot;

bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 2)
            return false;
    return true;
}

int CountOf(const Image& image, const std::array<int, 3>& colour)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += Near(image.At(x, y), colour) ? 1 : 0;
    return count;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::array<int, 3> BuiltinFill(const nlohmann::json& sample, const std::string& name)
{
    for (const nlohmann::json& builtin : sample["builtins"])
        if (builtin["name"] == name)
        {
            const nlohmann::json& fill = builtin["fields"]["image data"]["framed"]["fill"];
            return {fill[0].get<int>(), fill[1].get<int>(), fill[2].get<int>()};
        }
    ADD_FAILURE() << "no built-in texture " << name;
    return {};
}

// A camera clearing to kClear and the sample GUI panel, whose button (left, below its two labels) shows
// whether the panel's OnGUI ran.
nlohmann::json PanelDescription(const nlohmann::json& sample)
{
    const nlohmann::json scene = {
        {"name", "Panel"},
        {"assets", nlohmann::json::array({SampleScriptAsset("GUIPanel")})},
        {"objects", nlohmann::json::array({CanvasCameraObject(), ScriptObject("Panel", "GUIPanel")})}};
    return WithSampleResources(sample, scene);
}

class UserAuthorizationScene : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Sample = nlohmann::json::parse(std::ifstream(kSampleDescription));
        m_Folder.WriteFile("panel.json", PanelDescription(m_Sample).dump());
        const SceneRun built =
            RunSceneCommand(kBuilderProgram + " " + m_Folder.PathTo("panel.json") + " " + m_Folder.PathTo("bundle"));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }

    // One run of the player in the container of that name; the screenshot is read into shot.
    SceneRun Play(const std::string& container, const char* screen, const std::string& extra, Image& shot)
    {
        const std::string screenshot = m_Folder.PathTo(container + "-" + std::to_string(m_Runs++) + ".png");
        SceneRun run = RunSceneCommand(kPlayerProgram + " --bundle " + m_Folder.PathTo("bundle") + " --container " +
                                       m_Folder.PathTo(container) + " --headless --screen " + screen + " " + extra +
                                       " --frames 8 --screenshot " + screenshot);
        shot = ReadSceneShot(screenshot);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
        EXPECT_FALSE(shot.rgba.empty()) << run.output;
        return run;
    }

    // The dialog's window texture covers most of the screen while the dialog is up.
    bool DialogShown(const Image& shot)
    {
        return CountOf(shot, BuiltinFill(m_Sample, UserAuthorizationDialog::kWindowBackgroundName)) > 1000;
    }
    // The panel's button: below two labels of 20 and their margins, 120 by 40.
    bool PanelShown(const Image& shot)
    {
        return Near(shot.At(10, 80), BuiltinFill(m_Sample, UserAuthorizationDialog::kButtonBackgroundName));
    }

    TemporaryFolder m_Folder;
    nlohmann::json m_Sample;
    int m_Runs = 0;
};

// Nothing asks: on a screen narrower than the dialog and on one of exactly its size there is no dialog,
// no refusal and no error of the dialog's, and the panel draws over the camera's colour.
TEST_F(UserAuthorizationScene, NoScreenShowsADialogAndTheGUIScriptsDraw)
{
    const char* const screens[] = {"384x200", "385x155"};
    for (const char* screen : screens)
    {
        SCOPED_TRACE(screen);
        Image shot;
        const SceneRun run = Play("app", screen, "", shot);
        EXPECT_EQ(Occurrences(run.output, UserAuthorizationDialog::kScreenTooSmall), 0u) << run.output;
        EXPECT_FALSE(DialogShown(shot));
        EXPECT_TRUE(PanelShown(shot)) << run.output;
        EXPECT_GT(CountOf(shot, kClear), 0) << "the camera's colour is left around the panel";
    }
}

// A tap on the panel's button, where no dialog stands in front of it, reaches the panel.
TEST_F(UserAuthorizationScene, ATapReachesTheGUIScripts)
{
    Image shot;
    const SceneRun run = Play("tap", "385x155", "--tap 4,20,80", shot);
    EXPECT_EQ(Occurrences(run.output, VornaSample::GUIPanel::kPressedMessage), 1u) << run.output;
    EXPECT_FALSE(DialogShown(shot));
}
}  // namespace authorizationscene
