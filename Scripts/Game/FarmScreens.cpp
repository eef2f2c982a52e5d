#include "Scripts/Game/FarmScreens.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SmallScreens.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/GameLiterals.h"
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

// --- Accounts

void FarmScreens::WaitingIndicatorShow()
{
    Guarded([] { dorvan::NullCheck(WaitingIndicator::Instance)->Show(); });
}

void FarmScreens::WaitingIndicatorHide()
{
    Guarded([] { dorvan::NullCheck(WaitingIndicator::Instance)->Hide(); });
}

void FarmScreens::WaitingMaskHide()
{
    // A successful login: the login screen is the mask over the game.
    Guarded([] { dorvan::NullCheck(LoginPanel::Instance)->HideLogin(); });
}

void FarmScreens::PagedListSetPageCount(int32_t pages)
{
    Guarded([&] { dorvan::NullCheck(PagedListPanel::Instance)->SetPageCount(pages); });
}

void FarmScreens::PagedListFillRows(GameNet::MessageNode* reply, int32_t limit)
{
    Guarded([&] { dorvan::NullCheck(PagedListPanel::Instance)->FillRows(reply, limit); });
}

void FarmScreens::PagedListRequestCurrentPage()
{
    Guarded([] { dorvan::NullCheck(PagedListPanel::Instance)->Refresh(); });
}

void FarmScreens::SmsVerifyRequestCode(const std::string& phone)
{
    Guarded([&] { dorvan::NullCheck(SmsVerifyPanel::Instance)->RequestCode(dorvan::NewStringUtf8(phone)); });
}

void FarmScreens::UserInfoSetLine(int32_t line, const std::string& text)
{
    Guarded([&] {
        UserInfoPanel* panel = dorvan::NullCheck(UserInfoPanel::Instance);
        dorvan::String* value = dorvan::NewStringUtf8(text);
        switch (line)
        {
        case 1: panel->SetLine1(value); break;
        case 2: panel->SetLine2(value); break;
        case 3: panel->SetLine3(value); break;
        case 4: panel->SetLine4(value); break;
        case 5: panel->SetLine5(value); break;
        case 6: panel->SetLine6(value); break;
        case 7: panel->SetLine7(value); break;
        default: break;
        }
    });
}

void FarmScreens::UserInfoSetMaskedValue(const std::string& password)
{
    Guarded([&] { dorvan::NullCheck(UserInfoPanel::Instance)->SetMaskedValue(dorvan::NewStringUtf8(password)); });
}

void FarmScreens::StoreAccount(const std::string& account)
{
    Guarded([&] { RememberCredential(Literals::kAccountKey, account); });
}

void FarmScreens::StoreCredential(const std::string& password)
{
    Guarded([&] { RememberCredential(Literals::kPasswordKey, password); });
}

void FarmScreens::TextQueueAddRepeated(const std::string& text, int32_t count)
{
    Guarded([&] { dorvan::NullCheck(NewsTicker::Instance)->AddMessage(dorvan::NewStringUtf8(text), count); });
}

namespace
{
VornaEngine::Texture* AvatarPicture(int32_t entry)
{
    PictureChooser* chooser = PictureChooser::Instance;
    if (chooser == nullptr || chooser->pictures == nullptr || entry < 0 || entry >= chooser->pictures->Count())
        return nullptr;
    return chooser->pictures->Get(entry);
}
}  // namespace

int32_t FarmScreens::EntryCount()
{
    PictureChooser* chooser = PictureChooser::Instance;
    return chooser != nullptr && chooser->pictures != nullptr ? chooser->pictures->Count() : 0;
}

std::string FarmScreens::EntryName(int32_t entry)
{
    VornaEngine::Texture* picture = AvatarPicture(entry);
    return picture != nullptr ? dorvan::ToUtf8(picture->GetName()) : std::string();
}

void FarmScreens::ProfileAddEntry(int32_t entry)
{
    Guarded([&] { dorvan::NullCheck(UserInfoPanel::Instance)->AddEntry(dorvan::NullCheck(AvatarPicture(entry))); });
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
