/*
 * Implements the slot components and the tool panel that sets the farm-wide level. A slot's Start
 * turns the name of its game object into a slot number and picks the button sprite, and Reset
 * clears the flags and runs Start again. The farm-wide setters store a value and log it; the
 * product and the bonus are worked out on request from level, rate, kind list and bonus tables, so
 * those must be filled first. The class definitions at the end register the fields and methods
 * under the names given there.
 */
#include "Scripts/Game/Farm/SlotItem.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Interaction/UIButton.h"

#include <algorithm>
#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;

// These stay null until an Awake has run, and every later Awake of the same class overwrites the
// pointer.
SlotItem* SlotItem::Instance = nullptr;
SlotItemB* SlotItemB::Instance = nullptr;
ToolPanel* ToolPanel::Instance = nullptr;

// A name such as "abcd12" gives 12. Only the position counts: the first four characters are
// dropped unread, so a slot object renamed with a longer or shorter prefix no longer yields its
// number.
int32_t SlotNumberFromName(GameObject* slot)
{
    dorvan::String* name = dorvan::NullCheck(slot)->GetName();
    return dorvan::ParseInt32(dorvan::Substring(name, 4));
}

// The text is parsed in double precision and then narrowed, so large values lose digits:
// "16777217" becomes 16777216.
float ParseFloatText(dorvan::String* text)
{
    return static_cast<float>(dorvan::ParseDouble(text));
}

namespace
{
void LogValue(const char* prefix, float value)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(prefix + dorvan::ToUtf8(dorvan::ToString(value))));
}

// The sprite is whatever the caller passes; SlotItemB::Start also passes the occupied one. The
// slot itself is used without a check because the callers hand in their own game object, while a
// missing button is caught by the NullCheck.
void SetEmptySprite(GameObject* slot, const char* sprite)
{
    Kiru::UIButton* button = dorvan::NullCheck(slot->GetComponent<Kiru::UIButton>());
    button->SetNormalSprite(dorvan::NewStringUtf8(sprite));
}
}  // namespace

// The three lists exist from construction, so entries can be added before Start has run. Every
// SlotItem has its own lists, but the farm-wide ones are those of Instance.
void SlotItem::Ctor()
{
    ScriptBehaviour::Ctor();
    kindList = dorvan::List<int32_t>::New();
    bonusValues = dorvan::List<float>::New();
    bonusKinds = dorvan::List<float>::New();
}

// The number must be read before the range test that uses it. A slot numbered 20 or more keeps the
// sprite it has.
void SlotItem::Start()
{
    slotNumber = SlotNumberFromName(GetGameObject());
    planted = false;
    if (slotNumber <= Literals::kSlotCount - 1)
        SetEmptySprite(GetGameObject(), Literals::kEmptySlotSprite);
}

// Kind, state, amount and info survive a reset; only the flags, the slot number and the sprite are
// set anew.
void SlotItem::Reset()
{
    planted = false;
    actionFlag = 1;
    marked = false;
    Start();
}

void SlotItem::SetAmount(dorvan::String* text)
{
    amount = ParseFloatText(text);
}

// Stores the rate only. The product keeps its old value until ComputeProduct runs: level 3 and
// rate 1.5 then give 4.5.
void SlotItem::SetValue(float value)
{
    rate = value;
    LogValue(Literals::kSlotRateLogPrefix, value);
}

void SlotItem::SetUnitValue(float value)
{
    unitValue = value;
    LogValue(Literals::kUnitValueLogPrefix, value);
}

void SlotItem::SetProduct(float value)
{
    product = value;
    LogValue(Literals::kProductLogPrefix, value);
}

void SlotItem::SetBonus(float value)
{
    bonus = value;
    LogValue(Literals::kBonusLogPrefix, value);
}

void SlotItem::ComputeBonus()
{
    // With too few kinds the bonus stays as it was; it is not cleared. This check also guarantees
    // that element 0 exists for the next line.
    if (kindList->Count() < Literals::kSlotCount)
        return;
    // The sort works on the list's own storage, so kindList stays in ascending order afterwards
    // and its order of arrival is lost.
    int32_t* kinds = &(*kindList)[0];
    std::sort(kinds, kinds + kindList->Count());
    // With smallest kind 2, bonusKinds {1, 2, 3} and bonusValues {0.1, 0.2, 0.3}, the match comes
    // at i = 1 and j = 2, and entry 1 gives 0.2. When nothing matches, the old bonus stays.
    const int32_t smallest = kinds[0];
    // A smallest kind of 0 has no entry before it: no bonus.
    for (int32_t i = 0; i < bonusKinds->Count(); ++i)
        for (int32_t j = 1; j < bonusValues->Count(); ++j)
            if ((*bonusKinds)[i] == static_cast<float>(smallest) && (*bonusKinds)[i] == static_cast<float>(j))
                SetBonus((*bonusValues)[j - 1]);
}

// The sprite follows the kind, unlike in SlotItem: kind 0 gives the empty sprite, kind 3 the
// occupied one. The kind therefore has to be set before Start runs.
void SlotItemB::Start()
{
    slotNumber = SlotNumberFromName(GetGameObject());
    planted = false;
    if (slotNumber < Literals::kSlotCount)
        SetEmptySprite(GetGameObject(), kind < 1 ? Literals::kEmptySlotSprite : Literals::kOccupiedSlotSprite);
}

// The kind is kept, so a slot whose kind is still 1 or more shows the occupied sprite again after
// a reset. Set the kind to 0 first to get the empty one.
void SlotItemB::Reset()
{
    planted = false;
    actionFlag = 1;
    marked = false;
    Start();
}

// The assignment comes after the parse, so a text that is no number leaves the old amount in
// place.
void SlotItemB::SetAmountText(dorvan::String* text)
{
    amount = ParseFloatText(text);
}

// A panel without that child object is accepted: child is then null and nothing is thrown.
void ToolPanel::Start()
{
    VornaEngine::Transform* found = GetTransform()->Find(dorvan::NewStringUtf8(Literals::kToolPanelChild));
    child = found != nullptr ? found->GetGameObject() : nullptr;
}

// A count of 0 or less does not hide an icon shown earlier; HideAll has to do that. The icon is
// activated before the level is written, so without a SlotItem instance the icon shows but no
// level is set.
void ToolPanel::ShowIcon(GameObject* icon, int32_t iconLevel, int32_t count)
{
    if (count <= 0)
        return;
    dorvan::NullCheck(icon)->SetActive(true);
    dorvan::NullCheck(SlotItem::Instance)->level = static_cast<float>(iconLevel);
}

// Leaves the farm-wide level untouched. A null icon ends the loop, and the icons after it keep
// their state.
void ToolPanel::HideAll()
{
    for (GameObject* icon : {icon1, icon2, icon3, icon4})
        dorvan::NullCheck(icon)->SetActive(false);
}

DORVAN_DEFINE_CLASS(SlotItem, "", "SlotItem", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SlotItem::Ctor>();
    c.StaticField("Instance", &SlotItem::Instance);
    c.Field("level", &SlotItem::level);
    c.Field("rate", &SlotItem::rate);
    c.Field("kindList", &SlotItem::kindList);
    c.Field("bonusValues", &SlotItem::bonusValues);
    c.Field("bonusKinds", &SlotItem::bonusKinds);
    c.Field("unitValue", &SlotItem::unitValue);
    c.Field("product", &SlotItem::product);
    c.Field("bonus", &SlotItem::bonus);
    c.Field("amount", &SlotItem::amount);
    c.Field("kind", &SlotItem::kind);
    c.Field("state", &SlotItem::state);
    c.Field("slotNumber", &SlotItem::slotNumber);
    c.Field("planted", &SlotItem::planted);
    c.Field("marked", &SlotItem::marked);
    c.Field("actionFlag", &SlotItem::actionFlag);
    c.Field("info", &SlotItem::info);
    c.Method<&SlotItem::Awake>("Awake");
    c.Method<&SlotItem::Start>("Start");
    c.Method<&SlotItem::Reset>("Reset");
    c.Method<&SlotItem::SetDone>("SetDone");
    c.Method<&SlotItem::SetFlag>("SetFlag");
    c.Method<&SlotItem::GetInfo>("GetInfo");
    c.Method<&SlotItem::SetAmount>("SetAmount");
    c.Method<&SlotItem::SetValue>("SetValue");
    c.Method<&SlotItem::SetUnitValue>("SetUnitValue");
    c.Method<&SlotItem::SetProduct>("SetProduct");
    c.Method<&SlotItem::SetBonus>("SetBonus");
    c.Method<&SlotItem::SetLevel>("SetLevel");
    c.Method<&SlotItem::ComputeProduct>("ComputeProduct");
    c.Method<&SlotItem::ComputeBonus>("ComputeBonus");
    c.Method<&SlotItem::GetSlotNumber>("get_slotNumber");
    c.Method<&SlotItem::SetSlotNumber>("set_slotNumber");
    c.Method<&SlotItem::GetPlanted>("get_planted");
    c.Method<&SlotItem::SetPlanted>("set_planted");
    c.Method<&SlotItem::GetMarked>("get_marked");
    c.Method<&SlotItem::SetMarked>("set_marked");
    c.Method<&SlotItem::GetActionFlag>("get_actionFlag");
    c.Method<&SlotItem::SetActionFlag>("set_actionFlag");
    c.Method<&SlotItem::GetKind>("get_kind");
    c.Method<&SlotItem::SetKind>("set_kind");
    // The same getter as the GetInfo entry above, reachable under both names.
    c.Method<&SlotItem::GetInfo>("get_info");
    c.Method<&SlotItem::SetInfo>("set_info");
    c.Method<&SlotItem::SetState>("set_state");
    c.Method<&SlotItem::GetUnitValue>("get_unitValue");
    c.Method<&SlotItem::GetAmount>("get_amount");
}

DORVAN_DEFINE_CLASS(SlotItemB, "", "SlotItemB", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SlotItemB::Ctor>();
    c.StaticField("Instance", &SlotItemB::Instance);
    c.Field("amount", &SlotItemB::amount);
    c.Field("kind", &SlotItemB::kind);
    c.Field("state", &SlotItemB::state);
    c.Field("slotNumber", &SlotItemB::slotNumber);
    c.Field("planted", &SlotItemB::planted);
    c.Field("marked", &SlotItemB::marked);
    c.Field("actionFlag", &SlotItemB::actionFlag);
    c.Field("info", &SlotItemB::info);
    c.Method<&SlotItemB::Awake>("Awake");
    c.Method<&SlotItemB::Start>("Start");
    c.Method<&SlotItemB::Reset>("Reset");
    c.Method<&SlotItemB::MarkPlaced>("MarkPlaced");
    c.Method<&SlotItemB::SetFlag>("SetFlag");
    c.Method<&SlotItemB::SetAmountText>("SetAmountText");
    // Registered as SetKind and SetState, whereas SlotItem has set_kind and set_state; a lookup by
    // name has to use the form of its class.
    c.Method<&SlotItemB::SetKind>("SetKind");
    c.Method<&SlotItemB::SetState>("SetState");
    c.Method<&SlotItemB::GetSlotNumber>("get_slotNumber");
    c.Method<&SlotItemB::SetSlotNumber>("set_slotNumber");
    c.Method<&SlotItemB::GetPlanted>("get_planted");
    c.Method<&SlotItemB::SetPlanted>("set_planted");
    c.Method<&SlotItemB::GetMarked>("get_marked");
    c.Method<&SlotItemB::SetMarked>("set_marked");
    c.Method<&SlotItemB::GetActionFlag>("get_actionFlag");
    c.Method<&SlotItemB::SetActionFlag>("set_actionFlag");
    c.Method<&SlotItemB::GetInfo>("get_info");
    c.Method<&SlotItemB::SetInfo>("set_info");
    c.Method<&SlotItemB::GetKind>("get_kind");
    c.Method<&SlotItemB::GetAmount>("get_amount");
}

DORVAN_DEFINE_CLASS(ToolPanel, "", "ToolPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ToolPanel::Ctor>();
    c.StaticField("Instance", &ToolPanel::Instance);
    c.Field("icon1", &ToolPanel::icon1);
    c.Field("icon2", &ToolPanel::icon2);
    c.Field("icon3", &ToolPanel::icon3);
    c.Field("icon4", &ToolPanel::icon4);
    c.Field("child", &ToolPanel::child);
    c.Method<&ToolPanel::Awake>("Awake");
    c.Method<&ToolPanel::Start>("Start");
    c.Method<&ToolPanel::ShowIcon1>("ShowIcon1");
    c.Method<&ToolPanel::ShowIcon2>("ShowIcon2");
    c.Method<&ToolPanel::ShowIcon3>("ShowIcon3");
    c.Method<&ToolPanel::ShowIcon4>("ShowIcon4");
    c.Method<&ToolPanel::HideAll>("HideAll");
}
}  // namespace FarmGame
