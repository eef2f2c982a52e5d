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

// The managed game object: a reference to the engine's game object (class ID 1).
class GameObject : public Object
{
    DORVAN_CLASS(GameObject)
public:
    // A new engine game object with a Transform, named "New Game Object" without a name.
    void Ctor() { CtorWithName(nullptr); }
    void CtorWithName(dorvan::String* name);
    static GameObject* New(dorvan::String* name);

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
};
}  // namespace VornaEngine
