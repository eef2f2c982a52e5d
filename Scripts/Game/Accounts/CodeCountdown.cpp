/*
 * Runs a countdown from a stored start time rather than by summing frame times, so uneven frames
 * add no drift. Start finds the labels and the button, StartCountdown records the time and
 * disables the button, and Update derives the remaining seconds each frame. Start must have run
 * before StartCountdown, which raises on a null button.
 */
#include "Scripts/Game/Accounts/CodeCountdown.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/UILabel.h"

namespace FarmGame
{
void CodeCountdown::Ctor()
{
    ScriptBehaviour::Ctor();
    duration = Literals::kCodeCountdownSeconds;
}

void CodeCountdown::Start()
{
    countdownLabel = GetComponent<Kiru::UILabel>();
    // The group comes first because the button and its label are both searched for beneath it.
    codeGroup = FindUnderUiRoot(Literals::kSmsFirstPagePath);
    codeButton = dorvan::NullCheck(FindChild(codeGroup, Literals::kSmsCodeButton)->GetComponent<Kiru::UIButton>());
    buttonLabel = LabelAt(codeGroup, Literals::kSmsCodeButtonLabel);
}

void CodeCountdown::StartCountdown()
{
    running = true;
    startTime = VornaEngine::Time::GetRealtimeSinceStartup();
    dorvan::NullCheck(codeButton)->SetEnabled(false);
}

void CodeCountdown::Update()
{
    if (!running)
        return;
    // With a duration of 60 and a start at 100, a clock of 130.5 leaves 29.5.
    remaining = duration - (VornaEngine::Time::GetRealtimeSinceStartup() - startTime);
    SetLabelText(countdownLabel, WholeSeconds(remaining));
    if (remaining <= 0.0f)
    {
        // Written after the seconds, so this text wins if both fields point to the same label.
        SetLabelText(buttonLabel, Literals::kCountdownDoneText);
        dorvan::NullCheck(codeButton)->SetEnabled(true);
    }
}

DORVAN_DEFINE_CLASS(CodeCountdown, "", "CodeCountdown", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&CodeCountdown::Ctor>();
    c.Field("startTime", &CodeCountdown::startTime);
    c.Field("remaining", &CodeCountdown::remaining);
    c.Field("duration", &CodeCountdown::duration);
    c.Field("countdownLabel", &CodeCountdown::countdownLabel);
    c.Field("running", &CodeCountdown::running);
    c.Field("codeGroup", &CodeCountdown::codeGroup);
    c.Field("codeButton", &CodeCountdown::codeButton);
    c.Field("buttonLabel", &CodeCountdown::buttonLabel);
    c.Method<&CodeCountdown::Start>("Start");
    c.Method<&CodeCountdown::Update>("Update");
    c.Method<&CodeCountdown::StartCountdown>("StartCountdown");
}
}  // namespace FarmGame
