#include "Runtime/Scripting/ResourcesInternalCalls.h"

#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

ScriptingObjectPtr GetBuiltinResourceByType(ScriptingObjectPtr reflectionType, const std::string& name)
{
    if (name.empty())
        RaiseArgumentException("Invalid path");
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(reflectionType);
    const int classID = ScriptingClassToClassID(klass);
    if (classID < 0)
        return nullptr;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(GetBuiltinResourceManager().GetResource(classID, name));
    if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

DorvanObject* Resources_CUSTOM_GetBuiltinResource(DorvanReflectionType* type, DorvanString* path)
{
    return ScriptingObjectToRuntimeObject(
        GetBuiltinResourceByType(static_cast<ScriptingObjectPtr>(type), ScriptingStringToUTF8(path)));
}
