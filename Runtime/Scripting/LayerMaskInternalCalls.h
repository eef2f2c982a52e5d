#pragma once

// The managed calls "VornaEngine.LayerMask::LayerToName" and "VornaEngine.LayerMask::NameToLayer".

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// The layer's name; a number outside 0..31 is reported ("Layer index out of bounds").
DorvanString* LayerMask_CUSTOM_LayerToName(int32_t layer);
// -1 for a name without a layer.
int32_t LayerMask_CUSTOM_NameToLayer(DorvanString* layerName);

// The calls above under their managed names.
extern const InternalCallBindings kLayerMaskInternalCalls;
