/*
 * Shows a list of records one page at a time and keeps the hub's badge in step with it. Page
 * clicks change the number in pageLabel and ask the network manager for that page with Request08.
 * A reply handed to FillList is put in order, sets hasNew and goes on to ShowEntries, which fills
 * a fixed set of row objects. Update copies hasNew to the badge, and a click on a row's icon sends
 * that row's recordId with Request14. Start must run before paging or filling, as it finds the
 * labels and the row container.
 */
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/RecordPanel.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
RecordPanel* RecordPanel::Instance = nullptr;

namespace
{
using RecordClick = dorvan::DelegateOf<void(GameObject*)>;
using GameNet::MessageNode;

Kiru::UILabel* RecordLabel(GameObject* parent, const char* path)
{
    return dorvan::NullCheck(FindChild(parent, path)->GetComponent<Kiru::UILabel>());
}

// Raises when the node itself is null and also when Get gives null for the key, so callers can use
// the result without a check of their own.
MessageNode* RecordField(MessageNode* node, const char* key)
{
    return dorvan::NullCheck(dorvan::NullCheck(node)->Get(dorvan::NewStringUtf8(key)));
}

int32_t RecordInt(MessageNode* node, const char* key)
{
    return RecordField(node, key)->AsInteger();
}

dorvan::String* RecordText(MessageNode* node, const char* key)
{
    MessageNode* field = RecordField(node, key);
    // A field of another kind is refused instead of converted. When FillList is the caller, its
    // catch logs the message and the filling stops there.
    if (!field->IsString())
        dorvan::Raise<dorvan::InvalidCastException>("The record field is not a text.");
    return field->AsString();
}

void RecordRowText(GameObject* row, const char* path, dorvan::String* text)
{
    RecordLabel(row, path)->set_text(text);
}

GameNet::NetManager* RecordNet()
{
    return dorvan::NullCheck(GameNet::NetManager::s_Instance);
}
}  // namespace

void RecordEntryButton::OnClicked()
{
    // ShowEntries disables the button of a row without a record but leaves its old recordId in
    // place; this check keeps that stale id from being sent.
    if (!GetEnabled())
        return;
    VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kRecordClickLogPrefix), dorvan::ToString(recordId)));
    RecordNet()->Request14(recordId);
}

void RecordPanel::Start()
{
    namespace L = Literals;
    // The root comes first because the other parts are looked up below it. A part that is not
    // found raises and ends Start, so the two click handlers at the end are attached only when the
    // whole panel was found.
    root = FindUnderUiRoot(L::kRecordRootPath);
    window = FindChild(root, L::kRecordWindowPath);
    previousButton = FindChild(root, L::kPreviousButtonPath);
    nextButton = FindChild(root, L::kNextButtonPath);
    pageLabel = RecordLabel(root, L::kPageLabelPath);
    pageCountLabel = RecordLabel(root, L::kPageCountLabelPath);
    rowContainer = FindChild(root, L::kRowContainerPath);
    AddClickHandler(previousButton, RecordClick::Bind<&RecordPanel::PreviousPage>(this));
    AddClickHandler(nextButton, RecordClick::Bind<&RecordPanel::NextPage>(this));
}

void RecordPanel::Update()
{
    // The hub or its badge may be absent, and then there is nothing to switch. The badge follows
    // the last FillList, and SetActive is called only when the badge differs from hasNew, not on
    // each frame.
    NoticePanel* hub = NoticePanel::Instance;
    GameObject* badge = hub != nullptr ? hub->badge : nullptr;
    if (badge == nullptr)
        return;
    if (hasNew && !badge->GetActiveSelf())
        badge->SetActive(true);
    else if (!hasNew && badge->GetActiveSelf())
        badge->SetActive(false);
}

void RecordPanel::Show()
{
    ShowWithTween(root, window);
}

void RecordPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// The label's text is the only place the current page is kept. It is changed before the request
// goes out, so a second quick click counts from the new page: from 5, two clicks request 4 and
// then 3.
void RecordPanel::PreviousPage(GameObject*)
{
    const int32_t page = dorvan::ParseInt32(dorvan::NullCheck(pageLabel)->get_text());
    // The count is not used for going back, but reading it means a missing count label stops the
    // click before the page changes.
    dorvan::ParseInt32(dorvan::NullCheck(pageCountLabel)->get_text());
    if (page < 2)
        return;
    SetPage(page - 1);
    RecordNet()->Request08(page - 1);
}

void RecordPanel::NextPage(GameObject*)
{
    const int32_t page = dorvan::ParseInt32(dorvan::NullCheck(pageLabel)->get_text());
    const int32_t count = dorvan::ParseInt32(dorvan::NullCheck(pageCountLabel)->get_text());
    // On page 3 of 3 nothing is sent; on page 2 of 3 the label becomes 3 and page 3 is requested.
    // A count of 0 also stops here for page 1.
    if (page >= count)
        return;
    SetPage(page + 1);
    RecordNet()->Request08(page + 1);
}

// Requests the page number now in the label and leaves the label as it is.
void RecordPanel::SendEnteredNumber()
{
    RecordNet()->Request08(dorvan::ParseInt32(dorvan::NullCheck(pageLabel)->get_text()));
}

void RecordPanel::SetCount(int32_t count)
{
    dorvan::NullCheck(pageCountLabel)->set_text(dorvan::ToString(count));
}

void RecordPanel::SetPage(int32_t page)
{
    dorvan::NullCheck(pageLabel)->set_text(dorvan::ToString(page));
}

// Turns a reply into rows. The try also covers ShowEntries, so an exception raised while filling a
// row is logged here and does not reach the caller.
void RecordPanel::FillList(MessageNode* reply)
{
    try
    {
        auto* records = dorvan::List<MessageNode*>::New();
        // Cleared before the reply is read, so an empty reply turns the badge off at the next
        // Update.
        hasNew = false;
        if (RecordInt(reply, Literals::RecordReply::kTotalKey) == 0)
        {
            VornaEngine::Transform* rows = dorvan::NullCheck(rowContainer)->GetTransform();
            // The container must have at least kRecordsPerPage children, since they are fetched by
            // index here and in ShowEntries.
            for (int32_t i = 0; i < Literals::kRecordsPerPage; ++i)
                dorvan::NullCheck(rows->GetChild(i))->GetGameObject()->SetActive(false);
            return;
        }
        MessageNode* list = RecordField(reply, Literals::RecordReply::kRecordsKey);
        const int32_t count = list->Count();
        // Two passes put the records with state 0 before those with state 1 and keep the reply's
        // order inside each group. States 1, 0, 1, 0 at indexes 0 to 3 come out as indexes 1, 3,
        // 0, 2. A record with a different state is left out.
        for (int32_t state : {0, 1})
            for (int32_t i = 0; i < count; ++i)
            {
                MessageNode* record = dorvan::NullCheck(list->GetIndex(i));
                if (RecordInt(record, Literals::RecordReply::kStateKey) == state)
                    records->Add(record);
            }
        // Looks at the whole list, so a state 0 record beyond the last visible row still sets
        // hasNew. It is settled before the rows are filled, so the badge is right even if a row
        // raises.
        for (int32_t i = 0; i < records->Count(); ++i)
            if (RecordInt(records->Get(i), Literals::RecordReply::kStateKey) == 0)
                hasNew = true;
        ShowEntries(records);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        VornaEngine::Debug::LogLevel2(
            dorvan::Concat(dorvan::NewStringUtf8(Literals::kRecordErrorPrefix), thrown.Get()->GetMessage()));
    }
}

// Reuses the same kRecordsPerPage row objects for each list. Records beyond that number are not
// shown, and rows beyond the list are blanked and left hidden.
void RecordPanel::ShowEntries(dorvan::List<MessageNode*>* records)
{
    namespace L = Literals;
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(L::kRecordListLog));
    VornaEngine::Transform* rows = dorvan::NullCheck(rowContainer)->GetTransform();
    dorvan::String* empty = dorvan::NewStringUtf8("");
    for (int32_t i = 0; i < L::kRecordsPerPage; ++i)
    {
        GameObject* row = dorvan::NullCheck(rows->GetChild(i))->GetGameObject();
        // The row is hidden first and turned on again only after its record's fields were read, so
        // a record with a missing field leaves its row hidden instead of showing the previous
        // record.
        row->SetActive(false);
        GameObject* icon = FindChild(row, L::kRowIconPath);
        auto* button = dorvan::NullCheck(icon->GetComponent<RecordEntryButton>());
        auto* mark = dorvan::NullCheck(icon->GetComponent<RecordIconMark>());
        if (i >= records->Count())
        {
            icon->SetActive(false);
            RecordRowText(row, L::kRowCaptionAPath, empty);
            RecordRowText(row, L::kRowTextPath, empty);
            RecordRowText(row, L::kRowCaptionBPath, empty);
            RecordRowText(row, L::kRowNamePath, empty);
            button->SetEnabled(false);
            mark->SetEnabled(false);
        }
        else
        {
            MessageNode* record = records->Get(i);
            const int32_t id = RecordInt(record, L::RecordReply::kIdKey);
            dorvan::String* name = RecordText(record, L::RecordReply::kNameKey);
            dorvan::String* text = RecordText(record, L::RecordReply::kRecordTextKey);
            const int32_t state = RecordInt(record, L::RecordReply::kStateKey);
            RecordRowText(row, L::kRowTextPath, text);
            RecordRowText(row, L::kRowNamePath, name);
            icon->SetActive(true);
            RecordRowText(row, L::kRowCaptionAPath, dorvan::NewStringUtf8(L::kRowCaptionA));
            RecordRowText(row, L::kRowCaptionBPath, dorvan::NewStringUtf8(L::kRowCaptionB));
            button->SetEnabled(true);
            mark->SetEnabled(true);
            row->SetActive(true);
            auto* texture = dorvan::NullCheck(icon->GetComponent<Kiru::UITextureWidget>());
            // FillList passes on only states 0 and 1, so from there the second texture means state
            // 0.
            texture->SetMainTexture(state == 1 ? handledTexture : newTexture);
            // OnClicked sends this id, so it has to be renewed whenever the row gets a different
            // record.
            button->recordId = id;
        }
        // The grid and the scroll view are both optional and are skipped when absent. The scroll
        // view is looked for on the container's parent, not on the container itself.
        if (auto* grid = rowContainer->GetComponent<Kiru::UIGrid>())
            grid->Reposition();
        VornaEngine::Transform* parent = rowContainer->GetTransform()->GetParent();
        if (parent != nullptr)
            if (auto* view = parent->GetGameObject()->GetComponent<Kiru::UIScrollView>())
                view->ResetPosition();
    }
    GameNet::Screens().WaitingIndicatorHide();
}

DORVAN_DEFINE_CLASS(RecordEntryButton, "", "RecordEntryButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&RecordEntryButton::Ctor>();
    c.Field("recordId", &RecordEntryButton::recordId);
    c.Method<&RecordEntryButton::OnClicked>("OnClicked");
}

DORVAN_DEFINE_CLASS(RecordIconMark, "", "RecordIconMark", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&RecordIconMark::Ctor>();
}

DORVAN_DEFINE_CLASS(RecordPanel, "", "RecordPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&RecordPanel::Ctor>();
    c.StaticField("Instance", &RecordPanel::Instance);
    c.Field("root", &RecordPanel::root);
    c.Field("window", &RecordPanel::window);
    c.Field("previousButton", &RecordPanel::previousButton);
    c.Field("nextButton", &RecordPanel::nextButton);
    c.Field("pageLabel", &RecordPanel::pageLabel);
    c.Field("pageCountLabel", &RecordPanel::pageCountLabel);
    c.Field("rowContainer", &RecordPanel::rowContainer);
    c.Field("handledTexture", &RecordPanel::handledTexture);
    c.Field("newTexture", &RecordPanel::newTexture);
    c.Field("hasNew", &RecordPanel::hasNew);
    c.Method<&RecordPanel::Awake>("Awake");
    c.Method<&RecordPanel::Start>("Start");
    c.Method<&RecordPanel::Update>("Update");
    c.Method<&RecordPanel::Show>("Show");
    c.Method<&RecordPanel::Hide>("Hide");
    c.Method<&RecordPanel::PreviousPage>("PreviousPage");
    c.Method<&RecordPanel::NextPage>("NextPage");
    c.Method<&RecordPanel::SendEnteredNumber>("SendEnteredNumber");
    c.Method<&RecordPanel::SetCount>("SetCount");
    c.Method<&RecordPanel::SetPage>("SetPage");
    c.Method<&RecordPanel::FillList>("FillList");
    c.Method<&RecordPanel::ShowEntries>("ShowEntries");
}
}  // namespace FarmGame
