#pragma once

// The one tooltip window: a label on a background sprite. Show (text) places it at the pointer, hanging
// right and down from it and kept on screen, and fades (and with scaleOnFade zooms and slides) it in;
// an empty text fades it out. The latest tooltip to wake is the registered instance.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
class UIElement;
class UILabel;
class UISpriteWidget;

class UITooltipBox : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UITooltipBox)
public:
    using Vector3 = VornaEngine::Vector3;

    VornaEngine::Camera* viewCamera;
    UILabel* textLabel;
    UISpriteWidget* background;
    float fadeSpeed;
    bool scaleOnFade;

    VornaEngine::Transform* m_Trans;
    float m_Target;
    float m_Current;
    Vector3 m_Pos;
    Vector3 m_Size;
    dorvan::Array<UIElement*>* m_Widgets;

    static UITooltipBox* s_Instance;

    void Ctor();
    void Awake();
    void OnDestroy();
    void Start();
    void Update();

    virtual void SetText(dorvan::String* text);
    virtual void SetAlpha(float value);

    static bool GetIsVisible();
    static void Show(dorvan::String* text);
};
}  // namespace Kiru
