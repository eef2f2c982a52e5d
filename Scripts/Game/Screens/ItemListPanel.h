#pragma once

// The main screen's action button and what hangs on it: a confirmation dialog (ActionPanel) until the
// player confirmed, afterwards a window with the day count; a tip message and, four seconds after it,
// a result message; and the list of item rows that the server fills. ConfirmState keeps whether the
// player confirmed and the value the server sent for the result.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Animator;
class Transform;
}

namespace FarmGame
{
class ItemRow;

class ItemListPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ItemListPanel)
public:
    static ItemListPanel* Instance;
    // Written by the game state's timestamp formatting (the days from now to the moment).
    int32_t dayCount;
    // The paged list panel's count setting, read by the result message; the paged list sets it up
    // when it exists (null: the panel is missing, a null reference).
    static int32_t (*s_PagedListCount)();

    bool resultStarted;
    bool timerArmed;
    VornaEngine::GameObject* dialogWindow;
    VornaEngine::GameObject* daysWindow;
    VornaEngine::GameObject* windowsRoot;
    VornaEngine::GameObject* taggedBar;
    VornaEngine::GameObject* barChild;
    Kiru::UIButton* mainButton;
    VornaEngine::Animator* mainButtonAnimator;
    Kiru::UILabel* statusLabel;
    Kiru::UIButton* daysCloseButton;
    Kiru::UILabel* daysLabel;
    float elapsed;
    float resultDelay;
    dorvan::List<ItemRow*>* rowPool;
    ItemRow* rowPrefab;
    VornaEngine::Transform* rowParent;

    void Ctor();
    void Awake();
    void Start();
    void Update();
    void OnMainButton(VornaEngine::GameObject* clicked);
    void OnCloseDays(VornaEngine::GameObject* clicked) { HideDaysWindow(); }
    void ShowDialogWindow();
    void HideDialogWindow();
    void ShowDaysWindow();
    void HideDaysWindow();
    void DisableMainButton();
    void EnableMainButton();
    void StartResultMessage();
    void StartTipMessage();
    dorvan::Object* TipMessage();
    dorvan::Object* ResultMessage();
    void AddItem(int32_t kind, dorvan::String* text);
    static dorvan::String* GetResultText();
};

// The tip and result messages' steps (coroutines of the panel).
class ItemMessageSteps : public dorvan::Object
{
    DORVAN_CLASS(ItemMessageSteps)
public:
    ItemListPanel* m_Panel;
    bool m_Result;
    int32_t m_Step;
    dorvan::Object* m_Current;

    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

class ActionPanel : public dorvan::Object
{
    DORVAN_CLASS(ActionPanel)
public:
    VornaEngine::Transform* window;
    Kiru::UIButton* cancelButton;
    Kiru::UIButton* confirmButton;
    Kiru::UILabel* messageLabel;

    void Ctor() {}
    void Init();
    void OnCancel(VornaEngine::GameObject* clicked);
    void OnConfirm(VornaEngine::GameObject* clicked);
    void OnReply(int32_t first, int32_t second);
};

class ConfirmState : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ConfirmState)
public:
    static ConfirmState* Instance;
    bool confirmed;
    float resultValue;

    void Awake() { Instance = this; }
};
}  // namespace FarmGame
