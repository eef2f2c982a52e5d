// The user-authorization dialog in the player, headless on Mesa: a sample script asks for the camera
// and the microphone when it starts. A screen narrower than the dialog refuses at once; a screen of
// exactly the dialog's size is filled by it; a tap on one of its buttons answers, and only the middle
// one is remembered for the application's later runs (the same container).

#include "VornaTestPaths.h"
#include "Scripts/Engine/IMGUI/UserAuthorizationDialog.h"
#include "Scripts/Sample/AuthorizationAsker.h"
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
using VornaSample::AuthorizationAsker;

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

// A camera clearing to kClear, the script that asks, and the sample GUI panel, whose button (left, below
// its two labels) shows whether the panel's OnGUI ran.
nlohmann::json AskerDescription(const nlohmann::json& sample)
{
    const nlohmann::json scene = {
        {"name", "Asking"},
        {"assets", nlohmann::json::array({SampleScriptAsset("AuthorizationAsker"), SampleScriptAsset("GUIPanel")})},
        {"objects",
         nlohmann::json::array({CanvasCameraObject(), ScriptObject("Asker", "AuthorizationAsker"), ScriptObject("Panel", "GUIPanel")})}};
    return WithSampleResources(sample, scene);
}

class UserAuthorizationScene : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Sample = nlohmann::json::parse(std::ifstream(kSampleDescription));
        m_Folder.WriteFile("asker.json", AskerDescription(m_Sample).dump());
        const SceneRun built =
            RunSceneCommand(kBuilderProgram + " " + m_Folder.PathTo("asker.json") + " " + m_Folder.PathTo("bundle"));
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

    // The centres of the dialog's three buttons, left to right: the runs of the button's fill on the
    // lowest row that crosses all three.
    std::vector<std::array<int, 2>> FindButtons(const Image& shot)
    {
        const std::array<int, 3> fill = BuiltinFill(m_Sample, UserAuthorizationDialog::kButtonBackgroundName);
        for (int y = shot.height - 1; y >= 0; --y)
        {
            std::vector<std::array<int, 2>> runs;  // first and last x
            for (int x = 0; x < shot.width; ++x)
            {
                if (!Near(shot.At(x, y), fill))
                    continue;
                if (!runs.empty() && runs.back()[1] >= x - 2)
                    runs.back()[1] = x;
                else
                    runs.push_back({x, x});
            }
            if (runs.size() != 3)
                continue;
            // The middle of the buttons: walk up and down from this row while the fill lasts.
            std::vector<std::array<int, 2>> centres;
            for (const auto& run : runs)
            {
                const int x = (run[0] + run[1]) / 2;
                int top = y;
                while (top > 0 && Near(shot.At(x, top - 1), fill))
                    --top;
                centres.push_back({x, (top + y) / 2});
            }
            return centres;
        }
        return {};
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

TEST_F(UserAuthorizationScene, AScreenNarrowerThanTheDialogRefusesAtOnce)
{
    Image shot;
    const SceneRun run = Play("narrow", "384x200", "", shot);
    EXPECT_EQ(Occurrences(run.output, UserAuthorizationDialog::kScreenTooSmall), 1u) << run.output;
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kRefusedMessage), 1u) << run.output;
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 0u) << run.output;
    ASSERT_EQ(shot.width, 384);
    EXPECT_FALSE(DialogShown(shot));
    EXPECT_TRUE(PanelShown(shot)) << "the other GUI scripts stopped after the refusal";
}

TEST_F(UserAuthorizationScene, TheDialogFillsAScreenOfItsSizeAndTheMiddleButtonGrantsAndIsRemembered)
{
    Image shot;
    SceneRun run = Play("app", "385x155", "", shot);
    ASSERT_EQ(shot.width, UserAuthorizationDialog::kWidth);
    ASSERT_EQ(shot.height, UserAuthorizationDialog::kHeight);
    // Unanswered: the window covers the whole screen from (0, 0), so no pixel of the camera's colour is
    // left, and the dialog alone gets the GUI events: the panel draws nothing.
    EXPECT_EQ(CountOf(shot, kClear), 0) << run.output;
    EXPECT_TRUE(DialogShown(shot));
    EXPECT_FALSE(PanelShown(shot));
    EXPECT_GT(CountOf(shot, BuiltinFill(m_Sample, UserAuthorizationDialog::kIconName)), 100) << "no icon";
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 0u) << run.output;
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kRefusedMessage), 0u) << run.output;
    const std::vector<std::array<int, 2>> buttons = FindButtons(shot);
    ASSERT_EQ(buttons.size(), 3u) << "the three buttons are not on the screen";
    EXPECT_LT(buttons[0][0], buttons[1][0]);

    // The unanswered request was not remembered: the next run asks again. A tap on the middle button grants.
    char tap[64];
    std::snprintf(tap, sizeof(tap), "--tap 4,%d,%d", buttons[1][0], buttons[1][1]);
    run = Play("app", "385x155", tap, shot);
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 1u) << tap << "\n" << run.output;
    EXPECT_FALSE(DialogShown(shot)) << "the dialog stayed after the answer";
    EXPECT_TRUE(PanelShown(shot));
    EXPECT_EQ(Occurrences(run.output, VornaSample::GUIPanel::kPressedMessage), 0u) << "the tap reached the panel";

    // Remembered for the application: the next run is granted without a dialog or a press.
    run = Play("app", "385x155", "", shot);
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 1u) << run.output;
    EXPECT_FALSE(DialogShown(shot));
    // Another application (another container) has not been granted anything.
    run = Play("other", "385x155", "", shot);
    EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 0u) << run.output;
    EXPECT_TRUE(DialogShown(shot));
}

TEST_F(UserAuthorizationScene, TheOuterButtonsAnswerForThisRunOnly)
{
    Image shot;
    Play("buttons", "385x155", "", shot);
    const std::vector<std::array<int, 2>> buttons = FindButtons(shot);
    ASSERT_EQ(buttons.size(), 3u) << "the three buttons are not on the screen";
    struct Case
    {
        int button;
        const char* answer;
    } cases[] = {{0, AuthorizationAsker::kRefusedMessage}, {2, AuthorizationAsker::kGrantedMessage}};
    for (const Case& c : cases)
    {
        char tap[64];
        std::snprintf(tap, sizeof(tap), "--tap 4,%d,%d", buttons[size_t(c.button)][0],
                      buttons[size_t(c.button)][1]);
        SceneRun run = Play("buttons", "385x155", tap, shot);
        EXPECT_EQ(Occurrences(run.output, c.answer), 1u) << "button " << c.button << "\n" << run.output;
        EXPECT_FALSE(DialogShown(shot)) << "button " << c.button;
        // Not remembered: the next run shows the dialog again and nothing is answered.
        run = Play("buttons", "385x155", "", shot);
        EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kGrantedMessage), 0u) << run.output;
        EXPECT_EQ(Occurrences(run.output, AuthorizationAsker::kRefusedMessage), 0u) << run.output;
        EXPECT_TRUE(DialogShown(shot)) << "button " << c.button;
    }
}
}  // namespace authorizationscene
