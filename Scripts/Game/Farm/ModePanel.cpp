/*
 * Shows seed prices and unlocked kinds, and passes the player's seed choice on to the slot field.
 * Start looks up the panel objects once and the later calls index those arrays, so it has to run
 * before ShowSeedPanel or ShowMode. A planting goes from SlotField::OnSlotClicked, which remembers
 * the slot and opens this panel, to a SeedButton, which hands its seed text back and starts
 * PlantSelectedSlot.
 */
#include "Scripts/Game/Farm/ModePanel.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/UITween.h"

#include <string>

namespace FarmGame
{
ModePanel* ModePanel::Instance = nullptr;

// The price list starts empty and has to be filled before ShowSeedPanel reads it.
void ModePanel::Ctor()
{
    ScriptBehaviour::Ctor();
    prices = dorvan::List<int32_t>::New();
}

void ModePanel::Start()
{
    VornaEngine::GameObject* root = FindUiRoot();
    seedPanel = FindChild(root, Literals::kSeedPanelPath);
    seedPanelTween = FindChild(root, Literals::kSeedPanelTweenPath);
    // One entry fewer than there are kinds, as the first kind has no lock label: entry 0 belongs
    // to kind 2.
    lockLabels = dorvan::NewArrayOf<Kiru::UILabel*>(Literals::kKindCount - 1);
    for (int32_t i = 0; i < Literals::kKindCount - 1; ++i)
        lockLabels->Data()[i] = LabelOf(FindChild(root, Literals::kLockLabelPaths[i]));
    kindObjects = dorvan::NewArrayOf<VornaEngine::GameObject*>(Literals::kKindCount);
    for (int32_t i = 0; i < Literals::kKindCount; ++i)
        kindObjects->Data()[i] = FindChild(root, Literals::kKindObjectPaths[i]);
}

// The panel is already visible and its tween running when the prices are written, so a missing
// price leaves it open with the later labels unchanged. Index k holds the price of kind k + 1.
void ModePanel::ShowSeedPanel()
{
    dorvan::NullCheck(seedPanel)->SetActive(true);
    Kiru::UITween* tween = dorvan::NullCheck(dorvan::NullCheck(seedPanelTween)->GetComponent<Kiru::UITween>());
    // The rewind makes the tween play from its start at each opening, not from where it last
    // stopped.
    tween->ResetToBeginning();
    tween->PlayForward();
    for (int32_t k = 0; k < Literals::kKindCount; ++k)
        LabelOf((*dorvan::NullCheck(priceLabels))[k])->set_text(dorvan::ToString((*prices)[k]));
}

void ModePanel::HideSeedPanel()
{
    dorvan::NullCheck(seedPanel)->SetActive(false);
}

// A count of 3 hides lock labels 0 and 1 and shows kind objects 0 to 2. Counts outside 1 to
// kKindCount are ignored. Nothing is locked again here, so a lower count after a higher one
// changes nothing.
void ModePanel::ShowMode(int32_t unlocked)
{
    if (unlocked < 1 || unlocked > Literals::kKindCount)
        return;
    for (int32_t i = 0; i < unlocked - 1; ++i)
        dorvan::NullCheck((*dorvan::NullCheck(lockLabels))[i])->GetGameObject()->SetActive(false);
    for (int32_t i = 0; i < unlocked; ++i)
        dorvan::NullCheck((*dorvan::NullCheck(kindObjects))[i])->SetActive(true);
}

// The seed is what follows the first four characters of the object's name: four letters and then 3
// give the text 3. Renaming the object therefore changes the seed sent.
void SeedButton::Start()
{
    seedText = dorvan::Substring(GetGameObject()->GetName(), 4);
}

void SeedButton::OnClicked()
{
    SlotField* field = dorvan::NullCheck(SlotField::Instance);
    // Set before PlantSelectedSlot, which reads pendingSeed for its request and fails if it is
    // null.
    field->pendingSeed = seedText;
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(Literals::kSeedLogPrefix + dorvan::ToUtf8(seedText)));
    field->PlantSelectedSlot();
}

DORVAN_DEFINE_CLASS(ModePanel, "", "ModePanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ModePanel::Ctor>();
    c.StaticField("Instance", &ModePanel::Instance);
    c.Field("seedPanel", &ModePanel::seedPanel);
    c.Field("seedPanelTween", &ModePanel::seedPanelTween);
    c.Field("prices", &ModePanel::prices);
    c.Field("priceLabels", &ModePanel::priceLabels);
    c.Field("lockLabels", &ModePanel::lockLabels);
    c.Field("kindObjects", &ModePanel::kindObjects);
    c.Method<&ModePanel::Awake>("Awake");
    c.Method<&ModePanel::Start>("Start");
    c.Method<&ModePanel::ShowSeedPanel>("ShowSeedPanel");
    c.Method<&ModePanel::HideSeedPanel>("HideSeedPanel");
    c.Method<&ModePanel::ShowMode>("ShowMode");
}

DORVAN_DEFINE_CLASS(SeedButton, "", "SeedButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SeedButton::Ctor>();
    c.Field("seedText", &SeedButton::seedText);
    c.Method<&SeedButton::Start>("Start");
    c.Method<&SeedButton::OnClicked>("OnClicked");
}
}  // namespace FarmGame
