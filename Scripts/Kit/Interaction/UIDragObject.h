#pragma once

// Components moved by the event camera's drags: UIDragObject moves a target transform along a plane with
// momentum, optionally kept inside a panel; UIDragResizeWidget resizes a widget by one of its corners or
// sides; UIDraggableCamera moves the camera it sits on with momentum, kept over a root's widgets; and
// UIDragCamera forwards its object's press, drag and wheel to a draggable camera.

#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

namespace Kiru
{
class UIElement;
class UIPanel;
class UIRectBase;
class UIRootScaler;

class UIDragObject : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragObject)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Transform = VornaEngine::Transform;

    enum DragEffect : int32_t
    {
        None = 0,
        Momentum = 1,
        MomentumAndSpring = 2,
    };

    Transform* target;
    UIPanel* boundsPanel;
    Vector3 scrollMomentum;
    bool restrictWithinPanel;
    UIRectBase* contentRect;
    DragEffect dragEffect;
    float momentumAmount;
    Vector3 m_DragMovement;
    // An older single wheel factor, folded into scrollMomentum when enabled.
    float m_LegacyScrollWheelFactor;

    VornaEngine::Plane m_Plane;
    Vector3 m_TargetPosition;
    Vector3 m_LastPosition;
    Vector3 m_Momentum;
    Vector3 m_Scroll;
    VornaEngine::Bounds m_Bounds;
    int32_t m_TouchId;
    bool m_Started;
    bool m_Pressed;

    void Ctor();
    Vector3 GetDragMovement() { return m_DragMovement; }
    void SetDragMovement(Vector3 value) { m_DragMovement = value; }

    void OnEnable();
    void OnDisable();
    void LateUpdate();
    void OnPress(bool pressed);
    void OnDrag(Vector2 delta);
    void OnScroll(float delta);

    void FindPanel();
    void UpdateBounds();
    void Move(Vector3 worldDelta);
    void CancelMovement();
    void CancelSpring();

private:
    bool Usable();
};

class UIDragResizeWidget : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragResizeWidget)
public:
    using Vector3 = VornaEngine::Vector3;

    UIElement* target;
    int32_t pivot;  // the handle being dragged (Pivot)
    int32_t minWidth;
    int32_t minHeight;
    int32_t maxWidth;
    int32_t maxHeight;

    VornaEngine::Plane m_Plane;
    Vector3 m_RayPosition;
    Vector3 m_LocalPosition;
    int32_t m_Width;
    int32_t m_Height;
    bool m_Dragging;

    void Ctor();
    void OnDragStart();
    void OnDrag(VornaEngine::Vector2 delta);
    void OnDragEnd();
};

class UIDraggableCamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDraggableCamera)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Transform = VornaEngine::Transform;

    static constexpr const char* kMissingRootError = " needs a bounds root to keep the camera over; the draggable camera is switched off.";

    Transform* boundsRoot;
    Vector2 dragScale;
    float scrollWheelFactor;
    UIDragObject::DragEffect dragEffect;
    bool smoothDragStart;
    float momentumAmount;

    VornaEngine::Camera* m_Camera;
    Transform* m_Transform;
    bool m_Pressed;
    Vector2 m_Momentum;
    VornaEngine::Bounds m_Bounds;
    float m_Scroll;
    UIRootScaler* m_Root;
    bool m_DragStarted;

    void Ctor();
    Vector2 GetCurrentMomentum() { return m_Momentum; }
    void SetCurrentMomentum(Vector2 value) { m_Momentum = value; }

    void Start();
    void Update();
    void Press(bool pressed);
    void Drag(Vector2 delta);
    void Scroll(float delta);
    bool ConstrainToBounds(bool immediate);

private:
    Vector3 CalculateConstrainOffset();
    void DisableSpring();
};

class UIDragCamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragCamera)
public:
    UIDraggableCamera* draggableCamera;

    void Awake();
    void OnPress(bool pressed);
    void OnDrag(VornaEngine::Vector2 delta);
    void OnScroll(float delta);

private:
    bool Usable();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIDragObject::DragEffect)
