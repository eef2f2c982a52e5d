/*
 * Packs a view ID into 16 or 32 bits of a stream and reads it back. The leading bits choose the
 * layout: the first tells short from long, a long form adds a 0, and the next bit tells allocated
 * from scene. Write picks the shortest layout that fits and Read follows the same bits back, so
 * flag bits, field order and widths must change in both together.
 */
#include "Runtime/Networking/NetworkViewID.h"

#include "Platform/Net/NetBitStream.h"

#include <cstdio>

std::string NetworkViewID::ToString() const
{
    char text[64];
    if (type == kSceneID)
        std::snprintf(text, sizeof text, "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof text, "AllocatedID: %u", id);
    return text;
}

bool NetworkViewID::IsPackable() const
{
    // Any type other than 0 is held to the scene limits, the same split Write makes.
    if (type != kAllocatedID)
        return id <= kMaxSceneID && levelPrefix <= kMaxLevelPrefix;
    return id <= kMaxAllocatedID;
}

namespace
{
// The low bitCount bits of a 32-bit field, from its little-endian storage.
void WriteFieldBits(net::BitStream& stream, uint32_t value, size_t bitCount)
{
    uint8_t storage[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.WriteBits(storage, bitCount, true);
}

bool ReadFieldBits(net::BitStream& stream, uint32_t& value, size_t bitCount)
{
    // Zeroed because a 10-bit read fills only the first byte and part of the second, yet all four
    // bytes go into the value.
    uint8_t storage[4] = {};
    if (!stream.ReadBits(storage, bitCount, true))
        return false;
    value = uint32_t(storage[0]) | (uint32_t(storage[1]) << 8) | (uint32_t(storage[2]) << 16) |
            (uint32_t(storage[3]) << 24);
    return true;
}
}

void NetworkViewID::Write(net::BitStream& stream) const
{
    if (type != kAllocatedID)
    {
        // Scene ID 1000 with prefix 2 takes 2 + 4 + 10 = 16 bits; ID 1024 no longer fits 10 bits
        // and takes 3 + 15 + 14 = 32.
        if (id <= 1023 && levelPrefix <= 15)
        {
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteFieldBits(stream, levelPrefix, 4);
            WriteFieldBits(stream, id, 10);
        }
        else if (id <= kMaxSceneID && levelPrefix <= kMaxLevelPrefix)
        {
            stream.WriteBit(true);
            stream.WriteBit(false);
            stream.WriteBit(false);
            WriteFieldBits(stream, levelPrefix, 15);
            WriteFieldBits(stream, id, 14);
        }
        return;
    }
    if (id <= 16383)
    {
        stream.WriteBit(false);
        stream.WriteBit(true);
        WriteFieldBits(stream, id, 14);
    }
    else if (id <= kMaxAllocatedID)
    {
        stream.WriteBit(true);
        stream.WriteBit(false);
        stream.WriteBit(true);
        WriteFieldBits(stream, id, 29);
    }
}

bool NetworkViewID::Read(net::BitStream& stream)
{
    levelPrefix = id = type = 0;
    if (stream.UnreadBits() < 16)
        return false;
    bool bit = false;
    int formBits = 16;
    (void)stream.ReadBit(bit);
    if (bit)
    {
        (void)stream.ReadBit(bit);
        formBits = bit ? 64 : 32;
        // Two bits are already consumed here, so the 32-bit form needs 30 more.
        if (stream.UnreadBits() < size_t(formBits - 2))
            return false;
    }
    bool allocated = false;
    if (!stream.ReadBit(allocated))
        return false;
    type = allocated ? kAllocatedID : kSceneID;
    if (formBits == 64)
        return true;    // no writer makes this form; it carries no fields
    if (allocated)
        return ReadFieldBits(stream, id, formBits == 16 ? 14 : 29);
    return ReadFieldBits(stream, levelPrefix, formBits == 16 ? 4 : 15) &&
           ReadFieldBits(stream, id, formBits == 16 ? 10 : 14);
}
