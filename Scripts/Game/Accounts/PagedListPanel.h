#pragma once

// The paged list the server fills one page at a time (twenty rows a page, the page number and count
// from its labels) and the select button its leading rows carry.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
class PagedListPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PagedListPanel)
public:
    static PagedListPanel* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* window;
    VornaEngine::GameObject* title;
    VornaEngine::GameObject* previousButton;
    VornaEngine::GameObject* nextButton;
    Kiru::UILabel* pageLabel;
    Kiru::UILabel* pageCountLabel;
    VornaEngine::GameObject* rowsRoot;
    VornaEngine::GameObject* formButton;
    // The count setting other screens read; set in the scene.
    int32_t count;

    void Awake() { Instance = this; }
    void Start();
    void Open();
    void Hide();
    void SetPage(int32_t page);
    void SetPageCount(int32_t pages);
    void Refresh();
    void PreviousPage(VornaEngine::GameObject* clicked);
    void NextPage(VornaEngine::GameObject* clicked);
    void OpenProfileForm(VornaEngine::GameObject* clicked);
    // The page reply's twenty rows; the limit decides which ranks get a select button.
    void FillRows(GameNet::MessageNode* reply, int32_t limit);
};

class ItemSelectButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ItemSelectButton)
public:
    int32_t itemNumber;

    void Select();
    void OnClicked() { Select(); }
};
}  // namespace FarmGame
