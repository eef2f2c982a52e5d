/*
 * Matches components by class name and reads or writes their members by name, so a mismatch shows
 * up at run time and not at compile time. Find locates the component, and the other helpers take
 * what it returns. A dead input, an absent member or one of another type gives null or does
 * nothing, so callers must test the result.
 */
#include "Scripts/Kit/Events/InputFieldLink.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Text/UILabel.h"

#include <cstring>

namespace Kiru
{
namespace
{
// Walks up the base classes, so a class derived from the input field matches too.
bool IsInputFieldClass(const dorvan::Class* klass)
{
    for (; klass != nullptr; klass = klass->parent)
        if (klass->FullName() == InputFieldLink::kInputFieldClass)
            return true;
    return false;
}

dorvan::Object* InputFieldMember(VornaEngine::Behaviour* input, const char* name)
{
    if (!VornaEngine::Object::IsAlive(input))
        return nullptr;
    const dorvan::Field* field = dorvan::FindField(input->GetClass(), name);
    return field == nullptr ? nullptr : dorvan::GetFieldValue(input, field);
}
}  // namespace

VornaEngine::Behaviour* InputFieldLink::Find(VornaEngine::GameObject* gameObject, bool inParents)
{
    if (!VornaEngine::Object::IsAlive(gameObject))
        return nullptr;
    // Without inParents the step yields null, so just the object itself is searched.
    for (VornaEngine::Transform* t = gameObject->GetTransform(); t != nullptr; t = inParents ? t->GetParent() : nullptr)
    {
        dorvan::Array<VornaEngine::ScriptBehaviour*>* scripts = t->GetGameObject()->GetComponents<VornaEngine::ScriptBehaviour>();
        for (size_t i = 0; scripts != nullptr && i < scripts->Length(); ++i)
        {
            VornaEngine::ScriptBehaviour* script = scripts->Data()[i];
            if (VornaEngine::Object::IsAlive(script) && IsInputFieldClass(script->GetClass()))
                return script;
        }
    }
    return nullptr;
}

EventDelegate::EntryList* InputFieldLink::SubmitList(VornaEngine::Behaviour* input)
{
    // The checked cast turns a member of another type into null.
    return dorvan::As<EventDelegate::EntryList>(InputFieldMember(input, "onSubmit"));
}

UILabel* InputFieldLink::Label(VornaEngine::Behaviour* input)
{
    return dorvan::As<UILabel>(InputFieldMember(input, "label"));
}

void InputFieldLink::SetPlaceholder(VornaEngine::Behaviour* input, dorvan::String* text)
{
    if (!VornaEngine::Object::IsAlive(input))
        return;
    // Going through the setter lets the field run its own code on the change, which a direct field
    // write would bypass.
    const dorvan::Property property = dorvan::FindProperty(input->GetClass(), "placeholderText", true);
    if (property.setter == nullptr)
        return;
    dorvan::Object* arguments[] = {text};
    dorvan::InvokeBoxed(property.setter, input, arguments, 1);
}

bool InputFieldLink::SelectionTakesText()
{
    // Find accepts a null or destroyed selection, so no check is needed here.
    return Find(UICamera::GetSelection(), false) != nullptr;
}
}  // namespace Kiru
