/*
 * Carries out the calls scripts make on game objects and components. An entry first turns the
 * managed wrapper into a native object, raising a managed exception if that fails, then does its
 * work and wraps what it hands back. Entries called on a component move to its game object and go
 * on from there. Type searches run in two stages: ComponentFilterForType turns the managed type
 * into a filter, then CollectComponents walks the hierarchy and keeps what ComponentMatches
 * accepts. The table at the end binds the functions to their managed names.
 */
#include "Runtime/Scripting/ComponentInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectInternalCalls.h"
#include "Runtime/Scripting/HeldClassIDs.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptBehaviourInternalCalls.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{
// Class IDs whose managed classes become the element types of the arrays returned for game objects
// and for untyped component searches.
constexpr int kClassIDGameObjectForArrays = 1;
constexpr int kClassIDComponentForArrays = 2;

GameObject& GameObjectOf(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<GameObject>(self);
}

// Raises in two cases: the wrapper does not resolve to a component, or the component has no game
// object. Callers can therefore use the reference without a check.
GameObject& AttachedGameObjectOf(ScriptingObjectPtr self)
{
    GameObject* gameObject = ScriptingObjectToObjectOrThrow<Component>(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseVornaException("The component is not attached to any game object!");
    return *gameObject;
}

// Null while there is no manager; a caller passes that null on as the element class.
ScriptingClassPtr ScriptingClassForClassID(int classID)
{
    const DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? manager->GetScriptingClassForClassID(classID) : nullptr;
}

// Goes through the components in their order on the game object and wraps the first match, so with
// two candidates the lower index wins. With exact set, a component of a derived class is passed
// over. Null means no match.
ScriptingObjectPtr FirstComponent(GameObject& gameObject, int classID, bool exact)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        const int componentClassID = gameObject.GetComponentClassIDAtIndex(index);
        if (componentClassID == classID || (!exact && IsDerivedFromClassID(componentClassID, classID)))
            return GetOrCreateScriptingWrapper(gameObject.GetComponentAtIndex(index));
    }
    return nullptr;
}

// The class ID and exactness are template arguments, so each instantiation is a plain function
// taking only the wrapper. That gives it an address that fits a binding table entry.
template<int ClassID, bool Exact>
ScriptingObjectPtr GameObjectComponentGetter(ScriptingObjectPtr self)
{
    return FirstComponent(GameObjectOf(self), ClassID, Exact);
}

template<int ClassID, bool Exact>
ScriptingObjectPtr ComponentComponentGetter(ScriptingObjectPtr self)
{
    return FirstComponent(AttachedGameObjectOf(self), ClassID, Exact);
}

// Vectors of different pointer types are unrelated types even where the pointers convert, so the
// pointers are copied and upcast one by one.
std::vector<Object*> AsObjects(const std::vector<Component*>& components)
{
    return std::vector<Object*>(components.begin(), components.end());
}

// Looks only at this game object's own components; the descent to children is in CollectSubtree.
// Matches are appended and earlier results stay.
void CollectSelfAndChildren(GameObject& gameObject, const ComponentFilter& filter, bool includeInactive,
                            std::vector<Component*>& result)
{
    if (!includeInactive && !gameObject.IsActiveInHierarchy())
        return;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentAtIndex(index);
        // A component slot can be null, and ComponentMatches takes a reference, so the null test
        // has to come first.
        if (component != nullptr && ComponentMatches(*component, filter))
            result.push_back(component);
    }
}

// Depth first, parent before children, children in index order. If A has children B and C, and B
// has child D, the results come in the order A, B, D, C. The recursion goes as deep as the
// hierarchy.
void CollectSubtree(GameObject& gameObject, const ComponentFilter& filter, bool includeInactive,
                    std::vector<Component*>& result)
{
    CollectSelfAndChildren(gameObject, filter, includeInactive, result);
    Transform* transform = gameObject.GetTransform();
    // Without a transform only the object itself is searched. A child transform that has no game
    // object is skipped together with everything below it.
    for (int child = 0; transform != nullptr && child < transform->GetChildCount(); ++child)
        if (GameObject* childObject = transform->GetChild(child)->GetGameObjectPtr())
            CollectSubtree(*childObject, filter, includeInactive, result);
}

}  // namespace

// Builds one of two kinds of filter: by class ID where the managed class has one, otherwise by the
// script class itself. A null type, or one that yields no class, raises, so callers may use the
// type again afterwards without testing it.
ComponentFilter ComponentFilterForType(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr;
    if (klass == nullptr)
        RaiseArgumentException("Type cannot be null.");
    ComponentFilter filter;
    const DorvanManager* manager = GetDorvanManager();
    filter.classID = manager != nullptr ? manager->GetClassIDForScriptingClass(klass) : -1;
    // A negative ID is the mark that scriptClass decides. ComponentMatches tests the ID first, so
    // scriptClass must be set whenever the ID is negative.
    if (filter.classID < 0)
        filter.scriptClass = klass;
    return filter;
}

bool ComponentMatches(const Component& component, const ComponentFilter& filter)
{
    if (filter.classID >= 0)
    {
        const int classID = component.GetClassID();
        if (classID == filter.classID)
            return true;
        // For these two class IDs only the exact class matches, while for other IDs a component of
        // a derived class is accepted as well.
        return filter.classID != kHeldClassIDCamera && filter.classID != kHeldClassIDAnimation &&
               IsDerivedFromClassID(classID, filter.classID);
    }
    // Only script behaviours carry a script class, so other components drop out of a script class
    // search here.
    const auto* behaviour = dynamic_cast<const ScriptBehaviour*>(&component);
    // By its script class alone: a behaviour whose script has no instance matches too (and is null to
    // scripts).
    return behaviour != nullptr && behaviour->GetClass() != nullptr &&
           ScriptingClassIsSubclassOf(behaviour->GetClass(), filter.scriptClass);
}

// Appends to result without clearing it. The direction counts only for a recursive search: with
// recursive false, towardsParents is ignored and just the object itself is searched.
void CollectComponents(GameObject& gameObject, const ComponentFilter& filter, bool recursive, bool includeInactive,
                       bool towardsParents, std::vector<Component*>& result)
{
    if (!recursive)
    {
        CollectSelfAndChildren(gameObject, filter, includeInactive, result);
        return;
    }
    if (!towardsParents)
    {
        CollectSubtree(gameObject, filter, includeInactive, result);
        return;
    }
    // Starts at the object itself and climbs, so the nearest matches come first: for C under B
    // under A the order is C, B, A. Each ancestor is tested for activity on its own.
    for (Transform* transform = gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
        if (GameObject* ancestor = transform->GetGameObjectPtr())
            CollectSelfAndChildren(*ancestor, filter, includeInactive, result);
    // Without a transform the loop above never ran, so the object's own components are collected
    // here. The condition keeps them from being added twice.
    if (gameObject.GetTransform() == nullptr)
        CollectSelfAndChildren(gameObject, filter, includeInactive, result);
}

ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr name)
{
    // The temporary string lives until the end of this full expression, so the character pointer
    // stays valid for the whole search.
    Transform* found = FindActiveTransformWithPath(ScriptingStringToCpp(name).c_str());
    return found != nullptr ? GetOrCreateScriptingWrapper(found->GetGameObjectPtr()) : nullptr;
}

ScriptingObjectPtr GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringPtr tag)
{
    return GetOrCreateScriptingWrapper(FindGameObjectWithTag(TagFromStringOrThrow(tag)));
}

ScriptingArrayPtr GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingStringPtr tag)
{
    // The tag is resolved before the search, so an unknown name raises and does not come back as
    // an empty array.
    const int tagNumber = TagFromStringOrThrow(tag);
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(tagNumber, found);
    return ScriptingArrayOfWrappers(ScriptingClassForClassID(kClassIDGameObjectForArrays),
                                    std::vector<Object*>(found.begin(), found.end()));
}

// The flags come as integers, and any nonzero value is true. With useSearchTypeAsArrayReturnType
// the array has the searched type as its element type, otherwise the general component class.
// reverse searches towards the parents and has an effect only together with recursive.
ScriptingArrayPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                          int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                                          int32_t includeInactive, int32_t reverse)
{
    GameObject& gameObject = GameObjectOf(self);
    const ComponentFilter filter = ComponentFilterForType(type);
    std::vector<Component*> found;
    CollectComponents(gameObject, filter, recursive != 0, includeInactive != 0, reverse != 0, found);
    ScriptingClassPtr elementClass = useSearchTypeAsArrayReturnType != 0
                                         ? ScriptingClassFromReflectionType(type)
                                         : ScriptingClassForClassID(kClassIDComponentForArrays);
    return ScriptingArrayOfWrappers(elementClass, AsObjects(found));
}

void GameObject_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType,
                                                    ScriptingObjectPtr listType, int32_t recursive,
                                                    int32_t includeInactive, int32_t reverse,
                                                    ScriptingObjectPtr resultList)
{
    GameObject& gameObject = GameObjectOf(self);
    const ComponentFilter filter = ComponentFilterForType(searchType);
    // Tested before the search, so a missing list raises without the hierarchy being walked.
    if (resultList == nullptr)
        RaiseArgumentException("The results list cannot be null");
    std::vector<Component*> found;
    CollectComponents(gameObject, filter, recursive != 0, includeInactive != 0, reverse != 0, found);
    ScriptingClassPtr elementClass = listType != nullptr ? ScriptingClassFromReflectionType(listType) : nullptr;
    ScriptingFillResultsList(resultList, elementClass, AsObjects(found));
}

int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(GameObjectOf(self).GetLayer());
}

// A negative layer is passed on as 32, the first value past the range, so -1 is reported just as
// 32 would be.
void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer)
{
    // SetLayer reports layers outside 0-31; a negative one must not wrap into range on the way.
    GameObjectOf(self).SetLayer(layer < 0 ? 32u : static_cast<uint32_t>(layer));
}

void GameObject_CUSTOM_SetActive(ScriptingObjectPtr self, int32_t active)
{
    GameObjectOf(self).SetActive(active != 0);
}

// Returns the object's own flag. It can be 1 while the object counts as inactive in the searches
// above, which ask for the state in the hierarchy.
int32_t GameObject_Get_Custom_PropActiveSelf(ScriptingObjectPtr self)
{
    return GameObjectOf(self).IsActive() ? 1 : 0;
}

void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    GameObject& gameObject = GameObjectOf(self);
    // The name is resolved before SetTag runs, so the object keeps its old tag when the name is
    // unknown.
    gameObject.SetTag(static_cast<uint16_t>(TagFromStringOrThrow(tag)));
}

void GameObject_Set_Custom_PropIsStatic(ScriptingObjectPtr self, bool isStatic)
{
    GameObjectOf(self).SetIsStatic(isStatic);
}

ScriptingObjectPtr GameObject_Get_Custom_PropLight(ScriptingObjectPtr self)
{
    // Exact match, unlike the renderer and audio getters below, which also accept components of
    // derived classes.
    return GameObjectComponentGetter<108, true>(self);
}

ScriptingObjectPtr GameObject_Get_Custom_PropRenderer(ScriptingObjectPtr self)
{
    return GameObjectComponentGetter<25, false>(self);
}

ScriptingObjectPtr GameObject_Get_Custom_PropAudio(ScriptingObjectPtr self)
{
    return GameObjectComponentGetter<82, false>(self);
}

ScriptingObjectPtr Component_CUSTOM_InternalGetTransform(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(AttachedGameObjectOf(self).GetTransform());
}

// Wraps the component's game object and hands over to the game object's entry, so both calls
// follow the same search rules. The casts only bridge the two sets of pointer types.
ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GameObject& gameObject = AttachedGameObjectOf(self);
    return static_cast<ScriptingObjectPtr>(GameObject_CUSTOM_GetComponent(
        static_cast<DorvanObject*>(GetOrCreateScriptingWrapper(&gameObject)), static_cast<DorvanReflectionType*>(type)));
}

ScriptingArrayPtr Component_CUSTOM_GetComponentsWithCorrectReturnType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GameObject& gameObject = AttachedGameObjectOf(self);
    const ComponentFilter filter = ComponentFilterForType(type);
    std::vector<Component*> found;
    // Not recursive and with inactive objects included, so a component on an inactive game object
    // still finds its neighbours.
    CollectComponents(gameObject, filter, false, true, false, found);
    return ScriptingArrayOfWrappers(ScriptingClassFromReflectionType(type), AsObjects(found));
}

void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType,
                                                   ScriptingObjectPtr listType, int32_t recursive,
                                                   int32_t includeInactive, ScriptingObjectPtr resultList)
{
    GameObject& gameObject = AttachedGameObjectOf(self);
    // The target expects a game object's wrapper, so the component's own wrapper cannot be passed
    // on. The fixed 0 is reverse: this entry never searches towards the parents.
    GameObject_CUSTOM_GetComponentsForListInternal(GetOrCreateScriptingWrapper(&gameObject), searchType, listType,
                                                   recursive, includeInactive, 0, resultList);
}

ScriptingStringPtr Component_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    const std::string name = TagManager::TagToString(AttachedGameObjectOf(self).GetTag());
    // An empty name means the stored tag number has no name, and scripts get an exception for it,
    // not an empty string.
    if (name.empty())
        RaiseVornaException("GameObject has undefined tag!");
    return ScriptingStringNewWithLength(name.data(), name.size());
}

// The tag belongs to the game object, so the change shows through every component attached to it.
void Component_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    GameObject& gameObject = AttachedGameObjectOf(self);
    gameObject.SetTag(static_cast<uint16_t>(TagFromStringOrThrow(tag)));
}

// The unnamed last argument is accepted but not used; it has to stay so that the parameter list
// matches the managed call.
void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName,
                                       ScriptingObjectPtr value, int32_t)
{
    GameObject& gameObject = AttachedGameObjectOf(self);
    BroadcastMessageToScripts(gameObject, ScriptingStringToCpp(methodName).c_str(), value);
}

namespace
{
// The included file is expanded inside the braces, so it may hold only initialisers. The table
// stands at the end of the file so that the functions and getter templates above, some of them
// visible only here, can be named in it.
const InternalCallBinding kComponentCalls[] = {
#include "Runtime/Scripting/ComponentInternalCalls.calls.inc"
};
}  // namespace

// constinit makes the build fail unless the value can be computed at compile time, so the bindings
// are ready before any dynamic initialiser runs.
constinit const InternalCallBindings kComponentInternalCalls = kComponentCalls;
