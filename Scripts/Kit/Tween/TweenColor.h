#pragma once

// Tweens the alpha or the colour of what its object shows: a kit rectangle or widget, a sprite
// renderer, its renderer's own material or (colour only) a light. The target is looked up once, on
// first use; without one nothing is driven.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Tween/UITween.h"

namespace Kiru
{
class TweenAlpha : public UITween
{
    DORVAN_CLASS(TweenAlpha)
public:
    float from;
    float to;
    bool m_Cached;
    UIRectBase* m_Rect;
    VornaEngine::Material* m_Material;
    VornaEngine::SpriteRenderer* m_SpriteRenderer;

    void Ctor();

    float GetValue();
    void SetValue(float value);
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }

    static TweenAlpha* Begin(VornaEngine::GameObject* go, float duration, float alpha);

private:
    void Cache();
};

class TweenColor : public UITween
{
    DORVAN_CLASS(TweenColor)
public:
    using Color = VornaEngine::Color;

    Color from;
    Color to;
    bool m_Cached;
    UIElement* m_Widget;
    VornaEngine::Material* m_Material;
    VornaEngine::Light* m_Light;
    VornaEngine::SpriteRenderer* m_SpriteRenderer;

    void Ctor();

    Color GetValue();
    void SetValue(Color value);
    void OnUpdate(float factor, bool isFinished) override;
    void SetStartToCurrentValue() override { from = GetValue(); }
    void SetEndToCurrentValue() override { to = GetValue(); }
    void SetCurrentValueToStart() { SetValue(from); }
    void SetCurrentValueToEnd() { SetValue(to); }

    static TweenColor* Begin(VornaEngine::GameObject* go, float duration, Color color);

private:
    void Cache();
};
}  // namespace Kiru
