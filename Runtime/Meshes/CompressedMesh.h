#pragma once

#include "Runtime/Serialize/PackedBitVector.h"

#include <cstdint>

class Mesh;

// The lossy stored form of a mesh's geometry: every array quantized into a packed bit vector. Levels 1-3
// choose the bit widths of positions, texture coordinates, normals and tangents.
struct CompressedMesh
{
    PackedFloatVector m_Vertices;      // x, y, z per vertex
    PackedFloatVector m_UV;            // set 0 for every vertex, then set 1 for every vertex when present
    PackedFloatVector m_BindPoses;     // 16 floats per matrix; only read
    PackedFloatVector m_Normals;       // x, y per vertex; z from the unit length and m_NormalSigns
    PackedFloatVector m_Tangents;      // x, y per vertex; z and w from m_TangentSigns
    PackedIntVector m_Weights;         // bone weights in 31sts, a variable number per vertex
    PackedIntVector m_NormalSigns;     // 1 where z > 0
    PackedIntVector m_TangentSigns;    // per vertex: z > 0, then w > 0
    PackedIntVector m_BoneIndices;     // one per weight (and one for an implied fourth weight)
    PackedIntVector m_Triangles;       // the 16-bit index buffer
    PackedIntVector m_Colors;          // one 32-bit colour per vertex

    // Packs the mesh's geometry at level 1-3.
    void Compress(const Mesh& mesh, int level);
    // Rebuilds the mesh's vertices, indices, bind poses and skin. Null on success; otherwise what in the
    // stored vectors does not agree (counts against the vertex count, bit sizes, data lengths), and the
    // mesh is left for the caller to clear.
    const char* Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};

template<>
struct SerializeTraits<CompressedMesh> : RecordSerializeTraits<CompressedMesh, 5 * 20 + 6 * 12, false> {};
