#pragma once

#include <cstddef>
#include <cstdint>

// The published MurmurHash2A (32-bit, incremental variant of MurmurHash2) and MurmurHash64A (64-bit)
// functions. Blocks are read little-endian, so results are the same on every host we build for.
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);
uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed);
