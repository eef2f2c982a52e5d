// The screens that reach each other through hooks: the hub opens and hides the accounts' user information,
// paged list and feedback text panel, and checks a transfer against the stored account and password of the
// last user information; the main view's return home opens the paged list, and the item list reads the
// paged list's count setting. Each hook finds its screen through the screen's Instance when it runs, so a
// screen missing from the scene ends the calling operation with the null-reference error.

#include "Scripts/Game/GameAssembly.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Game/Accounts/PagedListPanel.h"
#include "Scripts/Game/Accounts/ProfileFormPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Farm/MainView.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/TextSubmitPanel.h"

namespace FarmGame
{
void InstallScreenHooks()
{
    HubHooks::showUserInfo = [] { dorvan::NullCheck(UserInfoPanel::Instance)->Show(); };
    // A screen the hub hides takes the dialogs it opened with it, which stood over every later screen.
    HubHooks::hideUserInfo = [] {
        UserInfoPanel* info = dorvan::NullCheck(UserInfoPanel::Instance);
        info->Hide();
        info->CloseDialogs();
    };
    HubHooks::openPagedList = [] { dorvan::NullCheck(PagedListPanel::Instance)->Open(); };
    HubHooks::hidePagedList = [] {
        dorvan::NullCheck(PagedListPanel::Instance)->Hide();
        // The form the list opens; a scene without it has none to close.
        if (VornaEngine::Object::IsAlive(ProfileFormPanel::Instance))
            ProfileFormPanel::Instance->Close();
    };
    HubHooks::showFeedback = [] { dorvan::NullCheck(TextSubmitPanel::Instance)->Show(); };
    HubHooks::hideFeedback = [] { dorvan::NullCheck(TextSubmitPanel::Instance)->Hide(); };
    HubHooks::storedAccount = [] { return UserInfoPanel::storedAccount; };
    HubHooks::storedPassword = [] { return UserInfoPanel::storedPassword; };
    MainView::s_OpenPagedList = [] { dorvan::NullCheck(PagedListPanel::Instance)->Open(); };
    ItemListPanel::s_PagedListCount = [] { return dorvan::NullCheck(PagedListPanel::Instance)->count; };
}
}  // namespace FarmGame
