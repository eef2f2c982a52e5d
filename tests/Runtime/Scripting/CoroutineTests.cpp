/*
 * Runs coroutines on a script component and compares the order of their steps with the frame's
 * phases. NewSteps(id, yields) makes an enumerator that logs "id:n" for each step and then yields
 * the nth listed object, so a list of two yields gives three steps. RunFrame adds the markers
 * |fixed, |update, |late and |end to the same log, and a step's place among them shows where it
 * resumed. Starting and stopping go through the behaviour; the native Coroutine record is read out
 * of the managed handle where a test needs its state or lifetime. Operations and web requests
 * complete only when a test completes them.
 */
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/support/ManagedRaise.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace scriptingtest;

namespace
{
// A script with only the coroutine methods this file drives.
class CoroutineTest : public ScriptBehaviourTest
{
protected:
    // The frame run here uses up the script's Start, and taking the log drops what it wrote, so
    // each test begins with an empty log and a script that is already running.
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        behaviour = AddScript(Recorder::StaticClass(), &gameObject);
        RunFrame();  // Start, with nothing to run
        TakeLog();
    }
    Recorder& Script() { return *static_cast<Recorder*>(behaviour->GetInstance()); }
    // The log of the frames, without the recorder's per-frame callbacks.
    std::string Frames(int count)
    {
        // The log is taken once, after the last frame. Entries written since the previous TakeLog
        // therefore come first: a coroutine started just before Frames(1) reads as "3:0 |fixed
        // |update 3:1 |late |end".
        for (int i = 0; i < count; ++i)
            RunFrame();
        std::vector<std::string> log;
        for (const std::string& entry : TakeLog())
            if (entry != "Update" && entry != "FixedUpdate" && entry != "LateUpdate")
                log.push_back(entry);
        return Joined(log);
    }

    ScriptBehaviour* behaviour = nullptr;
    GameObject* gameObject = nullptr;
};

TEST_F(CoroutineTest, EachYieldResumesAtThePointItNames)
{
    // Step n logs before it hands out yield n, so 1:0 yields null, 1:1 the fixed-update wait, 1:2
    // the end-of-frame wait, 1:3 the 0.05 s wait and 1:4 the Farmer. Five yields make six steps,
    // and 1:5 is the one that ends the coroutine.
    dorvan::Object* steps = NewSteps(1, {nullptr, dorvan::New<EngineWaitForFixedUpdate>(), dorvan::New<EngineWaitForEndOfFrame>(),
                                 NewWaitForSeconds(0.05f), dorvan::New<Farmer>()});
    ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(steps);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Joined(TakeLog()), "1:0") << "the first step runs inside the start call";
    EXPECT_EQ(Frames(1), "|fixed |update 1:1 |late |end") << "null: after the next frame's Update list";
    EXPECT_EQ(Frames(1), "|fixed 1:2 |update |late |end 1:3")
        << "WaitForFixedUpdate: after the next fixed step; WaitForEndOfFrame: the end of the same frame";
    // The wait begins at the end of the second frame. Two whole frames pass without a step and the
    // third resumes it in its update phase.
    EXPECT_EQ(Frames(2), "|fixed |update |late |end |fixed |update |late |end") << "0.05 s have not passed";
    EXPECT_EQ(Frames(1), "|fixed |update 1:4 |late |end");
    EXPECT_EQ(Frames(1), "|fixed |update 1:5 |late |end") << "any other object: as null";
    EXPECT_EQ(Frames(1), "|fixed |update |late |end");
    // Running to its end has to take the coroutine off the behaviour without any stop call.
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(CoroutineTest, ACoroutineThatEndsInItsFirstStepGivesNoHandle)
{
    // With no yields the enumerator logs 1:0 and is finished before the start call returns, so
    // there is nothing left that a handle could wait for or stop.
    EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(NewSteps(1, {})), nullptr);
    EXPECT_EQ(Joined(TakeLog()), "1:0");
    EXPECT_FALSE(behaviour->HasCoroutines());
    // A Farmer can be yielded but not run: the start gives null and a report, not an exception.
    EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(dorvan::New<Farmer>()), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine couldn't be started!"), 1) << "no enumerator methods";
}

TEST_F(CoroutineTest, WaitingForAnotherCoroutineResumesInTheStepThatEndsIt)
{
    // The inner coroutine runs 2:0 now and 2:1 and 2:2 in the next two frames. Coroutine 3 takes
    // its single waiter place, so coroutine 4, which yields the same handle, is turned away with
    // the one report counted below.
    ScriptingObjectPtr inner = behaviour->StartCoroutineFromEnumerator(NewSteps(2, {nullptr, nullptr}));
    behaviour->StartCoroutineFromEnumerator(NewSteps(3, {static_cast<dorvan::Object*>(inner)}));
    behaviour->StartCoroutineFromEnumerator(NewSteps(4, {static_cast<dorvan::Object*>(inner)}));
    EXPECT_EQ(Joined(TakeLog()), "2:0 3:0 4:0");
    EXPECT_EQ(Reports().CountReports("Another coroutine is already waiting for this coroutine!\n"
                                   "Currently only one coroutine can wait for another coroutine!"),
              1);
    // 3:1 follows 2:2 within the same update phase, with no frame between them. 4:1 never shows
    // up, and the last check of the test finds no coroutine left, so the refused one is not kept
    // waiting.
    EXPECT_EQ(Frames(2), "|fixed |update 2:1 |late |end |fixed |update 2:2 3:1 |late |end");

    // Coroutine 5 has one yield, so a single frame takes it to its end. Its handle is still valid
    // to yield afterwards, which is the case tried next.
    ScriptingObjectPtr finished = behaviour->StartCoroutineFromEnumerator(NewSteps(5, {nullptr}));
    Frames(1);
    behaviour->StartCoroutineFromEnumerator(NewSteps(6, {static_cast<dorvan::Object*>(finished)}));
    EXPECT_EQ(Joined(TakeLog()), "6:0 6:1") << "a finished coroutine continues the waiter at once";
    EXPECT_FALSE(behaviour->HasCoroutines());
}

TEST_F(CoroutineTest, StoppingByEnumeratorStopsTheOldestRunningIt)
{
    // Two coroutines share one enumerator object, and with it one step counter. Setting m_Step
    // back to 0 lets the second start log 7:0 again and leaves the counter at 1 for whichever runs
    // next.
    Steps* shared = NewSteps(7, {nullptr, nullptr, nullptr});
    behaviour->StartCoroutineFromEnumerator(shared);
    shared->m_Step = 0;
    behaviour->StartCoroutineFromEnumerator(shared);
    behaviour->StartCoroutineFromEnumerator(NewSteps(8, {nullptr, nullptr}));
    TakeLog();
    // One call ends one coroutine, not both. The next frame then shows a single 7:1; with both
    // still running the shared counter would give 7:1 and 7:2.
    behaviour->StopCoroutineByEnumerator(shared);
    EXPECT_EQ(Frames(1), "|fixed |update 7:1 8:1 |late |end") << "the newer one still runs";
    // A null enumerator has to be accepted here. Coroutines 7 and 8 each still have a step to run,
    // and it is StopAllCoroutines that keeps them out of the next frame.
    behaviour->StopCoroutineByEnumerator(nullptr);
    behaviour->StopAllCoroutines();
    EXPECT_EQ(Frames(1), "|fixed |update |late |end");
}

TEST_F(CoroutineTest, StoppingACoroutineWhoseHandleWasFinalisedFreesItOnce)
{
    // Between steps only the queued continuation holds the record; once the handle's finaliser has run,
    // cancelling that continuation drops the last reference, and the stop that follows must not reach
    // freed memory (the checking build's address checks see it).
    Steps* steps = NewSteps(9, {nullptr, nullptr});
    ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(steps);
    ASSERT_NE(handle, nullptr);
    // The managed handle stores its native Coroutine pointer 16 bytes from its start. Releasing it
    // by hand plays the finaliser at a chosen moment, without depending on a garbage collection.
    Coroutine::ReleaseFromManagedHandle(*reinterpret_cast<Coroutine**>(static_cast<char*>(handle) + 16));
    TakeLog();
    behaviour->StopCoroutineByEnumerator(steps);
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_EQ(Frames(1), "|fixed |update |late |end") << "the stopped coroutine does not resume";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(CoroutineTest, DeactivationStopsEveryCoroutineUnlessItsOperationIsOne)
{
    // Three yields leave steps over for the frames after reactivation, so the missing entries
    // there prove the stop and not a coroutine that had simply finished.
    behaviour->StartCoroutineFromEnumerator(NewSteps(1, {nullptr, nullptr, nullptr}));
    // Deactivate(1) leaves the coroutine running, while switching the game object off drops it.
    // The two checks must keep this order, since the second call leaves nothing to look at.
    behaviour->Deactivate(1);
    EXPECT_TRUE(behaviour->HasCoroutines());
    gameObject->SetActive(false);
    EXPECT_FALSE(behaviour->HasCoroutines());
    gameObject->SetActive(true);
    TakeLog();
    EXPECT_EQ(Frames(2), "|fixed |update |late |end |fixed |update |late |end") << "stopped ones never resume";

    // Both ways of starting refuse on an inactive object and return null. Each has its own
    // message, the one by name including 'Routine', so neither count includes the other's report.
    gameObject->SetActive(false);
    EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(NewSteps(2, {nullptr})), nullptr);
    EXPECT_EQ(behaviour->StartCoroutineByName("Routine", nullptr), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine couldn't be started because the the game object 'Holder' is inactive!"), 1);
    EXPECT_EQ(Reports().CountReports(
                  "Coroutine 'Routine' couldn't be started because the the game object 'Holder' is inactive!"),
              1);
}

TEST_F(CoroutineTest, DestroyingTheBehaviourDropsItsContinuationsAndTheHandleFreesTheRecordLater)
{
    // The managed handle is not part of the reference count but a separate state of the record:
    // IsReferencedByManaged is true while the count is 1 for the continuation alone. The record
    // lives until both are gone.
    ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(NewSteps(1, {nullptr, nullptr}));
    auto* record = *reinterpret_cast<Coroutine**>(static_cast<char*>(handle) + 16);
    EXPECT_TRUE(record->IsReferencedByManaged());
    EXPECT_EQ(record->GetReferenceCount(), 1) << "the queued continuation";
    // Destruction cancels the queued continuation, which brings the call count to 0. The record
    // can still be read because its handle has not been released, and after the release below it
    // must not be touched.
    DestroyComponent(behaviour);
    EXPECT_TRUE(record->IsDone()) << "kept for its managed handle";
    EXPECT_EQ(calls->GetCallCount(), 0u);
    Coroutine::ReleaseFromManagedHandle(record);  // what the handle's finaliser does
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();

    ScriptBehaviour* other = AddScript(Recorder::StaticClass());
    // The same two releases in the opposite order: the handle goes first and the queued
    // continuation keeps the record alive, so it may still be read until the behaviour is
    // destroyed.
    ScriptingObjectPtr second = other->StartCoroutineFromEnumerator(NewSteps(2, {nullptr, nullptr}));
    auto* running = *reinterpret_cast<Coroutine**>(static_cast<char*>(second) + 16);
    Coroutine::ReleaseFromManagedHandle(running);  // finalised while it still runs
    EXPECT_FALSE(running->IsReferencedByManaged());
    DestroyComponent(other);  // its last release frees it
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(CoroutineTest, StartByNameRunsTheMethodAndStartsItsEnumerator)
{
    // m_Next is the enumerator that the script's Routine method returns. The log shows both
    // stages, "Routine" for the method call and 9:0 for the first step of what it returned, inside
    // the one start call.
    Script().m_Next = NewSteps(9, {nullptr});
    ScriptingObjectPtr handle = behaviour->StartCoroutineByName("Routine", nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(Joined(TakeLog()), "Routine 9:0");
    // An unknown method name gives null and a report, and does not disturb coroutine 9, which
    // resumes in the frame below.
    EXPECT_EQ(behaviour->StartCoroutineByName("NoSuchMethod", nullptr), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine 'NoSuchMethod' couldn't be started!"), 1);
    EXPECT_EQ(Frames(1), "|fixed |update 9:1 |late |end");
}

// An operation that completes when the test says so, as the preload manager completes one.
class ManualOperation final : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    void Perform() override {}
    void Complete()
    {
        // The flag is set before the callback runs, because the callback resumes the coroutine on
        // the spot and code running there must already see a finished operation.
        done = true;
        InvokeCompletionCallback();
    }
    bool done = false;
};

// Wraps an operation the way scripts see one. Only the raw pointer is stored and no reference is
// taken, so the counts checked in the tests come from the operation itself and from waiting
// coroutines. Null gives a wrapper with no native operation.
dorvan::Object* ManagedOperation(AsyncOperation* operation)
{
    auto* managed = dorvan::New<EngineAsyncOperation>();
    managed->m_Ptr = operation;
    return managed;
}

TEST_F(CoroutineTest, AnAsynchronousOperationResumesItsCoroutineWhenItCompletes)
{
    // The operation lives on the stack with a count of 1 of its own. Each reference a coroutine
    // takes has to be given back before the test ends.
    ManualOperation operation;
    // An operation has room for one waiting coroutine. The first start takes it; the second is
    // reported and goes on as if it had yielded null, which is why 2:1 comes in the very next
    // frame.
    behaviour->StartCoroutineFromEnumerator(NewSteps(1, {ManagedOperation(&operation), nullptr}));
    behaviour->StartCoroutineFromEnumerator(NewSteps(2, {ManagedOperation(&operation)}));
    EXPECT_EQ(Joined(TakeLog()), "1:0 2:0");
    EXPECT_EQ(Reports().CountReports("This asynchronous operation is already being yielded from another coroutine. An "
                                     "asynchronous operation can only be yielded once."),
              1);
    EXPECT_EQ(operation.GetReferenceCount(), 2) << "retained by the waiting coroutine";
    EXPECT_EQ(Frames(1), "|fixed |update 2:1 |late |end") << "the second one goes on next frame";
    EXPECT_EQ(Frames(1), "|fixed |update |late |end");
    // Completion runs 1:1 outside any frame. That step yields null, so 1:2 waits for the next
    // update as usual, and the operation's count falls back to 1.
    operation.Complete();
    EXPECT_EQ(Joined(TakeLog()), "1:1") << "resumes inside the completion";
    EXPECT_EQ(Frames(1), "|fixed |update 1:2 |late |end");
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_EQ(operation.GetReferenceCount(), 1);

    // The operation is already done, so no completion will come to wake the coroutine. It has to
    // continue by the frame, or it would wait forever.
    behaviour->StartCoroutineFromEnumerator(NewSteps(3, {ManagedOperation(&operation)}));
    EXPECT_EQ(Frames(1), "3:0 |fixed |update 3:1 |late |end") << "a finished operation: next frame";
    behaviour->StartCoroutineFromEnumerator(NewSteps(4, {ManagedOperation(nullptr)}));
    EXPECT_EQ(Frames(1), "4:0 |fixed |update 4:1 |late |end") << "no native operation: as null";
}

TEST_F(CoroutineTest, StoppingACoroutineThatWaitsForAnOperationDropsTheWait)
{
    ManualOperation operation;
    ScriptingObjectPtr handle =
        behaviour->StartCoroutineFromEnumerator(NewSteps(1, {ManagedOperation(&operation), nullptr}));
    // Stopping must undo both halves of the wait, the callback set on the operation and the
    // reference held on it. The later Complete then finds nobody to resume, and only 1:0 is in the
    // log.
    behaviour->StopCoroutine(*reinterpret_cast<Coroutine**>(static_cast<char*>(handle) + 16));
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_FALSE(operation.HasCoroutineCallback());
    EXPECT_EQ(operation.GetReferenceCount(), 1);
    operation.Complete();
    EXPECT_EQ(Frames(1), "1:0 |fixed |update |late |end");

    // Destroying the behaviour has to release the wait just as an explicit stop does; otherwise
    // the operation would keep a callback into a destroyed component.
    ManualOperation other;
    behaviour->StartCoroutineFromEnumerator(NewSteps(2, {ManagedOperation(&other)}));
    DestroyComponent(behaviour);
    EXPECT_FALSE(other.HasCoroutineCallback());
    EXPECT_EQ(other.GetReferenceCount(), 1);
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// Web requests as the platform layer serves them to coroutines: completed by the test.
class FakeWebRequests final : public CoroutineWebRequests
{
public:
    struct Wait
    {
        void* request;
        CompletionCallback* callback;
        ::Object* owner;
        void* userData;
        Cleanup* cleanup;
    };
    void* GetNativeRequest(ScriptingObjectPtr request) override
    {
        return static_cast<EngineWWW*>(static_cast<dorvan::Object*>(request))->m_Ptr;
    }
    // Only stores the wait. Nothing is called until the test completes or cancels it, so a
    // coroutine stays suspended over as many frames as the test runs.
    void SetCompletionCallback(void* request, CompletionCallback* callback, ::Object* owner, void* userData,
                               Cleanup* cleanup) override
    {
        waits.push_back({request, callback, owner, userData, cleanup});
    }
    // Cancelling runs each cleanup without its callback, so the user data is given back and no
    // coroutine resumes. The fake drops all waits whatever their owner and notes the ID, which is
    // enough while one behaviour uses it.
    void CancelCompletionCallbacks(int ownerInstanceID) override
    {
        cancelledOwners.push_back(ownerInstanceID);
        for (const Wait& wait : waits)
            wait.cleanup(wait.userData);
        waits.clear();
    }
    // The list is swapped out first, since a resumed coroutine may yield another request and add
    // to waits during the loop. Cleanup follows the callback because the callback still needs the
    // user data. The owner passed in is used, not the stored one.
    void CompleteAll(::Object* owner)
    {
        std::vector<Wait> done;
        done.swap(waits);
        for (const Wait& wait : done)
        {
            wait.callback(owner, wait.userData);
            wait.cleanup(wait.userData);
        }
    }
    std::vector<Wait> waits;
    std::vector<int> cancelledOwners;
};

dorvan::Object* ManagedRequest(void* native)
{
    auto* managed = dorvan::New<EngineWWW>();
    managed->m_Ptr = native;
    return managed;
}

TEST_F(CoroutineTest, AWebRequestResumesItsCoroutineOnCompletion)
{
    FakeWebRequests requests;
    // Declared after the fake, so at the end of the test the install is undone before the fake
    // itself is destroyed.
    ScopedInstall<CoroutineWebRequests> install(gCoroutineWebRequests, &requests);
    // Only the address of this variable is used, as the identity of a native request.
    int native = 0;
    behaviour->StartCoroutineFromEnumerator(NewSteps(1, {ManagedRequest(&native), nullptr}));
    ASSERT_EQ(requests.waits.size(), 1u);
    EXPECT_EQ(requests.waits[0].request, &native);
    EXPECT_EQ(requests.waits[0].owner, behaviour);
    EXPECT_EQ(Frames(1), "1:0 |fixed |update |late |end");
    // The callback resumes the coroutine directly, so 1:1 stands before the frame's markers. It
    // then yields null and 1:2 follows in the update phase.
    requests.CompleteAll(behaviour);
    EXPECT_EQ(Frames(1), "1:1 |fixed |update 1:2 |late |end");
    EXPECT_FALSE(behaviour->HasCoroutines());

    // Step 2:0 still runs, and its entry turns up in the last log of this test. No wait is
    // registered, as nothing could ever complete it.
    EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(NewSteps(2, {ManagedRequest(nullptr), nullptr})), nullptr)
        << "a request without a native request ends the coroutine";
    EXPECT_TRUE(requests.waits.empty());

    // Stopping one coroutine leaves its wait registered with the fake. The completion still
    // arrives, and is answered with a report in place of a step.
    ScriptingObjectPtr stopped = behaviour->StartCoroutineFromEnumerator(NewSteps(3, {ManagedRequest(&native)}));
    behaviour->StopCoroutine(*reinterpret_cast<Coroutine**>(static_cast<char*>(stopped) + 16));
    requests.CompleteAll(behaviour);
    EXPECT_EQ(Reports().CountReports("Coroutine continue failure"), 1) << "the stopped coroutine has no owner";

    // StopAllCoroutines, unlike the single stop above, cancels the waits by instance ID. The list
    // holds exactly one ID, so the earlier StopCoroutine did not cancel by owner.
    behaviour->StartCoroutineFromEnumerator(NewSteps(4, {ManagedRequest(&native), nullptr}));
    behaviour->StopAllCoroutines();
    EXPECT_EQ(requests.cancelledOwners, std::vector<int>{behaviour->GetInstanceID()});
    EXPECT_FALSE(behaviour->HasCoroutines());
    EXPECT_EQ(Frames(1), "2:0 3:0 4:0 |fixed |update |late |end");
}
}  // namespace

namespace
{
TEST_F(CoroutineTest, CoroutineCallsRefuseMissingArgumentsFirstAndObjectsThatAreNoScriptBehaviour)
{
    using Raised = std::pair<std::string, std::string>;
    const Raised null{"NullReferenceException", "(null)"};
    const Raised notStart{"ArgumentException", "Coroutines can only be started from a ScriptBehaviour"};
    const Raised notStop{"ArgumentException", "Coroutines can only be stopped on a ScriptBehaviour"};
    auto* self = static_cast<DorvanObject*>(behaviour->GetInstance());
    // The wrapper of a game object is a valid engine object but no ScriptBehaviour, which makes it
    // the wrong target for the calls below.
    auto* post = static_cast<DorvanObject*>(GetOrCreateScriptingWrapper(CreateGameObject("Post", true)));
    ASSERT_NE(post, nullptr);
    // Two yields keep this coroutine unfinished, so the handle is refused because it was released
    // and not because its coroutine had ended.
    auto* released = static_cast<DorvanObject*>(behaviour->StartCoroutineFromEnumerator(NewSteps(1, {nullptr, nullptr})));
    ASSERT_NE(released, nullptr);
    Coroutine_CUSTOM_ReleaseCoroutine(released);
    auto* steps = static_cast<DorvanObject*>(NewSteps(2, {nullptr}));
    auto* name = static_cast<DorvanObject*>(ScriptingStringNew("Routine"));

    // The second case passes both a wrong target and a null name and expects the null exception,
    // which fixes the order of the checks: arguments first, then the kind of object.
    const struct
    {
        const char* call;
        std::function<void()> run;
        Raised expected;
    } cases[] = {
        {"start a null enumerator", [&] { ScriptBehaviour_CUSTOM_StartCoroutine_Auto(self, nullptr); }, null},
        {"start a null name", [&] { ScriptBehaviour_CUSTOM_StartCoroutine(post, nullptr, nullptr); }, null},
        {"stop a null handle", [&] { ScriptBehaviour_CUSTOM_StopCoroutine_Auto(self, nullptr); }, null},
        {"stop a released handle", [&] { ScriptBehaviour_CUSTOM_StopCoroutine_Auto(self, released); }, null},
        {"stop a null enumerator", [&] { ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(self, nullptr); }, null},
        {"start on a game object", [&] { ScriptBehaviour_CUSTOM_StartCoroutine_Auto(post, steps); }, notStart},
        {"start by name on a game object",
         [&] { ScriptBehaviour_CUSTOM_StartCoroutine(post, static_cast<DorvanString*>(name), nullptr); }, notStart},
        {"stop on a game object", [&] { ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(post, steps); }, notStop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedManagedException(c.run), c.expected) << c.call;
    // This enumerator was never started. Stopping it on a real behaviour does nothing, and an
    // empty pair means that no exception was raised.
    EXPECT_EQ(RaisedManagedException([&] { ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(self, steps); }),
              Raised{});
}
}  // namespace
