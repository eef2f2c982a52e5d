#pragma once

// The managed calls of VornaEngine.AssetBundle and VornaEngine.AssetBundleCreateRequest.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// The asset filed under the name whose managed object is of the type, or the first component of the
// type on a game object filed there, as a managed object; null when none. A null type raises
// NullReferenceException "(null)" before anything else; a null or destroyed bundle
// NullReferenceException.
ScriptingObjectPtr AssetBundle_CUSTOM_Load(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type);

// The request's native operation is its native record; a null request or record raises
// NullReferenceException "GetRef". The bundle (null when the operation has none, or it is gone).
ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectPtr self);
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectPtr self);

// The calls above under their managed names.
extern const InternalCallBindings kAssetBundleInternalCalls;
