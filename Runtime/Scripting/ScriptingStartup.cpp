/*
 * Brings up the managed runtime in one fixed sequence: internal calls, settings, root domain, then
 * the hooks through which the engine's lower layers reach script code.
 */
#include "Runtime/Scripting/ScriptingStartup.h"

#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include "Runtime/Core/Utilities/UserAuthorizationState.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/ObjectCloning.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/UserAuthorizationDialogHost.h"

#include "Platform/Dorvan/DorvanApi.h"

bool ScriptingInitializeRuntime(const char* configurationDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments)
{
    // Comes before the domain starts, so the engine's calls are registered before managed code can
    // ask for them.
    RegisterEngineInternalCalls();
    dorvan_set_unhandled_exception_policy(0);
    dorvan_set_command_line(argumentCount, arguments);
    dorvan_set_configuration_directory(configurationDirectory);
    dorvan_set_data_directory(dataDirectory);
    dorvan_start_runtime("DORVAN Root Domain");
    // From here on a bound wrapper is kept alive by its engine object.
    gScriptingObjectBridge.Install(&GetEngineScriptingObjectBridge());
    gCopyScriptFromOriginal.Install(&CopyScriptOfClone);
    gScriptOfComponent.Install(&ScriptOfScriptComponent);
    gScriptExecutionOrder.Install(&ScriptExecutionOrderOf);
    gScriptComponentRules.Install(&GetScriptComponentRules());
    gUserAuthorizationDialogHost.Install(&GetScriptingUserAuthorizationDialogHost());
    // Asked last, so the hooks are installed whichever way it answers; false does not undo the
    // start.
    return dorvan_runtime_metadata_valid();
}
