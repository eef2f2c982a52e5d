/*
 * Offers the engine's networking calls as typed C++ functions and registers the types involved.
 * Each function keeps a static InternalCall whose text names the engine entry and its parameter
 * types, then forwards its arguments in the form that entry takes. The registrations set the names
 * of the fields, methods and enum constants.
 */
#include "Scripts/Engine/Networking/Network.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

void NetworkView::RPC(dorvan::String* name, RPCMode mode, dorvan::Array<dorvan::Object*>* args)
{
    // The template arguments are the instance pointer followed by the text's parameters in order,
    // with the enum travelling as int32_t. The adjacent literals join without a gap, so a comma at
    // a break belongs to the signature.
    static InternalCall<void(NetworkView*, dorvan::String*, int32_t, dorvan::Array<dorvan::Object*>*)> s_Call(
        "VornaEngine.NetworkView::Internal_RPC(System.String,VornaEngine.RPCMode,"
        "System.Object[])");
    s_Call(this, name, static_cast<int32_t>(mode), args);
}

void NetworkView::RPC(dorvan::String* name, NetworkPlayer target, dorvan::Array<dorvan::Object*>* args)
{
    static InternalCall<void(NetworkView*, dorvan::String*, int32_t, dorvan::Array<dorvan::Object*>*)> s_Call(
        "VornaEngine.NetworkView::Internal_RPC_Target(System.String,System.Int32,"
        "System.Object[])");
    // The call identifies the player by index alone.
    s_Call(this, name, target.index, args);
}

VornaEngine::Object* Network::Instantiate(VornaEngine::Object* prefab, Vector3 position, Quaternion rotation, int32_t group)
{
    static InternalCall<VornaEngine::Object*(VornaEngine::Object*, Vector3*, Quaternion*, int32_t)> s_Call(
        "VornaEngine.Network::INTERNAL_CALL_Instantiate(VornaEngine.Object,VornaEngine.Vector3&,"
        "VornaEngine.Quaternion&,System.Int32)");
    // The entry takes addresses. position and rotation are by-value parameters, so the pointers
    // are valid only during this call, and a write through them would not reach the caller's
    // variables.
    return s_Call(prefab, &position, &rotation, group);
}

void Network::Destroy(NetworkViewID viewID)
{
    static InternalCall<void(NetworkViewID*)> s_Call(
        "VornaEngine.Network::INTERNAL_CALL_Destroy(VornaEngine.NetworkViewID&)");
    s_Call(&viewID);
}

DORVAN_DEFINE_VALUE_TYPE(NetworkPlayer, "VornaEngine", "NetworkPlayer", kEngineAssemblyName)
{
    c.Field("index", &NetworkPlayer::index, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(NetworkViewID, "VornaEngine", "NetworkViewID", kEngineAssemblyName)
{
    c.Field("m_LevelPrefix", &NetworkViewID::m_LevelPrefix, dorvan::kFieldPrivate);
    c.Field("m_ID", &NetworkViewID::m_ID, dorvan::kFieldPrivate);
    c.Field("m_Type", &NetworkViewID::m_Type, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(NetworkView, "VornaEngine", "NetworkView", kEngineAssemblyName, Behaviour)
{
    // The cast picks one overload, since &NetworkView::RPC names two functions. Both are
    // registered under one name and differ in their second parameter.
    c.Method<static_cast<void (NetworkView::*)(dorvan::String*, RPCMode, dorvan::Array<dorvan::Object*>*)>(
        &NetworkView::RPC)>("RPC");
    c.Method<static_cast<void (NetworkView::*)(dorvan::String*, NetworkPlayer, dorvan::Array<dorvan::Object*>*)>(
        &NetworkView::RPC)>("RPC");
}

DORVAN_DEFINE_CLASS(Network, "VornaEngine", "Network", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&Network::Instantiate>("Instantiate");
    c.Method<&Network::Destroy>("Destroy");
}
}  // namespace VornaEngine

DORVAN_DEFINE_ENUM(VornaEngine::RPCMode, "VornaEngine", "RPCMode", VornaEngine::kEngineAssemblyName)
{
    c.Constant("Server", 0, dorvan::kFieldPublic);
    c.Constant("Others", 1, dorvan::kFieldPublic);
    c.Constant("All", 2, dorvan::kFieldPublic);
    // The buffered constants are the plain ones plus 4: 1 becomes 5 and 2 becomes 6. RPC passes
    // the enum's number straight to the engine, so these values must agree with the C++
    // enumerators.
    c.Constant("OthersBuffered", 5, dorvan::kFieldPublic);
    c.Constant("AllBuffered", 6, dorvan::kFieldPublic);
}
