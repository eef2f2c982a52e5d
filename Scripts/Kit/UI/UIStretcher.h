#pragma once

// Sizes its object after a reference rectangle (a container's widget, a container panel's clip region
// or the screen, the widgets under a container, or a camera's pixel rectangle): the atlas sprite, the
// widget or the panel on the object, else the object's local scale. With runOnce it runs once after
// start and again after every screen-size change; otherwise every frame.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
class UIElement;
class UIPanel;
class UIRootScaler;
class UISpriteWidget;

class UIStretcher : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIStretcher)
public:
    using Vector2 = VornaEngine::Vector2;

    enum class StretchStyle : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Both = 3,
        ByHeight = 4,
        CoverKeepRatio = 5,
        FitInsideKeepRatio = 6,
    };

    VornaEngine::Camera* referenceCamera;
    VornaEngine::GameObject* container;
    StretchStyle stretchStyle;
    bool runOnce;
    Vector2 sizeFactor;
    Vector2 baseSize;
    Vector2 margin;
    UIElement* storedWidgetContainer;  // older data: becomes `container` at start

    VornaEngine::Transform* m_Trans;
    UIElement* m_Widget;
    UISpriteWidget* m_Sprite;
    UIPanel* m_Panel;
    UIRootScaler* m_Root;
    VornaEngine::Animation* m_Anim;
    VornaEngine::Rect m_Rect;
    bool m_Started;

    void Ctor();
    void Awake();
    void OnDestroy();
    void Start();
    void Update();
    void OnScreenResized();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIStretcher::StretchStyle)
