#pragma once

// Bars that show a value from 0 to 1. UIProgress fills (or cuts by its draw region) a foreground widget in
// proportion to the value, moves an optional thumb to it, quantises the value into steps and runs its change
// list when the stepped value changes. UISlider adds input: a press or drag on the background jumps to the
// touch, a drag of the thumb keeps its grab offset, arrow keys step. UIScroller is a scroll bar whose
// foreground is a movable bar of relative size barSize; scroll views drive it and read it. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Interaction/UIButton.h"

namespace VornaEngine
{
class Camera;
class Transform;
}  // namespace VornaEngine

namespace Kiru
{
class UIElement;

class UIProgress : public UIWidgetContainer
{
    DORVAN_CLASS(UIProgress)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Transform = VornaEngine::Transform;
    using OnDragFinished = dorvan::DelegateOf<void()>;

    enum FillDirection : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3,
    };

    OnDragFinished* onDragFinished;
    Transform* thumb;
    UIElement* m_Background;
    UIElement* m_Foreground;
    float m_Value;
    FillDirection m_Fill;
    Transform* m_Transform;
    bool m_IsDirty;
    VornaEngine::Camera* m_Camera;
    float m_DragOffset;
    int32_t numberOfSteps;
    EventDelegate::EntryList* onChange;

    // The bar whose change list is running.
    static UIProgress* current;

    void Ctor();

    Transform* GetCachedTransform();
    VornaEngine::Camera* GetCachedCamera();
    UIElement* GetForegroundWidget() { return m_Foreground; }
    void SetForegroundWidget(UIElement* value);
    UIElement* GetBackgroundWidget() { return m_Background; }
    void SetBackgroundWidget(UIElement* value);
    FillDirection GetFillDirection() { return m_Fill; }
    void SetFillDirection(FillDirection value);
    // The stored value, quantised to the steps when there are two or more.
    float GetValue();
    void SetValue(float value);
    float GetAlpha();
    void SetAlpha(float value);
    bool GetIsHorizontal() { return m_Fill == LeftToRight || m_Fill == RightToLeft; }
    bool GetIsInverted() { return m_Fill == RightToLeft || m_Fill == TopToBottom; }

    // The value under a screen point; the current value when the camera's ray misses the bar's plane.
    float ScreenToValue(Vector2 screenPos);
    virtual float LocalToValue(Vector2 localPos);
    virtual void ForceUpdate();
    void SetThumbPosition(Vector3 worldPos);
    virtual void Upgrade() {}
    virtual void OnStart() {}

    void Start();
    void Update();
    void OnValidate();

protected:
    // Runs the change list with this bar as current, unless another list is running.
    void RunChangeList();
    static void SetColliderEnabled(VornaEngine::GameObject* go, bool enabled);
    static bool HasCollider(VornaEngine::GameObject* go);
};

class UISlider : public UIProgress
{
    DORVAN_CLASS(UISlider)
public:
    enum Direction : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Upgraded = 2,
    };

    // Read once to upgrade data saved by an older layout.
    Transform* m_LegacyForeground;
    float m_LegacyValue;
    Direction m_LegacyDirection;
    bool m_LegacyInverted;

    void Ctor();

    [[deprecated("Use 'value' instead")]] float GetSliderValue() { return GetValue(); }
    [[deprecated("Use 'value' instead")]] void SetSliderValue(float value) { SetValue(value); }
    [[deprecated("Use 'fillDirection' instead")]] bool GetInverted() { return GetIsInverted(); }
    [[deprecated("Use 'fillDirection' instead")]] void SetInverted(bool) {}

    void Upgrade() override;
    void OnStart() override;
    void OnPressBackground(VornaEngine::GameObject* go, bool isPressed);
    void OnDragBackground(VornaEngine::GameObject* go, Vector2 delta);
    void OnPressForeground(VornaEngine::GameObject* go, bool isPressed);
    void OnDragForeground(VornaEngine::GameObject* go, Vector2 delta);
    void OnKey(int32_t key);

protected:
    void AddForegroundRelay(VornaEngine::GameObject* go);
};

class UIScroller : public UISlider
{
    DORVAN_CLASS(UIScroller)
public:
    float m_Size;
    float m_LegacyScroll;
    Direction m_LegacyScrollDirection;

    void Ctor();

    [[deprecated("Use 'value' instead")]] float GetScrollValue() { return GetValue(); }
    [[deprecated("Use 'value' instead")]] void SetScrollValue(float value) { SetValue(value); }
    float GetBarSize() { return m_Size; }
    void SetBarSize(float value);

    void Upgrade() override;
    void OnStart() override;
    float LocalToValue(Vector2 localPos) override;
    void ForceUpdate() override;
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIProgress::FillDirection)
DORVAN_DECLARE_ENUM(Kiru::UISlider::Direction)
