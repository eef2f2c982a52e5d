#pragma once

// The holdings the hub opens (the detail panel), with the amount dialog and the fixed request button of
// its rows.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
using VornaEngine::GameObject;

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
    // One value of a limits package, kept with every value before it (the panel shows the first seven).
    void AddLimit(int32_t limit);
};
}  // namespace FarmGame
