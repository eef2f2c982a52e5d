// Toggles and what follows them: grouped toggles notifying in order, the objects a toggle switches, the
// option kept in the preferences across a restart, and the play triggers (a tween group and a sound on a
// click, deactivation after the chosen direction).

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Kit/Interaction/UIPlaySound.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Interaction/UIPlayTriggers.h"
#include "Scripts/Kit/Interaction/UIToggle.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tween/ActiveAnimation.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Kiru::UIToggle;

// A function-local static, because the callbacks below are plain functions with no state of their
// own. It outlives a test, so SetUp clears it, and a test that compares a later stretch clears it
// again first.
std::vector<std::string>& ToggleLog()
{
    static std::vector<std::string> log;
    return log;
}

// The callback receives no argument and finds the sender through UIToggle::s_Current, so it can
// run only while a toggle is notifying. A toggle named A that has just gone on is logged as
// "A:on", which lets a single vector comparison check sender, value and order together.
void RecordToggleChange()
{
    UIToggle* t = UIToggle::s_Current;
    ToggleLog().push_back(std::string(dorvan::ToUtf8(t->GetGameObject()->GetName())) + (t->GetValue() ? ":on" : ":off"));
}

// Shares the log with the toggle callback, so comparing the whole log with one entry also proves
// that the group reported its finish once.
void RecordTweensFinished()
{
    ToggleLog().push_back("tweens finished");
}

class ToggleTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // A script asset is created only where the manager finds none for the class, so those
        // already present are left as they are.
        for (dorvan::Class* klass : {UIToggle::StaticClass(), Kiru::UIToggledObjects::StaticClass(),
                                     Kiru::UIToggledComponents::StaticClass(), Kiru::UISavedOption::StaticClass(),
                                     Kiru::UIPlayTween::StaticClass(), Kiru::UIPlaySound::StaticClass(),
                                     Kiru::TweenScale::StaticClass(), Kiru::UISlider::StaticClass(),
                                     Kiru::UISoundVolume::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        ToggleLog().clear();
        // These pointers are class-wide and survive a scene. A list left over from an earlier test
        // would bring that test's toggles into the group lookups of this one.
        UIToggle::s_List = nullptr;
        UIToggle::s_Current = nullptr;
        Kiru::UIPlayTween::s_Current = nullptr;
        // One second of clock time passes before a test makes its objects, so the quarter-second
        // frames that follow are whole steps.
        for (int i = 0; i < 4; ++i)
            RunFrame(0.25);
    }
    void TearDown() override
    {
        // Dropped before the base teardown so that the class-wide list does not carry this scene's
        // toggles into the next test.
        UIToggle::s_List = nullptr;
        KitSceneTest::TearDown();
    }
    // Group and start state are written after the attach, yet they count, since the start state is
    // applied in the next frame. Callers therefore run a frame before the first click. The change
    // callback is in place by then too, so the start itself is logged.
    UIToggle* Toggle(const char* name, int32_t group, bool startsActive, VornaEngine::GameObject* parent = nullptr)
    {
        UIToggle* t = Attach<UIToggle>(Make(name, parent));
        t->group = group;
        t->startsActive = startsActive;
        Kiru::EventDelegate::Add(t->onChange, Kiru::EventDelegate::Callback::Bind<&RecordToggleChange>());
        return t;
    }
    // Returns the largest absolute sample, 0 for silence. Reading goes through Mix, so a call also
    // moves playback on by that number of frames, and two calls in a row measure different
    // stretches of the sound.
    float Peak(uint32_t frames)
    {
        float peak = 0.0f;
        for (float sample : Mix(frames))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

TEST_F(ToggleTest, GroupedTogglesNotifyTheOneSwitchedOffFirst)
{
    UIToggle* a = Toggle("A", 1, true);
    UIToggle* b = Toggle("B", 1, false);
    UIToggle* c = Toggle("C", 1, false);
    RunFrame(0.25);
    // B and C notify although they were off and stay off: the start reports the initial state, not
    // just a change. The log must be cleared before the clicks for that reason.
    EXPECT_EQ(ToggleLog(), (std::vector<std::string>{"A:on", "B:off", "C:off"})) << "each start notifies once";
    EXPECT_EQ(UIToggle::GetActiveToggle(1), a);

    // One click and what it should cause. A null activeAfter means that no toggle of the group is
    // on.
    struct Click
    {
        const char* what;
        UIToggle* target;
        bool canBeNone;
        std::vector<std::string> log;
        UIToggle* activeAfter;
    };
    // The rows build on each other and cannot be reordered: A is on at first, the first click
    // hands the group to B, the third to C, and the last leaves it with none. In a handover the
    // toggle going off is logged before the one going on.
    const Click clicks[] = {
        {"B takes the group", b, false, {"A:off", "B:on"}, b},
        {"the one that is on stays on", b, false, {}, b},
        {"C takes it from B", c, false, {"B:off", "C:on"}, c},
        {"allowed to be none", c, true, {"C:off"}, nullptr},
    };
    for (const Click& click : clicks)
    {
        ToggleLog().clear();
        // Set on the clicked toggle alone, just before the click. With false, B stays on when
        // clicked a second time and logs nothing; with true, C goes off and no other toggle takes
        // its place.
        click.target->optionCanBeNone = click.canBeNone;
        click.target->OnClick();
        EXPECT_EQ(ToggleLog(), click.log) << click.what;
        EXPECT_EQ(UIToggle::GetActiveToggle(1), click.activeAfter) << click.what;
    }

    // An ungrouped toggle flips on every click; a disabled one ignores clicks.
    UIToggle* free = Toggle("free", 0, false);
    // Lets the new toggle start before it is clicked, so that its start state cannot be applied
    // over the result of a click.
    RunFrame(0.25);
    free->OnClick();
    EXPECT_TRUE(free->GetValue());
    free->OnClick();
    EXPECT_FALSE(free->GetValue());
    // Disabled while the value is false, so a click that was wrongly accepted would show up as
    // true.
    free->SetEnabled(false);
    free->OnClick();
    EXPECT_FALSE(free->GetValue());
}

// Managed code may read the list of enabled toggles before any toggle is enabled: it is there, and empty.
TEST_F(ToggleTest, TheListOfTogglesExistsBeforeAnyIsEnabled)
{
    // The object is inactive before the toggle is attached, so the toggle does not become enabled
    // and cannot be what creates the list.
    VornaEngine::GameObject* hidden = Make("hidden");
    hidden->SetActive(false);
    Attach<UIToggle>(hidden);
    // Looked up by its managed name, as a script would reach it. The field is static, hence the
    // null object in the read below.
    const dorvan::Field* list = dorvan::FindField(UIToggle::StaticClass(), "list");
    ASSERT_NE(list, nullptr);
    // SetUp has set s_List to null, so a non-null result here shows that reading the field does
    // not depend on an earlier enabling.
    auto* shown = dynamic_cast<Kiru::BufferList<UIToggle*>*>(dorvan::GetFieldValue(nullptr, list));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->count, 0);
}

// Two followers sit on the toggle's own object: one switches game objects, the other switches
// components. Both must apply the start state in the first frame and then react to a click within
// the click itself, with no frame in between.
TEST_F(ToggleTest, ToggledObjectsFollowTheToggle)
{
    UIToggle* t = Toggle("switch", 0, false);
    VornaEngine::GameObject* shown = Make("shown");
    VornaEngine::GameObject* hidden = Make("hidden");
    auto* objects = Attach<Kiru::UIToggledObjects>(t->GetGameObject());
    objects->activate->Add(shown);
    objects->deactivate->Add(hidden);
    // Older data: one target, inverted, becomes the deactivate entry.
    kittest::Probe* probe = Attach<kittest::Probe>(Make("probe"));
    // Switched off while the component is attached, so that target and inverse are filled in
    // before it first becomes active, as they would be with loaded data.
    t->GetGameObject()->SetActive(false);
    auto* components = Attach<Kiru::UIToggledComponents>(t->GetGameObject());
    components->target = probe;
    components->inverse = true;
    t->GetGameObject()->SetActive(true);
    // Checked before a frame has run: the conversion belongs to the activation. With inverse set,
    // the single target lands in the deactivate list, so the probe is enabled while the toggle is
    // off.
    EXPECT_EQ(components->deactivate->Count(), 1);
    RunFrame(0.25);
    EXPECT_FALSE(shown->GetActiveSelf()) << "the start state (off) is applied";
    EXPECT_TRUE(hidden->GetActiveSelf());
    EXPECT_TRUE(probe->GetEnabled());
    t->OnClick();
    EXPECT_TRUE(shown->GetActiveSelf());
    EXPECT_FALSE(hidden->GetActiveSelf());
    EXPECT_FALSE(probe->GetEnabled()) << "switched off with the toggle on";
}

// A group of child toggles whose choice is kept under a key: stored when the option is disabled, restored
// at the next enabling, as after a restart.
TEST_F(ToggleTest, ASavedOptionRestoresTheChosenChildToggle)
{
    // Both runs use this key. It is the one thing that carries the choice over, as the objects of
    // the first run are destroyed.
    dorvan::String* key = dorvan::NewStringUtf8("kit.choice");
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "after the restart");
        // Stands in for the restart: the toggles of the earlier run drop out of the class-wide
        // list and can no longer answer for group 3.
        UIToggle::s_List = nullptr;
        VornaEngine::GameObject* holder = Make("choices");
        // Kept inactive until the children and the key are in place, because the option reads its
        // stored value when it is enabled.
        holder->SetActive(false);
        UIToggle* a = Toggle("A", 3, true, holder);
        UIToggle* b = Toggle("B", 3, false, holder);
        UIToggle* c = Toggle("C", 3, false, holder);
        auto* option = Attach<Kiru::UISavedOption>(holder);
        option->keyName = key;
        holder->SetActive(true);
        RunFrame(0.25);
        if (run == 0)
        {
            // A was built with startsActive true, so a false value shows that the option's
            // restoring wins over the toggle's own start state.
            EXPECT_FALSE(a->GetValue()) << "nothing stored: every child is written off";
            b->OnClick();
            EXPECT_TRUE(b->GetValue());
            // Disabling the option is what stores the choice, here the name of the child that is
            // on. It has to come before the holder is destroyed.
            holder->SetActive(false);
            EXPECT_EQ(dorvan::ToUtf8(VornaEngine::PlayerPrefs::GetString(key)), "B");
            Kiru::KiruTools::DestroyImmediate(holder);
        }
        else
        {
            EXPECT_FALSE(a->GetValue());
            EXPECT_TRUE(b->GetValue()) << "B restored";
            EXPECT_FALSE(c->GetValue());
            EXPECT_EQ(UIToggle::GetActiveToggle(3), b);
        }
    }

    // A single toggle with nothing stored starts on; its changes are stored as 1 and 0.
    UIToggle* single = Toggle("single", 0, false);
    // No key name is given, so the key is derived: the fixed prefix followed by the object's name,
    // "single".
    auto* option = Attach<Kiru::UISavedOption>(single->GetGameObject());
    EXPECT_EQ(dorvan::ToUtf8(option->GetKey()), std::string(Kiru::UISavedOption::kKeyPrefix) + "single");
    RunFrame(0.25);
    EXPECT_TRUE(single->GetValue());
    single->OnClick();
    // The default of 7 is neither of the two stored values, so an entry that was not written could
    // not pass for an off state.
    EXPECT_EQ(VornaEngine::PlayerPrefs::GetInt(option->GetKey(), 7), 0);
}

// A click plays the target's tweens of one group and a sound; deactivation follows the chosen direction.
TEST_F(ToggleTest, PlayTriggersStartATweenGroupAndASound)
{
    Attach<VornaEngine::AudioListener>(Make("ears"));
    VornaEngine::GameObject* button = Make("button");
    VornaEngine::GameObject* panel = Make("panel");
    auto* grow = Attach<Kiru::TweenScale>(panel);
    grow->from = VornaEngine::Vector3(1, 1, 1);
    grow->to = VornaEngine::Vector3(2, 2, 2);
    grow->duration = 0.5f;
    // Tweens start out disabled so that the click, and not their own start, sets them going.
    grow->SetEnabled(false);
    auto* other = Attach<Kiru::TweenScale>(panel);
    other->group = 4;
    other->SetEnabled(false);
    auto* play = Attach<Kiru::UIPlayTween>(button);
    play->tweenTarget = panel;
    // The two directions are told apart by this condition: after the forward run the panel has to
    // stay active, and after the backward run it has to be switched off.
    play->deactivateWhenFinished = Kiru::DisableCondition::DeactivateAfterBackward;
    Kiru::EventDelegate::Add(play->onFinished, Kiru::EventDelegate::Callback::Bind<&RecordTweensFinished>());
    auto* sound = Attach<Kiru::UIPlaySound>(button);
    sound->audioClip = dorvan::Cast<VornaEngine::AudioClip>(ConstantClip(0.5f, 44100));
    RunFrame(0.25);
    // Reads off whatever is still in the mixer, so that the peak measured after the click belongs
    // to the click.
    Mix(4096);

    play->OnClick();
    sound->OnClick();
    EXPECT_TRUE(grow->GetEnabled());
    EXPECT_FALSE(other->GetEnabled()) << "another group";
    RunFrame(0.25);
    EXPECT_NEAR(Peak(256), 0.5f, 1e-3f) << "the click's sound is heard";
    // Together with the frame above this makes 0.75 seconds, enough for the 0.5-second tween to
    // reach its end and for the trigger to report the finish.
    RunFrame(0.25);
    RunFrame(0.25);
    EXPECT_FALSE(grow->GetEnabled());
    EXPECT_EQ(panel->GetTransform()->GetLocalScale(), VornaEngine::Vector3(2, 2, 2));
    EXPECT_EQ(ToggleLog(), (std::vector<std::string>{"tweens finished"}));
    EXPECT_TRUE(panel->GetActiveSelf()) << "finished forward";

    // Played backward: the target is deactivated once the group has stopped.
    play->Play(false);
    // One second covers the way back and the deactivation, which waits until the tweens of the
    // group have stopped.
    for (int i = 0; i < 4; ++i)
        RunFrame(0.25);
    EXPECT_EQ(panel->GetTransform()->GetLocalScale(), VornaEngine::Vector3(1, 1, 1));
    EXPECT_FALSE(panel->GetActiveSelf());

    // Hovering in twice plays a hover sound once.
    sound->trigger = Kiru::UIPlaySound::HoverOver;
    // Lets the earlier sound run out; otherwise its level of 0.5 could be taken for the hover
    // sound.
    Mix(44100);
    sound->OnHover(true);
    RunFrame(0.25);
    EXPECT_GT(Peak(256), 0.4f);
    // The first hover sound runs out here. There is no hover-out in between, so the second call
    // repeats a state the trigger already has and the mixer stays silent.
    Mix(44100);
    sound->OnHover(true);
    RunFrame(0.25);
    EXPECT_LT(Peak(256), 1e-3f) << "a repeated hover plays nothing";
}
// The volume slider starts at the stored interface volume, and moving it changes the level heard.
// Scripts see the notification a player acts on as the kit's own enumerations, on the players' stored fields.
TEST_F(ToggleTest, TheTriggersAreManagedEnumsOnThePlayersFields)
{
    // The numbers are checked along with the names, since the trigger is a stored field and a
    // renumbered entry would change what existing data means.
    kittest::ExpectKitEnum({"", "PlayTrigger",
                            {{"Click", 0}, {"Hover", 1}, {"Press", 2}, {"HoverTrue", 3}, {"HoverFalse", 4},
                             {"PressTrue", 5}, {"PressFalse", 6}, {"Activate", 7}, {"ActivateTrue", 8},
                             {"ActivateFalse", 9}, {"DoubleClick", 10}, {"Select", 11}, {"SelectTrue", 12},
                             {"SelectFalse", 13}},
                            Kiru::UIPlayAnimation::StaticClass(),
                            {"trigger"}});
    // The values are spelled out in the call above; here the list is left empty, and the player is
    // the tween one.
    kittest::ExpectKitEnum({"", "PlayTrigger", {}, Kiru::UIPlayTween::StaticClass(), {"trigger"}});
    for (dorvan::Class* player : {Kiru::UIPlayAnimation::StaticClass(), Kiru::UIPlayTween::StaticClass()})
    {
        // Direction and DisableCondition begin at -1, so 0 is the middle entry: Toggle in one and
        // KeepActive in the other.
        kittest::ExpectKitEnum({"", "Direction", {{"Backward", -1}, {"Toggle", 0}, {"Forward", 1}}, player, {"playDirection"}});
        kittest::ExpectKitEnum({"", "EnableCondition", {{"StayInactive", 0}, {"ActivateThenPlay", 1}, {"IgnoreInactive", 2}},
                                player, {"ifInactiveOnPlay"}});
        kittest::ExpectKitEnum({"", "DisableCondition",
                                {{"DeactivateAfterBackward", -1}, {"KeepActive", 0}, {"DeactivateAfterForward", 1}},
                                player, {"deactivateWhenFinished"}});
    }
    // The animation driver keeps the last direction and the disable condition in the same enums.
    kittest::ExpectKitEnum({"", "Direction", {}, Kiru::ActiveAnimation::StaticClass(), {"lastDirection"}});
    kittest::ExpectKitEnum({"", "DisableCondition", {}, Kiru::ActiveAnimation::StaticClass(), {"disableCondition"}});
    // A separate enumeration from PlayTrigger, and the numbers do not carry over: 1 is HoverOver
    // here but Hover there, 2 is HoverOut here but Press there.
    kittest::ExpectKitEnum({"UIPlaySound", "SoundTrigger",
                            {{"Click", 0}, {"HoverOver", 1}, {"HoverOut", 2}, {"Press", 3}, {"Release", 4},
                             {"Custom", 5}, {"Enable", 6}, {"Disable", 7}},
                            Kiru::UIPlaySound::StaticClass(),
                            {"trigger"}});
}

TEST_F(ToggleTest, TheVolumeSliderChangesTheLevelHeard)
{
    Attach<VornaEngine::AudioListener>(Make("ears"));
    auto* clip = dorvan::Cast<VornaEngine::AudioClip>(ConstantClip(0.5f, 44100));
    // Set before the slider and the volume component exist, because the component hands the stored
    // volume to the slider as it is attached; the check below runs without a frame.
    Kiru::KiruTools::SetSoundVolume(0.5f);
    VornaEngine::GameObject* knob = Make("volume");
    auto* slider = Attach<Kiru::UISlider>(knob);
    Attach<Kiru::UISoundVolume>(knob);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    // The level heard is the slider value times the clip's constant 0.5, for example 0.2 * 0.5 =
    // 0.1.
    struct Step
    {
        float slider;
        float heard;
    };
    for (const Step& step : {Step{0.5f, 0.25f}, Step{0.2f, 0.1f}, Step{1.0f, 0.5f}})
    {
        slider->SetValue(step.slider);
        EXPECT_FLOAT_EQ(Kiru::KiruTools::GetSoundVolume(), step.slider);
        // Mixes out the sound of the step before, which would otherwise add to the peak of this
        // one.
        Mix(44100 * 2);
        Kiru::KiruTools::PlaySound(clip);
        RunFrame(0.02);
        EXPECT_NEAR(Peak(256), step.heard, 1e-3f) << step.slider;
    }
}
}  // namespace
