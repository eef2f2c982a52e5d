/*
 * Declares three tweens that share one shape on top of UITween: two ends, a cached target, and an
 * optional request for an enclosing table to lay out again. GetValue and SetValue go through the
 * cached lookup, and the capture and restore methods are built on those two, so they work before
 * the tween has ever run.
 */
#pragma once

// Tweens a widget's width or height (whole units, halves to the even neighbour) and an object's local
// scale.

#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace Kiru
{
class UITable;

class TweenWidth : public UITween
{
    DORVAN_CLASS(TweenWidth)
public:
    int32_t from;
    int32_t to;
    // When set, each OnUpdate asks the nearest table to lay out again; it is cleared when no table
    // is found.
    bool updateTable;
    // Filled on first use by GetCachedWidget and looked up again if destroyed, so read it through
    // that method.
    UIElement* m_Widget;
    UITable* m_Table;

    void Ctor();

    UIElement* GetCachedWidget();
    int32_t GetValue() { return GetCachedWidget()->GetWidth(); }
    void SetValue(int32_t value) { GetCachedWidget()->SetWidth(value); }
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenWidth* Begin(UIElement* widget, float duration, int32_t width);
};

class TweenHeight : public UITween
{
    DORVAN_CLASS(TweenHeight)
public:
    int32_t from;
    int32_t to;
    bool updateTable;
    UIElement* m_Widget;
    UITable* m_Table;

    void Ctor();

    UIElement* GetCachedWidget();
    int32_t GetValue() { return GetCachedWidget()->GetHeight(); }
    void SetValue(int32_t value) { GetCachedWidget()->SetHeight(value); }
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenHeight* Begin(UIElement* widget, float duration, int32_t height);
};

class TweenScale : public UITween
{
    DORVAN_CLASS(TweenScale)
public:
    using Vector3 = VornaEngine::Vector3;

    Vector3 from;
    Vector3 to;
    bool updateTable;
    VornaEngine::Transform* m_Transform;
    // Kept between updates and searched for again only when it is unset or destroyed.
    UITable* m_Table;

    void Ctor();

    VornaEngine::Transform* GetCachedTransform();
    Vector3 GetValue() { return GetCachedTransform()->GetLocalScale(); }
    // Writes local scale, so the parents' scale still multiplies the result.
    void SetValue(Vector3 value) { GetCachedTransform()->SetLocalScale(value); }
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenScale* Begin(VornaEngine::GameObject* go, float duration, Vector3 scale);
};
}  // namespace Kiru
