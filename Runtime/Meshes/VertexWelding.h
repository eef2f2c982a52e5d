#pragma once

// Welding of vertices that share a position, so that a triangle list names each distinct vertex once.
// Mesh cooking and cloth use it on collision triangles.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstdint>

struct BoneInfluence;

// The indices and the remap are 16-bit, so a list may hold at most this many vertices.
constexpr size_t kMaxWeldVertexCount = 65536;

// Merges every vertex into the first earlier vertex whose position compares equal as floats (so a NaN
// coordinate never merges) and, when skin is not empty, whose first weight differs by less than 1e-6
// and whose four bone indices are equal. Kept vertices (and their skin records) are compacted in
// place in their first-seen order, every index is rewritten to its kept vertex, and remap[i] names
// the kept vertex of input vertex i.
// Returns true when something merged. Otherwise vertices, skin and indices are unchanged and remap
// is the identity. Input it cannot weld (more than kMaxWeldVertexCount vertices, a skin list of
// another length, an index at or past the vertex count) is reported and refused: false, the lists
// unchanged and remap empty.
bool WeldVertices(DynamicArray<Vector3f>& vertices, DynamicArray<BoneInfluence>& skin,
                  DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap);
// WeldVertices without a skin.
bool WeldVerticesWithoutSkin(DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                             DynamicArray<uint16_t>& remap);
