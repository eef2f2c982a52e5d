#include "Scripts/Game/GameAssembly.h"

#include "Scripts/Game/Config/ConfigLoader.h"
#include "Scripts/Game/Data/XmlDataReader.h"
#include "Scripts/Game/Items/AnimatedItemIcon.h"
#include "Scripts/Game/Photos/MessageFormPanel.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Photos/PhotoTransfers.h"
#include "Scripts/Game/Fit/DragScroller.h"
#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/Screens/EntryScreen.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/StartupComponents.h"
#include "Scripts/Game/Screens/WaitSteps.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Network/NetworkClasses.h"

namespace FarmGame
{
void RegisterGameClasses()
{
    GameNet::RegisterNetworkClasses();
    dorvan::RegisterClasses({&GameData::StaticClass, &ItemListPanel::StaticClass, &ConfigLoader::StaticClass,
                             &RemoteSwitchFetch::StaticClass, &WaitSteps::StaticClass, &LevelLoadSteps::StaticClass,
                             &MessagePopup::StaticClass, &MessageTrigger::StaticClass, &SoundManager::StaticClass,
                             &EntryScreen::StaticClass, &RootRefs::StaticClass, &EmptyMarker::StaticClass,
                             &CounterHolder::StaticClass, &StartupLoader::StaticClass, &BackKeyQuit::StaticClass,
                             &ConnectionLostPanel::StaticClass, &MusicStarter::StaticClass, &NoticeButton::StaticClass,
                             &TextValidator::StaticClass, &ScreenFitCamera::StaticClass, &ScreenFitScaler::StaticClass,
                             &ScreenEdgeAnchor::StaticClass, &DragScroller::StaticClass});
    // Photos, the message form, the XML data reader and the animated item icons.
    dorvan::RegisterClasses({&PhotoPanel::StaticClass, &PhotoLoad::StaticClass, &PhotoUpload::StaticClass,
                             &MessageFormPanel::StaticClass, &XmlDataReader::StaticClass,
                             &AnimatedItemIcon::StaticClass, &RandomIdleAnimator::StaticClass,
                             &ComponentShower::StaticClass});
}
}  // namespace FarmGame
