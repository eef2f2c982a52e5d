#pragma once

// Scripts' remote calls: methods carrying the managed "RPC" attribute are registered with the network
// manager's peer by name, and an arriving call is read by its method's parameter types and invoked on the
// scripts of the game object that carries the target network view.

#include "Platform/Net/NetAddress.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace net { class BitStream; class Peer; }
namespace Vorna { class Component; }
using Vorna::Component;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class NetworkView;
class ScriptBehaviour;

// Installs RegisterRPCName as the scripting bridge's hook for RPC method names (the network view's class
// initialisation).
void InstallRPCRegistrationHook();
// Registers the name with the current network manager's peer, and remembers it for managers made later.
void RegisterRPCName(const char* methodName);
// Registers every name seen so far with the peer (a new manager's).
void RegisterKnownRPCNames(net::Peer& peer);

// A call's payload as a stream of exactly its bits.
net::BitStream RemoteCallPayload(const uint8_t* data, size_t bitLength);
// The generic receiver of every script remote call.
void ReceiveRPC(const uint8_t* data, size_t bitLength, const net::Address& sender, const std::string& name,
                uint64_t timestamp);
// The sender's player ID of the message info comes from the sender's address unless senderPlayer names it
// (a call this peer runs on itself).
constexpr int kSenderFromAddress = -2;
bool InvokeRPCOnScripts(GameObject& gameObject, const std::string& name, net::BitStream& stream, const net::Address& sender,
                        const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view,
                        int senderPlayer = kSenderFromAddress);
// 1 found (method set), 0 not in this script, -1 failed (reported).
int FindRPCMethod(Component* component, const std::string& name, NetworkView& view, ScriptingMethodPtr& method);
// True when the method ran without raising an exception.
bool UnpackAndInvokeRPC(ScriptBehaviour& behaviour, ScriptingMethodPtr method, net::BitStream& stream,
                        const net::Address& sender, const NetworkViewID& viewID, uint64_t timestamp, NetworkView& view,
                        int senderPlayer = kSenderFromAddress);
bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass);

// A string argument: a 16-bit byte count, then the UTF-8 bytes; at most kMaxRPCStringBytes.
constexpr size_t kMaxRPCStringBytes = 4096;
void WriteRPCString(net::BitStream& stream, const std::string& text);
// False (and an empty text) when the stream does not hold a whole string of at most kMaxRPCStringBytes.
bool ReadRPCString(net::BitStream& stream, std::string& text);

// The sending side of a script's call. The managed arguments (value types boxed) are written in the wire
// form the receiver reads by the method's parameter types; false (reported) for a null or unsupported one.
bool WriteRPCArguments(net::BitStream& stream, ScriptingArrayPtr arguments);
// Sends the call on the view with a remote-call mode: 0 the server only, 1 the other peers, 2 the other
// peers and this one, bit 2 buffered for later players (kept by the server). A client's call goes to the
// server, which passes it on; the server's own call follows the same relay and buffer rules.
bool SendRPC(NetworkView& view, const std::string& name, int mode, const net::BitStream& arguments);
// Sends the call to one player: directly from the server, through the server from a client, or invoked
// here when the player is this peer.
bool SendRPCToPlayer(NetworkView& view, const std::string& name, int targetPlayer, const net::BitStream& arguments);
