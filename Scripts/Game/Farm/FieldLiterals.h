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

// The field's own atlas (the content generator draws it): one square cell per growth sprite, in the
// table's order, then the empty-slot and occupied-slot sprites; 8 cells a row. Each growth picture
// shows its GrowthColour over its middle, each slot its slot colour.
inline constexpr int32_t kFieldAtlasCell = 64;
inline constexpr int32_t kFieldAtlasColumns = 8;
inline constexpr int32_t kFieldAtlasSize = kFieldAtlasCell * kFieldAtlasColumns;
inline constexpr int32_t kFieldSpriteCount = kKindCount * kStageCount + 2;
struct FieldColour
{
    uint8_t r, g, b;
};
// The kinds' colours (wheat, carrot, corn, pumpkin, berry, melon, golden apple): each picture of a kind
// shows its stage's shade of it over the middle.
inline constexpr FieldColour kKindBaseColours[kKindCount] = {{222, 184, 90}, {240, 120, 30}, {250, 214, 60},
                                                             {226, 96, 24},  {150, 50, 170}, {80, 170, 70},
                                                             {245, 200, 30}};
// A growth sprite's colour: its kind's colour, darker for the early stages.
inline constexpr FieldColour GrowthColour(int32_t kind, int32_t stage)
{
    const FieldColour base = kKindBaseColours[kind - 1];
    const int32_t scale = 40 + stage * 12;  // percent: 40 for stage 0 .. 100 for the ripe item
    return {uint8_t(base.r * scale / 100), uint8_t(base.g * scale / 100), uint8_t(base.b * scale / 100)};
}
inline constexpr FieldColour kEmptySlotColour = {96, 64, 40};
inline constexpr FieldColour kOccupiedSlotColour = {70, 40, 20};
// The field sprite of an index (growth sprites first, then the two slot sprites) and its colour.
inline constexpr const char* FieldSpriteName(int32_t index)
{
    return index < kKindCount * kStageCount ? kGrowthSprites[index]
           : index == kKindCount * kStageCount ? kEmptySlotSprite
                                               : kOccupiedSlotSprite;
}
inline constexpr FieldColour FieldSpriteColour(int32_t index)
{
    return index < kKindCount * kStageCount ? GrowthColour(index / kStageCount + 1, index % kStageCount)
           : index == kKindCount * kStageCount ? kEmptySlotColour
                                               : kOccupiedSlotColour;
}
// Where the home field's slots stand on the field (reference pixels from the field's centre): five
// columns, four rows, slot 0 at the top left, all inside the field; slot sprites are kSlotSize square and
// the item sprites kItemSize square on the screen. A slot's frame is scaled by kSlotScale, so that an
// item kItemOffsetY above its slot in the slot's frame stands clear of the slot above it, and a level
// information window at any slot stays on a portrait phone's screen.
inline constexpr int32_t kSlotSize = 40;
inline constexpr int32_t kItemSize = 32;
inline constexpr float kSlotScale = 0.5f;
inline constexpr float kSlotColumnsX[5] = {-96.0f, -48.0f, 0.0f, 48.0f, 96.0f};
inline constexpr float kSlotRowsY[4] = {104.0f, 26.0f, -52.0f, -130.0f};
inline constexpr float SlotX(int32_t slot) { return kSlotColumnsX[slot % 5]; }
inline constexpr float SlotY(int32_t slot) { return kSlotRowsY[slot / 5]; }
// The second view's slot objects carry this four-character prefix (their numbers follow it).
inline constexpr const char* kSecondSlotPrefix = "Plot";

// --- Slot items and the tool panel
inline constexpr const char* kSlotRateLogPrefix = "Slot rate: ";
inline constexpr const char* kUnitValueLogPrefix = "Unit value: ";
inline constexpr const char* kProductLogPrefix = "Product: ";
inline constexpr const char* kBonusLogPrefix = "Bonus: ";
inline constexpr const char* kToolPanelChild = "Tools";

// --- Seed panel and kind unlocks (children of the interface root)
inline constexpr const char* kSeedPanelPath = "Seed Panel";
inline constexpr const char* kSeedPanelTweenPath = "Seed Panel/Seed Window";
// The seed panel's close control, below the seeds.
inline constexpr const char* kSeedCloseButtonPath = "Seed Panel/Seed Window/Seed Close";
inline constexpr const char* kLockLabelPaths[kKindCount - 1] = {
    "Seed Panel/Seed Window/Lock2", "Seed Panel/Seed Window/Lock3", "Seed Panel/Seed Window/Lock4",
    "Seed Panel/Seed Window/Lock5", "Seed Panel/Seed Window/Lock6", "Seed Panel/Seed Window/Lock7"};
inline constexpr const char* kKindObjectPaths[kKindCount] = {
    "Seed Panel/Seed Window/Kind1", "Seed Panel/Seed Window/Kind2", "Seed Panel/Seed Window/Kind3", "Seed Panel/Seed Window/Kind4",
    "Seed Panel/Seed Window/Kind5", "Seed Panel/Seed Window/Kind6", "Seed Panel/Seed Window/Kind7"};
inline constexpr const char* kSeedLogPrefix = "Seed chosen: ";

// --- Slot modes (children of the interface root)
inline constexpr const char* kModeButtonAPath = "Mode A";
inline constexpr const char* kModeButtonBPath = "Mode B";
inline constexpr const char* kModeBRefusedText = "There is nothing to take from this slot yet.";

// --- Level information panel (children of the panel's own object)
inline constexpr const char* kLevelInfoWindowPath = "Info";
inline constexpr const char* kInfoCaption1Path = "Info/Caption1";
inline constexpr const char* kInfoTotalPath = "Info/Total";
inline constexpr const char* kInfoCaption2Path = "Info/Caption2";
inline constexpr const char* kInfoAmountPath = "Info/Amount";
inline constexpr const char* kInfoKindPath = "Info/Kind";
inline constexpr const char* kInfoNextKindPath = "Info/NextKind";
inline constexpr const char* kInfoActionPath = "Info/Action";
// The level information's close control, beside its action.
inline constexpr const char* kInfoClosePath = "Info/Close";
inline constexpr const char* kLevelConfirmButtonPath = "Level Confirm";
inline constexpr const char* kCancelButtonPath = "Level Cancel";
inline constexpr const char* kNeedLabelPath = "Level Need";
// The kind names: the level panel's kind labels and the item rows' kind captions.
inline constexpr const char* kItemKindText1 = "Wheat";
inline constexpr const char* kItemKindText2 = "Carrot";
inline constexpr const char* kItemKindText3 = "Corn";
inline constexpr const char* kItemKindText4 = "Pumpkin";
inline constexpr const char* kItemKindText5 = "Berry";
inline constexpr const char* kItemKindText6 = "Melon";
inline constexpr const char* kItemKindText7 = "Golden Apple";
inline constexpr const char* kKindNames[kKindCount] = {kItemKindText1, kItemKindText2, kItemKindText3, kItemKindText4,
                                                       kItemKindText5, kItemKindText6, kItemKindText7};
inline constexpr const char* kFinalKindText = "Top level";
inline constexpr int32_t kKindNeeds[kKindCount] = {500, 1000, 2000, 4000, 8000, 16000, 0};
inline constexpr const char* kInfoCaption1 = "Value";
inline constexpr const char* kInfoCaption2 = "Amount";
inline constexpr const char* kNeedPrefix = "Harvest? Next level needs ";
inline constexpr const char* kNeedSuffix = " points.";
inline constexpr const char* kValueLogPrefixes[3] = {"Value 1: ", "Value 2: ", "Value 3: "};
inline constexpr const char* kTotalLogPrefix = "Total: ";
inline constexpr const char* kConfirmLogLine = "Slot action confirmed";

// --- Main view: the holder's two views and the second view's panel (child of the interface root)
inline constexpr const char* kHomeViewName = "Home View";
inline constexpr const char* kSlotViewName = "Slot View";
inline constexpr const char* kViewPanelPath = "Visit Panel";
inline constexpr const char* kViewHomeButton = "Visit Home";
inline constexpr const char* kViewRequestButton = "Visit Request";
inline constexpr const char* kViewEntryList = "Visit Entries";
inline constexpr const char* kViewStatusLabel = "Visit Status";
inline constexpr const char* kViewInfoLabel = "Visit Info";
inline constexpr const char* kRequestBlockedText = "This farm cannot be asked right now.";
inline constexpr const char* kHomeLogLine = "Back on the own farm";

// --- Item list panel, action dialog (the bar by tag; the windows under the interface root)
inline constexpr const char* kItemBarTag = "ItemBar";
inline constexpr const char* kItemMainButton = "Festival Button";
inline constexpr const char* kItemBarChild = "Badge";
inline constexpr const char* kItemStatusLabel = "Festival Status";
inline constexpr const char* kItemWindowsPath = "Item Windows";
inline constexpr const char* kDialogWindowPath = "Item Windows/Dialog";
inline constexpr const char* kDaysWindowPath = "Item Windows/Days";
inline constexpr const char* kDaysCloseButton = "Days Close";
inline constexpr const char* kDaysLabel = "Days Label";
inline constexpr const char* kDialogCancel = "Dialog Cancel";
inline constexpr const char* kDialogConfirm = "Dialog Confirm";
inline constexpr const char* kDialogMessage = "Dialog Message";
// What the dialog asks until a reply says the player's place: its OK joins the festival.
inline constexpr const char* kDialogQuestionText = "Join the harvest festival?";
inline constexpr const char* kTipText = "Tap the button to join the harvest festival.";
inline constexpr const char* kNotConfirmedText = "You have not joined the festival yet.";
inline constexpr const char* kCountResultText = "The festival list is empty.";
inline constexpr const char* kValuePrefix = "Your festival share: ";
inline constexpr const char* kItemValueSuffix = " coins";
inline constexpr const char* kDialogPieces[3] = {"Place ", " of ", " in the festival."};
inline constexpr int32_t kDialogShownTotal = 50;
inline constexpr const char* kCancelLogLine = "Festival dialog cancelled";
inline constexpr const char* kConfirmDialogLogLine = "Festival joined";
inline constexpr float kTipSeconds = 2.0f;
inline constexpr float kResultDelaySeconds = 4.0f;
inline constexpr float kResultSeconds = 4.0f;
}  // namespace FarmGame::Literals
