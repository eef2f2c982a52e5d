/*
 * Shows a server-side list page by page. The current page and the page count are kept nowhere but
 * in the text of two labels: the buttons read them, write the new page with SetPage, and Refresh
 * reads the label again to request that page. FillRows then writes a reply into row objects that
 * already exist under rowsRoot, and gives the leading ranks a select button. A click on that
 * button ends in ItemSelectButton::Select, which sends the item's number and records it as the
 * selection.
 */
#include "Scripts/Game/Accounts/PagedListPanel.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/ProfileFormPanel.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

PagedListPanel* PagedListPanel::Instance = nullptr;

namespace
{
// The decimal number a label shows; anything else raises FormatException.
int32_t LabelNumber(Kiru::UILabel* label)
{
    return dorvan::ParseInt32(dorvan::NullCheck(label)->get_text());
}

GameNet::MessageNode* RowField(GameNet::MessageNode* row, const char16_t* key)
{
    // A null or non-table node gives null, so lookups can be chained: a reply without a list, or a
    // list without the entry, ends as null fields and not as an error.
    return row != nullptr && row->IsTable() ? row->Get(std::u16string_view(key)) : nullptr;
}
}  // namespace

void PagedListPanel::Start()
{
    root = FindUnderUiRoot(Literals::kPagedListRoot);
    window = FindUnderUiRoot(Literals::kPagedListWindow);
    title = FindUnderUiRoot(Literals::kPagedListThird);
    previousButton = FindUnderUiRoot(Literals::kPagedListPrevious);
    nextButton = FindUnderUiRoot(Literals::kPagedListNext);
    pageLabel = dorvan::NullCheck(FindUnderUiRoot(Literals::kPagedListPage)->GetComponent<Kiru::UILabel>());
    pageCountLabel = dorvan::NullCheck(FindUnderUiRoot(Literals::kPagedListPageCount)->GetComponent<Kiru::UILabel>());
    rowsRoot = FindUnderUiRoot(Literals::kPagedListRows);
    formButton = FindUnderUiRoot(Literals::kPagedListForm);
    // AddClick adds to the handlers already there, so Start has to run once only; a second run
    // would make one click turn two pages.
    AddClick(previousButton, Click::Bind<&PagedListPanel::PreviousPage>(this));
    AddClick(nextButton, Click::Bind<&PagedListPanel::NextPage>(this));
    AddClick(formButton, Click::Bind<&PagedListPanel::OpenProfileForm>(this));
}

void PagedListPanel::Open()
{
    // The label keeps its text while the panel is hidden, so reopening requests the page last set.
    // It must already hold a number: the FormatException would come before the panel is shown.
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request02(LabelNumber(pageLabel));
    dorvan::NullCheck(root)->SetActive(true);
    ReplayTween(window);
}

void PagedListPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Changes the label only. A request for the new page needs Refresh afterwards.
void PagedListPanel::SetPage(int32_t page)
{
    dorvan::NullCheck(pageLabel)->set_text(dorvan::ToString(page));
}

void PagedListPanel::SetPageCount(int32_t pages)
{
    dorvan::NullCheck(pageCountLabel)->set_text(dorvan::ToString(pages));
}

void PagedListPanel::Refresh()
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request02(LabelNumber(pageLabel));
}

void PagedListPanel::PreviousPage(GameObject*)
{
    const int32_t page = LabelNumber(pageLabel);
    // Page 1 is the first page, so from page 2 the button goes to 1 and from page 1 it does
    // nothing.
    if (page < 2)
        return;
    // The label has to change before Refresh, which takes the page to request from it.
    SetPage(page - 1);
    Refresh();
}

void PagedListPanel::NextPage(GameObject*)
{
    const int32_t page = LabelNumber(pageLabel);
    // On page 3 of 3 nothing is sent; on page 2 of 3 the label becomes 3 and that page is
    // requested. Both labels must hold numbers, or the parse raises.
    if (page >= LabelNumber(pageCountLabel))
        return;
    SetPage(page + 1);
    Refresh();
}

void PagedListPanel::OpenProfileForm(GameObject*)
{
    dorvan::NullCheck(ProfileFormPanel::Instance)->Open();
}

// Fills the fixed rows from the reply, entry i into child i. Rows are neither created nor
// destroyed: the loop stops at kPageRows or at the last child, whichever comes first, and surplus
// entries are ignored.
void PagedListPanel::FillRows(GameNet::MessageNode* reply, int32_t limit)
{
    VornaEngine::Transform* rows = dorvan::NullCheck(rowsRoot)->GetTransform();
    GameNet::MessageNode* list = RowField(reply, u"list");
    // The bound is exclusive: a limit of 49 offers the button to rank 1, 50 to 59 to ranks 1 and
    // 2, and 60 or more to ranks 1 to 3.
    const int32_t rankBelow = limit < 50 ? 2 : (limit < 60 ? 3 : 4);
    for (int32_t i = 0; i < Literals::kPageRows && i < rows->GetChildCount(); ++i)
    {
        GameObject* row = rows->GetChild(i)->GetGameObject();
        // The row is off while its contents change; both branches below switch it on again.
        row->SetActive(false);
        GameNet::MessageNode* entry = list != nullptr && list->IsTable() ? list->GetIndex(i) : nullptr;
        GameNet::MessageNode* id = RowField(entry, u"id");
        GameNet::MessageNode* name = RowField(entry, u"name");
        GameNet::MessageNode* rank = RowField(entry, u"rank");
        GameNet::MessageNode* score = RowField(entry, u"score");
        Kiru::UILabel* labels[3];
        for (int k = 0; k < 3; ++k)
            labels[k] = LabelAt(row, Literals::kRowLabels[k]);
        GameObject* select = FindChild(row, Literals::kRowSelectButton);
        // An entry counts only if all four fields are present with the expected types. One missing
        // or mistyped field blanks the whole row, so a half-filled row is not shown.
        const bool whole = id != nullptr && id->IsInt32() && name != nullptr && name->IsString() && rank != nullptr &&
                           rank->IsInt32() && score != nullptr && score->IsInt32();
        if (whole)
        {
            labels[0]->set_text(dorvan::ToString(rank->AsInteger()));
            labels[1]->set_text(name->AsString());
            labels[2]->set_text(dorvan::ToString(score->AsInteger()));
            row->SetActive(true);
            const bool selectable = rank->AsInteger() < rankBelow;
            select->SetActive(selectable);
            // The number is written only when the button is shown; a hidden button keeps the
            // number from an earlier fill.
            if (selectable)
                dorvan::NullCheck(select->GetComponent<ItemSelectButton>())->itemNumber = id->AsInteger();
        }
        else
        {
            // A row without a usable entry stays visible with empty labels, so a short last page
            // keeps its full number of rows and no text from the page before.
            for (Kiru::UILabel* label : labels)
                label->set_text(dorvan::NewString(u""));
            row->SetActive(true);
            select->SetActive(false);
        }
        // The grid and the scroll view are both optional; without them the rows are filled and
        // left where they are.
        if (auto* layout = rowsRoot->GetComponent<Kiru::UIGrid>())
            layout->Reposition();
        if (auto* scroll = Kiru::KiruTools::FindInParents<Kiru::UIScrollView>(rowsRoot))
            scroll->ResetPosition();
    }
}

void ItemSelectButton::Select()
{
    GameNet::ServerApi::Request05(itemNumber);
    // The statics are set up before selectedId is assigned, so that their first initialisation
    // cannot come after the assignment.
    GameData::EnsureStatics();
    GameData::selectedId = dorvan::ToString(itemNumber);
}

DORVAN_DEFINE_CLASS(PagedListPanel, "", "PagedListPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&PagedListPanel::Ctor>();
    c.StaticField("Instance", &PagedListPanel::Instance);
    c.Field("root", &PagedListPanel::root);
    c.Field("window", &PagedListPanel::window);
    c.Field("title", &PagedListPanel::title);
    c.Field("previousButton", &PagedListPanel::previousButton);
    c.Field("nextButton", &PagedListPanel::nextButton);
    c.Field("pageLabel", &PagedListPanel::pageLabel);
    c.Field("pageCountLabel", &PagedListPanel::pageCountLabel);
    c.Field("rowsRoot", &PagedListPanel::rowsRoot);
    c.Field("formButton", &PagedListPanel::formButton);
    c.Field("count", &PagedListPanel::count);
    c.Method<&PagedListPanel::Awake>("Awake");
    c.Method<&PagedListPanel::Start>("Start");
    c.Method<&PagedListPanel::Open>("Open");
    c.Method<&PagedListPanel::Hide>("Hide");
    c.Method<&PagedListPanel::SetPage>("SetPage");
    c.Method<&PagedListPanel::SetPageCount>("SetPageCount");
    c.Method<&PagedListPanel::Refresh>("Refresh");
    c.Method<&PagedListPanel::PreviousPage>("PreviousPage");
    c.Method<&PagedListPanel::NextPage>("NextPage");
    c.Method<&PagedListPanel::OpenProfileForm>("OpenProfileForm");
}

DORVAN_DEFINE_CLASS(ItemSelectButton, "", "ItemSelectButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ItemSelectButton::Ctor>();
    c.Field("itemNumber", &ItemSelectButton::itemNumber);
    c.Method<&ItemSelectButton::Select>("Select");
    c.Method<&ItemSelectButton::OnClicked>("OnClicked");
}
}  // namespace FarmGame
