/*
 * Merges duplicate vertices in a single pass over a temporary hash table keyed by position. All
 * input checks run before the first write to the vertices, skin or indices, so a refusal leaves
 * those lists as they were. The pass then compacts vertices and skin in place while filling the
 * remap, and the indices are rewritten from that remap last. A false result with an empty remap
 * means refusal or failure, while a full identity remap means nothing merged.
 */
#include "Runtime/Meshes/VertexWelding.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/MeshRecords.h"

#include <cmath>
#include <cstring>

namespace
{
    // The bucket of a position, from the bit patterns of its coordinates.
    inline uint32_t WeldBucket(const Vector3f& v, uint32_t mask)
    {
        uint32_t x, y, z;
        std::memcpy(&x, &v.x, 4);
        std::memcpy(&y, &v.y, 4);
        std::memcpy(&z, &v.z, 4);
        // Unsigned arithmetic wraps harmlessly. Round coordinates have zero low mantissa bits, so
        // the high bits are folded down before masking: with mask 7, (1, 0, 0) has x bits
        // 0x3f800000 and reaches bucket 6 through the 22-bit shift alone.
        uint32_t h = (x + 11u * y - 17u * z) & 0x7fffffffu;
        return (h ^ (h >> 12) ^ (h >> 22)) & mask;
    }

    // Weights after the first are not compared; a merged vertex takes on the whole record of the
    // kept one.
    inline bool SameWeldSkin(const BoneInfluence& a, const BoneInfluence& b)
    {
        return std::fabs(a.weight[0] - b.weight[0]) < 1e-6f && a.boneIndex[0] == b.boneIndex[0] &&
               a.boneIndex[1] == b.boneIndex[1] && a.boneIndex[2] == b.boneIndex[2] &&
               a.boneIndex[3] == b.boneIndex[3];
    }

    // Whether the lists can be welded; reports why not.
    bool CanWeldVertices(const DynamicArray<Vector3f>& vertices, const DynamicArray<BoneInfluence>& skin,
                 const DynamicArray<uint16_t>& indices)
    {
        const size_t n = vertices.Size();
        if (n > kMaxWeldVertexCount)
        {
            ReportError(FormatToString("Cannot weld %zu vertices: at most %zu fit 16-bit indices.", n,
                                       kMaxWeldVertexCount).c_str(), __LINE__);
            return false;
        }
        if (!skin.Empty() && skin.Size() != n)
        {
            ReportError(FormatToString("Cannot weld vertices: %zu skin records for %zu vertices.", skin.Size(), n)
                            .c_str(), __LINE__);
            return false;
        }
        // The rewrite at the end of WeldVertices uses each index to read the remap unchecked, so
        // this loop is what keeps it in bounds.
        for (size_t k = 0; k < indices.Size(); ++k)
        {
            if (indices[k] >= n)
            {
                ReportError(FormatToString("Cannot weld vertices: index %u at %zu is past the %zu vertices.",
                                           unsigned(indices[k]), k, n).c_str(), __LINE__);
                return false;
            }
        }
        return true;
    }
}

bool WeldVertices(DynamicArray<Vector3f>& vertices, DynamicArray<BoneInfluence>& skin,
                  DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap)
{
    if (!CanWeldVertices(vertices, skin, indices))
    {
        remap.Clear();
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(vertices.Size());
    remap.ResizeUninitialized(n);
    if (n == 0)
        return false;
    if (remap.Size() != n)
        return false;  // out of memory, reported by the memory manager

    // A power of two lets the mask replace a modulo: 5 vertices give 8 buckets and mask 7.
    uint32_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    const uint32_t mask = tableSize - 1;
    // Chain heads, then one link per kept vertex; a new vertex goes to the front of its chain.
    int32_t* heads = static_cast<int32_t*>(
        AllocateWithLabel((size_t(tableSize) + n) * sizeof(int32_t), alignof(int32_t), kMemTempAlloc,
                          kAllocateOptionNone, "", __LINE__));
    if (heads == nullptr)
    {
        remap.Clear();
        return false;
    }
    int32_t* links = heads + tableSize;
    // All bytes 0xff make each head -1, the end-of-chain mark. Links need no clearing, as each is
    // written when its vertex is kept.
    std::memset(heads, 0xff, size_t(tableSize) * sizeof(int32_t));

    const bool skinned = !skin.Empty();
    Vector3f* positions = vertices.Data();
    uint16_t* map = remap.Data();
    int32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector3f v = positions[i];
        const uint32_t bucket = WeldBucket(v, mask);
        int32_t f = heads[bucket];
        while (f != -1)
        {
            const Vector3f& w = positions[f];
            if (w.x == v.x && w.y == v.y && w.z == v.z && (!skinned || SameWeldSkin(skin[f], skin[i])))
                break;
            f = links[f];
        }
        if (f != -1)
        {
            map[i] = static_cast<uint16_t>(f);
            continue;
        }
        // kept never exceeds i, so compaction overwrites no unread vertex. Positions A, B, A, C
        // give the remap 0, 1, 0, 2.
        map[i] = static_cast<uint16_t>(kept);
        positions[kept] = v;
        if (skinned)
            skin[kept] = skin[i];
        // The old head must be saved in the link before it is replaced, or the rest of the chain
        // is lost.
        links[kept] = heads[bucket];
        heads[bucket] = kept;
        ++kept;
    }
    // Releases the links too, which share the block.
    FreeWithLabel(heads, kMemTempAlloc);

    if (static_cast<uint32_t>(kept) == n)
        return false;
    vertices.ResizeUninitialized(static_cast<size_t>(kept));
    if (skinned)
        skin.ResizeUninitialized(static_cast<size_t>(kept));
    // In the A, B, A, C case, index 3 becomes 2.
    for (uint16_t& index : indices)
        index = map[index];
    return true;
}

bool WeldVerticesWithoutSkin(DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                             DynamicArray<uint16_t>& remap)
{
    // An empty skin list turns off both the skin comparison and the skin compaction.
    DynamicArray<BoneInfluence> noSkin;
    return WeldVertices(vertices, noSkin, indices, remap);
}
