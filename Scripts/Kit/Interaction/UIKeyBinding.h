#pragma once

// Keys and the event camera's notifications connected to the kit's objects: a key binding presses,
// clicks or selects its object from a keyboard key (with an optional modifier); key navigation moves the
// event camera's selection with the arrows and Tab to explicit neighbours or to the nearest control in
// the pressed direction (the legacy button-keys component converts itself into it).

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIKeyBinding : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIKeyBinding)
public:
    enum Modifier : int32_t
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 3,
    };
    enum Action : int32_t
    {
        PressAndClick = 0,
        Select = 1,
        All = 2,
    };

    int32_t keyCode;
    Modifier modifier;
    Action action;
    bool ignoreUp;
    bool isInput;
    bool pressed;

    void Ctor() {}

    void Start();
    void Update();
    // Registered on the input field's submit list: the key that submitted must not also select on its release.
    void OnSubmit();
    bool IsModifierActive();
};

class UIKeyNavigation : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIKeyNavigation)
public:
    using GameObject = VornaEngine::GameObject;
    using Vector3 = VornaEngine::Vector3;
    enum Constraint : int32_t
    {
        None = 0,
        Vertical = 1,
        Horizontal = 2,
        Explicit = 3,
    };

    // The cosine of the cone's half angle around the direction of a move (about 45 degrees).
    static constexpr float kConeCosine = 0.707f;

    Constraint constraint;
    GameObject* onUp;
    GameObject* onDown;
    GameObject* onLeft;
    GameObject* onRight;
    GameObject* onClick;
    bool startsSelected;

    // Every enabled key navigation, in enabling order.
    static BufferList<UIKeyNavigation*>* s_List;

    // The list exists once the class is in use, also for managed readers before any navigation is enabled.
    void Ctor() { GetList(); }

    static BufferList<UIKeyNavigation*>* GetList();
    virtual void OnEnable();
    void OnDisable();
    GameObject* GetLeft();
    GameObject* GetRight();
    GameObject* GetUp();
    GameObject* GetDown();
    GameObject* Get(bool horizontal, Vector3 direction);
    static Vector3 GetCenter(GameObject* gameObject);
    void OnKey(int32_t key);
    void OnClick();
};

// The older form of key navigation with references to its neighbours' components; on enabling it moves
// them into the key navigation's fields.
class UIButtonKeys : public UIKeyNavigation
{
    DORVAN_CLASS(UIButtonKeys)
public:
    UIButtonKeys* selectOnClick;
    UIButtonKeys* selectOnUp;
    UIButtonKeys* selectOnDown;
    UIButtonKeys* selectOnLeft;
    UIButtonKeys* selectOnRight;

    void Ctor() { UIKeyNavigation::Ctor(); }

    void OnEnable() override;
    void Upgrade();
};
}  // namespace Kiru
DORVAN_DECLARE_ENUM(Kiru::UIKeyBinding::Modifier)
DORVAN_DECLARE_ENUM(Kiru::UIKeyBinding::Action)
DORVAN_DECLARE_ENUM(Kiru::UIKeyNavigation::Constraint)
