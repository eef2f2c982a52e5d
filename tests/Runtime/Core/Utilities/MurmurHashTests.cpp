/*
 * Checks two MurmurHash functions against their published codes and for independence from the
 * input's alignment. Small lambdas give both the same shape, writing the result as bytes, so one
 * VerificationCode serves the 4-byte and the 8-byte hash.
 */
#include "Runtime/Core/Utilities/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The published verification procedure for these functions: hash the keys {}, {0}, {0,1}, ... {0..254}
// with seeds 256, 255, ... 2, hash the concatenated little-endian results with seed 0, and take the
// first four bytes of that as a little-endian word.
template <typename HashBytes>
uint32_t VerificationCode(size_t hashBytes, HashBytes hash)
{
    unsigned char key[256];
    std::vector<unsigned char> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<unsigned char>(i);
        // The length is i, so the byte just stored joins the key only in the next round: the first
        // key is empty with seed 256, the last is 0 to 254 with seed 1.
        hash(key, i, 256 - i, &hashes[i * hashBytes]);
    }
    std::vector<unsigned char> final(hashBytes);
    hash(hashes.data(), hashes.size(), 0, final.data());
    return uint32_t(final[0]) | uint32_t(final[1]) << 8 | uint32_t(final[2]) << 16 | uint32_t(final[3]) << 24;
}

void StoreLittleEndian(uint64_t value, size_t bytes, unsigned char* out)
{
    // Shifting gives the same bytes on every host: 0x7FBD4396 is stored as 96 43 BD 7F.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(MurmurHash, MurmurHash2AMatchesPublishedVerificationCode)
{
    const uint32_t code = VerificationCode(4, [](const void* key, size_t length, uint32_t seed, unsigned char* out) {
        StoreLittleEndian(MurmurHash2A(key, length, seed), 4, out);
    });
    EXPECT_EQ(code, 0x7FBD4396u);
}

TEST(MurmurHash, MurmurHash64AMatchesPublishedVerificationCode)
{
    const uint32_t code = VerificationCode(8, [](const void* key, size_t length, uint32_t seed, unsigned char* out) {
        StoreLittleEndian(MurmurHash64A(key, length, seed), 8, out);
    });
    EXPECT_EQ(code, 0x1F0D3804u);
}

TEST(MurmurHash, UnalignedInputHashesLikeAligned)
{
    alignas(8) unsigned char buffer[40];
    const char text[] = "unaligned blocks are read byte-wise";
    // One past an 8-byte boundary, without the closing zero. The 35 characters leave a tail of 3
    // after the 4-byte or 8-byte blocks.
    std::memcpy(buffer + 1, text, sizeof(text) - 1);
    std::vector<unsigned char> aligned(text, text + sizeof(text) - 1);
    EXPECT_EQ(MurmurHash2A(buffer + 1, aligned.size(), 7), MurmurHash2A(aligned.data(), aligned.size(), 7));
    EXPECT_EQ(MurmurHash64A(buffer + 1, aligned.size(), 7), MurmurHash64A(aligned.data(), aligned.size(), 7));
}
}
