#pragma once

#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
// How a message that finds no receiver is treated; the engine accepts the value and does not use it.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

// A game object's place in the hierarchy.
class Transform : public Component
{
    DORVAN_CLASS(Transform)
public:
    // Null at the root.
    Transform* GetParentInternal();
    int32_t GetChildCount();
    Transform* GetChild(int32_t index);
    class GameObject* GetGameObject();
};

// The managed game object: a reference to the engine's game object (class ID 1).
class GameObject : public Object
{
    DORVAN_CLASS(GameObject)
public:
    // A new engine game object with a Transform, named "New Game Object" without a name.
    void Ctor() { CtorWithName(nullptr); }
    void CtorWithName(dorvan::String* name);
    static GameObject* New(dorvan::String* name);
    // Made as with a name, then a component of each type added in order (a null array raises after the
    // game object exists).
    void CtorWithComponents(dorvan::String* name, dorvan::Array<dorvan::ReflectionType*>* components);

    // The added component, or null when it cannot be added (the engine logs why).
    Component* AddComponent(dorvan::ReflectionType* type);
    // Calls the method of the name on every script behaviour of an active game object that has it,
    // with the value as its one argument when it takes one.
    void SendMessage(dorvan::String* methodName, dorvan::Object* value, SendMessageOptions options);
    void SendMessageWithOptions(dorvan::String* methodName, SendMessageOptions options)
    {
        SendMessage(methodName, nullptr, options);
    }
    GameObject* GetGameObject() { return this; }

    Component* GetComponent(dorvan::ReflectionType* type);
    bool GetActiveInHierarchy();
    Transform* GetTransform();
    // Depth first: this object, then each child's subtree in order; inactive objects contribute nothing.
    Component* FindComponentInSelfOrChildren(dorvan::ReflectionType* type);
    // This object, then each ancestor outwards; inactive ones are passed over.
    Component* FindComponentInSelfOrParents(dorvan::ReflectionType* type);
};
}  // namespace VornaEngine
