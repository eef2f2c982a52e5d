#pragma once

// The hub (the game's menu bar) and the screens it opens: the state charts, the record list, the
// statistics (entry list), the holdings (detail panel with its amount dialog), the transfer and the
// settings. Each screen is a singleton component reached through its Instance field, finds its parts
// below the interface root in its start hook and is filled from the network client's replies
// (FarmScreens). Everything runs on the main thread.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
class Texture;
}
namespace GameNet
{
class MessageNode;
}
namespace Kiru
{
class UILabel;
class UIScroller;
class UIProgress;
class UIInput;
class UITextureWidget;
}  // namespace Kiru

namespace FarmGame
{
using VornaEngine::GameObject;
class EntryRow;
class EntryRowAlt;

// Screens of the hub's set that live elsewhere in the game: each is called when installed and skipped
// while it is null (the game installs them together with those screens).
struct HubHooks
{
    static void (*showUserInfo)();
    static void (*hideUserInfo)();
    static void (*openPagedList)();
    static void (*hidePagedList)();
    static void (*showFeedback)();
    static void (*hideFeedback)();
    // The account and the password of the last user information (null before the first).
    static dorvan::String* (*storedAccount)();
    static dorvan::String* (*storedPassword)();
};

// Adds the handler to the click delegate of the object's event relay (handlers already there stay).
void AddClickHandler(GameObject* button, dorvan::DelegateOf<void(GameObject*)>* handler);
// Activates the screen's root and replays its window's opening tween from the start (a window without
// a tween only shows).
void ShowWithTween(GameObject* root, GameObject* window);

class NoticePanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NoticePanel)
public:
    static NoticePanel* Instance;

    GameObject* root;
    Kiru::UITextureWidget* avatar;
    Kiru::UILabel* balanceLabel;
    Kiru::UILabel* nameLabel;
    GameObject* stateButton;
    GameObject* pagedListButton;
    GameObject* transferButton;
    GameObject* detailButton;
    GameObject* feedbackButton;
    GameObject* recordsButton;
    GameObject* badge;
    GameObject* settingsButton;
    float balance;

    void Awake() { Instance = this; }
    void Start();
    void OpenUserInfo(GameObject* clicked);
    void OpenState(GameObject* clicked);
    void OpenPagedList(GameObject* clicked);
    void OpenTransfer(GameObject* clicked);
    void OpenDetail(GameObject* clicked);
    void OpenRecords(GameObject* clicked);
    void OpenFeedback(GameObject* clicked);
    void OpenSettings(GameObject* clicked);
    void CloseScreens(GameObject* clicked);
    void HideAll();
    // The avatar and the buttons, hidden in the scene until the player is logged in: the login shows
    // them (before it they would open screens of no account over the login window).
    void ShowButtons();
    void AddEntry(VornaEngine::Texture* texture);
    void SetTextAndValue(dorvan::String* text);
    void SetText(dorvan::String* text);
};

class StatePanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(StatePanel)
public:
    static constexpr int32_t kDays = 7;
    static constexpr int32_t kMonths = 12;
    static StatePanel* Instance;
    // The clock the charts date from (seconds since 1970 UTC); null reads the system clock.
    static int64_t (*s_Clock)();

    GameObject* root;
    GameObject* closeButton;
    GameObject* dailyPage;
    GameObject* monthlyPage;
    Kiru::UIScroller *dailyBar1, *dailyBar2, *dailyBar3, *dailyBar4, *dailyBar5, *dailyBar6, *dailyBar7;
    GameObject* monthlyPageButton;
    GameObject* dailyPageButton;
    Kiru::UIScroller *monthlyBar1, *monthlyBar2, *monthlyBar3, *monthlyBar4, *monthlyBar5, *monthlyBar6,
        *monthlyBar7, *monthlyBar8, *monthlyBar9, *monthlyBar10, *monthlyBar11, *monthlyBar12;
    Kiru::UILabel *dateLabel1, *dateLabel2, *dateLabel3, *dateLabel4, *dateLabel5, *dateLabel6, *dateLabel7;
    Kiru::UILabel* yearLabel;
    Kiru::UILabel *dailyValueLabel1, *dailyValueLabel2, *dailyValueLabel3, *dailyValueLabel4, *dailyValueLabel5,
        *dailyValueLabel6, *dailyValueLabel7;
    Kiru::UILabel *monthlyValueLabel1, *monthlyValueLabel2, *monthlyValueLabel3, *monthlyValueLabel4,
        *monthlyValueLabel5, *monthlyValueLabel6, *monthlyValueLabel7, *monthlyValueLabel8, *monthlyValueLabel9,
        *monthlyValueLabel10, *monthlyValueLabel11, *monthlyValueLabel12;

    // Column i (0-based) of each row of the charts.
    Kiru::UIScroller*& DailyBar(int32_t i);
    Kiru::UIScroller*& MonthlyBar(int32_t i);
    Kiru::UILabel*& DateLabel(int32_t i);
    Kiru::UILabel*& DailyValueLabel(int32_t i);
    Kiru::UILabel*& MonthlyValueLabel(int32_t i);

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Close(GameObject* clicked);
    void ShowDailyPage(GameObject* clicked);
    void ShowMonthlyPage(GameObject* clicked);
    void Clear();
    void OnStateReply(GameNet::MessageNode* reply);

private:
    void FillDaily(dorvan::String* text);
    void FillMonthly(dorvan::String* text);
};

class RecordEntryButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RecordEntryButton)
public:
    int32_t recordId;
    void OnClicked();
};

// The second behaviour of a record row's icon that the list switches with the row (the first is the
// entry button); it carries no state of its own.
class RecordIconMark : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RecordIconMark)
};

class RecordPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(RecordPanel)
public:
    static RecordPanel* Instance;

    GameObject* root;
    GameObject* window;
    GameObject* previousButton;
    GameObject* nextButton;
    Kiru::UILabel* pageLabel;
    Kiru::UILabel* pageCountLabel;
    GameObject* rowContainer;
    VornaEngine::Texture* handledTexture;
    VornaEngine::Texture* newTexture;
    bool hasNew;

    void Awake() { Instance = this; }
    void Start();
    void Update();
    void Show();
    void Hide();
    void PreviousPage(GameObject* clicked);
    void NextPage(GameObject* clicked);
    void SendEnteredNumber();
    void SetCount(int32_t count);
    void SetPage(int32_t page);
    void FillList(GameNet::MessageNode* reply);
    void ShowEntries(dorvan::List<GameNet::MessageNode*>* records);
};

class EntryListPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EntryListPanel)
public:
    static constexpr int32_t kColumns = 7;
    static EntryListPanel* Instance;

    GameObject* root;
    GameObject* tabAContent;
    GameObject* tabBContent;
    GameObject* closeButton;
    EntryRow* rowPrefabA;  // row prototypes (set in the scene)
    VornaEngine::Transform* listA;
    EntryRowAlt* rowPrefabB;
    VornaEngine::Transform* listB;
    dorvan::Array<dorvan::String*>* rowTextsA;  // 8 texts
    dorvan::Array<dorvan::String*>* rowTextsB;
    GameObject* previousButtonA;
    GameObject* nextButtonA;
    GameObject* previousButtonB;
    GameObject* nextButtonB;
    dorvan::Array<dorvan::List<float>*>* valuesA;  // 7 lists
    dorvan::Array<float>* totalsA;                 // 7 sums
    dorvan::Array<dorvan::List<float>*>* valuesB;
    dorvan::Array<float>* totalsB;
    Kiru::UILabel* totalTitleA;
    dorvan::Array<Kiru::UILabel*>* totalLabelsA;  // 7 labels (set in the scene)
    Kiru::UILabel* totalTitleB;
    dorvan::Array<Kiru::UILabel*>* totalLabelsB;
    int32_t pageSize;
    int32_t currentPage;
    int32_t pageCount;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Open();
    void Close(GameObject* clicked);
    void ShowTabA();
    void ShowTabB();
    // The tab buttons' clicks.
    void OnTabA(GameObject*) { ShowTabA(); }
    void OnTabB(GameObject*) { ShowTabB(); }
    void PreviousPage(GameObject* clicked);
    void NextPage(GameObject* clicked);
    void SetPageCount(int32_t total);
    void AddEntry(dorvan::Array<dorvan::String*>* texts);
    void AddEntryAlt(dorvan::Array<dorvan::String*>* texts);
    void Rebuild();
    void ClearListA();
    void ClearListB();
    // The statistics page reply: page count, rows of both tabs (last entry first), then the totals.
    void FillFromReply(GameNet::MessageNode* reply);

private:
    // A shown clone of the row prototype under the list.
    template<class Row>
    Row* AddRow(Row* prefab, VornaEngine::Transform* list);
    // The list's grid arranges its rows anew.
    void ArrangeList(VornaEngine::Transform* list);
    void ShowTotals(dorvan::Array<dorvan::List<float>*>* values, dorvan::Array<float>* totals, Kiru::UILabel* title,
                    dorvan::Array<Kiru::UILabel*>* labels);
    void FillTab(GameNet::MessageNode* list, dorvan::Array<dorvan::String*>* texts,
                 dorvan::Array<dorvan::List<float>*>* values);
};

class AmountDialog : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(AmountDialog)
public:
    static AmountDialog* Instance;
    // The component that last showed the shared dialog: only its handlers answer the dialog's buttons.
    static AmountDialog* s_Shown;

    int32_t targetId;
    dorvan::String* amountText;
    GameObject* dialog;
    GameObject* firstButton;
    GameObject* secondButton;
    int32_t amount;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void OnConfirm(GameObject* clicked);
    void OnCancel(GameObject* clicked);
};

class FixedRequestButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(FixedRequestButton)
public:
    void Start() {}
    void Update() {}
    void OnClick();
};

class DetailPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(DetailPanel)
public:
    static constexpr int32_t kRows = 7;
    static DetailPanel* Instance;

    dorvan::List<int32_t>* limits;
    GameObject* root;
    GameObject* window;
    GameObject* extraObject;
    GameObject* closeButton;
    GameObject* rowContainer;
    GameObject* currentRow;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    void Close(GameObject* clicked);
    void FillFromReply(GameNet::MessageNode* reply);
    // One value of a limits package; the first value of a new package replaces the last package's seven.
    void AddLimit(int32_t limit);
};

class InputFormPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(InputFormPanel)
public:
    static InputFormPanel* Instance;

    GameObject* root;
    GameObject* window;
    Kiru::UIInput* searchInput;
    GameObject* searchButton;
    Kiru::UILabel* resultNameLabel;
    Kiru::UILabel* resultAccountLabel;
    Kiru::UILabel* resultLine3Label;
    Kiru::UILabel* resultLine4Label;
    Kiru::UILabel* resultExtraLabel;
    Kiru::UIInput* amountInput;
    GameObject* transferButton;
    GameObject* confirmDialog;
    Kiru::UIInput* passwordInput;
    GameObject* confirmButton;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    void OnSearchChanged();
    void ClearResult();
    void Search(GameObject* clicked);
    void FillFromReply(GameNet::MessageNode* reply);
    void CheckAmount(GameObject* clicked);
    void ConfirmTransfer(GameObject* clicked);
    void TruncateAmount();

private:
    // The amount field cut to tens and checked against the balance; false after a message.
    bool AmountPasses();
};

class SettingsPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SettingsPanel)
public:
    static SettingsPanel* Instance;

    GameObject* root;
    GameObject* window;
    GameObject* leaveButton;
    Kiru::UIProgress* effectSlider;
    Kiru::UIProgress* musicSlider;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Hide();
    static float GetMusicVolume();
    static float GetEffectVolume();
    static void SetMusicVolume(float volume);
    static void SetEffectVolume(float volume);
    void OnMusicSliderChanged(Kiru::UIProgress* slider);
    void OnEffectSliderChanged(Kiru::UIProgress* slider);
    void Leave(GameObject* clicked);
};
}  // namespace FarmGame
