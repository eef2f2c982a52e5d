// Game code's side of script components, through the managed engine classes: coroutines started,
// yielded and stopped from a script, and messages sent to a game object made from managed code.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>
#include <vector>

namespace
{
using dorvan::String;
using VornaEngine::Coroutine;

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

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
    int32_t m_Step;
    dorvan::Array<dorvan::Object*>* m_Yields;
    dorvan::Object* m_Current;

    bool MoveNext()
    {
        Log().push_back(std::to_string(m_Tag) + ":" + std::to_string(m_Step));
        if (static_cast<size_t>(m_Step) >= m_Yields->Length())
            return false;
        m_Current = (*m_Yields)[static_cast<size_t>(m_Step++)];
        return true;
    }
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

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
    static bool s_DestroyOnPing;
    dorvan::Object* Grow(dorvan::Object* tag)
    {
        Log().push_back("Grow " + dorvan::ToUtf8(dorvan::Cast<String>(tag)));
        return NewSteps(9, {nullptr});
    }
    void Ping(dorvan::Object* value)
    {
        Log().push_back("Ping " + dorvan::ToUtf8(dorvan::Cast<String>(value)));
        if (s_DestroyOnPing)
            DestroyObjectImmediate(static_cast<::Component*>(m_CachedPtr)->GetGameObjectPtr());
    }
};
bool Gardener::s_DestroyOnPing = false;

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
    void MarkPoint(const std::string& point) override { Log().push_back("|" + point); }
    std::string Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
        return TakeLog();
    }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        behaviour = AddScript(Gardener::StaticClass(), &gameObject);
        script = static_cast<Gardener*>(static_cast<dorvan::Object*>(behaviour->GetInstance()));
        RunFrame();
        TakeLog();
    }

    ScriptBehaviour* behaviour = nullptr;
    GameObject* gameObject = nullptr;
    Gardener* script = nullptr;
};

TEST_F(ScriptBehaviourApiTest, EachYieldInstructionResumesWhereItSays)
{
    Coroutine* handle = script->StartCoroutine(
        NewSteps(1, {VornaEngine::WaitForSeconds::New(0.05f), dorvan::New<VornaEngine::WaitForFixedUpdate>(),
                     dorvan::New<VornaEngine::WaitForEndOfFrame>(), nullptr}));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->m_Ptr, nullptr);
    EXPECT_EQ(TakeLog(), "1:0") << "the first step runs inside StartCoroutine";
    EXPECT_EQ(Frames(2), "|fixed |update |late |end |fixed |update |late |end") << "0.05 s have not passed";
    EXPECT_EQ(Frames(1), "|fixed |update 1:1 |late |end");
    EXPECT_EQ(Frames(1), "|fixed 1:2 |update |late |end 1:3") << "after the fixed step; then at the end of the frame";
    EXPECT_EQ(Frames(1), "|fixed |update 1:4 |late |end");
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_EQ(script->StartCoroutine(NewSteps(2, {})), nullptr) << "ended in its first step";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(ScriptBehaviourApiTest, CoroutinesStopByHandleOrEnumeratorAndTheHandleReleasesTheRecord)
{
    Coroutine* byHandle = script->StartCoroutine(NewSteps(1, {nullptr, nullptr}));
    Steps* enumerator = NewSteps(2, {nullptr, nullptr});
    script->StartCoroutine(enumerator);
    script->StartCoroutineByName(dorvan::NewStringUtf8("Grow"), dorvan::NewStringUtf8("wheat"));
    EXPECT_EQ(TakeLog(), "1:0 2:0 Grow wheat 9:0");
    script->StopCoroutineHandle(byHandle);
    script->StopCoroutine(enumerator);
    EXPECT_EQ(Frames(1), "|fixed |update 9:1 |late |end") << "only the coroutine started by name goes on";
    EXPECT_FALSE(behaviour->HasCoroutines());

    auto* record = static_cast<::Coroutine*>(byHandle->m_Ptr);
    EXPECT_TRUE(record->IsDone()) << "kept for its handle";
    byHandle->Finalize();  // what the collector does
    EXPECT_EQ(byHandle->m_Ptr, nullptr);
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();

    gameObject->SetActive(false);
    EXPECT_EQ(script->StartCoroutine(NewSteps(3, {nullptr})), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine couldn't be started because the the game object 'Holder' is inactive!"), 1);
}

TEST_F(ScriptBehaviourApiTest, MessagesReachEveryReceiverUntilTheGameObjectIsGone)
{
    auto* barn = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Barn"));
    auto* native = static_cast<GameObject*>(barn->m_CachedPtr);
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(native->GetName(), "Barn");
    // Adding script types through AddComponent is refused so far: the two receivers join as a loaded
    // scene's components do.
    for (int i = 0; i < 2; ++i)
    {
        ScriptBehaviour* receiver = Produce<ScriptBehaviour>();
        receiver->SetScript(manager->FindScriptAssetForClass(Gardener::StaticClass())->GetInstanceID(), nullptr);
        native->AddComponentInternal(receiver);
    }
    TakeLog();

    barn->SendMessage(dorvan::NewStringUtf8("Ping"), dorvan::NewStringUtf8("hay"),
                      VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "Ping hay Ping hay");
    barn->SendMessageWithOptions(dorvan::NewStringUtf8("NoSuchMethod"), VornaEngine::SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();

    Gardener::s_DestroyOnPing = true;
    const int id = native->GetInstanceID();
    barn->SendMessage(dorvan::NewStringUtf8("Ping"), dorvan::NewStringUtf8("fire"),
                      VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "Ping fire") << "the first receiver destroyed the game object";
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);

    auto* shed = VornaEngine::GameObject::New(nullptr);
    EXPECT_STREQ(static_cast<GameObject*>(shed->m_CachedPtr)->GetName(), "New Game Object");
    static_cast<GameObject*>(shed->m_CachedPtr)->SetActive(false);
    shed->SendMessage(dorvan::NewStringUtf8("Ping"), nullptr, VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeLog(), "") << "an inactive game object gets nothing";
}
}  // namespace
