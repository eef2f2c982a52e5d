/*
 * Shows statistics in two tabs of rows, one page at a time, with totals per column. Open and the
 * page buttons ask NetManager for a page; FillFromReply takes the reply, sets the page count and
 * turns each entry into one row per tab. On the way FillTab stores each accepted amount twice, as
 * text for the row and as a number in its column's list, and Rebuild sums those lists into the
 * total labels. Both tabs share currentPage and pageCount. Start must run before Open, because it
 * finds the objects that Open switches.
 */
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Farm/ListRows.h"
#include "Scripts/Game/Screens/EntryListPanel.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
// Null until Awake stores the panel here; the Awake of another panel would replace it.
EntryListPanel* EntryListPanel::Instance = nullptr;

namespace
{
using EntryClick = dorvan::DelegateOf<void(GameObject*)>;
using GameNet::MessageNode;
using FloatLists = dorvan::Array<dorvan::List<float>*>;

// Gives each column a list of its own. Open, FillTab and ShowTotals use the slots without a null
// check, so none may stay empty.
FloatLists* EntryNewLists()
{
    auto* lists = dorvan::NewArrayOf<dorvan::List<float>*>(EntryListPanel::kColumns);
    for (int32_t k = 0; k < EntryListPanel::kColumns; ++k)
        lists->Data()[k] = dorvan::List<float>::New();
    return lists;
}

// Has one slot more than there are columns: slot 0 is for the name and slots 1 to 7 for the
// values. A value the reply leaves out keeps the zero text.
dorvan::Array<dorvan::String*>* EntryZeroTexts()
{
    auto* texts = dorvan::NewArrayOf<dorvan::String*>(EntryListPanel::kColumns + 1);
    for (int32_t k = 0; k <= EntryListPanel::kColumns; ++k)
        texts->Data()[k] = dorvan::NewStringUtf8(Literals::kZeroText);
    return texts;
}

void EntryShowMessage(const char* text)
{
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text));
}

void EntryRequestPage(int32_t page)
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request09(page);
}

// Reads the count once and then walks upwards, which relies on Destroy leaving a child in its
// place until the loop is over. If children left the list at once, the later indices would shift
// and rows would be skipped.
void EntryDestroyChildren(VornaEngine::Transform* list)
{
    const int32_t count = dorvan::NullCheck(list)->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        VornaEngine::Object::Destroy(list->GetChild(i)->GetGameObject());
}

// For fields a reply must have: both the node and the value found under the key are null-checked.
// FillFromReply reads the entries list without this helper, because that one may be absent.
MessageNode* EntryField(MessageNode* node, const char* key)
{
    return dorvan::NullCheck(dorvan::NullCheck(node)->Get(dorvan::NewStringUtf8(key)));
}
}  // namespace

// Prepares what the first reply needs: pageSize must be set before SetPageCount divides by it, and
// the text, value and total arrays must exist before FillTab and ShowTotals index them.
void EntryListPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    pageSize = Literals::kEntryPageSize;
    currentPage = 1;
    rowTextsA = EntryZeroTexts();
    rowTextsB = EntryZeroTexts();
    valuesA = EntryNewLists();
    valuesB = EntryNewLists();
    totalsA = dorvan::NewArrayOf<float>(kColumns);
    totalsB = dorvan::NewArrayOf<float>(kColumns);
}

void EntryListPanel::Start()
{
    namespace L = Literals;
    root = FindUnderUiRoot(L::kEntryListRootPath);
    tabAContent = FindChild(root, L::kEntryTabA);
    tabBContent = FindChild(root, L::kEntryTabB);
    closeButton = FindChild(root, L::kEntryCloseButton);
    previousButtonA = FindChild(root, L::kEntryPreviousA);
    nextButtonA = FindChild(root, L::kEntryNextA);
    previousButtonB = FindChild(root, L::kEntryPreviousB);
    nextButtonB = FindChild(root, L::kEntryNextB);
    AddClickHandler(closeButton, EntryClick::Bind<&EntryListPanel::Close>(this));
    AddClickHandler(FindChild(root, L::kEntryTabButtonA), EntryClick::Bind<&EntryListPanel::OnTabA>(this));
    AddClickHandler(FindChild(root, L::kEntryTabButtonB), EntryClick::Bind<&EntryListPanel::OnTabB>(this));
    // The buttons of both tabs share the same two handlers, since a page holds the rows of both
    // tabs and there is one currentPage for them.
    AddClickHandler(previousButtonA, EntryClick::Bind<&EntryListPanel::PreviousPage>(this));
    AddClickHandler(nextButtonA, EntryClick::Bind<&EntryListPanel::NextPage>(this));
    AddClickHandler(previousButtonB, EntryClick::Bind<&EntryListPanel::PreviousPage>(this));
    AddClickHandler(nextButtonB, EntryClick::Bind<&EntryListPanel::NextPage>(this));
}

// Starts afresh at page 1 on tab A, whichever page and tab were showing when the panel was closed.
void EntryListPanel::Open()
{
    ClearListA();
    ClearListB();
    dorvan::NullCheck(root)->SetActive(true);
    // The page buttons count from the page shown: opening shows page 1.
    currentPage = 1;
    EntryRequestPage(1);
    ShowTabA();
    for (int32_t k = 0; k < kColumns; ++k)
    {
        // Empties the columns so that amounts from an earlier opening don't count in the new
        // totals. The reply has to be filled in after Open returns: values added before this loop
        // would be lost.
        valuesA->Data()[k]->Clear();
        valuesB->Data()[k]->Clear();
    }
}

// Removes the rows and hides the panel, but leaves the column values and currentPage alone; Open
// resets those.
void EntryListPanel::Close(GameObject*)
{
    ClearListA();
    ClearListB();
    dorvan::NullCheck(root)->SetActive(false);
    dorvan::NullCheck(tabBContent)->SetActive(false);
}

// Switches the page buttons together with the content, so that just one tab's pair is active.
void EntryListPanel::ShowTabA()
{
    dorvan::NullCheck(tabAContent)->SetActive(true);
    dorvan::NullCheck(previousButtonA)->SetActive(true);
    dorvan::NullCheck(nextButtonA)->SetActive(true);
    dorvan::NullCheck(tabBContent)->SetActive(false);
    dorvan::NullCheck(previousButtonB)->SetActive(false);
    dorvan::NullCheck(nextButtonB)->SetActive(false);
}

void EntryListPanel::ShowTabB()
{
    dorvan::NullCheck(tabAContent)->SetActive(false);
    dorvan::NullCheck(previousButtonA)->SetActive(false);
    dorvan::NullCheck(nextButtonA)->SetActive(false);
    dorvan::NullCheck(tabBContent)->SetActive(true);
    dorvan::NullCheck(previousButtonB)->SetActive(true);
    dorvan::NullCheck(nextButtonB)->SetActive(true);
}

// Moves back first and tests the page it came from. From page 3, currentPage becomes 2 and page 2
// is requested; from page 1 it drops to 0, is put back to 1, and the first-page message shows
// without a request.
void EntryListPanel::PreviousPage(GameObject*)
{
    const int32_t before = currentPage;
    --currentPage;
    if (before > 1)
    {
        ClearListA();
        EntryRequestPage(currentPage);
    }
    else
    {
        currentPage = 1;
        EntryShowMessage(Literals::kFirstPageText);
    }
}

// The mirror of PreviousPage, with pageCount as the limit. With 5 pages, page 4 leads to a request
// for page 5; from page 5 the counter reaches 6, returns to 5, and the last-page message shows.
// The limit comes from the latest reply.
void EntryListPanel::NextPage(GameObject*)
{
    const int32_t before = currentPage;
    ++currentPage;
    if (before < pageCount)
    {
        ClearListA();
        EntryRequestPage(currentPage);
    }
    else
    {
        currentPage = pageCount;
        EntryShowMessage(Literals::kLastPageText);
    }
}

// Rounds up, so a partly filled last page counts as a page. With a page size of 10, 20 entries
// make 2 pages and 23 make 3; a total of 0 gives 0 pages. The page size must not be zero.
void EntryListPanel::SetPageCount(int32_t total)
{
    pageCount = total / pageSize + (total % pageSize > 0 ? 1 : 0);
}

// The row type follows from the prototype passed in, so AddEntry and AddEntryAlt share this code.
// The template is defined in this source file, and only code here can instantiate it.
template<class Row>
Row* EntryListPanel::AddRow(Row* prefab, VornaEngine::Transform* list)
{
    Row* row = dorvan::Cast<Row>(VornaEngine::Object::Clone(dorvan::NullCheck(prefab)));
    VornaEngine::Transform* transform = dorvan::NullCheck(row)->GetTransform();
    transform->SetParent(dorvan::NullCheck(list), true);
    // Comes after SetParent, because a local scale is measured against the parent and the move
    // could change it.
    transform->SetLocalScale(VornaEngine::Vector3{1.0f, 1.0f, 1.0f});
    // The prototype may be kept hidden in the scene; its rows are shown.
    row->GetGameObject()->SetActive(true);
    return row;
}

// Also switches the grid on, so one that was disabled is enabled again; a list without a grid
// stays as it is. The list isn't null-checked here because both callers go through AddRow first,
// which does so.
void EntryListPanel::ArrangeList(VornaEngine::Transform* list)
{
    if (auto* grid = list->GetGameObject()->GetComponent<Kiru::UIGrid>())
    {
        grid->SetEnabled(true);
        grid->SetRepositionNow(true);
    }
}

// Each added row asks the grid for a new layout, so a caller adding several rows needs no closing
// step.
void EntryListPanel::AddEntry(dorvan::String* name, dorvan::String* value1, dorvan::String* value2,
                              dorvan::String* value3, dorvan::String* value4, dorvan::String* value5,
                              dorvan::String* value6, dorvan::String* value7)
{
    EntryRow* row = AddRow(rowPrefabA, listA);
    row->Fill(name, value1, value2, value3, value4, value5, value6, value7);
    ArrangeList(listA);
}

// The same steps for tab B, whose rows have their own type, prototype and list.
void EntryListPanel::AddEntryAlt(dorvan::String* name, dorvan::String* value1, dorvan::String* value2,
                                 dorvan::String* value3, dorvan::String* value4, dorvan::String* value5,
                                 dorvan::String* value6, dorvan::String* value7)
{
    EntryRowAlt* row = AddRow(rowPrefabB, listB);
    row->Fill(name, value1, value2, value3, value4, value5, value6, value7);
    ArrangeList(listB);
}

void EntryListPanel::ShowTotals(FloatLists* values, dorvan::Array<float>* totals, Kiru::UILabel* title,
                                dorvan::Array<Kiru::UILabel*>* labels)
{
    for (int32_t k = 0; k < kColumns; ++k)
    {
        dorvan::List<float>* column = values->Data()[k];
        for (int32_t i = 0; i < column->Count(); ++i)
            totals->Data()[k] += column->Get(i);
    }
    dorvan::NullCheck(title)->set_text(dorvan::NewStringUtf8(Literals::kEntryTotalsTitle));
    for (int32_t k = 0; k < kColumns; ++k)
        dorvan::NullCheck(dorvan::NullCheck(labels)->Data()[k])->set_text(dorvan::ToString(totals->Data()[k]));
    // Back to zero for the next call: the lists keep their values and are summed in full each
    // time, so a sum left here would be counted twice.
    for (int32_t k = 0; k < kColumns; ++k)
        totals->Data()[k] = 0.0f;
}

// Sums and shows both tabs whichever is visible, so switching tabs needs no new calculation.
void EntryListPanel::Rebuild()
{
    ShowTotals(valuesA, totalsA, totalTitleA, totalLabelsA);
    ShowTotals(valuesB, totalsB, totalTitleB, totalLabelsB);
}

void EntryListPanel::ClearListA()
{
    EntryDestroyChildren(listA);
}

void EntryListPanel::ClearListB()
{
    EntryDestroyChildren(listB);
}

// Spreads one entry's amounts over the columns. The kind, 1 to 7, picks the column, so the order
// of the elements doesn't matter. If a kind comes twice, the row shows the later amount while the
// totals count both.
void EntryListPanel::FillTab(MessageNode* list, dorvan::Array<dorvan::String*>* texts, FloatLists* values)
{
    const int32_t count = dorvan::NullCheck(list)->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        MessageNode* element = dorvan::NullCheck(list->GetIndex(i));
        const int32_t kind = EntryField(element, Literals::kStatsKindKey)->AsInteger();
        dorvan::String* amount = EntryField(element, Literals::kStatsValueKey)->AsString();
        const int32_t point = dorvan::IndexOf(dorvan::NullCheck(amount), u'.');
        // An amount without a point or a kind outside the columns is passed over: the row keeps
        // its zero text there and the totals gain nothing. The range test also guards the two
        // array accesses below.
        if (point < 0 || kind < 1 || kind > kColumns)
            continue;
        // The amount cut to one digit after the point.
        const int32_t length = std::min<int32_t>(amount->Length(), point + 2);
        // Cuts without rounding: "12.39" has its point at index 2, so 4 characters stay and give
        // "12.3". For "5." the text's own length of 2 is the limit, which keeps the cut inside the
        // string.
        dorvan::String* cut = dorvan::Substring(amount, 0, length);
        // The texts are indexed by kind, since slot 0 holds the name, but the value lists start at
        // 0: kind 3 goes to text slot 3 and list 2.
        texts->Data()[kind] = cut;
        // Parses the cut text, not the full amount, so the totals add up exactly the figures the
        // rows show.
        values->Data()[kind - 1]->Add(static_cast<float>(dorvan::ParseDouble(cut)));
    }
}

// Appends rows without removing those already there; clearing the lists is left to Open and the
// page buttons. The page count is set first, so it is updated even when the reply has no entries.
void EntryListPanel::FillFromReply(MessageNode* reply)
{
    namespace L = Literals;
    SetPageCount(EntryField(reply, L::RecordReply::kTotalKey)->AsInteger());
    MessageNode* entries = reply->Get(dorvan::NewStringUtf8(L::kStatsListKey));
    const int32_t count = entries != nullptr ? entries->Count() : 0;
    if (count == 0)
    {
        // With no entries the totals are still refreshed, so the title and labels match the
        // current column values.
        Rebuild();
        return;
    }
    for (int32_t i = count - 1; i >= 0; --i)
    {
        MessageNode* entry = dorvan::NullCheck(entries->GetIndex(i));
        dorvan::String* name = EntryField(entry, L::kStatsNameKey)->AsString();
        rowTextsA->Data()[0] = name;
        FillTab(EntryField(entry, L::kStatsTabAKey), rowTextsA, valuesA);
        dorvan::String** a = rowTextsA->Data();
        AddEntry(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        // A fresh set of zero texts for the next entry. Without it, a kind missing there would
        // show the amount of the entry before.
        rowTextsA = EntryZeroTexts();
        rowTextsB->Data()[0] = name;
        FillTab(EntryField(entry, L::kStatsTabBKey), rowTextsB, valuesB);
        dorvan::String** b = rowTextsB->Data();
        AddEntryAlt(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        rowTextsB = EntryZeroTexts();
    }
    Rebuild();
}

// Registers the members by name. FillFromReply and the private helpers are not in the list, so
// they can be reached from C++ only.
DORVAN_DEFINE_CLASS(EntryListPanel, "", "EntryListPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&EntryListPanel::Ctor>();
    c.StaticField("Instance", &EntryListPanel::Instance);
    c.Field("root", &EntryListPanel::root);
    c.Field("tabAContent", &EntryListPanel::tabAContent);
    c.Field("tabBContent", &EntryListPanel::tabBContent);
    c.Field("closeButton", &EntryListPanel::closeButton);
    c.Field("rowPrefabA", &EntryListPanel::rowPrefabA);
    c.Field("listA", &EntryListPanel::listA);
    c.Field("rowPrefabB", &EntryListPanel::rowPrefabB);
    c.Field("listB", &EntryListPanel::listB);
    c.Field("rowTextsA", &EntryListPanel::rowTextsA);
    c.Field("rowTextsB", &EntryListPanel::rowTextsB);
    c.Field("previousButtonA", &EntryListPanel::previousButtonA);
    c.Field("nextButtonA", &EntryListPanel::nextButtonA);
    c.Field("previousButtonB", &EntryListPanel::previousButtonB);
    c.Field("nextButtonB", &EntryListPanel::nextButtonB);
    c.Field("valuesA", &EntryListPanel::valuesA);
    c.Field("totalsA", &EntryListPanel::totalsA);
    c.Field("valuesB", &EntryListPanel::valuesB);
    c.Field("totalsB", &EntryListPanel::totalsB);
    c.Field("totalTitleA", &EntryListPanel::totalTitleA);
    c.Field("totalLabelsA", &EntryListPanel::totalLabelsA);
    c.Field("totalTitleB", &EntryListPanel::totalTitleB);
    c.Field("totalLabelsB", &EntryListPanel::totalLabelsB);
    c.Field("pageSize", &EntryListPanel::pageSize);
    c.Field("currentPage", &EntryListPanel::currentPage);
    c.Field("pageCount", &EntryListPanel::pageCount);
    c.Method<&EntryListPanel::Awake>("Awake");
    c.Method<&EntryListPanel::Start>("Start");
    c.Method<&EntryListPanel::Open>("Open");
    c.Method<&EntryListPanel::Close>("Close");
    c.Method<&EntryListPanel::ShowTabA>("ShowTabA");
    c.Method<&EntryListPanel::ShowTabB>("ShowTabB");
    c.Method<&EntryListPanel::OnTabA>("OnTabA");
    c.Method<&EntryListPanel::OnTabB>("OnTabB");
    c.Method<&EntryListPanel::PreviousPage>("PreviousPage");
    c.Method<&EntryListPanel::NextPage>("NextPage");
    c.Method<&EntryListPanel::SetPageCount>("SetPageCount");
    c.Method<&EntryListPanel::AddEntry>("AddEntry");
    c.Method<&EntryListPanel::AddEntryAlt>("AddEntryAlt");
    c.Method<&EntryListPanel::Rebuild>("Rebuild");
    c.Method<&EntryListPanel::ClearListA>("ClearListA");
    c.Method<&EntryListPanel::ClearListB>("ClearListB");
}
}  // namespace FarmGame
