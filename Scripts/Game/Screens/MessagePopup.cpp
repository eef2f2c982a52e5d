/*
 * Puts a short text on a popup window and takes the window down again after a wait. Callers reach
 * the popup through MessagePopup::Instance; ShowText turns the window on, sets its label and
 * starts HideLater, which turns the window off. MessageTrigger feeds two fixed texts into the same
 * path. The popup's Awake must run before a text is shown, since it sets both the instance and the
 * window.
 */
#include "Scripts/Game/Screens/MessagePopup.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/WaitSteps.h"
#include "Scripts/Kit/Text/UILabel.h"

namespace FarmGame
{
using VornaEngine::GameObject;

MessagePopup* MessagePopup::Instance = nullptr;
MessageTrigger* MessageTrigger::Instance = nullptr;

void MessagePopup::Ctor()
{
    ScriptBehaviour::Ctor();
    remainingCount = Literals::kPopupRemainingCount;
}

void MessagePopup::Awake()
{
    Instance = this;
    root = FindUnderUiRoot(Literals::kPopupWindowPath);
}

void MessagePopup::ShowText(dorvan::String* text)
{
    dorvan::NullCheck(root)->SetActive(true);
    VornaEngine::Transform* label = root->GetTransform()->Find(dorvan::NewStringUtf8(Literals::kPopupLabelPath));
    Kiru::UILabel* shown = dorvan::NullCheck(dorvan::NullCheck(label)->GetComponent<Kiru::UILabel>());
    shown->set_text(text);
    // Each text starts a hide of its own and none is stopped: the earliest pending one hides the window.
    StartCoroutineByName(dorvan::NewStringUtf8(Literals::kHideLater));
}

// With the 1.0 second wait, a text at 0.0 and a second one at 0.6 share the hide at 1.0, so the
// second is visible for 0.4 seconds. Its own hide at 1.6 changes nothing unless a third text has
// come by then.
dorvan::Object* MessagePopup::HideLater()
{
    return WaitSteps::ThenSetActive(Literals::kPopupSeconds, root, false);
}

// The object to destroy sits two levels above the source, for example a button inside a holder
// inside the entry. The count drops only after both parents are found, so a raise on the way
// leaves it unchanged.
void MessagePopup::RemoveEntry(GameObject* source)
{
    VornaEngine::Transform* parent = dorvan::NullCheck(dorvan::NullCheck(source)->GetTransform())->GetParent();
    VornaEngine::Transform* grandparent = dorvan::NullCheck(parent)->GetParent();
    VornaEngine::Object::Destroy(dorvan::NullCheck(grandparent)->GetGameObject());
    --remainingCount;
}

void MessageTrigger::Start()
{
    target = FindUnderUiRoot(Literals::kTriggerTargetPath);
}

// Needs Start to have found the target and the popup's Awake to have set its instance; a null in
// either raises.
void MessageTrigger::Show(const char* text)
{
    dorvan::NullCheck(target)->SetActive(true);
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text));
    target->SetActive(false);
}

void MessageTrigger::ShowFirstMessage()
{
    Show(Literals::kFirstMessageText);
}

void MessageTrigger::ShowSecondMessage()
{
    Show(Literals::kSecondMessageText);
}

dorvan::Object* MessageTrigger::HideLater()
{
    return WaitSteps::ThenSetActive(Literals::kPopupSeconds, target, false);
}

DORVAN_DEFINE_CLASS(MessagePopup, "", "MessagePopup", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&MessagePopup::Ctor>();
    c.StaticField("Instance", &MessagePopup::Instance);
    c.Field("root", &MessagePopup::root);
    c.Field("remainingCount", &MessagePopup::remainingCount);
    c.Method<&MessagePopup::Awake>("Awake");
    c.Method<&MessagePopup::ShowText>("ShowText");
    // ShowText starts this coroutine by name, so the name given here and kHideLater must stay
    // equal.
    c.MethodReturning<&MessagePopup::HideLater, dorvan::IEnumerator>("HideLater");
    c.Method<&MessagePopup::RemoveEntry>("RemoveEntry");
}

DORVAN_DEFINE_CLASS(MessageTrigger, "", "MessageTrigger", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&MessageTrigger::Ctor>();
    c.StaticField("Instance", &MessageTrigger::Instance);
    c.Field("target", &MessageTrigger::target);
    c.Method<&MessageTrigger::Awake>("Awake");
    c.Method<&MessageTrigger::Start>("Start");
    c.Method<&MessageTrigger::ShowFirstMessage>("ShowFirstMessage");
    c.Method<&MessageTrigger::ShowSecondMessage>("ShowSecondMessage");
    c.MethodReturning<&MessageTrigger::HideLater, dorvan::IEnumerator>("HideLater");
}
}  // namespace FarmGame
