#pragma once

// The managed side of engine objects: a VornaEngine.Object is only a reference (the instance ID at 16,
// the cached native pointer at 24); every question about the engine object is a managed call.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class Object : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(Object)
};

class Component : public Object
{
    DORVAN_CLASS(Component)
};

class Behaviour : public Component
{
    DORVAN_CLASS(Behaviour)
};

// The base class of every script component.
class ScriptBehaviour : public Behaviour
{
    DORVAN_CLASS(ScriptBehaviour)
public:
    // The coroutine's first step runs now; null when it ended there.
    class Coroutine* StartCoroutine(dorvan::Object* routine);
    // The instance method of the name, with the value as its one argument when it takes one.
    class Coroutine* StartCoroutineByName(dorvan::String* methodName, dorvan::Object* value);
    class Coroutine* StartCoroutineByName(dorvan::String* methodName) { return StartCoroutineByName(methodName, nullptr); }
    // Stops the oldest coroutine running the enumerator.
    void StopCoroutine(dorvan::Object* routine);
    void StopCoroutineHandle(class Coroutine* routine);
};
}  // namespace VornaEngine
