/*
 * Native side of the managed calls for delayed invokes, coroutines, messages and exception
 * logging. Entry points resolve the managed wrapper to an engine object first, raising a managed
 * exception when that fails, and then pass the work to ScriptBehaviour, the delayed call manager
 * or the message helpers. Delayed invokes carry a heap copy of the method name that is freed
 * through a callback. Messages walk a game object's components, and broadcasts repeat that walk
 * down the transform hierarchy. The binding table at the end is what exposes the entry points.
 */
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Platform/Dorvan/Runtime.h"

#include <string>
#include <vector>

namespace
{
// The engine object a wrapper names; a null wrapper or a destroyed object raises the null-reference
// exception.
Object* EngineObjectOf(DorvanObject* wrapper)
{
    if (wrapper == nullptr)
        dorvan::RaiseNullReference();
    // The wrapper stores an instance ID rather than a pointer, so a destroyed object shows up as a
    // failed lookup instead of a dangling pointer.
    Object* object = FindObjectInRegistry(static_cast<dorvan::EngineObjectWrapper*>(wrapper)->m_InstanceID);
    if (object == nullptr)
        RaiseNullReferenceException(wrapper);
    return object;
}

// The script behaviour a coroutine call is made on; any other object raises ArgumentException with the
// start or the stop calls' message.
ScriptBehaviour& BehaviourOf(DorvanObject* wrapper, const char* refusal)
{
    auto* behaviour = dynamic_cast<ScriptBehaviour*>(EngineObjectOf(wrapper));
    // An instance ID of 0 is refused in the same way as an object of another type.
    if (behaviour == nullptr || behaviour->GetInstanceID() == 0)
        RaiseArgumentException("%s", refusal);
    return *behaviour;
}

const char* const kStartRefusal = "Coroutines can only be started from a ScriptBehaviour";
const char* const kStopRefusal = "Coroutines can only be stopped on a ScriptBehaviour";

// The native record a managed Coroutine handle holds in its first field.
Coroutine*& RecordOf(DorvanObject* handle)
{
    // Returns a reference into the handle, so that the release call can clear the field as well as
    // read it. The field lies directly after the managed object header.
    return *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + dorvan::kObjectHeaderSize);
}
// Invoked methods wait for the points after a fixed step and after the update lists.
constexpr int32_t kInvokeMode = DelayedCallManager::kAfterFixedStep | DelayedCallManager::kAfterUpdateLists;

// Runs when the delay has passed. A behaviour that has no instance by then is skipped, and a name
// that matches no parameterless method has no effect, since the answer of CallMethodByName is
// ignored.
void CallInvokedMethod(Object* object, void* userData)
{
    auto* behaviour = dynamic_cast<ScriptBehaviour*>(object);
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const std::string*>(userData)->c_str());
}

// Counterpart of the string allocated in InvokeDelayed; the delayed call manager receives this
// function together with the name.
void FreeInvokedName(void* userData)
{
    delete static_cast<std::string*>(userData);
}
}  // namespace

// Queues a method by name. A repeat rate of 0 is accepted as it stands, while a value such as
// 0.000001, a negative one or NaN raises the exception, because the condition is written as a
// negated acceptance test.
void InvokeDelayed(ScriptBehaviour* behaviour, const std::string& methodName, float delay, float repeatRate)
{
    // Checked before the name is copied, so that a refused call leaves nothing behind.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        RaiseVornaException("Invoke repeat rate has to be larger than 0.00001F)");
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    if (delayedCalls == nullptr)
        return;
    // The name is copied to the heap because the call runs after the caller's string is gone.
    delayedCalls->CallDelayed(&CallInvokedMethod, behaviour, new std::string(methodName), &FreeInvokedName,
                              kInvokeMode, delay, repeatRate);
}

void ScriptBehaviour_CUSTOM__ctor(DorvanObject*)
{
}

void ScriptBehaviour_CUSTOM_Invoke(DorvanObject* self, DorvanString* methodName, float delay)
{
    ScriptBehaviour& behaviour = ScriptingObjectToObjectOrThrow<ScriptBehaviour>(self);
    // The rate of 0 passes the check in InvokeDelayed, so this entry point cannot raise the repeat
    // rate exception.
    InvokeDelayed(&behaviour, ScriptingStringToCpp(methodName), delay, 0.0f);
}

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const void*, const void*, const void*, float, int32_t)
{
}

void Debug_CUSTOM_Internal_LogException(DorvanException* exception, DorvanObject* context)
{
    LogScriptingException(exception, ScriptingObjectToInstanceID(context), "");
}

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine_Auto(DorvanObject* self, DorvanObject* routine)
{
    // The routine is checked before the behaviour is resolved, so the null check comes first when
    // both are bad.
    ScriptingNullCheck(routine);
    return static_cast<DorvanObject*>(BehaviourOf(self, kStartRefusal).StartCoroutineFromEnumerator(routine));
}

DorvanObject* ScriptBehaviour_CUSTOM_StartCoroutine(DorvanObject* self, DorvanString* methodName, DorvanObject* value)
{
    ScriptingNullCheck(methodName);
    ScriptBehaviour& behaviour = BehaviourOf(self, kStartRefusal);
    // The local string must outlive the call, which gets only a pointer to its characters.
    const std::string name = ScriptingStringToCpp(methodName);
    return static_cast<DorvanObject*>(behaviour.StartCoroutineByName(name.c_str(), value));
}

void ScriptBehaviour_CUSTOM_StopCoroutine_Auto(DorvanObject* self, DorvanObject* routine)
{
    // A handle whose record was released is as good as none.
    Coroutine* record = static_cast<Coroutine*>(ScriptingNullCheckValue(routine != nullptr ? RecordOf(routine) : nullptr));
    BehaviourOf(self, kStopRefusal).StopCoroutine(record);
}

void ScriptBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(DorvanObject* self, DorvanObject* routine)
{
    ScriptingNullCheck(routine);
    BehaviourOf(self, kStopRefusal).StopCoroutineByEnumerator(routine);
}

void Coroutine_CUSTOM_ReleaseCoroutine(DorvanObject* self)
{
    if (self == nullptr)
        return;
    Coroutine* record = RecordOf(self);
    // The handle is cleared before the record is released, so it never points to a freed record. A
    // later stop call on the same handle then reads null.
    RecordOf(self) = nullptr;
    Coroutine::ReleaseFromManagedHandle(record);
}

// Calls the method on each script component that has it and starts a returned enumerator as a
// coroutine. True means that some script defines the method, even if the call threw or its
// parameters did not fit. An inactive game object receives nothing.
bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    if (!gameObject.IsActiveInHierarchy())
        return false;
    // Copied up front, because the loop still needs the ID when a receiver has destroyed the game
    // object. The registry lookup stands first in the loop condition for the same reason: it ends
    // the loop before the object is touched.
    const int instanceID = gameObject.GetInstanceID();
    bool received = false;
    // A receiver may destroy components or the game object itself: re-check both on every turn.
    for (int index = 0; FindObjectInRegistry(instanceID) == &gameObject && index < gameObject.GetComponentCount();
         ++index)
    {
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(gameObject.GetComponentAtIndex(index));
        if (behaviour == nullptr)
            continue;
        ScriptingMethodPtr method = behaviour->FindMethod(methodName);
        if (!method.IsNull())
        {
            behaviour->CallMethodOrCoroutine(method, value);
            received = true;
        }
    }
    return received;
}

// Parents receive the message before their children, and each child's subtree is finished before
// the next sibling starts.
bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value)
{
    bool received = SendMessageToScripts(gameObject, methodName, value);
    Transform* transform = gameObject.GetTransform();
    if (FindObjectInRegistry(gameObject.GetInstanceID()) != &gameObject || transform == nullptr)
        return received;
    // The children as they are now: later additions are not visited, destroyed ones are skipped.
    std::vector<int> children;
    // Instance IDs are collected instead of pointers, because a receiver in one child may destroy
    // another child that is still waiting.
    for (int child = 0; child < transform->GetChildCount(); ++child)
        if (GameObject* childObject = transform->GetChild(child)->GetGameObjectPtr())
            children.push_back(childObject->GetInstanceID());
    for (int instanceID : children)
        if (auto* child = dynamic_cast<GameObject*>(FindObjectInRegistry(instanceID)))
            received = BroadcastMessageToScripts(*child, methodName, value) || received;
    return received;
}

void GameObject_CUSTOM_SendMessage(DorvanObject* self, DorvanString* methodName, DorvanObject* value, int32_t)
{
    auto* gameObject = dynamic_cast<GameObject*>(EngineObjectOf(self));
    // A live object of another type raises the same null-reference exception as a destroyed one.
    if (gameObject == nullptr)
        RaiseNullReferenceException(self);
    SendMessageToScripts(*gameObject, ScriptingStringToCpp(methodName).c_str(), value);
}

namespace
{
const InternalCallBinding kScriptBehaviourCalls[] = {
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.calls.inc"
};
}  // namespace

// Constant initialization makes the table usable before dynamic initializers run, whatever their
// order across the program.
constinit const InternalCallBindings kScriptBehaviourInternalCalls = kScriptBehaviourCalls;
