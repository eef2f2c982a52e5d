#include "Runtime/Animation/legacy/AnimationBindings.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include <algorithm>

namespace legacyeventtest
{
using legacyanimtest::EventActions;
using legacyanimtest::EventScript;
using legacyanimtest::KeptEvents;
using legacyanimtest::SecondScript;
using Log = std::vector<std::string>;

namespace
{
class LegacyEventTest : public LegacyAnimationTest
{
protected:
    struct Scene
    {
        GameObject* gameObject;
        Animation* animation;
        AnimationClip* clip;
    };
    // An actor with the event script and an Animation playing one clip with the given events.
    Scene Actor(int wrapMode, std::initializer_list<std::pair<float, const char*>> events)
    {
        GameObject& gameObject = Node("actor");
        Attach(gameObject, EventScript::StaticClass());
        AnimationClip& clip = Clip("clip", wrapMode);
        for (const auto& [time, function] : events)
            AddEvent(clip, time, function);
        Animation& animation = AddAnimation(gameObject, {&clip});
        animation.Play("clip", 0);
        TakeEvents();
        return {&gameObject, &animation, &clip};
    }
};

// Event windows of each wrap mode: a repeat that wraps from 0.9 to 0.1 fires the event before the end
// and then the one at the start; a clamped state fires the event at the very end as it passes it; a
// back-and-forth state fires the event at the bounce point once and continues backwards.
TEST_F(LegacyEventTest, WindowsOfEachWrapMode)
{
    Scene repeat = Actor(2, {{0.0f, "Start0"}, {0.5f, "Hit"}, {0.95f, "End"}});
    Advance(*repeat.animation, 0.9);
    EXPECT_EQ(TakeEvents(), (Log{"Start0", "Hit"}));
    Advance(*repeat.animation, 0.2);
    EXPECT_EQ(TakeEvents(), (Log{"End", "Start0"}));
    EXPECT_NEAR(repeat.animation->GetState("clip")->GetWrappedTime(), 0.1f, 1e-5f);

    for (int mode : {0, 1, 8})
    {
        Scene clamped = Actor(mode, {{0.5f, "Hit"}, {1.0f, "End"}});
        Advance(*clamped.animation, 0.6);
        Advance(*clamped.animation, 0.6);
        Advance(*clamped.animation, 0.6);
        EXPECT_EQ(TakeEvents(), (Log{"Hit", "End"})) << "mode " << mode;
    }

    Scene bounce = Actor(4, {{0.5f, "Hit"}, {1.0f, "Bounce"}});
    Advance(*bounce.animation, 0.8);
    EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
    Advance(*bounce.animation, 0.4);
    EXPECT_EQ(TakeEvents(), (Log{"Bounce"}));
    EXPECT_NEAR(bounce.animation->GetState("clip")->GetWrappedTime(), 0.8f, 1e-5f);
    Advance(*bounce.animation, 0.4);
    EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
    Advance(*bounce.animation, 0.5);  // bounces at the start: back to forward
    Advance(*bounce.animation, 0.4);
    EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
}

// A handler that sets the time ends the walk and its time stands; one that stops the speed leaves the
// state resting on the event, which a later positive speed passes without firing it again; one that
// reverses the speed makes the state continue backwards from the event's time.
TEST_F(LegacyEventTest, HandlersThatTakeOverTimeOrDirection)
{
    {
        Scene scene = Actor(2, {{0.2f, "Hit"}, {0.4f, "Other"}});
        AnimationState* state = scene.animation->GetState("clip");
        EventActions()["Hit"] = [state] { state->SetTime(0.7); };
        Advance(*scene.animation, 0.5);
        EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
        EXPECT_NEAR(state->GetTime(), 0.7, 1e-6);
        EXPECT_NEAR(state->GetWrappedTime(), 0.7f, 1e-6f);
        Advance(*scene.animation, 0.1);
        EXPECT_TRUE(TakeEvents().empty());
    }
    {
        Scene scene = Actor(2, {{0.2f, "Hit"}, {0.4f, "Other"}});
        AnimationState* state = scene.animation->GetState("clip");
        EventActions()["Hit"] = [state] { state->SetSpeed(0.0f); };
        Advance(*scene.animation, 0.5);
        EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
        EXPECT_NEAR(state->GetTime(), 0.2, 1e-6);
        Advance(*scene.animation, 0.5);
        EventActions().clear();
        state->SetSpeed(1.0f);
        Advance(*scene.animation, 0.3);
        EXPECT_EQ(TakeEvents(), (Log{"Other"}));
    }
    {
        Scene scene = Actor(2, {{0.2f, "Hit"}, {0.4f, "Other"}, {0.6f, "End"}});
        AnimationState* state = scene.animation->GetState("clip");
        EventActions()["Other"] = [state] { state->SetSpeed(-1.0f); };
        Advance(*scene.animation, 0.5);
        EXPECT_EQ(TakeEvents(), (Log{"Hit", "Other"}));
        EXPECT_NEAR(state->GetWrappedTime(), 0.4f, 1e-6f);
        EventActions().clear();
        Advance(*scene.animation, 0.1);
        EXPECT_TRUE(TakeEvents().empty()) << "the event it stands on does not fire again";
        Advance(*scene.animation, 0.15);
        EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
    }
}

// Handlers run inside the state walk and may play, queue, stop or sample: every other state is still
// advanced exactly once and nothing freed is touched.
TEST_F(LegacyEventTest, HandlersMayPlayQueueStopOrSampleDuringTheWalk)
{
    const char* actions[] = {"play", "queue", "stop self", "stop other", "queue and sample", "play now"};
    for (const char* action : actions)
    {
        GameObject& gameObject = Node("actor");
        Attach(gameObject, EventScript::StaticClass());
        AnimationClip& a = Clip("a", 2);
        AnimationClip& b = Clip("b", 2);
        AnimationClip& c = Clip("c", 2);
        AddEvent(a, 0.5f, "Hit");
        AddEvent(b, 0.5f, "Other");
        AddEvent(c, 0.5f, "End");
        Animation& animation = AddAnimation(gameObject, {&a, &b, &c});
        animation.GetState("a")->SetLayer(0);
        animation.GetState("b")->SetLayer(1);
        animation.GetState("c")->SetLayer(2);
        animation.Play("a", 0);
        animation.Play("b", 0);
        animation.Play("c", 0);
        animation.Sample();  // sorted: c, b, a
        TakeEvents();
        const std::string what = action;
        EventActions()["End"] = [&animation, what] {
            if (what == "play")
                animation.Play("a", 0);
            else if (what == "queue")
                animation.Play("a", Animation::kQueue);
            else if (what == "stop self")
                animation.GetState("c")->Stop();
            else if (what == "stop other")
                animation.GetState("a")->Stop();
            else if (what == "queue and sample")
            {
                animation.Play("b", Animation::kQueue);
                animation.Sample();
            }
            else if (what == "play now")
                animation.QueueState(*animation.GetState("c"), true, 0, 0.0f);
        };
        Advance(animation, 0.6);
        const Log log = TakeEvents();
        EXPECT_EQ(std::count(log.begin(), log.end(), "End"), 1) << action;
        EXPECT_EQ(std::count(log.begin(), log.end(), "Other"), 1) << action;
        // Playing a playing state keeps its time; a stopped one is not advanced.
        const bool aRestarted = what == "stop other";
        EXPECT_EQ(std::count(log.begin(), log.end(), "Hit"), aRestarted ? 0 : 1) << action;
        EventActions().clear();
        Advance(animation, 0.1);
        Advance(animation, 1.0);
        EXPECT_LE(animation.GetStateCount(), 5) << action;
    }
}

// A state that a handler marks for destruction behind the walk (a queued clone stopped by a later
// state's event) goes in the next update; the walk deletes only the states it reaches marked.
TEST_F(LegacyEventTest, AStateMarkedBehindTheWalkGoesInTheNextUpdate)
{
    GameObject& gameObject = Node("actor");
    Attach(gameObject, EventScript::StaticClass());
    AnimationClip& a = Clip("a", 2);
    AnimationClip& b = Clip("b", 2);
    AddEvent(b, 0.5f, "End");
    Animation& animation = AddAnimation(gameObject, {&a, &b});
    animation.GetState("a")->SetLayer(1);
    AnimationState* cloneA = animation.QueueState(*animation.GetState("a"), true, 0, 0.0f);
    AnimationState* cloneB = animation.QueueState(*animation.GetState("b"), true, 0, 0.0f);
    ASSERT_NE(cloneA, nullptr);
    ASSERT_NE(cloneB, nullptr);
    ASSERT_EQ(animation.GetStateCount(), 4);
    animation.Sample();  // sorted by layer, highest first: the clone of a walks before the clone of b
    const auto indexOf = [&animation](AnimationState* state) {
        for (int i = 0; i < animation.GetStateCount(); ++i)
            if (animation.GetStateAt(i) == state)
                return i;
        return -1;
    };
    ASSERT_LT(indexOf(cloneA), indexOf(cloneB));
    TakeEvents();
    EventActions()["End"] = [cloneA] { cloneA->Stop(); };
    Advance(animation, 0.6);
    EXPECT_EQ(TakeEvents(), Log{"End"});
    EXPECT_EQ(animation.GetStateCount(), 4) << "marked behind the walk: kept for this update";
    EXPECT_NE(indexOf(cloneA), -1);
    EventActions().clear();
    Advance(animation, 0.1);
    EXPECT_EQ(animation.GetStateCount(), 3);
}

// Each parameter kind gets its argument; an unusable signature is reported and the other behaviours
// still get the event; an AnimationEvent kept by a script is out of scope after the call.
TEST_F(LegacyEventTest, ArgumentsByParameterKind)
{
    GameObject& gameObject = Node("actor");
    ScriptBehaviour& first = Attach(gameObject, EventScript::StaticClass());
    Attach(gameObject, SecondScript::StaticClass());
    AnimationClip& clip = Clip("clip", 1);
    AddEvent(clip, 0.1f, "WithFloat", 2.5f);
    AnimationEvent withInt;
    withInt.time = 0.2f;
    withInt.functionName = "WithInt";
    withInt.intParameter = 7;
    clip.m_Events.push_back(withInt);
    AnimationEvent withString;
    withString.time = 0.3f;
    withString.functionName = "WithString";
    withString.data = "hay";
    clip.m_Events.push_back(withString);
    AddEvent(clip, 0.4f, "WithObject");
    AnimationEvent withMood;
    withMood.time = 0.5f;
    withMood.functionName = "WithMood";
    withMood.intParameter = 1;
    clip.m_Events.push_back(withMood);
    AddEvent(clip, 0.6f, "WithTwo");
    AddEvent(clip, 0.7f, "WithFarmer");
    AddEvent(clip, 0.8f, "WithEvent");
    AddEvent(clip, 0.9f, "Missing");
    Animation& animation = AddAnimation(gameObject, {&clip});
    animation.Play("clip", 0);
    AnimationState* seen = nullptr;
    EventActions()["WithEvent"] = [&seen] {
        auto* state = static_cast<legacyanimtest::EngineAnimationState*>(
            AnimationEvent_Get_Custom_PropAnimationState(KeptEvents().back()));
        seen = state != nullptr ? static_cast<AnimationState*>(state->m_Ptr) : nullptr;
    };
    Advance(animation, 1.0);
    EXPECT_EQ(TakeEvents(), (Log{"WithFloat:2.5", "Second.WithFloat:2.5", "WithInt:7", "WithString:hay",
                                 "WithObject:null", "WithMood:1", "WithEvent:WithEvent"}));
    EXPECT_EQ(seen, animation.GetState("clip"));
    for (const char* method : {"WithTwo", "WithFarmer"})
    {
        const std::string message = std::string("Failed to call AnimationEvent ") + method +
                                    " of class EventScript.\nThe function must have either 0 or 1 parameters and the "
                                    "parameter can only be: string, float, int, enum, Object and AnimationEvent.";
        EXPECT_EQ(Reports().CountReports(message.c_str()), 1) << method;
    }
    ASSERT_EQ(KeptEvents().size(), 1u);
    EXPECT_EQ(RaisedManagedMessage([] { AnimationEvent_Get_Custom_PropFunctionName(KeptEvents()[0]); }),
              "Animation Event is out of scope");
    EXPECT_EQ(clip.m_Events[7].state, nullptr) << "the state field is set only during the dispatch";
    (void)first;
}

// The Animator's path (no state) and an inactive game object.
TEST_F(LegacyEventTest, DispatchWithoutStateAndToAnInactiveGameObject)
{
    GameObject& gameObject = Node("actor");
    Attach(gameObject, EventScript::StaticClass());
    AnimationClip& clip = Clip("clip", 1);
    AddEvent(clip, 0.5f, "Hit");
    Animation& animation = AddAnimation(gameObject, {&clip});
    AnimationEventDispatchFunction* dispatch = gAnimationEventDispatch.Get();
    ASSERT_EQ(dispatch, &DispatchAnimationEvent);
    clip.FireAnimationEvents(animation, 0.25f, 0.75f);
    EXPECT_EQ(TakeEvents(), (Log{"Hit"}));
    gameObject.SetActive(false);
    DispatchAnimationEvent(clip.m_Events[0], nullptr, animation);
    EXPECT_TRUE(TakeEvents().empty());
}
}  // namespace
}  // namespace legacyeventtest
