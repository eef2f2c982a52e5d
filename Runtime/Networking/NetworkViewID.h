#pragma once

// The identity of one network view on every peer: a scene ID (type 1, qualified by the level prefix it was
// loaded with) or an ID allocated from the batches the server hands out (type 0).

#include <cstdint>
#include <string>

namespace net { class BitStream; }

struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t type = 0;

    enum : uint32_t { kAllocatedID = 0, kSceneID = 1 };
    // The largest values the packed form can carry.
    static constexpr uint32_t kMaxSceneID = 16383;
    static constexpr uint32_t kMaxLevelPrefix = 32767;
    static constexpr uint32_t kMaxAllocatedID = 536870911;

    static NetworkViewID Unassigned() { return NetworkViewID(); }
    bool IsUnassigned() const { return levelPrefix == 0 && id == 0 && type == 0; }

    void SetSceneID(uint32_t number)
    {
        type = kSceneID;
        levelPrefix = 0;
        id = number;
    }
    void SetAllocatedID(uint32_t number)
    {
        type = kAllocatedID;
        levelPrefix = 0;
        id = number;
    }
    void SetLevelPrefix(uint32_t prefix) { levelPrefix = prefix; }

    // "SceneID: %u Level Prefix: %u" for type 1, "AllocatedID: %u" for any other type.
    std::string ToString() const;

    // Whether the packed form can carry this value; one that cannot writes nothing.
    bool IsPackable() const;
    // Appends the packed form (16 or 32 bits); nothing when the value is past the packed limits.
    void Write(net::BitStream& stream) const;
    // Replaces all three fields from the packed form; false when the stream holds too few bits.
    bool Read(net::BitStream& stream);

    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && id == other.id && type == other.type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // Serialized as "NetworkViewID": "m_ID" and "m_Type"; the level prefix is not stored.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }
};
static_assert(sizeof(NetworkViewID) == 12, "the state cache holds a view ID as its 12 bytes");
