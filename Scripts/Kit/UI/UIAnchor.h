#pragma once

// Keeps its object at a side or corner of a reference rectangle: a container's widget bounds, a
// container panel's clip region (or the screen in the root's units when the panel does not clip), the
// bounds of the widgets under a container, or a camera's pixel rectangle. With runOnce it places the
// object once after start and again after every screen-size change; otherwise every frame.

#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
class UIElement;
class UIRootScaler;

class UIAnchor : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIAnchor)
public:
    using Vector2 = VornaEngine::Vector2;

    // A value outside 0..8 takes the left and bottom edges.
    enum class Side : int32_t
    {
        BottomLeft = 0,
        Left = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        Center = 8,
    };

    VornaEngine::Camera* uiCamera;
    VornaEngine::GameObject* container;
    Side side;
    bool runOnce;
    Vector2 relativeOffset;
    Vector2 pixelOffset;
    UIElement* legacyContainer;  // older data: becomes `container` at start

    VornaEngine::Transform* m_Trans;
    VornaEngine::Animation* m_Anim;
    VornaEngine::Rect m_Rect;
    UIRootScaler* m_Root;
    bool m_Started;

    void Ctor();
    void Awake();
    void OnDestroy();
    void Start();
    void Update();
    void ScreenResized();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIAnchor::Side)
