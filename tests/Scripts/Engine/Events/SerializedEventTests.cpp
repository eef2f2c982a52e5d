// Serialized events on real engine objects: saved listeners of every mode turned into calls on the first
// invocation, run-time listeners, the order of calls, changes made while an invocation runs, listener
// exceptions and the checks of the typed calls.

#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ScriptingSceneTest.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
namespace VE = VornaEngine;
using VE::ListenerCallState;
using VE::ListenerMode;

// The receivers below write here when they are called, and the tests read the list back as the
// record of which calls ran and in what order. It lasts for the whole process, so the fixture
// empties it before a test.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Joins the entries with single spaces and empties the list, so a check sees just the calls made
// since the previous one. Entries "Weigh 1" and "Late" give "Weigh 1 Late".
std::string TakeHeard()
{
    std::string text;
    for (const std::string& entry : Heard())
        text += (text.empty() ? "" : " ") + entry;
    Heard().clear();
    return text;
}

std::string FloatText(float value)
{
    // The %g format drops trailing zeros, so 3.0 is written as "3" and 2.5 as "2.5", which keeps
    // the expected texts short.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A base class whose method a saved listener on the derived class reaches.
class Shed : public VE::ScriptBehaviour
{
    DORVAN_CLASS(Shed)
public:
    void Sweep() { Heard().push_back("Sweep"); }
    void Scale(float value) { Heard().push_back("Scale " + FloatText(value)); }
};

using FloatEvent = VE::SerializedEventOf<float>;
using PairEvent = VE::SerializedEventOf<VE::GameObject*, dorvan::String*>;

// The receiver of the saved and run-time listeners. Its methods cover the argument kinds a
// listener can pass, and those that leave a word let a test read back which ran and with what
// value. Burst and Tally leave none: the first raises and the second exists for its result.
class Granary : public Shed
{
    DORVAN_CLASS(Granary)
public:
    // Meddle gets nothing but the event's float, so it reaches the event it has to change through
    // this static. A test sets it before invoking and clears it at the end.
    static FloatEvent* s_Event;
    static FloatEvent::Action* s_Late;

    void Fill() { Heard().push_back("Fill"); }
    void Weigh(float value) { Heard().push_back("Weigh " + FloatText(value)); }
    // Takes any object, yet a float event must not find it, although a float could be boxed into
    // one.
    void Take(dorvan::Object*) { Heard().push_back("Take"); }
    void Count(int32_t value) { Heard().push_back("Count " + std::to_string(value)); }
    // The null check matters: a saved object that is not a string reaches a string parameter as
    // null.
    void Label(dorvan::String* value) { Heard().push_back("Label " + (value ? dorvan::ToUtf8(value) : "null")); }
    void Lock(bool value) { Heard().push_back(value ? "Lock on" : "Lock off"); }
    void Store(VE::GameObject* value) { Heard().push_back("Store " + Name(value)); }
    void Keep(VE::Object* value) { Heard().push_back("Keep " + Name(value)); }
    // The result is the point: the method can be found by name and without arguments, but it does
    // not fit an action that returns nothing.
    int32_t Tally() { return 3; }
    // A saved listener naming this static method is dropped without an error. Static functions are
    // reached by run-time actions such as the one made from ShoutAloud.
    static void Shout() { Heard().push_back("Shout"); }
    void Pair(VE::GameObject* object, dorvan::String* text)
    {
        Heard().push_back("Pair " + Name(object) + " " + dorvan::ToUtf8(text));
    }
    // Two overloads that both take a (game object, string) pair, neither more specific than the other.
    void MixByObject(VE::Object*, dorvan::String*) { Heard().push_back("Mix by object"); }
    // For a (game object, string) pair this overload fits the string less exactly and the other
    // fits the game object less exactly, so neither wins.
    void MixByText(VE::GameObject*, dorvan::Object*) { Heard().push_back("Mix by text"); }
    // Raises before anything is recorded, so the listener leaves no trace in the list.
    void Burst(float) { dorvan::Raise<dorvan::InvalidOperationException>("burst"); }
    // Adds a late listener and removes the action that runs second; both take effect next time.
    void Meddle(float)
    {
        Heard().push_back("Meddle");
        s_Event->AddListener(FloatEvent::Action::Bind<&Granary::Late>(this));
        s_Event->RemoveListener(FloatEvent::Action::Bind<&Granary::Weigh>(this));
    }
    void Late(float) { Heard().push_back("Late"); }
    // Hides nothing: the base's Scale takes a float, which a float event binds to before this one.
    void ScaleWide(double value) { Heard().push_back("Scale wide " + FloatText(static_cast<float>(value))); }

    // A destroyed engine object can still be a non-null pointer, so liveness is tested before the
    // name is read. Null and destroyed objects both read as "null".
    static std::string Name(VE::Object* value)
    {
        return VE::Object::IsAlive(value) ? dorvan::ToUtf8(value->GetName()) : "null";
    }
};
FloatEvent* Granary::s_Event = nullptr;
FloatEvent::Action* Granary::s_Late = nullptr;

// A free function, so an action bound to it has no target object.
void ShoutAloud(float)
{
    Heard().push_back("Shout aloud");
}

// Saved listeners hold a method's name as text, so a method has to be entered here under that name
// to be found.
DORVAN_DEFINE_CLASS(Shed, "Game", "Shed", "Game", VE::ScriptBehaviour)
{
    c.Method<&Shed::Sweep>("Sweep");
    c.Method<&Shed::Scale>("Scale");
}

DORVAN_DEFINE_CLASS(Granary, "Game", "Granary", "Game", Shed)
{
    c.StaticField("s_Event", &Granary::s_Event);
    c.StaticField("s_Late", &Granary::s_Late);
    c.Method<&Granary::Fill>("Fill");
    c.Method<&Granary::Weigh>("Weigh");
    c.Method<&Granary::Take>("Take");
    c.Method<&Granary::Count>("Count");
    c.Method<&Granary::Label>("Label");
    c.Method<&Granary::Lock>("Lock");
    c.Method<&Granary::Store>("Store");
    c.Method<&Granary::Keep>("Keep");
    c.Method<&Granary::Tally>("Tally");
    c.Method<&Granary::Shout>("Shout");
    c.Method<&Granary::Pair>("Pair");
    // The two C++ methods share the managed name "Mix" and so form an overload pair. C++ needs
    // distinct names here because each is passed as a template argument.
    c.Method<&Granary::MixByObject>("Mix");
    c.Method<&Granary::MixByText>("Mix");
    c.Method<&Granary::Burst>("Burst");
    c.Method<&Granary::Meddle>("Meddle");
    c.Method<&Granary::Late>("Late");
    // Entered as "Scale", the same name as the base class's float version, so a search on this
    // class meets both the double and the float form.
    c.Method<&Granary::ScaleWide>("Scale");
}

class SerializedEventTest : public ScriptingSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&Shed::StaticClass, &Granary::StaticClass});
        // Drops whatever an earlier test left unread.
        Heard().clear();
    }
    void SetUp() override
    {
        // The base has to be set up first, because the lines below use its manager and create
        // objects in its scene.
        ScriptingSceneTest::SetUp();
        // The script asset ties the class to the engine, and one is made just when the manager
        // finds none for it. This has to come before the component is added.
        if (manager->FindScriptAssetForClass(Granary::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Granary::StaticClass());
        m_Barn = VE::GameObject::New(dorvan::NewStringUtf8("Barn"));
        m_Granary = dorvan::Cast<Granary>(m_Barn->AddComponent(VE::TypeOf<Granary>()));
    }

    struct Saved
    {
        const char* function;
        ListenerMode mode;
        ListenerCallState state = ListenerCallState::EnabledInPlayer;
    };

    // Writes a saved listener's fields directly, as a load from a file would leave them, and
    // appends it to the event's list. It does not mark the event as stale, so a listener saved
    // after the first invocation goes unseen until OnAfterDeserialize is called. A null function
    // leaves the name null. The listener is returned so that a test can fill in its fixed
    // arguments.
    VE::PersistentListener* Save(VE::SerializedEventBase* event, VE::Object* receiver, const char* function,
                                 ListenerMode mode, ListenerCallState state = ListenerCallState::EnabledInPlayer)
    {
        VE::PersistentListener* listener = VE::PersistentListener::New();
        listener->m_Receiver = receiver;
        listener->m_Function = function ? dorvan::NewStringUtf8(function) : nullptr;
        listener->m_ListenerMode = mode;
        listener->m_State = state;
        event->GetSavedListeners()->m_Entries->Add(listener);
        return listener;
    }

    // Both are made anew in SetUp for each test; the granary is a component on the barn.
    VE::GameObject* m_Barn = nullptr;
    Granary* m_Granary = nullptr;
    // As a member it is constructed before SetUp runs, so the rules are in place when the
    // component is added there, and it is destroyed with the fixture after the test has been torn
    // down.
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
};

TEST_F(SerializedEventTest, ASavedListenerOfEachModeIsCalledAsItsModeSays)
{
    VE::GameObject* sack = VE::GameObject::New(dorvan::NewStringUtf8("Sack"));
    struct Row
    {
        const char* function;
        // A plain int, so that a row can hold 9, which is not one of the listener modes, as a
        // damaged or newer file might.
        int mode;
        ListenerCallState state;
        // Null leaves the type name that a new argument set starts with.
        const char* typeName;
        // The objects exist only at run time inside the test, so a row names which one to save and
        // the loop picks it.
        enum
        {
            kNone,
            kSack,
            kSackTransform
        } object;
        // False removes the whole argument set from the listener before the event is invoked.
        bool withArguments;
        const char* heard;  // null: Invoke raises
        // Used just by rows whose heard is null. It is the bare class name, without its namespace.
        const char* raised = "NullReferenceException";
    };
    // The event passes 2.5 while the saved float is 1.25, so the two "Weigh" results show where
    // the value came from: mode 0 takes the event's argument and mode 4 the saved one. Mode 1
    // passes nothing, and modes 2, 3, 5 and 6 pass the saved object, int, string and bool. An
    // empty heard means that the listener was dropped silently. "Store" without a type name is
    // such a row: the search is made for the engine object class, and a game object parameter
    // cannot take every object.
    const Row rows[] = {
        {"Weigh", 0, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Weigh 2.5"},
        // The event's float finds no method taking an object: the primitiveness test rejects it.
        {"Take", 0, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
        // Of the class's own Scale(double) and the inherited Scale(float), the binding picks the exact one.
        {"Scale", 0, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Scale 2.5"},
        {"Fill", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Fill"},
        {"Fill", 1, ListenerCallState::Enabled, nullptr, Row::kNone, true, "Fill"},
        {"Fill", 1, ListenerCallState::Disabled, nullptr, Row::kNone, true, ""},
        {"Sweep", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Sweep"},
        {"Shout", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
        {"Count", 3, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Count 7"},
        {"Weigh", 4, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Weigh 1.25"},
        {"Label", 5, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Label hay"},
        {"Lock", 6, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, "Lock on"},
        {"Store", 2, ListenerCallState::EnabledInPlayer, "VornaEngine.GameObject", Row::kSack, true, "Store Sack"},
        {"Store", 2, ListenerCallState::EnabledInPlayer, "VornaEngine.GameObject, VornaEngine", Row::kSackTransform,
         true, "Store null"},
        {"Keep", 2, ListenerCallState::EnabledInPlayer, nullptr, Row::kSack, true, "Keep Sack"},
        // Unknown names and value types keep the engine object class; any other type found replaces it, and a
        // saved object the type cannot take is passed as null.
        {"Keep", 2, ListenerCallState::EnabledInPlayer, "Nowhere.Thing, Elsewhere", Row::kSack, true, "Keep Sack"},
        {"Keep", 2, ListenerCallState::EnabledInPlayer, "System.Int32", Row::kSack, true, "Keep Sack"},
        {"Keep", 2, ListenerCallState::EnabledInPlayer, "System.String", Row::kSack, true, ""},
        {"Label", 2, ListenerCallState::EnabledInPlayer, "System.String", Row::kSack, true, "Label null"},
        {"Store", 2, ListenerCallState::EnabledInPlayer, nullptr, Row::kSack, true, ""},
        {"Fill", 9, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
        {"", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
        {"Nothing", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
        // Saved without an argument set: building the call raises out of Invoke, whatever the mode.
        {"Fill", 1, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, false, nullptr},
        {"Count", 3, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, false, nullptr},
        // The binding widens a saved int to a float parameter, so the method is found; the int call cannot
        // be bound to it, and building the call raises out of Invoke. A float is never narrowed to an int.
        {"Weigh", 3, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, nullptr, "ArgumentException"},
        {"Count", 4, ListenerCallState::EnabledInPlayer, nullptr, Row::kNone, true, ""},
    };
    for (const Row& row : rows)
    {
        // A new event for each row, so that no call built for one row can run in the next.
        FloatEvent* event = FloatEvent::New();
        VE::PersistentListener* listener = Save(event, m_Granary, row.function, static_cast<ListenerMode>(row.mode), row.state);
        VE::ListenerArguments* arguments = listener->m_ArgumentValues;
        // All the fixed values are filled whatever the mode, so a call that read the wrong one
        // would show a wrong text.
        arguments->m_IntValue = 7;
        arguments->m_FloatValue = 1.25f;
        arguments->m_StringValue = dorvan::NewStringUtf8("hay");
        arguments->m_BoolValue = true;
        if (row.typeName != nullptr)
            arguments->m_ObjectValueTypeName = dorvan::NewStringUtf8(row.typeName);
        if (row.object == Row::kSack)
            arguments->m_ObjectValue = sack;
        else if (row.object == Row::kSackTransform)
            arguments->m_ObjectValue = sack->GetTransform();
        if (!row.withArguments)
            listener->m_ArgumentValues = nullptr;
        // Caught by hand, not with Raises, because the expected class differs from row to row and
        // is compared by name.
        if (row.heard == nullptr)
        {
            std::string raised;
            try
            {
                event->Invoke(2.5f);
            }
            catch (const dorvan::ManagedThrow& thrown)
            {
                raised = thrown.Get()->GetClass()->name;
            }
            EXPECT_EQ(raised, row.raised) << row.function << " mode " << row.mode;
            // The exception comes while the call is being built, so no method has run.
            EXPECT_EQ(TakeHeard(), "") << row.function << " mode " << row.mode;
            // The check at the end of the loop would not hold here, as a build that raised leaves
            // the event marked stale.
            continue;
        }
        event->Invoke(2.5f);
        EXPECT_EQ(TakeHeard(), row.heard) << row.function << " mode " << row.mode;
        // The build counts as done even when its listener was dropped, so the next invocation
        // would not search for the method again.
        EXPECT_FALSE(event->m_PersistentCallsStale);
    }
}

TEST_F(SerializedEventTest, AStoredBoolByteOtherThanOneIsTrue)
{
    FloatEvent* event = FloatEvent::New();
    VE::PersistentListener* listener = Save(event, m_Granary, "Lock", ListenerMode::FixedBool);
    // What the field reader leaves in the bool field when the stored byte is 110.
    *reinterpret_cast<unsigned char*>(&listener->m_ArgumentValues->m_BoolValue) = 110;
    // Assigning 110 to the bool would have stored an ordinary true, which is why the byte was
    // written directly. The byte must reach the method as true; a comparison with 1 on the way
    // would give "Lock off".
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "Lock on");
}

TEST_F(SerializedEventTest, AListenerWithoutALiveReceiverIsSkipped)
{
    // A separate object, so that destroying it leaves the fixture's barn and granary alone.
    VE::GameObject* cart = VE::GameObject::New(dorvan::NewStringUtf8("Cart"));
    auto* gone = dorvan::Cast<Granary>(cart->AddComponent(VE::TypeOf<Granary>()));
    FloatEvent* event = FloatEvent::New();
    Save(event, nullptr, "Fill", ListenerMode::NoArgument);
    // Saved while the component is alive and destroyed afterwards. The listener then holds a
    // pointer that is not null but whose engine object is gone, unlike the one above with no
    // receiver at all.
    Save(event, gone, "Fill", ListenerMode::NoArgument);
    VE::Object::DestroyImmediate(cart);
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "");
    // Listeners without a live receiver are left out when the calls are built, not merely passed
    // over when they run.
    EXPECT_EQ(event->m_CallList->m_PersistentCalls->Count(), 0);
}

TEST_F(SerializedEventTest, PersistentCallsRunFirstThenRunTimeOnesEachInOrderOfAddition)
{
    FloatEvent* event = FloatEvent::New();
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "") << "an event without listeners does nothing";
    EXPECT_FALSE(event->m_PersistentCallsStale) << "and is built";

    FloatEvent* ordered = FloatEvent::New();
    // The run-time listeners are added before the saved ones on purpose: the saved ones still have
    // to run first.
    ordered->AddListener(FloatEvent::Action::Bind<&Granary::Late>(m_Granary));
    ordered->AddListener(FloatEvent::Action::Bind<&ShoutAloud>());
    Save(ordered, m_Granary, "Weigh", ListenerMode::FromEvent);
    Save(ordered, m_Granary, "Fill", ListenerMode::NoArgument);
    Save(ordered, m_Granary, "Fill", ListenerMode::NoArgument);
    // Both saved "Fill" entries are kept as separate calls; equal listeners are not merged.
    ordered->Invoke(3.0f);
    EXPECT_EQ(TakeHeard(), "Weigh 3 Fill Fill Late Shout aloud")
        << "both copies of a saved listener run; a static action added at run time runs";
}

TEST_F(SerializedEventTest, TheSameActionAddedTwiceRunsTwiceAndOneRemovalTakesBoth)
{
    FloatEvent* event = FloatEvent::New();
    Save(event, m_Granary, "Weigh", ListenerMode::FromEvent);
    // With the saved listener this makes three ways to the same method, two of them added at run
    // time.
    event->AddListener(FloatEvent::Action::Bind<&Granary::Weigh>(m_Granary));
    event->AddListener(FloatEvent::Action::Bind<&Granary::Weigh>(m_Granary));
    event->AddListener(FloatEvent::Action::Bind<&Granary::Late>(m_Granary));
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "Weigh 1 Weigh 1 Weigh 1 Late");
    // The action is bound anew here, so it is matched by its target and method and not by being
    // the same object. Both run-time copies go with the one removal.
    event->RemoveListener(FloatEvent::Action::Bind<&Granary::Weigh>(m_Granary));
    event->RemoveListener(FloatEvent::Action::Bind<&ShoutAloud>());  // never added: nothing happens
    event->Invoke(2.0f);
    EXPECT_EQ(TakeHeard(), "Weigh 2 Late") << "the saved listener is never removed this way";
}

TEST_F(SerializedEventTest, ChangesMadeByAListenerTakeEffectFromTheNextInvocation)
{
    FloatEvent* event = FloatEvent::New();
    Granary::s_Event = event;
    event->AddListener(FloatEvent::Action::Bind<&Granary::Meddle>(m_Granary));
    event->AddListener(FloatEvent::Action::Bind<&Granary::Weigh>(m_Granary));
    // Meddle adds Late and removes Weigh in the middle of this invocation. Weigh still runs
    // because the walk goes over a snapshot of the calls, and Late does not because it is not in
    // that snapshot.
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "Meddle Weigh 1") << "removed during the walk, still in the snapshot";
    // Taken out so that the second invocation changes nothing more. Weigh went during the first
    // one, which leaves Late alone.
    event->RemoveListener(FloatEvent::Action::Bind<&Granary::Meddle>(m_Granary));
    event->Invoke(2.0f);
    EXPECT_EQ(TakeHeard(), "Late");
    // The static would otherwise keep pointing at this test's event.
    Granary::s_Event = nullptr;
}

TEST_F(SerializedEventTest, AThrowingListenerEndsOnlyItsOwnInvocation)
{
    FloatEvent* event = FloatEvent::New();
    event->AddListener(FloatEvent::Action::Bind<&Granary::Weigh>(m_Granary));
    event->AddListener(FloatEvent::Action::Bind<&Granary::Burst>(m_Granary));
    event->AddListener(FloatEvent::Action::Bind<&Granary::Late>(m_Granary));
    // Weigh runs, Burst raises and the exception leaves Invoke, so Late is not reached.
    EXPECT_TRUE(mathtest::Raises<dorvan::InvalidOperationException>([&] { event->Invoke(1.0f); }, "burst"));
    EXPECT_EQ(TakeHeard(), "Weigh 1");
    // A snapshot left over would be run again by the next invocation, which would then give "Weigh
    // 2" twice.
    EXPECT_EQ(event->m_CallList->m_ExecutingCalls->Count(), 0) << "the snapshot is cleared";
    // The event keeps its listeners after the exception: the second invocation reaches Burst
    // again.
    EXPECT_TRUE(mathtest::Raises<dorvan::InvalidOperationException>([&] { event->Invoke(2.0f); }));
    EXPECT_EQ(TakeHeard(), "Weigh 2") << "each listener once";
}

TEST_F(SerializedEventTest, ABuildThatFailsPartWayLeavesNoCallsBehind)
{
    FloatEvent* event = FloatEvent::New();
    // This entry is good and comes first, so its call is already built when the next one fails.
    Save(event, m_Granary, "Fill", ListenerMode::NoArgument);
    // Found by name, but a method with a result cannot be bound to an action.
    Save(event, m_Granary, "Tally", ListenerMode::NoArgument);
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { event->Invoke(1.0f); }));
    // The event stays stale, so the second invocation builds again and fails in the same way. Had
    // the first attempt kept its "Fill" call, the repeats would pile up copies of it.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { event->Invoke(1.0f); }));
    EXPECT_TRUE(event->m_PersistentCallsStale);
    EXPECT_EQ(event->m_CallList->m_PersistentCalls->Count(), 0) << "a failed build leaves no calls behind";
    EXPECT_EQ(TakeHeard(), "");
}

TEST_F(SerializedEventTest, SavedListenersAreReadAgainOnlyAfterALoad)
{
    FloatEvent* event = FloatEvent::New();
    Save(event, m_Granary, "Fill", ListenerMode::NoArgument);
    event->Invoke(1.0f);
    // Appended after the first invocation has built the calls, which are then reused without
    // another look at the saved list.
    Save(event, m_Granary, "Sweep", ListenerMode::NoArgument);
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "Fill Fill") << "changed without a load: not seen";
    // This is what a load calls. It marks the event stale and also empties the built calls;
    // without that, the next build would add a second "Fill" beside the first.
    event->OnAfterDeserialize();
    EXPECT_TRUE(event->m_PersistentCallsStale);
    EXPECT_EQ(event->m_CallList->m_PersistentCalls->Count(), 0);
    event->Invoke(1.0f);
    EXPECT_EQ(TakeHeard(), "Fill Sweep");
    // The stored type name is that of the generic event with its assembly, and does not say that
    // the argument is a float.
    EXPECT_EQ(dorvan::ToUtf8(event->m_EventTypeName), "VornaEngine.SerializedEvent`1, VornaEngine");
}

TEST_F(SerializedEventTest, EventsOfOtherArgumentTypesFindTheirOwnMethods)
{
    PairEvent* pair = PairEvent::New();
    Save(pair, m_Granary, "Pair", ListenerMode::FromEvent);
    // Both arguments reach the method in the order the event was given them.
    pair->Invoke(m_Barn, dorvan::NewStringUtf8("oats"));
    EXPECT_EQ(TakeHeard(), "Pair Barn oats");

    // Of two overloads that both take the pair, neither the more specific: the search raises out of Invoke.
    PairEvent* mixed = PairEvent::New();
    Save(mixed, m_Granary, "Mix", ListenerMode::FromEvent);
    EXPECT_TRUE(mathtest::Raises<dorvan::AmbiguousMatchException>(
        [&] { mixed->Invoke(m_Barn, dorvan::NewStringUtf8("oats")); }));
    EXPECT_EQ(TakeHeard(), "");

    // A struct as the event's argument: the fixed-int listener ignores it and passes the saved 4.
    auto* moved = VE::SerializedEventOf<VE::Vector2>::New();
    VE::PersistentListener* listener = Save(moved, m_Granary, "Count", ListenerMode::FixedInt);
    listener->m_ArgumentValues->m_IntValue = 4;
    moved->Invoke(VE::Vector2(1.0f, 2.0f));
    EXPECT_EQ(TakeHeard(), "Count 4") << "a fixed int whatever the event passes";

    VE::SerializedEvent* plain = VE::SerializedEvent::New();
    // In this mode the search goes by the event's own arguments, and a plain event has none.
    // "Fill" takes none and is found; "Weigh" needs a float, so its listener is dropped.
    Save(plain, m_Granary, "Fill", ListenerMode::FromEvent);
    Save(plain, m_Granary, "Weigh", ListenerMode::FromEvent);
    plain->Invoke();
    EXPECT_EQ(TakeHeard(), "Fill");
}

TEST_F(SerializedEventTest, TypedCallsCheckTheirArguments)
{
    // The calls are made directly from their methods here, without an event, so that the argument
    // array can be given wrong contents.
    const dorvan::Method* weigh = dorvan::FindMethod(Granary::StaticClass(), "Weigh", 1, 0);
    const dorvan::Method* store = dorvan::FindMethod(Granary::StaticClass(), "Store", 1, 0);
    ASSERT_NE(weigh, nullptr);
    ASSERT_NE(store, nullptr);
    auto* floatCall = VE::ListenerCallOf<float>::New(m_Granary, weigh);
    auto* objectCall = VE::ListenerCallOf<VE::GameObject*>::New(m_Granary, store);
    // Makes the boxed argument array that a call receives. A null value stays a null element, and
    // an empty list gives an array of length 0.
    auto arguments = [](std::initializer_list<dorvan::Object*> values) {
        auto* array = dorvan::NewArrayOf<dorvan::Object*>(values.size());
        size_t i = 0;
        for (dorvan::Object* value : values)
            array->Data()[i++] = value;
        return array;
    };
    struct Row
    {
        VE::ListenerCallBase* call;
        VE::ListenerArgumentArray* arguments;
        const char* raised;  // null: no exception
        const char* heard;
    };
    // The array must hold exactly one value of the right class. A boxed int is not widened for a
    // float parameter, unlike in the method search above. Null is an error for the float, which
    // cannot be unboxed from it, but is passed on for the game object. A Transform is refused
    // although it belongs to the same object.
    const Row rows[] = {
        {floatCall, arguments({dorvan::BoxValue(2.0f)}), nullptr, "Weigh 2"},
        {floatCall, arguments({}), "System.ArgumentException", ""},
        {floatCall, arguments({dorvan::BoxValue(1.0f), dorvan::BoxValue(2.0f)}), "System.ArgumentException", ""},
        {floatCall, arguments({dorvan::BoxValue(int32_t{1})}), "System.ArgumentException", ""},
        {floatCall, arguments({nullptr}), "System.NullReferenceException", ""},
        {objectCall, arguments({nullptr}), nullptr, "Store null"},
        {objectCall, arguments({m_Barn}), nullptr, "Store Barn"},
        {objectCall, arguments({m_Barn->GetTransform()}), "System.ArgumentException", ""},
    };
    for (const Row& row : rows)
    {
        std::string raised;
        try
        {
            row.call->Invoke(row.arguments);
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            // The full name with its namespace, so the rows are written that way too.
            raised = thrown.Get()->GetClass()->FullName();
        }
        EXPECT_EQ(raised, row.raised ? row.raised : "");
        // In the rows that raise, the text must be empty: the check comes before the method runs.
        EXPECT_EQ(TakeHeard(), row.heard);
    }

    // The message names the missing parameter, "target" here and "function" below, so the two
    // cases can be told apart.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentNullException>([&] { VE::ListenerCallOf<float>::New(nullptr, weigh); },
                                                                "Value cannot be null.\nParameter name: target"));
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentNullException>(
        [&] { VE::ListenerCallOf<float>::New(m_Granary, nullptr); }, "Value cannot be null.\nParameter name: function"));
    // Store takes a game object and the call passes a float, so the mismatch is reported when the
    // call is made and not at its first invocation.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { VE::ListenerCallOf<float>::New(m_Granary, store); }))
        << "a method that does not fit the action";

    // An instance method's delegate with a null target is skipped silently, even with a wrong argument count
    // caught first.
    auto* orphan = VE::ListenerCallOf<float>::New(m_Granary, weigh);
    // Cleared after construction, because New refuses a null target.
    orphan->m_Delegate->m_Target = nullptr;
    // A null argument would raise for a float, as in the rows above. No exception here shows that
    // the target is looked at before the value is unboxed.
    orphan->Invoke(arguments({nullptr}));
    EXPECT_EQ(TakeHeard(), "") << "no null-reference error when the call does not run";
    // The argument count is checked before the target, so an empty array raises even though the
    // call would have been skipped.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { orphan->Invoke(arguments({})); }));
}
}  // namespace
