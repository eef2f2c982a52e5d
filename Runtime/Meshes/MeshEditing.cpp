// The operations that change or read a mesh's geometry outside loading: script setters, the index and
// submesh operations engine builders use, bounds and triangle extraction. Each waits for the render thread
// before touching CPU data, marks what must be uploaded again and tells the mesh's users.

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cmath>

#include <algorithm>
#include <cstring>

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
}

// Replaces all positions and, through them, the mesh's vertex count. Each refusal comes before the
// wait and the first write, so a rejected call leaves the mesh as it was; a stream-compressed mesh
// is refused without a report.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (m_StreamCompression != 0)
        return;
    if (count > kMaxVertexCount)
    {
        // The text names 65000 while the limit is 65535; scripts may match the text.
        ReportError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", __LINE__);
        return;
    }
    if (count < GetVertexCount())
    {
        // The index buffer is raw bytes, low byte first, so two are joined per index. When
        // shrinking to 6 vertices, the bytes 6, 0 give index 6, which would no longer exist, and
        // the call is refused. Without this scan triangles could point past the vertex data.
        for (size_t i = 0; i + 1 < m_IndexBuffer.size(); i += 2)
        {
            if ((m_IndexBuffer[i] | (m_IndexBuffer[i + 1] << 8)) >= static_cast<int>(count))
            {
                ReportError("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
                            __LINE__);
                return;
            }
        }
    }
    WaitOnRenderThreadUse();
    const uint32_t oldCount = GetVertexCount();
    if (count != oldCount)
    {
        SetVertexCountAndChannels(count, GetAvailableChannels() | (1u << kChannelVertex));
        const uint32_t others = GetAvailableChannels() & ~(1u << kChannelVertex);
        // Added vertices get default values in the other channels: going from 4 to 6 fills two
        // vertices, starting at vertex 4.
        if (oldCount > 0 && count > oldCount && others != 0)
            InitChannelsToDefault(oldCount, count - oldCount, others);
    }
    StrideIterator<Vector3f> target = m_VertexData.MakeStrideIterator<Vector3f>(kChannelVertex);
    for (uint32_t i = 0; !target.IsNull() && i < count; ++i)
        target[i] = positions[i];
    SetChannelsDirty(1u << kChannelVertex, false);
    if (count != oldCount)
    {
        // The box is recalculated here only when the count changed; moving vertices without
        // changing their number does not come through this step.
        RecalculateBoundsInternal();
        NotifyBoundsChanged();
    }
}

// Shared path of the normal, tangent, UV and colour setters, replacing one channel whole. No
// values removes the channel; otherwise the count must equal the vertex count, which only
// SetVertices changes among the setters. False means that nothing was changed.
bool Mesh::SetVertexChannel(int channel, const void* values, uint32_t count, size_t elementSize, const char* name)
{
    if (m_StreamCompression != 0)
        return false;
    WaitOnRenderThreadUse();
    if (count == 0 || values == nullptr)
    {
        SetVertexCountAndChannels(GetVertexCount(), GetAvailableChannels() & ~(1u << channel));
    }
    else
    {
        if (count != GetVertexCount())
        {
            ReportError(FormatToString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name).c_str(),
                        __LINE__);
            return false;
        }
        SetVertexCountAndChannels(count, GetAvailableChannels() | (1u << channel));
        // The target steps by the channel's stride while the source is tightly packed: with 8-byte
        // UVs, vertex 3 is read from byte 24. Bytes are copied unconverted, so the values must
        // already have the channel's element layout.
        StrideIterator<uint8_t> target = m_VertexData.MakeStrideIterator<uint8_t>(channel);
        for (uint32_t i = 0; !target.IsNull() && i < count; ++i)
            std::memcpy(&target[i], static_cast<const uint8_t*>(values) + i * elementSize, elementSize);
    }
    // Removing a channel ends here too, since it changes the vertex data as much as a write does.
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetVertexChannel(kChannelNormal, normals, count, sizeof(Vector3f), "normals");
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetVertexChannel(kChannelTangent, tangents, count, sizeof(Vector4f), "tangents");
}

// Set 0 goes to the first texture coordinate channel and any other number to the second; each
// vertex takes two floats.
void Mesh::SetUV(int set, const float* uvs, uint32_t count)
{
    SetVertexChannel(set == 0 ? kChannelTexCoord0 : kChannelTexCoord1, uvs, count, 2 * sizeof(float), set == 0 ? "uv" : "uv2");
}

void Mesh::SetColors32(const uint32_t* colors, uint32_t count)
{
    SetVertexChannel(kChannelColor, colors, count, sizeof(uint32_t), "colors");
}

bool Mesh::SetTrianglesFromScript(const int32_t* indices, uint32_t count, uint32_t submesh, int topology)
{
    return SetTriangles(indices, count, submesh, topology, kIndicesFromScript);
}

// Replaces one submesh's indices. All checks run before the buffer is touched, so false means the
// mesh is unchanged. The array may be null only with a count of 0 or with kIndicesReserveOnly.
bool Mesh::SetTriangles(const void* indices, uint32_t count, uint32_t submesh, int topology, int options)
{
    WaitOnRenderThreadUse();
    // Reserving sizes the submesh's range without reading any indices: bytes added to it are zero,
    // and those already there stay as far as the new count reaches.
    const bool reserveOnly = (options & kIndicesReserveOnly) != 0;
    if (indices == nullptr && count > 0 && !reserveOnly)
    {
        ReportError("failed setting triangles. triangles is NULL", __LINE__);
        return false;
    }
    if (submesh >= m_SubMeshes.size())
    {
        ReportError("Failed setting triangles. Submesh index is out of bounds.", __LINE__);
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ReportError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", __LINE__);
        return false;
    }
    const bool sixteenBit = (options & kIndices16Bit) != 0;
    auto indexAt = [&](uint32_t i) -> uint32_t {
        // Without kIndices16Bit the array is read as unsigned 32-bit values, so a -1 from a script
        // becomes 4294967295 and fails the range check below.
        return sixteenBit ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
    };
    if (!reserveOnly)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (indexAt(i) >= GetVertexCount())
            {
                ReportError("Failed setting triangles. Some indices are referencing out of bounds vertices.", __LINE__);
                return false;
            }
        }
    }

    // The submesh's range grows or shrinks in place; later submeshes move with it.
    SubMesh& record = m_SubMeshes[submesh];
    // Both ends are clamped to the buffer, so a record that points beyond it cannot produce
    // iterators past the end.
    const size_t begin = std::min<size_t>(record.firstByte, m_IndexBuffer.size());
    const size_t oldEnd = std::min<size_t>(begin + 2ull * record.indexCount, m_IndexBuffer.size());
    const size_t newBytes = 2ull * count;
    // Take a range at bytes 12 to 24. Nine indices need 18 bytes, so 6 are inserted at 24; three
    // indices need 6, so bytes 18 to 24 are erased.
    if (newBytes > oldEnd - begin)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + oldEnd, newBytes - (oldEnd - begin), 0);
    else
        m_IndexBuffer.erase(m_IndexBuffer.begin() + begin + newBytes, m_IndexBuffer.begin() + oldEnd);
    record.firstByte = static_cast<uint32_t>(begin);
    record.indexCount = count;
    record.topology = topology;
    // Each later submesh starts where the one before it ends, so submeshes must lie in the buffer
    // in order and without gaps. If the changed one starts at 12 and now holds nine indices, the
    // next starts at 12 + 18 = 30.
    for (size_t i = submesh + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + 2 * m_SubMeshes[i - 1].indexCount;
    if (!reserveOnly)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Indices are stored in 16 bits whatever width came in. The check above held each one
            // below the vertex count, which SetVertices caps, so narrowing loses nothing.
            const uint16_t index = static_cast<uint16_t>(indexAt(i));
            std::memcpy(&m_IndexBuffer[begin + 2 * i], &index, 2);
        }
    }

    // Submesh 0 takes the full vertex range and the mesh's present box, which saves scanning the
    // indices; no bounds message is sent.
    if ((options & kIndicesWholeMesh) != 0)
    {
        m_SubMeshes[0].firstVertex = 0;
        m_SubMeshes[0].vertexCount = GetVertexCount();
        m_SubMeshes[0].localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(submesh);
        // With kIndicesKeepBounds the submesh keeps its old box and users hear nothing about
        // bounds, but the vertex range is still brought up to date.
        if ((options & kIndicesKeepBounds) == 0)
        {
            RecalculateSubMeshBounds(submesh);
            NotifyBoundsChanged();
        }
    }
    // The mask is 0 because no vertex channel changed, only the indices.
    SetChannelsDirty(0, true);
    return true;
}

// Drops submeshes from the end or appends empty ones; the present count changes nothing. The
// bounds flag matters only when submeshes are added.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    WaitOnRenderThreadUse();
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (count < m_SubMeshes.size())
    {
        // The buffer is cut where the first dropped submesh begins: with submeshes of 12 and 18
        // bytes, a count of 1 leaves 12 bytes. This has to happen before the records are resized,
        // as the offset is read from a dropped one.
        m_IndexBuffer.resize(std::min<size_t>(m_SubMeshes[count].firstByte, m_IndexBuffer.size()));
        m_SubMeshes.resize(count);
    }
    else if (count > m_SubMeshes.size())
    {
        SubMesh appended;
        // Appended submeshes hold no indices and all start at the end of the buffer, which keeps
        // the ranges gapless for SetTriangles to grow them later.
        appended.firstByte = static_cast<uint32_t>(m_IndexBuffer.size());
        m_SubMeshes.resize(count, appended);
        if (recalculateBounds)
        {
            RecalculateBoundsInternal();
            NotifyBoundsChanged();
        }
    }
}

void AppendTrianglesFromStrip(const uint16_t* strip, uint32_t count, std::vector<int32_t>& output)
{
    // Written as j + 2 < count because count - 2 would wrap round for a count of 0 or 1.
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j], b = strip[j + 1], c = strip[j + 2];
        // Triangles with a repeated index have no area and are left out, but j still advances past
        // them, so the winding of the following ones stays right.
        if (a == b || b == c || a == c)
            continue;
        // Every second triangle of a strip winds the other way, so its first two corners are
        // swapped: the strip 0 1 2 3 gives 0 1 2 and 2 1 3.
        if (j % 2 == 0)
            output.insert(output.end(), {a, b, c});
        else
            output.insert(output.end(), {b, a, c});
    }
}

void AppendTrianglesFromQuads(const uint16_t* quads, uint32_t count, std::vector<int32_t>& output)
{
    // The quad 4 5 6 7 becomes 4 5 6 and 4 6 7, split along its first and third corners. One to
    // three indices left over at the end are ignored.
    for (uint32_t q = 0; q + 3 < count; q += 4)
        output.insert(output.end(), {quads[q], quads[q + 1], quads[q + 2], quads[q], quads[q + 2], quads[q + 3]});
}

// Appends to the output without clearing it, which lets GetAllTriangles collect all submeshes in
// one list. Strips and quads come out as plain triangles; for lines and points nothing is added
// and an error is reported.
void Mesh::GetTriangles(std::vector<int32_t>& output, uint32_t submesh) const
{
    if (submesh >= m_SubMeshes.size())
    {
        ReportError("Failed getting triangles. Submesh index is out of bounds.", __LINE__);
        return;
    }
    const SubMesh& record = m_SubMeshes[submesh];
    const uint16_t* indices = GetSubMeshIndexPointer(submesh);
    // Never past the index buffer, whatever a corrupt count says.
    const uint32_t count = indices != nullptr ? std::min<uint32_t>(record.indexCount, (m_IndexBuffer.size() - record.firstByte) / 2) : 0;
    switch (record.topology)
    {
        case kPrimitiveTriangles: output.insert(output.end(), indices, indices + count); break;
        case kPrimitiveTriangleStrip: AppendTrianglesFromStrip(indices, count, output); break;
        case kPrimitiveQuads: AppendTrianglesFromQuads(indices, count, output); break;
        default: ReportError("Failed getting triangles. Submesh topology is lines or points.", __LINE__); break;
    }
}

void Mesh::GetAllTriangles(std::vector<int32_t>& output) const
{
    output.clear();
    for (uint32_t i = 0; i < m_SubMeshes.size(); ++i)
        GetTriangles(output, i);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// Takes the box as given, without comparing it with the vertices; the submeshes' own boxes are not
// touched.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

// Empties the geometry, blend shapes and skin. One empty submesh remains rather than none, so
// SetTriangles can fill submesh 0 straight away.
void Mesh::Clear(bool keepVertexLayout)
{
    WaitOnRenderThreadUse();
    // Read before the vertex data goes: after the swap below the mesh no longer has these
    // channels, yet they must still be marked as changed.
    const uint32_t channels = GetAvailableChannels();
    m_SubMeshes.assign(1, SubMesh());
    m_Shapes.Clear();
    m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            SetVertexCountAndChannels(0, channels);
        else
        {
            VertexData empty;
            m_VertexData.Swap(empty);
        }
    }
    m_Skin.clear();
    FreeSkinCaches();
    SetChannelsDirty(channels, true);
}

// Makes this mesh a copy of the source's geometry with the matrix applied to positions, normals
// and tangents. Indices, submeshes and skin are copied as they are. The vertex layout is set up
// first, because the final channel copy writes into it.
void Mesh::CopyTransformedFrom(const Mesh& source, const Matrix4x4f& matrix)
{
    WaitOnRenderThreadUse();
    const VertexData& from = source.m_VertexData;
    const uint32_t count = from.GetVertexCount();
    const uint32_t channels = from.GetChannelMask();
    SetVertexCountAndChannels(count, channels);
    if (from.GetDataPtr() != nullptr && m_VertexData.GetDataPtr() != nullptr)
    {
        // The source is read through a float copy, whatever its stored formats.
        VertexData floats;
        floats.Resize(count, channels, kDefaultStreamsLayout, kChannelsLayoutDefault);
        CopyChannels(count, channels, from.GetChannels(), from.GetStreams(), from.GetDataPtr(), floats.GetChannels(),
                     floats.GetStreams(), floats.GetDataPtr());
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
        // With a scale of 2 along x, the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0) and,
        // at unit length, (0.447, 0.894, 0).
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertTranspose();
        auto transformDirection = [&](const Vector3f& v) {
            const Vector3f t = normalMatrix.MultiplyVector3(v);
            const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
            // A direction that nearly vanishes becomes zero instead of being divided by a tiny
            // length.
            return length > 1e-5f ? t * (1.0f / length) : Vector3f(0, 0, 0);
        };
        // Channels are converted into this mesh's layout by one more copy.
        for (uint32_t v = 0; v < count; ++v)
        {
            if (floats.HasChannel(kChannelVertex))
                floats.MakeStrideIterator<Vector3f>(kChannelVertex)[v] = matrix.MultiplyPoint3(floats.MakeStrideIterator<Vector3f>(kChannelVertex)[v]);
            if (floats.HasChannel(kChannelNormal))
                floats.MakeStrideIterator<Vector3f>(kChannelNormal)[v] = transformDirection(floats.MakeStrideIterator<Vector3f>(kChannelNormal)[v]);
            if (floats.HasChannel(kChannelTangent))
            {
                // Only the first three floats are rewritten through this reference, so the
                // tangent's fourth component keeps the source's value.
                Vector3f& tangent = floats.MakeStrideIterator<Vector3f>(kChannelTangent)[v];
                tangent = transformDirection(tangent);
            }
        }
        // The mask is limited to channels this mesh really has, so nothing is written to a channel
        // without storage.
        CopyChannels(count, channels & m_VertexData.GetChannelMask(), floats.GetChannels(), floats.GetStreams(), floats.GetDataPtr(),
                     m_VertexData.GetChannels(), m_VertexData.GetStreams(), m_VertexData.GetDataPtr());
    }
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(channels, true);
    FreeSkinCaches();
}

// Returns a mesh that belongs to the owner. One already marked with the owner's ID comes back as
// it is, so repeated calls make no further copies: the first call for owner 120 stores 120 in the
// copy, and the next finds it there.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->GetOwnerInstanceID() == static_cast<uint32_t>(owner.GetInstanceID()))
        return mesh;
    // This only reports; the instance is still made.
    if (!IsPlayMode())
        ReportError("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh instead.",
                    __LINE__, owner.GetInstanceID());
    // Only a mesh with vertex data is copied. One without is not duplicated: the same object is
    // renamed after the owner and marked as its own below, and a null mesh is replaced by a new
    // one first.
    if (mesh != nullptr && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        auto* copy = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        CopySerialized(*mesh, *copy);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->SetOwnerInstanceID(static_cast<uint32_t>(owner.GetInstanceID()));
        return copy;
    }
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName(owner.GetName());
    mesh->SetOwnerInstanceID(static_cast<uint32_t>(owner.GetInstanceID()));
    mesh->PostLoad(4);
    return mesh;
}
