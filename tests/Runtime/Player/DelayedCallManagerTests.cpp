/*
 * Drives the delayed call manager through scripted frames and checks which callbacks run, at which
 * point, and in which order their user data is cleaned up. Schedule keeps an Action and hands its
 * address to the manager as user data, so the static Run and CleanUp can find their way back to
 * the test. RunFrame moves the clock, names the current point and updates the manager once per
 * point; Run puts that name before the call's own, giving entries such as "f2 update G". Cleanups
 * go to a separate list, because their order relative to the callbacks is a rule of its own.
 */
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <deque>
#include <functional>

namespace
{
using Mode = DelayedCallManager::Mode;

class DelayedCallTest : public ScriptedTimeTest
{
protected:
    // What a scheduled call does when it runs: its name goes to the log, then the follow-up runs.
    struct Action
    {
        DelayedCallTest* test;
        std::string name;
        std::function<void()> then;
    };

    void SetUp() override
    {
        ScriptedTimeTest::SetUp();
        calls = &InstallManager<DelayedCallManager>(kDelayedCallManager);
        owner = Produce<StandInGameObject>();
    }

    // Logs before the follow-up runs, so a call that schedules or cancels others stands ahead of
    // whatever it causes. The follow-up may add to the deque while this reference is in use;
    // adding at the end of a deque leaves references to its elements valid.
    static void Run(Object*, void* userData)
    {
        Action& action = *static_cast<Action*>(userData);
        action.test->log.push_back(action.test->point + " " + action.name);
        if (action.then)
            action.then();
    }
    static void CleanUp(void* userData)
    {
        Action& action = *static_cast<Action*>(userData);
        action.test->cleanups.push_back(action.name);
    }

    void Schedule(const std::string& name, int32_t mode, float delay, float repeatRate = 0.0f,
                  std::function<void()> then = nullptr, Object* object = nullptr)
    {
        // The entry has to outlive the call, because the manager holds its address until CleanUp.
        // Entries are therefore not removed while the test runs, not even after their cleanup.
        actions.push_back({this, name, std::move(then)});
        calls->CallDelayed(&Run, object != nullptr ? object : owner, &actions.back(), &CleanUp, mode, delay,
                           repeatRate);
    }

    // One frame of the player loop as far as delayed calls go, after the given real seconds.
    void RunFrame(double realSeconds)
    {
        ScriptedNow() += realSeconds;
        time->AdvanceFrame();
        const std::string frame = "f" + std::to_string(time->GetFrameCount());
        point = frame + " start";
        calls->Update(Mode::kAtFrameStart);
        // A frame can hold no fixed step or several, and each one gets its own update under the
        // same point name.
        while (time->NextFixedStep())
        {
            point = frame + " fixed";
            calls->Update(Mode::kAfterFixedStep);
        }
        point = frame + " update";
        calls->Update(Mode::kAfterUpdateLists);
        point = frame + " late";
        // The same mode is updated a second time in the frame. A call scheduled during "update"
        // can therefore still run at "late", unless it carries kNotBeforeNextFrame.
        calls->Update(Mode::kAfterUpdateLists);
        point = frame + " end";
        calls->Update(Mode::kAtEndOfFrame);
    }

    DelayedCallManager* calls = nullptr;
    Object* owner = nullptr;
    std::deque<Action> actions;  // stable addresses for the user data
    std::string point = "outside";
    std::vector<std::string> log;
    std::vector<std::string> cleanups;
};

// Who runs when: calls scheduled before the first frame and from inside callbacks.
TEST_F(DelayedCallTest, ScriptedFramesRunEachCallAtItsPoints)
{
    Schedule("A", Mode::kAtFrameStart, 0.0f);
    Schedule("B", Mode::kAfterUpdateLists | Mode::kNotBeforeNextFrame, 0.0f, 0.0f, [this] {
        Schedule("H1", Mode::kAtEndOfFrame, -1.0f);
        Schedule("H2", Mode::kAfterUpdateLists | Mode::kNotBeforeNextFrame, 0.0f, 0.0f,
                 [this] { calls->CancelCallDelayed(owner->GetInstanceID(), &Run, nullptr, nullptr); });
        Schedule("I", Mode::kAfterUpdateLists, 0.0f);
    });
    Schedule("C", Mode::kAtEndOfFrame, -1.0f);
    Schedule("D", Mode::kAfterFixedStep, 0.0f);
    Schedule("E", Mode::kAfterLevelLoad, 0.0f);
    Schedule("G", Mode::kAfterUpdateLists | Mode::kNotBeforeNextFrame, 0.0f, -1.0f);

    RunFrame(0.0);
    RunFrame(0.0);
    RunFrame(0.0);
    point = "level";
    // E was cancelled by H2 in frame 2, so this update must add nothing to the log.
    calls->Update(Mode::kAfterLevelLoad);

    const std::vector<std::string> expected = {
        "f1 start A",
        "f1 fixed D",
        "f1 update B",   // schedules H1, H2 and I, which wait for later runs though they are due
        "f1 update G",
        "f1 late I",     // delay 0 from inside a run: the next matching point
        "f1 end C",
        "f1 end H1",     // equal due times: in scheduling order
        "f2 update G",   // repeats once per frame
        "f2 update H2",  // cancels the owner's remaining calls: G (due earliest), then E
    };
    EXPECT_EQ(expected, log);
    // A one-time call is cleaned up after its callback returns. G and E come before H2 because H2
    // cancels them from inside its callback, and its own cleanup follows. G ran twice but is
    // cleaned up once.
    const std::vector<std::string> expectedCleanups = {"A", "D", "B", "I", "C", "H1", "G", "E", "H2"};
    EXPECT_EQ(expectedCleanups, cleanups);
    EXPECT_EQ(0u, calls->GetCallCount());
}

TEST_F(DelayedCallTest, LevelLoadCallsRunOnlyAfterALevelLoad)
{
    // Delay 0 makes the call due at once, yet ordinary frames never update with this mode, so it
    // stays pending through both.
    Schedule("E", Mode::kAfterLevelLoad, 0.0f);
    RunFrame(0.0);
    RunFrame(0.1);
    EXPECT_TRUE(log.empty());
    point = "level";
    calls->Update(Mode::kAfterLevelLoad);
    EXPECT_EQ(std::vector<std::string>{"level E"}, log);
}

TEST_F(DelayedCallTest, DelaysCountInGameTimeIncludingTheFixedClock)
{
    // Frame times: 0, 0.02, then 0.125 with fixed steps at 0.04, 0.06, ... 0.12.
    Schedule("late", Mode::kAfterFixedStep | Mode::kAfterUpdateLists, 0.05f);
    // Due at 0.01, so it runs at 0.02 in frame 2. The next run lies about 0.5 later, beyond 0.125,
    // which leaves it as the one call still counted at the end.
    Schedule("repeat", Mode::kAfterUpdateLists, 0.01f, 0.5f);
    RunFrame(0.0);
    RunFrame(0.0);
    EXPECT_EQ(std::vector<std::string>{"f2 update repeat"}, log);
    // Brings the time from 0.02 to 0.125. "late" is due at 0.05: the step at 0.04 is too early and
    // the one at 0.06 runs it, so nothing is left of it for the update lists of that frame.
    RunFrame(0.105);
    const std::vector<std::string> expected = {"f2 update repeat", "f3 fixed late"};
    EXPECT_EQ(expected, log);
    EXPECT_EQ(std::vector<std::string>{"late"}, cleanups);
    EXPECT_EQ(1u, calls->GetCallCount());
}

TEST_F(DelayedCallTest, RepeatingCallOfADestroyedObjectEndsWithOneCleanupAndNoCallback)
{
    Object* doomed = Produce<StandInGameObject>();
    Schedule("repeat", Mode::kAfterUpdateLists | Mode::kNotBeforeNextFrame, 0.0f, -1.0f, nullptr, doomed);
    RunFrame(0.0);
    DestroySingleObject(doomed);
    RunFrame(0.0);
    // A further frame shows that the cleanup does not happen a second time.
    RunFrame(0.0);
    EXPECT_EQ(std::vector<std::string>{"f1 update repeat"}, log);
    EXPECT_EQ(std::vector<std::string>{"repeat"}, cleanups);
    EXPECT_EQ(0u, calls->GetCallCount());
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromACallbackPreventsIt)
{
    Object* other = Produce<StandInGameObject>();
    Schedule("first", Mode::kAtFrameStart, 0.0f, 0.0f, [this, other] {
        // "second" is due in the very update that is running. Cancelling it cleans it up on the
        // spot, before "first" has returned, and the update must still go on to "third".
        calls->CancelCallDelayedByCallback(other->GetInstanceID(), &Run, nullptr);
    });
    Schedule("second", Mode::kAtFrameStart, 0.0f, 0.0f, nullptr, other);
    Schedule("third", Mode::kAtFrameStart, 0.0f);
    RunFrame(0.0);
    const std::vector<std::string> expected = {"f1 start first", "f1 start third"};
    EXPECT_EQ(expected, log);
    const std::vector<std::string> expectedCleanups = {"second", "first", "third"};
    EXPECT_EQ(expectedCleanups, cleanups);
}

TEST_F(DelayedCallTest, CancelWithAMatchRemovesOnlyTheMatchingCalls)
{
    Schedule("keep", Mode::kAtFrameStart, 5.0f);
    Schedule("drop", Mode::kAtFrameStart, 5.0f);
    std::string dropName = "drop";
    // Both calls share owner and callback, so the match function alone decides. It receives the
    // call's user data and the argument given last, and true means cancel.
    calls->CancelCallDelayed(
        owner->GetInstanceID(), &Run,
        [](void* userData, void* argument) {
            return static_cast<Action*>(userData)->name == *static_cast<std::string*>(argument);
        },
        &dropName);
    EXPECT_EQ(std::vector<std::string>{"drop"}, cleanups);
    EXPECT_EQ(1u, calls->GetCallCount());
}

TEST_F(DelayedCallTest, DestroyingTheManagerCleansUpEveryCall)
{
    Schedule("one", Mode::kAtFrameStart, 5.0f);
    Schedule("two", Mode::kAtEndOfFrame, 5.0f, 1.0f);
    // Neither call is due yet: both get their cleanup, in scheduling order, without their
    // callback. The calls pointer must not be used after this.
    DestroySingleObject(calls);
    const std::vector<std::string> expected = {"one", "two"};
    EXPECT_EQ(expected, cleanups);
    EXPECT_TRUE(log.empty());
}
}
