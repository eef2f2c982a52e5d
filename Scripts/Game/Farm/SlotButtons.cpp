/*
 * Rebinds the home slots' buttons according to the current mode and turns their clicks into server
 * requests or normal slot clicks. A mode button leads to EnterMode, which first lets Init restore
 * the normal binding on each slot and then replaces it on the planted ones with a closure for that
 * mode. GameData::mode is the shared state: SlotField::OnSlotClicked reads it to decide whether a
 * normal click counts.
 */
#include "Scripts/Game/Farm/SlotButtons.h"

#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Network/Client/ServerApi.h"

namespace FarmGame
{
using VornaEngine::Color;
using VornaEngine::GameObject;
using Relay = Kiru::UIEventRelay;

SlotButtons* SlotButtons::Instance = nullptr;

namespace
{
const Color kWhiteTint(1.0f, 1.0f, 1.0f, 1.0f);
// The alpha of 0.5 belongs to the two mode tints; the normal white is fully opaque.
const Color kYellowTint(1.0f, 1.0f, 0.0f, 0.5f);
const Color kRedTint(1.0f, 0.0f, 0.0f, 0.5f);

// Checks the field, its refresher and the slot array in turn, so a call before SlotField::Start
// has found the refresher fails here.
dorvan::Array<GameObject*>* HomeSlots(SlotField* field)
{
    return dorvan::NullCheck(dorvan::NullCheck(dorvan::NullCheck(field)->refresher)->slots);
}
}  // namespace

void SlotButtons::Start()
{
    GameObject* root = FindUiRoot();
    modeButtonA = FindChild(root, Literals::kModeButtonAPath);
    modeButtonB = FindChild(root, Literals::kModeButtonBPath);
    Relay::Get(modeButtonA)->onClick = Relay::GameObjectHandler::Bind<&SlotButtons::OnModeAClick>(this);
    Relay::Get(modeButtonB)->onClick = Relay::GameObjectHandler::Bind<&SlotButtons::OnModeBClick>(this);
}

// Mode 1 builds ModeAAction closures and any other value ModeBAction ones. The planted flags are
// read once at this point, so a slot planted later gets no mode action until the mode is entered
// again.
void SlotButtons::EnterMode(int32_t mode)
{
    SlotField* field = SlotField::Instance;
    Init(field);
    // Has to follow Init, which puts the mode back to idle unless it is the second view's; set
    // earlier, the new mode would be lost.
    GameData::mode = mode;
    dorvan::NullCheck(dorvan::NullCheck(LevelInfoPanel::Instance)->infoWindow)->SetActive(false);
    dorvan::Array<GameObject*>* slots = HomeSlots(field);
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
    {
        GameObject* slot = dorvan::NullCheck((*slots)[i]);
        Kiru::UIButton* button = dorvan::NullCheck(slot->GetComponent<Kiru::UIButton>());
        SlotItem* item = dorvan::NullCheck(slot->GetComponent<SlotItem>());
        Kiru::EventDelegate::Callback* action;
        if (mode == 1)
        {
            auto* closure = dorvan::New<ModeAAction>();
            closure->item = item;
            action = Kiru::EventDelegate::Callback::Bind<&ModeAAction::Run>(closure);
        }
        else
        {
            auto* closure = dorvan::New<ModeBAction>();
            closure->item = item;
            closure->button = button;
            action = Kiru::EventDelegate::Callback::Bind<&ModeBAction::Run>(closure);
        }
        if (item->planted)
        {
            button->SetDefaultColor(kYellowTint);
            // Drops the normal action Init has just bound; otherwise one click would run both.
            dorvan::NullCheck(button->onClick)->Clear();
            Kiru::EventDelegate::Add(button->onClick, Kiru::EventDelegate::New(action));
        }
        else
            button->SetDefaultColor(kRedTint);
    }
}

// In idle mode the buttons are left alone. In the second view's mode they are rebound, yet the
// mode itself stays, because Init preserves it.
void SlotButtons::CancelMode()
{
    if (GameData::mode != GameData::kModeIdle)
        Init(SlotField::Instance);
}

// The mode changes before the slots are touched, so it is already idle if a null field makes
// HomeSlots fail. The second view's mode is kept.
void SlotButtons::Init(SlotField* field)
{
    if (GameData::mode != GameData::kModeSecondView)
        GameData::mode = GameData::kModeIdle;
    dorvan::Array<GameObject*>* slots = HomeSlots(field);
    for (int32_t i = 0; i < Literals::kSlotCount; ++i)
    {
        Kiru::UIButton* button = dorvan::NullCheck(dorvan::NullCheck((*slots)[i])->GetComponent<Kiru::UIButton>());
        // Bound once; an active button is bound again, to the same single entry.
        const int32_t passes = button->GetGameObject()->GetActiveInHierarchy() ? 2 : 1;
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            button->SetDefaultColor(kWhiteTint);
            auto* closure = dorvan::New<NormalSlotAction>();
            closure->button = button;
            closure->field = field;
            // Clearing before adding keeps one entry per button, on the second pass and however
            // often Init runs.
            dorvan::NullCheck(button->onClick)->Clear();
            Kiru::EventDelegate::Add(button->onClick, Kiru::EventDelegate::New(
                                                          Kiru::EventDelegate::Callback::Bind<&NormalSlotAction::Run>(closure)));
        }
    }
}

// The item's slot number counts from zero and the request's from one: slot 0 is sent as 1. The
// request goes out without a look at the item's amount.
void ModeAAction::Run()
{
    GameNet::ServerApi::GetInstance()->Request03(dorvan::NullCheck(item)->slotNumber + 1);
}

// Sends the request only for an amount above zero. An amount of exactly 0 gives the message and
// turns the button red, but the action stays bound, so another click checks the amount anew.
void ModeBAction::Run()
{
    if (dorvan::NullCheck(item)->amount > 0.0f)
    {
        GameNet::ServerApi::GetInstance()->Request04(item->slotNumber + 1);
        return;
    }
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kModeBRefusedText));
    dorvan::NullCheck(button)->SetDefaultColor(kRedTint);
}

// Passes the button's own object, since OnSlotClicked reads the slot number from its name and the
// SlotItem from its components.
void NormalSlotAction::Run()
{
    dorvan::NullCheck(field)->OnSlotClicked(dorvan::NullCheck(button)->GetGameObject());
}

// EnterMode is not registered; the two click methods are the registered ways into it.
DORVAN_DEFINE_CLASS(SlotButtons, "", "SlotButtons", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SlotButtons::Ctor>();
    c.StaticField("Instance", &SlotButtons::Instance);
    c.Field("modeButtonA", &SlotButtons::modeButtonA);
    c.Field("modeButtonB", &SlotButtons::modeButtonB);
    c.Method<&SlotButtons::Awake>("Awake");
    c.Method<&SlotButtons::Start>("Start");
    c.Method<&SlotButtons::OnModeAClick>("OnModeAClick");
    c.Method<&SlotButtons::OnModeBClick>("OnModeBClick");
    c.Method<&SlotButtons::CancelMode>("CancelMode");
    c.Method<&SlotButtons::Init>("Init");
}

DORVAN_DEFINE_CLASS(ModeAAction, "", "ModeAAction", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&ModeAAction::Ctor>();
    c.Field("item", &ModeAAction::item);
    c.Method<&ModeAAction::Run>("Run");
}

DORVAN_DEFINE_CLASS(ModeBAction, "", "ModeBAction", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&ModeBAction::Ctor>();
    c.Field("item", &ModeBAction::item);
    c.Field("button", &ModeBAction::button);
    c.Method<&ModeBAction::Run>("Run");
}

DORVAN_DEFINE_CLASS(NormalSlotAction, "", "NormalSlotAction", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&NormalSlotAction::Ctor>();
    c.Field("button", &NormalSlotAction::button);
    c.Field("field", &NormalSlotAction::field);
    c.Method<&NormalSlotAction::Run>("Run");
}
}  // namespace FarmGame
