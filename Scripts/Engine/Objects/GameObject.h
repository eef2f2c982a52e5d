#pragma once

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/Transform.h"

namespace VornaEngine
{
// The managed game object: a reference to the engine's game object (class ID 1).
class GameObject : public Object
{
    DORVAN_CLASS(GameObject)
public:
    // A new engine game object with a Transform, named "New Game Object" without a name.
    void Ctor() { CtorWithName(nullptr); }
    void CtorWithName(dorvan::String* name);
    static GameObject* New(dorvan::String* name);
    // The active game object of that name (a path with '/' looks down the hierarchy), or null.
    static GameObject* Find(dorvan::String* name);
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

    // An active game object with the tag, or null; all of them (an empty array when none). A tag the
    // tag manager does not know raises.
    static GameObject* FindGameObjectWithTag(dorvan::String* tag);
    static dorvan::Array<GameObject*>* FindGameObjectsWithTag(dorvan::String* tag);
    // A tag the tag manager does not know raises.
    void SetTag(dorvan::String* tag);

    Component* GetComponent(dorvan::ReflectionType* type);
    bool GetActiveInHierarchy();
    // The object's own active flag, whatever its parents'.
    bool GetActiveSelf();
    void SetActive(bool active);
    int32_t GetLayer();
    void SetLayer(int32_t layer);
    void SetIsStatic(bool isStatic);
    Transform* GetTransform();
    // The shortcut components: the object's light, renderer and audio source, or null.
    Component* GetLight();
    Component* GetRenderer();
    Component* GetAudio();
    // Depth first: this object, then each child's subtree in order; inactive objects contribute nothing.
    Component* GetComponentInChildren(dorvan::ReflectionType* type);
    // This object, then each ancestor outwards; inactive ones are passed over.
    Component* GetComponentInParent(dorvan::ReflectionType* type);
    // Components of the type: with recursion through the children (or, in parents, up the parents), the
    // receiver first; without inactive ones, game objects inactive in the hierarchy contribute nothing.
    dorvan::ArrayBase* GetComponentsInternal(dorvan::ReflectionType* type, bool useSearchTypeAsArrayReturnType,
                                             bool recursive, bool includeInactive, bool inParents);
    void GetComponentsForListInternal(dorvan::ReflectionType* searchType, dorvan::ReflectionType* elementType,
                                      bool recursive, bool includeInactive, bool inParents,
                                      dorvan::Object* resultList);

    // Typed forms; "test" ones answer null for an object that is not a T, "cast" ones raise.
    template<class T>
    T* GetComponent()
    {
        return dorvan::As<T>(dorvan::NullCheck(this)->GetComponent(TypeOf<T>()));
    }
    template<class T>
    T* GetComponentInChildren()
    {
        return dorvan::As<T>(dorvan::NullCheck(this)->GetComponentInChildren(TypeOf<T>()));
    }
    template<class T>
    T* AddComponent()
    {
        return dorvan::As<T>(dorvan::NullCheck(this)->AddComponent(TypeOf<T>()));
    }
    template<class T>
    dorvan::Array<T*>* GetComponents()
    {
        return dorvan::Cast<dorvan::Array<T*>>(
            dorvan::NullCheck(this)->GetComponentsInternal(ElementTypeOf<T>(), true, false, true, false));
    }
    template<class T>
    dorvan::Array<T*>* GetComponentsInChildren(bool includeInactive = false)
    {
        return dorvan::Cast<dorvan::Array<T*>>(
            dorvan::NullCheck(this)->GetComponentsInternal(ElementTypeOf<T>(), true, true, includeInactive, false));
    }
    template<class T>
    void GetComponents(dorvan::List<T*>* results)
    {
        dorvan::NullCheck(this)->GetComponentsForListInternal(TypeOf<T>(), TypeOf<T>(), false, true, false, results);
    }
    template<class T>
    void GetComponentsInChildren(bool includeInactive, dorvan::List<T*>* results)
    {
        dorvan::NullCheck(this)->GetComponentsForListInternal(TypeOf<T>(), TypeOf<T>(), true, includeInactive, false,
                                                              results);
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, dorvan::List<T*>* results)
    {
        dorvan::NullCheck(this)->GetComponentsForListInternal(TypeOf<T>(), TypeOf<T>(), true, includeInactive, true,
                                                              results);
    }
};

template<class T>
dorvan::Array<T*>* Component::GetComponentsInChildren(bool includeInactive)
{
    return GameObjectOrRaise()->GetComponentsInChildren<T>(includeInactive);
}

template<class T>
void Component::GetComponentsInChildren(bool includeInactive, dorvan::List<T*>* results)
{
    GameObjectOrRaise()->GetComponentsInChildren<T>(includeInactive, results);
}
}  // namespace VornaEngine
