/*
 * Makes ScriptableObjects for managed code by pairing a native ScriptBehaviour with a managed
 * instance. Creation by type, by script name and around an existing wrapper follow the same order:
 * produce the native object, give it its class or script, then awaken it. The first two return the
 * instance the behaviour holds, while the wrapper path returns nothing because its caller already
 * has the object. The bound calls at the end only convert arguments and forward.
 */
#include "Runtime/Scripting/ScriptableObjectInternalCalls.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCache.h"

namespace
{

ScriptBehaviour* NewScriptObject()
{
    return static_cast<ScriptBehaviour*>(
        ProduceObject(ScriptBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

void Report(const std::string& message, uint32_t mode)
{
    LogDiagnostic(message.c_str(), 0, "", 0, mode, 0, 0);
}
}  // namespace

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* object = NewScriptObject();
    if (object == nullptr)
        return nullptr;
    // No managed object exists yet on this path, so null is passed where
    // CreateScriptableObjectForWrapper passes its wrapper.
    object->RebuildScriptInstance(klass, nullptr);
    object->AwakeCreatedScriptObject();
    return object->GetInstance();
}

ScriptingObjectPtr CreateScriptableObjectWithName(const std::string& className)
{
    DorvanManager* manager = GetDorvanManager();
    ScriptAsset* script = manager != nullptr ? manager->FindScriptAssetByName(className) : nullptr;
    if (script == nullptr)
    {
        Report("Instance of " + className + " couldn't be created because there is no script with that name.",
               kLogModeError);
        return nullptr;
    }
    // The kind is tested before the class, so a script of a negative kind, such as
    // kScriptTypeAbstract, gets this message and never reaches the compile message below.
    if (script->GetScriptType() != kScriptTypeScriptableObject)
    {
        Report("Instance of " + className +
                   " couldn't be created. The the script class needs to derive from ScriptableObject.",
               kLogModeError);
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        Report("Instance of " + className + " couldn't be created. All script needs to successfully compile first!",
               kLogModeError);
        return nullptr;
    }
    ScriptBehaviour* object = NewScriptObject();
    if (object == nullptr)
        return nullptr;
    object->SetScript(script->GetInstanceID(), nullptr);
    object->AwakeCreatedScriptObject();
    return object->GetInstance();
}

void CreateScriptableObjectForWrapper(ScriptingObjectPtr wrapper)
{
    // A nonzero instance ID marks a wrapper that already has its native object; without this test
    // a second one would be made for it.
    if (wrapper == nullptr || ScriptingWrapperGetInstanceID(wrapper) != 0)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(wrapper);
    const std::string nameSpace = ScriptingClassGetNamespace(klass);
    const std::string name = ScriptingClassGetName(klass);
    // Class Item in namespace Game is reported as "Game.Item must be instantiated ... instead of
    // new Item."; with an empty namespace the dot is dropped too.
    Report(nameSpace + (nameSpace.empty() ? "" : ".") + name +
               " must be instantiated using the ScriptableObject.CreateInstance method instead of new " + name + ".",
           kLogModeWarning);
    ScriptBehaviour* object = NewScriptObject();
    if (object == nullptr)
        return;
    // Passing the wrapper ties the new native object to the instance the script already holds
    // instead of to another one.
    object->RebuildScriptInstance(klass, wrapper);
    object->AwakeCreatedScriptObject();
}

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateScriptableObjectForWrapper(self);
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringPtr className)
{
    return CreateScriptableObjectWithName(ScriptingStringToCpp(className));
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type);
}

namespace
{
const InternalCallBinding kScriptableObjectCalls[] = {
#include "Runtime/Scripting/ScriptableObjectInternalCalls.calls.inc"
};
}  // namespace

// constinit makes the compiler reject a run-time initializer, so the table can be read during the
// start-up of other static objects.
constinit const InternalCallBindings kScriptableObjectInternalCalls = kScriptableObjectCalls;
