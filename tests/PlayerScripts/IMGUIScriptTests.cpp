// The scripts' immediate-mode GUI over the native GUI state: events and key descriptions, the style,
// state and offset views, skins, the layout tree and the pass entry points, through the registered
// calls of the input and GUI modules. Events here are layout, used and mouse events; nothing draws.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptHost.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "tests/Scripts/ReplacedCalls.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace imguiscripts
{
namespace VE = VornaEngine;

// An exception class derived from the exit exception: not recognised, the test is by exact class.
class DerivedExitGUIException : public VE::ExitGUIException
{
    // No constructor is registered and the fixture does not list this class. Its one use is
    // through StaticClass(), where CreateException makes an instance to pass to
    // EndGUIFromException.
    DORVAN_CLASS(DerivedExitGUIException)
};
DORVAN_DEFINE_CLASS(DerivedExitGUIException, "Game", "DerivedExitGUIException", "Game",
                    VE::ExitGUIException)
{
}

// A script with a GUI pass, whose layout tree is dropped with it.
class LayoutOwner : public VE::ScriptBehaviour
{
    DORVAN_CLASS(LayoutOwner)
public:
    // Empty because the test that adds this script drives BeginGUI and EndGUI itself, with the
    // script's instance ID as the owner. The tree comes from that pass, not from this method.
    void OnGUI() {}
};
DORVAN_DEFINE_CLASS(LayoutOwner, "Game", "LayoutOwner", "Game", VE::ScriptBehaviour)
{
    c.Constructor<&LayoutOwner::Ctor>();
    c.Method<&LayoutOwner::OnGUI>("OnGUI");
}

// Notes the instance ID of each behaviour whose OnGUI runs, in order.
std::vector<int32_t>& GUIOrder()
{
    // Built on first use and kept for the whole process, so IDs from an earlier dispatch stay in
    // it until a test clears it.
    static std::vector<int32_t> order;
    return order;
}
class GUIOrderRecorder : public VE::ScriptBehaviour
{
    DORVAN_CLASS(GUIOrderRecorder)
public:
    void OnGUI() { GUIOrder().push_back(GetInstanceID()); }
};
DORVAN_DEFINE_CLASS(GUIOrderRecorder, "Game", "GUIOrderRecorder", "Game", VE::ScriptBehaviour)
{
    c.Constructor<&GUIOrderRecorder::Ctor>();
    c.Method<&GUIOrderRecorder::OnGUI>("OnGUI");
}

// The suite's screen, default skin, exit count and (for one test) line height; outside its tests the
// engine's own calls answer.
bool gFixedLineHeight = false;  // set by the one test that fixes the line height
// Read while gFixedLineHeight is true. The test changes it between calls on one style, so the
// value must be fetched again at each call.
float gLineHeight = 0.0f;
// Installed for the whole fixture, so it must forward to the engine's function while the flag is
// off. Otherwise the tests that measure styles would get a line height of 0.
float FixedLineHeight(void* style)
{
    return gFixedLineHeight ? gLineHeight : GUIStyle_CUSTOM_Internal_GetLineHeight(style);
}

int gExitCount = 0;
// Takes the place of the native exit call and does nothing but count. The tests can then tell
// whether EndGUI or EndGUIFromException reached the native side, but the native exit itself does
// not run.
void CountExit()
{
    ++gExitCount;
}

// Plain globals rather than constants, so a test can make the screen wider than the 800 pixels to
// which the top layout group is clamped. SetUp puts both sizes back.
int32_t gScreenWidth = 800;
int32_t gScreenHeight = 600;
int32_t ScreenWidthDouble()
{
    return gScreenWidth;
}
int32_t ScreenHeightDouble()
{
    return gScreenHeight;
}

dorvan::Object* gDefaultSkin = nullptr;  // kept alive by the fixture's handle
// The requested skin number is ignored: whichever skin is asked for, the fixture's own is
// returned. Between TearDown and the next SetUp the answer is null.
dorvan::Object* DefaultSkinDouble(int32_t)
{
    return gDefaultSkin;
}

// Each entry ties a managed call name to its double. The names must match the registered calls
// exactly, and the signatures must be those of the calls they replace.
const testcalls::ReplacedCalls kGUIDoubles{
    testcalls::Replace<&ScreenWidthDouble>("VornaEngine.Screen::get_width"),
    testcalls::Replace<&ScreenHeightDouble>("VornaEngine.Screen::get_height"),
    testcalls::Replace<&DefaultSkinDouble>("VornaEngine.GUIUtility::Internal_GetDefaultSkin"),
    testcalls::Replace<&CountExit>("VornaEngine.GUIUtility::Internal_ExitGUI"),
    testcalls::Replace<&FixedLineHeight>("VornaEngine.GUIStyle::Internal_GetLineHeight"),
};

// Runs the body and succeeds if it throws a managed exception of exactly class E. A derived class
// counts as a failure, and the message names what was raised. A C++ exception of another type is
// not caught here and reaches the test framework.
template<class E, class Body>
testing::AssertionResult Raises(Body&& body)
{
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // Compares class pointers, so a subclass of E does not match. This keeps a test from
        // passing on a more special exception than the one it names.
        if (thrown.Get()->GetClass() == E::StaticClass())
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "raised " << thrown.Get()->GetClass()->name;
    }
    return testing::AssertionFailure() << "raised nothing";
}

// Makes an option from its raw kind number, for kinds the tests give as numbers. The value is
// boxed as a float because the layout code unboxes these values as floats; another boxed type
// raises an invalid cast.
VE::GUILayoutOption* GUILayoutOptionOf(int32_t kind, float value)
{
    return VE::GUILayoutOption::New(kind, dorvan::BoxValue<float>(value));
}

dorvan::String* Str(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

namespace
{
// An arbitrary owner ID, used where no script needs to exist. What matters is that the layout pass
// and the later passes use the same number, since the stored layout tree is found by it.
constexpr int32_t kOwnerID = 4242;

// Gives each test a fresh GUI state, a default skin, the replaced calls and the master event as
// current event. Tests run whole passes through Pass(), or write out the same steps when the body
// is expected to raise.
class IMGUIScriptTest : public ScriptingSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        // Both behaviours are added to the scene by class in later tests, which is why they are
        // registered. The exception class is used without being in this list.
        dorvan::RegisterClasses({&LayoutOwner::StaticClass, &GUIOrderRecorder::StaticClass});
    }
    void SetUp() override
    {
        // The base set-up comes first because the steps below create managed objects and a handle.
        // TearDown mirrors this and calls the base last, after the handle has been freed.
        ScriptingSceneTest::SetUp();
        GetGUIState().Reset();
        gScreenWidth = 800;
        gScreenHeight = 600;
        gExitCount = 0;
        m_Skin = NewSkin();
        // m_Skin and gDefaultSkin are bare C++ pointers, which do not keep a managed object alive
        // by themselves. The handle does that until TearDown frees it.
        m_SkinHandle = dorvan::NewHandle(m_Skin);
        gDefaultSkin = m_Skin;
        // Master() and Pass() work on the current event, so one has to be current before a test
        // body starts.
        VE::Event::Internal_MakeMasterEventCurrent();
    }
    void TearDown() override
    {
        // Cleared here rather than in the test that sets it, so an early return from a failed
        // assertion cannot leave the fixed line height on for the next test.
        gFixedLineHeight = false;
        // These statics outlive the test. They are cleared before the handle is freed so that they
        // do not keep pointing at this test's skin.
        VE::GUISkin::s_Current = nullptr;
        VE::GUI::s_Skin = nullptr;
        gDefaultSkin = nullptr;
        dorvan::FreeHandle(m_SkinHandle);
        GetGUIState().Reset();
        ScriptingSceneTest::TearDown();
    }

    // Makes a skin ready for lookups. New() only allocates, so Ctor() has to be called by hand,
    // and Apply() must follow because the styles get their names from it.
    static VE::GUISkin* NewSkin()
    {
        VE::GUISkin* skin = dorvan::New<VE::GUISkin>();
        skin->Ctor();
        skin->Apply();
        return skin;
    }

    // Returns whatever event is current, which is the master event unless a test has set its own.
    // A test that calls SetCurrent with another event must restore the master before using Pass().
    static VE::Event* Master() { return VE::Event::GetCurrent(); }

    // One GUI pass of the owner as the engine runs it for an event of the type.
    void Pass(int32_t type, const std::function<void()>& body, int32_t layout = 1)
    {
        // The type is set before the pass starts because it decides what the layout calls do: a
        // layout event builds the tree and returns placeholders, while a mouse event reads back
        // the placed rectangles.
        Master()->SetType(type);
        // Passes of one test share m_Cache, as the passes of one script would. If the body raises,
        // EndGUI and EndPass below are skipped, so tests that expect an exception inside a pass do
        // not put it in the body.
        GetGUIState().StartPass(&m_Cache);
        VE::GUIUtility::BeginGUI(0, kOwnerID, layout);
        body();
        VE::GUIUtility::EndGUI(layout);
        GetGUIState().EndPass();
    }

    // A style whose size comes from its padding and fixed sizes alone (no text is measured).
    static VE::GUIStyle* BlockStyle(int margin, float width, float height)
    {
        // Only the left and top padding are set, and the other two sides stay 0, so the block
        // measures exactly width by height. BlockStyle(4, 30, 10) gives a 30 by 10 block with a
        // margin of 4 on each side. The casts drop any fraction.
        VE::GUIStyle* style = VE::GUIStyle::New();
        VE::RectOffset* offsets = style->GetMargin();
        offsets->SetLeft(margin);
        offsets->SetRight(margin);
        offsets->SetTop(margin);
        offsets->SetBottom(margin);
        VE::RectOffset* padding = style->GetPadding();
        padding->SetLeft(int32_t(width));
        padding->SetTop(int32_t(height));
        return style;
    }

    // Holds the control IDs taken during the passes. A test that counts IDs per case has to use a
    // cache of its own.
    GUILayoutCache m_Cache;
    VE::GUISkin* m_Skin = nullptr;
    uint32_t m_SkinHandle = 0;
    // As a member it is constructed before SetUp and destroyed after TearDown, so the doubles are
    // in place during both.
    testcalls::ScopedReplacement m_Doubles{kGUIDoubles};
};

TEST_F(IMGUIScriptTest, KeyDescriptionsGiveKeyDownEventsWithKeyCodesCharactersAndModifiers)
{
    struct Case
    {
        const char* description;
        int32_t keyCode;
        char16_t character;
        int32_t modifiers;
    };
    // The cases separate the rules. A letter prefixed with # has its key code but no character,
    // and "A" is lowered to key 97 without gaining Shift. Named keys match in any case, as "^LEFT"
    // shows. Return and the bracketed keypad keys carry a character, while tab and KeypadMultiply
    // do not.
    const Case cases[] = {
        {"#a", 97, 0, VE::EventModifiers::Shift},
        {"a", 97, u'a', 0},
        {"A", 97, u'a', 0},
        {"$", 36, u'$', 0},
        {"return", 13, u'\n', 0},
        {"up", 273, 0, VE::EventModifiers::FunctionKey},
        {"^LEFT", 276, 0, VE::EventModifiers::Control | VE::EventModifiers::FunctionKey},
        {"&%f15", 296, 0, VE::EventModifiers::Alt | VE::EventModifiers::Command | VE::EventModifiers::FunctionKey},
        {"[enter]", 271, u'\n', 0},
        {"[-]", 269, u'-', 0},
        {"space", 32, u' ', 0},
        {"tab", 9, 0, 0},
        {"pgup", 280, 0, VE::EventModifiers::FunctionKey},
        {"KeypadMultiply", 268, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Adds the description to a failure message, since all cases fail on the same lines.
        SCOPED_TRACE(c.description);
        VE::Event* event = VE::Event::KeyEventFromDescription(Str(c.description));
        EXPECT_EQ(event->GetRawType(), VE::EventType::KeyDown);
        EXPECT_EQ(event->GetKeyCode(), c.keyCode);
        EXPECT_EQ(event->GetCharacter(), c.character);
        EXPECT_EQ(event->GetModifiers(), c.modifiers);
    }
    // Covers the empty description as well: it gives key code 0 silently, unlike a string made of
    // prefixes alone, which logs an error.
    EXPECT_FALSE(Reports().Contains("Unable to find a key named"));
}

TEST_F(IMGUIScriptTest, PrefixCharactersAloneAndUnknownNamesLogAnErrorAndKeepKeyCodeZero)
{
    VE::Event* prefixes = VE::Event::KeyEventFromDescription(Str("#^&%"));
    // Four prefixes set four separate modifier bits, which together make 15. The modifiers are
    // kept although no key name follows.
    EXPECT_EQ(prefixes->GetModifiers(), 15);
    EXPECT_EQ(prefixes->GetKeyCode(), 0);
    EXPECT_EQ(Reports().LinesContaining("Unable to find a key named ''"), 1);
    // "$" is no prefix, so it stays part of the name.
    VE::Event* dollar = VE::Event::KeyEventFromDescription(Str("$up"));
    // Parsing stops at the first character that is not a prefix. The whole "$up" is then looked up
    // as a name and fails, even though "up" alone is a key.
    EXPECT_EQ(dollar->GetKeyCode(), 0);
    EXPECT_EQ(dollar->GetModifiers(), 0);
    EXPECT_EQ(Reports().LinesContaining("Unable to find a key named '$up'"), 1);
}

TEST_F(IMGUIScriptTest, ReturnClearsTheFunctionKeyFlagThatArrowsSet)
{
    VE::Event* event = VE::Event::KeyEventFromDescription(Str("down"));
    EXPECT_TRUE(event->GetFunctionKey());
    // Setting and clearing Numeric must touch its own bit alone; the FunctionKey bit set by the
    // arrow key has to survive both steps.
    event->SetNumeric(true);
    EXPECT_EQ(event->GetModifiers(), VE::EventModifiers::FunctionKey | VE::EventModifiers::Numeric);
    event->SetNumeric(false);
    EXPECT_EQ(event->GetModifiers(), VE::EventModifiers::FunctionKey);
    EXPECT_FALSE(VE::Event::KeyEventFromDescription(Str("return"))->GetFunctionKey());
}

TEST_F(IMGUIScriptTest, EventsCompareAndHashByKeyOrMousePositionAndModifiers)
{
    VE::Event* a = VE::Event::KeyEventFromDescription(Str("#x"));
    VE::Event* b = VE::Event::KeyEventFromDescription(Str("#x"));
    // The character is changed on purpose. Equality and hash of key events use the key code and
    // the modifiers, so the two must still match.
    b->SetCharacter(u'X');
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    // The hash is the key code times 37 with the modifier bits or'ed in. For x that is 120 * 37 =
    // 4440, combined with Shift.
    EXPECT_EQ(a->GetHashCode(), int32_t(120 * 37) | VE::EventModifiers::Shift);
    EXPECT_FALSE(a->Equals(VE::Event::KeyEventFromDescription(Str("x"))));
    EXPECT_FALSE(a->Equals(nullptr));
    // An object of another class must compare unequal without raising a cast error.
    EXPECT_FALSE(a->Equals(VE::GUIContent::New()));

    VE::Event* down = dorvan::New<VE::Event>();
    down->Ctor();
    down->SetType(VE::EventType::MouseDown);
    down->SetMousePosition(VE::Vector2(10.0f, 20.0f));
    VE::Event* copy = dorvan::New<VE::Event>();
    copy->CtorCopy(down);
    EXPECT_TRUE(down->Equals(copy));
    EXPECT_EQ(down->GetHashCode(), copy->GetHashCode());
    // Half a pixel is enough to make the events differ, so positions are compared without rounding
    // to whole pixels.
    copy->SetMousePosition(VE::Vector2(10.0f, 20.5f));
    EXPECT_FALSE(down->Equals(copy));
    EXPECT_EQ(dorvan::ToUtf8(down->ToString()), "Event: MouseDown   Position: (10.0, 20.0) Modifiers: None");

    EXPECT_TRUE(Raises<dorvan::ArgumentException>([] { dorvan::New<VE::Event>()->CtorCopy(nullptr); }));
}

TEST_F(IMGUIScriptTest, CurrentEventFallsBackToTheMasterEvent)
{
    VE::Event* master = VE::Event::GetCurrent();
    ASSERT_NE(master, nullptr);
    // The managed event and the native GUI state have to agree: the native side holds the same
    // record that the managed object points to. The checks below repeat this after each switch.
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), master->m_Ptr);
    VE::Event* own = dorvan::New<VE::Event>();
    own->Ctor();
    VE::Event::SetCurrent(own);
    EXPECT_EQ(VE::Event::GetCurrent(), own);
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), own->m_Ptr);
    // Null does not leave the state without an event. Both sides go back to the master event, the
    // same object as before.
    VE::Event::SetCurrent(nullptr);
    EXPECT_EQ(VE::Event::GetCurrent(), master);
    EXPECT_EQ(GetGUIState().GetCurrentEvent(), master->m_Ptr);
    VE::Event::Internal_MakeMasterEventCurrent();
    EXPECT_EQ(VE::Event::GetCurrent(), master) << "made once";
}

TEST_F(IMGUIScriptTest, StyleViewsAreMadeOnceAndWriteThroughToTheStyle)
{
    VE::GUIStyle* style = VE::GUIStyle::New();
    VE::RectOffset* margin = style->GetMargin();
    // The getter hands out one cached view, so a reference kept by a script stays the current one.
    EXPECT_EQ(style->GetMargin(), margin);
    EXPECT_EQ(style->GetNormal(), style->GetNormal());
    margin->SetLeft(7);
    margin->SetBottom(3);
    // Reads the native record directly, so the checks below prove that a write through a view
    // reached the style and not just a copy in the view.
    const GUIStyle& record = *static_cast<GUIStyle*>(style->m_Ptr);
    EXPECT_EQ(record.m_Margin.left, 7);
    EXPECT_EQ(record.m_Margin.bottom, 3);
    style->GetPadding()->SetTop(5);
    EXPECT_EQ(record.m_Padding.top, 5);
    // Margin and padding are separate records of the same layout, so a write to the padding's top
    // must leave the margin's top at 0.
    EXPECT_EQ(record.m_Margin.top, 0);

    // A view's finaliser frees nothing; a free-standing state or offset frees its own record.
    style->GetNormal()->Finalize();
    margin->Finalize();
    EXPECT_NE(style->GetNormal()->m_Ptr, nullptr);
    EXPECT_EQ(margin->GetLeft(), 7);
    VE::GUIStyleState* own = dorvan::New<VE::GUIStyleState>();
    own->Ctor();
    ASSERT_NE(own->m_Ptr, nullptr);
    own->Finalize();
    // The pointer is nulled when the record is freed, which keeps a second finalise from freeing
    // it again.
    EXPECT_EQ(own->m_Ptr, nullptr);

    VE::RectOffset* sides = VE::RectOffset::New(1, 2, 3, 4);
    // The arguments run left, right, top, bottom. Horizontal is left plus right, 1 + 2 = 3, and
    // vertical is top plus bottom, 3 + 4 = 7.
    EXPECT_EQ(sides->GetHorizontal(), 3);
    EXPECT_EQ(sides->GetVertical(), 7);
    EXPECT_EQ(dorvan::ToUtf8(sides->ToString()), "RectOffset (l:1 r:2 t:3 b:4)");
    sides->Finalize();
    EXPECT_EQ(sides->m_Ptr, nullptr);
}

TEST_F(IMGUIScriptTest, LineHeightsRoundHalvesToEven)
{
    gFixedLineHeight = true;
    VE::GUIStyle* style = VE::GUIStyle::New();
    // 14.5 is the telling case: rounding halves up would give 15, while halves to even gives 14.
    // With 15.5 both rules give 16, and 15.25 is no half at all.
    const std::pair<float, float> cases[] = {{14.5f, 14.0f}, {15.5f, 16.0f}, {15.25f, 15.0f}, {0.0f, 0.0f}};
    for (auto [raw, rounded] : cases)
    {
        gLineHeight = raw;
        EXPECT_EQ(style->GetLineHeight(), rounded) << raw;
    }
}

TEST_F(IMGUIScriptTest, HeightDependsOnWidthOnlyForWrappingStylesWithoutFixedHeightOrImageAlone)
{
    VE::GUIStyle* style = VE::GUIStyle::New();
    // The fields are set on the native record, so the managed getter has to ask the native style
    // each time and cannot rely on a cached answer.
    GUIStyle& record = *static_cast<GUIStyle*>(style->m_Ptr);
    EXPECT_FALSE(style->GetHeightDependsOnWidth());
    record.m_WordWrap = true;
    EXPECT_TRUE(style->GetHeightDependsOnWidth());
    record.m_FixedHeight = 20.0f;
    EXPECT_FALSE(style->GetHeightDependsOnWidth());
    // The fixed height is taken away again first, so that the image position alone must explain
    // the false result below.
    record.m_FixedHeight = 0.0f;
    record.m_ImagePosition = 2;
    EXPECT_FALSE(style->GetHeightDependsOnWidth());
}

TEST_F(IMGUIScriptTest, DrawingNullContentLogsAnErrorAndMeasuringItWarnsAndMeasuresEmptyContent)
{
    VE::GUIStyle* style = VE::GUIStyle::New();
    style->Draw(VE::Rect(0, 0, 10, 10), nullptr, 1);
    EXPECT_EQ(Reports().LinesContaining("A GUIStyle was asked to draw null content"), 1);
    // Empty content measures to the padding; null content is measured as empty content, with a warning.
    style->GetPadding()->SetLeft(6);
    style->GetPadding()->SetTop(2);
    style->GetPadding()->SetBottom(3);
    const VE::Vector2 size = style->CalcSize(VE::GUIContent::GetNone());
    EXPECT_EQ(size.x, 6.0f);
    // A lower bound, because the height may include more than the 2 + 3 = 5 pixels of padding. The
    // width has no such addition and is compared exactly.
    EXPECT_GE(size.y, 5.0f);
    const VE::Vector2 nullSize = style->CalcSize(nullptr);
    EXPECT_EQ(nullSize.x, size.x);
    EXPECT_EQ(nullSize.y, size.y);
    EXPECT_EQ(style->CalcHeight(nullptr, 10.0f), style->CalcHeight(VE::GUIContent::GetNone(), 10.0f));
    // One warning comes from CalcSize(nullptr) and one from CalcHeight(nullptr). The calls with
    // GetNone() add none.
    EXPECT_EQ(Reports().LinesContaining("GUIContent is null. Use GUIContent.none."), 2);
}

TEST_F(IMGUIScriptTest, SkinLooksStylesUpInAnyCaseAndCustomStylesOverrideOnlyInTheMap)
{
    ASSERT_TRUE(VE::Object::IsAlive(m_Skin));
    EXPECT_EQ(m_Skin->FindStyle(Str("BUTTON")), m_Skin->GetButton());
    EXPECT_EQ(m_Skin->FindStyle(Str("Label")), m_Skin->GetLabel());
    EXPECT_EQ(m_Skin->FindStyle(Str("nothing")), nullptr);

    VE::GUIStyle* custom = VE::GUIStyle::New();
    custom->SetName(Str("Button"));
    VE::GUIStyle* builtIn = m_Skin->GetButton();
    // Slot 0 of the array stays null, so SetCustomStyles must skip null entries and still pick up
    // the style after them.
    dorvan::Array<VE::GUIStyle*>* styles = dorvan::NewArrayOf<VE::GUIStyle*>(2);
    styles->Data()[1] = custom;
    m_Skin->SetCustomStyles(styles);
    // The lookup by name finds the custom style because it carries the same name apart from case.
    // GetButton() reads the built-in slot, so it still returns the old style below.
    EXPECT_EQ(m_Skin->FindStyle(Str("button")), custom);
    EXPECT_EQ(m_Skin->GetButton(), builtIn);
    EXPECT_EQ(dorvan::ToUtf8(builtIn->GetName()), "button");
}

TEST_F(IMGUIScriptTest, ANewSkinHasTwentyDistinctStylesNamedByTheirKeysAfterApply)
{
    VE::GUISkin* skin = NewSkin();
    dorvan::List<VE::GUIStyle*>* styles = skin->GetStyles();
    EXPECT_EQ(styles->Count(), 20);
    // Slots count from 1 while the name table counts from 0, hence the slot - 1.
    for (int32_t slot = 1; slot <= 20; ++slot)
    {
        VE::GUIStyle* style = skin->GetSlot(slot);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(dorvan::ToUtf8(style->GetName()), VE::GUISkin::kBuiltinStyleNames[slot - 1]);
        // Compares the slot with those before it, so across the loop each of the 190 pairs is
        // checked once. A shared style would let a change to one slot show up in another.
        for (int32_t other = 1; other < slot; ++other)
            EXPECT_NE(skin->GetSlot(other), style);
    }
}

TEST_F(IMGUIScriptTest, AMissingStyleGivesAWarningAndTheErrorStyleAlsoOutsideAGUIEvent)
{
    // With no current event, a lookup that depended on the event would fail here. The master event
    // is made current again before the second half.
    VE::Event::s_Current = nullptr;
    VE::GUIStyle* style = m_Skin->GetStyle(Str("nowhere"));
    EXPECT_EQ(style, VE::GUISkin::GetErrorStyle());
    EXPECT_TRUE(style->GetStretchHeight());
    EXPECT_EQ(Reports().LinesContaining("Unable to find the style 'nowhere'"), 1);
    VE::Event::Internal_MakeMasterEventCurrent();
    // By name with no current skin: an error and the error style.
    VE::GUISkin::s_Current = nullptr;
    EXPECT_EQ(VE::GUIStyle::FromName(Str("button")), VE::GUISkin::GetErrorStyle());
}

TEST_F(IMGUIScriptTest, TheCurrentSkinAndGuardedCallsNeedAPass)
{
    // No pass is running yet, so the guarded getter raises instead of returning a skin.
    EXPECT_TRUE(Raises<dorvan::ArgumentException>([] { VE::GUI::GetSkin(); }));
    VE::GUI::SetChanged(true);  // not guarded
    EXPECT_TRUE(GetGUIState().GetChanged());
    Pass(VE::EventType::Layout, [&] {
        EXPECT_EQ(VE::GUI::GetSkin(), m_Skin);
        EXPECT_EQ(VE::GUISkin::s_Current, m_Skin);
        // The flag set to true before the pass has been cleared by the time the body runs, so a
        // pass does not inherit a change from outside it.
        EXPECT_FALSE(GetGUIState().GetChanged());
        VE::GUISkin* other = NewSkin();
        VE::GUI::SetSkin(other);
        EXPECT_EQ(VE::GUI::GetSkin(), other);
        // A null skin means the default one, which here comes from DefaultSkinDouble and is
        // therefore m_Skin.
        VE::GUI::SetSkin(nullptr);
        EXPECT_EQ(VE::GUI::GetSkin(), m_Skin);
    });
}

TEST_F(IMGUIScriptTest, ExitExceptionsEndThePassQuietlyByExactClass)
{
    // Makes an exception of the given class and writes the inner exception straight into its
    // field, so wrapped exceptions can be built without throwing anything.
    auto make = [](dorvan::Class* klass, dorvan::Exception* inner) {
        dorvan::Exception* exception = dorvan::CreateException(klass, "x");
        exception->m_InnerException = inner;
        return exception;
    };
    dorvan::Exception* exit = make(VE::ExitGUIException::StaticClass(), nullptr);
    EXPECT_TRUE(VE::GUIUtility::EndGUIFromException(exit));
    // An exit exception is also recognised when it is the inner exception of some other one.
    EXPECT_TRUE(VE::GUIUtility::EndGUIFromException(make(dorvan::ArgumentException::StaticClass(), exit)));
    EXPECT_EQ(gExitCount, 2);
    EXPECT_FALSE(VE::GUIUtility::EndGUIFromException(make(DerivedExitGUIException::StaticClass(), nullptr)));
    EXPECT_FALSE(VE::GUIUtility::EndGUIFromException(make(dorvan::ArgumentException::StaticClass(), nullptr)));
    EXPECT_FALSE(VE::GUIUtility::EndGUIFromException(nullptr));
    // Still 2: the three refused calls, including the null one, did not notify the native side.
    EXPECT_EQ(gExitCount, 2);
}

TEST_F(IMGUIScriptTest, LayoutTypesOtherThanOneAndTwoLayOutNothingButStillEndThePass)
{
    for (int32_t layoutType : {0, 5})
    {
        SCOPED_TRACE(layoutType);
        // Both layout types run in this one test, so the count starts again for each.
        gExitCount = 0;
        VE::GUIStyle* block = BlockStyle(0, 30, 10);
        // The pass began its layout; only the end is asked for layout type 0 or 5.
        Master()->SetType(VE::EventType::Layout);
        GetGUIState().StartPass(&m_Cache);
        VE::GUIUtility::BeginGUI(0, kOwnerID, 1);
        VE::GUIContent::Temp(Str("kept until the end"));
        VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
        // A window cache selected inside the pass is left again at its end.
        VE::GUILayoutUtility::SelectCache(99, true);
        VE::GUIUtility::EndGUI(layoutType);
        GetGUIState().EndPass();
        EXPECT_EQ(gExitCount, 1);
        EXPECT_EQ(VE::GUIContent::s_Text->m_Text, nullptr);
        VE::LayoutGroup* top = VE::GUILayoutUtility::GetCurrent()->m_TopLevel;
        // One entry in the second round too, because the new layout event starts a fresh tree
        // instead of adding to the one from the round before.
        ASSERT_EQ(top->m_Entries->Count(), 1) << "the owner's cache is selected again";
        EXPECT_EQ(top->m_Entries->Get(0)->m_Rect.width, 0.0f) << "nothing was laid out";
    }
}

TEST_F(IMGUIScriptTest, EndGUINotifiesTheNativeSideAlsoWhenItsLayoutRaises)
{
    Master()->SetType(VE::EventType::Layout);
    GetGUIState().StartPass(&m_Cache);
    VE::GUIUtility::BeginGUI(0, kOwnerID, 1);
    // A window group that is no group: the free-group rule raises an invalid cast.
    VE::GUILayoutUtility::GetCurrent()->m_Windows->Add(
        VE::LayoutEntry::New(0, 0, 0, 0, VE::GUIStyle::GetNone(), nullptr));
    EXPECT_TRUE(Raises<dorvan::InvalidCastException>([] { VE::GUIUtility::EndGUI(1); }));
    // The count is 1 although EndGUI was left by an exception, so the notification must run on the
    // failing path as well. Otherwise the native side would not learn that the pass had ended.
    EXPECT_EQ(gExitCount, 1);
    GetGUIState().EndPass();
}

// Layout: the tree of one owner measured and placed at the end of the layout event, read back later.
TEST_F(IMGUIScriptTest, NeighbouringMarginsCollapseToTheLargerOne)
{
    VE::GUIStyle* four = BlockStyle(4, 30, 10);
    VE::GUIStyle* six = BlockStyle(6, 20, 10);
    VE::Rect first, second;
    // The same body runs for both events. Rectangles are handed back in the order of the calls, so
    // the later pass has to repeat the calls of the layout pass.
    auto body = [&] {
        VE::GUILayout::BeginHorizontal(nullptr);
        first = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), four, nullptr);
        second = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), six, nullptr);
        VE::GUILayout::EndHorizontal();
    };
    Pass(VE::EventType::Layout, body);
    EXPECT_EQ(first.width, 1.0f) << "the placeholder";
    Pass(VE::EventType::MouseMove, body);
    EXPECT_EQ(first.width, 30.0f);
    // The gap between the blocks is the larger of the margins 4 and 6, so 6 and not their sum of
    // 10.
    EXPECT_EQ(second.x - (first.x + first.width), 6.0f);
    EXPECT_EQ(second.width, 20.0f);
}

TEST_F(IMGUIScriptTest, AFlexibleSpaceTakesItsWeightOfTheSpareWidth)
{
    VE::GUIStyle* stretching = BlockStyle(0, 0, 10);
    stretching->SetStretchWidth(true);
    VE::Rect space, control;
    auto body = [&] {
        VE::GUILayout::BeginHorizontal(VE::GUILayout::Options({VE::GUILayout::Width(10001.0f)}));
        VE::GUILayout::FlexibleSpace();
        control = VE::GUILayoutUtility::GetRect(0.0f, 0.0f, stretching, nullptr);
        VE::GUILayout::EndHorizontal();
        // FlexibleSpace returns no rectangle, so its width is read from the tree: the row is the
        // first entry of the top group and the space is the first entry of the row.
        VE::LayoutGroup* row = dorvan::Cast<VE::LayoutGroup>(VE::GUILayoutUtility::GetCurrent()->m_TopLevel->m_Entries->Get(0));
        space = row->m_Entries->Get(0)->m_Rect;
    };
    // Without a wider screen the top group would be clamped to 800 pixels, too narrow for the
    // 10001-pixel row.
    gScreenWidth = 20000;
    Pass(VE::EventType::Layout, body);
    Pass(VE::EventType::MouseDrag, body);
    // The space weighs 10000 and the stretching control 1. Of 10001 spare pixels the space gets
    // 10000 and the control 1, so the control starts at x = 10000.
    EXPECT_EQ(space.width, 10000.0f);
    EXPECT_EQ(control.width, 1.0f);
    EXPECT_EQ(control.x, 10000.0f);
}

TEST_F(IMGUIScriptTest, PlacedPositionsAndSizesRoundHalvesToEven)
{
    // 7.5 goes up to 8 and 6.5 goes down to 6, the even neighbour in both cases. The same holds
    // below zero, where -2.5 becomes -2.
    EXPECT_EQ(VE::RoundLayoutValue(7.5f), 8.0f);
    EXPECT_EQ(VE::RoundLayoutValue(6.5f), 6.0f);
    EXPECT_EQ(VE::RoundLayoutValue(-2.5f), -2.0f);
    // Two children sharing 14 pixels of stretch with weights 1 and 1 after a 0.5-wide space: widths 7 and
    // 7 start at 0.5 and 7.5, placed at 0 and 8.
    VE::GUIStyle* stretching = VE::GUIStyle::New();
    stretching->SetStretchWidth(true);
    VE::LayoutGroup* row = VE::LayoutGroup::New();
    row->m_IsVertical = false;
    row->Add(VE::LayoutEntry::New(0.5f, 0.5f, 0, 0, VE::GUILayoutUtility::GetSpaceStyle(), nullptr));
    row->Add(VE::LayoutEntry::New(0, 0, 0, 0, stretching, nullptr));
    row->Add(VE::LayoutEntry::New(0, 0, 0, 0, stretching, nullptr));
    // Must come before SetHorizontal, which shares out the width by the child sizes and stretch
    // weights gathered here.
    row->CalcWidth();
    row->SetHorizontal(0.0f, 14.5f);
    EXPECT_EQ(row->m_Entries->Get(1)->m_Rect.x, 0.0f);
    EXPECT_EQ(row->m_Entries->Get(1)->m_Rect.width, 7.0f);
    EXPECT_EQ(row->m_Entries->Get(2)->m_Rect.x, 8.0f) << "7.5 rounds up to the even 8";
    EXPECT_EQ(row->m_Entries->Get(2)->m_Rect.width, 7.0f);
}

TEST_F(IMGUIScriptTest, AScrollGroupWiderThanItsViewMeasures32AndNeedsAHorizontalScrollbar)
{
    VE::ScrollLayoutGroup* scroll = dorvan::New<VE::ScrollLayoutGroup>();
    scroll->InitGroup();
    scroll->m_HorizontalScrollbar = VE::GUIStyle::New();
    scroll->m_VerticalScrollbar = VE::GUIStyle::New();
    scroll->Add(VE::LayoutEntry::New(300, 300, 20, 20, VE::GUIStyle::GetNone(), nullptr));
    scroll->CalcWidth();
    // The view may shrink to 32 pixels however wide its content is. The content's real width of
    // 300 is kept in m_CalcMinWidth, and the scrollbar decision rests on it.
    EXPECT_EQ(scroll->m_MinWidth, 32.0f);
    EXPECT_EQ(scroll->m_CalcMinWidth, 300.0f);
    // 100 is less than the content's 300, so the bar is needed. The group itself takes 100, while
    // the children are laid out over the full 300.
    scroll->SetHorizontal(0.0f, 100.0f);
    EXPECT_TRUE(scroll->m_NeedsHorizontalScrollbar);
    EXPECT_EQ(scroll->m_Rect.width, 100.0f);
    EXPECT_EQ(scroll->m_ClientWidth, 300.0f);
    EXPECT_EQ(scroll->m_Entries->Get(0)->m_Rect.width, 300.0f);
    // The decision is made afresh at each placement: 400 holds the 300-pixel content, so the flag
    // goes back to false.
    scroll->SetHorizontal(0.0f, 400.0f);
    EXPECT_FALSE(scroll->m_NeedsHorizontalScrollbar);

    // A min width given to the group stays.
    VE::ScrollLayoutGroup* sized = dorvan::New<VE::ScrollLayoutGroup>();
    sized->InitGroup();
    sized->Add(VE::LayoutEntry::New(300, 300, 20, 20, VE::GUIStyle::GetNone(), nullptr));
    // Set before measuring, as a width option would be. CalcWidth must not replace it with 32.
    sized->m_MinWidth = 50.0f;
    sized->CalcWidth();
    EXPECT_EQ(sized->m_MinWidth, 50.0f);
}

TEST_F(IMGUIScriptTest, AnUnstyledGroupWithAHeightOptionKeepsItsChildrensMarginsAsPadding)
{
    VE::GUIStyle* block = BlockStyle(5, 20, 10);
    auto measure = [&](VE::GUILayoutOptions* options) {
        VE::LayoutGroup* group = VE::LayoutGroup::New();
        // The options have to be in place before CalcWidth, since they decide whether the child's
        // margins are handed up or kept.
        group->ApplyOptions(options);
        group->Add(VE::LayoutEntry::New(20, 20, 10, 10, block, nullptr));
        group->CalcWidth();
        return group;
    };
    VE::LayoutGroup* plain = measure(nullptr);
    EXPECT_EQ(plain->m_MinWidth, 20.0f) << "margins handed up";
    EXPECT_EQ(plain->GetMargin()->GetLeft(), 5);
    VE::LayoutGroup* sized = measure(VE::GUILayout::Options({VE::GUILayout::Height(40.0f)}));
    // The child's 20 pixels plus 5 on each side make 30, and the group's own margin is then 0. A
    // height option has this effect on the width too.
    EXPECT_EQ(sized->m_MinWidth, 30.0f) << "margins kept as padding";
    EXPECT_EQ(sized->GetMargin()->GetLeft(), 0);
}

TEST_F(IMGUIScriptTest, OptionsOfTheWrongBoxedTypeRaiseAnInvalidCast)
{
    VE::GUILayoutOption* option = VE::GUILayout::Width(3.0f);
    // Unboxing needs the exact type, so an int holding 3 is refused even though it could be
    // converted to a float.
    option->m_Value = dorvan::BoxValue<int32_t>(3);
    EXPECT_TRUE(Raises<dorvan::InvalidCastException>([&] {
        VE::LayoutEntry::New(0, 0, 0, 0, VE::GUIStyle::GetNone(), VE::GUILayout::Options({option}));
    }));
    // Options are applied in order. Width(40) sets both limits to 40, then kind 3 brings the max
    // to 25 and pulls the min down with it. Kind 4 sets the min height to 7 and lifts the max,
    // which was 0, to 7.
    VE::LayoutEntry* entry = VE::LayoutEntry::New(
        10, 0, 0, 0, VE::GUIStyle::GetNone(),
        VE::GUILayout::Options({VE::GUILayout::Width(40.0f), GUILayoutOptionOf(3, 25.0f), GUILayoutOptionOf(4, 7.0f)}));
    EXPECT_EQ(entry->m_MinWidth, 25.0f) << "a max width below the min lowers it";
    EXPECT_EQ(entry->m_MaxWidth, 25.0f);
    EXPECT_EQ(entry->m_MinHeight, 7.0f);
    EXPECT_EQ(entry->m_MaxHeight, 7.0f) << "a max below the min is raised to it";
}

TEST_F(IMGUIScriptTest, ASpaceIgnoresTheMarginsAroundIt)
{
    VE::GUIStyle* block = BlockStyle(5, 20, 10);
    VE::Rect before, after;
    auto body = [&] {
        VE::GUILayout::BeginHorizontal(nullptr);
        before = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
        VE::GUILayout::Space(10.0f);
        after = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
        VE::GUILayout::EndHorizontal();
    };
    Pass(VE::EventType::Layout, body);
    Pass(VE::EventType::MouseDown, body);
    // The two margins of 5 count once although a space lies between them, giving 5 + 10 = 15
    // rather than 20.
    EXPECT_EQ(after.x - (before.x + before.width), 15.0f) << "the 5-pixel gap and the 10-pixel space";
}

TEST_F(IMGUIScriptTest, UsedEventsGetPlaceholdersAndExtraControlsRaise)
{
    VE::GUIStyle* block = BlockStyle(0, 20, 10);
    int controls = 1;
    VE::Rect rect;
    auto body = [&] {
        for (int i = 0; i < controls; ++i)
            rect = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
    };
    Pass(VE::EventType::Layout, body);
    // The tree holds a placed 20 by 10 block, but a used event must not read it. The control gets
    // the 1 by 1 placeholder at the origin instead.
    Pass(VE::EventType::Used, body);
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.width, 1.0f);
    EXPECT_EQ(rect.height, 1.0f);
    // The layout event recorded one control, so the second GetRect of the next pass has no entry
    // to read and raises.
    controls = 2;
    Master()->SetType(VE::EventType::MouseDown);
    GetGUIState().StartPass(&m_Cache);
    VE::GUIUtility::BeginGUI(0, kOwnerID, 1);
    EXPECT_TRUE(Raises<dorvan::ArgumentException>(body));
    GetGUIState().EndPass();
}

TEST_F(IMGUIScriptTest, GroupBoxesFollowTheirStyleAndContent)
{
    VE::GUIContent* content = VE::GUIContent::New(Str("title"));
    auto countBoxes = [&](const std::function<void()>& begin, const std::function<void()>& end) {
        // A cache for each case, so the number of entries is the number of control IDs taken by
        // that group alone. A group that draws a box takes one ID.
        GUILayoutCache cache;
        Master()->SetType(VE::EventType::Layout);
        GetGUIState().StartPass(&cache);
        VE::GUIUtility::BeginGUI(0, kOwnerID, 1);
        begin();
        end();
        VE::GUIUtility::EndGUI(1);
        GetGUIState().EndPass();
        return cache.entries.size();
    };
    // With an empty style, the content alone does not give a vertical group a box. The horizontal
    // group below gets one from the same arguments, and this difference is deliberate in the
    // checks.
    EXPECT_EQ(countBoxes([&] { VE::GUILayout::BeginVertical(content, VE::GUIStyle::GetNone(), nullptr); },
                         [] { VE::GUILayout::EndVertical(); }),
              0u);
    EXPECT_EQ(countBoxes([&] { VE::GUILayout::BeginHorizontal(content, VE::GUIStyle::GetNone(), nullptr); },
                         [] { VE::GUILayout::EndHorizontal(); }),
              1u);
    // The reverse case: empty content with a visible style is enough for a box.
    EXPECT_EQ(countBoxes([&] { VE::GUILayout::BeginVertical(VE::GUIContent::GetNone(), m_Skin->GetBox(), nullptr); },
                         [] { VE::GUILayout::EndVertical(); }),
              1u);
    EXPECT_EQ(countBoxes([&] { VE::GUILayout::BeginHorizontal(nullptr); }, [] { VE::GUILayout::EndHorizontal(); }),
              0u);
}

TEST_F(IMGUIScriptTest, AGroupWhereTheLayoutEventHadAControlIsAMismatch)
{
    VE::GUIStyle* block = BlockStyle(0, 20, 10);
    Pass(VE::EventType::Layout, [&] { VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr); });
    Master()->SetType(VE::EventType::MouseDown);
    GetGUIState().StartPass(&m_Cache);
    VE::GUIUtility::BeginGUI(0, kOwnerID, 1);
    // The layout event left a plain entry in this place. A group cannot be read back from it, and
    // the mismatch is reported as an argument error.
    EXPECT_TRUE(Raises<dorvan::ArgumentException>([] { VE::GUILayout::BeginVertical(nullptr); }));
    GetGUIState().EndPass();
    // A group kind that is no layout group.
    Master()->SetType(VE::EventType::Layout);
    EXPECT_TRUE(Raises<dorvan::ArgumentException>(
        [] { VE::GUILayoutUtility::BeginGroup(VE::GUIStyle::GetNone(), nullptr, VE::GUIStyle::StaticClass()); }));
}

TEST_F(IMGUIScriptTest, AVerticalGroupStacksItsChildrenAndTheOwnersTreeIsClampedToTheScreen)
{
    // 900 pixels wide on purpose, 100 more than the screen.
    VE::GUIStyle* block = BlockStyle(2, 900, 10);
    VE::Rect first, second;
    auto body = [&] {
        first = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
        second = VE::GUILayoutUtility::GetRect(VE::GUIContent::GetNone(), block, nullptr);
    };
    Pass(VE::EventType::Layout, body);
    Pass(VE::EventType::MouseUp, body);
    VE::LayoutGroup* top = VE::GUILayoutUtility::GetCurrent()->m_TopLevel;
    EXPECT_EQ(top->m_Rect.width, 800.0f) << "the screen width, not the tree's 900";
    // Both blocks have a margin of 2, which collapse to a single 2-pixel gap in the vertical
    // direction as well.
    EXPECT_EQ(second.y - (first.y + first.height), 2.0f);
    EXPECT_EQ(first.height, 10.0f);
}

TEST_F(IMGUIScriptTest, ABoxTakesAControlIDInEveryEventButDrawsOnlyOnRepaint)
{
    Pass(VE::EventType::Layout, [&] {
        VE::GUI::Box(VE::Rect(0, 0, 10, 10), VE::GUIContent::GetNone(), m_Skin->GetBox());
        VE::GUI::Box(VE::Rect(0, 0, 10, 10), VE::GUIContent::GetNone(), m_Skin->GetBox());
    });
    // Two boxes give two IDs even in a layout event. Skipping them there would shift the IDs of
    // later controls between events.
    ASSERT_EQ(m_Cache.entries.size(), 2u);
    EXPECT_EQ(m_Cache.entries[0].hint, VE::GUI::GetBoxHint());
}

TEST_F(IMGUIScriptTest, ABehavioursLayoutTreeGoesWithTheBehaviour)
{
    // The host links the scripts to the native side, so that destroying the component can drop the
    // layout tree stored under its ID.
    InstallGUIScriptHost();
    ScriptBehaviour* owner = AddScript(LayoutOwner::StaticClass());
    ASSERT_NE(owner, nullptr);
    const int32_t id = owner->GetInstanceID();
    // The steps are written out because Pass() uses kOwnerID, and here the owner must be the real
    // behaviour's instance ID.
    Master()->SetType(VE::EventType::Layout);
    GetGUIState().StartPass(&m_Cache);
    VE::GUIUtility::BeginGUI(0, id, 1);
    VE::GUIUtility::EndGUI(1);
    GetGUIState().EndPass();
    VE::GUILayoutUtility::SelectCache(77, true);
    EXPECT_TRUE(VE::GUILayoutUtility::s_StoredLayouts->ContainsKey(id));
    DestroyComponent(owner);
    EXPECT_FALSE(VE::GUILayoutUtility::s_StoredLayouts->ContainsKey(id));
    // The 77 is a window ID that belongs to no behaviour, so destroying one must leave this tree
    // alone.
    EXPECT_TRUE(VE::GUILayoutUtility::s_StoredWindows->ContainsKey(77)) << "window trees stay";
    // Host and manager outlive the fixture, so both are undone here for the tests that follow.
    UninstallGUIScriptHost();
    GetGUIManager().Shutdown();
}

// A behaviour joins the GUI manager's scripts in front of those already there, so the one added last
// has the first OnGUI of an event.
TEST_F(IMGUIScriptTest, TheBehaviourAddedLastRunsItsGUIFirst)
{
    InstallGUIScriptHost();
    ScriptBehaviour* first = AddScript(GUIOrderRecorder::StaticClass());
    ScriptBehaviour* second = AddScript(GUIOrderRecorder::StaticClass());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The list is shared by the whole process, so old IDs are dropped right before the event is
    // sent.
    GUIOrder().clear();
    InputEvent event;
    event.type = InputEvent::kMouseDown;
    GetGUIManager().DoGUIEvent(event, true);
    // A lower bound, since one input event may bring more than one round of OnGUI calls. The first
    // two entries are enough to show the order.
    ASSERT_GE(GUIOrder().size(), 2u);
    EXPECT_EQ(GUIOrder()[0], second->GetInstanceID());
    EXPECT_EQ(GUIOrder()[1], first->GetInstanceID());
    DestroyComponent(first);
    DestroyComponent(second);
    UninstallGUIScriptHost();
    GetGUIManager().Shutdown();
}

TEST_F(IMGUIScriptTest, TwoTempsReturnTheSameContentHoldingTheSecondText)
{
    VE::GUIContent* first = VE::GUIContent::Temp(Str("one"));
    VE::GUIContent* second = VE::GUIContent::Temp(Str("two"));
    // Temp reuses one shared content, so the second call also changes what the first pointer
    // shows. A caller must use the result before asking for the next one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(dorvan::ToUtf8(second->GetText()), "two");
    // The shared empty content is a separate object, and its text must stay empty after the Temp
    // calls.
    EXPECT_EQ(dorvan::ToUtf8(VE::GUIContent::GetNone()->GetText()), "");
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>([] { dorvan::New<VE::GUIContent>()->CtorCopy(nullptr); }));
}
}  // namespace
}  // namespace imguiscripts
