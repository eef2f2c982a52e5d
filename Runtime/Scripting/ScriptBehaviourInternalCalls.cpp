#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace
{
// The engine object a wrapper names; a null wrapper or a destroyed object raises the null-reference
// exception.
Object* EngineObjectOf(DorvanObject* wrapper)
{
    if (wrapper == nullptr)
        dorvan::RaiseNullReference();
    Object* object = FindObjectInRegistry(static_cast<dorvan::EngineObjectWrapper*>(wrapper)->m_InstanceID);
    if (object == nullptr)
        RaiseNullReferenceException(wrapper);
    return object;
}

ScriptBehaviour& BehaviourOf(DorvanObject* wrapper)
{
    auto* behaviour = dynamic_cast<ScriptBehaviour*>(EngineObjectOf(wrapper));
    if (behaviour == nullptr)
        RaiseArgumentException("Coroutines can only be started from a ScriptBehaviour");
    return *behaviour;
}

// The native record a managed Coroutine handle holds in its first field.
Coroutine*& RecordOf(DorvanObject* handle)
{
    return *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + dorvan::kObjectHeaderSize);
}
}  // namespace

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine_Auto(DorvanObject* self, DorvanObject* routine)
{
    return static_cast<DorvanObject*>(BehaviourOf(self).StartCoroutineFromEnumerator(routine));
}

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine(DorvanObject* self, DorvanString* methodName, DorvanObject* value)
{
    const std::string name = ScriptingStringToUTF8(methodName);
    return static_cast<DorvanObject*>(BehaviourOf(self).StartCoroutineByName(name.c_str(), value));
}

void ScriptBehaviour_CUSTOM_StopCoroutine_Auto(DorvanObject* self, DorvanObject* routine)
{
    ScriptBehaviour& behaviour = BehaviourOf(self);
    if (routine != nullptr)
        behaviour.StopCoroutine(RecordOf(routine));
}

void ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(DorvanObject* self, DorvanObject* routine)
{
    BehaviourOf(self).StopCoroutineByEnumerator(routine);
}

void Coroutine_CUSTOM_ReleaseCoroutine(DorvanObject* self)
{
    if (self == nullptr)
        return;
    Coroutine* record = RecordOf(self);
    RecordOf(self) = nullptr;
    Coroutine::ReleaseFromManagedHandle(record);
}

void GameObject_CUSTOM_SendMessage(DorvanObject* self, DorvanString* methodName, DorvanObject* value, int32_t)
{
    auto* gameObject = dynamic_cast<GameObject*>(EngineObjectOf(self));
    if (gameObject == nullptr)
        RaiseNullReferenceException(self);
    if (!gameObject->IsActiveInHierarchy())
        return;
    const int instanceID = gameObject->GetInstanceID();
    const std::string name = ScriptingStringToUTF8(methodName);
    // A receiver may destroy components or the game object itself: re-check both on every turn.
    for (int index = 0; FindObjectInRegistry(instanceID) == gameObject && index < gameObject->GetComponentCount();
         ++index)
    {
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(gameObject->GetComponentAtIndex(index));
        if (behaviour == nullptr)
            continue;
        ScriptingMethodPtr method = behaviour->FindMethod(name.c_str());
        if (!method.IsNull())
            behaviour->CallMethodOrCoroutine(method, value);
    }
}

void RegisterScriptBehaviourInternalCalls()
{
    ScriptingRegisterInternalCall("VornaEngine.ScriptBehaviour::StartCoroutine_Auto",
                                  reinterpret_cast<const void*>(&ScriptBehaviour_CUSTOM_StartCoroutine_Auto));
    ScriptingRegisterInternalCall("VornaEngine.ScriptBehaviour::StartCoroutine",
                                  reinterpret_cast<const void*>(&ScriptBehaviour_CUSTOM_StartCoroutine));
    ScriptingRegisterInternalCall("VornaEngine.ScriptBehaviour::StopCoroutine_Auto",
                                  reinterpret_cast<const void*>(&ScriptBehaviour_CUSTOM_StopCoroutine_Auto));
    ScriptingRegisterInternalCall("VornaEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto",
                                  reinterpret_cast<const void*>(&ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto));
    ScriptingRegisterInternalCall("VornaEngine.Coroutine::ReleaseCoroutine",
                                  reinterpret_cast<const void*>(&Coroutine_CUSTOM_ReleaseCoroutine));
    ScriptingRegisterInternalCall("VornaEngine.GameObject::SendMessage",
                                  reinterpret_cast<const void*>(&GameObject_CUSTOM_SendMessage));
}
