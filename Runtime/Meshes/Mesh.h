#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Meshes/MeshCollisionData.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>
#include <vector>

class MessageIdentifier;
class VBO;
struct IndexBufferData;
struct VertexBufferData;

// A link in a mesh's list of users: the components that draw or otherwise depend on the mesh and are
// sent its change messages. The node lives inside its user; users are told in the order in which they
// linked in.
using MeshUserNode = IntrusiveListNode<Object>;

// A box as its two corners; a box that contains nothing has its minimum at +infinity and its maximum
// at -infinity.
struct MinMaxBox
{
    Vector3f minimum;
    Vector3f maximum;
    bool IsEmpty() const { return minimum.x > maximum.x || minimum.y > maximum.y || minimum.z > maximum.z; }
};

// The engine's geometry asset: vertex data, a 16-bit index buffer cut into submeshes, local bounds, and
// the skin and blend shapes of a skinned mesh. Reading a mesh from a file checks everything that indexes
// another array; a mesh that fails the check is reported and loses its geometry.
class Mesh : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Mesh)
    // The largest vertex count: indices are 16-bit.
    static constexpr uint32_t kMaxVertexCount = 65535;

    explicit Mesh(MemoryLabel label);
    ~Mesh() override;

    bool ReleaseBeforeDestroy() override;
    void PostLoadThreaded() override;
    void PostLoad(int awakeMode) override;
    bool IsAssetLike() const override { return true; }

    // Which physics shapes to cook while the mesh loads (MeshCollisionData::UsageFlags), and the record
    // of what was cooked.
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    const MeshCollisionData& GetCollisionData() const { return m_CollisionData; }
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Geometry queries.
    const VertexData& GetVertexData() const { return m_VertexData; }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_VertexData.GetChannelMask(); }
    const std::vector<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SubMeshes.size()); }
    const std::vector<uint8_t>& GetIndexBuffer() const { return m_IndexBuffer; }
    uint32_t GetTotalIndexCount() const { return static_cast<uint32_t>(m_IndexBuffer.size() / 2); }
    // The submesh's first index; null when the index buffer is empty or the submesh starts outside it.
    const uint16_t* GetSubMeshIndexPointer(uint32_t submesh) const;
    int GetPrimitiveCount() const;
    const AABB& GetBounds() const { return m_LocalAABB; }
    const std::vector<BoneInfluence>& GetSkin() const { return m_Skin; }
    const std::vector<Matrix4x4f>& GetBindPoses() const { return m_BindPoses; }
    const std::vector<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    std::vector<uint32_t>& GetBoneNameHashesForWriting() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    std::vector<Vector3f> GetVertices() const;
    // Texture-coordinate set 0 or 1; empty when the mesh lacks it (or keeps it in a compact format).
    std::vector<Vector2f> GetUV(int set) const;
    bool IsReadable() const { return m_IsReadable; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint8_t GetStreamCompression() const { return m_StreamCompression; }
    void SetStreamCompression(uint8_t compression) { m_StreamCompression = compression; }
    uint32_t GetSortID() const { return m_SortID; }
    uint32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(uint32_t instanceID) { m_OwnerInstanceID = instanceID; }

    // The skin and blend-shape streams when the mesh has either, else everything interleaved.
    const VertexStreamsLayout& GetStreamsLayout() const;
    // The compact layout that m_StreamCompression selects when the device reads half floats, else floats.
    const VertexChannelsLayout& GetChannelsLayout() const;

    // Re-lays out the vertices unless nothing changes; returns the channels that were added.
    uint32_t ResizeVertices(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                            const VertexChannelsLayout& formats);
    uint32_t SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channels);
    // Defaults for [first, first + count): zero positions, normals, uv0 and tangents, opaque white
    // colours, uv1 copied from uv0 when the mesh has uv0.
    void InitChannelsToDefault(uint32_t first, uint32_t count, uint32_t channels);
    void SetChannelsDirty(uint32_t channels, bool indicesDirty);
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }

    // Bounds of the positions and blend-shape displacements, then of every submesh.
    void RecalculateBoundsInternal();
    void RecalculateSubMeshBounds(uint32_t submesh);
    void RecalculateSubMeshVertexRange(uint32_t submesh);

    // Users: linked by the components themselves, told of changes in link order.
    IntrusiveList<Object>& GetObjectUsers() { return m_ObjectUsers; }
    void NotifyObjectUsers(const MessageIdentifier& message);

    // The render thread's last read of this mesh's CPU data; every change waits for it first.
    void SetRenderFence(uint32_t fence);
    void WaitOnRenderThreadUse();

    // Device buffers. The mesh's own vertex buffer, uploaded lazily: only what changed, and at least
    // the channels asked for (0 asks for positions); channels once uploaded stay in the buffer. Null for
    // a mesh without indices.
    VBO* GetUploadedVBO(uint32_t channels);
    // Fills a buffer the caller owns with all current channels and the indices; false without indices.
    bool CopyToVBO(uint32_t channels, VBO& buffer);
    // The device descriptions of the vertex data (gaining a white colour channel when colour is asked
    // for and missing) and of the indices. They point into the mesh's own storage.
    void GetVertexBufferData(VertexBufferData& data, uint32_t channels);
    void GetIndexBufferData(IndexBufferData& data) const;
    uint32_t GetUploadedChannels() const { return m_UploadedChannels; }
    // Streams and indices are uploaded as dynamic from then on.
    void MarkDynamic() { m_IsDynamic = true; }
    bool IsDynamic() const { return m_IsDynamic; }
    // Copied into the vertex buffer when it is made.
    void SetInternalBuffer(bool internal) { m_InternalBuffer = internal; }

    // Skin.
    int GetMaxBoneIndex();
    // Null without skin or for a count other than 1, 2 or 4.
    const void* GetSkinInfluence(int bones);
    // One box per bind pose: the vertices each bone influences (with a weight above 0), in the bone's
    // bind-pose space, widened by the blend-shape displacements of those vertices. Computed on first
    // use and kept until positions, indices or the skin change.
    const std::vector<MinMaxBox>& GetCachedBonesBounds();

    // Blend-shape channels: the index of the first channel of that name, or -1.
    int GetBlendShapeIndex(const std::string& name) const;
    uint32_t GetBlendShapeChannelCount() const { return static_cast<uint32_t>(m_Shapes.channels.size()); }

    // Editing (script setters and engine builders).
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUV(int set, const float* uvs, uint32_t count);
    void SetColors32(const uint32_t* colors, uint32_t count);
    bool SetTriangles(const void* indices, uint32_t count, uint32_t submesh, int topology, int options);
    // The script entry point: 32-bit indices.
    bool SetTrianglesFromScript(const int32_t* indices, uint32_t count, uint32_t submesh, int topology);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void GetTriangles(std::vector<int32_t>& output, uint32_t submesh) const;
    void GetAllTriangles(std::vector<int32_t>& output) const;
    void RecalculateBounds();
    void SetBounds(const AABB& bounds);
    void Clear(bool keepVertexLayout);
    // This mesh becomes the source transformed by the matrix: positions by the matrix, normals and
    // tangents by its inverse transpose (renormalized); the bounds are copied untransformed.
    void CopyTransformedFrom(const Mesh& source, const Matrix4x4f& matrix);

    // Raw setters for builders and loaders of engine code.
    std::vector<BoneInfluence>& GetSkinForWriting() { return m_Skin; }
    std::vector<Matrix4x4f>& GetBindPosesForWriting() { return m_BindPoses; }
    std::vector<uint8_t>& GetIndexBufferForWriting() { return m_IndexBuffer; }
    std::vector<SubMesh>& GetSubMeshesForWriting() { return m_SubMeshes; }
    BlendShapeData& GetBlendShapeDataForWriting() { return m_Shapes; }
    VertexData& GetVertexDataForWriting() { return m_VertexData; }

    // Gives the mesh an opaque white colour channel when the channels ask for colour and it has none.
    void EnsureColorChannel(uint32_t channels);

private:
    void PrepareAfterLoad();
    void UpdateVBO(uint32_t wanted);
    void DeleteVBO();
    // Null when every stored count and index is consistent; otherwise what is wrong.
    const char* FindInconsistency() const;
    void ClearGeometry();
    void FreeSkinCaches();
    void NotifyBoundsChanged();
    bool SetVertexChannel(int channel, const void* values, uint32_t count, size_t elementSize, const char* name);

    VertexData m_VertexData;
    uint8_t m_MeshCompression = 0;
    uint8_t m_StreamCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_SortID = 0;
    int32_t m_MeshUsageFlags = 0;
    MeshCollisionData m_CollisionData;
    std::vector<uint8_t> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPoses;
    BlendShapeData m_Shapes;
    std::vector<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash = 0;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<int32_t> m_CachedSkin1;
    int m_MaxBoneIndex = -1;
    std::vector<MinMaxBox> m_CachedBonesBounds;
    AABB m_LocalAABB = kEmptyAABB;
    IntrusiveList<Object> m_ObjectUsers;
    uint32_t m_RenderFence = 0;
    bool m_RenderFencePending = false;
    uint32_t m_OwnerInstanceID = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    VBO* m_VBO = nullptr;
    uint32_t m_UploadedChannels = 0;
    bool m_IsDynamic = false;
    bool m_InternalBuffer = false;
};

// The mesh private to a component: the mesh itself when it already belongs to the owner, a copy named
// "<name> Instance" owned by it when the mesh has vertices, else the mesh (or a new empty one) given
// the owner's name and made the owner's.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner);

// The classes of the mesh module (meshes, the renderer base, mesh filters and mesh renderers): the class
// hook of its record (InstallMeshModule).
void RegisterMeshClasses();

// Options of Mesh::SetTriangles.
enum SetTrianglesOptions
{
    kIndices16Bit = 1,
    kIndicesFromScript = 4,
    kIndicesReserveOnly = 8,
    kIndicesWholeMesh = 16,
    kIndicesKeepBounds = 32,
};

// The strip's non-degenerate triangles, every odd one with its first two corners swapped.
void AppendTrianglesFromStrip(const uint16_t* strip, uint32_t count, std::vector<int32_t>& output);
// (a, b, c) and (a, c, d) per quad; a trailing incomplete quad is ignored.
void AppendTrianglesFromQuads(const uint16_t* quads, uint32_t count, std::vector<int32_t>& output);
