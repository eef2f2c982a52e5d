#pragma once

// The statistics the hub opens (the entry list): two tabs of rows, a page at a time, with the totals of
// their seven value columns.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
using VornaEngine::GameObject;
class EntryRow;
class EntryRowAlt;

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
    // One row of a tab: the name, then the seven values.
    void AddEntry(dorvan::String* name, dorvan::String* value1, dorvan::String* value2, dorvan::String* value3,
                  dorvan::String* value4, dorvan::String* value5, dorvan::String* value6, dorvan::String* value7);
    void AddEntryAlt(dorvan::String* name, dorvan::String* value1, dorvan::String* value2, dorvan::String* value3,
                     dorvan::String* value4, dorvan::String* value5, dorvan::String* value6, dorvan::String* value7);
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
}  // namespace FarmGame
