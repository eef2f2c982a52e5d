/*
 * Lets keys drive the interface. A binding polls one key in Update and presses, clicks or selects
 * its own object, while navigation waits for key notifications and moves the selection to another
 * object. Both select through KeySelect and write to UICamera's shared statics, so the input
 * scheme must be set before the call that relies on it. Navigation components keep themselves in a
 * shared list while enabled, and Get searches it for the best neighbour in a direction.
 * UIButtonKeys is the same navigation with older link fields, converted before it is enabled.
 */
#include "Scripts/Kit/Interaction/UIKeyBinding.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Events/InputFieldLink.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <limits>

namespace Kiru
{
namespace
{
// The engine's key codes the bindings and navigation read.
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;
constexpr int32_t kKeyRightShift = 303;
constexpr int32_t kKeyLeftShift = 304;
constexpr int32_t kKeyRightControl = 305;
constexpr int32_t kKeyLeftControl = 306;
constexpr int32_t kKeyRightAlt = 307;
constexpr int32_t kKeyLeftAlt = 308;

bool KeyHeld(int32_t key)
{
    return VornaEngine::Input::GetKey(key);
}

bool ShiftHeld()
{
    return KeyHeld(kKeyLeftShift) || KeyHeld(kKeyRightShift);
}

// Whether an input field holds the keys: one is editing, or the selection carries one that has not begun yet.
bool KeyTextInputFocused()
{
    return UICamera::textInputFocused || InputFieldLink::SelectionTakesText();
}

void KeySelect(VornaEngine::GameObject* target)
{
    // The scheme in force goes along with the selection, so a caller that wants another one sets
    // inputScheme first.
    UICamera::ChangeSelection(target, UICamera::inputScheme);
}
}  // namespace

// ---- key binding ----

void UIKeyBinding::Start()
{
    VornaEngine::Behaviour* input = InputFieldLink::Find(GetGameObject(), false);
    // Remembered because Update treats the release of the key differently on an input field.
    isInput = input != nullptr;
    if (EventDelegate::EntryList* submit = InputFieldLink::SubmitList(input); submit != nullptr)
        EventDelegate::Add(submit, EventDelegate::Callback::Bind<&UIKeyBinding::OnSubmit>(this));
}

void UIKeyBinding::OnSubmit()
{
    // The key that submits a field is still down at this point. Its release would pass the select
    // test in Update and put the selection straight back on the field, so the flag marks that
    // release to be skipped.
    if (UICamera::currentKeyCode == keyCode && IsModifierActive())
        ignoreUp = true;
}

bool UIKeyBinding::IsModifierActive()
{
    switch (modifier)
    {
    // None does not demand that modifiers are up: the binding also acts while Shift is held.
    case None: return true;
    case Shift: return KeyHeld(kKeyLeftShift) || KeyHeld(kKeyRightShift);
    case Control: return KeyHeld(kKeyLeftControl) || KeyHeld(kKeyRightControl);
    case Alt: return KeyHeld(kKeyLeftAlt) || KeyHeld(kKeyRightAlt);
    }
    // A value outside the enum never matches, which leaves the binding inactive.
    return false;
}

void UIKeyBinding::Update()
{
    // A key code of 0 means that no key is bound.
    if (keyCode == 0 || !IsModifierActive())
        return;
    VornaEngine::GameObject* self = GetGameObject();
    // For All, the early return while text has the focus also skips the select step further down.
    if (action == PressAndClick || action == All)
    {
        // A field being typed into takes the keys.
        if (KeyTextInputFocused())
            return;
        // The key acts through the controller's record, as a mouse press on this object would.
        UICameraInputSource* controller = UICamera::GetControllerSource();
        UICamera::currentSource = controller;
        UICamera::inputScheme = UICamera::kSchemeMouse;
        // Handlers can read this object as the controller's target during the notifications. A
        // missing controller does not stop them from being sent.
        if (controller != nullptr)
            controller->currentTarget = self;
        // Down and up are tested separately, so a tap within one frame still gives press, release
        // and click in that order.
        if (VornaEngine::Input::GetKeyDown(keyCode))
        {
            pressed = true;
            UICamera::Dispatch(self, "OnPressChange", dorvan::BoxValue(true));
        }
        if (VornaEngine::Input::GetKeyUp(keyCode))
        {
            UICamera::Dispatch(self, "OnPressChange", dorvan::BoxValue(false));
            // A click needs a press seen by this binding. A key that went down while a field was
            // being typed into, and comes up afterwards, gives a release but no click.
            if (pressed)
            {
                UICamera::Dispatch(self, "OnClicked", nullptr);
                pressed = false;
            }
        }
        // Cleared again so that this object does not remain the controller's target after the
        // update.
        if (controller != nullptr)
            controller->currentTarget = nullptr;
    }
    // Selection happens on release, and for All it comes after the click.
    if ((action == Select || action == All) && VornaEngine::Input::GetKeyUp(keyCode))
    {
        if (!isInput)
        {
            KeySelect(self);
        }
        else
        {
            // A field is not selected by the release that submitted it, nor while text is being
            // entered.
            if (!ignoreUp && !KeyTextInputFocused())
                KeySelect(self);
            // Cleared on each release that gets here, so one submit swallows one release.
            ignoreUp = false;
        }
    }
}

// ---- key navigation ----

BufferList<UIKeyNavigation*>* UIKeyNavigation::s_List = nullptr;

BufferList<UIKeyNavigation*>* UIKeyNavigation::GetList()
{
    // Created at first use, so the first component to be enabled needs no set-up elsewhere.
    if (s_List == nullptr)
        s_List = BufferList<UIKeyNavigation*>::New();
    return s_List;
}

void UIKeyNavigation::OnEnable()
{
    GetList()->Add(this);
    if (!startsSelected)
        return;
    VornaEngine::GameObject* selection = UICamera::GetSelection();
    // A selection that is alive and active is kept; this object takes over only when there is
    // none.
    if (!VornaEngine::Object::IsAlive(selection) || !selection->GetActiveInHierarchy())
    {
        // Set first, because KeySelect passes the current scheme on.
        UICamera::inputScheme = UICamera::kSchemeController;
        KeySelect(GetGameObject());
    }
}

void UIKeyNavigation::OnDisable()
{
    // Get does not test whether a component is enabled, so a disabled one has to leave the list
    // here.
    GetList()->Remove(this);
}

VornaEngine::GameObject* UIKeyNavigation::GetLeft()
{
    // A link set by hand wins over the constraint. If its object is inactive, the search below
    // takes over.
    if (KiruTools::GetActive(onLeft))
        return onLeft;
    // Vertical rules out sideways searches and Explicit rules out all of them, leaving only links
    // set by hand.
    if (constraint == Vertical || constraint == Explicit)
        return nullptr;
    return Get(true, Vector3(-1, 0, 0));
}

VornaEngine::GameObject* UIKeyNavigation::GetRight()
{
    if (KiruTools::GetActive(onRight))
        return onRight;
    if (constraint == Vertical || constraint == Explicit)
        return nullptr;
    return Get(true, Vector3(1, 0, 0));
}

VornaEngine::GameObject* UIKeyNavigation::GetUp()
{
    if (KiruTools::GetActive(onUp))
        return onUp;
    // The mirror of the sideways case: here it is Horizontal that blocks the search.
    if (constraint == Horizontal || constraint == Explicit)
        return nullptr;
    return Get(false, Vector3(0, 1, 0));
}

VornaEngine::GameObject* UIKeyNavigation::GetDown()
{
    if (KiruTools::GetActive(onDown))
        return onDown;
    if (constraint == Horizontal || constraint == Explicit)
        return nullptr;
    return Get(false, Vector3(0, -1, 0));
}

VornaEngine::GameObject* UIKeyNavigation::Get(bool horizontal, Vector3 direction)
{
    VornaEngine::Transform* own = GetTransform();
    // Turned into world space to match the centres, so that left and right follow a rotated
    // interface.
    direction = own->TransformDirection(direction);
    const Vector3 centre = GetCenter(GetGameObject());
    float best = std::numeric_limits<float>::max();
    GameObject* result = nullptr;
    BufferList<UIKeyNavigation*>* list = GetList();
    for (int32_t i = 0; i < list->count; ++i)
    {
        UIKeyNavigation* other = list->Get(i);
        if (other == this || !VornaEngine::Object::IsAlive(other))
            continue;
        UIButton* button = other->GetGameObject()->GetComponent<UIButton>();
        // A disabled button cannot be a target, but an object with no button at all can.
        if (VornaEngine::Object::IsAlive(button) && !button->GetIsEnabled())
            continue;
        Vector3 offset = GetCenter(other->GetGameObject()) - centre;
        // The dot product with a unit vector is the cosine of the angle to the move. A value below
        // the limit lies outside the cone and is skipped, however near it is.
        if (Vector3::Dot(direction, offset.normalized()) < kConeCosine)
            continue;
        // Distance off the axis of the move counts twice.
        offset = own->InverseTransformDirection(offset);
        // For a move to the right, an offset of (100, 0) weighs 10000, while (80, 40) becomes (80,
        // 80) and weighs 12800. If the cone admits both, the aligned one wins although it is
        // farther away.
        if (horizontal)
            offset.y *= 2.0f;
        else
            offset.x *= 2.0f;
        const float weight = offset.sqrMagnitude();
        // An equal weight passes this test, so of two equally good candidates the later one in the
        // list is taken.
        if (weight > best)
            continue;
        result = other->GetGameObject();
        best = weight;
    }
    return result;
}

VornaEngine::Vector3 UIKeyNavigation::GetCenter(GameObject* gameObject)
{
    UIElement* widget = dorvan::NullCheck(gameObject)->GetComponent<UIElement>();
    if (VornaEngine::Object::IsAlive(widget))
    {
        dorvan::Array<Vector3>* corners = widget->GetWorldCorners();
        // Halfway between two opposite corners is the middle of the element wherever its pivot
        // lies. Objects without an element fall back to their position.
        return Vector3::Lerp(corners->Data()[0], corners->Data()[2], 0.5f);
    }
    return gameObject->GetTransform()->GetPosition();
}

void UIKeyNavigation::OnKey(int32_t key)
{
    // A message can reach a component that is disabled, so the state is tested here.
    if (!GetEnabled() || !GetGameObject()->GetActiveInHierarchy())
        return;
    GameObject* target = nullptr;
    switch (key)
    {
    case kKeyUp: target = GetUp(); break;
    case kKeyDown: target = GetDown(); break;
    case kKeyRight: target = GetRight(); break;
    case kKeyLeft: target = GetLeft(); break;
    case kKeyTab:
        // The first direction that yields an object wins. In a single column nothing lies to the
        // right, so Tab goes down; at the bottom it goes up. With Shift the order is reversed,
        // starting from the left.
        if (ShiftHeld())
        {
            target = GetLeft();
            if (target == nullptr)
                target = GetUp();
            if (target == nullptr)
                target = GetDown();
            if (target == nullptr)
                target = GetRight();
        }
        else
        {
            target = GetRight();
            if (target == nullptr)
                target = GetDown();
            if (target == nullptr)
                target = GetUp();
            if (target == nullptr)
                target = GetLeft();
        }
        break;
    default: break;
    }
    // Null means an unhandled key or no neighbour, and the selection stays where it is.
    if (target != nullptr)
        KeySelect(target);
}

void UIKeyNavigation::OnClick()
{
    if (GetEnabled() && GetGameObject()->GetActiveInHierarchy() && KiruTools::GetActive(onClick))
        KeySelect(onClick);
}

// ---- legacy button keys ----

void UIButtonKeys::OnEnable()
{
    // The older links are converted first, so that they are in place before the object can become
    // selected.
    Upgrade();
    UIKeyNavigation::OnEnable();
}

void UIButtonKeys::Upgrade()
{
    // Each pair points at the two fields themselves, so one loop can read and rewrite all five
    // links.
    struct Pair
    {
        GameObject** target;
        UIButtonKeys** legacy;
    };
    const Pair pairs[] = {{&onClick, &selectOnClick},
                          {&onLeft, &selectOnLeft},
                          {&onRight, &selectOnRight},
                          {&onUp, &selectOnUp},
                          {&onDown, &selectOnDown}};
    for (const Pair& pair : pairs)
    {
        // A link that is already set wins and its older counterpart is left alone. A converted
        // field is cleared, so running this again changes nothing.
        if (*pair.target == nullptr && *pair.legacy != nullptr)
        {
            *pair.target = (*pair.legacy)->GetGameObject();
            *pair.legacy = nullptr;
        }
    }
}

DORVAN_DEFINE_CLASS(UIKeyBinding, "", "UIKeyBinding", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("keyCode", &UIKeyBinding::keyCode);
    c.Field("modifier", &UIKeyBinding::modifier);
    c.Field("action", &UIKeyBinding::action);
    // These flags follow a key press in progress and have no meaning in saved data.
    c.Field("ignoreUp", &UIKeyBinding::ignoreUp, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("isInput", &UIKeyBinding::isInput, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("pressed", &UIKeyBinding::pressed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIKeyBinding::Ctor>();
    c.Method<&UIKeyBinding::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIKeyBinding::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIKeyBinding::OnSubmit>("OnSubmit", dorvan::kMethodPrivate);
    c.Method<&UIKeyBinding::IsModifierActive>("IsModifierActive", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIKeyNavigation, "", "UIKeyNavigation", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("constraint", &UIKeyNavigation::constraint);
    c.Field("onUp", &UIKeyNavigation::onUp);
    c.Field("onDown", &UIKeyNavigation::onDown);
    c.Field("onLeft", &UIKeyNavigation::onLeft);
    c.Field("onRight", &UIKeyNavigation::onRight);
    c.Field("onClick", &UIKeyNavigation::onClick);
    c.Field("startsSelected", &UIKeyNavigation::startsSelected);
    c.StaticField("list", &UIKeyNavigation::s_List);
    c.Constructor<&UIKeyNavigation::Ctor>();
    c.Method<&UIKeyNavigation::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UIKeyNavigation::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIKeyNavigation::GetLeft>("GetLeft");
    c.Method<&UIKeyNavigation::GetRight>("GetRight");
    c.Method<&UIKeyNavigation::GetUp>("GetUp");
    c.Method<&UIKeyNavigation::GetDown>("GetDown");
    c.Method<&UIKeyNavigation::Get>("Get");
    c.Method<&UIKeyNavigation::GetCenter>("GetCenter");
    // Keys arrive under the string OnKeyPressed, which differs from the C++ name. Being virtual,
    // it can be overridden by subclasses.
    c.Method<&UIKeyNavigation::OnKey>("OnKeyPressed", dorvan::kMethodVirtual);
    c.Method<&UIKeyNavigation::OnClick>("OnClicked", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(UIButtonKeys, "", "UIButtonKeys", kKitAssemblyName, UIKeyNavigation)
{
    c.Field("selectOnClick", &UIButtonKeys::selectOnClick);
    c.Field("selectOnUp", &UIButtonKeys::selectOnUp);
    c.Field("selectOnDown", &UIButtonKeys::selectOnDown);
    c.Field("selectOnLeft", &UIButtonKeys::selectOnLeft);
    c.Field("selectOnRight", &UIButtonKeys::selectOnRight);
    c.Constructor<&UIButtonKeys::Ctor>();
    // Registered again for this class so that enabling it runs Upgrade before the inherited part.
    c.Method<&UIButtonKeys::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UIButtonKeys::Upgrade>("Upgrade");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UIKeyBinding::Modifier, "UIKeyBinding", "Modifier", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Shift", 1, dorvan::kFieldPublic);
    c.Constant("Control", 2, dorvan::kFieldPublic);
    c.Constant("Alt", 3, dorvan::kFieldPublic);
}

// All takes both branches of Update, so one key clicks the object and then selects it.
DORVAN_DEFINE_ENUM(Kiru::UIKeyBinding::Action, "UIKeyBinding", "Action", Kiru::kKitAssemblyName)
{
    c.Constant("PressAndClick", 0, dorvan::kFieldPublic);
    c.Constant("Select", 1, dorvan::kFieldPublic);
    c.Constant("All", 2, dorvan::kFieldPublic);
}

// The names give the axis that stays open: Vertical still searches up and down.
DORVAN_DEFINE_ENUM(Kiru::UIKeyNavigation::Constraint, "UIKeyNavigation", "Constraint", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
    c.Constant("Horizontal", 2, dorvan::kFieldPublic);
    c.Constant("Explicit", 3, dorvan::kFieldPublic);
}
