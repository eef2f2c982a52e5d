/*
 * Lets scripts load an asset from a bundle and read or adjust a bundle's create request. Load
 * filters the assets filed under a name by managed type, while the request calls first go through
 * RequestOf to reach the native operation.
 */
#include "Runtime/Scripting/AssetBundleInternalCalls.h"

#include "Runtime/Player/Loading/AssetBundle.h"
#include "Runtime/Player/Loading/AssetBundleCreateRequest.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ResourcesInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace
{
AssetBundleCreateRequest& RequestOf(ScriptingObjectPtr self)
{
    AsyncOperation* operation = self != nullptr ? ScriptingNativeRecord<AsyncOperation>(self) : nullptr;
    // A dynamic_cast of null gives null, so the one test below covers a null object, an empty
    // record and an operation of another kind. The raise must not return, since the reference
    // after it would be bound to null.
    auto* request = dynamic_cast<AssetBundleCreateRequest*>(operation);
    if (request == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *request;
}
}  // namespace

ScriptingObjectPtr AssetBundle_CUSTOM_Load(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    ScriptingNullCheck(type);
    AssetBundle& bundle = ScriptingObjectToObjectOrThrow<AssetBundle>(self);
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
        return nullptr;
    // The callback picks the object to return for each candidate, which may be a component of the
    // asset and not the asset itself.
    Object* found = bundle.LoadAsset(ScriptingStringToCpp(name),
                                     [&](Object& asset) { return ObjectOrComponentOfType(asset, klass, type); });
    return GetOrCreateScriptingWrapper(found);
}

ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectPtr self)
{
    // The bundle is found by instance ID, so the request needs no pointer to it.
    return InstanceIDToScriptingWrapper(RequestOf(self).GetAssetBundleInstanceID());
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    RequestOf(self).DisableCompatibilityChecks();
}

namespace
{
const InternalCallBinding kAssetBundleCalls[] = {
#include "Runtime/Scripting/AssetBundleInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kAssetBundleInternalCalls = kAssetBundleCalls;
