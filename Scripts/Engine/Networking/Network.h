#pragma once

// The scripts' side of the legacy networking: a player and a view identity as plain values, a view's
// remote calls, and instantiating and destroying across the session. The engine does the sending.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
// A player of the session by its index (0 is the server).
struct NetworkPlayer
{
    DORVAN_CLASS(NetworkPlayer)
public:
    int32_t index = 0;
};

// Laid out as the engine keeps it: level prefix, number, kind.
struct NetworkViewID
{
    DORVAN_CLASS(NetworkViewID)
public:
    int32_t m_LevelPrefix = 0;
    int32_t m_ID = 0;
    int32_t m_Type = 0;
};

// How far a remote call goes: the server only, the other peers, or them and this peer; the buffered kinds
// are also replayed to players who join later.
enum class RPCMode : int32_t
{
    Server = 0,
    Others = 1,
    All = 2,
    OthersBuffered = 5,
    AllBuffered = 6,
};

class NetworkView : public Behaviour
{
    DORVAN_CLASS(NetworkView)
public:
    // The arguments go by their runtime types (value types boxed); a call that cannot be sent is reported.
    void RPC(dorvan::String* name, RPCMode mode, dorvan::Array<dorvan::Object*>* args);
    void RPC(dorvan::String* name, NetworkPlayer target, dorvan::Array<dorvan::Object*>* args);
};

class Network : public dorvan::Object
{
    DORVAN_CLASS(Network)
public:
    // The clone made here and on the other peers, or null (reported) when nothing was made.
    static VornaEngine::Object* Instantiate(VornaEngine::Object* prefab, Vector3 position, Quaternion rotation, int32_t group);
    // Destroys the view's game object here and on the other peers.
    static void Destroy(NetworkViewID viewID);
};
}  // namespace VornaEngine
DORVAN_DECLARE_ENUM(VornaEngine::RPCMode)
