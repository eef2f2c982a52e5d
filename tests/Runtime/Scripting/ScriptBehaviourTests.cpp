/*
 * Follows a script component from being added to being destroyed by comparing a text log with an
 * expected line. The managed test scripts write their callback names into one shared log, the
 * fixture adds the frame's points with a leading bar, and TakeLog swaps the log out, so an
 * expectation covers what happened since the previous take. Some tests run frames, some send
 * messages to a Recorder that is already awake, and some call its methods directly with boxed
 * arguments. Adding a script already logs entries, so a test that wants to start from an empty log
 * has to take it after its set-up.
 */
#include "Runtime/Scripting/ScriptBehaviourPropertyBinding.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace scriptingtest;

namespace
{
using Log = std::vector<std::string>;

// Takes one Recorder through its life and reads the log after each step. Start stands before the
// |fixed point of the first frame and is gone from the second, so it belongs to the first frame
// and not to the add. While the behaviour is disabled the frame still passes its points, but no
// callback follows them.
TEST_F(ScriptBehaviourTest, CallbacksRunInTheirOrderFromAddingToTheFrames)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    EXPECT_EQ(Joined(TakeLog()), "ctor Awake OnEnable");
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "Start |fixed FixedUpdate |update Update |late LateUpdate |end");
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "|fixed FixedUpdate |update Update |late LateUpdate |end");
    // The log is not taken between this line and the frame, so OnDisable stands ahead of |fixed in
    // the next expectation.
    behaviour->SetEnabled(false);
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "OnDisable |fixed |update |late |end");
    behaviour->SetEnabled(true);
    EXPECT_EQ(Joined(TakeLog()), "OnEnable") << "Awake and Start run once per behaviour";
    // The behaviour is enabled again at this point, which is why its destruction logs OnDisable
    // ahead of OnDestroy.
    DestroyComponent(behaviour);
    EXPECT_EQ(Joined(TakeLog()), "OnDisable OnDestroy");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
    // The names come back as C string pointers. Copying them into a Log makes strings of them, so
    // the comparison is by text and not by address.
    const std::vector<const char*> formerNames = GetFormerFieldNames("ScriptBehaviour", "m_ScriptingClassIdentifier");
    EXPECT_EQ(Log(formerNames.begin(), formerNames.end()), Log{"m_EditorClassIdentifier"})
        << "the class registers the field names of older data";
}

// One row: an action carried out inside a callback, and the whole log that has to result. The
// members point at string literals, so a row owns nothing.
struct Scenario
{
    const char* callback;  // the callback whose entry runs the action
    const char* action;    // "disable", "destroy", "deactivate" or "throw"
    const char* expected;  // the log of adding the script and two frames
};

// Each row changes the behaviour while one of its own callbacks is still running. In a row, the
// text before the first |fixed is the add plus Start, and the rest is two frames. With "disable"
// in Update, OnDisable follows Update at once, and LateUpdate is already missing from that same
// frame.
TEST_F(ScriptBehaviourTest, ScenarioTableOfActionsInsideEachCallback)
{
    // The Awake rows log OnDisable although OnEnable never ran. The throwing row has the same log
    // as the disabling one: after an exception in Awake the script gets no OnEnable, no Start and
    // no frame callbacks.
    const Scenario scenarios[] = {
        {"Awake", "disable", "ctor Awake OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"Awake", "destroy", "ctor Awake OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Awake", "throw", "ctor Awake OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"OnEnable", "disable", "ctor Awake OnEnable OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"OnEnable", "destroy", "ctor Awake OnEnable OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Start", "disable",
         "ctor Awake OnEnable Start OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"Start", "destroy", "ctor Awake OnEnable Start OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Update", "disable",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable |late |end |fixed |update |late |end"},
        {"Update", "destroy",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable OnDestroy |late |end |fixed |update |late |end"},
        {"Update", "deactivate",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable |late |end |fixed |update |late |end"},
    };
    // The rows share one scene, one log and one action map, so each pass has to clear up after
    // itself.
    for (const Scenario& scenario : scenarios)
    {
        // As a std::string the action can be compared by text below. The lambda keeps its own
        // copy, because it is stored in the shared map and runs later.
        const std::string action = scenario.action;
        // Without this the action of the previous row would still be attached to its callback and
        // run in this row too.
        Actions().clear();
        Actions()[scenario.callback] = [action](ScriptBehaviour& behaviour) {
            // The last branch takes whatever is not named before it. "throw" gets there that way,
            // and so would a misspelt action.
            if (action == "disable")
                behaviour.SetEnabled(false);
            else if (action == "destroy")
                DestroyComponent(&behaviour);
            else if (action == "deactivate")
                behaviour.GetGameObjectPtr()->SetActive(false);
            else
                dorvan::Raise<dorvan::InvalidOperationException>("from the script");
        };
        // The log is not taken between the add and the two frames, so a single string holds the
        // whole course of the scenario.
        AddScript(Recorder::StaticClass());
        RunFrame();
        RunFrame();
        EXPECT_EQ(Joined(TakeLog()), scenario.expected) << scenario.callback << " " << scenario.action;
        // Leave no behaviour of this scenario in the lists for the next one.
        std::vector<::Object*> behaviours;
        // The list is complete before the first component is destroyed, so the destruction does
        // not change what is being walked.
        FindObjectsOfClass(ScriptBehaviour::kClassID, &behaviours, false);
        for (::Object* object : behaviours)
            DestroyComponent(static_cast<ScriptBehaviour*>(object));
        // Drops what the clean-up itself logged, which would otherwise stand at the start of the
        // next row's log.
        TakeLog();
    }
}
}  // namespace

namespace
{
// Gives each test an awake and enabled Recorder with an empty log. No frame has run, so Start has
// not been called yet; messages arrive all the same.
class ScriptMessageTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        behaviour = AddScript(Recorder::StaticClass(), &gameObject);
        // Drops "ctor Awake OnEnable", so that a test sees just what its own messages cause.
        TakeLog();
    }
    // Sends through the game object and not to the behaviour itself, so the message takes the
    // whole way from object to component to managed method. The default data is for messages
    // without an argument.
    void Send(const MessageIdentifier& message, MessageData data = {})
    {
        gameObject->SendMessage(message, data);
    }

    // Both pointers are null until SetUp has run. The fixture deletes neither of them.
    ScriptBehaviour* behaviour = nullptr;
    GameObject* gameObject = nullptr;
};

// Sends three messages to the enabled behaviour and two to the disabled one. The 3 put into the
// message data comes back as text in the log, which shows that the argument reached the managed
// method.
TEST_F(ScriptMessageTest, MessagesArriveWithTheirArgumentsAndSomeSkipDisabledBehaviours)
{
    MessageData level;
    level.SetInt(kMessageParameterInt, 3);
    Send(kLevelWasLoaded, level);
    Send(kBecameVisible);
    Send(kOnWillRenderObject);
    EXPECT_EQ(Joined(TakeLog()), "OnLevelWasLoaded 3 OnBecameVisible OnWillRenderObject");

    behaviour->SetEnabled(false);
    // Drops the OnDisable of the line above, so the next expectation holds message callbacks
    // alone.
    TakeLog();
    Send(kBecameVisible);
    Send(kOnWillRenderObject);
    EXPECT_EQ(Joined(TakeLog()), "OnBecameVisible") << "a message with options bit 4 skips a disabled behaviour";
    // The mask is read while the behaviour is disabled, so it tells what the script implements and
    // not whether it is running. OnLevelWasLoaded and OnBecameVisible were delivered above as
    // well, yet they add no bit.
    EXPECT_EQ(behaviour->GetCallbackMask(), 16u) << "OnWillRenderObject";
}

TEST_F(ScriptMessageTest, AManagedObjectOfTheWrongClassIsRefusedAndAnEnumeratorResultStartsACoroutine)
{
    MessageData hit;
    hit.type = kMessageParameterManagedObject;
    // The script's parameter is a Farmer, so this first send is delivered. The same message with a
    // render texture is refused with a report that names the expected class first and the class
    // sent second. The single log entry therefore comes from the Farmer.
    hit.managedObject = dorvan::New<Farmer>();
    Send(kControllerColliderHit, hit);
    hit.managedObject = dorvan::New<EngineRenderTexture>();
    Send(kControllerColliderHit, hit);
    EXPECT_EQ(Joined(TakeLog()), "OnControllerColliderHit");
    EXPECT_EQ(Reports().CountReports("OnControllerColliderHit couldn't be called because the expected parameter "
                                     "Farmer doesn't match RenderTexture."),
              1);

    // m_Next is the enumerator that the script's method hands back. NewSteps numbers it, and each
    // step logs that number and its index, so 5:0 is the first step. The cast relies on SetUp
    // having added a Recorder.
    static_cast<Recorder*>(behaviour->GetInstance())->m_Next = NewSteps(5, {nullptr});
    MessageData pause;
    // The boolean travels as an integer marked with the boolean type, and the script logs it as
    // "true".
    pause.SetInt(kMessageParameterBool, 1);
    Send(kApplicationPause, pause);
    EXPECT_EQ(Joined(TakeLog()), "OnApplicationPause true 5:0");
    // The first step already ran within the send, as no frame passes here. It yielded null, so the
    // coroutine is still waiting for its next step.
    EXPECT_TRUE(behaviour->HasCoroutines());
}

// Calls a script method by name with one argument, with no message and no game object in between.
class ScriptCallTest : public ScriptMessageTest
{
protected:
    // Fails the test when the call leaves an exception behind. An argument that does not fit is no
    // exception: it shows up as a report or as an InvokeMember entry in the log, so callers check
    // those.
    ScriptingObjectPtr Call(const char* method, ScriptingObjectPtr argument)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result =
            behaviour->InvokeMethodWithArgument(behaviour->FindMethod(method), argument, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    // The T chosen by the caller decides the managed class of the box and with it the conversion
    // under test, so Boxed<float> and Boxed<double> are separate cases.
    template<class T>
    static ScriptingObjectPtr Boxed(T value)
    {
        return dorvan::Box(dorvan::ClassOf<T>(), &value);
    }
};

// The log tells two ways of calling apart. A bare method name means the argument was fitted to the
// parameter and the method was called directly; InvokeMember in front means the call was passed on
// to reflection.
TEST_F(ScriptCallTest, OneArgumentIsConvertedToTheParameterOrPassedToTheReflectionCall)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* logged;
    };
    // Conversion to an integer cuts towards zero: 2.9 becomes 2, 7.99 becomes 7 and -2.9 becomes
    // -2, where rounding down would give -3.
    const Case cases[] = {
        {"Update", Boxed<int32_t>(4), "Update"},  // a parameterless method ignores the argument
        {"TakeFloat", Boxed<int32_t>(4), "TakeFloat 4.000000"},
        {"TakeFloat", Boxed<double>(2.5), "TakeFloat 2.500000"},
        {"TakeInt", Boxed<float>(2.9f), "TakeInt 2"},
        {"TakeInt", Boxed<float>(-2.9f), "TakeInt -2"},
        {"TakeInt", Boxed<double>(7.99), "TakeInt 7"},
        {"TakeInt", Boxed<bool>(true), "InvokeMember TakeInt"},  // no conversion from a boolean
        {"TakeString", ScriptingStringNew("hay"), "TakeString hay"},
        {"TakeString", Boxed<int32_t>(1), "InvokeMember TakeString"},
        {"TakeObject", Boxed<int32_t>(1), "TakeObject"},  // the system Object takes anything
        {"OnControllerColliderHit", dorvan::New<EngineRenderTexture>(), "InvokeMember OnControllerColliderHit"},
    };
    for (const Case& test : cases)
    {
        Call(test.method, test.argument);
        EXPECT_EQ(Joined(TakeLog()), test.logged) << test.method;
    }
}

// A null argument counts as no argument, so TakeInt is reported as called with no parameters.
// TakeTwo gets one of the two it needs. Both calls stop before the script is entered, which the
// empty log shows.
TEST_F(ScriptCallTest, ParameterCountsThatDoNotFitAreReportedAndNothingIsCalled)
{
    Call("TakeInt", nullptr);
    Call("TakeTwo", Boxed<int32_t>(1));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Reports().CountReports("Failed to call function TakeInt of class Recorder\n"
                                     "Calling function TakeInt with no parameters but the function requires 1."),
              1);
    EXPECT_EQ(Reports().CountReports("Failed to call function TakeTwo of class Recorder\n"
                                     "Calling function TakeTwo with 1 parameter but the function requires 2."),
              1);
    EXPECT_FALSE(behaviour->CallMethodByName("TakeTwo")) << "only parameterless methods are called by name";
}

// Runs the same method through two entry points. CallMethodByName calls Routine and lets the
// returned enumerator go, so no step is logged. CallMethodOrCoroutine starts it, logs step 1:0
// within the call and returns something that is not null.
TEST_F(ScriptCallTest, OnlyCallsThatMayStartCoroutinesStartThem)
{
    Recorder& script = *static_cast<Recorder*>(behaviour->GetInstance());
    // Set once for both calls. The first call leaves the enumerator unstepped, so the second still
    // begins at step 0.
    script.m_Next = NewSteps(1, {nullptr});
    EXPECT_TRUE(behaviour->CallMethodByName("Routine"));
    EXPECT_EQ(Joined(TakeLog()), "Routine");
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_NE(behaviour->CallMethodOrCoroutine(behaviour->FindMethod("Routine"), nullptr), nullptr);
    EXPECT_EQ(Joined(TakeLog()), "Routine 1:0");
    EXPECT_TRUE(behaviour->HasCoroutines());
}
}  // namespace

namespace
{
// Start can be set off by the delayed call or by an update, and whichever comes first must leave
// nothing for the other. StartOnly has no update callback and depends on the delayed call, while
// Recorder is updated by hand before any frame.
TEST_F(ScriptBehaviourTest, StartRunsFromTheDelayedCallOrFromTheFirstUpdateWhicheverComesFirst)
{
    ScriptBehaviour* startOnly = AddScript(StartOnly::StaticClass());
    EXPECT_FALSE(startOnly->DidStart());
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "StartOnly.Start |fixed |update |late |end") << "no update list, the delayed start";

    ScriptBehaviour* recorder = AddScript(Recorder::StaticClass());
    TakeLog();
    // No frame has passed since the add, so Start is still due and has to run ahead of this
    // Update.
    recorder->CallUpdateMethod(kScriptMethodUpdate);
    EXPECT_EQ(Joined(TakeLog()), "Start Update") << "the start methods run first, inside the update call";
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "|fixed FixedUpdate |update Update |late LateUpdate |end")
        << "the pending delayed start does nothing";
}

// Puts the component together by hand, because it has to be disabled before it joins the game
// object. AddScript would have run OnEnable by the time it returns.
TEST_F(ScriptBehaviourTest, ADisabledBehaviourWakesAtLoadAndAnInactiveGameObjectGetsNoUpdate)
{
    GameObject* holder = CreateGameObject("Holder", true);
    ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
    // The script and the enabled state are set while the behaviour belongs to no game object. The
    // add then finds it disabled and runs Awake without OnEnable.
    behaviour->SetScript(CreateScriptAssetForClass(Recorder::StaticClass())->GetInstanceID(), nullptr);
    behaviour->SetEnabled(false);
    holder->AddComponentInternal(behaviour);
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "ctor Awake |fixed |update |late |end");
    behaviour->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "OnEnable Start |fixed FixedUpdate |update Update |late LateUpdate |end");

    holder->SetActive(false);
    TakeLog();
    // Calls the behaviour directly, past the lists that a frame walks, so the check has to be in
    // CallUpdateMethod itself.
    behaviour->CallUpdateMethod(kScriptMethodUpdate);
    EXPECT_TRUE(TakeLog().empty()) << "not on an inactive game object, linked or not";
}

// The order is read from the script asset the behaviour refers to, and it counts as 0 without one.
// The behaviour is on no game object here, so its order is known before it can wake.
TEST_F(ScriptBehaviourTest, TheAwakeQueueReadsAScriptComponentsOrderFromItsScript)
{
    ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
    EXPECT_EQ(0, ScriptExecutionOrderOf(*behaviour)) << "no script";
    ScriptAsset* script = CreateScriptAssetForClass(Recorder::StaticClass());
    script->SetExecutionOrder(-100);
    behaviour->SetScript(script->GetInstanceID(), nullptr);
    EXPECT_EQ(-100, ScriptExecutionOrderOf(*behaviour));
}

// The second request runs no callback and leaves a report. OnDisable is missing because
// WillDestroyComponent is called by itself; DestroyComponent logs that entry as well.
TEST_F(ScriptBehaviourTest, DestroyRunsOnDestroyOnceAndASecondRequestIsReported)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    TakeLog();
    behaviour->WillDestroyComponent();
    behaviour->WillDestroyComponent();
    EXPECT_EQ(Joined(TakeLog()), "OnDestroy");
    EXPECT_EQ(Reports().CountReports(
                  "DestroyImmediate should not be called on the same game object when destroying a ScriptBehaviour"),
              1);
}

// Goes through the ways a behaviour gets its class: from a script asset, straight from a managed
// class, or from another behaviour. It also covers what is left when the class can't be used.
TEST_F(ScriptBehaviourTest, ScriptBindingFollowsTheScriptAssetAndReportsUnusableClasses)
{
    GameObject* holder = nullptr;
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass(), &holder);
    const int recorderScript = behaviour->GetScriptInstanceID();
    TakeLog();
    // Setting the same script again must keep the instance. A rebuilt Recorder would log at least
    // its constructor.
    behaviour->SetScript(recorderScript, nullptr);
    EXPECT_TRUE(TakeLog().empty()) << "the same script changes nothing";

    ScriptAsset* startOnly = CreateScriptAssetForClass(StartOnly::StaticClass());
    // The OnDisable belongs to the outgoing Recorder. The behaviour ends up with the new class and
    // registered again, so the swap takes it out of the manager and puts it back.
    behaviour->SetScript(startOnly->GetInstanceID(), nullptr);
    EXPECT_EQ(Joined(TakeLog()), "OnDisable") << "out of the manager; the new script does not wake again";
    EXPECT_EQ(behaviour->GetClass(), StartOnly::StaticClass());
    EXPECT_TRUE(behaviour->IsAddedToManager());

    // A behaviour added from a managed type has no script reference of its own.
    ScriptBehaviour* fromType = Produce<ScriptBehaviour>();
    fromType->RebuildScriptInstance(WellFormedScript::StaticClass(), nullptr);
    EXPECT_EQ(fromType->GetClass(), WellFormedScript::StaticClass()) << "no script asset: straight from the class";
    EXPECT_NE(fromType->GetInstance(), nullptr);
    EXPECT_EQ(fromType->GetScriptInstanceID(), 0);

    ScriptBehaviour* abstract = Produce<ScriptBehaviour>();
    // No instance is made, but the behaviour keeps the kind of the class, so the reason can still
    // be asked for after the report.
    abstract->RebuildScriptInstance(AbstractScript::StaticClass(), nullptr);
    EXPECT_EQ(abstract->GetInstance(), nullptr);
    EXPECT_EQ(abstract->GetScriptType(), kScriptTypeAbstract);
    EXPECT_EQ(Reports().CountReports(
                  "The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!"),
              1);
    ScriptBehaviour* missing = Produce<ScriptBehaviour>();
    missing->RebuildScriptInstance(nullptr, nullptr);
    EXPECT_EQ(Reports().CountReports("The referenced script on this Behaviour is missing!"), 1);

    ScriptBehaviour* clone = Produce<ScriptBehaviour>();
    // Copies what the behaviour holds now, which is StartOnly since the swap above and no longer
    // Recorder.
    clone->CopyScriptFromOriginal(*behaviour);
    EXPECT_EQ(clone->GetScriptInstanceID(), behaviour->GetScriptInstanceID()) << "a clone takes the original's script";
    EXPECT_EQ(clone->GetClass(), StartOnly::StaticClass());
    ScriptBehaviour* cloneOfUnscripted = Produce<ScriptBehaviour>();
    cloneOfUnscripted->CopyScriptFromOriginal(*fromType);
    EXPECT_EQ(cloneOfUnscripted->GetClass(), WellFormedScript::StaticClass()) << "or, without one, its class";

    // The exception of the constructor ends up as a report and does not reach the caller of
    // AddScript.
    ScriptBehaviour* throwing = AddScript(ThrowingConstructor::StaticClass());
    EXPECT_NE(throwing->GetInstance(), nullptr) << "the half-constructed instance stays";
    EXPECT_TRUE(Reports().Contains("not now"));
}

TEST_F(ScriptBehaviourTest, SerializedFormCarriesTheScriptAndNameAndReadingBindsTheScript)
{
    ScriptBehaviour* original = AddScript(Recorder::StaticClass());
    original->SetName("ignored with a game object");
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*original, bytes, 0);
    ScriptBehaviour* copy = Produce<ScriptBehaviour>();
    // Drops the entries of adding the original, so the "ctor" below can only come from reading the
    // copy.
    TakeLog();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_EQ(copy->GetScriptInstanceID(), original->GetScriptInstanceID());
    EXPECT_EQ(copy->GetClass(), Recorder::StaticClass());
    EXPECT_EQ(Joined(TakeLog()), "ctor") << "a new instance, not woken before its after-load step";
    EXPECT_EQ(copy->GetMethodCache(), original->GetMethodCache()) << "one shared cache per class";

    TypeTree tree;
    GenerateTypeTree(*copy, tree, 0);
    EXPECT_EQ(tree.m_Type, "ScriptBehaviour");
    const TypeTree* script = TypeTree::FindChildByPath(tree, "m_Script");
    // Stops the test here, because the next line would dereference a null pointer.
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_Type, "PPtr<ScriptAsset>");
    ASSERT_NE(TypeTree::FindChildByPath(tree, "m_Name"), nullptr);
}
}  // namespace

namespace
{
// The managed helper answers with reflection types, so an element has to be turned back into a
// class before it can be compared. A null class gives a null array and not an empty one.
TEST_F(ScriptBehaviourTest, RequiredComponentsComeFromTheManagedAttributeHelper)
{
    ScriptingArrayPtr required = GetRequiredComponentsOfScript(Recorder::StaticClass());
    ASSERT_EQ(ScriptingArrayLength(required), 2u);
    EXPECT_EQ(ScriptingClassFromReflectionType(ScriptingArrayGetObjectElement(required, 0)), Recorder::StaticClass());
    EXPECT_EQ(GetRequiredComponentsOfScript(nullptr), nullptr);
}

// Animation writes floats, while the behaviour knows only on and off. The binding translates
// between the two, and the logged callbacks show that a write takes the same path as SetEnabled.
TEST_F(ScriptBehaviourTest, AnimatingEnabledGoesThroughSetEnabled)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    TakeLog();
    ASSERT_EQ(AnimationBindings::GetBindingClassID(24), ScriptBehaviour::kClassID) << "registered by the class";
    const IAnimationBinding& binding = *AnimationBindings::GetBinding(24);
    GenericBinding record;
    BoundTarget bound;
    ASSERT_EQ(AnimationBindings::BindCustomValue(24, *behaviour, record, bound), 100001);
    EXPECT_EQ(bound.targetObject, behaviour);
    EXPECT_EQ(bound.customBinding, &binding);
    EXPECT_EQ(bound.bindType, 24);
    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);
    // The distance from zero decides: 0.0005 counts as off, while 0.5 and -0.5 both count as on.
    // Each step starts from the state the previous one left, so 0.9 after -0.5 changes nothing and
    // logs nothing.
    const std::pair<float, const char*> steps[] = {
        {0.0005f, "OnDisable"}, {0.5f, "OnEnable"}, {0.0f, "OnDisable"}, {-0.5f, "OnEnable"}, {0.9f, ""}};
    for (const auto& [value, logged] : steps)
    {
        binding.SetFloatValue(bound, value);
        EXPECT_EQ(Joined(TakeLog()), logged) << value;
    }
    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);
    // A marker value, so that a write by GenerateBinding would show in the last check. Name and
    // flag both have to fit: m_Enabled with true is turned down, and so is m_Name with false.
    record.attribute = 77;
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, record));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, record));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, record));
    EXPECT_EQ(record.attribute, 77u) << "the record stays as it was";

    ScriptBehaviour::CleanupClass();
    EXPECT_EQ(AnimationBindings::GetBinding(24), nullptr) << "the class clean-up unregisters it";
    // The registration is shared by the whole process, so it is put back for the tests that run
    // after this one.
    ScriptBehaviourPropertyBinding::Register();
}
}  // namespace
