// Game code's side of script components, through the managed engine classes: coroutines started,
// yielded and stopped from a script, and messages sent to a game object made from managed code.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/Transform.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>
#include <vector>

namespace
{
using dorvan::String;
using VornaEngine::Coroutine;

// Shared by the scripts, the enumerators and the loop's marks, so one sequence shows in which part
// of a frame each step ran.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Joins the entries with spaces and empties the log, so every expectation starts where the
// previous one ended.
std::string TakeLog()
{
    std::string text;
    for (const std::string& entry : Log())
        text += (text.empty() ? "" : " ") + entry;
    Log().clear();
    return text;
}

// Yields the elements of its array in turn, logging "<tag>:<step>" at each step.
class Steps : public dorvan::Object
{
    DORVAN_CLASS(Steps)
public:
    int32_t m_Tag;
    // Index of the next element to yield and also the number that gets logged. NewSteps doesn't
    // set it and relies on a new object starting at 0.
    int32_t m_Step;
    dorvan::Array<dorvan::Object*>* m_Yields;
    // Set by MoveNext and read through get_Current, so it is the yielded object the engine
    // inspects to decide when to resume.
    dorvan::Object* m_Current;

    // Logs on each call, including the last one that finds nothing left, so an array of n elements
    // gives n + 1 entries. Four yields log 1:0 to 1:4.
    bool MoveNext()
    {
        Log().push_back(std::to_string(m_Tag) + ":" + std::to_string(m_Step));
        if (static_cast<size_t>(m_Step) >= m_Yields->Length())
            return false;
        // The increment comes after the read, so the element for this step is returned and the
        // next call logs the following number.
        m_Current = (*m_Yields)[static_cast<size_t>(m_Step++)];
        return true;
    }
    dorvan::Object* GetCurrent() { return m_Current; }
    // Does nothing, so a Steps object runs through once and each coroutine needs its own.
    void Reset() {}
};

// Builds an enumerator from a list of things to yield, where nullptr means resuming at the next
// frame's update. An empty list ends at the first MoveNext.
Steps* NewSteps(int32_t tag, std::initializer_list<dorvan::Object*> yields)
{
    Steps* steps = dorvan::New<Steps>();
    steps->m_Tag = tag;
    steps->m_Yields = dorvan::NewArrayOf<dorvan::Object*>(yields.size());
    size_t i = 0;
    for (dorvan::Object* yielded : yields)
        (*steps->m_Yields)[i++] = yielded;
    return steps;
}

// A script as game code writes it.
class Gardener : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Gardener)
public:
    // Static, so it applies to every Gardener at once; the fixture switches it off before each
    // test.
    static bool s_DestroyOnPing;
    // A coroutine method for starting by name. It logs its argument when called, and the
    // enumerator it returns then logs 9:0 and 9:1.
    dorvan::Object* Grow(dorvan::Object* tag)
    {
        Log().push_back("Grow " + dorvan::ToUtf8(dorvan::Cast<String>(tag)));
        return NewSteps(9, {nullptr});
    }
    void Ping(dorvan::Object* value)
    {
        const std::string text = dorvan::ToUtf8(dorvan::Cast<String>(value));
        // Logged before the raise and the destruction below, so the call is recorded whichever of
        // them follows.
        Log().push_back("Ping " + text);
        if (text == "boom")
            dorvan::Raise<dorvan::InvalidOperationException>("the barn burned");
        // Destroys the script's own game object while the message is still being handled. It has
        // to stay the last statement, since the component behind m_CachedPtr is gone afterwards.
        if (s_DestroyOnPing)
            DestroyObjectImmediate(static_cast<::Component*>(m_CachedPtr)->GetGameObjectPtr());
    }
};
bool Gardener::s_DestroyOnPing = false;

// The interface and the virtual methods let the engine drive this object as an enumerator. It
// calls MoveNext, then reads get_Current, so those names have to stay as they are.
DORVAN_DEFINE_CLASS(Steps, "Game", "Steps", "Game", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Tag", &Steps::m_Tag);
    c.Field("m_Step", &Steps::m_Step);
    c.Field("m_Yields", &Steps::m_Yields);
    c.Field("m_Current", &Steps::m_Current);
    c.Method<&Steps::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&Steps::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&Steps::Reset>("Reset", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_CLASS(Gardener, "Game", "Gardener", "Game", VornaEngine::ScriptBehaviour)
{
    // Grow returns a plain object pointer in C++, so its managed return type is stated here as
    // IEnumerator.
    c.MethodReturning<&Gardener::Grow, dorvan::IEnumerator>("Grow");
    c.Method<&Gardener::Ping>("Ping");
}

class ScriptBehaviourApiTest : public ScriptingSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&Steps::StaticClass, &Gardener::StaticClass});
        Log().clear();
        Gardener::s_DestroyOnPing = false;
    }
    // Records the points of the loop with a leading bar, so "|update 1:1 |late" reads as a step
    // that ran between update and late.
    void MarkPoint(const std::string& point) override { Log().push_back("|" + point); }
    // Runs the given number of frames and returns everything logged since the last reading,
    // including entries made before the frames.
    std::string Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
        return TakeLog();
    }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        // Creates the script on the engine's side and hands back its game object through the
        // second argument.
        behaviour = AddScript(Gardener::StaticClass(), &gameObject);
        script = static_cast<Gardener*>(static_cast<dorvan::Object*>(behaviour->GetInstance()));
        // One frame runs and its log is thrown away, so the start of the script and the first
        // frame's marks stay out of the tests' expectations.
        RunFrame();
        TakeLog();
    }

    // The engine's component; script below is the managed object attached to it. Neither pointer
    // owns anything.
    ScriptBehaviour* behaviour = nullptr;
    GameObject* gameObject = nullptr;
    Gardener* script = nullptr;
};

// One coroutine passes through four kinds of wait, and the position of each step between the marks
// shows where it resumed.
TEST_F(ScriptBehaviourApiTest, EachYieldInstructionResumesWhereItSays)
{
    Coroutine* handle = script->StartCoroutine(
        NewSteps(1, {VornaEngine::WaitForSeconds::New(0.05f), dorvan::New<VornaEngine::WaitForFixedUpdate>(),
                     dorvan::New<VornaEngine::WaitForEndOfFrame>(), nullptr}));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->m_Ptr, nullptr);
    EXPECT_EQ(TakeLog(), "1:0") << "the first step runs inside StartCoroutine";
    // Frames are 0.02 s long: two make 0.04 s, short of the 0.05 s wait, and the third reaches
    // 0.06 s and resumes it in update.
    EXPECT_EQ(Frames(2), "|fixed |update |late |end |fixed |update |late |end") << "0.05 s have not passed";
    EXPECT_EQ(Frames(1), "|fixed |update 1:1 |late |end");
    // Two steps fall into one frame: 1:2 runs after the fixed step and yields the end-of-frame
    // wait, which is met in the same frame and gives 1:3.
    EXPECT_EQ(Frames(1), "|fixed 1:2 |update |late |end 1:3") << "after the fixed step; then at the end of the frame";
    // The last yield was null, so the coroutine resumes at the next update, finds nothing left and
    // ends.
    EXPECT_EQ(Frames(1), "|fixed |update 1:4 |late |end");
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_EQ(script->StartCoroutine(NewSteps(2, {})), nullptr) << "ended in its first step";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// Three coroutines are started and two stopped in different ways, so the log shows that each stop
// hits only its own target.
TEST_F(ScriptBehaviourApiTest, CoroutinesStopByHandleOrEnumeratorAndTheHandleReleasesTheRecord)
{
    Coroutine* byHandle = script->StartCoroutine(NewSteps(1, {nullptr, nullptr}));
    Steps* enumerator = NewSteps(2, {nullptr, nullptr});
    script->StartCoroutine(enumerator);
    script->StartCoroutineByName(dorvan::NewStringUtf8("Grow"), dorvan::NewStringUtf8("wheat"));
    EXPECT_EQ(TakeLog(), "1:0 2:0 Grow wheat 9:0");
    script->StopCoroutineHandle(byHandle);
    // Stopping by enumerator needs the same object that was started; a new Steps with equal
    // contents would be another coroutine.
    script->StopCoroutine(enumerator);
    EXPECT_EQ(Frames(1), "|fixed |update 9:1 |late |end") << "only the coroutine started by name goes on";
    EXPECT_FALSE(behaviour->HasCoroutines());

    // The engine's record outlives the stopped coroutine because the managed handle still refers
    // to it.
    auto* record = static_cast<::Coroutine*>(byHandle->m_Ptr);
    EXPECT_TRUE(record->IsDone()) << "kept for its handle";
    // Gives up the handle's hold on the record and clears the pointer, so the record must not be
    // read after this line.
    byHandle->Finalize();  // what the collector does
    EXPECT_EQ(byHandle->m_Ptr, nullptr);
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();

    gameObject->SetActive(false);
    EXPECT_EQ(script->StartCoroutine(NewSteps(3, {nullptr})), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine couldn't be started because the the game object 'Holder' is inactive!"), 1);
}

// The exception is raised inside a message handler and ends up as a report, with the exception
// text and the managed frame it came from.
TEST_F(ScriptBehaviourApiTest, AScriptExceptionIsLoggedWithTheEngineAssemblysTraceText)
{
    // This fixture doesn't install the rules by itself, so the test does so before it calls
    // AddComponent.
    ScopedInstall<IScriptComponentRules> rules(gScriptComponentRules, &GetScriptComponentRules());
    auto* barn = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Barn"));
    ASSERT_NE(barn->AddComponent(dorvan::GetReflectionType(Gardener::StaticClass())), nullptr);
    barn->SendMessage(dorvan::NewStringUtf8("Ping"), dorvan::NewStringUtf8("boom"),
                      VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(Reports().LinesContaining("InvalidOperationException: the barn burned"), 1) << Reports().Text();
    EXPECT_EQ(Reports().LinesContaining("Game.Gardener:Ping(System.Object)"), 1) << "the frame that raised";
}

// Two scripts of the same class on one game object make it visible whether a message goes on to
// the second receiver.
TEST_F(ScriptBehaviourApiTest, MessagesReachEveryReceiverUntilTheGameObjectIsGone)
{
    auto* barn = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Barn"));
    auto* native = static_cast<GameObject*>(barn->m_CachedPtr);
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(native->GetName(), "Barn");
    // The rules for script components that the scripting start-up installs.
    ScopedInstall<IScriptComponentRules> rules(gScriptComponentRules, &GetScriptComponentRules());
    dorvan::ReflectionType* type = dorvan::GetReflectionType(Gardener::StaticClass());
    ASSERT_NE(barn->AddComponent(type), nullptr) << Reports().Text();
    ASSERT_NE(barn->AddComponent(type), nullptr) << Reports().Text();
    // Drops whatever adding the scripts logged, so only the messages are compared.
    TakeLog();

    barn->SendMessage(dorvan::NewStringUtf8("Ping"), dorvan::NewStringUtf8("hay"),
                      VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "Ping hay Ping hay");
    // No method has this name, and with DontRequireReceiver that passes without a report.
    barn->SendMessageWithOptions(dorvan::NewStringUtf8("NoSuchMethod"), VornaEngine::SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();

    Gardener::s_DestroyOnPing = true;
    // Read before the message is sent, because native points to a destroyed object afterwards.
    const int id = native->GetInstanceID();
    barn->SendMessage(dorvan::NewStringUtf8("Ping"), dorvan::NewStringUtf8("fire"),
                      VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "Ping fire") << "the first receiver destroyed the game object";
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);

    // A null name is accepted without a report and gives the default name checked below.
    auto* shed = VornaEngine::GameObject::New(nullptr);
    EXPECT_EQ(Reports().Reports().size(), 0u) << Reports().Text();
    EXPECT_STREQ(static_cast<GameObject*>(shed->m_CachedPtr)->GetName(), "New Game Object");
    static_cast<GameObject*>(shed->m_CachedPtr)->SetActive(false);
    shed->SendMessage(dorvan::NewStringUtf8("Ping"), nullptr, VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "") << "an inactive game object gets nothing";
}
}  // namespace

namespace
{
// Component searches over a small tree made from managed code: farm > (barn > loft, field).
class ComponentSearchTest : public ScriptBehaviourApiTest
{
protected:
    // Parents through the engine's transforms with the world position kept, where the managed
    // SetParent isn't under test.
    VornaEngine::GameObject* Make(const char* name, VornaEngine::GameObject* parent)
    {
        auto* made = VornaEngine::GameObject::New(dorvan::NewStringUtf8(name));
        if (parent != nullptr)
            Native(made)->GetTransform()->SetParent(Native(parent)->GetTransform(), Transform::kWorldPositionStays);
        return made;
    }
    static GameObject* Native(VornaEngine::GameObject* gameObject)
    {
        return static_cast<GameObject*>(gameObject->m_CachedPtr);
    }
    // Gives the game object a Gardener script; returns its managed instance.
    dorvan::Object* Plant(VornaEngine::GameObject* gameObject)
    {
        ScriptBehaviour* gardener = Produce<ScriptBehaviour>();
        // The asset found for the class is used without a null check, so Gardener's script asset
        // has to exist before this is called.
        gardener->SetScript(manager->FindScriptAssetForClass(Gardener::StaticClass())->GetInstanceID(), nullptr);
        // Attaches the component on the engine's side and not through the managed AddComponent, so
        // these tests don't install the script component rules.
        Native(gameObject)->AddComponentInternal(gardener);
        return static_cast<dorvan::Object*>(gardener->GetInstance());
    }
};

// Scripts are added one by one and objects switched off in turn, so each search has a single right
// answer at that moment.
TEST_F(ComponentSearchTest, SearchesGoDepthFirstDownAndOutwardsUpPassingInactiveObjects)
{
    auto* farm = Make("Farm", nullptr);
    auto* barn = Make("Barn", farm);
    auto* loft = Make("Loft", barn);
    auto* field = Make("Field", farm);
    dorvan::ReflectionType* gardenerType = dorvan::GetReflectionType(Gardener::StaticClass());
    dorvan::ReflectionType* transformType = dorvan::GetReflectionType(VornaEngine::Transform::StaticClass());

    // The farm gets no script yet, so the first search has to go down to the children. The loft
    // wins although the field is closer to the farm.
    dorvan::Object* inLoft = Plant(loft);
    dorvan::Object* inField = Plant(field);
    EXPECT_EQ(farm->GetComponentInChildren(gardenerType), inLoft) << "depth first: the barn's subtree first";
    dorvan::Object* inFarm = Plant(farm);
    EXPECT_EQ(farm->GetComponentInChildren(gardenerType), inFarm) << "its own component first";
    EXPECT_EQ(loft->GetComponentInParent(gardenerType), inLoft);
    EXPECT_EQ(farm->GetComponentInChildren(transformType), farm->GetTransform()) << "engine classes too";

    Native(barn)->SetActive(false);
    // The loft's script is still there, but the search doesn't go below the barn once that is
    // inactive.
    EXPECT_EQ(barn->GetComponentInChildren(gardenerType), nullptr) << "nothing below an inactive object";
    Native(farm)->SetActive(false);
    // The field has its own script and is switched on itself, yet the inactive farm above makes it
    // inactive too, so even its own component isn't answered.
    Native(field)->SetActive(true);
    EXPECT_EQ(field->GetComponentInParent(gardenerType), nullptr) << "the inactive farm is passed over";
    // The farm is active again while the barn stays off, so the walk up from the loft has exactly
    // one active object to find.
    Native(farm)->SetActive(true);
    Native(barn)->SetActive(false);
    EXPECT_EQ(loft->GetComponentInParent(gardenerType), inFarm)
        << "the inactive loft and barn are passed over, the walk goes on to the farm";
    EXPECT_EQ(field->GetComponentInChildren(gardenerType), inField);
    EXPECT_EQ(Reports().Reports().size(), 0u) << Reports().Text();
}

TEST_F(ComponentSearchTest, AGameObjectMadeWithComponentTypesAddsThemAndANullListRaisesAfterwards)
{
    // New only creates the managed object; the constructor called below makes the engine's game
    // object and adds the listed types.
    auto* shed = dorvan::New<VornaEngine::GameObject>();
    auto* types = dorvan::NewArrayOf<dorvan::ReflectionType*>(1);
    (*types)[0] = dorvan::GetReflectionType(VornaEngine::Transform::StaticClass());
    shed->CtorWithComponents(dorvan::NewStringUtf8("Shed"), types);
    EXPECT_STREQ(Native(shed)->GetName(), "Shed");
    EXPECT_NE(shed->GetTransform(), nullptr);

    // The managed object is kept outside the lambda so that its engine pointer can be examined
    // after the raise.
    auto* empty = dorvan::New<VornaEngine::GameObject>();
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>(
        [&] { empty->CtorWithComponents(dorvan::NewStringUtf8("Empty"), nullptr); }));
    EXPECT_NE(empty->m_CachedPtr, nullptr) << "the game object exists before the raise";
}
}  // namespace
