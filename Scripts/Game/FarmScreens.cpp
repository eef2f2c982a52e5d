#include "Scripts/Game/FarmScreens.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Screens/HubScreens.h"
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

// The hub and its screens.
void FarmScreens::NoticeSetText(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(NoticePanel::Instance)->SetText(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::NoticeSetTextAndValue(const std::string& text)
{
    Guarded([&] { dorvan::NullCheck(NoticePanel::Instance)->SetTextAndValue(dorvan::NewStringUtf8(text)); });
}

void FarmScreens::StatePanelOnStateReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(StatePanel::Instance)->OnStateReply(reply); });
}

void FarmScreens::RecordPanelSetCount(int32_t count)
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->SetCount(count); });
}

void FarmScreens::RecordPanelFillList(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->FillList(reply); });
}

void FarmScreens::RecordPanelSendEnteredNumber()
{
    Guarded([&] { dorvan::NullCheck(RecordPanel::Instance)->SendEnteredNumber(); });
}

void FarmScreens::EntryListFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(EntryListPanel::Instance)->FillFromReply(reply); });
}

void FarmScreens::DetailPanelFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(DetailPanel::Instance)->FillFromReply(reply); });
}

void FarmScreens::LimitsAdd(int32_t detail, int32_t)
{
    Guarded([&] { dorvan::NullCheck(DetailPanel::Instance)->AddLimit(detail); });
}

void FarmScreens::InputFormFillFromReply(GameNet::MessageNode* reply)
{
    Guarded([&] { dorvan::NullCheck(InputFormPanel::Instance)->FillFromReply(reply); });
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
