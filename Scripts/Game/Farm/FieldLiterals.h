#pragma once

// The farm field's fixed texts and numbers (part of the game's literal table, GameLiterals.h): the slot
// objects and their holders, the growth-stage sprites, the seed panel, the mode buttons, the level
// information panel, the main view's second slot view and the item list with its action dialog.

#include <cstdint>

namespace FarmGame::Literals
{
// --- Slot field
inline constexpr int32_t kSlotCount = 20;
inline constexpr int32_t kKindCount = 7;
// Slot objects are named with this four-character prefix and their index 0-19; seed buttons with the
// seed prefix and their seed text.
inline constexpr const char* kSlotNamePrefix = "Slot";
inline constexpr const char* kSeedNamePrefix = "Seed";
inline constexpr const char* kSlotHolderTag = "SlotHolder";
inline constexpr const char* kItemPrefabPath = "FarmItem";
inline constexpr const char* kItemObjectName = "Item";
inline constexpr const char* kOccupiedSlotSprite = "slot-full";
inline constexpr const char* kEmptySlotSprite = "slot-empty";
inline constexpr float kFieldMusicVolume = 0.23f;
inline constexpr float kItemOffsetY = 80.0f;
inline constexpr float kInfoWindowLift = 0.4f;
inline constexpr const char* kDecimalSeparator = ".";
inline constexpr const char* kPlantLogPrefix = "Plant on ";
inline constexpr const char* kSlotActionLogPrefix = "Slot action on ";

// The growth-stage sprites: kind 1 stages 0-5, kind 2 stages 0-5, ... kind 7 stages 0-5. Stage 0 shows an
// amount of 0, stages 1-4 the growth, stage 5 the ripe item.
inline constexpr int32_t kStageCount = 6;
inline constexpr const char* kGrowthSprites[kKindCount * kStageCount] = {
    "crop1-0", "crop1-1", "crop1-2", "crop1-3", "crop1-4", "crop1-5",
    "crop2-0", "crop2-1", "crop2-2", "crop2-3", "crop2-4", "crop2-5",
    "crop3-0", "crop3-1", "crop3-2", "crop3-3", "crop3-4", "crop3-5",
    "crop4-0", "crop4-1", "crop4-2", "crop4-3", "crop4-4", "crop4-5",
    "crop5-0", "crop5-1", "crop5-2", "crop5-3", "crop5-4", "crop5-5",
    "crop6-0", "crop6-1", "crop6-2", "crop6-3", "crop6-4", "crop6-5",
    "crop7-0", "crop7-1", "crop7-2", "crop7-3", "crop7-4", "crop7-5",
};
// The amounts at which stages 1-4 begin, per kind (the odd values are exact).
inline constexpr int32_t kStageThresholds[kKindCount][4] = {
    {1, 100, 300, 600},  {1, 150, 400, 800},  {1, 200, 500, 900},   {1, 300, 601, 1000},
    {1, 400, 800, 1200}, {1, 501, 901, 1500}, {1, 701, 1501, 3000},
};

// --- Slot items and the tool panel
inline constexpr const char* kSlotRateLogPrefix = "Slot rate: ";
inline constexpr const char* kUnitValueLogPrefix = "Unit value: ";
inline constexpr const char* kProductLogPrefix = "Product: ";
inline constexpr const char* kBonusLogPrefix = "Bonus: ";
inline constexpr const char* kToolPanelChild = "Tools";

// --- Seed panel and kind unlocks (children of the interface root)
inline constexpr const char* kSeedPanelPath = "Seed Panel";
inline constexpr const char* kSeedPanelTweenPath = "Seed Panel/Window";
inline constexpr const char* kLockLabelPaths[kKindCount - 1] = {
    "Seed Panel/Window/Lock2", "Seed Panel/Window/Lock3", "Seed Panel/Window/Lock4",
    "Seed Panel/Window/Lock5", "Seed Panel/Window/Lock6", "Seed Panel/Window/Lock7"};
inline constexpr const char* kKindObjectPaths[kKindCount] = {
    "Seed Panel/Window/Kind1", "Seed Panel/Window/Kind2", "Seed Panel/Window/Kind3", "Seed Panel/Window/Kind4",
    "Seed Panel/Window/Kind5", "Seed Panel/Window/Kind6", "Seed Panel/Window/Kind7"};
inline constexpr const char* kSeedLogPrefix = "Seed chosen: ";

// --- Slot modes (children of the interface root)
inline constexpr const char* kModeButtonAPath = "Mode A";
inline constexpr const char* kModeButtonBPath = "Mode B";
inline constexpr const char* kModeBRefusedText = "There is nothing to take from this slot yet.";

// --- Level information panel (children of the panel's own object)
inline constexpr const char* kInfoWindowPath = "Info";
inline constexpr const char* kInfoCaption1Path = "Info/Caption1";
inline constexpr const char* kInfoTotalPath = "Info/Total";
inline constexpr const char* kInfoCaption2Path = "Info/Caption2";
inline constexpr const char* kInfoAmountPath = "Info/Amount";
inline constexpr const char* kInfoKindPath = "Info/Kind";
inline constexpr const char* kInfoNextKindPath = "Info/NextKind";
inline constexpr const char* kInfoActionPath = "Info/Action";
inline constexpr const char* kConfirmButtonPath = "Confirm";
inline constexpr const char* kCancelButtonPath = "Cancel";
inline constexpr const char* kNeedLabelPath = "Need";
// The kind names: the level panel's kind labels and the item rows' kind captions.
inline constexpr const char* kKindNames[kKindCount] = {"Wheat", "Carrot", "Corn", "Pumpkin",
                                                       "Berry", "Melon", "Golden Apple"};
inline constexpr const char* kFinalKindText = "Top level";
inline constexpr int32_t kKindNeeds[kKindCount] = {500, 1000, 2000, 4000, 8000, 16000, 0};
inline constexpr const char* kInfoCaption1 = "Value";
inline constexpr const char* kInfoCaption2 = "Amount";
inline constexpr const char* kNeedPrefix = "Next level needs ";
inline constexpr const char* kNeedSuffix = " points";
inline constexpr const char* kValueLogPrefixes[3] = {"Value 1: ", "Value 2: ", "Value 3: "};
inline constexpr const char* kTotalLogPrefix = "Total: ";
inline constexpr const char* kConfirmLogLine = "Slot action confirmed";

// --- Main view: the holder's two views and the second view's panel (child of the interface root)
inline constexpr const char* kHomeViewName = "Home View";
inline constexpr const char* kSlotViewName = "Slot View";
inline constexpr const char* kViewPanelPath = "Visit Panel";
inline constexpr const char* kViewHomeButton = "Home";
inline constexpr const char* kViewRequestButton = "Request";
inline constexpr const char* kViewEntryList = "Entries";
inline constexpr const char* kViewStatusLabel = "Status";
inline constexpr const char* kViewInfoLabel = "Info";
inline constexpr const char* kRequestBlockedText = "This farm cannot be asked right now.";
inline constexpr const char* kHomeLogLine = "Back on the own farm";

// --- Item list panel, action dialog (the bar by tag; the windows under the interface root)
inline constexpr const char* kItemBarTag = "ItemBar";
inline constexpr const char* kItemMainButton = "Action";
inline constexpr const char* kItemBarChild = "Badge";
inline constexpr const char* kItemStatusLabel = "Status";
inline constexpr const char* kItemWindowsPath = "Item Windows";
inline constexpr const char* kDialogWindowPath = "Item Windows/Dialog";
inline constexpr const char* kDaysWindowPath = "Item Windows/Days";
inline constexpr const char* kDaysCloseButton = "Close";
inline constexpr const char* kDaysLabel = "Label";
inline constexpr const char* kDialogCancel = "Cancel";
inline constexpr const char* kDialogConfirm = "Confirm";
inline constexpr const char* kDialogMessage = "Message";
inline constexpr const char* kTipText = "Tap the button to join the harvest festival.";
inline constexpr const char* kNotConfirmedText = "You have not joined the festival yet.";
inline constexpr const char* kCountResultText = "The festival list is empty.";
inline constexpr const char* kValuePrefix = "Your festival share: ";
inline constexpr const char* kValueSuffix = " coins";
inline constexpr const char* kDialogPieces[3] = {"Place ", " of ", " in the festival."};
inline constexpr int32_t kDialogShownTotal = 50;
inline constexpr const char* kCancelLogLine = "Festival dialog cancelled";
inline constexpr const char* kConfirmDialogLogLine = "Festival joined";
inline constexpr float kTipSeconds = 2.0f;
inline constexpr float kResultDelaySeconds = 4.0f;
inline constexpr float kResultSeconds = 4.0f;
}  // namespace FarmGame::Literals
