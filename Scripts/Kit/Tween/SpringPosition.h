#pragma once

// Moves its object towards a target position with a frame-rate-independent spring, with no fixed
// duration; it stops exactly on the target once the remaining squared distance falls to a small
// fraction of the one it started from, then notifies its listeners and disables itself.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UIScrollView;

class SpringPosition : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SpringPosition)
public:
    using Vector3 = VornaEngine::Vector3;
    using OnFinished = dorvan::DelegateOf<void()>;

    Vector3 target;
    float strength;
    bool worldSpace;
    bool ignoreTimeScale;
    bool updateScrollView;
    OnFinished* onFinished;
    VornaEngine::GameObject* eventReceiver;
    dorvan::String* callWhenFinished;
    VornaEngine::Transform* m_Transform;
    float m_Threshold;
    UIScrollView* m_ScrollView;

    // The spring whose finishing notification is running.
    static SpringPosition* s_Current;

    void Ctor();
    void Start();
    void Update();
    static SpringPosition* Begin(VornaEngine::GameObject* go, Vector3 pos, float strength);

private:
    void NotifyListeners();
};
}  // namespace Kiru
