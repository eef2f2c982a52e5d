/*
 * Tells the script runtime which managed classes the game has, then puts the game's screens in
 * place. RegisterGameAssembly is the full path a player takes: it runs RegisterGameClasses, which
 * registers the network client's classes and then passes the game's own to dorvan::RegisterClasses
 * in five lists, and after that it calls InstallFarmScreens. The functions here keep no state of
 * their own and return nothing, so a caller gets no result to check. All of it has to happen
 * before the runtime starts.
 */
#include "Scripts/Game/GameAssembly.h"

#include "Scripts/Game/Accounts/CodeCountdown.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/LabelProbe.h"
#include "Scripts/Game/Accounts/NewsTicker.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Accounts/PictureChooser.h"
#include "Scripts/Game/Accounts/ProfileFormPanel.h"
#include "Scripts/Game/Accounts/SimplePopup.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Config/ConfigLoader.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Farm/ModePanel.h"
#include "Scripts/Game/Farm/SlotButtons.h"
#include "Scripts/Game/Farm/SlotField.h"
#include "Scripts/Game/Farm/SlotItem.h"
#include "Scripts/Game/Data/XmlDataReader.h"
#include "Scripts/Game/Items/AnimatedItemIcon.h"
#include "Scripts/Game/Photos/MessageFormPanel.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Photos/PhotoTransfers.h"
#include "Scripts/Game/Fit/DragScroller.h"
#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/Screens/CounterHolder.h"
#include "Scripts/Game/Screens/EmptyMarker.h"
#include "Scripts/Game/Screens/EntryScreen.h"
#include "Scripts/Game/Screens/RootRefs.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/SettingsPanel.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Accounts/TextValidator.h"
#include "Scripts/Game/Screens/BackKeyQuit.h"
#include "Scripts/Game/Screens/ConnectionLostPanel.h"
#include "Scripts/Game/Screens/NoticeButton.h"
#include "Scripts/Game/Screens/StartupLoader.h"
#include "Scripts/Game/Sound/MusicStarter.h"
#include "Scripts/Game/Screens/TextSubmitPanel.h"
#include "Scripts/Game/Screens/WaitSteps.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Network/NetworkClasses.h"

namespace FarmGame
{
// Joins the two halves of the set-up for a player. A test that needs the managed classes but not
// the farm's screens can call RegisterGameClasses alone and leave the network client's neutral
// screens in place. There is no guard against a second call here: InstallFarmScreens ignores a
// repeat, but the class lists would be handed over again.
void RegisterGameAssembly()
{
    // Classes go first, so the network client's and the game's lists have both been handed over by
    // the time the screens that rely on them are installed.
    RegisterGameClasses();
    InstallFarmScreens();
}

// A new managed class has to be added to one of these lists by hand. Nothing here checks that they
// are complete, so a forgotten class still compiles and is simply not passed on. The split into
// five calls follows the areas of the game and keeps the lists readable.
void RegisterGameClasses()
{
    // This one call covers the network client's classes, so they don't belong in the lists below.
    GameNet::RegisterNetworkClasses();
    // The general classes: game state, configuration, start-up, sound, popups and screen fitting.
    // Each entry is the address of a class's StaticClass, so building the list neither calls nor
    // reads it here. Naming it does need the full class declaration, which is why a class added to
    // a list also needs its header included above.
    dorvan::RegisterClasses({&GameData::StaticClass, &ItemListPanel::StaticClass, &ConfigLoader::StaticClass,
                             &WaitSteps::StaticClass, &LevelLoadSteps::StaticClass,
                             &MessagePopup::StaticClass, &MessageTrigger::StaticClass, &SoundManager::StaticClass,
                             &EntryScreen::StaticClass, &RootRefs::StaticClass, &EmptyMarker::StaticClass,
                             &CounterHolder::StaticClass, &StartupLoader::StaticClass, &BackKeyQuit::StaticClass,
                             &ConnectionLostPanel::StaticClass, &MusicStarter::StaticClass, &NoticeButton::StaticClass,
                             &TextValidator::StaticClass, &ScreenFitCamera::StaticClass, &ScreenFitScaler::StaticClass,
                             &ScreenEdgeAnchor::StaticClass, &DragScroller::StaticClass});
    // The hub and the screens it opens.
    dorvan::RegisterClasses({&NoticePanel::StaticClass, &StatePanel::StaticClass, &RecordPanel::StaticClass,
                             &RecordEntryButton::StaticClass, &RecordIconMark::StaticClass,
                             &EntryListPanel::StaticClass, &AmountDialog::StaticClass,
                             &FixedRequestButton::StaticClass, &DetailPanel::StaticClass,
                             &InputFormPanel::StaticClass, &SettingsPanel::StaticClass});
    // Accounts: login, verification, user info and their smaller screens.
    dorvan::RegisterClasses({&TextSubmitPanel::StaticClass, &CodeCountdown::StaticClass, &LoginPanel::StaticClass,
                             &WaitingIndicator::StaticClass, &WaitingMask::StaticClass, &SmsVerifyPanel::StaticClass, &RegisterPanel::StaticClass,
                             &UserInfoPanel::StaticClass, &NewsTicker::StaticClass, &PictureChooser::StaticClass,
                             &PictureItem::StaticClass, &PagedListPanel::StaticClass, &ProfileFormPanel::StaticClass,
                             &SimplePopup::StaticClass, &ItemSelectButton::StaticClass, &LabelProbe::StaticClass});
    // The farm field, its panels, the main view and the item list.
    dorvan::RegisterClasses({&ItemData::StaticClass, &SlotRefresher::StaticClass, &SlotField::StaticClass,
                             &SlotClickClosure::StaticClass, &SlotItem::StaticClass, &SlotItemB::StaticClass,
                             &ToolPanel::StaticClass, &ModePanel::StaticClass, &SeedButton::StaticClass,
                             &SlotButtons::StaticClass, &ModeAAction::StaticClass, &ModeBAction::StaticClass,
                             &NormalSlotAction::StaticClass, &LevelInfoPanel::StaticClass, &MainView::StaticClass,
                             &ItemMessageSteps::StaticClass, &ActionPanel::StaticClass, &ConfirmState::StaticClass,
                             &EntryRow::StaticClass, &EntryRowAlt::StaticClass, &ItemRow::StaticClass});
    // Photos, the message form, the XML data reader and the animated item icons.
    dorvan::RegisterClasses({&PhotoPanel::StaticClass, &PhotoLoad::StaticClass, &PhotoUpload::StaticClass,
                             &MessageFormPanel::StaticClass, &XmlDataReader::StaticClass,
                             &AnimatedItemIcon::StaticClass, &RandomIdleAnimator::StaticClass,
                             &ComponentShower::StaticClass});
}
}  // namespace FarmGame
