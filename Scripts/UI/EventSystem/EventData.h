#pragma once

// The event data the UI library hands to receivers: the base record, the axis record of navigation moves
// and the pointer record of one pointer, with the raycast hit record that the pointer record carries.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/UI/UIAssembly.h"

namespace VornaEngine
{
class Camera;
}

namespace VornaEngine::UI
{
class EventSystem;
class InputModuleBase;
class RaycasterBase;

enum class MoveDir : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

enum class PointerButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::MoveDir)
DORVAN_DECLARE_ENUM(VornaEngine::UI::PointerButton)

namespace VornaEngine::UI
{
// One hit of a raycaster; the default record (all zero, null references) stands for no hit.
struct RaycastInfo
{
    DORVAN_CLASS(RaycastInfo)
public:
    GameObject* gameObject;
    RaycasterBase* module;
    float distance;
    float index;  // the result list's count when the hit was added
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;

    bool isValid() const;
    void Clear();
    dorvan::String* ToString() const;
};

class EventDataBase : public dorvan::Object
{
    DORVAN_CLASS(EventDataBase)
public:
    EventSystem* m_EventSystem;
    bool m_Used;

    static EventDataBase* New(EventSystem* eventSystem);
    void Ctor(EventSystem* eventSystem) { m_EventSystem = eventSystem; }
    void Reset() { m_Used = false; }
    void Use() { m_Used = true; }
    bool used() const { return m_Used; }
    InputModuleBase* get_activeModule();
    GameObject* GetSelection();
    void SetSelection(GameObject* value);
};

class AxisEventInfo : public EventDataBase
{
    DORVAN_CLASS(AxisEventInfo)
public:
    Vector2 moveAmount;
    MoveDir moveDir;

    static AxisEventInfo* New(EventSystem* eventSystem);
};

class PointerEventInfo : public EventDataBase
{
    DORVAN_CLASS(PointerEventInfo)
public:
    GameObject* pressTarget;  // set through set_pressTarget, which keeps the previous one
    GameObject* hoverTarget;
    GameObject* previousPressTarget;
    GameObject* rawPressTarget;
    GameObject* dragTarget;
    RaycastInfo pointerCurrentRaycast;
    RaycastInfo pointerPressRaycast;
    bool clickEligible;
    int32_t pointerId;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPoint;
    Vector3 m_WorldPosition;  // obsolete: kept for old callers
    Vector3 m_WorldNormal;    // obsolete: kept for old callers
    float lastClickTime;
    int32_t clickCount;
    Vector2 scrollDelta;
    bool dragThresholdOn;
    bool dragging;
    PointerButton button;

    static PointerEventInfo* New(EventSystem* eventSystem);
    void Ctor(EventSystem* eventSystem);

    GameObject* get_pressTarget() const { return pressTarget; }
    // A new value moves the current one into previousPressTarget; the same value (engine equality)
    // changes nothing.
    void set_pressTarget(GameObject* value);

    // Kept for old callers.
    [[deprecated("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")]] Vector3 get_worldPosition() const
    {
        return m_WorldPosition;
    }
    [[deprecated("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")]] void set_worldPosition(Vector3 value)
    {
        m_WorldPosition = value;
    }
    [[deprecated("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")]] Vector3 get_worldNormal() const
    {
        return m_WorldNormal;
    }
    [[deprecated("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")]] void set_worldNormal(Vector3 value)
    {
        m_WorldNormal = value;
    }

    bool IsMoving() const { return delta.sqrMagnitude() > 0.0f; }
    bool HasScroll() const { return scrollDelta.sqrMagnitude() > 0.0f; }
    Camera* hoverCamera();
    Camera* pressCamera();
    dorvan::String* ToString();
};
}  // namespace VornaEngine::UI
