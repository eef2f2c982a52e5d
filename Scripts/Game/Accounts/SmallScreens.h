#pragma once

// Smaller screens of the accounts: the news ticker that scrolls queued broadcasts across the screen one
// at a time, the picture chooser with its items, the paged list the server fills one page at a time, the
// profile form, the help popup whose closing opens the verification screen, the item select button and
// a label probe.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UIInput;
class UILabel;
}  // namespace Kiru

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
class NewsTicker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NewsTicker)
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kScrolling = 1;
    static constexpr int32_t kPausing = 2;
    static NewsTicker* Instance;

    VornaEngine::GameObject* root;
    Kiru::UILabel* label;
    float finishedAt;
    float pause;
    float speed;
    dorvan::List<dorvan::String*>* queue;
    int32_t state;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    void AddMessage(dorvan::String* text, int32_t count);
    void OnScrollFinished();
};

class PictureChooser : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PictureChooser)
public:
    static PictureChooser* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* itemPrefab;
    VornaEngine::GameObject* grid;
    VornaEngine::GameObject* preview;
    dorvan::List<VornaEngine::Texture*>* pictures;

    void Awake() { Instance = this; }
    void Start();
    void SetPreview(VornaEngine::Texture* texture);
};

class PictureItem : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PictureItem)
public:
    void Select();
    void OnClicked() { Select(); }
};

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

class ProfileFormPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ProfileFormPanel)
public:
    static ProfileFormPanel* Instance;

    VornaEngine::GameObject* root;
    VornaEngine::GameObject* window;
    VornaEngine::GameObject* sendButton;
    Kiru::UIInput* input1;
    Kiru::UIInput* input2;
    Kiru::UILabel* caption;
    Kiru::UIInput* input3;
    Kiru::UIInput* input4;
    Kiru::UIInput* input5;
    Kiru::UIInput* input6;
    Kiru::UIInput* input7;
    Kiru::UIInput* input8;
    Kiru::UILabel* countdownLabel;
    float countdownStart;
    float countdownLeft;
    float countdownLength;
    bool countdownRunning;

    void Ctor();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    void Open();
    void Close();
    void OnCloseClick(VornaEngine::GameObject*) { Close(); }
    void Send(VornaEngine::GameObject* clicked);
};

class SimplePopup : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SimplePopup)
public:
    static SimplePopup* Instance;

    VornaEngine::GameObject* root;

    void Awake() { Instance = this; }
    void Start();
    void Show();
    // Opens the verification screen and hides the popup.
    void Hide();
    void OnCloseClicked(VornaEngine::GameObject*) { Hide(); }
};

class ItemSelectButton : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ItemSelectButton)
public:
    int32_t itemNumber;

    void Select();
    void OnClicked() { Select(); }
};

class LabelProbe : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(LabelProbe)
public:
    dorvan::String* probedText;

    void Start();
};
}  // namespace FarmGame
