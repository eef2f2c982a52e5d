/*
 * Connects the hub's avatar and buttons to the screens they open. Start finds the parts below the
 * interface root and attaches the handlers; most of these first call HideAll and then show their
 * own screen, which keeps one open at a time. Some screens are reached through their Instance,
 * others through the HubHooks pointers, which are skipped while null. The remaining methods put
 * the player's picture, balance and name on the hub. The screens used through Instance must have
 * run Awake before the first click, as HideAll null-checks each of them.
 */
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/SettingsPanel.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/UITween.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

#include <string>

namespace FarmGame
{
NoticePanel* NoticePanel::Instance = nullptr;

void (*HubHooks::showUserInfo)() = nullptr;
void (*HubHooks::hideUserInfo)() = nullptr;
void (*HubHooks::openPagedList)() = nullptr;
void (*HubHooks::hidePagedList)() = nullptr;
void (*HubHooks::showFeedback)() = nullptr;
void (*HubHooks::hideFeedback)() = nullptr;
dorvan::String* (*HubHooks::storedAccount)() = nullptr;
dorvan::String* (*HubHooks::storedPassword)() = nullptr;

// Combine returns the joined delegate, so the result has to be stored back. Nothing here looks for
// a handler that was added before.
void AddClickHandler(GameObject* button, dorvan::DelegateOf<void(GameObject*)>* handler)
{
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(dorvan::NullCheck(button));
    relay->onClick = dorvan::Combine(relay->onClick, handler);
}

// The root is activated before the tween is touched, and the tween is rewound before it plays, so
// a window opened a second time animates again.
void ShowWithTween(GameObject* root, GameObject* window)
{
    dorvan::NullCheck(root)->SetActive(true);
    Kiru::UITween* tween = dorvan::NullCheck(window)->GetComponent<Kiru::UITween>();
    if (tween == nullptr)
        return;
    tween->ResetToBeginning();
    tween->PlayForward();
}

namespace
{
using HubClick = dorvan::DelegateOf<void(GameObject*)>;

// Uses the result of FindChild directly, so the path has to exist in the scene; only the label
// component is null-checked.
Kiru::UILabel* HubLabel(GameObject* root, const char* path)
{
    return dorvan::NullCheck(FindChild(root, path)->GetComponent<Kiru::UILabel>());
}

// Lets the hub work before the other screens are installed: a null hook does nothing.
void CallHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
}  // namespace

// Finds the parts first, since the handlers below are attached to them. It should run once per
// hub, because each run adds the handlers again.
void NoticePanel::Start()
{
    namespace L = Literals;
    root = FindUnderUiRoot(L::kHubRootPath);
    avatar = dorvan::NullCheck(FindChild(root, L::kAvatarPath)->GetComponent<Kiru::UITextureWidget>());
    balanceLabel = HubLabel(root, L::kBalanceLabelPath);
    nameLabel = HubLabel(root, L::kNameLabelPath);
    stateButton = FindChild(root, L::kStateButtonPath);
    pagedListButton = FindChild(root, L::kPagedListButtonPath);
    transferButton = FindChild(root, L::kTransferButtonPath);
    detailButton = FindChild(root, L::kDetailButtonPath);
    feedbackButton = FindChild(root, L::kFeedbackButtonPath);
    recordsButton = FindChild(root, L::kRecordsButtonPath);
    badge = FindChild(root, L::kBadgePath);
    settingsButton = FindChild(root, L::kSettingsButtonPath);
    AddClickHandler(avatar->GetGameObject(), HubClick::Bind<&NoticePanel::OpenUserInfo>(this));
    AddClickHandler(stateButton, HubClick::Bind<&NoticePanel::OpenState>(this));
    AddClickHandler(pagedListButton, HubClick::Bind<&NoticePanel::OpenPagedList>(this));
    AddClickHandler(transferButton, HubClick::Bind<&NoticePanel::OpenTransfer>(this));
    AddClickHandler(detailButton, HubClick::Bind<&NoticePanel::OpenDetail>(this));
    AddClickHandler(recordsButton, HubClick::Bind<&NoticePanel::OpenRecords>(this));
    AddClickHandler(feedbackButton, HubClick::Bind<&NoticePanel::OpenFeedback>(this));
    AddClickHandler(settingsButton, HubClick::Bind<&NoticePanel::OpenSettings>(this));
    // One hub screen is open at a time: each one's close control closes them all (where the scene has
    // the screen and its control).
    GameObject* uiRoot = FindUiRoot();
    // The handler joins those the control already has, so a screen's own close action still runs.
    // The optional lookup returns null for a screen the scene lacks, and the loop goes on to the
    // next.
    for (const char* screen : {L::kPagedListRoot, L::kTransferRootPath, L::kTextPanelPath, L::kRecordRootPath,
                               L::kSettingsRootPath, L::kInfoRootPath})
        if (GameObject* close = FindOptionalChild(uiRoot, std::string(screen) + "/" + L::kScreenClosePath))
            AddClickHandler(close, HubClick::Bind<&NoticePanel::CloseScreens>(this));
}

void NoticePanel::ShowButtons()
{
    // The avatar is a widget, not a GameObject, so its object is fetched here; that happens while
    // the list is built, before any button is shown. The badge is not in the list and keeps its
    // state.
    for (GameObject* button : {dorvan::NullCheck(avatar)->GetGameObject(), stateButton, pagedListButton, transferButton,
                               detailButton, feedbackButton, recordsButton, settingsButton})
        dorvan::NullCheck(button)->SetActive(true);
}

void NoticePanel::CloseScreens(GameObject*)
{
    HideAll();
}

// HideAll has to come first, here and in the other open handlers, because it also hides the screen
// about to be shown; the other way round, the screen would vanish at once. While the hook is null,
// a click just closes what is open.
void NoticePanel::OpenUserInfo(GameObject*)
{
    HideAll();
    CallHook(HubHooks::showUserInfo);
}

// The exception among the open handlers: it leaves the other screens as they are, and HideAll does
// not hide the state panel either.
void NoticePanel::OpenState(GameObject*)
{
    dorvan::NullCheck(StatePanel::Instance)->Show();
}

void NoticePanel::OpenPagedList(GameObject*)
{
    HideAll();
    CallHook(HubHooks::openPagedList);
}

void NoticePanel::OpenTransfer(GameObject*)
{
    HideAll();
    dorvan::NullCheck(InputFormPanel::Instance)->Show();
}

void NoticePanel::OpenDetail(GameObject*)
{
    HideAll();
    dorvan::NullCheck(DetailPanel::Instance)->Show();
}

void NoticePanel::OpenRecords(GameObject*)
{
    HideAll();
    dorvan::NullCheck(RecordPanel::Instance)->Show();
}

void NoticePanel::OpenFeedback(GameObject*)
{
    HideAll();
    CallHook(HubHooks::showFeedback);
}

void NoticePanel::OpenSettings(GameObject*)
{
    HideAll();
    dorvan::NullCheck(SettingsPanel::Instance)->Show();
}

// Hides the screens without checking which one is open, so it is called even when none is. The
// hooked screens may be absent, but the four panels must exist. The hub's own buttons stay
// visible.
void NoticePanel::HideAll()
{
    CallHook(HubHooks::hidePagedList);
    CallHook(HubHooks::hideUserInfo);
    dorvan::NullCheck(InputFormPanel::Instance)->Hide();
    dorvan::NullCheck(RecordPanel::Instance)->Hide();
    dorvan::NullCheck(DetailPanel::Instance)->Hide();
    dorvan::NullCheck(SettingsPanel::Instance)->Hide();
    CallHook(HubHooks::hideFeedback);
}

// Despite its name it adds nothing to a list: it replaces the avatar's picture.
void NoticePanel::AddEntry(VornaEngine::Texture* texture)
{
    dorvan::NullCheck(avatar)->SetMainTexture(texture);
}

// Keeps the label and the number in step: "12.5" is shown as it is and stored as 12.5. A null text
// counts as a balance of 0, so ParseDouble is never given null.
void NoticePanel::SetTextAndValue(dorvan::String* text)
{
    dorvan::NullCheck(balanceLabel)->set_text(text);
    balance = text == nullptr ? 0.0f : static_cast<float>(dorvan::ParseDouble(text));
}

// Sets the player's name only; the balance text goes through SetTextAndValue.
void NoticePanel::SetText(dorvan::String* text)
{
    dorvan::NullCheck(nameLabel)->set_text(text);
}

// Registers the fields and methods by name. The HubHooks pointers are plain C++ statics and take
// no part in this.
DORVAN_DEFINE_CLASS(NoticePanel, "", "NoticePanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&NoticePanel::Ctor>();
    c.StaticField("Instance", &NoticePanel::Instance);
    c.Field("root", &NoticePanel::root);
    c.Field("avatar", &NoticePanel::avatar);
    c.Field("balanceLabel", &NoticePanel::balanceLabel);
    c.Field("nameLabel", &NoticePanel::nameLabel);
    c.Field("stateButton", &NoticePanel::stateButton);
    c.Field("pagedListButton", &NoticePanel::pagedListButton);
    c.Field("transferButton", &NoticePanel::transferButton);
    c.Field("detailButton", &NoticePanel::detailButton);
    c.Field("feedbackButton", &NoticePanel::feedbackButton);
    c.Field("recordsButton", &NoticePanel::recordsButton);
    c.Field("badge", &NoticePanel::badge);
    c.Field("settingsButton", &NoticePanel::settingsButton);
    c.Field("balance", &NoticePanel::balance);
    c.Method<&NoticePanel::Awake>("Awake");
    c.Method<&NoticePanel::Start>("Start");
    c.Method<&NoticePanel::OpenUserInfo>("OpenUserInfo");
    c.Method<&NoticePanel::OpenState>("OpenState");
    c.Method<&NoticePanel::OpenPagedList>("OpenPagedList");
    c.Method<&NoticePanel::OpenTransfer>("OpenTransfer");
    c.Method<&NoticePanel::OpenDetail>("OpenDetail");
    c.Method<&NoticePanel::OpenRecords>("OpenRecords");
    c.Method<&NoticePanel::OpenFeedback>("OpenFeedback");
    c.Method<&NoticePanel::OpenSettings>("OpenSettings");
    c.Method<&NoticePanel::CloseScreens>("CloseScreens");
    c.Method<&NoticePanel::HideAll>("HideAll");
    c.Method<&NoticePanel::ShowButtons>("ShowButtons");
    c.Method<&NoticePanel::AddEntry>("AddEntry");
    c.Method<&NoticePanel::SetTextAndValue>("SetTextAndValue");
    c.Method<&NoticePanel::SetText>("SetText");
}
}  // namespace FarmGame
