/*
 * Carries out the managed calls on engine objects and behaviours: a call turns its managed
 * argument into the native object, runs the engine operation and wraps or converts the result.
 * Calls that cannot work without an object resolve it through the OrThrow form, which yields a
 * reference; the others use the pointer form and either test it or hand it on. Delayed destruction
 * goes by instance ID instead and looks the object up again in the registry. The table at the end
 * ties these functions to their managed names.
 */
#include "Runtime/Scripting/ObjectInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{
// The count is read again on each pass, so the index stays in range if disabling a behaviour
// changes the component list. Components that are not behaviours, and empty slots, fail the cast
// and are skipped.
void DisableBehavioursOf(GameObject& gameObject)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
        if (auto* behaviour = dynamic_cast<Behaviour*>(gameObject.GetComponentAtIndex(index)))
            behaviour->SetEnabled(false);
}
}  // namespace

void ScriptingDestroyObject(int instanceID, float delay)
{
    Object* object = instanceID != 0 ? FindObjectInRegistry(instanceID) : nullptr;
    if (object == nullptr)
        return;
    // Destruction is queued even for a delay of 0, so the object outlives this call and its
    // behaviours are switched off here. With a delay of 2 the block is skipped and they stay as
    // they are. An object that is neither a behaviour nor a game object is only queued.
    if (delay <= 0.0f)
    {
        if (auto* behaviour = dynamic_cast<Behaviour*>(object))
            behaviour->SetEnabled(false);
        else if (auto* gameObject = dynamic_cast<GameObject*>(object))
        {
            DisableBehavioursOf(*gameObject);
            // One level deep: behaviours on grandchildren are not disabled here.
            if (Transform* transform = gameObject->GetTransform())
                for (int child = 0; child < transform->GetChildCount(); ++child)
                    if (GameObject* childObject = transform->GetChild(child)->GetGameObjectPtr())
                        DisableBehavioursOf(*childObject);
        }
    }
    DestroyObjectDelayed(object, delay);
}

bool Object_CUSTOM_CompareBaseObjectsInternal(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs)
{
    return CompareBaseObjects(lhs, rhs);
}

ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr data)
{
    return GetOrCreateScriptingWrapper(CloneObject(ScriptingObjectToObjectOrThrow<Object>(data)));
}

ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation)
{
    // Resolved first, so a bad object raises before anything is created. Position and rotation are
    // dereferenced unchecked and must both point to values.
    Object& original = ScriptingObjectToObjectOrThrow<Object>(data);
    return GetOrCreateScriptingWrapper(InstantiateObject(original, *position, *rotation));
}

void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay)
{
    // An ID is passed, not a pointer, so an object that has already left the registry is simply
    // not found.
    ScriptingDestroyObject(ScriptingObjectToInstanceID(object), delay);
}

void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, int32_t)
{
    // The component-removal check always applies, whatever the managed flag says.
    DestroyObjectImmediate(ScriptingObjectToObject<Object>(object), false);
}

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(ScriptingObjectToObjectOrThrow<Object>(self).GetName());
}

void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Object& object = ScriptingObjectToObjectOrThrow<Object>(self);
    // The temporary string lives until the end of this statement, so its character pointer is
    // valid only during SetName.
    object.SetName(ScriptingStringToCpp(name).c_str());
}

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr object)
{
    if (Object* engineObject = ScriptingObjectToObject<Object>(object))
        DontDestroyOnLoad(engineObject);
}

void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags)
{
    ScriptingObjectToObjectOrThrow<Object>(self).SetHideFlags(flags);
}

ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr object)
{
    // A null object is handed on to ObjectToString instead of raising, and the text goes back with
    // its length, so it is not cut at an embedded zero.
    const std::string text = ObjectToString(ScriptingObjectToObject<Object>(object));
    return ScriptingStringNewWithLength(text.data(), text.size());
}

int32_t Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, int32_t enabled)
{
    ScriptingObjectToObjectOrThrow<Behaviour>(self).SetEnabled(enabled != 0);
}

int32_t Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self)
{
    // Answers from the behaviour's registration with its manager, not from the enabled flag, so an
    // enabled behaviour that is not registered gives 0.
    return ScriptingObjectToObjectOrThrow<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

namespace
{
const InternalCallBinding kObjectCalls[] = {
#include "Runtime/Scripting/ObjectInternalCalls.calls.inc"
};
}  // namespace

// constinit makes the compiler insist on constant initialisation, so static initialisers elsewhere
// can read the table whatever order they run in.
constinit const InternalCallBindings kObjectInternalCalls = kObjectCalls;
