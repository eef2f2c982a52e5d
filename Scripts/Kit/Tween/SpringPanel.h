#pragma once

// Slides a panel's object towards a local position with the kit's spring step while moving the panel's clip
// offset the opposite way, so the content moves and the clipped window stays where it is.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UIPanel;
class UIScrollView;

class SpringPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SpringPanel)
public:
    using Vector3 = VornaEngine::Vector3;
    using OnFinished = dorvan::DelegateOf<void()>;

    Vector3 target;
    float strength;
    OnFinished* onFinished;
    UIPanel* m_Panel;
    VornaEngine::Transform* m_Transform;
    // The scroll view on the same object, whose bars follow each step.
    UIScrollView* m_Drag;

    // The spring panel whose finishing callback is running.
    static SpringPanel* s_Current;

    void Ctor();
    void Start();
    void Update();
    virtual void AdvanceTowardsPosition();
    static SpringPanel* Begin(VornaEngine::GameObject* go, Vector3 pos, float strength);

private:
    void CacheParts();
};
}  // namespace Kiru
