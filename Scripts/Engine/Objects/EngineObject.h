#pragma once

// The managed side of engine objects: a VornaEngine.Object is only a reference (the instance ID at 16,
// the cached native pointer at 24); every question about the engine object is a managed call.

#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
class GameObject;
class Transform;

// Hide flags of an engine object (a 32-bit enumeration); bit value 4 keeps an object out of the find calls.
using HideFlags = int32_t;

// How a message that finds no receiver is treated; the engine accepts the value and does not use it.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

// The reflection type object of a managed class, as the type-based engine calls take it.
template<class T>
dorvan::ReflectionType* TypeOf()
{
    return dorvan::GetReflectionType(T::StaticClass());
}

// The same, with T's array class named first: an array of T that the engine makes is then the typed
// Array<T*> that C++ reads (see Platform/Dorvan/README.md).
template<class T>
dorvan::ReflectionType* ElementTypeOf()
{
    dorvan::ClassOf<dorvan::Array<T*>>();
    return TypeOf<T>();
}

class Object : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(Object)
public:
    // Null-like (a null reference, or the engine object is gone) ones are equal to each other and never
    // to a live one; live ones are equal when they name the same engine object.
    static bool CompareBaseObjects(Object* a, Object* b);
    // True exactly when the object is alive.
    static bool IsAlive(Object* object) { return !CompareBaseObjects(object, nullptr); }
    static bool OpEquality(Object* a, Object* b) { return CompareBaseObjects(a, b); }
    static bool OpInequality(Object* a, Object* b) { return !CompareBaseObjects(a, b); }
    // Anything that is not an engine object counts as a null reference.
    bool Equals(dorvan::Object* other);
    int32_t GetHashCode() { return m_InstanceID; }
    int32_t GetInstanceID() { return m_InstanceID; }

    dorvan::String* GetName();
    void SetName(dorvan::String* name);
    void SetHideFlags(HideFlags flags);
    dorvan::String* ToString();

    static void DontDestroyOnLoad(Object* target);
    // A null source raises ArgumentException; a null-like one reaches the engine, which raises.
    static Object* Clone(Object* original);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* InternalCloneSingle(Object* original);
    static Object* InternalInstantiateSingle(Object* original, Vector3* position, Quaternion* rotation);
    // Queued for the end of the frame after the delay.
    static void Destroy(Object* target, float delay);
    static void Destroy(Object* target) { Destroy(target, 0.0f); }
    static void DestroyImmediate(Object* target, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* target) { DestroyImmediate(target, false); }
    // Typed by the requested type.
    static dorvan::ArrayBase* FindObjectsOfType(dorvan::ReflectionType* type);
    // Element 0 of the find call's answer, or null when there is none.
    static Object* FindObjectOfType(dorvan::ReflectionType* type);

    // The found objects as an array of T, or null when the engine's array is not one.
    template<class T>
    static dorvan::Array<T*>* FindObjectsOfType()
    {
        return dorvan::As<dorvan::Array<T*>>(FindObjectsOfType(ElementTypeOf<T>()));
    }

private:
    static void CheckNullArgument(Object* original, const char* message);
};

class Component : public Object
{
    DORVAN_CLASS(Component)
public:
    Transform* InternalGetTransform();
    Transform* GetTransform() { return InternalGetTransform(); }
    // Null when the component is not attached to a game object.
    GameObject* InternalGetGameObject();
    GameObject* GetGameObject() { return InternalGetGameObject(); }

    Component* GetRigidbody();
    Component* GetRigidbody2D();
    Component* GetCamera();
    Component* GetLight();
    Component* GetAnimation();
    Component* GetRenderer();
    Component* GetAudio();
    Component* GetCollider();
    Component* GetCollider2D();

    Component* GetComponent(dorvan::ReflectionType* type);
    Component* GetComponentInChildren(dorvan::ReflectionType* type);
    Component* GetComponentInParent(dorvan::ReflectionType* type);
    dorvan::ArrayBase* GetComponentsWithCorrectReturnType(dorvan::ReflectionType* type);
    void GetComponentsForListInternal(dorvan::ReflectionType* searchType, dorvan::ReflectionType* elementType,
                                      bool recursive, bool includeInactive, dorvan::Object* resultList);
    // The game object's own components of the type, also of an inactive game object.
    void GetComponentsIntoList(dorvan::ReflectionType* type, dorvan::List<Component*>* results);

    dorvan::String* GetTag();
    void SetTag(dorvan::String* tag);
    void BroadcastMessage(dorvan::String* methodName, dorvan::Object* parameter, SendMessageOptions options);
    void BroadcastMessage(dorvan::String* methodName, SendMessageOptions options)
    {
        BroadcastMessage(methodName, nullptr, options);
    }

    // Typed forms; "test" ones answer null for an object that is not a T, "cast" ones raise.
    template<class T>
    T* GetComponent()
    {
        return dorvan::As<T>(GetComponent(TypeOf<T>()));
    }
    template<class T>
    T* GetComponentInChildren()
    {
        return dorvan::Cast<T>(GetComponentInChildren(TypeOf<T>()));
    }
    template<class T>
    T* GetComponentInParent()
    {
        return dorvan::Cast<T>(GetComponentInParent(TypeOf<T>()));
    }
    template<class T>
    dorvan::Array<T*>* GetComponents()
    {
        return dorvan::Cast<dorvan::Array<T*>>(GetComponentsWithCorrectReturnType(ElementTypeOf<T>()));
    }
    template<class T>
    void GetComponents(dorvan::List<T*>* results)
    {
        GetComponentsForListInternal(TypeOf<T>(), TypeOf<T>(), false, true, results);
    }
    template<class T>
    dorvan::Array<T*>* GetComponentsInChildren(bool includeInactive = false);
    template<class T>
    void GetComponentsInChildren(bool includeInactive, dorvan::List<T*>* results);
    template<class T>
    void GetComponentsInChildren(dorvan::List<T*>* results)
    {
        GetComponentsInChildren<T>(false, results);
    }

private:
    GameObject* GameObjectOrRaise() { return dorvan::NullCheck(InternalGetGameObject()); }
};

class Behaviour : public Component
{
    DORVAN_CLASS(Behaviour)
public:
    bool GetEnabled();
    void SetEnabled(bool enabled);
    // Enabled and its game object active in the hierarchy.
    bool GetIsActiveAndEnabled();
};

// The base class of every script component.
class ScriptBehaviour : public Behaviour
{
    DORVAN_CLASS(ScriptBehaviour)
public:
    void Ctor();
    // Calls the method of the name once, after the delay.
    void Invoke(dorvan::String* methodName, float delay);
    // The coroutine's first step runs now; null when it could not start (the engine reports why).
    class Coroutine* StartCoroutine(dorvan::Object* routine);
    // The instance method of the name, with the value as its one argument when it takes one.
    class Coroutine* StartCoroutineByName(dorvan::String* methodName, dorvan::Object* value);
    class Coroutine* StartCoroutineByName(dorvan::String* methodName) { return StartCoroutineByName(methodName, nullptr); }
    // Stops the oldest coroutine running the enumerator.
    void StopCoroutine(dorvan::Object* routine);
    void StopCoroutineHandle(class Coroutine* routine);
    static void LogMessage(dorvan::Object* message);
};
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::SendMessageOptions)
