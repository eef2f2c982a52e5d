// The kit's input field over a block-font label: selection by the event camera, the on-screen keyboard
// (a scripted one that records how it was opened), typed characters and IME text on platforms without a
// keyboard, GUI key events, validation and limits, the caret's blink and remembered values in the
// preferences and the credential store.

#include "Platform/Dorvan/Metadata.h"
#include "Platform/Host/CredentialStore.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/TextTestFixture.h"
#include "tests/Scripts/ReplacedCalls.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Kiru::UICamera;
using Kiru::UIInput;
using Kiru::UILabel;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// What the frame's typed characters and the IME composition are; the tests set them.
struct FieldInputState
{
    // Type() fills this for a single frame and then clears it, while the composition stays until a
    // test empties it.
    std::u16string typed;
    std::u16string composition;
};

FieldInputState& FieldInput()
{
    // The state outlives a test because the replaced engine calls are free functions without
    // access to the fixture; SetUp() resets it.
    static FieldInputState state;
    return state;
}

dorvan::String* FieldTypedString()
{
    // A new string is built on each call, so a test's change is seen the next time the field asks.
    return dorvan::NewString(FieldInput().typed);
}

dorvan::String* FieldCompositionString()
{
    return dorvan::NewString(FieldInput().composition);
}

// The on-screen keyboard as the field opens and polls it.
struct FieldKeyboardState
{
    // Counts the openings since the last reset, which lets a test tell one opening from several.
    int opens = 0;
    VornaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments options{};
    // Keeps the text passed at opening, while text below goes on changing as the test types and
    // the field writes back.
    std::u16string openedWith;
    std::u16string placeholder;
    std::u16string text;
    bool active = false;
    bool done = false;
    bool cancelled = false;
    bool hideInput = false;
};

FieldKeyboardState& FieldKeyboard()
{
    static FieldKeyboardState state;
    return state;
}

std::u16string FieldUnits(dorvan::String* text)
{
    // An absent string counts as empty, so tests can compare the text without a null check.
    return text == nullptr ? std::u16string() : std::u16string(dorvan::View(text));
}

void FieldKeyboardOpen(VornaEngine::TouchScreenKeyboard* self,
                       VornaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* options, dorvan::String* text,
                       dorvan::String* placeholder)
{
    FieldKeyboardState& k = FieldKeyboard();
    ++k.opens;
    k.options = *options;
    // Both start equal; from here only text follows later edits.
    k.openedWith = k.text = FieldUnits(text);
    k.placeholder = FieldUnits(placeholder);
    k.active = true;
    // A new opening forgets how the previous one ended, otherwise the field would see a finished
    // keyboard at its first poll.
    k.done = k.cancelled = false;
    // All keyboard objects share the one state, so the address only serves as a handle that is not
    // null, and destroying a keyboard has nothing to release.
    self->m_Ptr = &k;
}
void FieldKeyboardDestroy(VornaEngine::TouchScreenKeyboard*) {}
dorvan::String* FieldKeyboardText(VornaEngine::TouchScreenKeyboard*)
{
    return dorvan::NewString(FieldKeyboard().text);
}
void FieldKeyboardSetText(VornaEngine::TouchScreenKeyboard*, dorvan::String* text)
{
    // This is how the field's corrections come back: a test sets the text, runs a frame and reads
    // here what the field left in it.
    FieldKeyboard().text = FieldUnits(text);
}
bool FieldKeyboardActive(VornaEngine::TouchScreenKeyboard*)
{
    return FieldKeyboard().active;
}
void FieldKeyboardSetActive(VornaEngine::TouchScreenKeyboard*, bool active)
{
    FieldKeyboard().active = active;
}
bool FieldKeyboardDone(VornaEngine::TouchScreenKeyboard*)
{
    return FieldKeyboard().done;
}
bool FieldKeyboardCancelled(VornaEngine::TouchScreenKeyboard*)
{
    return FieldKeyboard().cancelled;
}
void FieldKeyboardHideInput(bool hide)
{
    FieldKeyboard().hideInput = hide;
}

// Counts the field's change and submit lists.
class FieldListener : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(FieldListener)
public:
    // The count is shared by all listeners, so a change in any field of a test raises it. Tests
    // with several fields therefore compare against a number read just before the step they check.
    static int& Changes()
    {
        static int n = 0;
        return n;
    }
    static int& Submits()
    {
        static int n = 0;
        return n;
    }
    // The field whose value Forward sets.
    static UIInput*& Other()
    {
        static UIInput* other = nullptr;
        return other;
    }
    void Changed() { ++Changes(); }
    void Submitted() { ++Submits(); }
    // Other() must name a field before this runs. It is used to change a second field while the
    // first one's change list is still running.
    void Forward() { Other()->SetValue(dorvan::NewString(u"forwarded")); }
};

DORVAN_DEFINE_CLASS(FieldListener, "KitTest", "FieldListener", "KitTest", VornaEngine::ScriptBehaviour)
{
    // These names are what the entries made in Field() and in the forwarding test look up, so they
    // must match those strings exactly.
    c.Method<&FieldListener::Changed>("Changed");
    c.Method<&FieldListener::Submitted>("Submitted");
    c.Method<&FieldListener::Forward>("Forward");
}

// The frame's text and the on-screen keyboard are the tests'.
const testcalls::ReplacedCalls kFieldCalls{
    testcalls::Replace<&FieldTypedString>("VornaEngine.Input::get_inputString"),
    testcalls::Replace<&FieldCompositionString>("VornaEngine.Input::get_compositionString"),
    testcalls::Replace<&FieldKeyboardOpen>("VornaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper"),
    testcalls::Replace<&FieldKeyboardDestroy>("VornaEngine.TouchScreenKeyboard::Destroy"),
    testcalls::Replace<&FieldKeyboardText>("VornaEngine.TouchScreenKeyboard::get_text"),
    testcalls::Replace<&FieldKeyboardSetText>("VornaEngine.TouchScreenKeyboard::set_text"),
    testcalls::Replace<&FieldKeyboardActive>("VornaEngine.TouchScreenKeyboard::get_active"),
    testcalls::Replace<&FieldKeyboardSetActive>("VornaEngine.TouchScreenKeyboard::set_active"),
    testcalls::Replace<&FieldKeyboardDone>("VornaEngine.TouchScreenKeyboard::get_done"),
    testcalls::Replace<&FieldKeyboardCancelled>("VornaEngine.TouchScreenKeyboard::get_wasCanceled"),
    testcalls::Replace<&FieldKeyboardHideInput>("VornaEngine.TouchScreenKeyboard::set_hideInput"),
};

// Sets up a 128 x 128 screen, an event camera and a panel root for each test. A test makes a field
// with Field(), starts editing with Select(), then feeds it through Type(), Key(), the mouse or
// the scripted keyboard, and reads the result with Value() and Shown().
class InputFieldTest : public kittest::TextTest
{
protected:
    void RegisterManagedClasses() override
    {
        TextTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&FieldListener::StaticClass});
    }
    void RegisterFixtureClasses() override
    {
        TextTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        // The input, keyboard and counter states are statics and would otherwise carry values over
        // from the test before.
        FieldInput() = {};
        FieldKeyboard() = {};
        FieldListener::Changes() = FieldListener::Submits() = 0;
        TextTest::SetUp();
        CreateScreenManager();
        Install<InputManager>(kInputManager);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        // The shared camera state is cleared before the new camera is attached below, so that the
        // new camera does not join a list left by an earlier test.
        UICamera::ResetShared();
        Kiru::UIPanel::s_PanelList = nullptr;
        ResetFieldStatics();
        // A desktop platform without a command key unless a test says otherwise.
        UICamera::s_PlatformOverride = 2;
        GetScreenManager()->SetScreenSize(128, 128);
        // One pixel per unit, the screen centre at the origin.
        GameObject* eye = Make("eye");
        camera = eye->AddComponent<VornaEngine::Camera>();
        camera->SetOrthographic(true);
        // The size is half the view's height: 64 units up and 64 down over 128 pixels give the
        // one-to-one scale.
        camera->SetOrthographicSize(64.0f);
        eye->GetTransform()->SetPosition(Vector3(0, 0, -100));
        events = Attach<UICamera>(eye);
        // If attaching did not enter the camera in the list, its start-up methods are called by
        // hand, Awake() before OnEnable().
        if (UICamera::eventCameras == nullptr || UICamera::eventCameras->Count() == 0)
        {
            events->Awake();
            events->OnEnable();
        }
        // The fields are clicked with the mouse: the camera reads no touches (another suite scripts those).
        events->acceptTouch = false;
        root = Make("root");
        Attach<Kiru::UIPanel>(root);
    }
    void TearDown() override
    {
        FieldInput() = {};
        // The statics are emptied before the scene goes, so none of them still names an object of
        // this test.
        ResetFieldStatics();
        UICamera::ResetShared();
        UICamera::s_PlatformOverride = -1;
        Kiru::UIPanel::s_PanelList = nullptr;
        ReleaseScreenManager();
        TextTest::TearDown();
    }
    static void ResetFieldStatics()
    {
        UIInput::current = nullptr;
        UIInput::selectedInput = nullptr;
        UIInput::scrollStart = 0;
        UIInput::lastComposition = nullptr;
        UIInput::keyboard = nullptr;
        UIInput::waitingForKeyboard = false;
    }

    // A field whose label (a block-font label, 100 x 20, top-left pivot) shows the placeholder "Name",
    // centred on the screen; with a collider the event camera finds.
    UIInput* Field(const char* name = "field", const char16_t* placeholder = u"Name")
    {
        GameObject* object = Make(name, root);
        GameObject* text = Make((std::string(name) + " label").c_str(), object);
        // The member holds the label of the field made last. In a test with several fields,
        // Shown() therefore reads the newest one, not the selected one.
        label = Attach<UILabel>(text);
        label->set_bitmapFont(font);
        label->set_fontSize(kittest::kBlockCharSize);
        label->m_Pivot = Kiru::Pivot::TopLeft;
        label->SetDimensions(100, 20);
        label->set_text(U(placeholder));
        // Text and colour are set before the field is attached; the tests expect both back, "Name"
        // in half grey, whenever the field is empty.
        label->SetColor(VornaEngine::Color(0.5f, 0.5f, 0.5f, 1.0f));
        // With a top-left pivot, half the width to the left and half the height up puts the middle
        // of the 100 x 20 label at the origin.
        text->GetTransform()->SetLocalPosition(Vector3(-50, 10, 0));
        label->finalAlpha = 1.0f;
        UIInput* input = Attach<UIInput>(object);
        input->label = label;
        Kiru::KiruTools::AddWidgetCollider(object);
        FieldListener* listener = Attach<FieldListener>(object);
        // Each field reports to the listener on its own object, but the two counters behind it are
        // common to all fields.
        Kiru::EventDelegate::Add(input->onChange, Kiru::EventDelegate::New(listener, dorvan::NewStringUtf8("Changed")));
        Kiru::EventDelegate::Add(input->onSubmit, Kiru::EventDelegate::New(listener, dorvan::NewStringUtf8("Submitted")));
        return input;
    }
    // Selects the field through the event camera (which applies it at the end of the frame) and lets
    // editing start in the next frame.
    void Select(UIInput* input)
    {
        input->SetIsSelected(true);
        RunFrame(0.02);
        // A failed assertion here leaves only this helper; the calling test goes on with a field
        // that is not selected.
        ASSERT_TRUE(input->GetIsSelected());
        RunFrame(0.02);
    }
    void Type(const std::u16string& typed)
    {
        FieldInput().typed = typed;
        RunFrame(0.02);
        // Without this the next frame would enter the same characters again.
        FieldInput().typed.clear();
    }
    // Hands the event straight to the field, past the event camera, and returns whether the field
    // answered the key.
    bool Key(UIInput* input, const char* description)
    {
        VornaEngine::Event* event = VornaEngine::Event::KeyEventFromDescription(dorvan::NewStringUtf8(description));
        return input->HandleKeyEvent(event);
    }
    std::u16string Value(UIInput* input) { return S(input->GetValue()); }
    std::u16string Shown() { return S(label->get_text()); }

    VornaEngine::Camera* camera = nullptr;
    UICamera* events = nullptr;
    GameObject* root = nullptr;
    UILabel* label = nullptr;
    // As a member this is built before SetUp() and destroyed after TearDown(), so the replaced
    // calls cover both.
    testcalls::ScopedReplacement m_FieldCalls{kFieldCalls};
};

// Characters are judged one at a time against the text before them. In "-1-2" the first minus
// stands at the start and stays, the second follows a digit and is dropped, giving "-12". In " a
// b" the leading space and the second of the two inner spaces go, and each word gets a capital: "A
// B".
TEST_F(InputFieldTest, TypedCharactersAreValidatedPerKindAndLimited)
{
    using V = UIInput::Validation;
    struct Case
    {
        V validation;
        // Zero sets no limit. Rejected characters do not use it up: "12x345" with a limit of 4
        // gives "1234", because the x was never counted.
        int32_t limit;
        std::u16string typed;
        std::u16string value;
    } cases[] = {
        {V::Integer, 0, u"-1-2", u"-12"},
        {V::Integer, 0, u"1-", u"1"},
        {V::Decimal, 0, u"1.5.", u"1.5"},
        {V::Decimal, 0, u"-.5-", u"-.5"},
        {V::Alphanumeric, 0, u"a_B9!", u"aB9"},
        {V::LowerAlphanumeric, 0, u"Ab_9", u"ab9"},
        {V::PersonName, 0, u"john sMITH", u"John Smith"},
        {V::PersonName, 0, u"o'n'eil", u"O'neil"},
        {V::PersonName, 0, u" a  b", u"A B"},
        {V::None, 4, u"abcdef", u"abcd"},
        {V::Integer, 4, u"12x345", u"1234"},
    };
    for (const Case& c : cases)
    {
        // Narrowing to char is fine for the trace because the typed texts in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        UIInput* input = Field();
        input->validation = c.validation;
        input->characterLimit = c.limit;
        Select(input);
        Type(c.typed);
        EXPECT_EQ(Value(input), c.value);
        EXPECT_EQ(Shown(), c.value);
        // Editing ends before the object is destroyed, so the next case starts with no field being
        // edited.
        input->OnSelectChange(false);
        Kiru::KiruTools::DestroyImmediate(input->GetGameObject());
    }
    // The setter validates and cuts as typing does.
    UIInput* input = Field();
    input->validation = V::Integer;
    input->characterLimit = 4;
    // The letters go first, leaving "12345", and the limit then cuts it to "1234".
    input->SetValue(U(u"1a2b3c4d5"));
    EXPECT_EQ(Value(input), u"1234");
    // On platform 22 typographic apostrophes are made plain before a name is checked.
    UIInput* name = Field("name");
    name->validation = V::PersonName;
    for (const int32_t platform : {2, 22})
    {
        UICamera::s_PlatformOverride = platform;
        // Emptied first so that each platform checks the name from nothing. On platform 2 the
        // typographic apostrophe is not accepted and drops out, which leaves "Oneil".
        name->SetValue(U(u""));
        name->SetValue(U(u"o\u2019neil"));
        EXPECT_EQ(Value(name), platform == 22 ? u"O'neil" : u"Oneil") << platform;
    }
}

TEST_F(InputFieldTest, InsertingKeepsTheLimitAroundTheCaretAndTakesBackspacesFromTheAssembledText)
{
    UIInput* input = Field();
    input->characterLimit = 4;
    Select(input);
    Type(u"abcd");
    // Anchor and caret are both moved to 2, which leaves no selection. With the anchor elsewhere
    // the insertion would replace the selected text and make room for the new character.
    input->SetSelectionStart(2);
    input->SetCaretIndex(2);
    input->InsertText(U(u"x"));
    EXPECT_EQ(Value(input), u"abcd") << "a full field takes no more, wherever the caret is";

    UIInput* other = Field("other");
    Select(other);
    Type(u"xy");
    // Read after the typing, which raised changes of its own.
    const int changes = FieldListener::Changes();
    // The insertion is worked through in order: a and b are added, the backspace takes b, then c
    // follows. "xy" becomes "xyac" with the caret at 4.
    other->InsertText(U(u"ab\bc"));
    EXPECT_EQ(Value(other), u"xyac");
    EXPECT_EQ(other->GetCaretIndex(), 4);
    // The three backspaces take c, a and then y, which was there before the insertion; z then
    // lands behind x.
    other->InsertText(U(u"\b\b\bz"));
    EXPECT_EQ(Value(other), u"xz") << "backspaces reach into the text before the caret";
    EXPECT_EQ(FieldListener::Changes(), changes + 2) << "one change per insertion";

    // Backspace at the start without a selection changes nothing; with one it deletes it.
    other->SetSelectionStart(0);
    other->SetCaretIndex(0);
    other->DeleteBackward();
    EXPECT_EQ(Value(other), u"xz");
    // The anchor is still at 0, so moving the caret to 2 selects both characters and the next
    // backspace deletes them together.
    other->SetCaretIndex(2);
    other->DeleteBackward();
    EXPECT_EQ(Value(other), u"");
}

// A character typed as a surrogate pair (an emoji) is kept whole, and a backspace, a deletion either side
// of the caret, or a backspace in typed text takes both of its units.
TEST_F(InputFieldTest, ASurrogatePairIsTypedAndDeletedWhole)
{
    UIInput* input = Field();
    Select(input);
    // The value has seven units: a at 0, the first pair at 1 and 2, b at 3, the second pair at 4
    // and 5, c at 6.
    Type(u"a\U0001F600b\U0001F33Dc");
    EXPECT_EQ(Value(input), u"a\U0001F600b\U0001F33Dc");
    input->SetSelectionStart(3);
    input->SetCaretIndex(3);
    // The caret at 3 stands right behind the first pair, so units 1 and 2 go and the caret lands
    // on 1. Taking one unit would leave half a character in the value.
    input->DeleteBackward();
    EXPECT_EQ(Value(input), u"ab\U0001F33Dc");
    EXPECT_EQ(input->GetCaretIndex(), 1);
    input->SetSelectionStart(2);
    input->SetCaretIndex(2);
    // Now "ab" stands before the caret and the second pair right after it; the deletion takes both
    // units and leaves "abc".
    input->DeleteForward();
    EXPECT_EQ(Value(input), u"abc");
    // The backspace inside the inserted text must take the whole pair just added; the second one
    // then stands alone between b and c.
    input->InsertText(U(u"\U0001F600\b\U0001F600"));
    EXPECT_EQ(Value(input), u"ab\U0001F600c");
}

TEST_F(InputFieldTest, EditingStartsInTheNextFrameWithTheWholeTextSelectedAndAnIMECursor)
{
    UIInput* input = Field();
    input->SetValue(U(u"hello"));
    // Called directly instead of through Select(), because the state between selection and the
    // first editing frame is what is checked here.
    input->OnSelectChange(true);
    EXPECT_TRUE(input->GetIsSelected());
    EXPECT_TRUE(UICamera::textInputFocused) << "editing holds the keys";
    EXPECT_EQ(input->selectFrame, VornaEngine::Time::GetFrameCount());
    RunFrame(0.02);
    // The frame number is kept only until editing has started; -1 shows that the start is done and
    // will not be repeated.
    EXPECT_EQ(input->selectFrame, -1);
    EXPECT_EQ(input->GetSelectionStart(), 0);
    EXPECT_EQ(input->GetCaretIndex(), 5);
    EXPECT_EQ(GetInputManager()->GetIMECompositionMode(), 1);
    EXPECT_EQ(FieldKeyboard().opens, 0) << "no on-screen keyboard on this platform";

    // Control characters and the arrow keys' private-use codes are not text.
    input->SetSelectionStart(5);
    // The anchor was first moved to the caret at 5; with "hello" still selected, the typing would
    // replace it. Of the six units only "!" and "?" are text and reach the value.
    Type(u"\t!\uF700\uF703\x1f?");
    EXPECT_EQ(Value(input), u"hello!?");

    // A composition shows at the caret and counts as a change.
    const int changes = FieldListener::Changes();
    FieldInput().composition = u"ka";
    RunFrame(0.02);
    // The composed text appears only in the label for now; once the composition is emptied, the
    // label shows the value alone again.
    EXPECT_EQ(Shown(), u"hello!?ka");
    EXPECT_EQ(FieldListener::Changes(), changes + 1);
    FieldInput().composition.clear();
    RunFrame(0.02);
    EXPECT_EQ(Shown(), u"hello!?");

    input->OnSelectChange(false);
    EXPECT_FALSE(UICamera::textInputFocused);
    EXPECT_EQ(GetInputManager()->GetIMECompositionMode(), 0);
    EXPECT_EQ(Shown(), u"hello!?");
    // Emptied after editing has ended, since the placeholder and its grey colour are checked on a
    // field that is not selected.
    input->SetValue(U(u""));
    EXPECT_EQ(Shown(), u"Name") << "an empty field shows its placeholder";
    EXPECT_EQ(Floats(label->GetColor()), Floats(VornaEngine::Color(0.5f, 0.5f, 0.5f, 1.0f)));
}

TEST_F(InputFieldTest, AClickSelectsTheFieldAndOpensTheKeyboardWithItsKindsSettings)
{
    UICamera::s_PlatformOverride = 8;
    struct Case
    {
        const char* what;
        UIInput::InputKind kind;
        int32_t keyboardType;
        // The password case asks for type 0 although its field is set to 4, while the other two
        // pass on their own 7 and 2. It also turns multi-line off and gives no placeholder.
        std::array<uint32_t, 4> options;  // type, autocorrection, multi-line, secure
        std::u16string placeholder;
    } cases[] = {
        {"password", UIInput::InputKind::Password, 4, {0, 0, 0, 1}, u""},
        {"autocorrect", UIInput::InputKind::AutoCorrect, 7, {7, 1, 1, 0}, u"Name"},
        {"plain", UIInput::InputKind::Plain, 2, {2, 0, 1, 0}, u"Name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIInput* input = Field();
        input->inputKind = c.kind;
        input->keyboardType = c.keyboardType;
        input->SetValue(U(u"abc"));
        RunFrame(0.02);
        // Down and up over the field's label: the click selects it.
        InputManager* pointer = GetInputManager();
        // The middle of the 128 x 128 screen, where Field() centres its label and collider.
        pointer->SetMousePosition({64, 64});
        for (bool held : {true, false})
        {
            pointer->SetMouseButton(0, held);
            RunFrame(0.02);
            // Each button state gets a frame of its own; clearing the frame's input afterwards
            // keeps a press or release from being seen twice.
            pointer->ResetFrameInput();
        }
        EXPECT_TRUE(input->GetIsSelected());
        // The click has only selected the field; the keyboard opens when editing starts in this
        // next frame.
        RunFrame(0.02);
        ASSERT_EQ(FieldKeyboard().opens, 1);
        const auto& o = FieldKeyboard().options;
        EXPECT_EQ((std::array<uint32_t, 4>{o.keyboardType, o.autocorrection, o.multiline, o.secure}), c.options);
        EXPECT_EQ(FieldKeyboard().openedWith, u"abc");
        EXPECT_EQ(FieldKeyboard().placeholder, c.placeholder);
        // The label masks a password, although the keyboard was opened with the plain "abc".
        EXPECT_EQ(Shown(), c.kind == UIInput::InputKind::Password ? u"***" : u"abc");
        EXPECT_EQ(input->GetCaret(), nullptr) << "the keyboard's own text box shows the caret";
        // Both flags are raised together, so the field has to cope with a keyboard that reports
        // done and cancelled at once.
        FieldKeyboard().cancelled = FieldKeyboard().done = true;
        RunFrame(0.02);
        RunFrame(0.02);
        EXPECT_FALSE(input->GetIsSelected());
        EXPECT_EQ(UIInput::keyboard, nullptr);
        // Sets the opening count back to zero for the next case, which again expects exactly one.
        FieldKeyboard() = {};
        Kiru::KiruTools::DestroyImmediate(input->GetGameObject());
    }
}

TEST_F(InputFieldTest, KeyboardTextIsMirroredAndSubmittedOnDoneButNotOnCancel)
{
    UICamera::s_PlatformOverride = 8;
    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "done");
        UIInput* input = Field();
        input->validation = UIInput::Validation::Integer;
        input->characterLimit = 4;
        // Each round has its own key; with a common one, the value stored by the submit would make
        // the cancelled round look remembered.
        input->prefsKey = dorvan::NewStringUtf8(cancel ? "cancelled field" : "done field");
        RunFrame(0.02);
        Select(input);
        ASSERT_EQ(FieldKeyboard().opens, 1);
        // The a is refused and the limit of 4 cuts off the 5, so "12a345" becomes "1234" in the
        // field and is written back to the keyboard.
        FieldKeyboard().text = u"12a345";
        RunFrame(0.02);
        EXPECT_EQ(Value(input), u"1234");
        EXPECT_EQ(FieldKeyboard().text, u"1234") << "the keyboard shows what the field took";
        EXPECT_EQ(FieldListener::Submits(), 0);
        FieldKeyboard().done = !cancel;
        FieldKeyboard().cancelled = cancel;
        // The keyboard closes in both rounds; only the done and cancelled flags tell the field
        // whether to submit.
        FieldKeyboard().active = false;
        RunFrame(0.02);
        RunFrame(0.02);
        EXPECT_EQ(FieldListener::Submits(), cancel ? 0 : 1);
        EXPECT_FALSE(input->GetIsSelected());
        EXPECT_EQ(Value(input), u"1234") << "the typed text stays";
        EXPECT_EQ(VornaEngine::PlayerPrefs::HasKey(input->prefsKey), !cancel) << "only a submit remembers";
        FieldKeyboard() = {};
        FieldListener::Submits() = 0;
    }
}

TEST_F(InputFieldTest, AHiddenKeyboardTextBoxTypesThroughItsMarker)
{
    UICamera::s_PlatformOverride = 8;
    UIInput* input = Field();
    input->hideKeyboardInput = true;
    label->set_maxLines(1);
    input->SetValue(U(u"ab"));
    Select(input);
    EXPECT_TRUE(FieldKeyboard().hideInput);
    ASSERT_EQ(FieldKeyboard().opens, 1);
    // With its own text box hidden, the keyboard does not hold the value. What follows the marker
    // is typed text, and a text without the marker means a backspace.
    const std::u16string marker(UIInput::kKeyboardMarker);
    EXPECT_EQ(FieldKeyboard().openedWith, marker);
    FieldKeyboard().text = marker + u"cd";
    RunFrame(0.02);
    // The marker is put back after every read, so that the next difference can be told again.
    EXPECT_EQ(FieldKeyboard().text, marker);
    FieldKeyboard().text = u"";
    RunFrame(0.02);
    EXPECT_EQ(Value(input), u"c") << "the whole text was selected and typed over, then a backspace";
}

TEST_F(InputFieldTest, TheCaretShowsBlinksEveryHalfSecondAndRestartsAfterEachEdit)
{
    UIInput* input = Field();
    Select(input);
    Kiru::UITextureWidget* caret = input->GetCaret();
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->GetEnabled());
    EXPECT_TRUE(caret->GetHasVertices());
    EXPECT_EQ(dorvan::ToUtf8(caret->GetGameObject()->GetName()), UIInput::kCaretName);
    // Blinks: the frames, 0.03 s apart, in which the caret toggles: each first past a half period.
    std::vector<int> toggles;
    // Tracks the last state seen, so that only frames in which the caret changes are noted. Forty
    // frames make 1.2 s, enough for two half periods but not for a third.
    bool shown = true;
    for (int frame = 1; frame <= 40; ++frame)
    {
        RunFrame(0.03);
        if (caret->GetEnabled() != shown)
            toggles.push_back(frame);
        shown = caret->GetEnabled();
    }
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_GE(toggles[0], 16) << "shown for the first half period, from its refresh two frames back";
    // Sixteen frames make only 0.48 s and seventeen make 0.51 s, so the second toggle comes
    // seventeen frames after the first.
    EXPECT_EQ(toggles[1] - toggles[0], 17) << "0.51 s: the first frame past half a second";
    // An edit shows a hidden caret again for a whole half period.
    for (int frame = 0; frame < 20 && caret->GetEnabled(); ++frame)
        RunFrame(0.03);
    // Twenty frames are more than a half period, so the loop above must have met a hidden caret;
    // without one the edit below would prove nothing.
    ASSERT_FALSE(caret->GetEnabled());
    Type(u"a");
    EXPECT_TRUE(caret->GetEnabled());
    EXPECT_EQ(input->GetCaret(), caret) << "the caret is made once";
    // Sixteen frames after the edit are 0.48 s, still inside the half period; the two frames after
    // the loop bring it to 0.54 s and past the end.
    for (int frame = 1; frame <= 16; ++frame)
    {
        RunFrame(0.03);
        EXPECT_TRUE(caret->GetEnabled()) << frame;
    }
    RunFrame(0.03);
    RunFrame(0.03);
    EXPECT_FALSE(caret->GetEnabled()) << "hidden again half a second after the edit";
    input->OnSelectChange(false);
    EXPECT_FALSE(caret->GetEnabled()) << "no caret without editing";
}

TEST_F(InputFieldTest, APasswordShowsItsMaskAndTheFallbackWhenTheFontLacksTheStar)
{
    UIInput* input = Field();
    input->inputKind = UIInput::InputKind::Password;
    input->SetValue(U(u"abc"));
    EXPECT_EQ(Shown(), u"***");
    // A font without '*' shows the fallback mask.
    font->mFont->Clear();
    // The value has not changed, so the label has to be rebuilt by hand to notice that the font
    // has lost its characters.
    input->RefreshLabel();
    EXPECT_EQ(Shown(), std::u16string(3, UIInput::kFallbackMaskText[0]));
}

TEST_F(InputFieldTest, ShiftLeftTwiceThenCutOnTheKeyPath)
{
    struct Case
    {
        // The platform decides which modifier cuts: "^x" works on 2 but not on 0, where "%x" does.
        // With "&" added to "^x" nothing is cut.
        int32_t platform;
        const char* cut;
        bool cuts;
    } cases[] = {{2, "^x", true}, {0, "%x", true}, {0, "^x", false}, {2, "&^x", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.platform) + " " + c.cut);
        UICamera::s_PlatformOverride = c.platform;
        UIInput* input = Field();
        Select(input);
        Type(u"hello");
        ASSERT_EQ(input->GetCaretIndex(), 5);
        EXPECT_TRUE(Key(input, "#left"));
        EXPECT_TRUE(Key(input, "#left"));
        // The anchor stays at 5 while the caret goes to 3. The selection runs backwards, yet its
        // text is still read from left to right as "lo".
        EXPECT_EQ(input->GetSelectionStart(), 5);
        EXPECT_EQ(input->GetCaretIndex(), 3);
        EXPECT_EQ(S(input->GetSelectedText()), u"lo");
        // A known text is put in first, so a key that must not cut can be shown to leave the
        // clipboard alone.
        Kiru::KiruTools::SetClipboard(U(u"before"));
        EXPECT_TRUE(Key(input, c.cut)) << "the letter keys answer also without the shortcut";
        EXPECT_EQ(Value(input), c.cuts ? u"hel" : u"hello");
        EXPECT_EQ(S(Kiru::KiruTools::GetClipboard()), c.cuts ? u"lo" : u"before");
        if (c.cuts)
        {
            // And back in: paste at the caret.
            EXPECT_TRUE(Key(input, c.platform == 0 ? "%v" : "^v"));
            // The cut left the caret at the end of "hel", so pasting "lo" there restores the word.
            EXPECT_EQ(Value(input), u"hello");
        }
        input->OnSelectChange(false);
        Kiru::KiruTools::DestroyImmediate(input->GetGameObject());
    }
}

TEST_F(InputFieldTest, EditingKeysMoveDeleteSelectAndReturnSubmitsOrBreaksTheLine)
{
    UIInput* input = Field();
    Select(input);
    Type(u"abcd");
    EXPECT_TRUE(Key(input, "home"));
    EXPECT_EQ(input->GetCaretIndex(), 0);
    EXPECT_TRUE(Key(input, "backspace"));
    EXPECT_EQ(Value(input), u"abcd") << "nothing before the caret";
    // The caret is still at 0, so the deletion takes the a in front of it.
    EXPECT_TRUE(Key(input, "delete"));
    EXPECT_EQ(Value(input), u"bcd");
    EXPECT_TRUE(Key(input, "end"));
    EXPECT_EQ(input->GetCaretIndex(), 3);
    EXPECT_TRUE(Key(input, "^a"));
    EXPECT_EQ(input->GetSelectionStart(), 0);
    EXPECT_EQ(input->GetCaretIndex(), 3);
    EXPECT_TRUE(Key(input, "backspace"));
    EXPECT_EQ(Value(input), u"") << "backspace deletes the selection";
    EXPECT_TRUE(Key(input, "left")) << "moves answer on an empty value too";
    // Keys the field has no use for are reported as not answered.
    EXPECT_FALSE(Key(input, "f1"));

    struct Case
    {
        const char* what;
        int32_t maxLines;
        UILabel::Overflow overflow;
        UIInput::ReturnKeyAction action;
        const char* key;
        // In the Default cases, return breaks the line only where the label is multi-line and
        // shrinks its content, and no ctrl is held. NewLine and Submit decide by themselves: the
        // first breaks even on a one-line trimmed label, the second submits even on a multi-line
        // one.
        bool newLine;
    } cases[] = {
        {"single line", 1, UILabel::Overflow::ShrinkContent, UIInput::ReturnKeyAction::Default, "return", false},
        {"multi-line shrinking", 0, UILabel::Overflow::ShrinkContent, UIInput::ReturnKeyAction::Default, "return", true},
        {"multi-line with ctrl", 0, UILabel::Overflow::ShrinkContent, UIInput::ReturnKeyAction::Default, "^return", false},
        {"multi-line trimmed", 0, UILabel::Overflow::TrimContent, UIInput::ReturnKeyAction::Default, "return", false},
        {"asks for new lines", 1, UILabel::Overflow::TrimContent, UIInput::ReturnKeyAction::NewLine, "[enter]", true},
        {"asks to submit", 0, UILabel::Overflow::ShrinkContent, UIInput::ReturnKeyAction::Submit, "return", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        label->set_maxLines(c.maxLines);
        label->set_overflowMethod(c.overflow);
        input->returnKeyAction = c.action;
        input->SetValue(U(u"x"));
        // Read anew for each case because the count runs on through the table; a line break must
        // leave it unchanged.
        const int submits = FieldListener::Submits();
        EXPECT_TRUE(Key(input, c.key));
        EXPECT_EQ(Value(input), c.newLine ? u"x\n" : u"x");
        EXPECT_EQ(FieldListener::Submits(), submits + (c.newLine ? 0 : 1));
        // An answered return leaves no current key behind, whether it broke the line or submitted.
        EXPECT_EQ(UICamera::currentKeyCode, 0);
    }
}

TEST_F(InputFieldTest, RememberedValuesSurviveARestartAndAPasswordOnlyInTheCredentialStore)
{
    struct Case
    {
        const char* key;
        UIInput::InputKind kind;
    } cases[] = {{"remembered name", UIInput::InputKind::Plain}, {"remembered password", UIInput::InputKind::Password}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        dorvan::String* key = dorvan::NewStringUtf8(c.key);
        {
            UIInput* input = Field();
            input->inputKind = c.kind;
            input->prefsKey = key;
            // The key and kind are set before this first frame, in which the field looks for a
            // remembered value.
            RunFrame(0.02);
            Select(input);
            Type(u"Abc1");
            // Submitting is what stores the value; the field is then destroyed, so the next one
            // can get it only from the store.
            input->SubmitValue();
            Kiru::KiruTools::DestroyImmediate(input->GetGameObject());
        }
        const bool password = c.kind == UIInput::InputKind::Password;
        EXPECT_EQ(VornaEngine::PlayerPrefs::HasKey(key), !password);
        // The value must be in one store and absent from the other: a plain one never enters the
        // credential store, a password never the preferences.
        EXPECT_EQ(host::StandardCredentialStore().Get(c.key), password ? std::optional<std::string>("Abc1") : std::nullopt);

        // A new field with the key starts from the remembered value, not from its stored one.
        host::ReopenStandardUserDefaults();
        UIInput* again = Field("again");
        // The kind decides which store is asked, so it has to be in place before the frame below.
        again->inputKind = c.kind;
        again->prefsKey = key;
        again->storedValue = U(u"stored");
        RunFrame(0.02);
        EXPECT_EQ(Value(again), u"Abc1");
        // An emptied value forgets it.
        again->SetValue(U(u""));
        EXPECT_FALSE(VornaEngine::PlayerPrefs::HasKey(key));
        // Both stores are checked whatever the kind, so no copy may stay behind in either.
        EXPECT_FALSE(host::StandardCredentialStore().Has(c.key));
        Kiru::KiruTools::DestroyImmediate(again->GetGameObject());
    }
    // Without a remembered value the stored one starts, its escaped line breaks made real.
    UIInput* fresh = Field("fresh");
    fresh->prefsKey = dorvan::NewStringUtf8("never stored");
    // The source escape yields a backslash and an n, two characters, which the field turns into
    // one real line break at start.
    fresh->storedValue = U(u"one\\ntwo");
    RunFrame(0.02);
    EXPECT_EQ(Value(fresh), u"one\ntwo");
}
TEST_F(InputFieldTest, APressPlacesTheCaretUnderThePointerAndShiftExtendsTheSelection)
{
    UIInput* input = Field();
    input->SetValue(U(u"abcd"));
    Select(input);
    InputManager* pointer = GetInputManager();
    // Screen pixels: the label's left edge is at 14, its text's middle row at 69; glyph k spans 8k + 1 to
    // 8k + 7 from the edge, so 17 is the gap before the third glyph.
    auto press = [&](float labelX) {
        // The label's middle row is used for every press, so only the horizontal position decides
        // the caret: 17 from the edge is screen pixel 31.
        pointer->SetMousePosition({14.0f + labelX, 69.0f});
        for (bool held : {true, false})
        {
            pointer->SetMouseButton(0, held);
            RunFrame(0.02);
            pointer->ResetFrameInput();
        }
    };
    press(17.0f);
    EXPECT_EQ(input->GetCaretIndex(), 2);
    EXPECT_EQ(input->GetSelectionStart(), 2);
    pointer->SetKeyState(304, true);
    // The fourth glyph ends at 31 from the edge, so 32.5 lies behind the text and the caret goes
    // to 4. The key is held through both frames of the press.
    press(32.5f);
    pointer->SetKeyState(304, false);
    EXPECT_EQ(input->GetSelectionStart(), 2) << "shift keeps the anchor";
    EXPECT_EQ(input->GetCaretIndex(), 4);
    EXPECT_EQ(S(input->GetSelectedText()), u"cd");
    // A drag moves the caret to the pointer being processed and keeps the anchor.
    UICamera::InputSource* mouse = UICamera::GetMouseSource(0);
    // Nine from the edge is where the second glyph starts, so the caret goes to 1, in front of the
    // anchor at 2.
    mouse->position = Vector2(14.0f + 9.0f, 69.0f);
    UICamera::currentSource = mouse;
    UICamera::inputScheme = UICamera::kSchemeMouse;
    // The caret follows the source's position, not this delta: the same delta further down,
    // without a source, gives 0.
    input->OnDragMove(Vector2(1, 0));
    EXPECT_EQ(input->GetCaretIndex(), 1);
    EXPECT_EQ(input->GetSelectionStart(), 2);
    // Outside the polling no pointer is being processed: the caret goes to the start.
    UICamera::currentSource = nullptr;
    input->OnDragMove(Vector2(1, 0));
    EXPECT_EQ(input->GetCaretIndex(), 0);
}

TEST_F(InputFieldTest, AScrollingOneLineFieldKeepsTheCaretsCharacterInView)
{
    UIInput* input = Field();
    label->set_maxLines(1);
    label->set_overflowMethod(UILabel::Overflow::TrimContent);
    // Glyphs are 8 apart, so the six typed characters need 48 units and the end of the text fits
    // only if the start is scrolled out.
    label->SetDimensions(24, 20);
    Select(input);
    Type(u"abcdef");
    ASSERT_EQ(input->GetCaretIndex(), 6);
    // Read from the field instead of being fixed here, so the steps below hold for whatever number
    // of characters fits.
    const int32_t first = UIInput::scrollStart;
    EXPECT_GT(first, 0) << "the end of a long text is in view";
    EXPECT_EQ(Shown(), std::u16string(u"abcdef").substr(static_cast<size_t>(first)));
    EXPECT_EQ(label->GetPivot(), Kiru::Pivot::TopRight) << "pinned to the right";
    // Left up to the first shown character changes nothing; one more scrolls it in and pins left.
    while (input->GetCaretIndex() > first)
        Key(input, "left");
    // The caret now stands before the first shown character, which is still in view, so nothing
    // had to scroll.
    EXPECT_EQ(UIInput::scrollStart, first);
    Key(input, "left");
    EXPECT_EQ(UIInput::scrollStart, first - 1);
    // The character that was just out of view is now the first one shown.
    EXPECT_EQ(Shown().front(), u"abcdef"[first - 1]);
    EXPECT_EQ(label->GetPivot(), Kiru::Pivot::TopLeft);
    input->OnSelectChange(false);
    EXPECT_EQ(Shown(), u"abcdef") << "deselected, the whole value is the label's text";
}

TEST_F(InputFieldTest, AChangeHandlerThatSetsAnotherFieldRaisesNoSecondChange)
{
    UIInput* first = Field("first");
    UIInput* second = Field("second");
    // Set before any change is raised, since Forward() uses it at once.
    FieldListener::Other() = second;
    FieldListener* forwarder = first->GetGameObject()->GetComponent<FieldListener>();
    // Added after the counting entry that Field() made, so the first field's list counts its
    // change and then sets the second field.
    Kiru::EventDelegate::Add(first->onChange, Kiru::EventDelegate::New(forwarder, dorvan::NewStringUtf8("Forward")));
    FieldListener::Changes() = 0;
    // The first field's list is still running when Forward() sets the second field. That field
    // takes "forwarded" but does not run its own list, so the count stops at 1.
    first->SetValue(U(u"x"));
    EXPECT_EQ(Value(second), u"forwarded");
    EXPECT_EQ(FieldListener::Changes(), 1) << "only the first field's list ran";
    // The current field is cleared once its list is through; after that a direct change of the
    // second field raises its list normally, making 2.
    EXPECT_EQ(UIInput::current, nullptr);
    second->SetValue(U(u"y"));
    EXPECT_EQ(FieldListener::Changes(), 2);
}
TEST_F(InputFieldTest, ATabTargetBecomesTheDownNeighbourOfTheFieldsKeyNavigation)
{
    UIInput* input = Field();
    GameObject* next = Make("next", root);
    // Set before the first frame, because the conversion happens when the field starts.
    input->tabTarget = next;
    RunFrame(0.02);
    EXPECT_EQ(input->tabTarget, nullptr) << "converted once, at start";
    // The class is looked up by name in the kit's registered image, which also proves that it can
    // be found there at run time.
    dorvan::Class* navigation = dorvan::FindClass(dorvan::FindImage(Kiru::kKitAssemblyName), "", "UIKeyNavigation");
    ASSERT_NE(navigation, nullptr) << "the kit registers its key navigation";
    VornaEngine::Component* added = input->GetGameObject()->GetComponent(dorvan::GetReflectionType(navigation));
    ASSERT_NE(added, nullptr);
    // Read by field name through the runtime's metadata, so the neighbour is checked on the
    // component the field itself added.
    EXPECT_EQ(dorvan::GetFieldValue(added, dorvan::FindField(navigation, "onDown")), next);
}
}  // namespace
