/*
 * Forwards operations on engine objects, components and script behaviours to the engine through
 * InternalCall objects, each built from one managed signature string. Arguments are adapted on the
 * way in where the engine wants another form, flags as integers and structs by address, and the
 * engine's answer comes back with little or no change. Component's child and parent searches
 * instead go to the component's game object, which does the walking. The class tables at the end
 * bind these C++ methods to their managed names, so a signature string, its call type and its
 * table entry have to change together.
 */
#include "Scripts/Engine/Objects/EngineObject.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
// The engine's bool results and arguments of these calls are 32-bit integers.
InternalCall<bool(Object*, Object*)>& CompareCall()
{
    // Constructed when control first reaches it and kept until the program ends, so later
    // comparisons reuse one call object. The other accessors and the statics inside the methods
    // below work the same way.
    static InternalCall<bool(Object*, Object*)> s_Call(
        "VornaEngine.Object::CompareBaseObjectsInternal(VornaEngine.Object,VornaEngine.Object)");
    return s_Call;
}

// Shared by Clone and InternalCloneSingle, which differ only in the null test made before the
// call.
InternalCall<Object*(Object*)>& CloneCall()
{
    static InternalCall<Object*(Object*)> s_Call("VornaEngine.Object::Internal_CloneSingle(VornaEngine.Object)");
    return s_Call;
}

// Position and rotation go by address, as the & in the signature says. Instantiate passes the
// addresses of its own copies, InternalInstantiateSingle the pointers it was given.
InternalCall<Object*(Object*, Vector3*, Quaternion*)>& InstantiateCall()
{
    static InternalCall<Object*(Object*, Vector3*, Quaternion*)> s_Call(
        "VornaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(VornaEngine.Object,VornaEngine.Vector3&,"
        "VornaEngine.Quaternion&)");
    return s_Call;
}

InternalCall<void(Object*, float)>& DestroyCall()
{
    static InternalCall<void(Object*, float)> s_Call("VornaEngine.Object::Destroy(VornaEngine.Object,System.Single)");
    return s_Call;
}

// The System.Boolean of the signature travels as an int32_t, so the caller turns its bool into 1
// or 0 first.
InternalCall<void(Object*, int32_t)>& DestroyImmediateCall()
{
    static InternalCall<void(Object*, int32_t)> s_Call(
        "VornaEngine.Object::DestroyImmediate(VornaEngine.Object,System.Boolean)");
    return s_Call;
}

// The result is the untyped array base because the element type is known only at run time, from
// the reflection type passed in.
InternalCall<dorvan::ArrayBase*(dorvan::ReflectionType*)>& FindObjectsCall()
{
    static InternalCall<dorvan::ArrayBase*(dorvan::ReflectionType*)> s_Call(
        "VornaEngine.Object::FindObjectsOfType(System.Type)");
    return s_Call;
}

InternalCall<GameObject*(Component*)>& GameObjectCall()
{
    static InternalCall<GameObject*(Component*)> s_Call("VornaEngine.Component::InternalGetGameObject()");
    return s_Call;
}

InternalCall<Transform*(Component*)>& TransformCall()
{
    static InternalCall<Transform*(Component*)> s_Call("VornaEngine.Component::InternalGetTransform()");
    return s_Call;
}

InternalCall<void(Component*, dorvan::String*, dorvan::Object*, int32_t)>& BroadcastCall()
{
    static InternalCall<void(Component*, dorvan::String*, dorvan::Object*, int32_t)> s_Call(
        "VornaEngine.Component::BroadcastMessage(System.String,System.Object,VornaEngine.SendMessageOptions)");
    return s_Call;
}

// The receiver is the first argument and does not appear in the signature string. The two integers
// are the recursive and includeInactive flags, in that order; swapping them would still compile.
// The list is passed as a plain object because its element type varies between callers.
InternalCall<void(Component*, dorvan::ReflectionType*, dorvan::ReflectionType*, int32_t, int32_t, dorvan::Object*)>&
ComponentListCall()
{
    static InternalCall<void(Component*, dorvan::ReflectionType*, dorvan::ReflectionType*, int32_t, int32_t,
                             dorvan::Object*)>
        s_Call("VornaEngine.Component::GetComponentsForListInternal(System.Type,System.Type,System.Boolean,"
               "System.Boolean,System.Object)");
    return s_Call;
}

// The two texts differ only in the verb, which tells the reader of the exception whether Clone or
// Instantiate was called.
constexpr const char* kCloneNullMessage = "The object you want to clone is null.";
constexpr const char* kInstantiateNullMessage = "The object you want to instantiate is null.";
}  // namespace

// IsAlive, both operators and Equals all end here, so what counts as equal or destroyed is decided
// by the engine and not by comparing pointers or instance IDs in C++.
bool Object::CompareBaseObjects(Object* a, Object* b)
{
    return CompareCall()(a, b);
}

// As gives null for something that is not an engine object, which turns the question into a
// comparison with null. A live object compared with a string therefore gives false, while a
// destroyed one gives true.
bool Object::Equals(dorvan::Object* other)
{
    return CompareBaseObjects(this, dorvan::As<Object>(other));
}

dorvan::String* Object::GetName()
{
    static InternalCall<dorvan::String*(Object*)> s_Call("VornaEngine.Object::get_name()");
    return s_Call(this);
}

void Object::SetName(dorvan::String* name)
{
    static InternalCall<void(Object*, dorvan::String*)> s_Call("VornaEngine.Object::set_name(System.String)");
    s_Call(this, name);
}

// HideFlags is an alias of int32_t, so it needs no cast here, unlike the scoped enum
// SendMessageOptions in BroadcastMessage.
void Object::SetHideFlags(HideFlags flags)
{
    static InternalCall<void(Object*, int32_t)> s_Call(
        "VornaEngine.Object::set_hideFlags(VornaEngine.HideFlags)");
    s_Call(this, flags);
}

dorvan::String* Object::ToString()
{
    static InternalCall<dorvan::String*(Object*)> s_Call("VornaEngine.Object::ToString()");
    return s_Call(this);
}

void Object::DontDestroyOnLoad(Object* target)
{
    static InternalCall<void(Object*)> s_Call("VornaEngine.Object::DontDestroyOnLoad(VornaEngine.Object)");
    s_Call(target);
}

// The message comes from the caller, so one test serves both Clone and Instantiate.
void Object::CheckNullArgument(Object* original, const char* message)
{
    // A plain reference test: a destroyed object passes and the engine raises for it.
    if (original == nullptr)
        dorvan::Raise<dorvan::ArgumentException>(message);
}

// The null test has to come first: it raises before the engine is entered, with a message that
// names the operation.
Object* Object::Clone(Object* original)
{
    CheckNullArgument(original, kCloneNullMessage);
    return CloneCall()(original);
}

// Works as Clone does, with a placement added. The engine call wants addresses, so it gets those
// of two locals, which are valid only until this method returns.
Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    CheckNullArgument(original, kInstantiateNullMessage);
    Vector3 positionCopy = position;
    Quaternion rotationCopy = rotation;
    return InstantiateCall()(original, &positionCopy, &rotationCopy);
}

// The entry without a null test, registered under the managed name that the engine signature also
// uses. A caller that wants the ArgumentException has to go through Clone.
Object* Object::InternalCloneSingle(Object* original)
{
    return CloneCall()(original);
}

// Both pointers are handed on as they are, so they must refer to readable values for the whole
// call.
Object* Object::InternalInstantiateSingle(Object* original, Vector3* position, Quaternion* rotation)
{
    return InstantiateCall()(original, position, rotation);
}

// The overload without a delay lands here with 0. The target is not tested on this side.
void Object::Destroy(Object* target, float delay)
{
    DestroyCall()(target, delay);
}

// The overload with one argument passes false, which reaches the engine as 0.
void Object::DestroyImmediate(Object* target, bool allowDestroyingAssets)
{
    DestroyImmediateCall()(target, allowDestroyingAssets ? 1 : 0);
}

dorvan::ArrayBase* Object::FindObjectsOfType(dorvan::ReflectionType* type)
{
    return FindObjectsCall()(type);
}

// Runs the full search and keeps one element, so it costs as much as FindObjectsOfType. A null
// array raises, while an empty one gives null.
Object* Object::FindObjectOfType(dorvan::ReflectionType* type)
{
    // Whatever the requested type, the elements are engine object references.
    dorvan::ArrayBase* found = dorvan::NullCheck(FindObjectsOfType(type));
    // The length is tested first because an empty array has no element 0. The array is untyped
    // here, so the element size must be supplied; a pointer's size fits since the elements are
    // references.
    return found->Length() == 0 ? nullptr : *static_cast<Object**>(found->ElementAddress(0, sizeof(Object*)));
}

Transform* Component::InternalGetTransform()
{
    return TransformCall()(this);
}

// The result may be null. Code that cannot go on without a game object uses GameObjectOrRaise,
// which wraps this call in a null check.
GameObject* Component::InternalGetGameObject()
{
    return GameObjectCall()(this);
}

// Each expansion defines one getter with its own static call object. Name must be a string literal
// because it is joined to the literals around it: "get_light" becomes
// "VornaEngine.Component::get_light()".
#define VORNA_COMPONENT_GETTER(Method, Name) \
    Component* Component::Method() \
    { \
        static InternalCall<Component*(Component*)> s_Call("VornaEngine.Component::" Name "()"); \
        return s_Call(this); \
    }
// These getters return a plain Component pointer, so a caller that needs the concrete class has to
// test or cast the result.
VORNA_COMPONENT_GETTER(GetRigidbody, "get_rigidbody")
VORNA_COMPONENT_GETTER(GetRigidbody2D, "get_rigidbody2D")
VORNA_COMPONENT_GETTER(GetCamera, "get_camera")
VORNA_COMPONENT_GETTER(GetLight, "get_light")
VORNA_COMPONENT_GETTER(GetAnimation, "get_animation")
VORNA_COMPONENT_GETTER(GetRenderer, "get_renderer")
VORNA_COMPONENT_GETTER(GetAudio, "get_audio")
VORNA_COMPONENT_GETTER(GetCollider, "get_collider")
VORNA_COMPONENT_GETTER(GetCollider2D, "get_collider2D")
#undef VORNA_COMPONENT_GETTER

Component* Component::GetComponent(dorvan::ReflectionType* type)
{
    // The engine takes the component itself as the receiver, so this lookup does not fetch the
    // game object first, as the child and parent searches below do.
    static InternalCall<Component*(Component*, dorvan::ReflectionType*)> s_Call(
        "VornaEngine.Component::GetComponent(System.Type)");
    return s_Call(this, type);
}

// Raises when the component has no game object. The search is GameObject's: it looks at the
// component's own game object first and then goes down through the children.
Component* Component::GetComponentInChildren(dorvan::ReflectionType* type)
{
    return GameObjectOrRaise()->GetComponentInChildren(type);
}

// Hands over in the same way, but the search goes from the component's own game object up through
// its parents.
Component* Component::GetComponentInParent(dorvan::ReflectionType* type)
{
    return GameObjectOrRaise()->GetComponentInParent(type);
}

// GetComponents<T> casts this result to an array of T. It asks through ElementTypeOf, which names
// the array class before the engine creates the array.
dorvan::ArrayBase* Component::GetComponentsWithCorrectReturnType(dorvan::ReflectionType* type)
{
    static InternalCall<dorvan::ArrayBase*(Component*, dorvan::ReflectionType*)> s_Call(
        "VornaEngine.Component::GetComponentsWithCorrectReturnType(System.Type)");
    return s_Call(this, type);
}

// Turns the two flags into the integers the engine call expects. The list is filled in place, so
// the method returns nothing.
void Component::GetComponentsForListInternal(dorvan::ReflectionType* searchType, dorvan::ReflectionType* elementType,
                                             bool recursive, bool includeInactive, dorvan::Object* resultList)
{
    ComponentListCall()(this, searchType, elementType, recursive ? 1 : 0, includeInactive ? 1 : 0, resultList);
}

// Searches for the given type but states Component as the element type, to agree with the
// List<Component*> it fills. The typed GetComponents<T> passes T for both. The flags mean not
// recursive, inactive included.
void Component::GetComponentsIntoList(dorvan::ReflectionType* type, dorvan::List<Component*>* results)
{
    GetComponentsForListInternal(type, TypeOf<Component>(), false, true, results);
}

dorvan::String* Component::GetTag()
{
    static InternalCall<dorvan::String*(Component*)> s_Call("VornaEngine.Component::get_tag()");
    return s_Call(this);
}

void Component::SetTag(dorvan::String* tag)
{
    static InternalCall<void(Component*, dorvan::String*)> s_Call("VornaEngine.Component::set_tag(System.String)");
    s_Call(this, tag);
}

// The overload without a parameter comes here with null. The scoped enum does not convert to an
// integer by itself, hence the cast.
void Component::BroadcastMessage(dorvan::String* methodName, dorvan::Object* parameter, SendMessageOptions options)
{
    BroadcastCall()(this, methodName, parameter, static_cast<int32_t>(options));
}

// The answer arrives as a 32-bit integer, and any nonzero value counts as true.
bool Behaviour::GetEnabled()
{
    static InternalCall<int32_t(Behaviour*)> s_Call("VornaEngine.Behaviour::get_enabled()");
    return s_Call(this) != 0;
}

void Behaviour::SetEnabled(bool enabled)
{
    static InternalCall<void(Behaviour*, int32_t)> s_Call("VornaEngine.Behaviour::set_enabled(System.Boolean)");
    s_Call(this, enabled ? 1 : 0);
}

bool Behaviour::GetIsActiveAndEnabled()
{
    static InternalCall<int32_t(Behaviour*)> s_Call("VornaEngine.Behaviour::get_isActiveAndEnabled()");
    return s_Call(this) != 0;
}

// Runs the engine's constructor on an object that already exists; nothing is allocated here. The
// class table registers it as the constructor, not as an ordinary named method.
void ScriptBehaviour::Ctor()
{
    static InternalCall<void(ScriptBehaviour*)> s_Call("VornaEngine.ScriptBehaviour::.ctor()");
    s_Call(this);
}

// The method is chosen by its name at run time, so renaming a script method without changing the
// string is not caught by the compiler.
void ScriptBehaviour::Invoke(dorvan::String* methodName, float delay)
{
    static InternalCall<void(ScriptBehaviour*, dorvan::String*, float)> s_Call(
        "VornaEngine.ScriptBehaviour::Invoke(System.String,System.Single)");
    s_Call(this, methodName, delay);
}

// The signature wants an IEnumerator, but the parameter is declared as a plain object and passed
// on untested, so the caller must supply an enumerator.
Coroutine* ScriptBehaviour::StartCoroutine(dorvan::Object* routine)
{
    static InternalCall<Coroutine*(ScriptBehaviour*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)");
    return s_Call(this, routine);
}

Coroutine* ScriptBehaviour::StartCoroutineByName(dorvan::String* methodName, dorvan::Object* value)
{
    static InternalCall<Coroutine*(ScriptBehaviour*, dorvan::String*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StartCoroutine(System.String,System.Object)");
    return s_Call(this, methodName, value);
}

// Identifies the coroutine by its enumerator, while StopCoroutineHandle takes the Coroutine that a
// start method returned. A caller that means to stop one has to keep the matching value.
void ScriptBehaviour::StopCoroutine(dorvan::Object* routine)
{
    static InternalCall<void(ScriptBehaviour*, dorvan::Object*)> s_Call(
        "VornaEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    s_Call(this, routine);
}

void ScriptBehaviour::StopCoroutineHandle(Coroutine* routine)
{
    static InternalCall<void(ScriptBehaviour*, Coroutine*)> s_Call(
        "VornaEngine.ScriptBehaviour::StopCoroutine_Auto(VornaEngine.Coroutine)");
    s_Call(this, routine);
}

void ScriptBehaviour::LogMessage(dorvan::Object* message)
{
    Debug::Log(message);
}

// Registers the C++ methods under the names managed code calls. Overloads share a managed name,
// and the static_cast selects which C++ overload a member pointer means; without it the expression
// would be ambiguous.
DORVAN_DEFINE_CLASS(Object, "VornaEngine", "Object", kEngineAssemblyName, dorvan::Object)
{
    // Makes the implicit conversion to bool in managed code a test for being alive, not just for a
    // non-null reference.
    c.Method<&Object::IsAlive>("op_Implicit");
    c.Method<&Object::OpEquality>("op_Equality");
    c.Method<&Object::OpInequality>("op_Inequality");
    // The virtual flag marks the methods that managed code also calls through the base object
    // class.
    c.Method<&Object::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&Object::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
    c.Method<&Object::ToString>("ToString", dorvan::kMethodVirtual);
    c.Method<&Object::GetInstanceID>("GetInstanceID");
    c.Method<&Object::GetName>("get_name");
    c.Method<&Object::SetName>("set_name");
    c.Method<&Object::SetHideFlags>("set_hideFlags");
    c.Method<&Object::DontDestroyOnLoad>("DontDestroyOnLoad");
    c.Method<&Object::Clone>("Clone");
    c.Method<&Object::Instantiate>("Instantiate");
    // This entry and the next carry the internal names found in the engine signatures, next to the
    // public Clone and Instantiate.
    c.Method<&Object::InternalCloneSingle>("Internal_CloneSingle");
    c.Method<&Object::InternalInstantiateSingle>("INTERNAL_CALL_Internal_InstantiateSingle");
    c.Method<static_cast<void (*)(Object*, float)>(&Object::Destroy)>("Destroy");
    c.Method<static_cast<void (*)(Object*)>(&Object::Destroy)>("Destroy");
    c.Method<static_cast<void (*)(Object*, bool)>(&Object::DestroyImmediate)>("DestroyImmediate");
    c.Method<static_cast<void (*)(Object*)>(&Object::DestroyImmediate)>("DestroyImmediate");
    c.Method<static_cast<dorvan::ArrayBase* (*)(dorvan::ReflectionType*)>(&Object::FindObjectsOfType)>(
        "FindObjectsOfType");
    c.Method<&Object::FindObjectOfType>("FindObjectOfType");
}

DORVAN_DEFINE_CLASS(Component, "VornaEngine", "Component", kEngineAssemblyName, Object)
{
    // The internal and the public name are both registered for the transform and the game object;
    // either one gives the same result.
    c.Method<&Component::InternalGetTransform>("InternalGetTransform");
    c.Method<&Component::GetTransform>("get_transform");
    c.Method<&Component::InternalGetGameObject>("InternalGetGameObject");
    c.Method<&Component::GetGameObject>("get_gameObject");
    c.Method<&Component::GetRigidbody>("get_rigidbody");
    c.Method<&Component::GetRigidbody2D>("get_rigidbody2D");
    c.Method<&Component::GetCamera>("get_camera");
    c.Method<&Component::GetLight>("get_light");
    c.Method<&Component::GetAnimation>("get_animation");
    c.Method<&Component::GetRenderer>("get_renderer");
    c.Method<&Component::GetAudio>("get_audio");
    c.Method<&Component::GetCollider>("get_collider");
    c.Method<&Component::GetCollider2D>("get_collider2D");
    // The header also has a template GetComponent<T>, so the cast is needed to pick the form that
    // takes a reflection type.
    c.Method<static_cast<Component* (Component::*)(dorvan::ReflectionType*)>(&Component::GetComponent)>(
        "GetComponent");
    c.Method<static_cast<Component* (Component::*)(dorvan::ReflectionType*)>(&Component::GetComponentInChildren)>(
        "GetComponentInChildren");
    c.Method<static_cast<Component* (Component::*)(dorvan::ReflectionType*)>(&Component::GetComponentInParent)>(
        "GetComponentInParent");
    c.Method<&Component::GetComponentsWithCorrectReturnType>("GetComponentsWithCorrectReturnType");
    c.Method<&Component::GetComponentsForListInternal>("GetComponentsForListInternal");
    c.Method<&Component::GetComponentsIntoList>("GetComponentsIntoList");
    c.Method<&Component::GetTag>("get_tag");
    c.Method<&Component::SetTag>("set_tag");
    c.Method<static_cast<void (Component::*)(dorvan::String*, dorvan::Object*, SendMessageOptions)>(
        &Component::BroadcastMessage)>("BroadcastMessage");
    c.Method<static_cast<void (Component::*)(dorvan::String*, SendMessageOptions)>(&Component::BroadcastMessage)>(
        "BroadcastMessage");
}

DORVAN_DEFINE_CLASS(Behaviour, "VornaEngine", "Behaviour", kEngineAssemblyName, Component)
{
    c.Method<&Behaviour::GetEnabled>("get_enabled");
    c.Method<&Behaviour::SetEnabled>("set_enabled");
    c.Method<&Behaviour::GetIsActiveAndEnabled>("get_isActiveAndEnabled");
}

// The last argument is the base class. The chain of Object, Component, Behaviour and
// ScriptBehaviour given in these tables has to agree with the C++ inheritance.
DORVAN_DEFINE_CLASS(ScriptBehaviour, "VornaEngine", "ScriptBehaviour", kEngineAssemblyName, Behaviour)
{
    c.Constructor<&ScriptBehaviour::Ctor>();
    c.Method<&ScriptBehaviour::Invoke>("Invoke");
    // One C++ method serves two managed names here, the _Auto one and the public one; the stop
    // methods below are paired likewise.
    c.Method<&ScriptBehaviour::StartCoroutine>("StartCoroutine_Auto");
    c.Method<&ScriptBehaviour::StartCoroutine>("StartCoroutine");
    c.Method<static_cast<Coroutine* (ScriptBehaviour::*)(dorvan::String*, dorvan::Object*)>(
        &ScriptBehaviour::StartCoroutineByName)>("StartCoroutine");
    c.Method<static_cast<Coroutine* (ScriptBehaviour::*)(dorvan::String*)>(&ScriptBehaviour::StartCoroutineByName)>(
        "StartCoroutine");
    c.Method<&ScriptBehaviour::StopCoroutine>("StopCoroutineViaEnumerator_Auto");
    c.Method<&ScriptBehaviour::StopCoroutine>("StopCoroutine");
    c.Method<&ScriptBehaviour::StopCoroutineHandle>("StopCoroutine_Auto");
    c.Method<&ScriptBehaviour::StopCoroutineHandle>("StopCoroutine");
    c.Method<&ScriptBehaviour::LogMessage>("LogMessage");
}
}  // namespace VornaEngine

// Stands outside the namespace, so the names are written in full. The constants repeat the values
// of the enum in the header and must change with them.
DORVAN_DEFINE_ENUM(VornaEngine::SendMessageOptions, "VornaEngine", "SendMessageOptions", VornaEngine::kEngineAssemblyName)
{
    c.Constant("RequireReceiver", 0, dorvan::kFieldPublic);
    c.Constant("DontRequireReceiver", 1, dorvan::kFieldPublic);
}
