/*
 * Finds engine objects for managed code by type: among the built-in resources, among the live
 * objects, or under a resource path. The first two searches turn the managed type into a class ID
 * to narrow the native candidates, then let the class of each candidate's wrapper decide. The path
 * search has no class ID step; it tests what is filed under the path and, for a game object, its
 * components too. Results go back as managed wrappers, made on demand.
 */
#include "Runtime/Scripting/ResourcesInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Scripting/ComponentInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <vector>

namespace
{
// Tested as a bit mask: flags of 5 (4 + 1) contain it, flags of 3 (2 + 1) do not.
constexpr int kHideFlagHideInScenes = 4;

// Whether a scene search leaves the object out.
bool HiddenFromScenes(Object& object)
{
    // Comes before the type tests, so a persistent object is left out even if it is an active game
    // object or a scriptable object.
    if (object.IsPersistent())
        return true;
    if (auto* gameObject = dynamic_cast<GameObject*>(&object))
        return !gameObject->IsActiveInHierarchy();
    if (auto* component = dynamic_cast<Component*>(&object))
    {
        // The script type has to be looked at before the game object, because a component without
        // a game object counts as hidden below.
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(component);
        if (behaviour != nullptr && behaviour->GetScriptType() == 1)
            return false;  // a scriptable object belongs to no game object
        GameObject* gameObject = component->GetGameObjectPtr();
        return gameObject == nullptr || !gameObject->IsActiveInHierarchy();
    }
    // Objects that are neither game objects nor components have no active state, so a
    // non-persistent one stays in the search.
    return false;
}
}  // namespace

ScriptingObjectPtr GetBuiltinResourceByType(ScriptingObjectPtr reflectionType, const std::string& name)
{
    if (name.empty())
        RaiseArgumentException("Invalid path");
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(reflectionType);
    const int classID = ScriptingClassToClassID(klass);
    // A type with no engine class gives null quietly here, whereas FindAllObjectsOfType reports an
    // error for it.
    if (classID < 0)
        return nullptr;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(GetBuiltinResourceManager().GetResource(classID, name));
    if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

DorvanObject* Resources_CUSTOM_GetBuiltinResource(DorvanReflectionType* type, DorvanString* path)
{
    // Checked before the path, so a null type with an empty path raises the null reference, not
    // "Invalid path".
    ScriptingNullCheck(static_cast<ScriptingObjectPtr>(type));
    return ScriptingObjectToRuntimeObject(
        GetBuiltinResourceByType(static_cast<ScriptingObjectPtr>(type), ScriptingStringToCpp(path)));
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr reflectionType, FindObjectsMode mode)
{
    // A null type and a type that yields no class both end in the same report.
    ScriptingClassPtr klass = reflectionType != nullptr ? ScriptingClassFromReflectionType(reflectionType) : nullptr;
    if (klass == nullptr)
    {
        ReportError("FindAllObjectsOfType: Invalid Type", __LINE__);
        return nullptr;
    }
    const int classID = ScriptingClassToClassID(klass);
    if (classID < 0)
    {
        ReportError((std::string("FindAllObjectsOfType: The type has to be derived from VornaEngine.Object. Type is ") +
                     ScriptingClassGetName(klass) + ".").c_str(),
                    __LINE__);
        return nullptr;
    }
    std::vector<Object*> objects;
    FindObjectsOfClass(classID, &objects, true);
    std::vector<ScriptingObjectPtr> wrappers;
    for (Object* object : objects)
    {
        // Filtering comes before the wrapper is requested, so the search does not create wrappers
        // for objects it leaves out.
        if (mode != kFindAllObjects && ((object->GetHideFlags() & kHideFlagHideInScenes) != 0 || HiddenFromScenes(*object)))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            wrappers.push_back(wrapper);
    }
    // Sized after filtering, so the array has no gaps: five candidates of which two are dropped
    // give a length of 3. No match gives an empty array, which callers can tell from the null of
    // an invalid type. If the allocation itself yields null, the loop is skipped and null is
    // returned.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), wrappers.size());
    for (size_t index = 0; array != nullptr && index < wrappers.size(); ++index)
        ScriptingArraySetObjectElement(array, index, wrappers[index]);
    return array;
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindObjectsInScenes);
}

ScriptingArrayPtr Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}

Object* ObjectOrComponentOfType(Object& object, ScriptingClassPtr klass, ScriptingObjectPtr reflectionType)
{
    // The object itself goes first, so a game object asked for by its own class is returned
    // without a look at its components.
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&object);
    if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return &object;
    if (auto* gameObject = dynamic_cast<GameObject*>(&object))
    {
        // Components are matched through a filter built from reflectionType, not through klass, so
        // both arguments must describe the same type.
        const ComponentFilter filter = ComponentFilterForType(reflectionType);
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentAtIndex(index);
            if (component != nullptr && ComponentMatches(*component, filter))
                return component;
        }
    }
    return nullptr;
}

ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringPtr path, ScriptingObjectPtr type)
{
    ScriptingNullCheck(type);
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    const ResourceManager* resources = GetResourceManager();
    if (resources == nullptr || klass == nullptr)
        return nullptr;
    // FindResource lower-cases the path itself.
    const ResourceManager::Range range = resources->FindResource(ScriptingStringToCpp(path));
    // Several objects can share one path; an entry of the wrong type does not end the search, and
    // the first match in range order wins.
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        Object* object = entry->second;
        if (object == nullptr)
            continue;
        // Runs before the type is tested, so entries that turn out not to match have their
        // dependencies loaded too: with the match in second place, this runs for the first two
        // entries and not for a third.
        resources->PreloadDependencies(object->GetInstanceID());
        if (Object* found = ObjectOrComponentOfType(*object, klass, type))
            return GetOrCreateScriptingWrapper(found);
    }
    return nullptr;
}

namespace
{
const InternalCallBinding kResourcesCalls[] = {
#include "Runtime/Scripting/ResourcesInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kResourcesInternalCalls = kResourcesCalls;
