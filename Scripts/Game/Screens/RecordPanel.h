#pragma once

// The record list the hub opens, a page of records at a time, and the two behaviours of a row's icon.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace VornaEngine
{
class Texture;
}

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
using VornaEngine::GameObject;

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
}  // namespace FarmGame
