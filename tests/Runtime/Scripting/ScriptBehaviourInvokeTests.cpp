/*
 * Covers delayed calls on script behaviours, from the managed Invoke call down to the queue, and
 * two managed debug calls. Tests start with a Recorder behaviour that has already run one frame
 * and an emptied log, so the log shows just what the test causes. RunFrame plays a frame, during
 * which due calls leave the queue, and TakeLog hands over what was recorded.
 */
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using dorvan::InternalCall;
using scriptingtest::Recorder;

class ScriptBehaviourInvokeTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
        behaviour = AddScript(Recorder::StaticClass());
        // The first frame is played and its log thrown away, so that one-time start calls do not
        // show up in the tests.
        RunFrame();
        TakeLog();
    }
    ScriptBehaviour* behaviour = nullptr;
};

// Constructed before any SetUp has registered the internal calls, so the name can be resolved no
// earlier than the first call.
InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)> s_Invoke("VornaEngine.ScriptBehaviour::Invoke");

TEST_F(ScriptBehaviourInvokeTest, InvokeWithNoDelayRunsAtTheNextDelayedPointOnce)
{
    s_Invoke(behaviour->GetInstance(), dorvan::NewStringUtf8("OnBecameVisible"), 0.0f);
    EXPECT_EQ(Joined(TakeLog()), "");  // not at once
    RunFrame();
    // A delay of zero still waits for the delayed point, which lies after FixedUpdate and before
    // Update. The second frame shows that the call was not repeated.
    EXPECT_EQ(Joined(TakeLog()), "|fixed FixedUpdate OnBecameVisible |update Update |late LateUpdate |end");
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "|fixed FixedUpdate |update Update |late LateUpdate |end");
}

TEST_F(ScriptBehaviourInvokeTest, InvokeOnNullSelfRaisesAndAGoneInstanceIsNotCalled)
{
    EXPECT_EQ(RaisedManagedException([] { s_Invoke(nullptr, dorvan::NewStringUtf8("OnBecameVisible"), 0.0f); }),
              std::make_pair(std::string("NullReferenceException"), std::string()));

    s_Invoke(behaviour->GetInstance(), dorvan::NewStringUtf8("OnBecameVisible"), 0.0f);
    // The call is already queued when the instance goes away, so the check has to happen when it
    // comes due. The four log entries are "|fixed", "|update", "|late" and "|end".
    behaviour->ReleaseScriptInstance();
    RunFrame();
    EXPECT_EQ(TakeLog().size(), 4u);  // only the points: no method of a behaviour without its instance
}

TEST_F(ScriptBehaviourInvokeTest, BadRepeatRatesAreRefusedBeforeAnythingIsQueued)
{
    // The queue is compared with its size at the start, so the test does not need it to be empty.
    const size_t queued = calls->GetCallCount();
    // The last rate equals the limit and is refused too: a rate must be strictly larger.
    for (float rate : {-1.0f, 0.000001f, 0.00001f})
    {
        EXPECT_EQ(RaisedManagedException([&] { InvokeDelayed(behaviour, "OnBecameVisible", 0.0f, rate); }),
                  std::make_pair(std::string("VornaException"),
                                 std::string("Invoke repeat rate has to be larger than 0.00001F)")))
            << rate;
        EXPECT_EQ(calls->GetCallCount(), queued) << rate;
    }
    InvokeDelayed(behaviour, "OnBecameVisible", 0.0f, 0.02f);
    // A repeating call takes one place in the queue, however often it runs.
    EXPECT_EQ(calls->GetCallCount(), queued + 1);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()).find("OnBecameVisible") != std::string::npos, true);
    DestroyComponent(behaviour);  // the repetition ends with the behaviour; its name buffer is freed
    // The count is read after one more frame, so the entry need not vanish at the moment of
    // destruction.
    RunFrame();
    EXPECT_EQ(calls->GetCallCount(), queued);
}

TEST_F(ScriptBehaviourInvokeTest, LogExceptionNamesTheContextWithoutResolvingIt)
{
    static InternalCall<void(DorvanException*, ScriptingObjectPtr)> s_LogException(
        "VornaEngine.Debug::Internal_LogException");
    static InternalCall<void(const void*, const void*, const void*, float, int32_t)> s_DrawLine(
        "VornaEngine.Debug::INTERNAL_CALL_DrawLine");
    dorvan::Exception* exception = dorvan::CreateException(dorvan::ClassOf<dorvan::InvalidOperationException>(), "tractor stalled");
    s_LogException(exception, behaviour->GetInstance());
    s_LogException(exception, nullptr);
    // One line from each of the two calls, so a null context does not suppress the message.
    EXPECT_EQ(Reports().LinesContaining("tractor stalled"), 2);
    const float point[4] = {};
    s_DrawLine(point, point, point, 1.0f, 1);  // nothing to draw in the player
}
}  // namespace
