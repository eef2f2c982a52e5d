/*
 * Creates, finds, changes and searches game objects. Most methods pass their arguments to one
 * engine call held in a function-local static. The searches for a component in children or parents
 * are written out in C++ instead: they combine the active test, the single-object lookup and steps
 * through Transform, and return the first match. The class table at the end binds the methods to
 * their managed names, in places several names to one method.
 */
#include "Scripts/Engine/Objects/GameObject.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// The object must already be allocated. The engine call receives it together with the name and
// returns nothing, so the new game object is reached through this wrapper.
void GameObject::CtorWithName(dorvan::String* name)
{
    static InternalCall<void(GameObject*, dorvan::String*)> s_Create(
        "VornaEngine.GameObject::Internal_CreateGameObject(VornaEngine.GameObject,System.String)");
    s_Create(this, name);
}

// Allocation and construction are separate steps: dorvan::New supplies the managed object, and
// CtorWithName then has the engine create the game object for it.
GameObject* GameObject::New(dorvan::String* name)
{
    GameObject* gameObject = dorvan::New<GameObject>();
    gameObject->CtorWithName(name);
    return gameObject;
}

GameObject* GameObject::Find(dorvan::String* name)
{
    static InternalCall<GameObject*(dorvan::String*)> s_Find("VornaEngine.GameObject::Find(System.String)");
    return s_Find(name);
}

// The receiver passes through NullCheck before the engine call, as in the other instance methods
// that make a single lookup or change.
Component* GameObject::AddComponent(dorvan::ReflectionType* type)
{
    static InternalCall<Component*(GameObject*, dorvan::ReflectionType*)> s_Add(
        "VornaEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    return s_Add(dorvan::NullCheck(this), type);
}

// The options value is a scoped enum and must be cast to the 32-bit integer that the call type
// declares.
void GameObject::SendMessage(dorvan::String* methodName, dorvan::Object* value, SendMessageOptions options)
{
    static InternalCall<void(GameObject*, dorvan::String*, dorvan::Object*, int32_t)> s_Send(
        "VornaEngine.GameObject::SendMessage(System.String,System.Object,VornaEngine.SendMessageOptions)");
    s_Send(dorvan::NullCheck(this), methodName, value, static_cast<int32_t>(options));
}

// The game object is created before the component array is looked at, so a null array raises when
// the object already exists. An empty array adds nothing.
void GameObject::CtorWithComponents(dorvan::String* name, dorvan::Array<dorvan::ReflectionType*>* components)
{
    CtorWithName(name);
    dorvan::NullCheck(components);
    // Components are added in array order, and the results of AddComponent are not kept.
    for (size_t i = 0; i < components->Length(); ++i)
        AddComponent((*components)[i]);
}

Component* GameObject::GetComponent(dorvan::ReflectionType* type)
{
    static InternalCall<Component*(GameObject*, dorvan::ReflectionType*)> s_Call(
        "VornaEngine.GameObject::GetComponent(System.Type)");
    return s_Call(dorvan::NullCheck(this), type);
}

// The searches below use this test and not GetActiveSelf, so an object whose own flag is set but
// which is inactive through a parent is passed over.
bool GameObject::GetActiveInHierarchy()
{
    static InternalCall<bool(GameObject*)> s_Call("VornaEngine.GameObject::get_activeInHierarchy()");
    return s_Call(dorvan::NullCheck(this));
}

bool GameObject::GetActiveSelf()
{
    static InternalCall<int32_t(GameObject*)> s_Call("VornaEngine.GameObject::get_activeSelf()");
    return s_Call(dorvan::NullCheck(this)) != 0;
}

GameObject* GameObject::FindGameObjectWithTag(dorvan::String* tag)
{
    static InternalCall<GameObject*(dorvan::String*)> s_Call("VornaEngine.GameObject::FindGameObjectWithTag(System.String)");
    return s_Call(tag);
}

dorvan::Array<GameObject*>* GameObject::FindGameObjectsWithTag(dorvan::String* tag)
{
    // Names the array class before the engine builds the array, so that the result is the typed
    // array the Cast below expects. This line has to stay ahead of the call.
    dorvan::ClassOf<dorvan::Array<GameObject*>>();
    static InternalCall<dorvan::ArrayBase*(dorvan::String*)> s_Call(
        "VornaEngine.GameObject::FindGameObjectsWithTag(System.String)");
    return dorvan::Cast<dorvan::Array<GameObject*>>(s_Call(tag));
}

void GameObject::SetTag(dorvan::String* tag)
{
    static InternalCall<void(GameObject*, dorvan::String*)> s_Call("VornaEngine.GameObject::set_tag(System.String)");
    s_Call(dorvan::NullCheck(this), tag);
}

// The bool goes to the engine as 1 or 0, in the same 32-bit form in which GetActiveSelf reads its
// answer.
void GameObject::SetActive(bool active)
{
    static InternalCall<void(GameObject*, int32_t)> s_Call("VornaEngine.GameObject::SetActive(System.Boolean)");
    s_Call(dorvan::NullCheck(this), active ? 1 : 0);
}

int32_t GameObject::GetLayer()
{
    static InternalCall<int32_t(GameObject*)> s_Call("VornaEngine.GameObject::get_layer()");
    return s_Call(dorvan::NullCheck(this));
}

void GameObject::SetLayer(int32_t layer)
{
    static InternalCall<void(GameObject*, int32_t)> s_Call("VornaEngine.GameObject::set_layer(System.Int32)");
    s_Call(dorvan::NullCheck(this), layer);
}

void GameObject::SetIsStatic(bool isStatic)
{
    static InternalCall<void(GameObject*, bool)> s_Call("VornaEngine.GameObject::set_isStatic(System.Boolean)");
    s_Call(dorvan::NullCheck(this), isStatic);
}

Transform* GameObject::GetTransform()
{
    static InternalCall<Transform*(GameObject*)> s_Call("VornaEngine.GameObject::get_transform()");
    return s_Call(dorvan::NullCheck(this));
}

// Defines one getter per use, each with its own static call object. Name must be a string literal,
// since it is joined to the text around it to form the signature.
#define VORNA_GAME_OBJECT_COMPONENT_GETTER(Method, Name) \
    Component* GameObject::Method() \
    { \
        static InternalCall<Component*(GameObject*)> s_Call("VornaEngine.GameObject::" Name "()"); \
        return s_Call(dorvan::NullCheck(this)); \
    }
VORNA_GAME_OBJECT_COMPONENT_GETTER(GetLight, "get_light")
VORNA_GAME_OBJECT_COMPONENT_GETTER(GetRenderer, "get_renderer")
VORNA_GAME_OBJECT_COMPONENT_GETTER(GetAudio, "get_audio")
#undef VORNA_GAME_OBJECT_COMPONENT_GETTER

Component* GameObject::GetComponentInChildren(dorvan::ReflectionType* type)
{
    // Inactivity rules out only this object's own components; the children are still visited, and
    // each one makes the same test for itself.
    if (GetActiveInHierarchy())
        if (Component* component = GetComponent(type))
            return component;
    // Without a transform there are no children to visit, so the search ends with null.
    // GetComponentInParent raises in the same situation.
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return nullptr;
    // The count is read once, so the loop relies on the children staying the same during the
    // search.
    const int32_t count = transform->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // The recursion goes depth first: with children A and B, where A has a child A1, the order
        // is this object, A, A1, B. The first match ends the whole search, so a component on A1 is
        // preferred to one on B.
        Transform* child = dorvan::NullCheck(transform->GetChild(i));
        if (Component* component = dorvan::NullCheck(child->GetGameObject())->GetComponentInChildren(type))
            return component;
    }
    // Reached when neither this object nor anything below it has a match; the caller one level up
    // then goes on with its next child.
    return nullptr;
}

// Tries this object first and then each ancestor in turn, so the nearest match wins.
Component* GameObject::GetComponentInParent(dorvan::ReflectionType* type)
{
    if (GetActiveInHierarchy())
        if (Component* component = GetComponent(type))
            return component;
    // The loop ends at the root, whose parent is null. It is a plain loop because each object has
    // one parent, where the search through children needs recursion.
    for (Transform* parent = dorvan::NullCheck(GetTransform())->GetParentInternal(); parent != nullptr;
         parent = parent->GetParentInternal())
    {
        // An inactive ancestor is skipped but does not stop the climb.
        GameObject* gameObject = dorvan::NullCheck(parent->GetGameObject());
        if (gameObject->GetActiveInHierarchy())
            if (Component* component = gameObject->GetComponent(type))
                return component;
    }
    return nullptr;
}

// The general form of the lookup, with a flag for each variation. The result is the untyped array
// base, so the caller has to cast it.
dorvan::ArrayBase* GameObject::GetComponentsInternal(dorvan::ReflectionType* type, bool useSearchTypeAsArrayReturnType,
                                                 bool recursive, bool includeInactive, bool inParents)
{
    static InternalCall<dorvan::ArrayBase*(GameObject*, dorvan::ReflectionType*, int32_t, int32_t, int32_t, int32_t)>
        s_Call("VornaEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,"
               "System.Boolean)");
    // The bools convert to 0 or 1 here. Four integers stand side by side in the call, so a change
    // in their order would compile and only show at run time.
    return s_Call(this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, inParents);
}

// Differs from the Component method of the same name in the inParents flag, which stands between
// includeInactive and the list.
void GameObject::GetComponentsForListInternal(dorvan::ReflectionType* searchType, dorvan::ReflectionType* elementType,
                                              bool recursive, bool includeInactive, bool inParents,
                                              dorvan::Object* resultList)
{
    static InternalCall<void(GameObject*, dorvan::ReflectionType*, dorvan::ReflectionType*, int32_t, int32_t, int32_t,
                             dorvan::Object*)>
        s_Call("VornaEngine.GameObject::GetComponentsForListInternal(System.Type,System.Type,System.Boolean,"
               "System.Boolean,System.Boolean,System.Object)");
    s_Call(this, searchType, elementType, recursive, includeInactive, inParents, resultList);
}

// The static_casts pick the overloads that take a reflection type, since a bare name would be
// ambiguous where the class has several forms.
DORVAN_DEFINE_CLASS(GameObject, "VornaEngine", "GameObject", kEngineAssemblyName, Object)
{
    c.Method<&GameObject::Ctor>(".ctor");
    c.Method<&GameObject::Find>("Find");
    c.Method<&GameObject::FindGameObjectWithTag>("FindGameObjectWithTag");
    c.Method<&GameObject::FindGameObjectsWithTag>("FindGameObjectsWithTag");
    c.Method<&GameObject::SetTag>("set_tag");
    // Shares the name .ctor with Ctor and CtorWithComponents; the parameter lists tell the three
    // apart.
    c.Method<&GameObject::CtorWithName>(".ctor");
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::AddComponent)>(
        "AddComponent");
    c.Method<&GameObject::CtorWithComponents>(".ctor");
    c.Method<&GameObject::GetGameObject>("get_gameObject");
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::GetComponent)>(
        "GetComponent");
    c.Method<&GameObject::GetActiveInHierarchy>("get_activeInHierarchy");
    c.Method<&GameObject::GetActiveSelf>("get_activeSelf");
    c.Method<&GameObject::SetActive>("SetActive");
    c.Method<&GameObject::GetLayer>("get_layer");
    c.Method<&GameObject::SetLayer>("set_layer");
    c.Method<&GameObject::SetIsStatic>("set_isStatic");
    c.Method<&GameObject::GetTransform>("get_transform");
    c.Method<&GameObject::GetLight>("get_light");
    c.Method<&GameObject::GetRenderer>("get_renderer");
    c.Method<&GameObject::GetAudio>("get_audio");
    c.Method<&GameObject::SendMessage>("SendMessage");
    c.Method<&GameObject::SendMessageWithOptions>("SendMessage");
    // The same C++ search is registered again under FindComponentInSelfOrChildren, and the parent
    // search likewise under two names, so a change to either one affects both of its entries.
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::GetComponentInChildren)>(
        "GetComponentInChildren");
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::GetComponentInChildren)>(
        "FindComponentInSelfOrChildren");
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::GetComponentInParent)>(
        "GetComponentInParent");
    c.Method<static_cast<Component* (GameObject::*)(dorvan::ReflectionType*)>(&GameObject::GetComponentInParent)>(
        "FindComponentInSelfOrParents");
    c.Method<&GameObject::GetComponentsInternal>("GetComponentsInternal");
    c.Method<&GameObject::GetComponentsForListInternal>("GetComponentsForListInternal");
}
}  // namespace VornaEngine
