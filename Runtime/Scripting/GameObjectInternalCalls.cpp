/*
 * Answers managed queries about a game object's components, activity and place in the transform
 * hierarchy. Each call first turns the managed wrapper into its native object, which raises a
 * managed exception when there is none, and then reads from that object. Object results go back as
 * wrappers, which are made when the object has none yet. The functions keep no state of their own,
 * and the table at the end binds them to their managed names.
 */
#include "Runtime/Scripting/GameObjectInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ComponentInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include "Platform/Dorvan/Runtime.h"

namespace
{
template<class T>
T& EngineObjectOf(DorvanObject* wrapper)
{
    return ScriptingObjectToObjectOrThrow<T>(wrapper);
}

DorvanObject* WrapperOf(Object* object)
{
    return static_cast<DorvanObject*>(GetOrCreateScriptingWrapper(object));
}
}  // namespace

DorvanObject* GameObject_CUSTOM_GetComponent(DorvanObject* self, DorvanReflectionType* type)
{
    GameObject& gameObject = EngineObjectOf<GameObject>(self);
    const ComponentFilter filter = ComponentFilterForType(type);
    // Components are tried in index order, so when two of them match, the one at the lower index
    // is returned.
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentAtIndex(index);
        // An empty slot is skipped, because the filter takes a reference and needs a real
        // component.
        if (component != nullptr && ComponentMatches(*component, filter))
            return WrapperOf(component);
    }
    return nullptr;
}

bool GameObject_Get_Custom_PropActiveInHierarchy(DorvanObject* self)
{
    return EngineObjectOf<GameObject>(self).IsActiveInHierarchy();
}

DorvanObject* GameObject_Get_Custom_PropTransform(DorvanObject* self)
{
    return WrapperOf(EngineObjectOf<GameObject>(self).GetTransform());
}

DorvanObject* Transform_Get_Custom_PropParentInternal(DorvanObject* self)
{
    return WrapperOf(EngineObjectOf<Transform>(self).GetParent());
}

int32_t Transform_Get_Custom_PropChildCount(DorvanObject* self)
{
    return EngineObjectOf<Transform>(self).GetChildCount();
}

DorvanObject* Transform_CUSTOM_GetChild(DorvanObject* self, int32_t index)
{
    Transform& transform = EngineObjectOf<Transform>(self);
    // The bounds are checked before GetChild: with three children, 0, 1 and 2 pass, while -1 and 3
    // raise. Without children, no index passes.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseVornaException("Transform child out of bounds");
    return WrapperOf(transform.GetChild(index));
}

DorvanObject* Component_CUSTOM_InternalGetGameObject(DorvanObject* self)
{
    return WrapperOf(EngineObjectOf<Component>(self).GetGameObjectPtr());
}

namespace
{
const InternalCallBinding kGameObjectCalls[] = {
#include "Runtime/Scripting/GameObjectInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kGameObjectInternalCalls = kGameObjectCalls;
