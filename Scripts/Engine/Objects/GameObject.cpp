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

DORVAN_DEFINE_CLASS(GameObject, "VornaEngine", "GameObject", kEngineAssemblyName, Object)
{
    c.Method<&GameObject::Ctor>(".ctor");
    c.Method<&GameObject::CtorWithName>(".ctor");
    c.Method<&GameObject::AddComponent>("AddComponent");
    c.Method<&GameObject::GetGameObject>("get_gameObject");
}
}  // namespace VornaEngine
