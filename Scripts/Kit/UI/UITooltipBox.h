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

    VornaEngine::Transform* cachedTransform;
    float targetLevel;
    float currentLevel;
    Vector3 anchorPosition;
    Vector3 boxSize;
    dorvan::Array<UIElement*>* fadeWidgets;

    static UITooltipBox* instance;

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
