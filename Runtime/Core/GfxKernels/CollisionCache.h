#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct Vector3f;

// Collision results of the particle collision module cached in space: a result found for a particle at
// some position moving in some direction is stored under the grid cell of the position and the dominant
// axis and sign of the direction, and reused by later particles in the same cell moving the same way.
// Cells are cellSize wide in x and z and four times that in y. Entries are never removed.
class CollisionCache
{
public:
    // A stored result: a 16-byte block the module reads and writes as a whole, then two integers.
    using Block = unsigned char[16];

    // An empty cache.
    static CollisionCache Create() { return CollisionCache(); }

    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize);

    // Stores the result, replacing one stored under the same key. Returns true.
    bool Insert(const Vector3f& position, const Vector3f& direction, const Block& block, int32_t first, int32_t second,
                float cellSize);

    // Copies out the result stored for the position's cell and direction; false (outputs untouched) when
    // there is none.
    bool Lookup(const Vector3f& position, const Vector3f& direction, Block& block, int32_t& first, int32_t& second,
                float cellSize) const;

    size_t Size() const { return m_Results.size(); }

private:
    struct Result
    {
        Block block;
        int32_t first;
        int32_t second;
    };

    CollisionCache() = default;

    // Every 64-bit value is a possible key, so the map must not reserve any as a marker.
    std::unordered_map<uint64_t, Result> m_Results;
};
