/*
 * Connects the scripts' networking calls to the engine: remote calls go out through a network
 * view, while instantiation and destruction go to the network manager. The entry points turn
 * script objects, names and argument arrays into native values, then pass the work on. A null name
 * or an absent manager is raised as a script exception.
 */
#include "Runtime/Networking/NetworkInternalCalls.h"

#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{
std::string RPCNameOrThrow(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseArgumentException("The remote call's name is null.");
    return ScriptingStringToCpp(name);
}
}  // namespace

// The arguments are written first: a call whose arguments cannot be sent is reported and not sent. A
// bad mode is reported by the sender.
void NetworkView_CUSTOM_RPC(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode, ScriptingArrayPtr args)
{
    NetworkView& view = ScriptingObjectToObjectOrThrow<NetworkView>(self);
    const std::string method = RPCNameOrThrow(name);
    net::BitStream arguments;
    // A null array means a call without arguments: the stream stays empty and the call is still
    // sent.
    if (args != nullptr && !WriteRPCArguments(arguments, args))
        return;
    SendRPC(view, method, mode, arguments);
}

void NetworkView_CUSTOM_RPCToPlayer(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t player,
                                    ScriptingArrayPtr args)
{
    NetworkView& view = ScriptingObjectToObjectOrThrow<NetworkView>(self);
    const std::string method = RPCNameOrThrow(name);
    net::BitStream arguments;
    // As in the call by mode, arguments that cannot be written stop the call before anything is
    // sent.
    if (args != nullptr && !WriteRPCArguments(arguments, args))
        return;
    SendRPCToPlayer(view, method, player, arguments);
}

// The clone of the prefab (or of the given component of it), or null when nothing was made (reported).
ScriptingObjectPtr Network_CUSTOM_INTERNAL_CALL_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position,
                                                           const Quaternionf* rotation, int32_t group)
{
    // Taken as a plain object, because a script may pass a game object or a component and the
    // manager tells them apart.
    Object& original = ScriptingObjectToObjectOrThrow<Object>(prefab);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        RaiseVornaException("Network.Instantiate needs the network manager.");
    Object* clone = manager->Instantiate(original, *position, *rotation, group);
    return clone != nullptr ? GetOrCreateScriptingWrapper(clone) : nullptr;
}

void Network_CUSTOM_INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        RaiseVornaException("Network.Destroy needs the network manager.");
    manager->DestroyNetworkView(*viewID);
}

namespace
{
// The rows come from the included list, so a new call is bound by adding it there.
const InternalCallBinding kNetworkCalls[] = {
#include "Runtime/Networking/NetworkInternalCalls.calls.inc"
};
}  // namespace

// With constinit the table must be initialized statically, so it is ready before any dynamic
// initializer runs.
constinit const InternalCallBindings kNetworkInternalCalls = kNetworkCalls;
