/*
 * Adds the scripting manager, text asset, script asset and script behaviour classes to the class
 * registry, through a callback that InstallScriptingModule hands to the module table.
 */
#include "Runtime/Scripting/ScriptingClasses.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/TextAsset.h"

void RegisterScriptingClasses()
{
    DorvanManager::AddToClassRegistry();
    TextAsset::AddToClassRegistry();
    ScriptAsset::AddToClassRegistry();
    ScriptBehaviour::AddToClassRegistry();
}

void InstallScriptingModule()
{
    RegisterModule({&RegisterScriptingClasses, nullptr});
}
