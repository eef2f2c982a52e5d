// KiruTools' names (an object's path in the hierarchy, class and method names) and the calls it makes by name.

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/ObjectText.h"

#include <string>

namespace Kiru
{
using VornaEngine::Component;
using EngineObject = VornaEngine::Object;

namespace
{
constexpr const char* kMissingObjectName = "Null";
constexpr const char* kHierarchySeparator = "\\";
constexpr const char* kMethodSeparator = "/";
// GetTypeName cuts this prefix and the next one with literal lengths, 2 and 12, so a changed
// string needs its count changed there too.
constexpr const char* kKitClassPrefix = "UI";
constexpr const char* kEngineNamespacePrefix = "VornaEngine.";
}  // namespace

// Climbs from the object to its root and puts each parent's name in front, so the root comes
// first: Label under Panel under Root gives Root\Panel\Label. A dead object gives an empty string.
dorvan::String* KiruTools::GetHierarchy(GameObject* gameObject)
{
    if (!EngineObject::IsAlive(gameObject))
        return dorvan::NewStringUtf8("");
    std::string path = dorvan::ToUtf8(gameObject->GetName());
    for (Transform* parent = gameObject->GetTransform()->GetParent(); EngineObject::IsAlive(parent); parent = parent->GetParent())
        path = dorvan::ToUtf8(parent->GetName()) + kHierarchySeparator + path;
    return dorvan::NewStringUtf8(path);
}

// Removes at most one prefix: "UIPanel" becomes "Panel" and "VornaEngine.Transform" becomes
// "Transform". A name shorter than a prefix fails the comparison and stays whole.
dorvan::String* KiruTools::GetTypeName(dorvan::Class* klass)
{
    std::string name = dorvan::NullCheck(klass)->FullName();
    const std::string kitPrefix = kKitClassPrefix;
    const std::string enginePrefix = kEngineNamespacePrefix;
    if (name.compare(0, kitPrefix.size(), kitPrefix) == 0)
        name.erase(0, 2);
    else if (name.compare(0, enginePrefix.size(), enginePrefix) == 0)
        name.erase(0, 12);
    return dorvan::NewStringUtf8(name);
}

dorvan::String* KiruTools::GetTypeName(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return dorvan::NewStringUtf8(kMissingObjectName);
    return GetTypeName(object->GetClass());
}

dorvan::String* KiruTools::GetFuncName(dorvan::Object* object, dorvan::String* method)
{
    // The cast gives null for an object that is not an engine object, so the liveness test applies
    // to engine objects alone and other non-null objects pass.
    VornaEngine::Object* engineObject = dorvan::As<VornaEngine::Object>(object);
    if (object == nullptr || (engineObject != nullptr && !EngineObject::IsAlive(engineObject)))
        return dorvan::NewStringUtf8("<null>");
    std::string type = object->GetClass()->FullName();
    // Keeps the part after the last slash, so "Outer/Inner" becomes "Inner"; a name without a
    // slash, or with its only slash in front, stays whole.
    const size_t slash = type.rfind('/');
    if (slash != std::string::npos && slash > 0)
        type = type.substr(slash + 1);
    if (!dorvan::IsNullOrEmpty(method))
        type += kMethodSeparator + dorvan::ToUtf8(method);
    return dorvan::NewStringUtf8(type);
}

void KiruTools::Broadcast(dorvan::String* methodName, dorvan::Object* argument)
{
    auto* objects = EngineObject::FindObjectsOfType<GameObject>();
    if (objects == nullptr)
        return;
    // Liveness is tested just before each message because an earlier receiver may have destroyed
    // an object further along the array.
    for (GameObject* gameObject : *objects)
        if (EngineObject::IsAlive(gameObject))
            gameObject->SendMessage(methodName, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
}

void KiruTools::Execute(GameObject* gameObject, dorvan::Class* componentClass, dorvan::String* methodName)
{
    auto* found = dorvan::List<Component*>::New();
    dorvan::NullCheck(gameObject)->GetComponentsForListInternal(dorvan::GetReflectionType(componentClass),
                                                                VornaEngine::TypeOf<Component>(), false, true, false, found);
    const std::string name = dorvan::ToUtf8(methodName);
    for (Component* component : *found)
    {
        if (component == nullptr)
            continue;
        // The search starts from the component's own class, not componentClass, so a method of a
        // derived type is found. The count of 0 matches the null argument list given to Invoke;
        // components without such a method are passed over.
        const dorvan::Method* method =
            dorvan::FindMethod(component->GetClass(), name.c_str(), 0, dorvan::kSearchInstanceOnly);
        if (method != nullptr)
            dorvan::Invoke(method, component, nullptr);
    }
}

void KiruTools::ExecuteAll(GameObject* root, dorvan::Class* componentClass, dorvan::String* methodName)
{
    // Runs the object before its children. The child count is read afterwards, so children created
    // by this call are visited as well.
    Execute(root, componentClass, methodName);
    Transform* transform = root->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
        ExecuteAll(transform->GetChild(i)->GetGameObject(), componentClass, methodName);
}

std::u16string KitObjectText(dorvan::Object* argument)
{
    if (argument == nullptr)
        return {};
    dorvan::String* text = nullptr;
    const dorvan::Class* klass = argument->GetClass();
    // Classes are compared exactly, so each unboxing reads the very type that was boxed. A type
    // not listed here ends as its class name.
    if (klass == dorvan::ClassOf<dorvan::String>())
        text = static_cast<dorvan::String*>(argument);
    else if (klass == dorvan::ClassOfValue<int32_t>())
        text = dorvan::ToString(dorvan::UnboxValue<int32_t>(argument));
    else if (klass == dorvan::ClassOfValue<int64_t>())
        text = dorvan::ToString(dorvan::UnboxValue<int64_t>(argument));
    else if (klass == dorvan::ClassOfValue<float>())
        text = dorvan::ToString(dorvan::UnboxValue<float>(argument));
    else if (klass == dorvan::ClassOfValue<double>())
        text = dorvan::ToString(dorvan::UnboxValue<double>(argument));
    else if (klass == dorvan::ClassOfValue<bool>())
        return dorvan::UnboxValue<bool>(argument) ? u"True" : u"False";
    else
        text = dorvan::NewStringUtf8(klass->FullName());
    // The length is passed explicitly, so the copy does not depend on a terminator.
    return std::u16string(text->Chars(), static_cast<size_t>(text->Length()));
}
}  // namespace Kiru
