/*
 * Passes layer lookups between managed code and the tag manager in both directions, converting
 * managed and native strings on the way, and lists both calls for binding.
 */
#include "Runtime/Scripting/LayerMaskInternalCalls.h"

#include "Runtime/Player/TagManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

DorvanString* LayerMask_CUSTOM_LayerToName(int32_t layer)
{
    return ScriptingStringNew(TagManager::LayerToString(layer).c_str());
}

int32_t LayerMask_CUSTOM_NameToLayer(DorvanString* layerName)
{
    return TagManager::StringToLayer(ScriptingStringToCpp(layerName));
}

namespace
{
const InternalCallBinding kLayerMaskCalls[] = {
#include "Runtime/Scripting/LayerMaskInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kLayerMaskInternalCalls = kLayerMaskCalls;
