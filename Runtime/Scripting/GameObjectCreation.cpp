#include "Runtime/Scripting/GameObjectCreation.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptAsset.h"

#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/ScriptingClassList.h"

#include <string>

namespace
{

void LogRefusal(const std::string& message, int line, int gameObjectInstanceID)
{
    // The game object is the context only while it still exists: adding may have destroyed it.
    const int context = FindObjectInRegistry(gameObjectInstanceID) != nullptr ? gameObjectInstanceID : 0;
    ReportLog(message.c_str(), line, context);
}

GameObject* GameObjectFromWrapper(DorvanObject* wrapper)
{
    if (wrapper == nullptr)
        dorvan::RaiseNullReference();
    const int instanceID = static_cast<dorvan::EngineObjectWrapper*>(wrapper)->m_InstanceID;
    Object* object = FindObjectInRegistry(instanceID);
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), GameObject::kClassID))
        dorvan::RaiseNullReference();
    return static_cast<GameObject*>(object);
}

bool DerivesFromClassNamed(const dorvan::Class* klass, const char* nameSpace, const char* name)
{
    for (const dorvan::Class* current = klass; current != nullptr; current = current->parent)
        if (current->name == name && current->nameSpace == nameSpace)
            return true;
    return false;
}

bool DerivesFromEngineObject(const dorvan::Class* klass)
{
    return DerivesFromClassNamed(klass, "VornaEngine", "Object");
}

// Whether the class derives from the managed ScriptBehaviour class: the scripting manager's, or by name
// while no manager has looked its classes up.
bool DerivesFromScriptBehaviour(ScriptingClassPtr klass)
{
    DorvanManager* manager = GetDorvanManager();
    if (ScriptingClassPtr base = manager != nullptr ? manager->GetCommonScriptingClasses().scriptBehaviour : nullptr)
        return klass == base || ScriptingClassIsSubclassOf(klass, base);
    return DerivesFromClassNamed(klass, "VornaEngine", "ScriptBehaviour");
}

// The script asset of the class, made for it when no script names it yet.
void EnsureScriptAssetForClass(ScriptingClassPtr klass)
{
    DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr || manager->FindScriptAssetForClass(klass) == nullptr)
        CreateScriptAssetForClass(klass);
}
}  // namespace

GameObject* CreateGameObject(const char* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", {"Transform"});
}

DorvanObject* ConnectScriptingWrapperToObject(DorvanObject* wrapper, Object& object)
{
    // A loading thread may wrap the same object at once: the registry lock makes the check and the
    // binding one step, and the wrapper bound first wins.
    LockObjectRegistry();
    if (auto* bound = static_cast<DorvanObject*>(object.GetScriptingObject()))
    {
        UnlockObjectRegistry();
        return bound;
    }
    auto* engineWrapper = static_cast<dorvan::EngineObjectWrapper*>(wrapper);
    engineWrapper->m_InstanceID = object.GetInstanceID();
    engineWrapper->m_CachedPtr = &object;
    object.SetScriptingObject(wrapper);
    UnlockObjectRegistry();
    return wrapper;
}

DorvanObject* AddComponentOfScriptType(GameObject& gameObject, DorvanReflectionType* type)
{
    DorvanClass* klass = type != nullptr ? dorvan_class_from_system_type(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    const int instanceID = gameObject.GetInstanceID();
    std::string error;
    Component* component = nullptr;
    if (DerivesFromScriptBehaviour(klass))
    {
        EnsureScriptAssetForClass(klass);
        component = AddComponent(gameObject, kClassIDScriptBehaviour, klass, error);
    }
    else
    {
        // Only a registered class is handed on: a managed type named like no engine class is refused here.
        const int classID = StringToClassID(klass->name.c_str());
        if (classID < 0)
            error = "Can't add component of type '" + klass->FullName() + "': it names no engine component class";
        else
            component = AddComponent(gameObject, classID, error);
    }
    if (component == nullptr)
    {
        LogRefusal(error, __LINE__, instanceID);
        return nullptr;
    }
    if (DorvanObject* wrapper = static_cast<DorvanObject*>(component->GetScriptingObject()))
        return wrapper;
    // A native component gets a wrapper of the managed type now; a script component's managed object is
    // its script's instance, made when the script was bound.
    if (component->GetClassID() == kClassIDScriptBehaviour || !DerivesFromEngineObject(klass))
        return nullptr;
    return ConnectScriptingWrapperToObject(dorvan_object_new(dorvan_current_domain(), klass), *component);
}

void GameObject_CUSTOM_Internal_CreateGameObject(DorvanObject* self, DorvanString* name)
{
    std::string utf8;
    if (name != nullptr)
        utf8 = dorvan::ToUtf8(name);
    GameObject* gameObject = CreateGameObject(name != nullptr ? utf8.c_str() : nullptr);
    if (gameObject != nullptr && self != nullptr)
        ConnectScriptingWrapperToObject(self, *gameObject);
}

DorvanObject* GameObject_CUSTOM_Internal_AddComponentWithType(DorvanObject* self, DorvanReflectionType* type)
{
    return AddComponentOfScriptType(*GameObjectFromWrapper(self), type);
}
