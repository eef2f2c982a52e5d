/*
 * Decides whether a script may go on a game object, works out which components it needs, and ties
 * a new component to its script. Classes cross the interface as untyped pointers and are cast back
 * on entry. GetRequiredClasses yields the classes that IsRequirementMet tests against queued and
 * present components, and RequestForClass turns such a class into an add request. What is known
 * about managed classes comes from the DorvanManager, and without one the helpers here answer
 * null.
 */
#include "Runtime/Scripting/ScriptComponentRules.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <strings.h>

namespace
{
ScriptingClassPtr ClassOf(void* scriptClass)
{
    return static_cast<ScriptingClassPtr>(scriptClass);
}

// Null covers three cases alike: no manager, no class, and a class without a script asset.
// CheckScript then skips the kind check, RequestForClass fails, and BindScript binds by class.
ScriptAsset* ScriptAssetOf(ScriptingClassPtr klass)
{
    DorvanManager* manager = GetDorvanManager();
    return manager != nullptr && klass != nullptr ? manager->FindScriptAssetForClass(klass) : nullptr;
}

// The refusal for a script whose kind is not a behaviour script, in the order the checks are made.
const char* ScriptKindRefusal(const ScriptAsset& script)
{
    const int kind = script.GetScriptType();
    if (kind == kScriptTypeClassDoesNotExist)
        return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in "
               "the script!";
    // Tested before the interface and abstract kinds, so an abstract authoring-only script is
    // refused as authoring-only.
    if (script.IsEditorScript())
        return "Can't add script behaviour %s because it is an authoring-only script. Only scripts built into the "
               "player can be attached.";
    if (kind == kScriptTypeInterface)
        return "Can't add script behaviour %s. The script can't be an interface!";
    if (kind == kScriptTypeAbstract)
        return "Can't add script behaviour %s. The script class can't be abstract!";
    if (kind == kScriptTypeNotInitialized)
        return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished "
               "and try again.";
    if (kind == kScriptTypeGeneric)
        return "Can't add script behaviour %s. Generic ScriptBehaviours are not supported!";
    // Each remaining kind ends here, including kScriptTypeScriptableObject, so the caller must
    // have ruled out kScriptTypeBehaviour first.
    return "Can't add script behaviour %s. The script needs to derive from ScriptBehaviour!";
}

// The type that allows only one component of itself or its derived types per game object, for the
// script class; null when none does.
ScriptingClassPtr ParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return nullptr;
    const ScriptingMethodPtr method =
        manager->GetCommonScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion;
    if (method.IsNull())
        return nullptr;
    // The answer comes from managed code, which takes and returns a reflection type rather than a
    // class. A null result means that the script type is not restricted.
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(klass));
    ScriptingObjectPtr type = invocation.InvokeNoExceptionOut();
    return type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr;
}

// The managed class a component stands for: its script's class for a script component, otherwise the
// managed class of its native class.
ScriptingClassPtr ManagedClassOfComponent(Component& component)
{
    // The native class ID does not tell one script from another, so a script component has to be
    // asked for its own class.
    if (IsDerivedFromClassID(component.GetCachedClassID(), ScriptBehaviour::kClassID))
        return static_cast<ScriptBehaviour&>(component).GetClass();
    const DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? manager->GetScriptingClassForClassID(component.GetCachedClassID()) : nullptr;
}

// The wanted class itself counts as well as classes derived from it. A null class matches nothing,
// which lets callers pass on a component whose class could not be found.
bool IsOfClass(ScriptingClassPtr klass, ScriptingClassPtr wanted)
{
    return klass != nullptr && ScriptingClassIsSubclassOf(klass, wanted);
}
}  // namespace

bool ScriptComponentRules::CheckScript(GameObject& gameObject, void* scriptClass, std::string& error)
{
    ScriptingClassPtr klass = ClassOf(scriptClass);
    if (const ScriptAsset* script = ScriptAssetOf(klass); script != nullptr && script->GetScriptType() != kScriptTypeBehaviour)
    {
        // A script made for a class at run time has no name of its own: its class name stands for it.
        const char* name = *script->GetName() != '\0' ? script->GetName() : script->GetScriptClassName().c_str();
        error = FormatToString(ScriptKindRefusal(*script), name);
        return false;
    }

    ScriptingClassPtr disallowed = ParentTypeDisallowingMultipleInclusion(klass);
    if (disallowed == nullptr)
        return true;
    // The marked type may be a base of both scripts, so each script component is compared with
    // that type and not with the class being added.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ScriptBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<ScriptBehaviour*>(gameObject.GetComponentAtIndex(i));
        ScriptingClassPtr found = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (!IsOfClass(found, disallowed))
            continue;
        error = FormatToString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                               ScriptingClassGetName(klass), gameObject.GetName(), ScriptingClassGetName(found));
        // Says which type carries the restriction when the component found is only derived from
        // it. If Base is marked, the object has DerivedA and DerivedB is added, the first line
        // names DerivedB and DerivedA and this one names Base. If the object has Base itself, the
        // first line is enough.
        if (found != disallowed)
            error += FormatToString("\nA GameObject can only contain one '%s' component", ScriptingClassGetName(disallowed));
        return false;
    }
    return true;
}

std::vector<void*> ScriptComponentRules::GetRequiredClasses(void* scriptClass)
{
    std::vector<void*> classes;
    ScriptingArrayPtr types = GetRequiredComponentsOfScript(ClassOf(scriptClass));
    // A null array means no requirements. Types that give no class are left out, so the result can
    // be shorter than the array; duplicates stay in.
    const size_t count = types != nullptr ? ScriptingArrayLength(types) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr type = ScriptingArrayGetObjectElement(types, i);
        if (ScriptingClassPtr klass = type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr)
            classes.push_back(klass);
    }
    return classes;
}

bool ScriptComponentRules::IsRequirementMet(GameObject& gameObject, void* requiredClass,
                                            const std::vector<ComponentAddRequest>& pending)
{
    ScriptingClassPtr wanted = ClassOf(requiredClass);
    const DorvanManager* manager = GetDorvanManager();
    // Components queued in the same operation count as present, so a requirement they cover is met
    // before they exist on the game object.
    for (const ComponentAddRequest& entry : pending)
    {
        // A script request carries its own class; a native one has only a class ID, which needs
        // the manager to become a managed class. Without a manager it matches nothing.
        ScriptingClassPtr klass = entry.scriptClass != nullptr ? ClassOf(entry.scriptClass)
                                  : manager != nullptr      ? manager->GetScriptingClassForClassID(entry.classID)
                                                            : nullptr;
        if (IsOfClass(klass, wanted))
            return true;
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsOfClass(ManagedClassOfComponent(*component), wanted))
            return true;
    }
    return false;
}

bool ScriptComponentRules::RequestForClass(void* requiredClass, ComponentAddRequest& request)
{
    ScriptingClassPtr klass = ClassOf(requiredClass);
    // Native components are tried first. A class in this namespace whose name is no native
    // component falls through to the script lookup below, and the request is written only on the
    // paths that return true.
    if (strcasecmp(ScriptingClassGetNamespace(klass), "VornaEngine") == 0)
    {
        const int classID = StringToClassID(ScriptingClassGetName(klass));
        if (classID >= 0 && IsDerivedFromClassID(classID, kClassIDComponent))
        {
            request = {classID, nullptr};
            return true;
        }
    }
    const ScriptAsset* script = ScriptAssetOf(klass);
    if (script == nullptr || script->GetClass() == nullptr)
        return false;
    request = {ScriptBehaviour::kClassID, script->GetClass()};
    return true;
}

bool ScriptComponentRules::BindScript(Component& component, void* scriptClass)
{
    // The ID is read first because the component may no longer exist once binding returns. The
    // final lookup then compares addresses only and does not touch the component, so false tells
    // the caller that its reference is dead.
    const int instanceID = component.GetInstanceID();
    auto& behaviour = static_cast<ScriptBehaviour&>(component);
    // With an asset the behaviour is bound through the asset's instance ID; a class without one is
    // instantiated directly.
    if (const ScriptAsset* script = ScriptAssetOf(ClassOf(scriptClass)))
        behaviour.SetScript(script->GetInstanceID(), nullptr);
    else
        behaviour.RebuildScriptInstance(ClassOf(scriptClass), nullptr);
    return FindObjectInRegistry(instanceID) == &component;
}

void* ScriptComponentRules::FindScriptClassByName(const char* className)
{
    DorvanManager* manager = GetDorvanManager();
    const ScriptAsset* script = manager != nullptr ? manager->FindScriptAssetByName(className) : nullptr;
    return script != nullptr ? script->GetClass() : nullptr;
}

ScriptComponentRules& GetScriptComponentRules()
{
    static ScriptComponentRules rules;
    return rules;
}
