/*
 * Runs a transfer form in three steps: search for an account, check the amount, confirm with a
 * password. The search reply fills the result labels, and the account label doubles as state,
 * because the later steps read the receiver back from it. CheckAmount opens the confirm dialog
 * when AmountPasses agrees, and ConfirmTransfer then compares the password and sends the request.
 * Start has to run first, since the other methods use the parts it finds.
 */
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/TransferPanel.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
InputFormPanel* InputFormPanel::Instance = nullptr;

namespace
{
using TransferClick = dorvan::DelegateOf<void(GameObject*)>;
using GameNet::MessageNode;

Kiru::UILabel* TransferLabel(GameObject* root, const char* path)
{
    return dorvan::NullCheck(FindChild(root, path)->GetComponent<Kiru::UILabel>());
}

Kiru::UIInput* TransferInput(GameObject* root, const char* path)
{
    return dorvan::NullCheck(FindChild(root, path)->GetComponent<Kiru::UIInput>());
}

void TransferMessage(const char* text)
{
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text));
}

// The NullChecks stop on a null reply or a null node for the key, so callers get text only from a
// field that is there.
dorvan::String* TransferReplyText(MessageNode* reply, const char* key)
{
    MessageNode* field = dorvan::NullCheck(reply)->Get(dorvan::NewStringUtf8(key));
    return dorvan::NullCheck(field)->AsString();
}

bool TransferIsZero(dorvan::String* text)
{
    return dorvan::StringEquals(text, dorvan::NewStringUtf8(Literals::kZeroText));
}

// The hub hooks are function pointers that may be unset; an unset one yields null, and callers
// must allow for that.
dorvan::String* TransferStored(dorvan::String* (*hook)())
{
    return hook != nullptr ? hook() : nullptr;
}
}  // namespace

void InputFormPanel::Start()
{
    namespace L = Literals;
    root = FindUnderUiRoot(L::kTransferRootPath);
    window = FindChild(root, L::kTransferWindowPath);
    searchInput = TransferInput(root, L::kSearchInputPath);
    searchButton = FindChild(root, L::kSearchButtonPath);
    resultNameLabel = TransferLabel(root, L::kResultNamePath);
    resultAccountLabel = TransferLabel(root, L::kResultAccountPath);
    resultLine3Label = TransferLabel(root, L::kResultLine3Path);
    resultLine4Label = TransferLabel(root, L::kResultLine4Path);
    resultExtraLabel = TransferLabel(root, L::kResultExtraPath);
    amountInput = TransferInput(root, L::kAmountInputPath);
    transferButton = FindChild(root, L::kTransferButtonChildPath);
    confirmDialog = FindChild(root, L::kConfirmDialogPath);
    passwordInput = TransferInput(root, L::kConfirmPasswordPath);
    confirmButton = FindChild(root, L::kConfirmButtonPath);
    // This handler is bound by name, so the string must match the name OnSearchChanged is
    // registered under below; renaming one alone would break the link.
    Kiru::EventDelegate::Add(searchInput->onChange,
                             Kiru::EventDelegate::New(this, dorvan::NewStringUtf8("OnSearchChanged")));
    AddClickHandler(searchButton, TransferClick::Bind<&InputFormPanel::Search>(this));
    AddClickHandler(transferButton, TransferClick::Bind<&InputFormPanel::CheckAmount>(this));
    AddClickHandler(confirmButton, TransferClick::Bind<&InputFormPanel::ConfirmTransfer>(this));
}

// Clears the found account but not the amount or the search text, so a reopened form needs a new
// search before a transfer can pass.
void InputFormPanel::Show()
{
    ShowWithTween(root, window);
    ClearResult();
}

void InputFormPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Editing the search text drops the account found for the old text. With the account label empty,
// both AmountPasses and ConfirmTransfer refuse to go on.
void InputFormPanel::OnSearchChanged()
{
    ClearResult();
}

void InputFormPanel::ClearResult()
{
    dorvan::String* empty = dorvan::NewStringUtf8("");
    for (Kiru::UILabel* label : {resultNameLabel, resultAccountLabel, resultLine3Label, resultLine4Label, resultExtraLabel})
        dorvan::NullCheck(label)->set_text(empty);
}

// Sends the search text as typed and does not wait; the labels are filled later, when
// FillFromReply gets the answer.
void InputFormPanel::Search(GameObject*)
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)
        ->Request10(dorvan::ToUtf8(dorvan::NullCheck(searchInput)->GetValue()));
}

// An empty account means nothing was found, and the user's own account is refused as a receiver.
// Both cases return before any label is written.
void InputFormPanel::FillFromReply(MessageNode* reply)
{
    namespace L = Literals;
    dorvan::String* account = TransferReplyText(reply, L::SearchReply::kAccountKey);
    if (dorvan::IsNullOrEmpty(account))
    {
        TransferMessage(L::kAccountNotFoundText);
        return;
    }
    if (dorvan::StringEquals(account, TransferStored(HubHooks::storedAccount)))
    {
        TransferMessage(L::kOwnAccountText);
        return;
    }
    resultNameLabel->set_text(TransferReplyText(reply, L::SearchReply::kNameKey));
    // This text is later sent as the receiver, so the label has to hold the bare account with no
    // caption or formatting added.
    resultAccountLabel->set_text(account);
    resultLine3Label->set_text(TransferReplyText(reply, L::SearchReply::kLine3Key));
    resultLine4Label->set_text(TransferReplyText(reply, L::SearchReply::kLine4Key));
    resultExtraLabel->set_text(TransferReplyText(reply, L::SearchReply::kSearchExtraKey));
}

// Rounds the amount towards zero to a multiple of the transfer unit and writes it back to the
// field. If the unit were 100, 1250 would become 1200, -1250 would become -1200 and 99 would
// become 0. An empty field counts as zero.
void InputFormPanel::TruncateAmount()
{
    if (dorvan::IsNullOrEmpty(amountInput->GetValue()))
        amountInput->SetValue(dorvan::NewStringUtf8(Literals::kZeroText));
    int32_t value = dorvan::ParseInt32(amountInput->GetValue());
    value = value / Literals::kTransferUnit * Literals::kTransferUnit;
    amountInput->SetValue(dorvan::ToString(value));
}

// Stops at the first failed check and shows its message, so the user sees one reason at a time.
// TruncateAmount goes first because it rewrites the field that the later checks read; an amount
// smaller than one unit therefore ends as a missing amount.
bool InputFormPanel::AmountPasses()
{
    // An amount that is no whole number ends the check with the format error.
    TruncateAmount();
    const int32_t amount = dorvan::ParseInt32(amountInput->GetValue());
    if (TransferIsZero(amountInput->GetValue()))
    {
        TransferMessage(Literals::kAmountMissingText);
        return false;
    }
    // One below zero would ask the receiver for the amount instead of giving it.
    if (amount < 0)
    {
        TransferMessage(Literals::kAmountNegativeText);
        return false;
    }
    if (dorvan::IsNullOrEmpty(resultAccountLabel->get_text()))
    {
        TransferMessage(Literals::kSearchFirstText);
        return false;
    }
    const float balance = dorvan::NullCheck(NoticePanel::Instance)->balance;
    // An amount equal to the balance passes; the balance is the one NoticePanel holds at this
    // moment.
    if (static_cast<float>(amount) > balance)
    {
        VornaEngine::Debug::Log(dorvan::ToString(amount));
        VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kBalanceLogPrefix), dorvan::ToString(balance)));
        TransferMessage(Literals::kBalanceTooLowText);
        return false;
    }
    return true;
}

void InputFormPanel::CheckAmount(GameObject*)
{
    if (AmountPasses())
        dorvan::NullCheck(confirmDialog)->SetActive(true);
}

// Repeats the zero and account checks because the fields can change while the dialog is open; an
// edited search text, for example, empties the account label.
void InputFormPanel::ConfirmTransfer(GameObject*)
{
    namespace L = Literals;
    if (TransferIsZero(amountInput->GetValue()) || dorvan::IsNullOrEmpty(resultAccountLabel->get_text()))
    {
        TransferMessage(L::kNothingToConfirmText);
        return;
    }
    // The amount goes as the field holds it now: the check ran when the transfer was asked for.
    dorvan::String* account = resultAccountLabel->get_text();
    const int32_t amount = dorvan::ParseInt32(amountInput->GetValue());
    dorvan::String* typed = passwordInput->GetValue();
    dorvan::String* stored = TransferStored(HubHooks::storedPassword);
    // With no stored password, whatever was typed counts as wrong. A wrong password leaves the
    // dialog open for another try, while a match sends the request and closes it.
    if (stored != nullptr && dorvan::StringEquals(typed, stored))
    {
        TransferMessage(L::kTransferSentText);
        dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request11(dorvan::ToUtf8(account), amount);
        confirmDialog->SetActive(false);
    }
    else
        TransferMessage(L::kWrongPasswordText);
    // Empties the password after a match and after a mismatch, so each try needs it typed again;
    // the early return above leaves the field as it is.
    passwordInput->SetValue(dorvan::NewStringUtf8(""));
}

// AmountPasses is not registered, as CheckAmount calls it directly. OnSearchChanged must stay
// registered for the binding by name in Start.
DORVAN_DEFINE_CLASS(InputFormPanel, "", "InputFormPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&InputFormPanel::Ctor>();
    c.StaticField("Instance", &InputFormPanel::Instance);
    c.Field("root", &InputFormPanel::root);
    c.Field("window", &InputFormPanel::window);
    c.Field("searchInput", &InputFormPanel::searchInput);
    c.Field("searchButton", &InputFormPanel::searchButton);
    c.Field("resultNameLabel", &InputFormPanel::resultNameLabel);
    c.Field("resultAccountLabel", &InputFormPanel::resultAccountLabel);
    c.Field("resultLine3Label", &InputFormPanel::resultLine3Label);
    c.Field("resultLine4Label", &InputFormPanel::resultLine4Label);
    c.Field("resultExtraLabel", &InputFormPanel::resultExtraLabel);
    c.Field("amountInput", &InputFormPanel::amountInput);
    c.Field("transferButton", &InputFormPanel::transferButton);
    c.Field("confirmDialog", &InputFormPanel::confirmDialog);
    c.Field("passwordInput", &InputFormPanel::passwordInput);
    c.Field("confirmButton", &InputFormPanel::confirmButton);
    c.Method<&InputFormPanel::Awake>("Awake");
    c.Method<&InputFormPanel::Start>("Start");
    c.Method<&InputFormPanel::Show>("Show");
    c.Method<&InputFormPanel::Hide>("Hide");
    c.Method<&InputFormPanel::OnSearchChanged>("OnSearchChanged");
    c.Method<&InputFormPanel::ClearResult>("ClearResult");
    c.Method<&InputFormPanel::Search>("Search");
    c.Method<&InputFormPanel::FillFromReply>("FillFromReply");
    c.Method<&InputFormPanel::CheckAmount>("CheckAmount");
    c.Method<&InputFormPanel::ConfirmTransfer>("ConfirmTransfer");
    c.Method<&InputFormPanel::TruncateAmount>("TruncateAmount");
}
}  // namespace FarmGame
