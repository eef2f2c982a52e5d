/*
 * Tests the table of methods that is kept for a script class: how a class is sorted into a kind,
 * which callbacks and messages get an entry, which signatures are refused with a report, and how
 * one table is shared. Acquiring a cache looks it up in the manager's map by its key and builds it
 * when it is not there. Its users and the map hold references, and the cache goes when its last
 * user lets go. Reports are made while a table is built, so a ConsoleCapture has to exist before
 * the cache it is meant to watch.
 */
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace scriptingtest;

namespace
{
// A script of an assembly whose name has a dot, and one of the same namespace and name in the assembly
// named by the part before the dot.
class ToolScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(ToolScript)
};
DORVAN_DEFINE_CLASS(ToolScript, "Game", "Tool", "Game.Tools", EngineScriptBehaviour) {}
class PlainToolScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(PlainToolScript)
};
DORVAN_DEFINE_CLASS(PlainToolScript, "Game", "Tool", "Game", EngineScriptBehaviour) {}

class ScriptMethodCacheTest : public ScriptClassTest
{
protected:
    void SetUp() override
    {
        ScriptClassTest::SetUp();
        dorvan::RegisterClasses({&ToolScript::StaticClass, &PlainToolScript::StaticClass});
    }
    // Message entries begin at kScriptMethodFirstMessage and keep the order of the message handler
    // table. The name has to be one that table knows, as the index is made unsigned without a
    // check.
    static size_t MessageEntry(const char* name)
    {
        return kScriptMethodFirstMessage + static_cast<size_t>(GetMessageHandlerTable().GetMessageIndex(name));
    }
    // Tells an overriding method from an inherited one. The entry has to be filled, since its
    // method is used without a check.
    static std::string DeclaringClass(const ScriptMethodCache& cache, size_t index)
    {
        return ScriptingClassGetName(ScriptingMethodGetDeclaringClass(cache.GetMethod(index)));
    }

};

// Holds one reference for the test's scope.
struct AcquiredCache
{
    // The error instance id ends up on the reports made while the table is built. It has no effect
    // when the cache already exists, because nothing is built then.
    AcquiredCache(ScriptingClassPtr klass, int errorInstanceID = 0)
        : cache(AcquireScriptMethodCache(klass, errorInstanceID))
    {
    }
    // Gives back the one reference taken above. The struct must not be copied, as each copy would
    // release that same reference again.
    ~AcquiredCache() { cache->Release(); }
    ScriptMethodCache* operator->() const { return cache; }
    ScriptMethodCache* cache;
};

// A class that can't be used as a script still gets a cache that knows its class and kind, but its
// table is empty. That holds even for a null class.
TEST_F(ScriptMethodCacheTest, KindFollowsTheClassAndOnlyValidKindsGetATable)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int kind;
    };
    const Case cases[] = {
        {WellFormedScript::StaticClass(), kScriptTypeBehaviour},
        {SettingsAsset::StaticClass(), kScriptTypeScriptableObject},
        {Farmer::StaticClass(), kScriptTypeNotDerived},
        {AbstractScript::StaticClass(), kScriptTypeAbstract},
        {GenericScriptOfInt::StaticClass(), kScriptTypeGeneric},
        {nullptr, kScriptTypeMissing},
    };
    // Declared outside the loop, so it covers the building of all the caches in the table.
    ConsoleCapture reports;
    for (const Case& test : cases)
    {
        AcquiredCache cache(test.klass);
        EXPECT_EQ(cache->GetScriptType(), test.kind) << MakeScriptCacheKey(test.klass);
        EXPECT_EQ(cache->GetClass(), test.klass);
        // Compares two truth values, so it fails for a valid kind without a table as well as for
        // an invalid kind with one.
        EXPECT_EQ(cache->GetMethodCount() != 0, IsValidScriptType(test.kind)) << MakeScriptCacheKey(test.klass);
    }
    EXPECT_TRUE(reports.Reports().empty()) << "the kind is reported by the users of a cache";
    EXPECT_EQ(MakeScriptCacheKey(WellFormedScript::StaticClass()), "Game:Game:WellFormedScript");
    // The whole assembly name: classes of one namespace and name in "Game" and "Game.Tools" keep caches
    // of their own.
    EXPECT_EQ(MakeScriptCacheKey(ToolScript::StaticClass()), "Game.Tools:Game:Tool");
    EXPECT_EQ(MakeScriptCacheKey(PlainToolScript::StaticClass()), "Game:Game:Tool");
    {
        // Both caches are held at the same time, so different pointers mean two living caches and
        // not one that took the place of the other.
        AcquiredCache tool(ToolScript::StaticClass());
        AcquiredCache plain(PlainToolScript::StaticClass());
        EXPECT_NE(tool.cache, plain.cache);
        EXPECT_EQ(tool->GetClass(), ToolScript::StaticClass());
        EXPECT_EQ(plain->GetClass(), PlainToolScript::StaticClass());
    }
    EXPECT_EQ(MakeScriptCacheKey(nullptr), "ClassNotFound");
}

TEST_F(ScriptMethodCacheTest, WellFormedCallbacksAndMessagesFillTheirEntries)
{
    ConsoleCapture reports;
    AcquiredCache cache(WellFormedScript::StaticClass());
    EXPECT_TRUE(reports.Reports().empty());
    // The table has a slot for each message, whether or not the script handles it, so its size
    // does not depend on the script.
    ASSERT_EQ(cache->GetMethodCount(),
              kScriptMethodFirstMessage + static_cast<size_t>(GetMessageHandlerTable().GetMessageCount()));
    for (size_t index : {kScriptMethodUpdate, kScriptMethodAwake, kScriptMethodCoroutineStart,
                         kScriptMethodOnRenderImage, kScriptMethodOnAudioFilterRead})
        EXPECT_TRUE(cache->HasMethod(index)) << index;
    EXPECT_FALSE(cache->HasMethod(kScriptMethodStart)) << "a Start that is a coroutine only fills the coroutine entry";
    EXPECT_FALSE(cache->HasMethod(kScriptMethodLateUpdate));
    for (const char* message : {"OnLevelWasLoaded", "OnApplicationPause", "OnCollisionEnter", "OnBecameVisible"})
        EXPECT_TRUE(cache->HasMethod(MessageEntry(message))) << message;
    // The script does have a method of this name, as the lookup by name on the next line shows.
    // Only its entry in the table is left empty.
    EXPECT_FALSE(cache->HasMethod(MessageEntry("OnDidModifyMesh"))) << "engine-internal messages stay empty";
    EXPECT_FALSE(cache->FindMethodByName("OnDidModifyMesh").IsNull());
    // The count is one past the last entry. Asking for it has to give false, not a read behind the
    // table.
    EXPECT_FALSE(cache->HasMethod(cache->GetMethodCount())) << "outside the table";
    const ScriptingClassPtr renderTexture[] = {EngineRenderTexture::StaticClass()};
    EXPECT_TRUE(CheckMethodSignature(cache->FindMethodByName("OnCollisionEnter"), WellFormedScript::StaticClass(),
                                     renderTexture, 1, 0))
        << "a parameter of the system Object class accepts every class";
}

// One script brings together many malformed callbacks and messages. Each has to give a single
// report with the right text, mode and instance id, and its entry has to stay empty so that it is
// never called.
TEST_F(ScriptMethodCacheTest, EachRefusedSignatureIsReportedOnceAndLeftOut)
{
    ConsoleCapture reports;
    AcquiredCache cache(MalformedScript::StaticClass(), 77);
    // The texts are compared whole, with their differences in spacing and with the empty type name
    // in the OnLevelWasLoaded report.
    const std::vector<std::string> expected = {
        "Script error (MalformedScript): Update() can not take parameters.",
        "Script error (MalformedScript): FixedUpdate() can not be a coroutine.",
        "Script error(MalformedScript): OnRenderImage.\n"
        "The function parameters have to be of type: RenderTexture and RenderTexture.\n"
        "The function will be ignored.",
        "Script error (MalformedScript): OnNetworkInstantiate.\n"
        "The function must have exactly 1 parameters.\n"
        "The function will be ignored.",
        "Script error (MalformedScript): OnAudioFilterRead.\n"
        "The function must have exactly 2 parameters.\n"
        "The function will be ignored.",
        "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
        "Script error: OnLevelWasLoaded\nThis message parameter has to be of type: \nThe message will be ignored.",
        "Script error: OnTriggerEnter\nThis message parameter has to be of type: Collider\nThe message will be ignored.",
    };
    for (const std::string& message : expected)
        EXPECT_EQ(reports.CountReports(message), 1) << message;
    for (const auto& report : reports.Reports())
    {
        EXPECT_EQ(report.mode, kLogModeScriptCache);
        EXPECT_EQ(report.instanceID, 77);
    }
    // The loop above finds each expected text once. With an equal total there is no room for a
    // report that nobody expected.
    EXPECT_EQ(reports.Reports().size(), expected.size());
    for (size_t index : {kScriptMethodUpdate, kScriptMethodFixedUpdate, kScriptMethodOnAudioFilterRead, kScriptMethodOnRenderImage,
                         kScriptMethodOnNetworkInstantiate, kScriptMethodMain})
        EXPECT_FALSE(cache->HasMethod(index)) << index;
    // Main is a coroutine in this script, so it fills the coroutine entry while the plain one
    // above stays empty. That is allowed and gives no report.
    EXPECT_TRUE(cache->HasMethod(kScriptMethodCoroutineMain));
    for (const char* message : {"OnApplicationQuit", "OnApplicationPause", "OnLevelWasLoaded", "OnTriggerEnter"})
        EXPECT_FALSE(cache->HasMethod(MessageEntry(message))) << message;

    // The first cache is still held here. Had it been released before, the table would be built
    // anew and the reports would come again.
    ConsoleCapture again;
    AcquiredCache shared(MalformedScript::StaticClass());
    EXPECT_TRUE(again.Reports().empty()) << "a shared cache is not built twice";
}

// DerivedScript has an Update of its own and inherits Awake, so one table holds methods declared
// by two different classes.
TEST_F(ScriptMethodCacheTest, TheMostDerivedMethodOfANameWins)
{
    AcquiredCache cache(DerivedScript::StaticClass());
    EXPECT_EQ(DeclaringClass(*cache.cache, kScriptMethodUpdate), "DerivedScript");
    EXPECT_EQ(DeclaringClass(*cache.cache, kScriptMethodAwake), "WellFormedScript");
}

// Follows the reference count of one cache: 3 with two users, 2 after the first release, and 1
// after the second. At that point only the map is left, and the cache is removed.
TEST_F(ScriptMethodCacheTest, CachesAreSharedPerClassAndTheLastReleaseDestroysThem)
{
    ScriptMethodCache* first = AcquireScriptMethodCache(WellFormedScript::StaticClass(), 0);
    ScriptMethodCache* second = AcquireScriptMethodCache(WellFormedScript::StaticClass(), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetReferenceCount(), 3) << "two users and the manager's map";
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    // A copy, because the cache that holds the text is gone when it is looked up again below.
    const std::string keyText = first->GetKeyText();
    EXPECT_EQ(m_Manager->FindAndRetainScriptCache(first->GetKey(), "Game:Game:Other"), nullptr)
        << "a cache is found by its key text, not by its hash alone";
    first->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    second->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u) << "only the map held it";
    // The key is worked out again from the text, since the cache can no longer be asked for it.
    EXPECT_EQ(m_Manager->FindAndRetainScriptCache(HashScriptCacheKey(keyText), keyText), nullptr);

    AcquiredCache fresh(WellFormedScript::StaticClass());
    // One user and the map. The count starts afresh and carries nothing over from the cache that
    // was destroyed.
    EXPECT_EQ(fresh->GetReferenceCount(), 2);
}

// Even threads use SettingsAsset and odd ones WellFormedScript, two threads and 600 rounds for
// each class. WellFormedScript is held by the test throughout, so its count just goes up and down.
// Nobody else holds SettingsAsset, so its last release can meet another thread's acquire.
TEST_F(ScriptMethodCacheTest, ThreadsAcquiringAndReleasingTheSameClassLeaveNothingBehind)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> mismatches{0};
    AcquiredCache held(WellFormedScript::StaticClass());
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop goes on changing it while the
    // threads already run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A native thread has to be attached to the domain before it works with managed
            // classes, and it is detached again before it ends.
            DorvanThread* attached = dorvan_thread_attach(ScriptingGetDomain());
            ScriptingClassPtr klass = t % 2 == 0 ? SettingsAsset::StaticClass() : WellFormedScript::StaticClass();
            for (int round = 0; round < kRounds; ++round)
            {
                ScriptMethodCache* cache = AcquireScriptMethodCache(klass, 0);
                // Catches a cache handed out for the wrong class. The counter is atomic because
                // the threads all add to it.
                mismatches += cache->GetClass() != klass ? 1 : 0;
                cache->Release();
            }
            dorvan_thread_detach(attached);
        });
    // The threads use locals of this test by reference, so they have to end before the counts are
    // read and before those locals go.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u) << "only the class the test still holds";
    EXPECT_EQ(held->GetReferenceCount(), 2);
}

TEST_F(ScriptMethodCacheTest, RemoteProceduresAreHandedToTheInstalledHookInNameOrder)
{
    // The hook's lambda captures nothing, so it reaches the list through a static variable. That
    // outlives the test, hence the clearing.
    static std::vector<std::string> registered;
    registered.clear();
    // The hook has to be installed before the cache is acquired, because building the table is
    // what hands over the names.
    ScopedInstall<RPCMethodRegistrationHook> hook(gRPCMethodRegistrationHook,
                                                  [](const char* name) { registered.push_back(name); });
    AcquiredCache cache(WellFormedScript::StaticClass());
    EXPECT_EQ(registered, (std::vector<std::string>{"Ping", "Pong"}));
}

// Usable kinds give an empty text, and so does the unknown kind -8. The text for a missing script
// names no class. An empty class name is shown as Unknown, so the message never has an empty pair
// of quotes.
TEST(ScriptTypeTexts, EveryKindHasItsText)
{
    const std::pair<int, const char*> cases[] = {
        {kScriptTypeBehaviour, ""},
        {kScriptTypeScriptableObject, ""},
        {kScriptTypeValid, ""},
        {kScriptTypeNotInitialized, "The class named 'Foo' is not yet initialized!"},
        {kScriptTypeNotDerived, "The class named 'Foo' is not derived from ScriptBehaviour or ScriptableObject!"},
        {kScriptTypeClassDoesNotExist, "The class named 'Foo' does not exist!"},
        {kScriptTypeAbstract, "The class named 'Foo' is abstract. The script class can't be abstract!"},
        {kScriptTypeInterface, "The class named 'Foo' is an interface. The script can't be an interface!"},
        {kScriptTypeGeneric, "The class named 'Foo' is generic. Generic ScriptBehaviours are not supported!"},
        {kScriptTypeMissing, "The referenced script on this Behaviour is missing!"},
        {-8, ""},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(FormatScriptTypeError(kind, "Foo"), text) << kind;
    EXPECT_EQ(FormatScriptTypeError(kScriptTypeAbstract, ""),
              "The class named 'Unknown' is abstract. The script class can't be abstract!");
}
}  // namespace
