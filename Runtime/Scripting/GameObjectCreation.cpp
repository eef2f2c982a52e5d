#include "Runtime/Scripting/GameObjectCreation.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include "Platform/Dorvan/Runtime.h"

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
}  // namespace

GameObject* CreateGameObject(const char* name)
{
    Object* object = ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(object);
    gameObject->ResetToDefaults();
    gameObject->SetName(name != nullptr ? name : "New Game Object");
    gameObject->PostLoad(kAwakeFromCode);
    gameObject->Activate();
    AddComponentWithScriptClass(*gameObject, Transform::kClassID);
    return gameObject;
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
    if (DerivesFromClassNamed(klass, "VornaEngine", "ScriptBehaviour"))
    {
        std::string error;
        Component* component = AddComponent(gameObject, kClassIDScriptBehaviour, klass, error);
        if (component == nullptr)
        {
            LogRefusal(error, __LINE__, instanceID);
            return nullptr;
        }
        // A script component's managed object is its script's instance.
        return static_cast<DorvanObject*>(component->GetScriptingObject());
    }
    // Only a registered class is handed on: a managed type named like no engine class is refused here.
    const int classID = StringToClassID(klass->name.c_str());
    if (classID < 0)
    {
        LogRefusal("Can't add component of type '" + klass->FullName() + "': it names no engine component class",
                   __LINE__, instanceID);
        return nullptr;
    }
    Component* component = AddComponentWithScriptClass(gameObject, classID);
    if (component == nullptr)
        return nullptr;
    if (DorvanObject* wrapper = static_cast<DorvanObject*>(component->GetScriptingObject()))
        return wrapper;
    if (!DerivesFromClassNamed(klass, "VornaEngine", "Object"))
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
