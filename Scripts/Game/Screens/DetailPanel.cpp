/*
 * Fills a fixed set of rows from a server reply and lets the player send a request for a row's
 * amount. DetailPanel::Show opens the window and sends its request; FillFromReply later writes
 * each entry into its row and hands the kind and amount text to the row's AmountDialog. That
 * component's Show parses the text and opens a dialog shared by the rows, and confirming sends the
 * kind with the whole amount. The limits have to be added through AddLimit before a reply is
 * filled in, and each Start has to run before its component is shown.
 */
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/DetailPanel.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
AmountDialog* AmountDialog::Instance = nullptr;
// Stays set after the dialog closes: it names the component that showed last, not whether the
// dialog is open.
AmountDialog* AmountDialog::s_Shown = nullptr;
DetailPanel* DetailPanel::Instance = nullptr;

namespace
{
using DetailClick = dorvan::DelegateOf<void(GameObject*)>;
using GameNet::MessageNode;

GameNet::NetManager* DetailNet()
{
    return dorvan::NullCheck(GameNet::NetManager::s_Instance);
}

Kiru::UILabel* DetailLabel(GameObject* row, const char* path)
{
    return dorvan::NullCheck(FindChild(row, path)->GetComponent<Kiru::UILabel>());
}

Kiru::UISpriteWidget* DetailIcon(GameObject* row)
{
    return dorvan::NullCheck(FindChild(row, Literals::kDetailIconPath)->GetComponent<Kiru::UISpriteWidget>());
}

// Raises for a null node as well as for an absent key, so FillFromReply can treat both as a bad
// entry.
MessageNode* DetailField(MessageNode* node, const char* key)
{
    return dorvan::NullCheck(dorvan::NullCheck(node)->Get(dorvan::NewStringUtf8(key)));
}

// The amount with at most one digit after the point; a text ending with the point has no digit to
// show and raises.
dorvan::String* DetailShownAmount(dorvan::String* text)
{
    const int32_t point = dorvan::IndexOf(dorvan::NullCheck(text), u'.');
    if (point < 0)
        return text;
    // For "12." the point is at 2 and the length is 3, so this raises; in FillFromReply the error
    // costs only that row.
    if (point + 1 >= text->Length())
        dorvan::Raise<dorvan::IndexOutOfRangeException>("The amount ends with its decimal point.");
    // For "12.345" the point is at 2, so four characters are kept: "12.3". Further digits are cut
    // off, not rounded.
    return dorvan::Substring(text, 0, point + 2);
}
}  // namespace

void AmountDialog::Start()
{
    dialog = FindUnderUiRoot(Literals::kAmountDialogPath);
    firstButton = FindChild(dialog, Literals::kAmountConfirmPath);
    secondButton = FindChild(dialog, Literals::kAmountCancelPath);
    AddClickHandler(firstButton, DetailClick::Bind<&AmountDialog::OnConfirm>(this));
    AddClickHandler(secondButton, DetailClick::Bind<&AmountDialog::OnCancel>(this));
}

void AmountDialog::Show()
{
    // Only the part before the point counts: "12.5" gives 12 and "0.7" gives 0, which OnConfirm
    // refuses. If the parse raises, s_Shown and the dialog stay as they were.
    dorvan::Array<dorvan::String*>* parts = dorvan::Split(dorvan::NullCheck(amountText), u".");
    amount = dorvan::ParseInt32(parts->Data()[0]);
    s_Shown = this;
    dorvan::NullCheck(dialog)->SetActive(true);
}

void AmountDialog::OnConfirm(GameObject*)
{
    // Every row's dialog component listens to the one shared dialog: the one that showed it answers.
    if (s_Shown != this)
        return;
    // A refusal leaves the dialog open, so the player still has to cancel it.
    if (amount <= 0)
    {
        dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kAmountRefusedText));
        return;
    }
    DetailNet()->Request12(targetId, amount);
    dorvan::NullCheck(dialog)->SetActive(false);
}

void AmountDialog::OnCancel(GameObject*)
{
    if (s_Shown != this)
        return;
    dorvan::NullCheck(dialog)->SetActive(false);
    // With the amount at zero this component cannot send again until Show has parsed the text
    // anew.
    amount = 0;
}

void FixedRequestButton::OnClick()
{
    DetailNet()->Request18();
}

void DetailPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    // Created with the object, not in Start, so limits can be added before the panel's Start has
    // run.
    limits = dorvan::List<int32_t>::New();
}

void DetailPanel::Start()
{
    namespace L = Literals;
    // The lookups below search under root, so it has to be found first.
    root = FindUnderUiRoot(L::kDetailRootPath);
    window = FindChild(root, L::kDetailWindowPath);
    extraObject = FindChild(root, L::kDetailExtraPath);
    closeButton = FindChild(root, L::kDetailCloseButtonPath);
    rowContainer = FindChild(root, L::kDetailRowsPath);
    AddClickHandler(closeButton, DetailClick::Bind<&DetailPanel::Close>(this));
}

void DetailPanel::Show()
{
    ShowWithTween(root, window);
    // Sent after the window is opened: the rows keep their former content until FillFromReply
    // runs, and a missing network manager raises with the panel already up.
    DetailNet()->Request01();
}

void DetailPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

void DetailPanel::Close(GameObject*)
{
    // Opened before this panel is hidden, so if the entry list is missing the error leaves this
    // panel on screen. Hide does not bring the list back.
    dorvan::NullCheck(EntryListPanel::Instance)->Open();
    dorvan::NullCheck(root)->SetActive(false);
}

void DetailPanel::AddLimit(int32_t limit)
{
    limits->Add(limit);
}

void DetailPanel::FillFromReply(MessageNode* reply)
{
    namespace L = Literals;
    if (reply == nullptr)
        return;
    // All limits are copied before a row is touched, so too few of them raise with the rows
    // unchanged.
    int32_t limit[kRows];
    for (int32_t k = 0; k < kRows; ++k)
    {
        if (k >= limits->Count())
            dorvan::Raise<dorvan::ArgumentOutOfRangeException>("The kinds' limits have not arrived.");
        limit[k] = limits->Get(k);
    }
    VornaEngine::Transform* rows = dorvan::NullCheck(rowContainer)->GetTransform();
    MessageNode* list = reply->Get(dorvan::NewStringUtf8(L::kDetailListKey));
    for (int32_t i = 0; i < kRows; ++i)
    {
        currentRow = dorvan::NullCheck(rows->GetChild(i))->GetGameObject();
        // Hidden until its texts and icon are set; an error before the row is switched on again
        // leaves it hidden.
        currentRow->SetActive(false);
        // Caught per row, so a short list, an absent field or a malformed amount does not stop the
        // rows after it. A null list fails in each row and leaves them all hidden.
        try
        {
            MessageNode* holding = dorvan::NullCheck(dorvan::NullCheck(list)->GetIndex(i));
            const int32_t kind = DetailField(holding, L::kKindKey)->AsInteger();
            dorvan::String* text = DetailField(holding, L::kAmountTextKey)->AsString();
            DetailLabel(currentRow, L::kDetailValuePath)->set_text(DetailShownAmount(text));
            // Kinds count from 1 and the arrays from 0: kind 1 takes limit[0] and the first
            // sprite, whichever row it is in. Another kind skips the icon and limit, but its row
            // is still shown with the amount.
            if (kind >= 1 && kind <= kRows)
            {
                DetailIcon(currentRow)->SetSpriteName(dorvan::NewStringUtf8(L::kKindSprites[kind - 1]));
                DetailLabel(currentRow, L::kDetailLimitPath)->set_text(dorvan::ToString(limit[kind - 1]));
            }
            currentRow->SetActive(true);
            auto* dialog = dorvan::NullCheck(FindChild(currentRow, L::kDetailButtonChildPath)->GetComponent<AmountDialog>());
            dialog->targetId = kind;
            // The dialog gets the full text, not the shortened one on the label, and parses it
            // when shown.
            dialog->amountText = text;
        }
        catch (const dorvan::ManagedThrow&)
        {
            // Clears what an earlier reply may have left in the row.
            dorvan::String* empty = dorvan::NewStringUtf8("");
            DetailLabel(currentRow, L::kDetailValuePath)->set_text(empty);
            DetailLabel(currentRow, L::kDetailLimitPath)->set_text(empty);
            DetailIcon(currentRow)->SetSpriteName(empty);
        }
    }
    // Laid out once, after the loop has settled which rows are active; a container without a grid
    // is left as it is.
    if (auto* grid = rowContainer->GetComponent<Kiru::UIGrid>())
        grid->Reposition();
}

DORVAN_DEFINE_CLASS(AmountDialog, "", "AmountDialog", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&AmountDialog::Ctor>();
    c.StaticField("Instance", &AmountDialog::Instance);
    c.StaticField("shown", &AmountDialog::s_Shown, dorvan::kFieldPrivate);
    c.Field("targetId", &AmountDialog::targetId);
    c.Field("amountText", &AmountDialog::amountText);
    c.Field("dialog", &AmountDialog::dialog);
    c.Field("firstButton", &AmountDialog::firstButton);
    c.Field("secondButton", &AmountDialog::secondButton);
    c.Field("amount", &AmountDialog::amount);
    c.Method<&AmountDialog::Awake>("Awake");
    c.Method<&AmountDialog::Start>("Start");
    c.Method<&AmountDialog::Show>("Show");
    c.Method<&AmountDialog::OnConfirm>("OnConfirm");
    c.Method<&AmountDialog::OnCancel>("OnCancel");
}

DORVAN_DEFINE_CLASS(FixedRequestButton, "", "FixedRequestButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&FixedRequestButton::Ctor>();
    c.Method<&FixedRequestButton::Start>("Start");
    c.Method<&FixedRequestButton::Update>("Update");
    c.Method<&FixedRequestButton::OnClick>("OnClick");
}

DORVAN_DEFINE_CLASS(DetailPanel, "", "DetailPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&DetailPanel::Ctor>();
    c.StaticField("Instance", &DetailPanel::Instance);
    c.Field("limits", &DetailPanel::limits);
    c.Field("root", &DetailPanel::root);
    c.Field("window", &DetailPanel::window);
    c.Field("extraObject", &DetailPanel::extraObject);
    c.Field("closeButton", &DetailPanel::closeButton);
    c.Field("rowContainer", &DetailPanel::rowContainer);
    c.Field("currentRow", &DetailPanel::currentRow);
    c.Method<&DetailPanel::Awake>("Awake");
    c.Method<&DetailPanel::Start>("Start");
    c.Method<&DetailPanel::Show>("Show");
    c.Method<&DetailPanel::Hide>("Hide");
    c.Method<&DetailPanel::Close>("Close");
    c.Method<&DetailPanel::FillFromReply>("FillFromReply");
    c.Method<&DetailPanel::AddLimit>("AddLimit");
}
}  // namespace FarmGame
