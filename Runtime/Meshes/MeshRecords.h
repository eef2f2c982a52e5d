/*
 * Defines the plain data a mesh stores and how each serialized record passes its fields, by name
 * and in a fixed order, to whatever transfer object it is given. Submeshes are ranges of the index
 * buffer, and skin records pair weights with bones. Blend shapes are linked by position: a channel
 * selects a run of shapes, a shape selects a run of vertices, and each of those names the mesh
 * vertex it moves. Moving entries in one list therefore means adjusting the ranges that refer to
 * it.
 */
#pragma once

// The records a Mesh stores, in their serialized forms.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

// A range of the index buffer drawn with one topology (GfxPrimitiveType); 44 bytes in memory and files.
struct SubMesh
{
    // An offset in bytes, not in indices: indices take two bytes each, so 12 means that the
    // submesh starts at the seventh index.
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // Stays the empty box until bounds are calculated or loaded.
    AABB localAABB = kEmptyAABB;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        SerializedBounds bounds{localAABB};
        transfer.Transfer(bounds, "localAABB");
    }
};

// Up to four bones per vertex; a slot whose weight is 0 contributes nothing.
struct BoneInfluence
{
    // Slot i pairs weight[i] with boneIndex[i], so reordering one array means reordering the other
    // the same way.
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        // The arrays are written as eight separate named fields, all weights before all bones,
        // which matches their order in memory.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kBones[i]);
    }
};

// The two-bone form of a skin, renormalized over the first two weights.
struct BoneInfluence2
{
    // Weights of 0.5, 0.3, 0.2 and 0 become 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. There are no
    // default values, so the code that makes one must fill in both slots.
    float weight[2];
    int32_t boneIndex[2];
};

// The displacement of one mesh vertex by one blend shape.
struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    // The mesh vertex that is displaced; the entry's own place in the list says nothing about it.
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedVector<Vector3f> v{vertex}, n{normal}, t{tangent};
        transfer.Transfer(v, "vertex", kVectorValueNodeFlag);
        transfer.Transfer(n, "normal", kVectorValueNodeFlag);
        transfer.Transfer(t, "tangent", kVectorValueNodeFlag);
        transfer.Transfer(index, "index");
    }
};

// A run of blend-shape vertices.
struct MeshBlendShape
{
    // Start of the run within BlendShapeData's vertices, not within the mesh's.
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        // The two flags end at byte 10 (4 + 4 + 1 + 1); aligning pads the record to the 12 bytes
        // its traits declare.
        transfer.Align();
    }
};

// A named blend shape: frameCount shapes from frameIndex.
struct MeshBlendShapeChannel
{
    std::string name;
    uint32_t nameHash = 0;
    // Position in BlendShapeData's shapes: a frameIndex of 3 with a frameCount of 2 covers shapes
    // 3 and 4.
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    std::vector<BlendShapeVertex> vertices;
    std::vector<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel> channels;
    std::vector<float> fullWeights;

    // All four lists go together, because channels and shapes left behind would refer to entries
    // that are gone.
    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }

    // The channel's name; empty for an index outside the channels.
    const std::string& GetChannelName(int index) const
    {
        // Static, so the returned reference outlives the call. A reference to a real name lasts
        // only until the channel list changes.
        static const std::string kNone;
        return index < 0 || static_cast<size_t>(index) >= channels.size() ? kNone : channels[static_cast<size_t>(index)].name;
    }
    // The first channel whose name hash equals, or -1.
    int GetChannelIndexByHash(uint32_t hash) const
    {
        // If two channels share a hash, the later one cannot be found this way.
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i].nameHash == hash)
                return static_cast<int>(i);
        return -1;
    }

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// The numbers are the records' serialized sizes and must follow any change to the fields: a
// submesh is five 4-byte values and a 24-byte box, 44 in all. A blend shape channel's 16 leaves
// four bytes for the name beside three 4-byte fields, whatever its length.
template<> struct SerializeTraits<SubMesh> : RecordSerializeTraits<SubMesh, 44, false> {};
template<> struct SerializeTraits<BoneInfluence> : RecordSerializeTraits<BoneInfluence, 32, false> {};
template<> struct SerializeTraits<BlendShapeVertex> : RecordSerializeTraits<BlendShapeVertex, 40, false> {};
template<> struct SerializeTraits<MeshBlendShape> : RecordSerializeTraits<MeshBlendShape, 12, false> {};
template<> struct SerializeTraits<MeshBlendShapeChannel> : RecordSerializeTraits<MeshBlendShapeChannel, 16, false> {};
template<> struct SerializeTraits<BlendShapeData> : RecordSerializeTraits<BlendShapeData, 16, false> {};
