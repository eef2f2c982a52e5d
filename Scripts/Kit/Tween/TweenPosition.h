#pragma once

// Tweens its object's position, local or world; an anchored kit rectangle moves in local space through
// its anchors (x and y only).

#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace Kiru
{
class TweenPosition : public UITween
{
    DORVAN_CLASS(TweenPosition)
public:
    using Vector3 = VornaEngine::Vector3;

    Vector3 from;
    Vector3 to;
    bool worldSpace;
    VornaEngine::Transform* m_Transform;
    UIRectBase* m_Rect;

    void Ctor() { UITween::Ctor(); }

    VornaEngine::Transform* GetCachedTransform();
    Vector3 GetValue();
    void SetValue(Vector3 value);
    void Awake();
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenPosition* Begin(VornaEngine::GameObject* go, float duration, Vector3 pos);
    static TweenPosition* Begin(VornaEngine::GameObject* go, float duration, Vector3 pos, bool worldSpace);
};
}  // namespace Kiru
