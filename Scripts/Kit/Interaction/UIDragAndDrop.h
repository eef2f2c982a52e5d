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
class UIDragScrollView;
class UIGrid;
class UIRootScaler;
class UITable;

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
    UIDragScrollView* m_DragScrollView;
    UIGrid* m_Grid;
    UITable* m_Table;
    int32_t m_TouchId;
    float m_DragStartTime;
    bool m_Pressed;
    int32_t m_PressTouchId;  // the touch that pressed the item; a held press's drag belongs to it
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
    // Finds the grid and the table from the home parent upwards.
    void FindLayout();
    // Asks the table, then the grid, to lay their children out again.
    void RepositionLayout();
};

// Switches an item's drag scroll view back on at the end of the frame in which the item was dropped, so that the
// release that ended the drag does not also reach the scroll view.
class UIDragAndDropItemReenable : public dorvan::Object
{
    DORVAN_CLASS(UIDragAndDropItemReenable)
public:
    UIDragScrollView* m_Target;
    dorvan::Object* m_Current;
    int32_t m_State;  // 0 before the wait, 1 waiting, -1 done

    static UIDragAndDropItemReenable* New(UIDragScrollView* target);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() { m_State = 0; }
    void Dispose() { m_State = -1; }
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
