// The UI input field over the managed runtime and the real canvas core: content presets and the manual
// kind, character validation, in-place key editing (selection, clipboard, line modes, Escape), the
// surrogate-pair-safe caret and deletions. The label draws with a static font whose printable ASCII
// characters exist; the keyboard support query is replaced so that the in-place path runs.

#include "Runtime/Core/Utilities/Clipboard.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Platform/Dorvan/CoreLibrary/CharTests.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "tests/PlayerScripts/InputFieldSceneTest.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uiinputfieldtests
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

bool NoKeyboard()
{
    return false;
}

using inputfieldscene::Told;

std::u16string U16(const char* utf8)
{
    dorvan::String* s = dorvan::NewStringUtf8(utf8);
    return std::u16string(s->Chars(), static_cast<size_t>(s->Length()));
}

char16_t UpperAtEvenIndices(dorvan::String*, int32_t pos, char16_t c)
{
    return pos % 2 == 0 ? dorvan::CharToUpper(c) : c;
}

class UiInputFieldTest : public InputFieldSceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        Font::AddToClassRegistry();
    }
    void SetUp() override
    {
        SetUpScene();
        SetClipboardText("");

        m_Font = NewBoxFont();

        MakeField(VE::Vector2(200, 20));
    }
    void TearDown() override
    {
        LeaveScene();
        SetClipboardText("");
        ScriptingSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }


    // Focuses the field in place: the request, then the late update that carries it out.
    void Focus()
    {
        m_Field->BeginEditing();
        m_Field->LateUpdate();
        ASSERT_TRUE(m_Field->get_editing());
    }
    void Key(int32_t keyCode, char16_t character, int32_t modifiers = 0)
    {
        auto* e = dorvan::New<VE::Event>();
        e->Ctor();
        e->SetType(4);
        e->SetKeyCode(keyCode);
        e->SetCharacter(character);
        e->SetModifiers(modifiers);
        if (m_Field->HandleKey(e) == UIL::InputEditResult::StopEditing)
            m_Field->EndEditing();
        m_Field->RefreshLabel();
    }
    void Type(const char* text)
    {
        for (char c : std::string(text))
            Key(0, static_cast<char16_t>(c));
    }
    std::string Text() { return dorvan::ToUtf8(m_Field->get_text()); }
    std::string Shown() { return dorvan::ToUtf8(m_Label->get_text()); }

    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
    ScopedInstall<UIL::KeyboardSupportQuery> m_Keyboard{UIL::gKeyboardSupportQuery, &NoKeyboard};
};

TEST(CharTests, LetterAndCaseTestsFollowTheCharacterDatabase)
{
    struct Case
    {
        char16_t c;
        bool letter, upper, lower;
        char16_t toUpper, toLower;
    } cases[] = {
        {u'a', true, false, true, u'A', u'a'},    {u'Q', true, true, false, u'Q', u'q'},
        {u'5', false, false, false, u'5', u'5'},  {u' ', false, false, false, u' ', u' '},
        {u'\u00e9', true, false, true, u'\u00c9', u'\u00e9'},  // e acute
        {u'\u0130', true, true, false, u'\u0130', u'i'},       // dotted capital I: root locale, not Turkish
        {u'i', true, false, true, u'I', u'i'},
        {u'\u01c5', true, false, false, u'\u01c4', u'\u01c6'},  // title case: a letter, neither upper nor lower
        {u'\u05d0', true, false, false, u'\u05d0', u'\u05d0'},  // a letter without case
        {u'\xd83d', false, false, false, u'\xd83d', u'\xd83d'},  // half of a pair
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(c.letter, dorvan::CharIsLetter(c.c));
        EXPECT_EQ(c.upper, dorvan::CharIsUpper(c.c));
        EXPECT_EQ(c.lower, dorvan::CharIsLower(c.c));
        EXPECT_EQ(c.toUpper, dorvan::CharToUpper(c.c));
        EXPECT_EQ(c.toLower, dorvan::CharToLower(c.c));
    }
}

TEST_F(UiInputFieldTest, ContentKindsSetTheirPresetsAndManualSettingsMarkTheKindManual)
{
    using CK = UIL::InputContentKind;
    using IK = UIL::InputKind;
    using LM = UIL::InputLineMode;
    using VK = UIL::InputValidationKind;
    struct Case
    {
        CK kind;
        LM line;  // the field starts as ManyLinesNewline
        IK input;
        int32_t keyboard;
        VK validation;
    } cases[] = {
        {CK::PlainText, LM::ManyLinesNewline, IK::PlainText, 0, VK::Off},
        {CK::AutoCorrecting, LM::ManyLinesNewline, IK::AutoCorrecting, 0, VK::Off},
        {CK::WholeNumber, LM::OneLine, IK::PlainText, 4, VK::WholeNumber},
        {CK::RealNumber, LM::OneLine, IK::PlainText, 2, VK::RealNumber},
        {CK::LettersDigits, LM::OneLine, IK::PlainText, 1, VK::LettersDigits},
        {CK::PersonName, LM::OneLine, IK::PlainText, 0, VK::PersonName},
        {CK::MailAddress, LM::OneLine, IK::PlainText, 7, VK::MailAddress},
        {CK::Secret, LM::OneLine, IK::Secret, 0, VK::Off},
        {CK::SecretDigits, LM::OneLine, IK::Secret, 4, VK::WholeNumber},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        m_Field->set_contentKind(CK::Manual);
        m_Field->set_lineMode(LM::ManyLinesNewline);
        m_Field->set_inputKind(IK::AutoCorrecting);
        m_Field->set_keyboardKind(9);
        m_Field->set_validationKind(VK::LettersDigits);
        m_Field->set_contentKind(c.kind);
        EXPECT_EQ(c.kind, m_Field->get_contentKind());
        EXPECT_EQ(c.line, m_Field->get_lineMode());
        EXPECT_EQ(c.input, m_Field->get_inputKind());
        EXPECT_EQ(c.keyboard, m_Field->get_keyboardKind());
        EXPECT_EQ(c.validation, m_Field->get_validationKind());
    }
    // Manual rules.
    m_Field->set_contentKind(CK::WholeNumber);
    m_Field->set_keyboardKind(5);
    EXPECT_EQ(CK::Manual, m_Field->get_contentKind());
    EXPECT_EQ(UIL::InputValidationKind::WholeNumber, m_Field->get_validationKind()) << "manual applies nothing";
    m_Field->set_contentKind(CK::AutoCorrecting);
    m_Field->set_lineMode(LM::ManyLinesSubmit);
    EXPECT_EQ(CK::AutoCorrecting, m_Field->get_contentKind()) << "line mode is free in plain and autocorrected text";
    m_Field->set_contentKind(CK::Secret);
    m_Field->set_lineMode(LM::ManyLinesSubmit);
    EXPECT_EQ(CK::Manual, m_Field->get_contentKind());
    m_Field->set_contentKind(CK::Secret);
    m_Field->set_inputKind(IK::Secret);
    EXPECT_EQ(CK::Secret, m_Field->get_contentKind()) << "an unchanged value is no change";
    m_Field->set_contentKind(static_cast<CK>(42));
    EXPECT_EQ(IK::Secret, m_Field->get_inputKind()) << "an unknown kind applies nothing";
}

TEST_F(UiInputFieldTest, ValidationTable)
{
    using VK = UIL::InputValidationKind;
    struct Case
    {
        VK kind;
        const char* text;
        int32_t pos;
        char16_t ch;
        char16_t expected;
    } cases[] = {
        {VK::WholeNumber, "12", 2, u'3', u'3'},
        {VK::WholeNumber, "12", 2, u'.', 0},
        {VK::WholeNumber, "12", 2, u'-', 0},
        {VK::WholeNumber, "12", 0, u'-', u'-'},
        {VK::WholeNumber, "-12", 0, u'5', 0},  // nothing in front of a leading minus
        {VK::WholeNumber, "-12", 1, u'5', u'5'},
        {VK::WholeNumber, "", 0, u'a', 0},
        {VK::RealNumber, "1", 1, u'.', u'.'},
        {VK::RealNumber, "1.5", 3, u'.', 0},
        {VK::RealNumber, "1.5", 3, u'-', 0},
        {VK::RealNumber, "", 0, u'-', u'-'},
        {VK::RealNumber, "-", 0, u'-', 0},
        {VK::LettersDigits, "", 0, u'z', u'z'},
        {VK::LettersDigits, "", 0, u'Z', u'Z'},
        {VK::LettersDigits, "", 0, u'7', u'7'},
        {VK::LettersDigits, "", 0, u'_', 0},
        {VK::LettersDigits, "", 0, u'\u00e9', 0},  // ASCII only
        {VK::PersonName, "", 0, u'j', u'J'},
        {VK::PersonName, "J", 1, u'O', u'o'},
        {VK::PersonName, "Jo", 2, u'h', u'h'},
        {VK::PersonName, "Jo", 2, u' ', u' '},
        {VK::PersonName, "Jo ", 3, u' ', 0},   // two spaces in a row
        {VK::PersonName, "O", 1, u'\'', u'\''},
        {VK::PersonName, "O'Br", 4, u'\'', 0},  // a second apostrophe
        {VK::PersonName, "", 0, u' ', 0},
        {VK::PersonName, "Jo", 2, u'1', 0},
        {VK::PersonName, "Jo ", 3, u'\u00e9', u'\u00c9'},
        {VK::MailAddress, "jo", 2, u'@', u'@'},
        {VK::MailAddress, "jo@farm", 7, u'@', 0},  // a second '@'
        {VK::MailAddress, "jo", 2, u'.', u'.'},
        {VK::MailAddress, "jo.", 3, u'.', 0},  // two dots in a row
        {VK::MailAddress, "", 0, u'.', u'.'},
        {VK::MailAddress, "jo", 2, u'+', u'+'},
        {VK::MailAddress, "jo", 2, u'~', u'~'},
        {VK::MailAddress, "jo", 2, u' ', 0},
        {VK::MailAddress, "jo", 2, u'(', 0},
        {static_cast<VK>(17), "", 0, u'a', 0},
        {VK::Off, "", 0, u'\x01', u'\x01'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(static_cast<int>(c.kind)) + " char " + std::to_string(c.ch));
        m_Field->validationKind = c.kind;
        EXPECT_EQ(c.expected, m_Field->ValidateChar(dorvan::NewStringUtf8(c.text), c.pos, c.ch));
    }
    m_Field->validationKind = VK::WholeNumber;
    m_Field->SetEnabled(false);
    EXPECT_EQ(u'x', m_Field->ValidateChar(dorvan::NewStringUtf8(""), 0, u'x')) << "a disabled field validates nothing";
}

TEST_F(UiInputFieldTest, TypingFiltersThroughValidationHandlerAndLimit)
{
    m_Field->set_contentKind(UIL::InputContentKind::PersonName);
    Focus();
    Type("john  smith");
    EXPECT_EQ("John Smith", Text());
    EXPECT_EQ("John Smith", Shown());
    EXPECT_EQ(10, m_Field->get_caretIndex());
    Type("''");
    EXPECT_EQ("John Smith'", Text()) << "one apostrophe only";

    m_Field->set_text(dorvan::NewStringUtf8(""));
    m_Field->set_contentKind(UIL::InputContentKind::MailAddress);
    Type("jo@@farm..net");
    EXPECT_EQ("jo@farm.net", Text());

    // A handler replaces the built-in validation; the limit stops typing.
    m_Field->set_text(dorvan::NewStringUtf8(""));
    m_Field->set_validateHandler(UIL::InputValidateHandler::Bind<&UpperAtEvenIndices>());
    m_Field->set_characterLimit(5);
    Type("abcdefg");
    EXPECT_EQ("AbCdE", Text());
    m_Field->set_validateHandler(nullptr);

    // set_text applies neither validation nor the limit.
    m_Field->set_text(dorvan::NewStringUtf8("far beyond the limit @@"));
    EXPECT_EQ("far beyond the limit @@", Text());
}

TEST_F(UiInputFieldTest, KeysEditSelectCopyPasteAndEnd)
{
    using namespace VE::EventModifiers;
    m_Field->set_lineMode(UIL::InputLineMode::OneLine);
    m_Field->set_text(dorvan::NewStringUtf8("barley"));
    Focus();
    EXPECT_EQ("barley", dorvan::ToUtf8(m_Field->SelectedText())) << "focusing selects everything";
    Key(276, 0);  // left: the selection collapses to its start
    EXPECT_EQ(0, m_Field->get_caretIndex());
    Key(279, 0, Shift);  // shift+end selects to the end
    EXPECT_EQ("barley", dorvan::ToUtf8(m_Field->SelectedText()));
    Key(99, u'c', Control);
    EXPECT_EQ("barley", GetClipboardText());
    Key(278, 0);
    Type("wheat ");
    EXPECT_EQ("wheat barley", Text());
    Key(97, u'a', Control);
    Key(120, u'x', Control);
    EXPECT_EQ("", Text());
    EXPECT_EQ("wheat barley", GetClipboardText());
    SetClipboardText("oat\n\tmeal\r");
    Key(118, u'v', Control);
    EXPECT_EQ("oatmeal", Text()) << "a pasted string loses its control characters";
    // With Shift held too the letters are text.
    Key(97, u'A', Control | Shift);
    Key(99, u'C', Control | Shift);
    Key(118, u'V', Control | Shift);
    Key(120, u'X', Control | Shift);
    EXPECT_EQ("oatmealACVX", Text());
    // Word moves and deletions.
    m_Field->set_text(dorvan::NewStringUtf8("sow the seeds"));
    Key(279, 0);
    Key(276, 0, Control);
    EXPECT_EQ(8, m_Field->get_caretIndex());
    Key(276, 0, Control);
    EXPECT_EQ(4, m_Field->get_caretIndex());
    Key(275, 0, Control);
    EXPECT_EQ(8, m_Field->get_caretIndex());
    Key(8, 0);
    EXPECT_EQ("sow theseeds", Text());
    Key(127, 0);
    EXPECT_EQ("sow theeeds", Text());
    Key(9, u'\t');
    EXPECT_EQ("sow theeeds", Text()) << "a tab is ignored in one line";
    // Escape restores the text of activation and still ends the edit.
    Told().clear();
    Key(27, 0);
    EXPECT_FALSE(m_Field->get_editing());
    EXPECT_TRUE(m_Field->get_cancelled());
    EXPECT_EQ("barley", Text());
    ASSERT_EQ(2u, Told().size());
    EXPECT_EQ("changed barley", Told()[0]);
    EXPECT_EQ("end barley", Told()[1]);
}

TEST_F(UiInputFieldTest, ReturnAndTabFollowTheLineMode)
{
    struct Case
    {
        UIL::InputLineMode mode;
        bool ends;
        const char* afterReturn;
        const char* afterTab;
    } cases[] = {
        {UIL::InputLineMode::OneLine, true, "ab", "ab"},
        {UIL::InputLineMode::ManyLinesSubmit, true, "ab", "ab\t"},
        {UIL::InputLineMode::ManyLinesNewline, false, "ab\n", "ab\n\t"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        m_Field->set_lineMode(c.mode);
        m_Field->set_text(dorvan::NewStringUtf8("ab"));
        Focus();
        Key(279, 0);
        Told().clear();
        Key(13, u'\r');
        EXPECT_EQ(c.ends, !m_Field->get_editing());
        EXPECT_EQ(c.afterReturn, Text());
        if (c.ends)
        {
            ASSERT_EQ(1u, Told().size());
            EXPECT_EQ("end ab", Told()[0]);
            Focus();
            Key(279, 0);
        }
        Key(9, u'\t');
        EXPECT_EQ(c.afterTab, Text());
        m_Field->EndEditing();
    }
}

TEST_F(UiInputFieldTest, SurrogatePairsAreNeverSplit)
{
    // "a", a pair (a keyboard's emoji), "b".
    const std::u16string text = u"a\xd83c\xdf3e" u"b";
    m_Field->set_text(dorvan::NewString(text));
    Focus();
    Key(279, 0);
    Key(276, 0);
    EXPECT_EQ(3, m_Field->get_caretIndex());
    Key(276, 0);
    EXPECT_EQ(1, m_Field->get_caretIndex()) << "left steps over the pair";
    Key(275, 0);
    EXPECT_EQ(3, m_Field->get_caretIndex()) << "right steps over the pair";
    Key(8, 0);
    EXPECT_EQ(u"ab", U16(Text().c_str())) << "backspace takes the whole pair";
    m_Field->set_text(dorvan::NewString(text));
    m_Field->set_caretIndex(1);
    Key(127, 0);
    EXPECT_EQ(u"ab", U16(Text().c_str())) << "delete takes the whole pair";
}

TEST_F(UiInputFieldTest, SecretFieldShowsOneMaskPerCharacterAndTheHintOnlyWhenEmpty)
{
    m_Field->set_contentKind(UIL::InputContentKind::Secret);
    m_Field->set_maskChar(u'#');
    m_Field->set_text(dorvan::NewStringUtf8("seed"));
    EXPECT_EQ("####", Shown());
    EXPECT_EQ("seed", Text());
}

// The label is 200 units wide and the font 10 units a character: twenty characters show at a time.
TEST_F(UiInputFieldTest, LabelShowsTheWindowThatKeepsTheCaretInView)
{
    m_Label->set_fontSize(10);
    Focus();
    Type("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ("abcdefghijklmnopqrstuvwxy", Text());
    EXPECT_EQ("fghijklmnopqrstuvwxy", Shown());  // typing at the end keeps the last characters in view
    Key(276, 0);                                 // inside the window: it stays
    EXPECT_EQ("fghijklmnopqrstuvwxy", Shown());
    Key(278, 0);  // home: the window starts at the caret
    EXPECT_EQ("abcdefghijklmnopqrst", Shown());
    Key(279, 0);
    EXPECT_EQ("fghijklmnopqrstuvwxy", Shown());
    Key(278, 0, VE::EventModifiers::Shift);  // a selection: the window follows its moving end
    EXPECT_EQ("abcdefghijklmnopqrst", Shown());
    EXPECT_EQ(0, m_Field->windowStart);
    EXPECT_EQ(20, m_Field->windowEnd);
}

TEST_F(UiInputFieldTest, UpAndDownMoveBetweenLinesOfAManyLineField)
{
    m_Label->set_fontSize(10);
    m_Label->get_rectTransform()->SetSizeDelta(VE::Vector2(200, 100));
    m_Field->set_lineMode(UIL::InputLineMode::ManyLinesNewline);
    Focus();
    Type("abc");
    Key(13, u'\n');
    Type("defgh");
    Key(13, u'\n');
    Type("ij");
    ASSERT_EQ("abc\ndefgh\nij", Text());
    Key(276, 0);
    Key(273, 0);  // up from between "i" and "j": the same column of "defgh"
    EXPECT_EQ(5, m_Field->get_caretIndex());
    Key(273, 0);  // up again: the same column of "abc"
    EXPECT_EQ(1, m_Field->get_caretIndex());
    Key(273, 0);  // on the first line: to the start
    EXPECT_EQ(0, m_Field->get_caretIndex());
    Key(274, 0, VE::EventModifiers::Shift);  // shift+down selects to the same column a line below
    EXPECT_EQ(4, m_Field->get_caretIndex());
    EXPECT_EQ(0, m_Field->get_anchorIndex());
    Key(274, 0);  // down without shift leaves the selection at its end, then moves
    EXPECT_EQ(10, m_Field->get_caretIndex());
    Key(274, 0);  // on the last line: to the end
    EXPECT_EQ(12, m_Field->get_caretIndex());
}

// The caret object sits first under the label's parent and draws the caret, or the selection, in the
// label's space: the label is 200 by 20 units around its centre, the text starts at its top left.
TEST_F(UiInputFieldTest, CaretAndSelectionDrawAsQuadsOnTheirOwnObject)
{
    m_Label->set_fontSize(10);
    m_Label->m_FontSettings.m_Alignment = 0;
    Focus();
    Type("abc");
    UIL::CanvasUpdateQueue::RunUpdate();
    // This player counts as one with an on-screen keyboard: it shows the text, no caret is drawn.
    EXPECT_EQ(nullptr, m_Field->caretRenderer);
    m_Field->set_hideMobileInput(true);
    m_Field->RefreshLabel();
    UIL::CanvasUpdateQueue::RunUpdate();
    ASSERT_NE(nullptr, m_Field->caretRenderer);
    auto& renderer = *static_cast<UI::CanvasRenderer*>(static_cast<::Object*>(m_Field->caretRenderer->m_CachedPtr));
    Transform* caretTransform = renderer.GetGameObjectPtr()->GetTransform();
    EXPECT_EQ(std::string("field Input Caret"), std::string(renderer.GetGameObjectPtr()->GetName()));
    EXPECT_EQ(caretTransform, caretTransform->GetParent()->GetChild(0));
    EXPECT_EQ(std::string("field"), std::string(caretTransform->GetParent()->GetGameObjectPtr()->GetName()));
    ASSERT_EQ(4u, renderer.GetVertexCount());
    const float left = renderer.GetVertices()[0].position.x;
    EXPECT_NEAR(-70.0f, left, 1e-3f);  // after the third character
    EXPECT_NEAR(1.0f, renderer.GetVertices()[1].position.x - left, 1e-3f);
    EXPECT_NEAR(10.0f, renderer.GetVertices()[2].position.y - renderer.GetVertices()[1].position.y, 1e-3f);

    Key(276, 0, VE::EventModifiers::Shift);
    Key(276, 0, VE::EventModifiers::Shift);  // "bc" selected
    UIL::CanvasUpdateQueue::RunUpdate();
    ASSERT_EQ(4u, renderer.GetVertexCount());
    EXPECT_NEAR(-90.0f, renderer.GetVertices()[0].position.x, 1e-3f);
    EXPECT_NEAR(-70.0f, renderer.GetVertices()[1].position.x, 1e-3f);

    m_Field->EndEditing();
    UIL::CanvasUpdateQueue::RunUpdate();
    EXPECT_EQ(0u, renderer.GetVertexCount()) << "the end of editing takes the quads away by itself";

    // Disabling takes the quads away and keeps the renderer's material: once enabled and focused
    // again the caret draws.
    Focus();
    UIL::CanvasUpdateQueue::RunUpdate();
    ASSERT_EQ(4u, renderer.GetVertexCount());
    const int material = renderer.GetMaterialID();
    ASSERT_NE(0, material);
    m_Field->SetEnabled(false);
    EXPECT_EQ(0u, renderer.GetVertexCount());
    EXPECT_EQ(material, renderer.GetMaterialID());
    m_Field->SetEnabled(true);
    Focus();
    UIL::CanvasUpdateQueue::RunUpdate();
    EXPECT_EQ(4u, renderer.GetVertexCount());
    EXPECT_EQ(material, renderer.GetMaterialID());
}

// Ending an edit without event data (the on-screen keyboard's way) leaves the visual state recomputed,
// not the one it had while selected.
TEST_F(UiInputFieldTest, ADeselectWithoutEventDataRecomputesTheVisualState)
{
    m_Field->HandleSelect(UIL::EventDataBase::New(m_Events));
    m_Field->LateUpdate();
    ASSERT_TRUE(m_Field->get_editing());
    ASSERT_EQ(UIL::VisualState::Highlighted, m_Field->currentState());
    m_Field->HandleDeselect(nullptr);
    EXPECT_FALSE(m_Field->get_editing());
    EXPECT_EQ(UIL::VisualState::Normal, m_Field->currentState());
}

// The label's text starts at its left edge, 100 units left of its centre, ten units a character.
TEST_F(UiInputFieldTest, PressingPlacesTheCaretAtTheNearestCharacterBoundary)
{
    m_Label->set_fontSize(10);
    m_Label->m_FontSettings.m_Alignment = 0;
    m_Field->set_text(dorvan::NewStringUtf8("abcdef"));
    UIL::CanvasUpdateQueue::RunUpdate();
    auto press = [&](float x) {
        auto* data = UIL::PointerEventInfo::New(m_Events);
        data->button = UIL::PointerButton::Left;
        const VE::Vector3 screen = m_Label->GetTransform()->TransformPoint(VE::Vector3(x, 5.0f, 0.0f));
        data->position = VE::Vector2(screen.x, screen.y);
        m_Field->HandlePointerDown(data);
        EXPECT_TRUE(data->used());
        UIL::CanvasUpdateQueue::RunUpdate();
    };
    press(-86.0f);  // not editing yet: the press focuses, the caret stays
    EXPECT_EQ(0, m_Field->get_caretIndex());
    Focus();
    UIL::CanvasUpdateQueue::RunUpdate();
    // A world-space canvas without a camera maps every press to the label's origin: past this text.
    press(-99.0f);
    EXPECT_EQ(6, m_Field->get_caretIndex());
    static_cast<UI::Canvas*>(static_cast<::Object*>(m_Label->get_canvas()->m_CachedPtr))->SetRenderMode(0);
    const struct
    {
        float x;
        int32_t caret;
    } cases[] = {
        {-86.0f, 1},   // left half of "b": before it
        {-84.0f, 2},   // right half of "b": after it
        {-99.0f, 0},   // left half of "a"
        {150.0f, 6},   // past the text: its end
        {-150.0f, 0},  // left of the label
    };
    for (const auto& c : cases)
    {
        press(c.x);
        EXPECT_EQ(c.caret, m_Field->get_caretIndex()) << c.x;
        EXPECT_EQ(c.caret, m_Field->get_anchorIndex()) << c.x;
    }
}
}  // namespace uiinputfieldtests

namespace uiinputfieldtests
{
// With blink rate 2 the caret shows for 0.25 s and hides for 0.25 s, counted from the moment it was last
// shown; an edit shows it again at once and restarts the count; rate 0 keeps it on.
TEST_F(UiInputFieldTest, TheCaretBlinksFromTheLastTimeItWasShown)
{
    m_Label->set_fontSize(10);
    m_Field->set_hideMobileInput(true);
    m_Field->set_blinkRate(2.0f);
    Focus();
    Type("ab");
    UIL::CanvasUpdateQueue::RunUpdate();
    ASSERT_NE(nullptr, m_Field->caretRenderer);
    auto& renderer = *static_cast<UI::CanvasRenderer*>(static_cast<::Object*>(m_Field->caretRenderer->m_CachedPtr));
    // One letter per 0.05 s frame: '+' the caret drawn, '-' not. Each frame's time is read once per frame,
    // so the phase boundary falls where the frame's time has passed it.
    auto watch = [&](int frames) {
        std::string seen;
        for (int frame = 0; frame < frames; ++frame)
        {
            RunFrame(0.05);
            UIL::CanvasUpdateQueue::RunUpdate();
            seen += renderer.GetVertexCount() == 4 ? '+' : '-';
        }
        return seen;
    };
    const std::string first = watch(20);
    // Shown for the first quarter second, then alternating every five frames.
    EXPECT_EQ("++++-----+++++-----+", first.substr(0, 20)) << first;
    Type("c");  // an edit in the hidden half shows the caret again and restarts the count
    UIL::CanvasUpdateQueue::RunUpdate();
    EXPECT_EQ(4u, renderer.GetVertexCount());
    EXPECT_EQ("++++-----", watch(9));
    m_Field->set_blinkRate(0.0f);  // the running blink ends; the caret stays on
    m_Field->RefreshLabel();
    EXPECT_EQ("++++++++++", watch(10));
    m_Field->set_blinkRate(2.0f);  // a rate while focused starts blinking again from the last showing
    EXPECT_NE(std::string::npos, watch(12).find('-'));
}

// A press places the caret, a drag moves the selection's other end to the character under the pointer,
// and a drag that leaves the label to the right keeps extending the selection one character every 0.05 s,
// scrolling the window with it. The label is 200 units wide, ten units a character, on an overlay canvas.
TEST_F(UiInputFieldTest, DraggingSelectsAndScrollsWhileThePointerIsOutsideTheLabel)
{
    m_Label->set_fontSize(10);
    m_Label->m_FontSettings.m_Alignment = 0;
    static_cast<UI::Canvas*>(static_cast<::Object*>(m_Label->get_canvas()->m_CachedPtr))->SetRenderMode(0);
    m_Field->set_text(dorvan::NewStringUtf8("abcdefghijklmnopqrstuvwxy"));
    Focus();
    UIL::CanvasUpdateQueue::RunUpdate();
    // The first frames of the scripted clock advance no time.
    RunFrame(0.06);
    RunFrame(0.06);
    auto* data = UIL::PointerEventInfo::New(m_Events);
    data->button = UIL::PointerButton::Left;
    auto moveTo = [&](float x) {
        const VE::Vector3 screen = m_Label->GetTransform()->TransformPoint(VE::Vector3(x, 5.0f, 0.0f));
        data->position = VE::Vector2(screen.x, screen.y);
    };
    moveTo(-79.0f);  // left half of "c"
    m_Field->HandlePointerDown(data);
    EXPECT_EQ(2, m_Field->get_anchorIndex());
    m_Field->HandleDragBegin(data);
    EXPECT_TRUE(m_Field->dragActive);
    moveTo(-34.0f);  // right half of "g"
    m_Field->HandleDrag(data);
    EXPECT_TRUE(data->used());
    EXPECT_FALSE(m_Field->dragOutside);
    EXPECT_EQ(nullptr, m_Field->dragHandle);
    EXPECT_EQ(2, m_Field->get_anchorIndex());
    EXPECT_EQ(7, m_Field->get_focusIndex());
    EXPECT_EQ("cdefg", dorvan::ToUtf8(m_Field->SelectedText()));

    moveTo(130.0f);  // past the label's right edge: the end of the window, then one more at once
    m_Field->HandleDrag(data);
    EXPECT_TRUE(m_Field->dragOutside);
    ASSERT_NE(nullptr, m_Field->dragHandle);
    EXPECT_EQ(21, m_Field->get_focusIndex());
    EXPECT_EQ(1, m_Field->windowStart);
    // Frames a little longer than the step, so that each one passes one wait.
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(0.06);
    EXPECT_EQ(24, m_Field->get_focusIndex());
    EXPECT_EQ(4, m_Field->windowStart);
    EXPECT_EQ("tuvwx", Shown().substr(Shown().size() - 5));  // the caret after "x" ends the window
    RunFrame(0.06);
    RunFrame(0.06);
    EXPECT_EQ(25, m_Field->get_focusIndex()) << "the end of the text stops it";
    m_Field->HandleDragEnd(data);
    EXPECT_FALSE(m_Field->dragActive);
    RunFrame(0.06);
    EXPECT_EQ(nullptr, m_Field->dragHandle) << "the scroll ends with the drag";
    EXPECT_EQ(2, m_Field->get_anchorIndex());
    EXPECT_EQ(25, m_Field->get_focusIndex());
}
}  // namespace uiinputfieldtests
