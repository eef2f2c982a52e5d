/*
 * Runs the main action button with its confirmation dialog, day-count window, timed messages and
 * item rows. The panel's Start finds the scene objects and then has ActionPanel wire the dialog's
 * two buttons. A click on the main button opens the dialog or, once ConfirmState says confirmed,
 * the day window. The tip coroutine arms a timer when it ends, Update counts that timer down and
 * starts the result coroutine, and ResultChoice picks the result's text from ConfirmState and the
 * paged list's count. The tip and result messages open the same window object that serves as the
 * confirmation dialog.
 */
#include "Scripts/Game/Screens/ItemListPanel.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Farm/LevelInfoPanel.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Network/Client/ServerApi.h"

#include <string>

namespace FarmGame
{
using VornaEngine::GameObject;
using Relay = Kiru::UIEventRelay;

ItemListPanel* ItemListPanel::Instance = nullptr;
int32_t (*ItemListPanel::s_PagedListCount)() = nullptr;
// Null until ConfirmState's Awake runs. Clicks and result texts null-check it when they need it,
// so the panel's own Start works without it.
ConfirmState* ConfirmState::Instance = nullptr;

namespace
{
dorvan::String* Text(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

// The explicit NullCheck turns a hook that is not installed into a null reference error instead of
// a call through a null function pointer.
int32_t PagedListCount()
{
    if (ItemListPanel::s_PagedListCount == nullptr)
        dorvan::NullCheck(static_cast<dorvan::Object*>(nullptr));
    return ItemListPanel::s_PagedListCount();
}

// What the result message shows: the not-confirmed text, the count text, nothing (value 0 or less) or
// the value message; the value is logged on its way.
std::string ResultChoice(bool logAll)
{
    ConfirmState* state = dorvan::NullCheck(ConfirmState::Instance);
    if (logAll)
        VornaEngine::Debug::Log(Text(std::string("Confirmed: ") + (state->confirmed ? "true" : "false")));
    if (!state->confirmed)
        return Literals::kNotConfirmedText;
    const int32_t count = PagedListCount();
    if (logAll)
        VornaEngine::Debug::Log(Text("Count setting: " + std::to_string(count)));
    if (count < 1)
        return Literals::kCountResultText;
    const std::string value = dorvan::ToUtf8(dorvan::ToString(state->resultValue));
    // Logged whatever logAll says, and before the test below, so a value of 0 or less still leaves
    // a trace although no message results.
    VornaEngine::Debug::Log(Text(Literals::kValuePrefix + value + Literals::kItemValueSuffix));
    if (state->resultValue <= 0.0f)
        return {};
    return Literals::kValuePrefix + value + Literals::kItemValueSuffix;
}
}  // namespace

void ItemListPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    rowPool = dorvan::List<ItemRow*>::New();
}

// Instance has to be set here because ActionPanel::Init, called from Start, reads the panel
// through it. Clearing both flags keeps Update idle until a tip message has finished.
void ItemListPanel::Awake()
{
    Instance = this;
    resultStarted = false;
    timerArmed = false;
}

void ItemListPanel::Start()
{
    taggedBar = dorvan::NullCheck(GameObject::FindGameObjectWithTag(Text(Literals::kItemBarTag)));
    GameObject* buttonObject = FindChild(taggedBar, Literals::kItemMainButton);
    mainButton = dorvan::NullCheck(buttonObject->GetComponent<Kiru::UIButton>());
    barChild = FindChild(taggedBar, Literals::kItemBarChild);
    statusLabel = LabelOf(FindChild(taggedBar, Literals::kItemStatusLabel));
    GameObject* root = FindUiRoot();
    windowsRoot = FindChild(root, Literals::kItemWindowsPath);
    dialogWindow = FindChild(root, Literals::kDialogWindowPath);
    daysWindow = FindChild(root, Literals::kDaysWindowPath);
    daysCloseButton = dorvan::NullCheck(FindChild(daysWindow, Literals::kDaysCloseButton)->GetComponent<Kiru::UIButton>());
    daysLabel = LabelOf(FindChild(daysWindow, Literals::kDaysLabel));
    Relay* relay = Relay::Get(buttonObject);
    // Combine keeps handlers already on the relay; DisableMainButton later takes off exactly this
    // one.
    relay->onClick = dorvan::Combine(relay->onClick, Relay::GameObjectHandler::Bind<&ItemListPanel::OnMainButton>(this));
    Relay* close = Relay::Get(daysCloseButton->GetGameObject());
    close->onClick = dorvan::Combine(close->onClick, Relay::GameObjectHandler::Bind<&ItemListPanel::OnCloseDays>(this));
    mainButtonAnimator = buttonObject->GetComponent<VornaEngine::Animator>();
    // Must come after dialogWindow is assigned: Init reads it from this panel and looks up the
    // dialog's buttons and message label below it.
    SharedInstance<ActionPanel>::get_Instance()->Init();
    windowsRoot->SetActive(true);
    barChild->SetActive(false);
    resultDelay = Literals::kResultDelaySeconds;
}

void ItemListPanel::Update()
{
    if (!timerArmed || resultStarted)
        return;
    elapsed += VornaEngine::Time::GetDeltaTime();
    if (elapsed >= resultDelay)
    {
        StartCoroutineByName(Text("ResultMessage"));
        resultStarted = true;
    }
}

void ItemListPanel::OnMainButton(GameObject*)
{
    if (dorvan::NullCheck(ConfirmState::Instance)->confirmed)
        ShowDaysWindow();
    else
        ShowDialogWindow();
}

void ItemListPanel::ShowDialogWindow()
{
    dorvan::NullCheck(dialogWindow)->SetActive(true);
}

void ItemListPanel::HideDialogWindow()
{
    dorvan::NullCheck(dialogWindow)->SetActive(false);
}

// The label takes dayCount at the moment of opening, so a count that changes while the window is
// open shows at the next opening. A dayCount of 12 reads as 12 followed by the suffix.
void ItemListPanel::ShowDaysWindow()
{
    dorvan::NullCheck(daysWindow)->SetActive(true);
    dorvan::NullCheck(daysLabel)->set_text(Text(std::to_string(dayCount) + Literals::kDayCountSuffix));
}

void ItemListPanel::HideDaysWindow()
{
    dorvan::NullCheck(daysWindow)->SetActive(false);
}

// Takes the click handler off as well as disabling the button, so a click event that still reaches
// the relay no longer opens a window. Removal relies on the freshly bound handler matching the one
// that was added.
void ItemListPanel::DisableMainButton()
{
    Kiru::UIButton* button = dorvan::NullCheck(mainButton);
    Relay* relay = Relay::Get(button->GetGameObject());
    relay->onClick = dorvan::Remove(relay->onClick, Relay::GameObjectHandler::Bind<&ItemListPanel::OnMainButton>(this));
    button->SetIsEnabled(false);
}

// Counterpart of DisableMainButton. Call it only after that one: Start already attached the
// handler, and combining it again would run OnMainButton twice for one click.
void ItemListPanel::EnableMainButton()
{
    Kiru::UIButton* button = dorvan::NullCheck(mainButton);
    Relay* relay = Relay::Get(button->GetGameObject());
    relay->onClick = dorvan::Combine(relay->onClick, Relay::GameObjectHandler::Bind<&ItemListPanel::OnMainButton>(this));
    button->SetIsEnabled(true);
}

// Starts the result at once, without the timer and without setting resultStarted, so a timed
// result can still follow.
void ItemListPanel::StartResultMessage()
{
    StartCoroutine(ResultMessage());
}

void ItemListPanel::StartTipMessage()
{
    // The text has to match the name under which the coroutine method is registered in the class
    // definition below.
    StartCoroutineByName(Text("TipMessage"));
}

dorvan::Object* ItemListPanel::TipMessage()
{
    auto* steps = dorvan::New<ItemMessageSteps>();
    steps->m_Panel = this;
    steps->m_Result = false;
    return steps;
}

// Only creates the step object; nothing is shown until a coroutine runner calls MoveNext.
// TipMessage differs just in the flag.
dorvan::Object* ItemListPanel::ResultMessage()
{
    auto* steps = dorvan::New<ItemMessageSteps>();
    steps->m_Panel = this;
    steps->m_Result = true;
    return steps;
}

// Each message takes two calls. The first shows the text and returns true with a wait as the
// current value; the second, after the wait, hides the window and returns false. m_Step goes 0, 1,
// 2, so later calls do nothing.
bool ItemMessageSteps::MoveNext()
{
    ItemListPanel* panel = dorvan::NullCheck(m_Panel);
    if (m_Step == 0)
    {
        m_Step = 1;
        if (!m_Result)
        {
            panel->ShowDialogWindow();
            dorvan::NullCheck(panel->statusLabel)->set_text(Text(Literals::kTipText));
            m_Current = VornaEngine::WaitForSeconds::New(Literals::kTipSeconds);
            return true;
        }
        const std::string shown = ResultChoice(false);
        // No text means no message: the coroutine ends here before the window is opened, so there
        // is nothing to hide later.
        if (shown.empty())
            return false;
        panel->ShowDialogWindow();
        dorvan::NullCheck(panel->statusLabel)->set_text(Text(shown));
        m_Current = VornaEngine::WaitForSeconds::New(Literals::kResultSeconds);
        return true;
    }
    if (m_Step == 1)
    {
        m_Step = 2;
        m_Current = nullptr;
        panel->HideDialogWindow();
        // Only the tip arms the timer, which makes the result delay count from the moment the tip
        // disappears, not from when it was shown.
        if (!m_Result)
            panel->timerArmed = true;
    }
    return false;
}

void ItemListPanel::AddItem(int32_t kind, dorvan::String* text)
{
    // A pooled row is used first, from the front of the list. It is filled before it is activated,
    // so it never appears with its former content, and it leaves the pool so the next call cannot
    // take it again. Its parent and the grid are left as they are.
    if (rowPool->Count() > 0)
    {
        ItemRow* row = (*rowPool)[0];
        dorvan::NullCheck(row)->Fill(kind, text);
        row->GetGameObject()->SetActive(true);
        rowPool->RemoveAt(0);
        return;
    }
    ItemRow* row = dorvan::Cast<ItemRow>(VornaEngine::Object::Clone(dorvan::NullCheck(rowPrefab)));
    VornaEngine::Transform* parent = dorvan::NullCheck(rowParent);
    // Passing false keeps the clone's local placement instead of its world placement; the scale is
    // then forced to 1 whatever the prototype had.
    row->GetTransform()->SetParent(parent, false);
    row->GetTransform()->SetLocalScale(VornaEngine::Vector3(1.0f, 1.0f, 1.0f));
    row->Fill(kind, text);
    Kiru::UIGrid* grid = parent->GetComponent<Kiru::UIGrid>();
    // A parent without a grid is accepted; otherwise the grid is switched on and asked to arrange
    // its children again, now including the new row.
    if (grid != nullptr)
    {
        grid->SetEnabled(true);
        grid->SetRepositionNow(true);
    }
}

// Same choice as the result message, but with the confirmed flag and the count logged too. When
// there is nothing to show, the caller gets an empty text, not null.
dorvan::String* ItemListPanel::GetResultText()
{
    return Text(ResultChoice(true));
}

// ActionPanel is a plain object without engine start hooks, so the panel's Start calls this. Call
// it once: each further call would add both click handlers again.
void ActionPanel::Init()
{
    ItemListPanel* panel = dorvan::NullCheck(ItemListPanel::Instance);
    window = dorvan::NullCheck(panel->dialogWindow)->GetTransform();
    GameObject* windowObject = window->GetGameObject();
    GameObject* cancel = FindChild(windowObject, Literals::kDialogCancel);
    GameObject* confirm = FindChild(windowObject, Literals::kDialogConfirm);
    cancelButton = cancel->GetComponent<Kiru::UIButton>();
    confirmButton = confirm->GetComponent<Kiru::UIButton>();
    messageLabel = LabelOf(FindChild(windowObject, Literals::kDialogMessage));
    Relay* cancelRelay = Relay::Get(cancel);
    cancelRelay->onClick = dorvan::Combine(cancelRelay->onClick, Relay::GameObjectHandler::Bind<&ActionPanel::OnCancel>(this));
    Relay* confirmRelay = Relay::Get(confirm);
    confirmRelay->onClick = dorvan::Combine(confirmRelay->onClick, Relay::GameObjectHandler::Bind<&ActionPanel::OnConfirm>(this));
}

void ActionPanel::OnCancel(GameObject*)
{
    VornaEngine::Debug::Log(Text(Literals::kCancelLogLine));
    dorvan::NullCheck(ItemListPanel::Instance)->HideDialogWindow();
}

// The flag is set as soon as the request is issued, without waiting for a reply, so the next click
// on the main button already opens the day window.
void ActionPanel::OnConfirm(GameObject*)
{
    VornaEngine::Debug::Log(Text(Literals::kConfirmDialogLogLine));
    GameNet::ServerApi::GetInstance()->Request07();
    dorvan::NullCheck(ConfirmState::Instance)->confirmed = true;
    dorvan::NullCheck(ItemListPanel::Instance)->HideDialogWindow();
}

// Only the first number is shown; the total after it is a constant, and the second argument is
// ignored. Needs Init to have found the label. A first of 3 gives piece 0, 3, piece 1, the
// constant, piece 2.
void ActionPanel::OnReply(int32_t first, int32_t)
{
    dorvan::NullCheck(messageLabel)
        ->set_text(Text(Literals::kDialogPieces[0] + std::to_string(first) + Literals::kDialogPieces[1] +
                        std::to_string(Literals::kDialogShownTotal) + Literals::kDialogPieces[2]));
}

DORVAN_DEFINE_CLASS(ItemListPanel, "", "ItemListPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ItemListPanel::Ctor>();
    c.StaticField("Instance", &ItemListPanel::Instance);
    c.Field("dayCount", &ItemListPanel::dayCount);
    c.Field("resultStarted", &ItemListPanel::resultStarted);
    c.Field("timerArmed", &ItemListPanel::timerArmed);
    c.Field("dialogWindow", &ItemListPanel::dialogWindow);
    c.Field("daysWindow", &ItemListPanel::daysWindow);
    c.Field("windowsRoot", &ItemListPanel::windowsRoot);
    c.Field("taggedBar", &ItemListPanel::taggedBar);
    c.Field("barChild", &ItemListPanel::barChild);
    c.Field("mainButton", &ItemListPanel::mainButton);
    c.Field("mainButtonAnimator", &ItemListPanel::mainButtonAnimator);
    c.Field("statusLabel", &ItemListPanel::statusLabel);
    c.Field("daysCloseButton", &ItemListPanel::daysCloseButton);
    c.Field("daysLabel", &ItemListPanel::daysLabel);
    c.Field("elapsed", &ItemListPanel::elapsed);
    c.Field("resultDelay", &ItemListPanel::resultDelay);
    c.Field("rowPool", &ItemListPanel::rowPool);
    c.Field("rowPrefab", &ItemListPanel::rowPrefab);
    c.Field("rowParent", &ItemListPanel::rowParent);
    c.Method<&ItemListPanel::Awake>("Awake");
    c.Method<&ItemListPanel::Start>("Start");
    c.Method<&ItemListPanel::Update>("Update");
    c.Method<&ItemListPanel::OnMainButton>("OnMainButton");
    c.Method<&ItemListPanel::OnCloseDays>("OnCloseDays");
    c.Method<&ItemListPanel::ShowDialogWindow>("ShowDialogWindow");
    c.Method<&ItemListPanel::HideDialogWindow>("HideDialogWindow");
    c.Method<&ItemListPanel::ShowDaysWindow>("ShowDaysWindow");
    c.Method<&ItemListPanel::HideDaysWindow>("HideDaysWindow");
    c.Method<&ItemListPanel::DisableMainButton>("DisableMainButton");
    c.Method<&ItemListPanel::EnableMainButton>("EnableMainButton");
    c.Method<&ItemListPanel::StartResultMessage>("StartResultMessage");
    c.Method<&ItemListPanel::StartTipMessage>("StartTipMessage");
    // Registered as returning an enumerator, though the C++ method returns a plain object. This
    // name and the next are the ones used to start the coroutines by text, so renaming one means
    // changing its caller too.
    c.MethodReturning<&ItemListPanel::TipMessage, dorvan::IEnumerator>("TipMessage");
    c.MethodReturning<&ItemListPanel::ResultMessage, dorvan::IEnumerator>("ResultMessage");
    c.Method<&ItemListPanel::AddItem>("AddItem");
    c.Method<&ItemListPanel::GetResultText>("GetResultText");
}

DORVAN_DEFINE_CLASS(ItemMessageSteps, "", "ItemMessageSteps", kGameAssemblyName, dorvan::Object)
{
    // The interface and the virtual methods below let the coroutine runner drive the steps through
    // MoveNext and get_Current.
    c.Implements<dorvan::IEnumerator>();
    c.Field("panel", &ItemMessageSteps::m_Panel, dorvan::kFieldPrivate);
    c.Field("result", &ItemMessageSteps::m_Result, dorvan::kFieldPrivate);
    c.Field("step", &ItemMessageSteps::m_Step, dorvan::kFieldPrivate);
    c.Field("current", &ItemMessageSteps::m_Current, dorvan::kFieldPrivate);
    c.Method<&ItemMessageSteps::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ItemMessageSteps::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ItemMessageSteps::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(ActionPanel, "", "ActionPanel", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&ActionPanel::Ctor>();
    c.Field("window", &ActionPanel::window);
    c.Field("cancelButton", &ActionPanel::cancelButton);
    c.Field("confirmButton", &ActionPanel::confirmButton);
    c.Field("messageLabel", &ActionPanel::messageLabel);
    c.Method<&ActionPanel::Init>("Init");
    c.Method<&ActionPanel::OnCancel>("OnCancel");
    c.Method<&ActionPanel::OnConfirm>("OnConfirm");
    c.Method<&ActionPanel::OnReply>("OnReply");
}

DORVAN_DEFINE_CLASS(ConfirmState, "", "ConfirmState", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ConfirmState::Ctor>();
    c.StaticField("Instance", &ConfirmState::Instance);
    c.Field("confirmed", &ConfirmState::confirmed);
    c.Field("resultValue", &ConfirmState::resultValue);
    c.Method<&ConfirmState::Awake>("Awake");
}
}  // namespace FarmGame
