/*
 * Runs the first screen's timing and its start button. Start returns a timed step that shows
 * nextObject shortly before the intro tween ends, and StartLoading launches LoadLevel as a
 * coroutine that loads the start level. The other methods don't call one another; they switch the
 * button, its collider and the intro objects on or off.
 */
#include "Scripts/Game/Screens/EntryScreen.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/WaitSteps.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace FarmGame
{
using VornaEngine::GameObject;

dorvan::Object* EntryScreen::Start()
{
    Kiru::UITween* tween = dorvan::NullCheck(dorvan::NullCheck(introObject)->GetComponent<Kiru::UITween>());
    // The delay counts because the tween starts only after it. With the lead of 0.3, a duration of
    // 1.0 and a delay of 0.5 give a wait of 1.2 seconds.
    const float wait = tween->duration + tween->delay - Literals::kIntroLeadSeconds;
    return WaitSteps::ThenSetActive(wait, nextObject, true);
}

// Starts the coroutine by its name, so this text must stay equal to the one LoadLevel is
// registered under.
void EntryScreen::StartLoading()
{
    VornaEngine::Debug::Log(dorvan::ToString(Literals::kStartLoadingLogValue));
    StartCoroutineByName(dorvan::NewStringUtf8("LoadLevel"));
}

dorvan::Object* EntryScreen::LoadLevel()
{
    // The start level: the one the settings screen's leave loads.
    return LevelLoadSteps::New(dorvan::NewStringUtf8(Literals::kStartupLevel), this);
}

// Turns off both the button behaviour and the collider.
void EntryScreen::DisableStartButton()
{
    GameObject* button = dorvan::NullCheck(startButton);
    dorvan::NullCheck(button->GetComponent<Kiru::UIButton>())->SetEnabled(false);
    dorvan::NullCheck(button->GetComponent<VornaEngine::Collider>())->SetEnabled(false);
}

// Brings back the collider alone; the UIButton that DisableStartButton switched off stays off.
void EntryScreen::EnableStartCollider()
{
    dorvan::NullCheck(dorvan::NullCheck(startButton)->GetComponent<VornaEngine::Collider>())->SetEnabled(true);
}

void EntryScreen::ShowAll()
{
    dorvan::NullCheck(shownObjects);
    for (size_t i = 0; i < shownObjects->Length(); ++i)
        dorvan::NullCheck(shownObjects->Data()[i])->SetActive(true);
    // The intro object's second behaviour: the one after its tween.
    dorvan::Array<VornaEngine::ScriptBehaviour*>* behaviours =
        dorvan::NullCheck(introObject)->GetComponents<VornaEngine::ScriptBehaviour>();
    // Picks the behaviour by position, so another one placed before it on the intro object would
    // be enabled instead. With fewer than two, nothing happens.
    if (behaviours != nullptr && behaviours->Length() > 1)
        dorvan::NullCheck(behaviours->Data()[1])->SetEnabled(true);
}

DORVAN_DEFINE_CLASS(EntryScreen, "", "EntryScreen", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&EntryScreen::Ctor>();
    c.Field("loadOperation", &EntryScreen::loadOperation, dorvan::kFieldPrivate);
    c.Field("shownObjects", &EntryScreen::shownObjects);
    c.Field("nextObject", &EntryScreen::nextObject);
    c.Field("introObject", &EntryScreen::introObject);
    c.Field("startButton", &EntryScreen::startButton);
    c.MethodReturning<&EntryScreen::Start, dorvan::IEnumerator>("Start");
    c.Method<&EntryScreen::StartLoading>("StartLoading");
    c.MethodReturning<&EntryScreen::LoadLevel, dorvan::IEnumerator>("LoadLevel");
    c.Method<&EntryScreen::DisableStartButton>("DisableStartButton");
    c.Method<&EntryScreen::EnableStartCollider>("EnableStartCollider");
    c.Method<&EntryScreen::ShowAll>("ShowAll");
}
}  // namespace FarmGame
