#include "Runtime/Core/GfxKernels/CollisionCache.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{

const uint64_t kCellHashSeed = 0xdeadbeef186726feULL;

// The published 64-bit MurmurHash64A.
uint64_t MurmurHash64A(const void* bytes, int length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    const unsigned char* blocksEnd = data + (length / 8) * 8;
    for (; data != blocksEnd; data += 8)
    {
        uint64_t k;
        std::memcpy(&k, data, 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    switch (length & 7)
    {
    case 7: h ^= static_cast<uint64_t>(data[6]) << 48; [[fallthrough]];
    case 6: h ^= static_cast<uint64_t>(data[5]) << 40; [[fallthrough]];
    case 5: h ^= static_cast<uint64_t>(data[4]) << 32; [[fallthrough]];
    case 4: h ^= static_cast<uint64_t>(data[3]) << 24; [[fallthrough]];
    case 3: h ^= static_cast<uint64_t>(data[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint64_t>(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(data[0]);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// floor(value) as a cell coordinate; positions outside the int32 range share the edge cells.
int32_t CellCoordinate(float value)
{
    const double cell = std::floor(static_cast<double>(value));
    if (!(cell >= static_cast<double>(INT32_MIN)))
        return INT32_MIN;  // also not-a-number
    if (cell > static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(cell);
}

// 0/1: +x/-x, 2/3: +y/-y, 4/5: +z/-z by the component of largest magnitude; ties go to x, then y.
uint64_t DirectionCode(const float direction[3])
{
    const float x = std::fabs(direction[0]), y = std::fabs(direction[1]), z = std::fabs(direction[2]);
    if (y <= x && z <= x)
        return direction[0] > 0.0f ? 0 : 1;
    if (y >= z)
        return direction[1] > 0.0f ? 2 : 3;
    return direction[2] > 0.0f ? 4 : 5;
}

} // namespace

uint64_t CollisionCache::ComputeKey(const float position[3], const float direction[3], float cellSize)
{
    const int32_t cell[3] = {CellCoordinate(position[0] / cellSize), CellCoordinate(position[1] / (4.0f * cellSize)),
                             CellCoordinate(position[2] / cellSize)};
    return MurmurHash64A(cell, sizeof(cell), kCellHashSeed) ^ DirectionCode(direction);
}

bool CollisionCache::Insert(const float position[3], const float direction[3], const Result& result, float cellSize)
{
    m_Results[ComputeKey(position, direction, cellSize)] = result;
    return true;
}

bool CollisionCache::Lookup(const float position[3], const float direction[3], Result& result, float cellSize) const
{
    const auto found = m_Results.find(ComputeKey(position, direction, cellSize));
    if (found == m_Results.end())
        return false;
    result = found->second;
    return true;
}
