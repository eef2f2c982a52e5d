#include "Scripts/Game/FarmScreens.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Photos/PhotoPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/StartupComponents.h"
#include "Scripts/Game/State/GameData.h"

namespace FarmGame
{
namespace
{
// A screen's failure ends its handler only: logged as the engine logs an unhandled one.
template<class Call>
void Guarded(Call call)
{
    try
    {
        call();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        VornaEngine::Debug::LogException(thrown.Get());
    }
}
}  // namespace

void FarmScreens::ReconnectPanelShow()
{
    Guarded([] { dorvan::NullCheck(ConnectionLostPanel::Instance)->Show(); });
}

void FarmScreens::MessagePopupShowText(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::GameDataSetRate(double rate)
{
    Guarded([&] { GameData::SetRate(static_cast<float>(rate)); });
}

void FarmScreens::GameDataFormatTimestamp(const std::string& seconds)
{
    Guarded([&] { GameData::FormatTimestamp(dorvan::NewStringUtf8(seconds)); });
}

void FarmScreens::SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots)
{
    // Keyed by slot number minus 1; the slot field places them once it is built.
    Guarded([&] {
        GameData::EnsureStatics();
        for (const auto& [slot, text] : slots)
            GameData::slotTexts->Set(slot - 1, dorvan::NewStringUtf8(text));
    });
}

void FarmScreens::PhotoPanelFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(PhotoPanel::Instance)->FillFromReply(reply); });
}

void InstallFarmScreens()
{
    static FarmScreens screens;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    GameNet::InstallGameScreens(&screens);
}
}  // namespace FarmGame
