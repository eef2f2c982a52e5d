#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include "Runtime/Core/Objects/InstalledInterface.h"

namespace
{
constinit InstalledInterface<ScriptingObjectBridge> gBridge;
}

void SetScriptingObjectBridge(ScriptingObjectBridge* bridge)
{
    gBridge.Install(bridge);
}

ScriptingObjectBridge& GetScriptingObjectBridge()
{
    return gBridge.Get();
}
