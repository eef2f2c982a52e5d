#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

namespace
{
ScriptingObjectBridge gNeutralBridge;
ScriptingObjectBridge* gBridge = &gNeutralBridge;
}

void SetScriptingObjectBridge(ScriptingObjectBridge* bridge)
{
    gBridge = bridge != nullptr ? bridge : &gNeutralBridge;
}

ScriptingObjectBridge& GetScriptingObjectBridge()
{
    return *gBridge;
}
