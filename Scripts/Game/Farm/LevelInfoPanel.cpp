/*
 * Fills and drives the slot details window and its confirmation dialog. Start looks up the labels
 * and buttons and connects the clicks; ShowInfo then writes a slot's values into the labels found
 * there, so it has to come after Start. The action button opens the dialog, whose confirm button
 * passes the request to SlotField and closes the dialog again. ShowInfo only writes texts and does
 * not make the window visible.
 */
#include "Scripts/Game/Farm/LevelInfoPanel.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"

#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;
using Relay = Kiru::UIEventRelay;

// Set in Awake, so the panel that woke last is the one found here, and it is null until the first
// has done so.
LevelInfoPanel* LevelInfoPanel::Instance = nullptr;

Kiru::UILabel* LabelOf(GameObject* holder)
{
    return dorvan::NullCheck(dorvan::NullCheck(holder)->GetComponent<Kiru::UILabel>());
}

namespace
{
void SetLabel(GameObject* holder, const std::string& text)
{
    LabelOf(holder)->set_text(dorvan::NewStringUtf8(text));
}

// Logs the parsed number rather than the source text, so the log shows exactly what enters the
// total.
float LoggedValue(const char* prefix, dorvan::String* text)
{
    const float value = ParseFloatText(text);
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(prefix + dorvan::ToUtf8(dorvan::ToString(value))));
    return value;
}
}  // namespace

void LevelInfoPanel::Start()
{
    GameObject* own = GetGameObject();
    infoWindow = FindChild(own, Literals::kLevelInfoWindowPath);
    caption1 = FindChild(own, Literals::kInfoCaption1Path);
    totalLabel = FindChild(own, Literals::kInfoTotalPath);
    caption2 = FindChild(own, Literals::kInfoCaption2Path);
    amountLabel = FindChild(own, Literals::kInfoAmountPath);
    kindLabel = FindChild(own, Literals::kInfoKindPath);
    nextKindLabel = FindChild(own, Literals::kInfoNextKindPath);
    actionButton = FindChild(own, Literals::kInfoActionPath);
    // The dialog's controls are searched below confirmDialog, not below the panel's own object.
    // Start does not look that object up, so the field must already be set when Start runs.
    confirmButton = FindChild(confirmDialog, Literals::kLevelConfirmButtonPath);
    cancelButton = FindChild(confirmDialog, Literals::kCancelButtonPath);
    needLabel = LabelOf(FindChild(confirmDialog, Literals::kNeedLabelPath));
    Relay::Get(actionButton)->onClick = Relay::GameObjectHandler::Bind<&LevelInfoPanel::OnActionClick>(this);
    Relay::Get(confirmButton)->onClick = Relay::GameObjectHandler::Bind<&LevelInfoPanel::OnConfirmClick>(this);
    Relay::Get(cancelButton)->onClick = Relay::GameObjectHandler::Bind<&LevelInfoPanel::OnCancelClick>(this);
    // The window's close control, where the scene gives it one.
    if (GameObject* close = FindOptionalChild(own, Literals::kInfoClosePath))
        Relay::Get(close)->onClick = Relay::GameObjectHandler::Bind<&LevelInfoPanel::OnCloseClick>(this);
}

void LevelInfoPanel::ShowInfo(int32_t kind, dorvan::String* value1, dorvan::String* value2, dorvan::String* value3,
                              float amount)
{
    // A kind outside 1-7 leaves the kind, next kind and need texts from the previous call in
    // place, while the total and amount below are still updated.
    if (kind >= 1 && kind <= Literals::kKindCount)
    {
        SetLabel(kindLabel, Literals::kKindNames[kind - 1]);
        // Kinds count from 1 and the table from 0, so index kind is already the following kind.
        // Kind 2 shows "Carrot", then "Corn", with a need of 1000. Kind 7 has no successor and
        // would read past the table, hence the separate final text.
        SetLabel(nextKindLabel, kind < Literals::kKindCount ? Literals::kKindNames[kind] : Literals::kFinalKindText);
        SetNeed(Literals::kKindNeeds[kind - 1]);
    }
    float total = LoggedValue(Literals::kValueLogPrefixes[0], value1);
    total += LoggedValue(Literals::kValueLogPrefixes[1], value2);
    total += LoggedValue(Literals::kValueLogPrefixes[2], value3);
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kTotalLogPrefix + dorvan::ToUtf8(dorvan::ToString(total))));
    SetLabel(caption1, Literals::kInfoCaption1);
    // The label shows a hundredth of the sum, while the log line above has the unscaled sum.
    // Values 150, 50 and 25 log 225 and show 2.25.
    LabelOf(totalLabel)->set_text(dorvan::ToString(total * 0.01f));
    SetLabel(caption2, Literals::kInfoCaption2);
    LabelOf(amountLabel)->set_text(dorvan::ToString(amount));
}

// Rewrites the whole sentence each time, so a need of 1000 reads "Harvest? Next level needs 1000
// points." It touches only the dialog's label and can run while the dialog is hidden.
void LevelInfoPanel::SetNeed(int32_t need)
{
    dorvan::NullCheck(needLabel)->set_text(
        dorvan::NewStringUtf8(Literals::kNeedPrefix + std::to_string(need) + Literals::kNeedSuffix));
}

void LevelInfoPanel::ShowDialog()
{
    dorvan::NullCheck(confirmDialog)->SetActive(true);
}

void LevelInfoPanel::CloseDialog()
{
    dorvan::NullCheck(confirmDialog)->SetActive(false);
}

// Switches off the information window only; the dialog has its own object and is closed through
// CloseDialog.
void LevelInfoPanel::HideInfo()
{
    dorvan::NullCheck(infoWindow)->SetActive(false);
}

// The log line comes first and so records the press, not its outcome. The dialog closes last: if
// there is no SlotField, the null check raises and the dialog stays open.
void LevelInfoPanel::Confirm()
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kConfirmLogLine));
    dorvan::NullCheck(SlotField::Instance)->RequestSlotAction();
    CloseDialog();
}

// The registered names are string literals, so renaming a C++ member does not change the name it
// is registered under.
DORVAN_DEFINE_CLASS(LevelInfoPanel, "", "LevelInfoPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&LevelInfoPanel::Ctor>();
    c.StaticField("Instance", &LevelInfoPanel::Instance);
    c.Field("infoWindow", &LevelInfoPanel::infoWindow);
    c.Field("caption1", &LevelInfoPanel::caption1);
    c.Field("totalLabel", &LevelInfoPanel::totalLabel);
    c.Field("caption2", &LevelInfoPanel::caption2);
    c.Field("amountLabel", &LevelInfoPanel::amountLabel);
    c.Field("kindLabel", &LevelInfoPanel::kindLabel);
    c.Field("nextKindLabel", &LevelInfoPanel::nextKindLabel);
    c.Field("actionButton", &LevelInfoPanel::actionButton);
    c.Field("confirmDialog", &LevelInfoPanel::confirmDialog);
    c.Field("confirmButton", &LevelInfoPanel::confirmButton);
    c.Field("cancelButton", &LevelInfoPanel::cancelButton);
    c.Field("needLabel", &LevelInfoPanel::needLabel);
    c.Method<&LevelInfoPanel::Awake>("Awake");
    c.Method<&LevelInfoPanel::Start>("Start");
    c.Method<&LevelInfoPanel::ShowInfo>("ShowInfo");
    c.Method<&LevelInfoPanel::SetNeed>("SetNeed");
    c.Method<&LevelInfoPanel::ShowDialog>("ShowDialog");
    c.Method<&LevelInfoPanel::CloseDialog>("CloseDialog");
    c.Method<&LevelInfoPanel::HideInfo>("HideInfo");
    c.Method<&LevelInfoPanel::Confirm>("Confirm");
    c.Method<&LevelInfoPanel::OnActionClick>("OnActionClick");
    c.Method<&LevelInfoPanel::OnConfirmClick>("OnConfirmClick");
    c.Method<&LevelInfoPanel::OnCancelClick>("OnCancelClick");
    c.Method<&LevelInfoPanel::OnCloseClick>("OnCloseClick");
}
}  // namespace FarmGame
