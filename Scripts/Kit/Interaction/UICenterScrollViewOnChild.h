#pragma once

// Makes a scroll view come to rest with one item in the middle of its clip region. The centring component sits
// on the object whose children are the items: when a drag ends or the content coasts it picks the child nearest
// to where the content is heading and springs the panel (SpringPanel) until that child is centred; with a
// next-page threshold a swipe moves exactly one item along the grid's sorted order. The click component sits on
// an item and centres the view on it when clicked. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Tween/SpringPanel.h"

namespace Kiru
{
class UIScrollView;

class UICenterScrollViewOnChild : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UICenterScrollViewOnChild)
public:
    using Vector3 = VornaEngine::Vector3;
    using Transform = VornaEngine::Transform;
    using GameObject = VornaEngine::GameObject;
    using OnCenterCallback = dorvan::DelegateOf<void(GameObject*)>;

    float springStrength;
    float nextPageThreshold;
    SpringPanel::OnFinished* onFinished;
    OnCenterCallback* onCenter;
    UIScrollView* m_ScrollView;
    GameObject* m_CenteredObject;

    void Ctor();

    GameObject* GetCenteredObject() { return m_CenteredObject; }
    void Recenter();
    void CenterOn(Transform* target);
    void Start();
    void OnEnable();
    void OnDisable();
    void OnValidate();
    void OnDragFinished();

private:
    void CenterOn(Transform* target, Vector3 panelCenter);
};

class UICenterScrollViewOnClick : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UICenterScrollViewOnClick)
public:
    void OnClick();
};
}  // namespace Kiru
