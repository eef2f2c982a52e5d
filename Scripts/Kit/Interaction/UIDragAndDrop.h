#pragma once

// Picking a widget object up and dropping it elsewhere in the interface. UIDragAndDropItem sits on the
// object that can be dragged (with a collider, so that the event camera tells it about presses and
// drags); while dragged it travels under the enabled UIDragAndDropRoot and follows the touch, and on
// release it moves under the UIDragAndDropContainer below the touch, or back where it came from.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"

#include <climits>

namespace Kiru
{
class UIButton;
class UIRootScaler;

class UIDragAndDropItem : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragAndDropItem)
public:
    using Transform = VornaEngine::Transform;
    using GameObject = VornaEngine::GameObject;

    enum Restriction : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        PressAndHold = 3,
    };
    // The touch id of an item that is not being dragged.
    static constexpr int32_t kNoTouch = INT_MIN;

    Restriction restriction;
    bool cloneOnDrag;
    float pressAndHoldDelay;
    Transform* m_Transform;
    Transform* m_HomeParent;
    VornaEngine::Collider* m_Collider;
    VornaEngine::Collider2D* m_Collider2D;
    UIButton* m_Button;
    UIRootScaler* m_Root;
    int32_t m_TouchId;
    float m_DragStartTime;
    bool m_Pressed;
    bool m_Dragging;

    void Ctor();
    virtual void Start();
    void Update();
    void OnPress(bool pressed);
    void OnDragStart();
    void OnDrag(VornaEngine::Vector2 delta);
    void OnDragEnd();
    void StopDragging(GameObject* surface);

    virtual void StartDragging();
    virtual void OnDragDropStart();
    virtual void OnDragDropMove(VornaEngine::Vector2 delta);
    virtual void OnDragDropRelease(GameObject* surface);
    virtual void OnDragDropEnd() {}

private:
    void SetInputEnabled(bool enabled);
};

class UIDragAndDropContainer : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragAndDropContainer)
public:
    VornaEngine::Transform* reparentTarget;

    void Start();
};

class UIDragAndDropRoot : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragAndDropRoot)
public:
    // The transform of the enabled drag root, or null.
    static VornaEngine::Transform* root;

    void OnEnable();
    void OnDisable();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIDragAndDropItem::Restriction)
