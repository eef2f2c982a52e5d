#pragma once

// Engine objects made for managed code by the classes that have no create routine of their own.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Scripting/GameObjectCreation.h"

// The steps between the reset to defaults and the binding that a class needs (none by default).
struct NoObjectSetup
{
    template <class T>
    void operator()(T&) const
    {
    }
};

// Makes an object of class T as a managed constructor or a binding's result needs it: allocated under
// the base-object label with a new run-time instance ID, reset to its defaults, given its own set-up,
// bound to self when there is one, and post-loaded in mode 4. A set-up that raises must free the object
// itself; self then stays unbound.
template <class T, class Setup = NoObjectSetup>
T* CreateObjectFromCode(DorvanObject* self = nullptr, Setup&& setup = {})
{
    auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->ResetToDefaults();
    setup(*object);
    if (self != nullptr)
        ConnectScriptingWrapperToObject(self, *object);
    object->PostLoad(4);
    return object;
}
