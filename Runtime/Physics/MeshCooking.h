#pragma once

// The geometry that mesh cooking hands to the kit: a mesh's positions and the triangles of all its
// submeshes, with duplicate positions welded.

#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Mesh;

// The positions and 16-bit triangle indices of the mesh. False when the mesh has no vertices (silently),
// is not kept readable, has a submesh outside its index buffer or one that is not triangles or a strip,
// or cannot be welded (reported).
bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices);
// The same, also giving for every mesh vertex the welded vertex it merged into.
bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices,
                          std::vector<uint16_t>& remap);

