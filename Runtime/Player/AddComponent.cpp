/*
 * Adds components to game objects in two passes. CollectComponentsToAdd first checks the request
 * and, recursively, what it requires, and builds an ordered list without creating anything.
 * AddComponent then hands each entry to AddComponentWithScriptClass, which produces, attaches,
 * resets and awakes the component. The functions that take names resolve them to a native class or
 * a script class and join the same path, and the game object creators end there too. Script rules
 * come through gScriptComponentRules; while none are installed, the script steps are skipped.
 */
#include "Runtime/Player/AddComponent.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/ComponentRequirements.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <cstring>
#include <vector>

// Constant initialisation makes the slot usable before dynamic initialisers run.
constinit InstallSlot<IScriptComponentRules> gScriptComponentRules;

namespace
{
// Hide flag 8 on a persistent game object marks generated content.
constexpr int kHideFlagGeneratedContent = 8;

bool HoldsComponentDerivedFrom(const GameObject& gameObject, int classID)
{
    return gameObject.FindComponentDerivedFrom(classID) != nullptr;
}

// Asks of the planned components what HoldsComponentDerivedFrom asks of the attached ones. A
// requirement is open only when both say no.
bool AnyDerivedFrom(const std::vector<ComponentAddRequest>& requests, int baseClassID)
{
    for (const ComponentAddRequest& request : requests)
        if (IsDerivedFromClassID(request.classID, baseClassID))
            return true;
    return false;
}

// For a required class: a concrete class passes; an abstract one fails, naming the concrete classes
// that would do.
bool CheckRequiredClassIsConcrete(const GameObject& gameObject, int requiredClassID, std::string& error)
{
    const ClassInfo* info = GetClassInfo(requiredClassID);
    // A class without info passes here and is left to the checks of CollectComponentsToAdd.
    if (info == nullptr || !info->isAbstract)
        return true;
    std::vector<int> concrete;
    FindAllDerivedClasses(requiredClassID, concrete, true);
    std::string choices;
    for (int classID : concrete)
    {
        // The separator goes before each name but the first, so two classes A and B read 'A' or
        // 'B'.
        if (!choices.empty())
            choices += " or ";
        choices += std::string("'") + ClassIDToString(classID) + "'";
    }
    error = FormatToString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                           choices.c_str(), gameObject.GetName());
    return false;
}

// Checks the class against the game object and what this request already decided to add (pending),
// then collects it, after the classes it requires, into toAdd.
bool CollectComponentsToAdd(GameObject& gameObject, const ComponentAddRequest& request,
                            std::vector<ComponentAddRequest>& toAdd, std::vector<ComponentAddRequest>& pending,
                            std::string& error)
{
    const int classID = request.classID;
    const char* className = ClassIDToString(classID);
    const char* objectName = gameObject.GetName();
    // This check comes first because later steps, such as reading the class info, take a component
    // class for granted.
    if (!IsDerivedFromClassID(classID, Component::kClassID))
    {
        error = FormatToString("Can't add component because '%s' is not derived from Component.", className);
        return false;
    }

    if (Component* existing = gameObject.FindComponentOfListedClass(classID))
    {
        error = FormatToString(
            "Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!", className,
            objectName, existing->GetClassName());
        return false;
    }
    const std::vector<int>& conflicts = FindConflictingComponents(classID);
    // The components planned so far are not attached yet, so the game object can't show them and
    // they are compared here. The conflicts are those listed for the new class; a planned class
    // matches when it is, or derives from, a listed one.
    for (const ComponentAddRequest& entry : pending)
    {
        for (int conflict : conflicts)
        {
            if (IsDerivedFromClassID(entry.classID, conflict))
            {
                error = FormatToString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                       className, objectName, ClassIDToString(conflict));
                return false;
            }
        }
    }
    // A component of a derived class counts as a duplicate too, unless the class allows several.
    if (HoldsComponentDerivedFrom(gameObject, classID) && !DoesComponentAllowMultipleInclusion(classID))
    {
        error = FormatToString("Can't add component '%s' to %s because such a component is already added to the game "
                               "object!",
                               className, objectName);
        return false;
    }
    // Both conditions must hold. On a persistent object, hide flags 9 contain bit 8 and refuse the
    // add, while flags 1 let it pass.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagGeneratedContent) != 0)
    {
        error = FormatToString("Can't add component '%s' to %s because the game object is generated content and can "
                               "only be modified when it is generated.",
                               className, objectName);
        return false;
    }
    const ClassInfo* info = GetClassInfo(classID);
    // Required classes have passed CheckRequiredClassIsConcrete before the recursion, so this
    // message is for the class the caller asked for.
    if (info->isAbstract)
    {
        error = FormatToString("Cannot add component of type '%s' because it is abstract. Add component of type that is "
                               "derived from '%s' instead.",
                               className, className);
        return false;
    }

    // Entered before the requirements are followed, which ends cycles. If A requires B and B
    // requires A, pending becomes A, B; at B the requirement A is found in pending and skipped,
    // and toAdd becomes B, A.
    pending.push_back(request);
    // A copy: the recursion below may fill the tables' other rows, never this one, but keeps no reference.
    const std::vector<int> required = FindComponentRequirements(classID);
    for (int requiredClassID : required)
    {
        // A derived class satisfies the requirement, whether it is attached already or only
        // planned.
        if (HoldsComponentDerivedFrom(gameObject, requiredClassID) || AnyDerivedFrom(pending, requiredClassID))
            continue;
        // A native requirement carries no script class, so its own call skips the script rules
        // below.
        if (!CheckRequiredClassIsConcrete(gameObject, requiredClassID, error) ||
            !CollectComponentsToAdd(gameObject, {requiredClassID, nullptr}, toAdd, pending, error))
            return false;
    }

    IScriptComponentRules* rules = gScriptComponentRules.Get();
    if (classID == kHeldClassIDScriptBehaviour && request.scriptClass != nullptr && rules != nullptr)
    {
        // The script is checked after the native requirements are collected, but still before any
        // component is created, so a refusal here costs nothing on the game object.
        if (!rules->CheckScript(gameObject, request.scriptClass, error))
            return false;
        for (void* requiredClass : rules->GetRequiredClasses(request.scriptClass))
        {
            // Each requirement is weighed against what the earlier ones added.
            ComponentAddRequest requirement{};
            // The order matters: requirement is filled only by RequestForClass, and the code below
            // may read it only after that call has answered true.
            if (rules->IsRequirementMet(gameObject, requiredClass, pending) ||
                !rules->RequestForClass(requiredClass, requirement))
                continue;
            if (!CheckRequiredClassIsConcrete(gameObject, requirement.classID, error) ||
                !CollectComponentsToAdd(gameObject, requirement, toAdd, pending, error))
                return false;
        }
    }
    // Added after everything it requires, so creating from front to back finds the required
    // components in place. On a refusal toAdd may be partly filled, and AddComponent drops it.
    toAdd.push_back(request);
    return true;
}

void ReportAddFailure(const std::string& message, int instanceID)
{
    ReportError(message.c_str(), __LINE__, instanceID);
}

GameObject* CreateGameObject(const char* name, bool activate, const int* hideFlags,
                             std::initializer_list<const char*> classNames)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    // A null pointer leaves the flags as the object was produced, which is different from setting
    // them to 0.
    if (hideFlags != nullptr)
        gameObject->SetHideFlags(*hideFlags);
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->PostLoad(kInstantiateOrReplaceAwake);
    // Activation comes before the components are added, so each one awakes on an object that is
    // already active. An enabled Behaviour then registers itself in its PostLoad.
    if (activate)
        gameObject->Activate();
    AddComponentsByName(*gameObject, classNames);
    return gameObject;
}
}  // namespace

Component* AddComponentWithScriptClass(GameObject& gameObject, int classID, std::string* error)
{
    return AddComponentWithScriptClass(gameObject, classID, nullptr, error);
}

Component* AddComponentWithScriptClass(GameObject& gameObject, int classID, void* scriptClass, std::string* error)
{
    // An empty message means that the checks passed. They are made here as well because this
    // function can be called without the collecting pass; conflicts, requirements and the general
    // duplicate rule are not looked at here, only a second Transform.
    std::string message;
    // Class IDs can come from scripts: only a concrete component class is ever produced and attached.
    const ClassInfo* info = GetClassInfo(classID);
    // An unknown class ID is reported by its number. The temporary string that holds the digits
    // lives until the FormatToString call has returned.
    if (info == nullptr || !IsDerivedFromClassID(classID, Component::kClassID))
        message = FormatToString("Can't add component because '%s' is not derived from Component.",
                                 info != nullptr ? info->name : std::to_string(classID).c_str());
    else if (info->isAbstract)
        message = FormatToString("Cannot add component of type '%s' because it is abstract. Add component of type that "
                                 "is derived from '%s' instead.",
                                 info->name, info->name);
    else if (classID == Transform::kClassID && gameObject.FindComponentOfExactClass(Transform::kClassID) != nullptr)
        message = FormatToString("Can't add a %s component because one is already added.", info->name);

    Component* component = nullptr;
    if (message.empty())
    {
        // The cast relies on the check above that the class derives from Component.
        component = static_cast<Component*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        if (component == nullptr)
            message = FormatToString("Can't add component because the component '%s' can't be produced.", info->name);
    }
    if (component == nullptr)
    {
        // The reason goes to the caller or to the log, not to both.
        if (error != nullptr)
            *error = message;
        else
            ReportAddFailure(message, gameObject.GetInstanceID());
        return nullptr;
    }

    // The component has its defaults before the game object and the script rules see it. The reset
    // is repeated below, once it is attached and its script is bound.
    component->ResetToDefaults();
    gameObject.AddComponentInternal(component);
    if (scriptClass != nullptr && IsDerivedFromClassID(classID, kHeldClassIDScriptBehaviour))
    {
        IScriptComponentRules* rules = gScriptComponentRules.Get();
        // The script may destroy its own component while it starts.
        if (rules != nullptr && !rules->BindScript(*component, scriptClass))
            return nullptr;
    }
    component->ResetToDefaults();
    component->ResetFromContext();
    if (classID == Transform::kClassID || classID == RectTransform::kClassID)
    {
        // The ID is taken first because the next call may destroy the component. After that the
        // pointer is only compared with the registry's answer, and not followed until they match.
        const int instanceID = component->GetInstanceID();
        GameObject::EnsureUniqueTransform(gameObject, true);
        // A new Transform on a game object with a RectTransform gives the RectTransform its values and goes.
        if (FindObjectInRegistry(instanceID) != component)
            return nullptr;
    }
    // Awaking comes last because it can make the component live: Behaviour::PostLoad registers it
    // for updates, so it must already be attached, reset and bound.
    component->PostLoad(kInstantiateOrReplaceAwake);
    return component;
}

Component* AddComponent(GameObject& gameObject, int classID, void* scriptClass, std::string& error)
{
    std::vector<ComponentAddRequest> toAdd;
    std::vector<ComponentAddRequest> pending;
    if (!CollectComponentsToAdd(gameObject, {classID, scriptClass}, toAdd, pending, error))
        return nullptr;
    Component* last = nullptr;
    for (const ComponentAddRequest& entry : toAdd)
    {
        // The callee overwrites its error text, so each entry gets its own string, which is then
        // appended. The loop goes on after a failure, so error can hold text even when a component
        // is returned.
        std::string entryError;
        last = AddComponentWithScriptClass(gameObject, entry.classID, entry.scriptClass, &entryError);
        error += entryError;
    }
    // The requested class was collected after its requirements, so the last result belongs to it
    // and not to a required component.
    return last;
}

Component* AddComponent(GameObject& gameObject, int classID, std::string& error)
{
    return AddComponent(gameObject, classID, nullptr, error);
}

Component* AddComponentByName(GameObject& gameObject, const char* className, std::string& error)
{
    const char* const kPrefix = "VornaEngine.";
    // Both lookups below see the shortened name: "VornaEngine.Camera" is searched as "Camera".
    if (std::strncmp(className, kPrefix, std::strlen(kPrefix)) == 0)
        className += std::strlen(kPrefix);
    const int classID = StringToClassID(className);
    // A native component wins over a script class of the same name. A native class that is not a
    // component still lets the script lookup run.
    if (classID >= 0 && IsDerivedFromClassID(classID, Component::kClassID))
        return AddComponent(gameObject, classID, error);
    IScriptComponentRules* rules = gScriptComponentRules.Get();
    if (void* scriptClass = rules != nullptr ? rules->FindScriptClassByName(className) : nullptr)
        return AddComponent(gameObject, kHeldClassIDScriptBehaviour, scriptClass, error);
    if (classID < 0)
        error = FormatToString("Can't add component because class '%s' doesn't exist!", className);
    else
        error = FormatToString("Can't add component because '%s' is not derived from Component.", className);
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, std::initializer_list<const char*> classNames)
{
    for (const char* className : classNames)
    {
        // A fresh text for each class keeps an earlier failure out of the next report, and a
        // failure does not stop the remaining names.
        std::string error;
        if (AddComponentByName(gameObject, className, error) == nullptr)
            ReportAddFailure(error, gameObject.GetInstanceID());
    }
}

GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames)
{
    return CreateGameObject(name, true, nullptr, classNames);
}

GameObject* CreateGameObjectWithFlags(const char* name, bool activate, int hideFlags,
                                      std::initializer_list<const char*> classNames)
{
    // The address of the parameter is enough, since CreateGameObject reads the flags before it
    // returns.
    return CreateGameObject(name, activate, &hideFlags, classNames);
}
