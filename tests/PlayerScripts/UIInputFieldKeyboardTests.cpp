// The UI input field over the on-screen keyboard of this player, on the player's frame: text typed on
// the headless host is mirrored into the field through its filters and limit; Done ends the edit, Cancel
// restores the text of activation, and the newline of a many-line submitting field ends it.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/PlayerScripts/InputFieldSceneTest.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uiinputfieldkeyboard
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

using inputfieldscene::Told;

// Runs the input field through whole player frames while the headless host stands in for the
// on-screen keyboard. A test prepares the field, opens the keyboard with FocusWithKeyboard, sends
// text or keys through m_Host and calls Step, after which field, label and keyboard can be
// compared. The open keyboard is shared through the static InputField::activeKeyboard, and the
// field's notifications collect in Told(), which a test clears before the step it wants to
// examine.
class UiInputFieldKeyboardTest : public InputFieldSceneTest<PlayerFrameTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        Font::AddToClassRegistry();
    }
    void SetUp() override
    {
        SetUpScene();

        m_Font = Produce<Font>();
        m_Font->ResetToDefaults();
        m_Font->SetFontSize(10);
        std::vector<CharacterInfo> rects;
        // Covers printable ASCII, 32 to 126, each character 10 wide. The texture is split into 128
        // equal columns, so 'A' (65) starts at u = 65/128. The negative height makes the rect run
        // downward from y = 0.
        for (uint32_t c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.width = 10.0f;
            info.uv = Rectf(float(c) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
            info.vert = Rectf(0.0f, 0.0f, 10.0f, -10.0f);
            rects.push_back(info);
        }
        m_Font->SetCharacterRects(rects);
        m_Font->RebuildCharacterTables();

        MakeField(std::nullopt);
    }
    void TearDown() override
    {
        // The scene is left before the base class tears the player down, and the graphics device
        // is cleared last.
        LeaveScene();
        PlayerFrameTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // A frame on the host, then the field's late update (this fixture's scene runs no script messages).
    void Step()
    {
        // Input sent before the call has to reach the keyboard first, because the field picks it
        // up in the late update below.
        m_Host.RunUntilIdle();
        Frame();
        m_Field->LateUpdate();
    }
    void FocusWithKeyboard()
    {
        // This only requests the edit; the late update inside Step carries it out and opens the
        // keyboard.
        m_Field->BeginEditing();
        Step();
        ASSERT_TRUE(m_Field->get_editing());
        ASSERT_NE(nullptr, UIL::InputField::activeKeyboard);
        m_Host.RunUntilIdle();
    }
    std::string Text() { return dorvan::ToUtf8(m_Field->get_text()); }
    std::string Stored() { return dorvan::ToUtf8(m_Field->textValue); }
};

TEST_F(UiInputFieldKeyboardTest, TypedTextIsFilteredCutAtTheLimitAndDoneEndsTheEdit)
{
    ASSERT_TRUE(UIL::PlatformHasOnScreenKeyboard());
    // This kind also makes the field one-line, so Return below acts as Done instead of typing a
    // newline.
    m_Field->set_contentKind(UIL::InputContentKind::WholeNumber);
    m_Field->set_characterLimit(4);
    m_Field->set_text(dorvan::NewStringUtf8("1"));
    FocusWithKeyboard();
    EXPECT_EQ(4, m_Field->get_keyboardKind());
    // The keyboard already holds "1", so the field sees "12a3-45". Dropping the letter and the
    // minus, which is valid only in front, leaves "12345", and the limit of 4 makes it "1234".
    m_Host.TypeText("2a3-45");
    Step();
    EXPECT_EQ("1234", Stored()) << "letters and a late minus filtered, then cut at the limit";
    EXPECT_EQ("1234", dorvan::ToUtf8(UIL::InputField::activeKeyboard->get_text())) << "the keyboard shows the result";
    EXPECT_EQ("1234", dorvan::ToUtf8(m_Label->get_text()));
    Told().clear();
    m_Host.KeyDown(SDLK_RETURN);
    Step();
    EXPECT_FALSE(m_Field->get_editing());
    EXPECT_EQ(nullptr, UIL::InputField::activeKeyboard);
    EXPECT_FALSE(m_Field->get_cancelled());
    // Done leaves the text as it was, so the end is told without a change before it.
    ASSERT_EQ(1u, Told().size());
    EXPECT_EQ("end 1234", Told()[0]);
}

TEST_F(UiInputFieldKeyboardTest, CancelRestoresTheTextOfActivation)
{
    m_Field->set_text(dorvan::NewStringUtf8("Barn"));
    FocusWithKeyboard();
    m_Host.TypeText("yard");
    Step();
    EXPECT_EQ("Barnyard", Stored());
    Told().clear();
    m_Host.KeyDown(SDLK_ESCAPE);
    Step();
    EXPECT_FALSE(m_Field->get_editing());
    EXPECT_TRUE(m_Field->get_cancelled());
    EXPECT_EQ("Barn", Text());
    // Restoring "Barn" over "Barnyard" is itself a change, told before the end.
    ASSERT_EQ(2u, Told().size());
    EXPECT_EQ("changed Barn", Told()[0]);
    EXPECT_EQ("end Barn", Told()[1]);
}

TEST_F(UiInputFieldKeyboardTest, NewlineEndsAManyLineSubmittingFieldAndTheKeyboardKeepsTheTextBeforeIt)
{
    m_Field->set_lineMode(UIL::InputLineMode::ManyLinesSubmit);
    FocusWithKeyboard();
    // Kept in a local because activeKeyboard becomes null once the edit ends.
    VE::TouchScreenKeyboard* keyboard = UIL::InputField::activeKeyboard;
    m_Host.TypeText("row");
    m_Host.KeyDown(SDLK_RETURN);  // a many-line keyboard types the newline
    m_Host.TypeText("two");
    // The field receives "row", the newline and "two" in one step, so it must drop what follows
    // the newline as well.
    Step();
    EXPECT_FALSE(m_Field->get_editing());
    EXPECT_EQ("row", Text());
    EXPECT_EQ("row", dorvan::ToUtf8(keyboard->get_text()));
}

TEST_F(UiInputFieldKeyboardTest, ThePairOfAnEmojiIsNeverCutAtTheLimit)
{
    m_Field->set_characterLimit(3);
    FocusWithKeyboard();
    // The last character takes two UTF-16 units, making four in all. Cutting at 3 would leave half
    // a pair, so the whole character goes and the text ends one short of the limit.
    m_Host.TypeText("ab\xF0\x9F\x8C\xBE");  // a, b, then a character outside the basic plane
    Step();
    EXPECT_EQ("ab", Stored());
}
}  // namespace uiinputfieldkeyboard
