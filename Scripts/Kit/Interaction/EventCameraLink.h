#pragma once

// The event camera as the key and effect components reach it: its notification channel, its selection
// setter, its controller record and its focus queries. The camera's members have carried two sets of
// names (Notify / Dispatch, SetSelection with a scheme / ChangeSelection, a derived input-focus test / the
// stored textInputFocused flag); each operation here takes whichever the camera has, so these components
// follow the camera without an edit. Fold the branches away once only the newer names remain.

#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Internal/InputFieldLink.h"

namespace Kiru
{
namespace EventCameraLink
{
// Sends the notification through the camera's channel (no re-entry, a copy to the global listener).
template<class Camera = UICamera>
void Send(VornaEngine::GameObject* target, const char* name, dorvan::Object* argument)
{
    if constexpr (requires { Camera::Dispatch(target, name, argument); })
        Camera::Dispatch(target, name, argument);
    else
        Camera::Notify(target, name, argument);
}

// Asks for the selection to become the object at the end of the frame, under the current input scheme.
template<class Camera = UICamera>
void Select(VornaEngine::GameObject* target)
{
    if constexpr (requires { Camera::ChangeSelection(target, Camera::inputScheme); })
        Camera::ChangeSelection(target, Camera::inputScheme);
    else
        Camera::SetSelection(target, Camera::inputScheme);
}

// The record through which keys and controllers press objects; null before any event camera woke.
template<class Camera = UICamera>
UICameraInputSource* Controller()
{
    if constexpr (requires { Camera::GetControllerSource(); })
        return Camera::GetControllerSource();
    else
        return Camera::s_Controller;
}

// Whether an input field holds the keys: the selection carries one.
template<class Camera = UICamera>
bool TextInputFocused()
{
    if constexpr (requires { Camera::textInputFocused; })
        return Camera::textInputFocused || InputFieldLink::SelectionTakesText();
    else
        return InputFieldLink::SelectionTakesText();
}

// Whether the camera shows the object as highlighted: under the mouse the hovered object, under the
// controller the selection, under touch none.
template<class Camera = UICamera>
bool IsFocusTarget(VornaEngine::GameObject* target)
{
    if constexpr (requires { Camera::IsFocusTarget(target); })
        return Camera::IsFocusTarget(target);
    else if (Camera::inputScheme == Camera::kSchemeMouse)
        return target == Camera::hitObject;
    else if (Camera::inputScheme == Camera::kSchemeController)
        return target == Camera::GetSelection();
    else
        return false;
}
}  // namespace EventCameraLink
}  // namespace Kiru
