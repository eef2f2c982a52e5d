#include "Scripts/Engine/Objects/GameObject.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

void GameObject::CtorWithName(dorvan::String* name)
{
    static InternalCall<void(GameObject*, dorvan::String*)> s_Create(
        "VornaEngine.GameObject::Internal_CreateGameObject(VornaEngine.GameObject,System.String)");
    s_Create(this, name);
}

GameObject* GameObject::New(dorvan::String* name)
{
    GameObject* gameObject = dorvan::New<GameObject>();
    gameObject->CtorWithName(name);
    return gameObject;
}

Component* GameObject::AddComponent(dorvan::ReflectionType* type)
{
    static InternalCall<Component*(GameObject*, dorvan::ReflectionType*)> s_Add(
        "VornaEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    return s_Add(dorvan::NullCheck(this), type);
}

void GameObject::SendMessage(dorvan::String* methodName, dorvan::Object* value, SendMessageOptions options)
{
    static InternalCall<void(GameObject*, dorvan::String*, dorvan::Object*, int32_t)> s_Send(
        "VornaEngine.GameObject::SendMessage(System.String,System.Object,VornaEngine.SendMessageOptions)");
    s_Send(dorvan::NullCheck(this), methodName, value, static_cast<int32_t>(options));
}

void GameObject::CtorWithComponents(dorvan::String* name, dorvan::Array<dorvan::ReflectionType*>* components)
{
    CtorWithName(name);
    dorvan::NullCheck(components);
    for (size_t i = 0; i < components->Length(); ++i)
        AddComponent((*components)[i]);
}

Component* GameObject::GetComponent(dorvan::ReflectionType* type)
{
    static InternalCall<Component*(GameObject*, dorvan::ReflectionType*)> s_Call(
        "VornaEngine.GameObject::GetComponent(System.Type)");
    return s_Call(dorvan::NullCheck(this), type);
}

bool GameObject::GetActiveInHierarchy()
{
    static InternalCall<bool(GameObject*)> s_Call("VornaEngine.GameObject::get_activeInHierarchy()");
    return s_Call(dorvan::NullCheck(this));
}

Transform* GameObject::GetTransform()
{
    static InternalCall<Transform*(GameObject*)> s_Call("VornaEngine.GameObject::get_transform()");
    return s_Call(dorvan::NullCheck(this));
}

Component* GameObject::FindComponentInSelfOrChildren(dorvan::ReflectionType* type)
{
    if (GetActiveInHierarchy())
        if (Component* component = GetComponent(type))
            return component;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return nullptr;
    const int32_t count = transform->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = dorvan::NullCheck(transform->GetChild(i));
        if (Component* component = dorvan::NullCheck(child->GetGameObject())->FindComponentInSelfOrChildren(type))
            return component;
    }
    return nullptr;
}

Component* GameObject::FindComponentInSelfOrParents(dorvan::ReflectionType* type)
{
    if (GetActiveInHierarchy())
        if (Component* component = GetComponent(type))
            return component;
    for (Transform* parent = dorvan::NullCheck(GetTransform())->GetParentInternal(); parent != nullptr;
         parent = parent->GetParentInternal())
    {
        GameObject* gameObject = dorvan::NullCheck(parent->GetGameObject());
        if (gameObject->GetActiveInHierarchy())
            if (Component* component = gameObject->GetComponent(type))
                return component;
    }
    return nullptr;
}

Transform* Transform::GetParentInternal()
{
    static InternalCall<Transform*(Transform*)> s_Call("VornaEngine.Transform::get_parentInternal()");
    return s_Call(dorvan::NullCheck(this));
}

int32_t Transform::GetChildCount()
{
    static InternalCall<int32_t(Transform*)> s_Call("VornaEngine.Transform::get_childCount()");
    return s_Call(dorvan::NullCheck(this));
}

Transform* Transform::GetChild(int32_t index)
{
    static InternalCall<Transform*(Transform*, int32_t)> s_Call("VornaEngine.Transform::GetChild(System.Int32)");
    return s_Call(dorvan::NullCheck(this), index);
}

GameObject* Transform::GetGameObject()
{
    static InternalCall<GameObject*(Component*)> s_Call("VornaEngine.Component::InternalGetGameObject()");
    return s_Call(dorvan::NullCheck(this));
}

DORVAN_DEFINE_CLASS(Transform, "VornaEngine", "Transform", kEngineAssemblyName, Component)
{
    c.Method<&Transform::GetParentInternal>("get_parentInternal");
    c.Method<&Transform::GetChildCount>("get_childCount");
    c.Method<&Transform::GetChild>("GetChild");
    c.Method<&Transform::GetGameObject>("get_gameObject");
}

DORVAN_DEFINE_CLASS(GameObject, "VornaEngine", "GameObject", kEngineAssemblyName, Object)
{
    c.Method<&GameObject::Ctor>(".ctor");
    c.Method<&GameObject::CtorWithName>(".ctor");
    c.Method<&GameObject::AddComponent>("AddComponent");
    c.Method<&GameObject::CtorWithComponents>(".ctor");
    c.Method<&GameObject::GetGameObject>("get_gameObject");
    c.Method<&GameObject::GetComponent>("GetComponent");
    c.Method<&GameObject::GetActiveInHierarchy>("get_activeInHierarchy");
    c.Method<&GameObject::GetTransform>("get_transform");
    c.Method<&GameObject::FindComponentInSelfOrChildren>("FindComponentInSelfOrChildren");
    c.Method<&GameObject::FindComponentInSelfOrParents>("FindComponentInSelfOrParents");
}
}  // namespace VornaEngine
