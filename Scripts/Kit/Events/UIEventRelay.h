#pragma once

// Turns the kit's input notifications, sent by name to an object, into delegate calls: each handler
// calls its delegate (a chain, in the order targets were added) with the relay's own game object and
// the notification's argument. UISnapshot marks an object to take snapshots of and only tags it.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UIEventRelay : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIEventRelay)
public:
    using GameObject = VornaEngine::GameObject;
    using GameObjectHandler = dorvan::DelegateOf<void(GameObject*)>;
    using BoolHandler = dorvan::DelegateOf<void(GameObject*, bool)>;
    using FloatHandler = dorvan::DelegateOf<void(GameObject*, float)>;
    using VectorHandler = dorvan::DelegateOf<void(GameObject*, VornaEngine::Vector2)>;
    using ObjectHandler = dorvan::DelegateOf<void(GameObject*, GameObject*)>;
    using KeyHandler = dorvan::DelegateOf<void(GameObject*, VornaEngine::KeyCode)>;

    dorvan::Object* parameter;
    GameObjectHandler* onSubmit;
    GameObjectHandler* onClick;
    GameObjectHandler* onDoubleClick;
    BoolHandler* onHover;
    BoolHandler* onPress;
    BoolHandler* onSelect;
    FloatHandler* onScroll;
    GameObjectHandler* onDragStart;
    VectorHandler* onDrag;
    GameObjectHandler* onDragOver;
    GameObjectHandler* onDragOut;
    GameObjectHandler* onDragEnd;
    ObjectHandler* onDrop;
    KeyHandler* onKey;
    BoolHandler* onTooltip;

    // The object's relay, added when it has none.
    static UIEventRelay* Get(GameObject* gameObject);

    void OnSubmit();
    void OnClick();
    void OnDoubleClick();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnSelect(bool selected);
    void OnScroll(float delta);
    void OnDragStart();
    void OnDrag(VornaEngine::Vector2 delta);
    // The dragged object that comes with these is not passed on.
    void OnDragOver(GameObject* dragged);
    void OnDragOut(GameObject* dragged);
    void OnDragEnd();
    void OnDrop(GameObject* dropped);
    void OnKey(VornaEngine::KeyCode key);
    void OnTooltip(bool show);
};

class UISnapshot : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UISnapshot)
public:
    // The tag the snapshot point gives its object.
    static constexpr const char* kSnapshotTag = "EditorOnly";

    bool isOrthographic;
    float nearClip;
    float farClip;
    int32_t fieldOfView;  // 10..80 degrees
    float orthoSize;

    void Ctor();
    void Start();
};
}  // namespace Kiru
