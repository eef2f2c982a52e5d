/*
 * Reaches a scroll view through the runtime's reflection data, so that callers need no compiled
 * dependency on its class. Find uses the cached class to ask a game object for the component, and
 * the other calls look up a field or method by name on the object they are given.
 * ScrollLinkFieldAddress checks a field's type before handing out a raw address. A missing class,
 * field or method turns a call into a no-op or a none result.
 */
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"

#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Registration.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/SpringPosition.h"

namespace Kiru
{
namespace
{
constexpr const char* kScrollViewClassName = "UIScrollView";

// The address of an instance field of the object's class holding a bool, or a 32-bit integer or
// enumeration; none when the class has no such field.
void* ScrollLinkFieldAddress(dorvan::Object* object, const char* name, bool wantBool)
{
    if (object == nullptr)
        return nullptr;
    const dorvan::Field* field = dorvan::FindField(object->GetClass(), name);
    // The offset arithmetic below holds only for instance fields stored in the object itself, so
    // static and by-reference fields are refused.
    if (field == nullptr || field->staticAddress != nullptr || field->type == nullptr || field->type->byRef)
        return nullptr;
    const dorvan::Type* type = field->type;
    // An enumeration is accepted only when its values take four bytes, since GetMovement reads the
    // address as an int32_t.
    const bool isInt = type->code == dorvan::kTypeInt32 ||
                       (type->code == dorvan::kTypeValueType && type->klass != nullptr && type->klass->isEnum &&
                        type->klass->valueSize == sizeof(int32_t));
    if (wantBool ? type->code != dorvan::kTypeBoolean : !isInt)
        return nullptr;
    return reinterpret_cast<char*>(object) + field->offset;
}
}  // namespace

dorvan::Class* UIScrollViewLink::s_ScrollViewClass = nullptr;

dorvan::Class* UIScrollViewLink::ScrollViewClass()
{
    // A failed lookup leaves the cache null, so the next call searches again; once set, it is
    // kept.
    if (s_ScrollViewClass == nullptr)
    {
        const dorvan::Image* image = dorvan::FindImage(kKitAssemblyName);
        if (image != nullptr)
            s_ScrollViewClass = dorvan::FindClass(image, "", kScrollViewClassName);
    }
    return s_ScrollViewClass;
}

VornaEngine::Component* UIScrollViewLink::Find(VornaEngine::GameObject* gameObject)
{
    dorvan::Class* klass = ScrollViewClass();
    if (klass == nullptr || !VornaEngine::Object::IsAlive(gameObject))
        return nullptr;
    VornaEngine::Component* found = gameObject->GetComponent(dorvan::GetReflectionType(klass));
    return VornaEngine::Object::IsAlive(found) ? found : nullptr;
}

int32_t UIScrollViewLink::GetMovement(VornaEngine::Component* scrollView)
{
    const auto* movement = static_cast<const int32_t*>(ScrollLinkFieldAddress(scrollView, "movement", false));
    return movement != nullptr ? *movement : -1;
}

void UIScrollViewLink::SetRestrictWithinPanel(VornaEngine::Component* scrollView, bool value)
{
    if (auto* restrict = static_cast<bool*>(ScrollLinkFieldAddress(scrollView, "restrictWithinPanel", true)))
        *restrict = value;
}

void UIScrollViewLink::UpdateScrollbars(VornaEngine::Component* scrollView, bool recalculateBounds)
{
    // UITable passes the result of Find straight in, so none is an expected argument.
    if (scrollView == nullptr)
        return;
    const dorvan::Method* method = dorvan::FindMethod(scrollView->GetClass(), "UpdateScrollbars", 1, 0);
    // Invoke receives untyped argument pointers, so the signature must be exactly one bool before
    // the address of recalculateBounds is passed.
    if (method == nullptr || method->parameters.size() != 1 || method->parameters[0] != dorvan::TypeOf<bool>())
        return;
    void* arguments[] = {&recalculateBounds};
    dorvan::Invoke(method, scrollView, arguments);
}

void UIScrollViewLink::SetSpringUpdatesScrollView(SpringPosition* spring)
{
    if (auto* update = static_cast<bool*>(ScrollLinkFieldAddress(spring, "updateScrollView", true)))
        *update = true;
}
}  // namespace Kiru
