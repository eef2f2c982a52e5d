#pragma once

// The transfer the hub opens (InputFormPanel): the search for the receiving account, the amount and its
// confirmation with the password.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
using VornaEngine::GameObject;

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
}  // namespace FarmGame
