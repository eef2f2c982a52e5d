/*
 * Hashes a byte range to 32 or 64 bits. Both functions take whole blocks first, then the few bytes
 * left over, and finish with shifts and multiplications that spread the last changes over the
 * result. Nothing is kept between calls: the seed and the length enter the hash each time.
 */
#include "Runtime/Core/Utilities/MurmurHash.h"

#include <cstring>

namespace
{
inline uint32_t ReadBlock32(const unsigned char* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));  // unaligned input is allowed
    return value;
}

inline uint64_t ReadBlock64(const unsigned char* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

const uint32_t kMultiplier32 = 0x5bd1e995u;
const int kShift32 = 24;

// Scrambles k completely before it touches h; blocks, tail and length all go through this same
// step.
inline void Mix32(uint32_t& h, uint32_t k)
{
    k *= kMultiplier32;
    k ^= k >> kShift32;
    k *= kMultiplier32;
    h *= kMultiplier32;
    h ^= k;
}
}

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // The length is mixed in as 32 bits, as in the published function.
    const uint32_t mixedLength = static_cast<uint32_t>(length);
    uint32_t h = seed;

    while (length >= 4)
    {
        Mix32(h, ReadBlock32(data));
        data += 4;
        length -= 4;
    }

    uint32_t tail = 0;
    // The leftover bytes are packed with the first one lowest: 01 02 03 becomes 0x030201. With
    // none left, tail stays 0 and is still mixed in.
    switch (length)
    {
        case 3: tail ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
        case 2: tail ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
        case 1: tail ^= data[0];
    }
    Mix32(h, tail);
    // Uses the copy taken at the start, because the block loop has counted length down to the
    // remainder.
    Mix32(h, mixedLength);

    h ^= h >> 13;
    h *= kMultiplier32;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);

    // Rounds down to whole blocks: for 21 bytes the loop covers 16, and length & 7 leaves 5 for
    // the switch.
    const unsigned char* end = data + (length / 8) * 8;
    for (; data != end; data += 8)
    {
        uint64_t k = ReadBlock64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // Each case falls through to case 1, so the multiplication there runs once for any remainder
    // and not at all for 0.
    switch (length & 7)
    {
        case 7: h ^= static_cast<uint64_t>(data[6]) << 48; [[fallthrough]];
        case 6: h ^= static_cast<uint64_t>(data[5]) << 40; [[fallthrough]];
        case 5: h ^= static_cast<uint64_t>(data[4]) << 32; [[fallthrough]];
        case 4: h ^= static_cast<uint64_t>(data[3]) << 24; [[fallthrough]];
        case 3: h ^= static_cast<uint64_t>(data[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint64_t>(data[1]) << 8; [[fallthrough]];
        case 1: h ^= static_cast<uint64_t>(data[0]); h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
