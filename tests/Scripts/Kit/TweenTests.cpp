// The tween base on the scripted clock: easing tables, the per-frame factor for each play style, delays,
// finishing (callbacks, the message, nested finishing) and Begin's reuse of group-0 tweens.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/Drawing/KiruDebugOverlay.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Engine/Application/Application.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Tween/TweenColor.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Kit/Tween/TweenRotation.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "Scripts/Kit/Tween/TweenTransform.h"
#include "Scripts/Kit/Tween/UIColorDrivers.h"
#include "Scripts/Kit/Tween/UITween.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kittest
{
// A tween that records the values it is handed.
class RecordingTween : public Kiru::UITween
{
    DORVAN_CLASS(RecordingTween)
public:
    // One list shared by the recording tweens of a test, so values from two running tweens would
    // be mixed. The tests disable or deactivate one tween before they measure the next.
    static std::vector<float>& Values()
    {
        static std::vector<float> values;
        return values;
    }
    // Filled in step with Values: the same index in both lists belongs to the same OnUpdate call.
    static std::vector<bool>& Finished()
    {
        static std::vector<bool> finished;
        return finished;
    }
    void Ctor() { UITween::Ctor(); }
    // The factor arrives here after clamping, easing and the ease curve, so the list holds what a
    // real tween would apply to its target.
    void OnUpdate(float factor, bool isFinished) override
    {
        Values().push_back(factor);
        Finished().push_back(isFinished);
    }
};

// Names UITween as the base class, so that the engine sees this type as a tween, and registers
// OnUpdate as a virtual method.
DORVAN_DEFINE_CLASS(RecordingTween, "KitTest", "RecordingTween", "KitTest", Kiru::UITween)
{
    c.Constructor<&RecordingTween::Ctor>();
    c.Method<&RecordingTween::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
}
}  // namespace kittest

namespace
{
using Kiru::UITween;
using kittest::RecordingTween;

// Not added by a test directly: TweenOrderA adds it while a finish is running, which makes it the
// marker for entries that arrive late.
void TweenOrderD()
{
    kittest::Calls().push_back("D");
}

void TweenTestFinished()
{
    kittest::Calls().push_back("finished");
}

// Reads UITween::s_Current, so it must run as a finish callback. It tries to add D at each finish,
// but an entry already present is not added twice, so the list does not grow from finish to
// finish.
void TweenOrderA()
{
    kittest::Calls().push_back("A");
    // Added while the tween finishes: it lands ahead of the tween's own persistent entries.
    Kiru::EventDelegate::Add(UITween::s_Current->onFinished, Kiru::EventDelegate::Callback::Bind<&TweenOrderD>());
}

// Added as a one-shot entry by the order test: it appears in the first finish and in no later one.
void TweenOrderB()
{
    kittest::Calls().push_back("B");
}

void TweenOrderC()
{
    kittest::Calls().push_back("C");
}

class TweenTest : public kittest::KitSceneTest
{
protected:
    // The base registration comes first and this file's own class follows, since RecordingTween
    // derives from a class of the kit.
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&RecordingTween::StaticClass});
    }
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterAnimationClasses();
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        if (manager->FindScriptAssetForClass(RecordingTween::StaticClass()) == nullptr)
            CreateScriptAssetForClass(RecordingTween::StaticClass());
        // The recording lists are static and outlast a test, so they start empty here.
        RecordingTween::Values().clear();
        RecordingTween::Finished().clear();
        kittest::Calls().clear();
        // A value left behind would make a finishing tween believe that another finish is in
        // progress, and its callbacks would be skipped.
        UITween::s_Current = nullptr;
        // The scripted clock settles into whole steps before any tween starts.
        for (int i = 0; i < 4; ++i)
            RunFrame(0.25);
    }
    // The curve is removed after the attach, so recorded values show the easing method alone. A
    // test that wants the curve sets it back itself.
    RecordingTween* Tween(const char* name = "tweened")
    {
        RecordingTween* t = Attach<RecordingTween>(Make(name));
        t->easeCurve = nullptr;  // the factor as eased, without the curve
        return t;
    }
    // A tween already past its start, at the factor, moving by step per second over a 1-second duration.
    RecordingTween* Running(const char* name, UITween::PlayStyle style, float factor, float step)
    {
        RecordingTween* t = Tween(name);
        // These frames let the tween go through its own start before its state is overwritten
        // below; a start coming later would undo the values set here.
        RunFrame(0.25);
        RunFrame(0.25);
        t->playStyle = style;
        t->duration = 1;
        // Kept equal to the duration, so the step per second is not worked out again from the
        // duration and the signed step given by the caller stands.
        t->m_CachedDuration = 1;
        t->m_Started = true;
        // A start time far in the past, so that no delay holds the tween back.
        t->m_StartTime = -1000;
        t->m_Factor = factor;
        t->m_StepPerSecond = step;
        t->SetEnabled(true);
        // Cleared last, because the two frames above have already recorded values of their own.
        RecordingTween::Values().clear();
        RecordingTween::Finished().clear();
        return t;
    }
};

// Compares each easing with its formula worked out in double precision. Sample is called directly,
// so no clock is involved; the tolerance leaves room for the float arithmetic of the tween.
TEST_F(TweenTest, EasingMethodsShapeTheFactor)
{
    struct Case
    {
        UITween::EasingMethod easing;
        bool steeper;
        double (*expected)(double);
    };
    const Case cases[] = {
        {UITween::Linear, false, [](double v) { return v; }},
        {UITween::EaseIn, false, [](double v) { return 1 - std::sin((1 - v) * M_PI / 2); }},
        {UITween::EaseIn, true,
         [](double v) {
             // The steeper form squares the eased value. At 0.25 the sine form gives about 0.0761,
             // and its square is about 0.0058.
             const double e = 1 - std::sin((1 - v) * M_PI / 2);
             return e * e;
         }},
        {UITween::EaseOut, false, [](double v) { return std::sin(v * M_PI / 2); }},
        {UITween::EaseOut, true,
         [](double v) {
             // Easing out squares the distance left to 1 instead. At 0.25 the sine is about
             // 0.3827, the rest 0.6173, and the result about 0.6189.
             const double e = std::sin(v * M_PI / 2);
             return 1 - (1 - e) * (1 - e);
         }},
        {UITween::EaseInOut, false, [](double v) { return v - std::sin(v * 2 * M_PI) / (2 * M_PI); }},
        {UITween::EaseInOut, true,
         [](double v) {
             // Both halves are steepened away from the middle: the eased value is stretched to
             // -1..1, its size is shaped and its sign put back. At 0.25, e is about 0.0908, s
             // about -0.8183, and the result about 0.0165.
             const double e = v - std::sin(v * 2 * M_PI) / (2 * M_PI);
             const double s = e * 2 - 1;
             return (s >= 0 ? 1 : -1) * (1 - (1 - std::fabs(s)) * (1 - std::fabs(s))) * 0.5 + 0.5;
         }},
        {UITween::BounceIn, false, [](double v) { return 7.5625 * v * v; }},  // below 0.363636 only
    };
    RecordingTween* t = Tween();
    for (const Case& c : cases)
        for (double v : {0.0, 0.1, 0.25, 0.3})
        {
            t->easing = c.easing;
            t->steeperCurves = c.steeper;
            // Emptied for each sample so that the size check proves one OnUpdate per call and
            // index 0 is the current value.
            RecordingTween::Values().clear();
            t->Sample(static_cast<float>(v), false);
            ASSERT_EQ(RecordingTween::Values().size(), 1u);
            EXPECT_NEAR(RecordingTween::Values()[0], c.expected(v), 2e-6) << c.easing << " " << c.steeper << " at " << v;
        }
    // Factors outside 0..1 are clamped before easing; the default curve leaves the ends in place.
    t->easing = UITween::Linear;
    // Four samples are compared at once: 1.5 clamps to 1 and -2 to 0 without a curve, then 0 and 1
    // pass unchanged through the default curve.
    RecordingTween::Values().clear();
    t->Sample(1.5f, false);
    t->Sample(-2.0f, false);
    t->easeCurve = UITween::NewDefaultCurve();
    t->Sample(0.0f, false);
    t->Sample(1.0f, false);
    EXPECT_EQ(RecordingTween::Values(), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(TweenTest, BounceLogicJoinsItsPieces)
{
    struct Case
    {
        float x;
        float expected;
    };
    // The second and third cases are neighbouring floats on either side of 0.363636. Their values
    // differ by about 0.000002, so the first two pieces meet there without a visible jump. The
    // first case is on the opening parabola: 7.5625 * 0.01 = 0.075625.
    const Case cases[] = {{0.1f, 0.075625f},          {std::nextafter(0.363636f, 0.0f), 0.9999974f},
                          {0.363636f, 0.9999996f},    {0.5f, 0.7656247f},
                          {0.8f, 0.9399998f},          {1.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(UITween::BounceLogic(c.x), c.expected, 2e-6) << c.x;
    // Bounce out mirrors bounce in.
    RecordingTween* t = Tween();
    // Sampled at 0.9, the value is one minus the bounce at 0.1: 1 - 0.075625 = 0.924375.
    t->easing = UITween::BounceOut;
    t->Sample(0.9f, false);
    EXPECT_NEAR(RecordingTween::Values()[0], 1 - 7.5625 * 0.1 * 0.1, 1e-6);
}

// Runs each play style frame by frame and compares factor, finished flag and final enabled state.
// Steps of a quarter are exact in binary, so the vectors can be compared without a tolerance.
TEST_F(TweenTest, FactorsPerFrameOnTheScriptedClock)
{
    struct Case
    {
        const char* name;
        UITween::PlayStyle style;
        float factor;
        float step;
        std::vector<float> factors;  // one per 0.25-second frame
        std::vector<bool> finished;
        bool enabledAtEnd;
    };
    // Reaching an end is not finishing. "once" gets to 1.0 in the fourth frame, goes past it to
    // 1.25 in the fifth, is clamped to 1 and only then finishes. A loop keeps the fraction
    // instead: 1.25 becomes 0.25 and, running backward, -0.25 becomes 0.75. Ping-pong turns 1.25
    // into 0.75.
    const Case cases[] = {
        {"once", UITween::Once, 0, 1, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}, {false, false, false, false, true}, false},
        {"once backward", UITween::Once, 1, -1, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}, {false, false, false, false, true},
         false},
        {"loop", UITween::Loop, 0, 1, {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f}, {false, false, false, false, false, false},
         true},
        {"loop backward", UITween::Loop, 0.5f, -1, {0.25f, 0.0f, 0.75f, 0.5f}, {false, false, false, false}, true},
        {"ping-pong", UITween::PingPong, 0, 1, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f},
         {false, false, false, false, false, false}, true},
        {"ping-pong at the bottom", UITween::PingPong, 0.5f, -1, {0.25f, 0.0f, 0.25f, 0.5f},
         {false, false, false, false}, true},
    };
    for (const Case& c : cases)
    {
        RecordingTween* t = Running(c.name, c.style, c.factor, c.step);
        // One frame for each expected factor, so a tween that skipped an update or ran an extra
        // one would give a list of another length.
        for (size_t i = 0; i < c.factors.size(); ++i)
            RunFrame(0.25);
        EXPECT_EQ(RecordingTween::Values(), c.factors) << c.name;
        EXPECT_EQ(RecordingTween::Finished(), c.finished) << c.name;
        EXPECT_EQ(t->GetEnabled(), c.enabledAtEnd) << c.name;
        // Looping and ping-pong tweens are still enabled at this point and would go on writing
        // into the shared lists during the next case.
        t->GetGameObject()->SetActive(false);
    }
}

TEST_F(TweenTest, PingPongFoldsBackAndTheDelayHoldsTheStart)
{
    // 1 + 0.25 folds back to 0.75 moving down; 0 - 0.25 to 0.25 moving up.
    RecordingTween* t = Running("pingpong", UITween::PingPong, 1, 1);
    RunFrame(0.25);
    EXPECT_FLOAT_EQ(t->m_Factor, 0.75f);
    EXPECT_LT(t->m_StepPerSecond, 0);
    // The step is already negative from the fold above, so moving the factor to 0 is enough to try
    // the lower end.
    t->m_Factor = 0;
    RunFrame(0.25);
    EXPECT_FLOAT_EQ(t->m_Factor, 0.25f);
    EXPECT_GT(t->m_StepPerSecond, 0);

    // A delay: the first update stamps the start half a second ahead; nothing moves until then.
    t->SetEnabled(false);
    RecordingTween* late = Running("late", UITween::Once, 0, 1);
    // Clearing the flag makes the tween stamp its start again, this time with the delay, while the
    // prepared factor and step stay in place.
    late->m_Started = false;
    late->delay = 0.5f;
    // The first frame stamps the start and the second is still a quarter of a second short of it.
    // The third arrives at the start and moves by its own 0.25 only: the time spent waiting is not
    // caught up.
    RunFrame(0.25);
    RunFrame(0.25);
    EXPECT_TRUE(RecordingTween::Values().empty()) << "still waiting";
    RunFrame(0.25);
    ASSERT_EQ(RecordingTween::Values().size(), 1u);
    EXPECT_FLOAT_EQ(RecordingTween::Values()[0], 0.25f);

    // Play runs a step at once.
    late->SetEnabled(false);
    RecordingTween* played = Running("played", UITween::Once, 0, 1);
    // Disabled first, so that the value recorded next can come from PlayForward alone, as no frame
    // is run.
    played->SetEnabled(false);
    played->PlayForward();
    ASSERT_EQ(RecordingTween::Values().size(), 1u);
    EXPECT_FLOAT_EQ(played->GetTweenFactor(), 0.25f) << "one frame's time on the call itself";

    // The obsolete parameterless Play of managed callers plays forward.
    RecordingTween* older = Running("older", UITween::Once, 0.5f, -1);
    older->SetEnabled(false);
    // Asks for the overload without parameters, the way a managed caller would reach it.
    const dorvan::Method* play = dorvan::FindMethod(UITween::StaticClass(), "Play", 0, 0);
    ASSERT_NE(play, nullptr);
    dorvan::InvokeBoxed(play, older, nullptr, 0);
    EXPECT_TRUE(older->GetEnabled());
    // Forward gives 0.5 + 0.25 = 0.75; had the negative step been kept, the factor would be 0.25.
    EXPECT_FLOAT_EQ(older->GetTweenFactor(), 0.75f) << "forward, though it was running backward";
}

TEST_F(TweenTest, FinishingRunsItsEntriesOnceAndKeepsThePersistentOnes)
{
    RecordingTween* t = Tween();
    // Half a second means two units of factor per second, or 0.5 per frame, so four frames leave
    // room for the finish after the end is reached.
    t->duration = 0.5f;
    t->AddOnFinished(Kiru::EventDelegate::Callback::Bind<&TweenTestFinished>());
    kittest::Probe* receiver = Attach<kittest::Probe>(Make("receiver"));
    t->eventReceiver = receiver->GetGameObject();
    // The message goes to the receiver object by method name; its probe answers by logging "Ping".
    // It is sent after the callback entries, as the order in the log shows.
    t->callWhenFinished = dorvan::NewStringUtf8("Ping");
    for (int i = 0; i < 4; ++i)
        RunFrame(0.25);
    EXPECT_FALSE(t->GetEnabled());
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"finished", "Ping"}));
    ASSERT_FALSE(RecordingTween::Finished().empty());
    EXPECT_TRUE(RecordingTween::Finished().back());
    EXPECT_EQ(t->onFinished->Count(), 1) << "the entry is kept for the next finish";
    EXPECT_EQ(UITween::s_Current, nullptr);

    // Played again backward: the same entry runs again.
    kittest::Calls().clear();
    // Starts from the factor 1 that the first run ended on, so the way back ends at 0.
    t->PlayReverse();
    for (int i = 0; i < 4; ++i)
        RunFrame(0.25);
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"finished", "Ping"}));
    EXPECT_FLOAT_EQ(t->GetTweenFactor(), 0.0f);

    // While another tween finishes, this one's entries and message are skipped.
    kittest::Calls().clear();
    // Set by hand to look like a finish already in progress. The other tween still ends and
    // disables itself below, but its callback does not run.
    UITween::s_Current = t;
    RecordingTween* other = Tween("other");
    // No duration, so a single frame is enough to take the tween to its end.
    other->duration = 0;
    other->AddOnFinished(Kiru::EventDelegate::Callback::Bind<&TweenTestFinished>());
    RunFrame(0.25);
    EXPECT_FALSE(other->GetEnabled());
    EXPECT_TRUE(kittest::Calls().empty());
    UITween::s_Current = nullptr;
}

// The order of a finish: the entries in list order (one-shot ones dropped after running), then the message;
// entries added by a callback come before the kept ones at the next finish.
TEST_F(TweenTest, FinishingCallbackOrderAcrossFinishes)
{
    RecordingTween* t = Tween();
    t->duration = 0.5f;
    t->AddOnFinished(Kiru::EventDelegate::Callback::Bind<&TweenOrderA>());
    // The last argument makes the entry one-shot. B stands between the two kept entries, so the
    // log also shows that dropping it does not disturb C.
    Kiru::EventDelegate::Add(t->onFinished, Kiru::EventDelegate::Callback::Bind<&TweenOrderB>(), true);
    t->AddOnFinished(Kiru::EventDelegate::Callback::Bind<&TweenOrderC>());
    kittest::Probe* receiver = Attach<kittest::Probe>(Make("receiver"));
    t->eventReceiver = receiver->GetGameObject();
    t->callWhenFinished = dorvan::NewStringUtf8("Ping");
    // One finish: the direction played, the calls expected in order, and the number of entries
    // left in the list afterwards.
    struct Finish
    {
        bool forward;
        std::vector<std::string> calls;
        int32_t entriesAfter;
    };
    const Finish finishes[] = {
        {true, {"A", "B", "C", "Ping"}, 3},        // D added, B dropped: D, A, C
        {false, {"D", "A", "C", "Ping"}, 3},       // A's D is already present and not added twice
        {true, {"D", "A", "C", "Ping"}, 3},
    };
    for (size_t i = 0; i < std::size(finishes); ++i)
    {
        const Finish& f = finishes[i];
        kittest::Calls().clear();
        // The first finish comes from the tween's own start. Later ones have to be asked for, and
        // the direction alternates because the tween rests at the end it last reached.
        if (i > 0)
            f.forward ? t->PlayForward() : t->PlayReverse();
        for (int frame = 0; frame < 4; ++frame)
            RunFrame(0.25);
        EXPECT_EQ(kittest::Calls(), f.calls) << "finish " << i;
        EXPECT_EQ(t->onFinished->Count(), f.entriesAfter) << "finish " << i;
        EXPECT_EQ(UITween::s_Current, nullptr);
    }
}

TEST_F(TweenTest, BeginReusesTheGroupZeroTweenAndToggleTurnsBack)
{
    VornaEngine::GameObject* go = Make("tweened");
    // A tween of the same type but in group 3 is already there. Begin must pass it over, since it
    // reuses tweens of group 0 only.
    RecordingTween* grouped = Attach<RecordingTween>(go);
    grouped->group = 3;
    RecordingTween* begun = UITween::Begin<RecordingTween>(go, 2.0f);
    EXPECT_NE(begun, grouped) << "only group-3 tweens there: a new one";
    EXPECT_EQ(begun->group, 0);
    EXPECT_FLOAT_EQ(begun->duration, 2.0f);
    // The step is one over the duration: 1 / 2.0 = 0.5 per second.
    EXPECT_FLOAT_EQ(begun->GetAmountPerDelta(), 0.5f);
    EXPECT_EQ(UITween::Begin<RecordingTween>(go, 1.0f), begun) << "the group-0 tween is reused";
    // Two components after two calls to Begin: the group-3 tween and the one that the first call
    // added.
    EXPECT_EQ(go->GetComponents<RecordingTween>()->Length(), 2u);

    // Toggle decides by the factor: above 0 it turns backward, at 0 it goes forward. The factor is
    // written by hand, so no frames are needed to get there.
    begun->m_Factor = 1;
    begun->Toggle();
    EXPECT_EQ(begun->GetDirection(), Kiru::Direction::Backward);
    begun->m_Factor = 0;
    begun->Toggle();
    EXPECT_EQ(begun->GetDirection(), Kiru::Direction::Forward);

    // Zero duration: a step of 1000 per second.
    begun->duration = 0;
    EXPECT_FLOAT_EQ(begun->GetAmountPerDelta(), 1000.0f);
}
}  // namespace

namespace
{
using Kiru::SpringPosition;
using Kiru::TweenPosition;
using VornaEngine::Vector3;

// A plain function bound to the spring's finish; the shared call log shows whether it ran, and how
// often.
void SpringTestFinished()
{
    kittest::Calls().push_back("spring finished");
}

class TweenPositionTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // The two classes attached most often here get their script assets up front, each only if
        // the manager has none for it yet.
        for (dorvan::Class* klass : {TweenPosition::StaticClass(), SpringPosition::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        kittest::Calls().clear();
        // The scripted clock settles into whole steps before anything moves.
        for (int i = 0; i < 4; ++i)
            RunFrame(0.25);
    }
};

TEST_F(TweenPositionTest, BeginMovesFromTheCurrentPositionOneQuarterPerFrame)
{
    VornaEngine::GameObject* go = Make("moved");
    go->GetTransform()->SetLocalPosition(Vector3(0, 10, 0));
    // Begin takes the object's current local position as the start, which is why the position is
    // set before this call.
    TweenPosition* t = TweenPosition::Begin(go, 1.0f, Vector3(100, 10, 0));
    EXPECT_EQ(t->from, Vector3(0, 10, 0));
    std::vector<float> xs;
    for (int i = 0; i < 6; ++i)
    {
        RunFrame(0.25);
        xs.push_back(go->GetTransform()->GetLocalPosition().x);
    }
    // The first frame starts the tween (Start and the frame's own step), then a quarter per frame.
    ASSERT_EQ(xs.size(), 6u);
    EXPECT_NEAR(xs[0], 50, 1e-3);
    EXPECT_NEAR(xs[1], 75, 1e-3);
    // The end is reached in the third frame, and the fourth finishes the tween. The last sample
    // shows that later frames leave the object where it is.
    EXPECT_NEAR(xs[2], 100, 1e-3);
    EXPECT_NEAR(xs[5], 100, 1e-3);
    EXPECT_FALSE(t->GetEnabled());

    // No duration: the end at once, and the tween left disabled.
    TweenPosition* now = TweenPosition::Begin(go, 0.0f, Vector3(-5, 0, 0), true);
    EXPECT_EQ(now, t) << "the group-0 tween is reused";
    // No frame has run since Begin, so the position must have been written by the call itself.
    EXPECT_EQ(go->GetTransform()->GetPosition(), Vector3(-5, 0, 0));
    EXPECT_FALSE(now->GetEnabled());
}

TEST_F(TweenPositionTest, ASpringClosesTheSameFractionEachFrameAndStopsOnTheTarget)
{
    VornaEngine::GameObject* go = Make("sprung");
    SpringPosition* sp = SpringPosition::Begin(go, Vector3(100, 0, 0), 10.0f);
    sp->ignoreTimeScale = true;
    sp->onFinished = SpringPosition::OnFinished::Bind<&SpringTestFinished>();
    // The fraction of the remaining way closed in one 0.05-second frame, taken from the kit's own
    // helper, so the test checks the spring's use of it and not the value.
    const float step = Kiru::KiruMathUtil::SpringLerp(10.0f, 0.05f);
    double expected = 0;
    int frames = 0;
    // The limit of 200 frames ends the loop if the spring does not settle; the frame count
    // compared below would then fail.
    while (sp->GetEnabled() && frames < 200)
    {
        RunFrame(0.05);
        ++frames;
        const float x = go->GetTransform()->GetLocalPosition().x;
        // The final frame is left out, because there the spring jumps onto the target and no
        // longer follows the fraction.
        if (sp->GetEnabled())
        {
            expected += (100 - expected) * step;
            ASSERT_NEAR(x, expected, 1e-2) << "frame " << frames;
        }
    }
    // 100 units away in local space: it stops once the remaining squared distance is at most 0.1.
    EXPECT_EQ(go->GetTransform()->GetLocalPosition(), Vector3(100, 0, 0));
    EXPECT_NEAR(sp->m_Threshold, 0.1f, 1e-6);
    // Works out the frame count independently. The rest after n frames is 100 * (1 - step)^n, and
    // the loop starts with one frame counted; it ends once the rest is about 0.316 or less, whose
    // square is 0.1.
    int needed = 1;
    for (double remaining = 100 * (1 - step); remaining * remaining > 0.1; remaining *= 1 - step)
        ++needed;
    EXPECT_EQ(frames, needed);
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"spring finished"}));
    EXPECT_EQ(SpringPosition::s_Current, nullptr);
}
TEST_F(TweenPositionTest, TheDebugOverlayKeepsTheLastLinesAndComesIntoBeingOnce)
{
    using Kiru::KiruDebugOverlay;
    if (manager->FindScriptAssetForClass(KiruDebugOverlay::StaticClass()) == nullptr)
        CreateScriptAssetForClass(KiruDebugOverlay::StaticClass());
    // The overlay's statics outlast a scene. With them cleared, the first Log has to create both
    // the list and the overlay object.
    KiruDebugOverlay::s_Lines = nullptr;
    KiruDebugOverlay::s_Instance = nullptr;
    KiruDebugOverlay::s_DebugRaycast = false;
    ASSERT_TRUE(VornaEngine::Application::GetIsPlaying());
    for (int i = 0; i < 25; ++i)
        KiruDebugOverlay::Log(dorvan::NewStringUtf8(("line " + std::to_string(i)).c_str()));
    Kiru::BufferList<dorvan::String*>* lines = KiruDebugOverlay::GetLines();
    ASSERT_EQ(lines->count, 21);
    EXPECT_EQ(dorvan::ToUtf8((*lines)[0]), "line 4");
    EXPECT_EQ(dorvan::ToUtf8((*lines)[20]), "line 24");
    KiruDebugOverlay* overlay = KiruDebugOverlay::s_Instance;
    ASSERT_TRUE(VornaEngine::Object::IsAlive(overlay));
    // Switching the raycast display on must find the overlay that Log made and not create a second
    // one.
    KiruDebugOverlay::SetDebugRaycast(true);
    EXPECT_TRUE(KiruDebugOverlay::GetDebugRaycast());
    EXPECT_EQ(KiruDebugOverlay::s_Instance, overlay) << "one overlay";
    RunFrame(0.05);
    KiruDebugOverlay::Clear();
    // The list pointer fetched earlier is still the one in use: Clear empties the list in place
    // and does not replace it.
    EXPECT_EQ(lines->count, 0);
    // Several objects make one line, their texts joined; a missing one is refused.
    dorvan::Array<dorvan::Object*>* parts = dorvan::NewArrayOf<dorvan::Object*>(3);
    (*parts)[0] = dorvan::NewStringUtf8("depth");
    (*parts)[1] = dorvan::BoxValue<int32_t>(7);
    (*parts)[2] = dorvan::BoxValue(true);
    KiruDebugOverlay::Log(parts);
    ASSERT_EQ(lines->count, 1);
    EXPECT_EQ(dorvan::ToUtf8((*lines)[0]), "depth, 7, True");
    (*parts)[1] = nullptr;
    EXPECT_THROW(KiruDebugOverlay::Log(parts), dorvan::ManagedThrow);
    // The refused call must not leave half a line behind, so the count is still that of the joined
    // line.
    EXPECT_EQ(lines->count, 1);
    KiruDebugOverlay::Clear();
    KiruDebugOverlay::DrawBounds(VornaEngine::Bounds(Vector3(1, 2, 3), Vector3(4, 6, 0)));
    RunFrame(0.05);
    EXPECT_TRUE(VornaEngine::Object::IsAlive(overlay));
    // Reset again so that the next test does not find an overlay that belonged to this scene.
    KiruDebugOverlay::s_Lines = nullptr;
    KiruDebugOverlay::s_Instance = nullptr;
    KiruDebugOverlay::s_DebugRaycast = false;
}

TEST_F(TweenPositionTest, RealTimeFollowsTheUnscaledClock)
{
    const float before = Kiru::RealTime::GetTime();
    RunFrame(0.25);
    EXPECT_NEAR(Kiru::RealTime::GetDeltaTime(), 0.25f, 1e-4);
    EXPECT_NEAR(Kiru::RealTime::GetTime() - before, 0.25f, 1e-4);
    // Compared exactly, because both read the same clock in the same frame; the differences above
    // need a tolerance for float subtraction.
    EXPECT_EQ(Kiru::RealTime::GetTime(), VornaEngine::Time::GetUnscaledTime());
}

TEST_F(TweenPositionTest, RotationsAndCameraSizesFollowTheFactor)
{
    // The values expected after one frame, for three tweens that run side by side on one object.
    struct Frame
    {
        float angle;
        float orthoSize;
        float fov;
    };
    VornaEngine::GameObject* go = Make("eye");
    auto* camera = Attach<VornaEngine::Camera>(go);
    camera->SetOrthographicSize(5);
    camera->SetFieldOfView(60);
    // The rotation tween starts from the object's present rotation and the two camera tweens from
    // the camera's present values, so the camera is set up before these calls.
    Kiru::TweenRotation* turn = Kiru::TweenRotation::Begin(go, 1.0f, VornaEngine::Quaternion::Euler(0, 0, 90));
    Kiru::TweenOrthographicSize* size = Kiru::TweenOrthographicSize::Begin(go, 1.0f, 10);
    Kiru::TweenFieldOfView* fov = Kiru::TweenFieldOfView::Begin(go, 1.0f, 40);
    EXPECT_FLOAT_EQ(size->from, 5);
    EXPECT_FLOAT_EQ(fov->from, 60);
    // The first frame starts the tweens (Start and the frame's own step): half way; then a quarter per frame.
    const Frame frames[] = {{45, 7.5f, 50}, {67.5f, 8.75f, 45}, {90, 10, 40}, {90, 10, 40}};
    for (const Frame& f : frames)
    {
        RunFrame(0.25);
        EXPECT_NEAR(go->GetTransform()->GetLocalRotation().eulerAngles().z, f.angle, 1e-3);
        EXPECT_NEAR(camera->GetOrthographicSize(), f.orthoSize, 1e-4);
        EXPECT_NEAR(camera->GetFieldOfView(), f.fov, 1e-4);
    }
    EXPECT_FALSE(turn->GetEnabled());

    // No duration: the end value at once.
    Kiru::TweenOrthographicSize::Begin(go, 0.0f, 3);
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 3);
    EXPECT_FALSE(size->GetEnabled());
}
TEST_F(TweenPositionTest, AlphaAndColourReachWidgetsAndLights)
{
    VornaEngine::GameObject* go = Make("faded");
    Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(go);
    Kiru::TweenAlpha* fade = Kiru::TweenAlpha::Begin(go, 1.0f, 0.0f);
    // The start value was not given; Begin read it from the widget, which is opaque until then.
    EXPECT_FLOAT_EQ(fade->from, 1.0f);
    const float alphas[] = {0.5f, 0.25f, 0.0f};
    for (float a : alphas)
    {
        RunFrame(0.25);
        EXPECT_NEAR(w->GetAlpha(), a, 1e-5);
    }
    // No duration: the end at once, the tween left disabled.
    Kiru::TweenAlpha* now = Kiru::TweenAlpha::Begin(go, 0.0f, 0.75f);
    EXPECT_FLOAT_EQ(w->GetAlpha(), 0.75f);
    EXPECT_FALSE(now->GetEnabled());

    Kiru::TweenColor* tint = Kiru::TweenColor::Begin(go, 1.0f, VornaEngine::Color(1, 0, 0, 1));
    RunFrame(0.25);
    // Half way after one frame: green goes from 1 towards 0 and stands at 0.5, while alpha goes
    // from the 0.75 left by the fade towards 1 and stands at 0.875.
    EXPECT_NEAR(w->GetColor().g, 0.5f, 1e-5);
    EXPECT_NEAR(w->GetColor().a, 0.875f, 1e-5);
    tint->SetEnabled(false);

    // A light tweened to black is switched off at the end; a colour above 0.01 in sum keeps it on.
    VornaEngine::GameObject* lamp = Make("lamp");
    auto* light = Attach<VornaEngine::Light>(lamp);
    light->SetColor(VornaEngine::Color(1, 1, 1, 1));
    // The three channels add up to 0.012, just above the limit, so this almost black light stays
    // on. The zero duration applies the colour within the call.
    Kiru::TweenColor::Begin(lamp, 0.0f, VornaEngine::Color(0.004f, 0.004f, 0.004f, 1));
    EXPECT_TRUE(light->GetEnabled());
    Kiru::TweenColor::Begin(lamp, 0.0f, VornaEngine::Color(0, 0, 0, 1));
    EXPECT_FALSE(light->GetEnabled());
    EXPECT_FLOAT_EQ(light->GetColor().r + light->GetColor().g + light->GetColor().b, 0.0f);
}
TEST_F(TweenPositionTest, VolumeTweensRunEvenWithoutADurationAndNeedASource)
{
    VornaEngine::GameObject* go = Make("speaker");
    auto* source = Attach<VornaEngine::AudioSource>(go);
    source->SetVolume(1);
    Kiru::TweenVolume* t = Kiru::TweenVolume::Begin(go, 0.0f, 0.0f);
    EXPECT_TRUE(t->GetEnabled()) << "no shortcut for a zero duration";
    // Begin has changed nothing yet; the volume drops in the next frame, which also finishes the
    // tween.
    EXPECT_FLOAT_EQ(source->GetVolume(), 1);
    RunFrame(0.25);
    EXPECT_FLOAT_EQ(source->GetVolume(), 0);
    EXPECT_FALSE(source->GetEnabled()) << "silent sources are switched off";
    EXPECT_FALSE(t->GetEnabled());

    // There is no audio source on this object. Reading the value then gives 0, disables the tween
    // and logs the error once.
    Kiru::TweenVolume* mute = Attach<Kiru::TweenVolume>(Make("mute"));
    EXPECT_FLOAT_EQ(mute->GetValue(), 0);
    EXPECT_FALSE(mute->GetEnabled());
    EXPECT_EQ(CountContaining(Kiru::TweenVolume::kNoSourceError), 1);
}

TEST_F(TweenPositionTest, TransformTweensMoveTowardsTheTargetAndMayJoinIt)
{
    VornaEngine::GameObject* go = Make("mover");
    go->GetTransform()->SetPosition(Vector3(0, 0, 0));
    VornaEngine::GameObject* goal = Make("goal");
    goal->GetTransform()->SetPosition(Vector3(40, 0, 0));
    goal->GetTransform()->SetLocalScale(Vector3(3, 3, 3));
    Kiru::TweenTransform* t = Kiru::TweenTransform::Begin(go, 1.0f, goal->GetTransform());
    // Set after Begin but well before the end, as the flag is looked at when the tween finishes.
    t->parentWhenFinished = true;
    const float xs[] = {20, 30, 40};
    for (float x : xs)
    {
        RunFrame(0.25);
        EXPECT_NEAR(go->GetTransform()->GetPosition().x, x, 1e-4);
    }
    EXPECT_NEAR(go->GetTransform()->GetLocalScale().x, 3, 1e-4) << "the target's local scale";
    EXPECT_EQ(go->GetTransform()->GetParent(), nullptr) << "at 1, not finished yet";
    // This fourth frame goes past 1 and finishes the tween, and that is when the object is moved
    // under the target.
    RunFrame(0.25);
    EXPECT_EQ(go->GetTransform()->GetParent(), goal->GetTransform()) << "finished: under the target";
    // The goal is scaled by 3, so the world position is checked again: changing the parent must
    // not shift the object.
    EXPECT_NEAR(go->GetTransform()->GetPosition().x, 40, 1e-4);
    EXPECT_FALSE(t->GetEnabled());
}
// A target destroyed while its tween runs counts as missing: the tween drives nothing and raises nothing.
TEST_F(TweenPositionTest, ADestroyedTargetIsLeftAlone)
{
    VornaEngine::GameObject* go = Make("mover");
    VornaEngine::GameObject* goal = Make("goal");
    goal->GetTransform()->SetPosition(Vector3(40, 0, 0));
    Kiru::TweenTransform* t = Kiru::TweenTransform::Begin(go, 1.0f, goal->GetTransform());
    RunFrame(0.25);
    const float reached = go->GetTransform()->GetPosition().x;
    EXPECT_GT(reached, 0.0f);
    // Destroyed at once while the tween is enabled and still refers to the transform.
    VornaEngine::Object::DestroyImmediate(goal);
    // With a living target this sample would put x at 30, three quarters of the way to 40, so an
    // unchanged position proves that the tween did nothing.
    t->Sample(0.75f, false);
    EXPECT_EQ(go->GetTransform()->GetPosition().x, reached) << "no destination: nothing moves";

    Kiru::UITextureWidget* widget = Attach<Kiru::UITextureWidget>(Make("faded"));
    Kiru::TweenAlpha* fade = Kiru::TweenAlpha::Begin(widget->GetGameObject(), 1.0f, 0.0f);
    // Only the widget goes; its game object and the tween on it live on, so the tween can still be
    // sampled.
    VornaEngine::Object::DestroyImmediate(widget);
    fade->Sample(0.5f, false);
    EXPECT_EQ(fade->GetValue(), 1.0f) << "a widget that is gone reads as fully opaque";
}

TEST_F(TweenPositionTest, SizesRoundToWholeUnitsAndDriversCopyTheirValues)
{
    VornaEngine::GameObject* go = Make("box");
    Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(go);
    Kiru::TweenWidth* wide = Kiru::TweenWidth::Begin(w, 1.0f, 200);
    Kiru::TweenScale* grow = Kiru::TweenScale::Begin(go, 1.0f, Vector3(3, 3, 1));
    // Width runs from 100 to 200 and scale from 1 to 3, both at 0.5, 0.75 and 1 in these frames.
    const int32_t widths[] = {150, 175, 200};
    const float scales[] = {2, 2.5f, 3};
    for (int i = 0; i < 3; ++i)
    {
        RunFrame(0.25);
        EXPECT_EQ(w->GetWidth(), widths[i]);
        EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalScale().x, scales[i]);
    }
    // Both tweens are stopped so that they do not write to the widget while single samples and
    // drivers are tested.
    wide->SetEnabled(false);
    grow->SetEnabled(false);

    // 100 to 101: a half goes to the even neighbour.
    Kiru::TweenHeight* tall = Kiru::TweenHeight::Begin(w, 1.0f, 101);
    tall->SetEnabled(false);
    EXPECT_EQ(tall->from, 100);
    struct Case
    {
        float factor;
        int32_t height;
    };
    // The heights before rounding are 100.5, 100.75 and 100.25. The first is the tie: it goes to
    // 100 because 100 is even, where rounding halves up would give 101.
    for (const Case& c : {Case{0.5f, 100}, Case{0.75f, 101}, Case{0.25f, 100}})
    {
        tall->Sample(c.factor, false);
        EXPECT_EQ(w->GetHeight(), c.height) << c.factor;
    }

    auto* alpha = Attach<Kiru::UIAlphaDriver>(go);
    // The driver's own field is what an animation would change; the widget receives it in the next
    // frame.
    alpha->alpha = 0.3f;
    RunFrame(0.25);
    EXPECT_FLOAT_EQ(w->GetAlpha(), 0.3f);
    auto* colour = Attach<Kiru::UIColorDriver>(go);
    colour->color = VornaEngine::Color(0, 0, 1, 0.6f);
    RunFrame(0.25);
    // The colour driver gives the widget its colour every frame.
    EXPECT_FLOAT_EQ(w->GetColor().b, 1.0f);
    EXPECT_FLOAT_EQ(w->GetColor().r, 0.0f);
}
TEST_F(TweenPositionTest, AnAnchoredWidgetMovesThroughItsAnchorsWithoutZ)
{
    VornaEngine::GameObject* frame = Make("frame");
    VornaEngine::GameObject* go = Make("anchored", frame);
    Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(go);
    w->leftAnchor->target = frame->GetTransform();
    w->leftAnchor->absolute = -10;
    w->rightAnchor->target = frame->GetTransform();
    w->rightAnchor->absolute = 10;
    // The z of 3 differs from both 0 and the 50 asked for below, so the last check can tell a kept
    // z from one that was reset or applied.
    go->GetTransform()->SetLocalPosition(Vector3(0, 0, 3));
    // Without anchors the tween would move the transform directly, and the offsets checked below
    // would say nothing.
    ASSERT_TRUE(w->GetIsAnchored());
    TweenPosition* t = TweenPosition::Begin(go, 0.0f, Vector3(6, 4, 50));
    EXPECT_FALSE(t->GetEnabled());
    // Moving x from 0 to 6 shifts both offsets by 6, -10 to -4 and 10 to 16, so the distance
    // between the two sides remains 20 and the widget keeps its width.
    EXPECT_EQ(w->leftAnchor->absolute, -4);
    EXPECT_EQ(w->rightAnchor->absolute, 16);
    const Vector3 p = go->GetTransform()->GetLocalPosition();
    EXPECT_FLOAT_EQ(p.y, 4);
    EXPECT_FLOAT_EQ(p.z, 3) << "z is not applied";
}
}  // namespace
