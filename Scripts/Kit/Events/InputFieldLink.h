#pragma once

// What the kit's key and text components need of the input field (UIInput), reached through the
// runtime's reflection by the field's class and member names: the field on an object or its parents,
// its submit list, its label and its placeholder. Keeping the link by name lets these components stand
// below the input field in the kit's layering.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"

namespace Kiru
{
class UILabel;

namespace InputFieldLink
{
inline constexpr const char* kInputFieldClass = "UIInput";

// The input field on the object (or, with inParents, on it or its nearest parent that has one); null
// when there is none.
VornaEngine::Behaviour* Find(VornaEngine::GameObject* gameObject, bool inParents);
// The field's submit list (null when it has none).
EventDelegate::EntryList* SubmitList(VornaEngine::Behaviour* input);
// The label the field edits.
UILabel* Label(VornaEngine::Behaviour* input);
void SetPlaceholder(VornaEngine::Behaviour* input, dorvan::String* text);
// Whether the event camera's selection carries an input field, which then takes the keys.
bool SelectionTakesText();
}  // namespace InputFieldLink
}  // namespace Kiru
