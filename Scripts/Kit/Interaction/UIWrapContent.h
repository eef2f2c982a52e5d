#pragma once

// Shows a list of any length in a scroll view with a fixed set of child objects: whenever the panel's
// clip offset moves, an item that scrolled more than half the list's span away from the panel's centre
// moves by the whole span to the other end (within the index limits) and the game is asked to fill it
// for its new place. Needs a panel above it with a scroll view on the panel's object; without them it
// reports once and does nothing.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"

namespace Kiru
{
class UIPanel;

class UIWrapContent : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIWrapContent)
public:
    using Transform = VornaEngine::Transform;
    using GameObject = VornaEngine::GameObject;
    using OnInitializeItem = dorvan::DelegateOf<void(GameObject*, int32_t, int32_t)>;

    int32_t itemSize;
    bool cullContent;
    int32_t minIndex;
    int32_t maxIndex;
    OnInitializeItem* onInitializeItem;

    Transform* m_Trans;
    UIPanel* m_Panel;
    VornaEngine::Component* m_Scroll;
    bool m_Horizontal;
    bool m_FirstTime;
    dorvan::List<Transform*>* m_Children;

    void Ctor();
    void Start();
    void OnValidate();

    void SortBasedOnScrollMovement();
    void SortAlphabetically();
    void WrapContent();
    virtual void OnMove(UIPanel* panel);
    virtual void UpdateItem(Transform* item, int32_t index);

private:
    bool CacheScrollView();
    void ResetChildPositions();
    void Refill(bool byName);
};
}  // namespace Kiru
