/*
 * Drives a set of small UI screens. The panels find their objects under the UI root in Start, so
 * methods that touch the screen need it to have run. The ticker is a three-state loop moved on by
 * Update and by its tween's finish callback. The paged list keeps its current page in a label: the
 * page buttons rewrite that number and ask the server again, and FillRows turns a reply into rows
 * and gives item ids to the select buttons. Pressing one sends the id and stores it in GameData.
 * The profile form checks its boxes locally before sending them.
 */
#include "Scripts/Game/Accounts/SmallScreens.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/Accounts/UserInfoPanel.h"
#include "Scripts/Game/Accounts/LoginPanel.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Wire/MessageNode.h"

namespace FarmGame
{
using VornaEngine::GameObject;
using Click = Kiru::UIEventRelay::GameObjectHandler;

NewsTicker* NewsTicker::Instance = nullptr;
PictureChooser* PictureChooser::Instance = nullptr;
PagedListPanel* PagedListPanel::Instance = nullptr;
ProfileFormPanel* ProfileFormPanel::Instance = nullptr;
SimplePopup* SimplePopup::Instance = nullptr;

namespace
{
// The decimal number a label shows; anything else raises FormatException.
int32_t LabelNumber(Kiru::UILabel* label)
{
    // The page labels are the only store of the page numbers in this code, so the text the scene
    // gives them has to be numeric before Open, Refresh or a page button reads it.
    return dorvan::ParseInt32(dorvan::NullCheck(label)->get_text());
}

// Answers null for a missing or non-table row, so lookups can be chained from reply to list to
// entry to field with only the last pointer tested.
GameNet::MessageNode* RowField(GameNet::MessageNode* row, const char16_t* key)
{
    return row != nullptr && row->IsTable() ? row->Get(std::u16string_view(key)) : nullptr;
}
}  // namespace

// --- News ticker

void NewsTicker::Ctor()
{
    ScriptBehaviour::Ctor();
    // Created in the constructor rather than in Start, so AddMessage can queue texts before the
    // ticker's scene objects have been looked up.
    queue = dorvan::List<dorvan::String*>::New();
}

void NewsTicker::Start()
{
    root = FindUnderUiRoot(Literals::kTickerRootPath);
    label = LabelAt(root, Literals::kTickerLabelPath);
    // Broadcasts are other players' text: no markup.
    label->set_encodingEnabled(false);
    // The tween sits on the label's own object because that is the object Update passes to
    // TweenPosition::Begin, and the finish callback added below has to belong to the tween that
    // does the scrolling.
    auto* tween = label->GetGameObject()->AddComponent<Kiru::TweenPosition>();
    // Idle until the first message begins it, so that its end cannot be taken for a scroll's.
    tween->SetEnabled(false);
    // The callback is named by a string, so renaming OnScrollFinished means changing this text and
    // the name in the class registration together; the compiler does not link them.
    tween->AddOnFinished(Kiru::EventDelegate::New(this, dorvan::NewStringUtf8("OnScrollFinished")));
}

// Queues the same text count times, so each repeat gets its own scroll and pause. A count of zero
// or less adds nothing.
void NewsTicker::AddMessage(dorvan::String* text, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        queue->Add(text);
}

// Ends the scrolling state, which Update itself has no way out of. The message just shown stays at
// the front of the queue until the pause is over.
void NewsTicker::OnScrollFinished()
{
    finishedAt = VornaEngine::Time::GetRealtimeSinceStartup();
    state = kPausing;
    dorvan::NullCheck(root)->SetActive(false);
}

// Runs every frame. Idle starts the front message if there is one, scrolling does nothing here
// because the tween's callback ends it, and pausing waits before dropping the message and going
// back to idle.
void NewsTicker::Update()
{
    if (state == kIdle)
    {
        if (queue->Count() < 1)
            return;
        // The message is read but not removed; removal waits for the end of the pause, where index
        // 0 must still be this text.
        dorvan::NullCheck(label)->set_text(queue->Get(0));
        // Measured after the new text is set, because the start point, end point and duration
        // below are all derived from this message's width.
        const int32_t width = label->GetWidth();
        const int32_t half = width / 2;
        GameObject* moving = label->GetGameObject();
        // The label starts half its width plus the margin right of centre and ends the same
        // distance left of it. With a width of 200 and a margin of 50 it goes from 150 to -150.
        moving->GetTransform()->SetLocalPosition({static_cast<float>(half) + Literals::kTickerMargin, 0.0f, 0.0f});
        // Duration is distance over speed: width 200 and margin 50 make 300 units, so a speed of
        // 100 gives 3 seconds. Long texts thus move as fast as short ones. The speed has to be
        // above zero.
        Kiru::TweenPosition::Begin(moving, (static_cast<float>(width) + 2.0f * Literals::kTickerMargin) / speed,
                                   {-Literals::kTickerMargin - static_cast<float>(half), 0.0f, 0.0f});
        // Made visible after the label has been moved to its start point, so the new text does not
        // appear where the last scroll ended.
        dorvan::NullCheck(root)->SetActive(true);
        state = kScrolling;
    }
    else if (state == kPausing)
    {
        // Compared on the same realtime clock that OnScrollFinished used for finishedAt; mixing in
        // another clock would make the pause length meaningless.
        if (VornaEngine::Time::GetRealtimeSinceStartup() - finishedAt >= pause)
        {
            // AddMessage only appends, so texts that arrived during the scroll are behind the one
            // just shown and index 0 is still the right one to drop. The next message starts on a
            // later Update, once the state is idle.
            if (queue->Count() > 0)
                queue->RemoveAt(0);
            state = kIdle;
        }
    }
}

// --- Picture chooser

void PictureChooser::Start()
{
    root = FindUnderUiRoot(Literals::kAvatarRootPath);
    // An asset of another type becomes null here and is caught only in the loop below, so it goes
    // unnoticed while there are no pictures to place.
    itemPrefab = dorvan::As<GameObject>(VornaEngine::Resources::Load(dorvan::NewStringUtf8(Literals::kPictureItemResource),
                                                                     VornaEngine::TypeOf<GameObject>()));
    grid = FindChild(root, Literals::kAvatarListPath);
    preview = FindChild(root, Literals::kAvatarPreviewPath);
    // Without a picture list there is nothing to build. The preview has already been found at this
    // point, so SetPreview still works.
    if (pictures == nullptr)
        return;
    for (int32_t i = 0; i < pictures->Count(); ++i)
    {
        auto* item = dorvan::As<GameObject>(VornaEngine::Object::Instantiate(
            dorvan::NullCheck(itemPrefab), VornaEngine::Vector3{0.0f, 0.0f, 0.0f}, VornaEngine::Quaternion::identity()));
        VornaEngine::Transform* placed = dorvan::NullCheck(item)->GetTransform();
        placed->SetParent(grid->GetTransform());
        // Set after the parent, so that the scale is relative to the grid; a value written earlier
        // could be altered by the reparenting.
        placed->SetLocalScale({1.0f, 1.0f, 1.0f});
        dorvan::NullCheck(FindChild(item, Literals::kPhotoChildName)->GetComponent<Kiru::UITextureWidget>())
            ->SetMainTexture(pictures->Get(i));
    }
    // One layout pass after the last item is enough, and it has to come after the loop because the
    // grid can only arrange children it already has.
    dorvan::NullCheck(grid->GetComponent<Kiru::UIGrid>())->Reposition();
}

// The preview contains a photo child of the same name as the list items do, so one literal finds
// the texture widget in both.
void PictureChooser::SetPreview(VornaEngine::Texture* texture)
{
    dorvan::NullCheck(FindChild(preview, Literals::kPhotoChildName)->GetComponent<Kiru::UITextureWidget>())
        ->SetMainTexture(texture);
}

// The texture is taken from a widget on this component's own object, so it has to sit beside the
// UITextureWidget and not on a parent of it.
void PictureItem::Select()
{
    auto* picture = dorvan::NullCheck(GetComponent<Kiru::UITextureWidget>());
    dorvan::NullCheck(PictureChooser::Instance)->SetPreview(picture->GetMainTexture());
}

// --- Paged list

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
    AddClick(previousButton, Click::Bind<&PagedListPanel::PreviousPage>(this));
    AddClick(nextButton, Click::Bind<&PagedListPanel::NextPage>(this));
    AddClick(formButton, Click::Bind<&PagedListPanel::OpenProfileForm>(this));
}

// Asks for the page the label currently shows, so reopening the list returns to the page last
// viewed and not to the first. A label that is not a number raises before the window is shown.
void PagedListPanel::Open()
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request02(LabelNumber(pageLabel));
    dorvan::NullCheck(root)->SetActive(true);
    ReplayTween(window);
}

void PagedListPanel::Hide()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Only stores the number in the label. No rows are requested, so a caller that wants the new
// page's content has to call Refresh afterwards, as the page buttons do.
void PagedListPanel::SetPage(int32_t page)
{
    dorvan::NullCheck(pageLabel)->set_text(dorvan::ToString(page));
}

// Sets the upper bound that NextPage reads back out of the label.
void PagedListPanel::SetPageCount(int32_t pages)
{
    dorvan::NullCheck(pageCountLabel)->set_text(dorvan::ToString(pages));
}

// Repeats the request for the page in the label, without showing the root or replaying the
// window's tween as Open does. SetPage has to come first, or the old page is fetched again.
void PagedListPanel::Refresh()
{
    dorvan::NullCheck(GameNet::NetManager::s_Instance)->Request02(LabelNumber(pageLabel));
}

// Pages count from 1: a click on page 2 goes to page 1, and a click on page 1 is dropped without a
// request.
void PagedListPanel::PreviousPage(GameObject*)
{
    const int32_t page = LabelNumber(pageLabel);
    if (page < 2)
        return;
    SetPage(page - 1);
    Refresh();
}

// The last page is included: with a page count of 5, page 4 moves on to 5, and a click on page 5
// is dropped. Both labels are parsed, so both have to hold numbers.
void PagedListPanel::NextPage(GameObject*)
{
    const int32_t page = LabelNumber(pageLabel);
    if (page >= LabelNumber(pageCountLabel))
        return;
    SetPage(page + 1);
    Refresh();
}

// The form opens on top of the list's state; the list itself is neither hidden nor changed.
void PagedListPanel::OpenProfileForm(GameObject*)
{
    dorvan::NullCheck(ProfileFormPanel::Instance)->Open();
}

// Pairs reply entry i with the i-th child of the rows object, stopping at the page size or at the
// number of rows the scene has, whichever is smaller. A malformed reply does not stop the loop:
// rows without a complete entry are blanked.
void PagedListPanel::FillRows(GameNet::MessageNode* reply, int32_t limit)
{
    VornaEngine::Transform* rows = dorvan::NullCheck(rowsRoot)->GetTransform();
    GameNet::MessageNode* list = RowField(reply, u"list");
    // Ranks strictly below this bound can be selected. A limit of 49 gives 2, so rank 1 only; 50
    // to 59 gives 3, so ranks 1 and 2; from 60 on it gives 4, so ranks 1 to 3.
    const int32_t rankBelow = limit < 50 ? 2 : (limit < 60 ? 3 : 4);
    for (int32_t i = 0; i < Literals::kPageRows && i < rows->GetChildCount(); ++i)
    {
        GameObject* row = rows->GetChild(i)->GetGameObject();
        // Switched off while its contents change; both branches below switch it on again.
        row->SetActive(false);
        GameNet::MessageNode* entry = list != nullptr && list->IsTable() ? list->GetIndex(i) : nullptr;
        GameNet::MessageNode* id = RowField(entry, u"id");
        GameNet::MessageNode* name = RowField(entry, u"name");
        GameNet::MessageNode* rank = RowField(entry, u"rank");
        GameNet::MessageNode* score = RowField(entry, u"score");
        Kiru::UILabel* labels[3];
        for (int k = 0; k < 3; ++k)
        {
            labels[k] = LabelAt(row, Literals::kRowLabels[k]);
            // Other players' names: no markup.
            labels[k]->set_encodingEnabled(false);
        }
        GameObject* select = FindChild(row, Literals::kRowSelectButton);
        // All four fields must be present with the expected type before one is converted. A single
        // bad field blanks the whole row, so a half-filled row is not shown.
        const bool whole = id != nullptr && id->IsInt32() && name != nullptr && name->IsString() && rank != nullptr &&
                           rank->IsInt32() && score != nullptr && score->IsInt32();
        if (whole)
        {
            labels[0]->set_text(dorvan::ToString(rank->AsInteger()));
            labels[1]->set_text(name->AsString());
            labels[2]->set_text(dorvan::ToString(score->AsInteger()));
            row->SetActive(true);
            // The rows are reused from page to page, so a button that is shown must get this
            // entry's id, or it would send the item of an earlier page.
            const bool selectable = rank->AsInteger() < rankBelow;
            select->SetActive(selectable);
            if (selectable)
                dorvan::NullCheck(select->GetComponent<ItemSelectButton>())->itemNumber = id->AsInteger();
        }
        else
        {
            // Clears the texts an earlier page left in this row. The select button is hidden with
            // them because it may still hold that page's item number.
            for (Kiru::UILabel* label : labels)
                label->set_text(dorvan::NewString(u""));
            row->SetActive(true);
            select->SetActive(false);
        }
        // Grid and scroll view are both optional, so a scene without either one still gets its
        // rows filled.
        if (auto* layout = rowsRoot->GetComponent<Kiru::UIGrid>())
            layout->Reposition();
        if (auto* scroll = Kiru::KiruTools::FindInParents<Kiru::UIScrollView>(rowsRoot))
            scroll->ResetPosition();
    }
}

// --- Profile form

void ProfileFormPanel::Ctor()
{
    ScriptBehaviour::Ctor();
    countdownLength = Literals::kCodeCountdownSeconds;
}

void ProfileFormPanel::Start()
{
    root = FindUnderUiRoot(Literals::kProfileFormRoot);
    window = FindChild(root, Literals::kProfileFormWindow);
    sendButton = FindChild(root, Literals::kProfileFormSend);
    // The addresses of the eight fields, so that one loop can fill them: the path at index 0 goes
    // to input1, the one at index 7 to input8. Reordering the paths changes which box each field
    // means, and with it what Send passes on.
    Kiru::UIInput** inputs[8] = {&input1, &input2, &input3, &input4, &input5, &input6, &input7, &input8};
    for (int i = 0; i < 8; ++i)
        *inputs[i] = InputAt(root, Literals::kProfileFormInputs[i]);
    caption = LabelAt(root, Literals::kProfileFormLabel);
    countdownLabel = LabelAt(root, Literals::kProfileFormCountdown);
    AddClick(sendButton, Click::Bind<&ProfileFormPanel::Send>(this));
    // The close button is optional: a scene without it still gets a working form.
    if (GameObject* close = FindOptionalChild(root, Literals::kScreenClosePath))
        AddClick(close, Click::Bind<&ProfileFormPanel::OnCloseClick>(this));
}

void ProfileFormPanel::Update()
{
    // Like the login screen's countdown; nothing in this form starts it.
    if (!countdownRunning)
        return;
    // Length minus the real time passed since the start: a length of 60 started 12.5 seconds ago
    // leaves 47.5. At zero or below the idle caption replaces the number.
    countdownLeft = countdownLength - (VornaEngine::Time::GetRealtimeSinceStartup() - countdownStart);
    SetLabelText(countdownLabel, countdownLeft <= 0.0f ? std::string(Literals::kCodeIdleCaption)
                                                       : WholeSeconds(countdownLeft));
}

// Each opening overwrites the first box with the stored account, including anything typed there
// before; the other seven boxes keep their text. With no stored account the box is emptied, so a
// null does not reach SetValue.
void ProfileFormPanel::Open()
{
    dorvan::NullCheck(root)->SetActive(true);
    ReplayTween(window);
    dorvan::String* account = UserInfoPanel::storedAccount;
    dorvan::NullCheck(input1)->SetValue(account != nullptr ? account : dorvan::NewString(u""));
}

void ProfileFormPanel::Close()
{
    dorvan::NullCheck(root)->SetActive(false);
}

// Checks the third and fourth boxes, then sends the form. When a check fails, a message is shown,
// nothing is sent and the form stays open with its texts.
void ProfileFormPanel::Send(GameObject*)
{
    // The boxes are read once, so the checks and the request work on the same texts. Indexes are
    // one below the field numbers: values[2] is input3.
    const std::string values[8] = {InputText(input1), InputText(input2), InputText(input3), InputText(input4),
                                   InputText(input5), InputText(input6), InputText(input7), InputText(input8)};
    // Tested before the length, so two short texts that differ give the mismatch message. Past
    // this point one copy stands for both, which is why values[3] is not sent.
    if (values[2] != values[3])
    {
        ShowMessage(Literals::kFormMismatchMessage);
        return;
    }
    if (!LongEnough(values[2], Literals::kMinCredentialLength))
    {
        ShowMessage(Literals::kFormTooShortMessage);
        return;
    }
    // The arguments do not follow the box order: boxes 1, 6, 3, 2 and 7, then a fixed value, then
    // boxes 5 and 8. The box texts are all strings, so swapping two of them would still compile.
    dorvan::NullCheck(GameNet::NetManager::s_Instance)
        ->Request07(values[0], values[5], values[2], values[1], values[6], Literals::kProfileFormValue, values[4],
                    values[7]);
    if (WaitingIndicator::Instance != nullptr)
        WaitingIndicator::Instance->Hide();
}

// --- Simple popup, item select button, label probe

void SimplePopup::Start()
{
    root = FindUnderUiRoot(Literals::kSimplePopupPath);
    // Its one button closes it, which goes on to the verification screen.
    AddClick(FindChild(root, Literals::kSimplePopupButton), Kiru::UIEventRelay::GameObjectHandler::Bind<&SimplePopup::OnCloseClicked>(this));
}

void SimplePopup::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
}

// A click arrives through OnCloseClicked, which only adapts the click handler's signature to this
// method.
void SimplePopup::Hide()
{
    dorvan::NullCheck(SmsVerifyPanel::Instance)->Show();
    dorvan::NullCheck(root)->SetActive(false);
}

// Uses the number FillRows put on this button. It goes to the server as an integer, while GameData
// keeps it as text.
void ItemSelectButton::Select()
{
    GameNet::ServerApi::Request05(itemNumber);
    // Comes before the assignment, so that a first setup of GameData's statics cannot happen later
    // and replace the selected id.
    GameData::EnsureStatics();
    GameData::selectedId = dorvan::ToString(itemNumber);
}

void LabelProbe::Start()
{
    // The search starts at the parent, so the label may be a sibling of this object. An object
    // without a parent fails here.
    VornaEngine::Transform* parent = dorvan::NullCheck(GetTransform()->GetParent());
    // Read once at start; a later change of the label does not reach probedText.
    probedText = LabelAt(parent->GetGameObject(), Literals::kProbeLabelName)->get_text();
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kProbeLogPrefix) + dorvan::ToUtf8(probedText)));
}

// Makes fields and methods known to the runtime by name. OnScrollFinished has to be in the list
// because Start binds it through its name.
DORVAN_DEFINE_CLASS(NewsTicker, "", "NewsTicker", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&NewsTicker::Ctor>();
    c.StaticField("Instance", &NewsTicker::Instance);
    c.Field("root", &NewsTicker::root);
    c.Field("label", &NewsTicker::label);
    c.Field("finishedAt", &NewsTicker::finishedAt);
    c.Field("pause", &NewsTicker::pause);
    c.Field("speed", &NewsTicker::speed);
    c.Field("queue", &NewsTicker::queue);
    c.Field("state", &NewsTicker::state);
    c.Method<&NewsTicker::Awake>("Awake");
    c.Method<&NewsTicker::Start>("Start");
    c.Method<&NewsTicker::Update>("Update");
    c.Method<&NewsTicker::AddMessage>("AddMessage");
    c.Method<&NewsTicker::OnScrollFinished>("OnScrollFinished");
}

DORVAN_DEFINE_CLASS(PictureChooser, "", "PictureChooser", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&PictureChooser::Ctor>();
    c.StaticField("Instance", &PictureChooser::Instance);
    c.Field("root", &PictureChooser::root);
    c.Field("itemPrefab", &PictureChooser::itemPrefab);
    c.Field("grid", &PictureChooser::grid);
    c.Field("preview", &PictureChooser::preview);
    c.Field("pictures", &PictureChooser::pictures);
    c.Method<&PictureChooser::Awake>("Awake");
    c.Method<&PictureChooser::Start>("Start");
    c.Method<&PictureChooser::SetPreview>("SetPreview");
}

DORVAN_DEFINE_CLASS(PictureItem, "", "PictureItem", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&PictureItem::Ctor>();
    c.Method<&PictureItem::Select>("Select");
    c.Method<&PictureItem::OnClicked>("OnClicked");
}

// FillRows is left out of this registration, so it is called directly from C++ and cannot be found
// by name.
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

// OnCloseClick needs no entry here because Start binds it by member pointer and not by name.
DORVAN_DEFINE_CLASS(ProfileFormPanel, "", "ProfileFormPanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ProfileFormPanel::Ctor>();
    c.StaticField("Instance", &ProfileFormPanel::Instance);
    c.Field("root", &ProfileFormPanel::root);
    c.Field("window", &ProfileFormPanel::window);
    c.Field("sendButton", &ProfileFormPanel::sendButton);
    c.Field("input1", &ProfileFormPanel::input1);
    c.Field("input2", &ProfileFormPanel::input2);
    c.Field("caption", &ProfileFormPanel::caption);
    c.Field("input3", &ProfileFormPanel::input3);
    c.Field("input4", &ProfileFormPanel::input4);
    c.Field("input5", &ProfileFormPanel::input5);
    c.Field("input6", &ProfileFormPanel::input6);
    c.Field("input7", &ProfileFormPanel::input7);
    c.Field("input8", &ProfileFormPanel::input8);
    c.Field("countdownLabel", &ProfileFormPanel::countdownLabel);
    c.Field("countdownStart", &ProfileFormPanel::countdownStart);
    c.Field("countdownLeft", &ProfileFormPanel::countdownLeft);
    c.Field("countdownLength", &ProfileFormPanel::countdownLength);
    c.Field("countdownRunning", &ProfileFormPanel::countdownRunning);
    c.Method<&ProfileFormPanel::Awake>("Awake");
    c.Method<&ProfileFormPanel::Start>("Start");
    c.Method<&ProfileFormPanel::Update>("Update");
    c.Method<&ProfileFormPanel::Open>("Open");
    c.Method<&ProfileFormPanel::Close>("Close");
    c.Method<&ProfileFormPanel::Send>("Send");
}

DORVAN_DEFINE_CLASS(SimplePopup, "", "SimplePopup", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SimplePopup::Ctor>();
    c.StaticField("Instance", &SimplePopup::Instance);
    c.Field("root", &SimplePopup::root);
    c.Method<&SimplePopup::Awake>("Awake");
    c.Method<&SimplePopup::Start>("Start");
    c.Method<&SimplePopup::Show>("Show");
    c.Method<&SimplePopup::Hide>("Hide");
    c.Method<&SimplePopup::OnCloseClicked>("OnCloseClicked");
}

DORVAN_DEFINE_CLASS(ItemSelectButton, "", "ItemSelectButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ItemSelectButton::Ctor>();
    c.Field("itemNumber", &ItemSelectButton::itemNumber);
    c.Method<&ItemSelectButton::Select>("Select");
    c.Method<&ItemSelectButton::OnClicked>("OnClicked");
}

DORVAN_DEFINE_CLASS(LabelProbe, "", "LabelProbe", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&LabelProbe::Ctor>();
    c.Field("probedText", &LabelProbe::probedText);
    c.Method<&LabelProbe::Start>("Start");
}
}  // namespace FarmGame
