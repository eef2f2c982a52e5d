#pragma once

// Binary round trips of serialized values through memory, for the mesh tests.

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

template<class T>
std::vector<uint8_t> WriteToBytes(T& value, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(flags).InitWrite(cacher);
    transfer.Transfer(value, "value");
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The number of bytes the read consumed.
template<class T>
uint64_t ReadFromBytes(T& value, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    buffer.ResizeUninitialized(bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    transfer.Transfer(value, "value");
    return transfer.GetCachedReader().End();
}

// Little-endian words and raw bytes, for spelling out expected streams.
struct ByteStream
{
    std::vector<uint8_t> bytes;
    ByteStream& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteStream& F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    ByteStream& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ByteStream& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// An engine object's serialized bytes, and a read of them into another object.
template<class T>
std::vector<uint8_t> WriteObjectToBytes(T& object, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(flags).InitWrite(cacher);
    object.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

template<class T>
void ReadObjectFromBytes(T& object, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    DynamicArray<uint8_t> buffer;
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    object.TransferRead(transfer);
    transfer.GetCachedReader().End();
}

#include "Runtime/Meshes/Mesh.h"

// A small mesh with every kind of stored data: a quad of four vertices (position, normal, colour, uv0,
// tangent) in two triangle submeshes, a two-bone skin with bind poses and one blend shape.
inline void FillSampleMesh(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0.6f, -0.8f), Vector3f(0, 0, 1)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1), Vector4f(1, 0, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t colors[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80808080};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetTangents(tangents, 4);
    mesh.SetUV(0, uvs, 4);
    mesh.SetColors32(colors, 4);
    mesh.SetSubMeshCount(2, false);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {0, 2, 3};
    mesh.SetTriangles(first, 3, 0, 0, kIndices16Bit);
    mesh.SetTriangles(second, 3, 1, 0, kIndices16Bit);

    std::vector<Matrix4x4f>& bindPoses = mesh.GetBindPosesForWriting();
    bindPoses.resize(2);
    for (int i = 0; i < 16; ++i)
    {
        bindPoses[0][i] = static_cast<float>(i);
        bindPoses[1][i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    std::vector<BoneInfluence>& skin = mesh.GetSkinForWriting();
    skin.resize(4);
    for (int v = 0; v < 4; ++v)
    {
        skin[v].weight[0] = v == 0 ? 1.0f : 0.5f;
        skin[v].weight[1] = v == 0 ? 0.0f : 0.5f;
        skin[v].boneIndex[0] = 0;
        skin[v].boneIndex[1] = v == 0 ? 0 : 1;
    }
    BlendShapeData& shapes = mesh.GetBlendShapeDataForWriting();
    BlendShapeVertex displaced;
    displaced.vertex = Vector3f(0, 0, 2);
    displaced.index = 2;
    shapes.vertices = {displaced};
    shapes.shapes = {MeshBlendShape{0, 1, false, false}};
    shapes.channels = {MeshBlendShapeChannel{"Up", 0x1234, 0, 1}};
    shapes.fullWeights = {100.0f};
    mesh.SetVertexCountAndChannels(4, mesh.GetAvailableChannels());
    mesh.RecalculateBounds();
}

// The serialized bytes of the mesh with its readable flag cleared; empty when the flag was not found. A
// bind pose of one distinctive value marks where the flags lie: after the pose come the bone name hash
// count and the root bone hash, then the two compression bytes and the readable flag.
inline std::vector<uint8_t> UnreadableMeshBytes(Mesh& mesh)
{
    mesh.GetBindPosesForWriting().assign(1, Matrix4x4f());
    for (int i = 0; i < 16; ++i)
        mesh.GetBindPosesForWriting()[0][i] = 777.0f;
    std::vector<uint8_t> bytes = WriteObjectToBytes(mesh);
    ByteStream pose;
    for (int i = 0; i < 16; ++i)
        pose.F32(777.0f);
    const auto found = std::search(bytes.begin(), bytes.end(), pose.bytes.begin(), pose.bytes.end());
    const size_t readable = static_cast<size_t>(found - bytes.begin()) + 64 + 8 + 2;
    if (found == bytes.end() || bytes[readable] != 1)
        return {};
    bytes[readable] = 0;
    return bytes;
}
