/*
 * Stores collision results in a hash map and finds them again by a key made from grid cell and
 * direction. Insert and Lookup both derive the key through ComputeKey, and the map holds no cell
 * or cell size, so both must be given the same cellSize to meet.
 */
#include "Runtime/Core/GfxKernels/CollisionCache.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/MurmurHash.h"

namespace
{

const uint64_t kCellHashSeed = 0xdeadbeef186726feULL;

// floor(value) as a cell coordinate; positions outside the int32 range share the edge cells.
int32_t CellCoordinate(float value)
{
    const double cell = std::floor(static_cast<double>(value));
    // Written as a negation because comparisons with not-a-number are false. Both limits guard the
    // cast, which is undefined for values outside int32_t.
    if (!(cell >= static_cast<double>(INT32_MIN)))
        return INT32_MIN;  // also not-a-number
    if (cell > static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(cell);
}

// 0/1: +x/-x, 2/3: +y/-y, 4/5: +z/-z by the component of largest magnitude; ties go to x, then y.
uint64_t DirectionCode(const Vector3f& direction)
{
    const float x = std::fabs(direction.x), y = std::fabs(direction.y), z = std::fabs(direction.z);
    // A zero direction lands here too and gets code 1.
    if (y <= x && z <= x)
        return direction.x > 0.0f ? 0 : 1;
    if (y >= z)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

} // namespace

uint64_t CollisionCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // With cellSize 1, the position (-0.5, 5, 2) gives the cell (-1, 1, 2), as y is divided by 4.
    const int32_t cell[3] = {CellCoordinate(position.x / cellSize), CellCoordinate(position.y / (4.0f * cellSize)),
                             CellCoordinate(position.z / cellSize)};
    // Codes 0 to 5 change only the lowest three bits, so the six directions of a cell get six
    // different keys.
    return MurmurHash64A(cell, sizeof(cell), kCellHashSeed) ^ DirectionCode(direction);
}

bool CollisionCache::Insert(const Vector3f& position, const Vector3f& direction, const Block& block, int32_t first,
                            int32_t second, float cellSize)
{
    Result& result = m_Results[ComputeKey(position, direction, cellSize)];
    std::memcpy(result.block, block, sizeof(Block));
    result.first = first;
    result.second = second;
    return true;
}

bool CollisionCache::Lookup(const Vector3f& position, const Vector3f& direction, Block& block, int32_t& first,
                            int32_t& second, float cellSize) const
{
    const auto found = m_Results.find(ComputeKey(position, direction, cellSize));
    if (found == m_Results.end())
        return false;
    std::memcpy(block, found->second.block, sizeof(Block));
    first = found->second.first;
    second = found->second.second;
    return true;
}
