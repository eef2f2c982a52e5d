/*
 * Holds a mesh's CPU vertices, indices, skin and blend shapes, and keeps a GPU buffer and several
 * derived caches in step with them. Loading goes through TransferFields, which clears the geometry
 * if a check fails, then PostLoadThreaded for collision cooking, then PostLoad, which uploads and
 * may free the CPU copies. Later edits go through SetChannelsDirty, which sets flags and tells the
 * users; the upload itself waits until GetUploadedVBO is asked for the buffer. Code that resizes
 * vertex memory first waits on the render fence, because the render thread may still be reading
 * it.
 */
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Meshes/SkinningJob.h"

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Constant-initialised, so it can be used during static initialisation. Its users here test Get()
// for null, so meshes load and change without cooking installed.
constinit InstallSlot<IMeshCollisionCooking> gMeshCollisionCooking;

namespace
{
    // Sort IDs: small integers handed to loaded meshes, returned when they are released.
    IndexFreeList& SortIDs()
    {
        // Built on first use, so it does not depend on the order in which static objects of
        // different source files are initialised.
        static IndexFreeList list;
        return list;
    }

    Vector3f Minimum(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
    Vector3f Maximum(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

    // Starts as an inside-out infinite box, so the first point sets both corners. Points (0,0,0)
    // and (2,4,6) give centre (1,2,3) and half-size (1,2,3). With no points Get returns
    // kEmptyAABB, as infinity plus minus infinity would make the centre NaN.
    struct BoundsAccumulator
    {
        Vector3f minimum = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::infinity());
        Vector3f maximum = Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity());
        bool empty = true;

        void Add(const Vector3f& p)
        {
            minimum = Minimum(minimum, p);
            maximum = Maximum(maximum, p);
            empty = false;
        }
        AABB Get() const { return empty ? kEmptyAABB : AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f); }
    };

    // Incomplete primitives at the end are dropped by the integer division: 8 triangle indices
    // give 2. A strip of 5 indices gives 3 triangles, and the checks on n keep short strips from
    // wrapping below zero. Unknown topologies count as 0.
    int PrimitiveCount(int topology, uint32_t n)
    {
        switch (topology)
        {
            case kPrimitiveTriangles: return static_cast<int>(n / 3);
            case kPrimitiveTriangleStrip: return n >= 2 ? static_cast<int>(n - 2) : 0;
            // A quad counts as two triangles, and dividing first drops a partial quad: 9 indices
            // give 9 / 4 * 2 = 4.
            case kPrimitiveQuads: return static_cast<int>(n / 4 * 2);
            case kPrimitiveLines: return static_cast<int>(n / 2);
            case kPrimitiveLineStrip: return n >= 1 ? static_cast<int>(n - 1) : 0;
            case kPrimitivePoints: return static_cast<int>(n);
            default: return 0;
        }
    }

    // The format must take two strings, the mesh's name first and the detail second.
    void ReportMeshError(const Mesh& mesh, const char* format, const char* detail)
    {
        ReportError(FormatToString(format, mesh.GetName(), detail).c_str(), __LINE__, mesh.GetInstanceID());
    }
}

// ---------------------------------------------------------------------------------------------------

Mesh::Mesh(MemoryLabel label) : NamedObject(label), m_SubMeshes(1) {}

// The qualified call runs this class's release without virtual dispatch. It has to come before the
// user list is cleared, since it sends kDidDeleteMesh through that list.
Mesh::~Mesh()
{
    Mesh::ReleaseBeforeDestroy();
    // Users are detached without being told.
    m_ObjectUsers.Clear();
}

void Mesh::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterMeshClasses()
{
    Mesh::AddToClassRegistry();
    Font::AddToClassRegistry();
    TextMesh::AddToClassRegistry();
    RegisterMeshRendererClasses();
    // The device's CPU skinning and static batching run the mesh code's vertex transforms.
    InstallMeshDeviceHooks();
}

void Mesh::RegisterClass()
{
    RegisterClassAfterBase<Mesh, NamedObject>(&ProduceObjectOfClass<Mesh>, false);
}

// Also run by the destructor, so it has to cope with a mesh that is already released: DeleteVBO
// returns on a null buffer, and the sort ID is zeroed so that it is not handed back twice.
bool Mesh::ReleaseBeforeDestroy()
{
    // The wait comes first because the render thread may still read the mesh. Users are then told
    // while the buffer and collision data are still there.
    WaitOnRenderThreadUse();
    NotifyObjectUsers(kDidDeleteMesh);
    if (IMeshCollisionCooking* cooking = gMeshCollisionCooking.Get())
        cooking->MeshDestroyed(*this, m_CollisionData);
    DeleteVBO();
    if (m_SortID != 0)
        SortIDs().Release(m_SortID);
    m_SortID = 0;
    return true;
}

// Cooks collision data ahead of PostLoad, whose FinishLoad call picks up the result. Meshes with
// neither cooking flag set skip the work.
void Mesh::PostLoadThreaded()
{
    if ((m_MeshUsageFlags & (MeshCollisionData::kCookConvex | MeshCollisionData::kCookTriangles)) == 0)
        return;
    if (IMeshCollisionCooking* cooking = gMeshCollisionCooking.Get())
        cooking->CookThreaded(*this, m_CollisionData);
}

void Mesh::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    // The shapes come from the streams cooked while loading, not from the CPU copy the upload may free.
    if (IMeshCollisionCooking* cooking = gMeshCollisionCooking.Get())
        cooking->FinishLoad(*this, m_CollisionData, awakeMode);
    PrepareAfterLoad();
    // 0 stands for no ID, so a mesh that goes through PostLoad again keeps the one it has.
    if (m_SortID == 0)
        m_SortID = SortIDs().Allocate();
}

// Brings freshly loaded data into the layout this device needs, uploads it, and frees CPU copies
// the mesh need not keep. The skin caches go first, since they may describe the data held before
// loading.
void Mesh::PrepareAfterLoad()
{
    FreeSkinCaches();
    // Count and channels stay as loaded, but the call still converts the data when its stored
    // streams or formats differ from the layouts chosen for this mesh and device.
    SetVertexCountAndChannels(m_VertexData.GetVertexCount(), m_VertexData.GetChannelMask());
    // A skinned mesh is uploaded by its renderer.
    if (!m_Skin.empty() || !IsGfxDevicePresent())
        return;
    if (m_IsReadable)
    {
        UpdateVBO(m_VertexData.GetChannelMask());
        return;
    }
    // Colour is requested up front when the vertices are about to be freed: EnsureColorChannel
    // cannot add it once the data pointer is null.
    UpdateVBO(m_VertexData.GetChannelMask() | (m_KeepVertices ? 0u : 1u << kChannelColor));
    // An unreadable mesh keeps only what its buffer still reads from.
    if (!m_KeepVertices && m_VBO != nullptr && !m_VBO->DrawsVerticesFromClientMemory())
    {
        m_VertexData.Deallocate();
        m_VBO->ReleaseCPUCopy();
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    if (!m_KeepIndices && m_VBO != nullptr && !m_VBO->DrawsIndicesFromClientMemory())
        std::vector<uint8_t>().swap(m_IndexBuffer);
}

// Zeroing the channel mask makes the next GetUploadedVBO see its channels as missing and upload
// the vertices again.
void Mesh::DeleteVBO()
{
    if (m_VBO == nullptr)
        return;
    GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
    m_UploadedChannels = 0;
}

// Returns the buffer after uploading whatever is missing or dirty. The result is null when the
// mesh has no indices, because UpdateVBO then deletes the buffer.
VBO* Mesh::GetUploadedVBO(uint32_t channels)
{
    // The CPU copies may be gone: the buffer is all there is.
    if (!m_IsReadable && !m_KeepVertices && m_VBO != nullptr)
        return m_VBO;
    // A dynamic vertex buffer can lose its contents, so the vertices are marked dirty to be filled
    // again from the CPU copy.
    if (m_IsDynamic && m_VBO != nullptr && m_VBO->HasLostVertexBuffer())
        m_VerticesDirty = true;
    // A request for no channels is treated as one for positions.
    const uint32_t wanted = channels != 0 ? channels : 1u << kChannelVertex;
    if ((wanted & ~m_UploadedChannels) != 0 || m_VerticesDirty || m_IndicesDirty)
        UpdateVBO(wanted);
    return m_VBO;
}

void Mesh::UpdateVBO(uint32_t wanted)
{
    // Without indices there is nothing to draw. The dirty flags stay set on this path, so the
    // upload still happens once indices arrive.
    if (m_IndexBuffer.empty())
    {
        DeleteVBO();
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (m_VBO == nullptr)
    {
        m_VBO = device.CreateVBO();
        m_VBO->SetInternalBuffer(m_InternalBuffer);
    }
    // Channels uploaded earlier are kept, so users with different needs do not force an upload in
    // turn. With 0b0101 uploaded and 0b0010 wanted, the new set is 0b0111, and a later request for
    // either finds its channels present.
    const uint32_t all = wanted | m_UploadedChannels;
    if (m_VerticesDirty || all != m_UploadedChannels)
    {
        if (m_IsDynamic)
            m_VBO->SetStreamMode(0, kStreamModeDynamic);
        VertexBufferData data;
        GetVertexBufferData(data, all);
        m_VBO->SetVertexData(data);
    }
    if (m_IndicesDirty)
    {
        if (m_IsDynamic)
            m_VBO->SetIndexDataDynamic(true);
        IndexBufferData data;
        GetIndexBufferData(data);
        m_VBO->SetIndexData(data);
    }
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    // Records what was asked for, even channels the mesh does not have; otherwise a request for an
    // absent channel would upload again at each call.
    m_UploadedChannels = all;
}

// Fills a buffer owned by someone else and leaves this mesh's own buffer, dirty flags and uploaded
// mask alone. Without indices the target is left untouched.
bool Mesh::CopyToVBO(uint32_t channels, VBO& buffer)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData vertices;
    GetVertexBufferData(vertices, channels);
    buffer.SetVertexData(vertices);
    IndexBufferData indices;
    GetIndexBufferData(indices);
    buffer.SetIndexData(indices);
    return true;
}

// Gives a mesh without colours a white colour channel when one is requested. Adding it resizes the
// vertex data, so pointers into that data taken earlier are no longer valid.
void Mesh::EnsureColorChannel(uint32_t channels)
{
    if (m_VertexData.GetDataPtr() == nullptr || (channels & (1u << kChannelColor)) == 0 ||
        m_VertexData.HasChannel(kChannelColor))
        return;
    const uint32_t added = SetVertexCountAndChannels(GetVertexCount(), m_VertexData.GetChannelMask() | 1u << kChannelColor);
    if ((added & (1u << kChannelColor)) != 0)
        InitChannelsToDefault(0, GetVertexCount(), 1u << kChannelColor);
}

// Describes the vertices by pointers into m_VertexData rather than a copy, so the description
// holds until the vertex data is next resized or freed.
void Mesh::GetVertexBufferData(VertexBufferData& data, uint32_t channels)
{
    // Must run before anything is read below, since adding the channel changes the layout and the
    // data pointer.
    EnsureColorChannel(channels);
    for (int i = 0; i < kShaderChannelCount; ++i)
        data.channels[i] = m_VertexData.GetChannel(i);
    for (int i = 0; i < kMaxVertexStreams; ++i)
        data.streams[i] = m_VertexData.GetStream(i);
    // A missing second texture set reads the first one's data.
    if (!data.channels[kChannelTexCoord1].IsValid() && data.channels[kChannelTexCoord0].IsValid())
    {
        data.channels[kChannelTexCoord1] = data.channels[kChannelTexCoord0];
        // The bit is set in the description alone; m_VertexData still has no second texture set.
        data.streams[data.channels[kChannelTexCoord0].stream].channelMask |= 1u << kChannelTexCoord1;
    }
    data.data = m_VertexData.GetDataPtr();
    data.dataSize = m_VertexData.GetDataPtr() != nullptr ? m_VertexData.GetDataSize() : 0;
    data.vertexCount = m_VertexData.GetVertexCount();
}

void Mesh::GetIndexBufferData(IndexBufferData& data) const
{
    data.indices = m_IndexBuffer.empty() ? nullptr : reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
    data.count = static_cast<uint32_t>(m_IndexBuffer.size() / 2);
    data.topologyMask = 0;
    for (const SubMesh& submesh : m_SubMeshes)
    {
        // The mask has one bit per topology: submeshes with topologies 0 and 2 give 0b101. The
        // range check keeps the shift defined, as shifting a 32-bit value by 32 or more is not.
        if (submesh.topology >= 0 && submesh.topology < 32)
            data.topologyMask |= 1u << submesh.topology;
    }
}

// The answer depends on the skin and shapes held at the moment, so after either is added or
// removed the vertices change layout at the next SetVertexCountAndChannels.
const VertexStreamsLayout& Mesh::GetStreamsLayout() const
{
    return !m_Skin.empty() || !m_Shapes.channels.empty() ? kSkinStreamsLayout : kDefaultStreamsLayout;
}

// The compressed layouts need the half-float vertex format; a device without it gets the default
// layout whatever the mesh's setting. Settings other than 1 and 2 also mean the default.
const VertexChannelsLayout& Mesh::GetChannelsLayout() const
{
    if (!gGraphicsCaps.hasHalfVertexFormat)
        return kChannelsLayoutDefault;
    if (m_StreamCompression == 1)
        return kChannelsLayoutCompressed;
    if (m_StreamCompression == 2)
        return kChannelsLayoutCompressedBytes;
    return kChannelsLayoutDefault;
}

// The submesh number is not checked and must be in range. A non-null result promises a start
// inside the buffer, not that indexCount indices follow, so callers clip the count themselves.
const uint16_t* Mesh::GetSubMeshIndexPointer(uint32_t submesh) const
{
    const uint32_t firstByte = m_SubMeshes[submesh].firstByte;
    if (m_IndexBuffer.empty() || firstByte >= m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + firstByte);
}

int Mesh::GetPrimitiveCount() const
{
    int count = 0;
    for (const SubMesh& submesh : m_SubMeshes)
        count += PrimitiveCount(submesh.topology, submesh.indexCount);
    return count;
}

namespace
{
    // A channel's values, when it is stored as floats; empty otherwise.
    template<class T>
    std::vector<T> CopyFloatChannel(const VertexData& data, int channel)
    {
        std::vector<T> values;
        StrideIterator<T> source = data.MakeStrideIterator<T>(channel);
        if (source.IsNull() || data.GetChannel(channel).format != kChannelFormatFloat)
            return values;
        values.resize(data.GetVertexCount());
        for (T& value : values)
        {
            value = *source;
            ++source;
        }
        return values;
    }
}

std::vector<Vector3f> Mesh::GetVertices() const
{
    return CopyFloatChannel<Vector3f>(m_VertexData, kChannelVertex);
}

std::vector<Vector2f> Mesh::GetUV(int set) const
{
    if (set != 0 && set != 1)
        return {};
    return CopyFloatChannel<Vector2f>(m_VertexData, set == 0 ? kChannelTexCoord0 : kChannelTexCoord1);
}

// Returns the channels that were newly added, whose contents the caller should fill: going from
// 0b0011 to 0b0111 returns 0b0100. Returns 0 when nothing changed.
uint32_t Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                              const VertexChannelsLayout& formats)
{
    const uint32_t oldChannels = m_VertexData.GetChannelMask();
    if (vertexCount == m_VertexData.GetVertexCount() && channels == oldChannels && IsStreamsLayoutCompatible(m_VertexData, streams) &&
        IsChannelsLayoutEqual(m_VertexData.GetChannels(), formats))
        return 0;
    // The resize may move the memory, so the render thread has to be finished with the old block.
    WaitOnRenderThreadUse();
    m_VertexData.Resize(vertexCount, channels, streams, formats);
    // The skin must keep one entry per vertex, which FindInconsistency also demands.
    if (!m_Skin.empty())
        m_Skin.resize(vertexCount);
    return m_VertexData.GetChannelMask() & ~oldChannels;
}

uint32_t Mesh::SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channels)
{
    return ResizeVertices(vertexCount, channels, GetStreamsLayout(), GetChannelsLayout());
}

// Writes 0xFF bytes for colours, a copy of the first texture set for the second where the formats
// match, and zeros for the rest. Requested channels the mesh lacks are skipped.
void Mesh::InitChannelsToDefault(uint32_t first, uint32_t count, uint32_t channels)
{
    // Clips the range to the mesh: first 90 and count 20 on 100 vertices end at 100.
    const uint32_t end = std::min(first + count, GetVertexCount());
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channels & (1u << channel)) == 0 || !m_VertexData.HasChannel(channel) ||
            m_VertexData.GetDataPtr() == nullptr)
            continue;
        const ChannelInfo& info = m_VertexData.GetChannel(channel);
        const size_t bytes = static_cast<size_t>(VertexFormatTableLookup(info.format)) * info.dimension;
        StrideIterator<uint8_t> element = m_VertexData.MakeStrideIterator<uint8_t>(channel);
        // The values are copied as raw bytes, which makes sense only between equal formats;
        // otherwise the second set is zeroed.
        const bool uv1FromUV0 = channel == kChannelTexCoord1 && m_VertexData.HasChannel(kChannelTexCoord0) &&
                                IsChannelsLayoutEqual(m_VertexData.GetChannels(), m_VertexData.GetChannelFormats()) &&
                                m_VertexData.GetChannel(kChannelTexCoord0).format == info.format;
        StrideIterator<uint8_t> uv0 = m_VertexData.MakeStrideIterator<uint8_t>(kChannelTexCoord0);
        for (uint32_t v = first; v < end; ++v)
        {
            uint8_t* target = &element[v];
            if (channel == kChannelColor)
                std::memset(target, 0xFF, bytes);
            else if (uv1FromUV0)
                std::memcpy(target, &uv0[v], bytes);
            else
                std::memset(target, 0, bytes);
        }
    }
}

// Call after editing the data. The flags are ORed so that an earlier edit still waiting for upload
// is not forgotten. New positions or indices also outdate the collision data and bone boxes, while
// a change of texture coordinates alone leaves both valid.
void Mesh::SetChannelsDirty(uint32_t channels, bool indicesDirty)
{
    m_VerticesDirty |= channels != 0;
    m_IndicesDirty |= indicesDirty;
    if ((channels & (1u << kChannelVertex)) != 0 || indicesDirty)
    {
        if (IMeshCollisionCooking* cooking = gMeshCollisionCooking.Get())
            cooking->MeshChanged(*this, m_CollisionData);
        m_CachedBonesBounds.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetPointer(message.parameterType, this);
    // A handler may unlink its own node.
    m_ObjectUsers.ForEach([&](Object& user) { SendMessageToObject(user, message, data); });
}

// Only the latest fence is remembered; WaitOnRenderThreadUse waits for it once and then clears the
// pending flag.
void Mesh::SetRenderFence(uint32_t fence)
{
    m_RenderFence = fence;
    m_RenderFencePending = true;
}

void Mesh::WaitOnRenderThreadUse()
{
    if (!m_RenderFencePending)
        return;
    // With no device there is nothing to wait for, but the flag is still cleared.
    if (IsGfxDevicePresent())
        GetGfxDevice().WaitOnCPUFence(m_RenderFence);
    m_RenderFencePending = false;
}

// Covers the base positions plus each blend-shape offset applied alone at full strength: a vertex
// at x = 1 with an offset of 2 also adds x = 3. The submesh boxes use base positions only.
void Mesh::RecalculateBoundsInternal()
{
    BoundsAccumulator bounds;
    const std::vector<Vector3f> positions = GetVertices();
    for (const Vector3f& p : positions)
        bounds.Add(p);
    for (const BlendShapeVertex& vertex : m_Shapes.vertices)
    {
        if (vertex.index < positions.size())
            bounds.Add(positions[vertex.index] + vertex.vertex);
    }
    m_LocalAABB = bounds.Get();
    for (uint32_t i = 0; i < m_SubMeshes.size(); ++i)
        RecalculateSubMeshBounds(i);
}

void Mesh::RecalculateSubMeshBounds(uint32_t submesh)
{
    BoundsAccumulator bounds;
    const std::vector<Vector3f> positions = GetVertices();
    const uint16_t* indices = GetSubMeshIndexPointer(submesh);
    // Clips the count to the buffer: 12 bytes with firstByte 6 leave 3 indices even if the submesh
    // claims 6. The subtraction cannot wrap, because a non-null pointer means firstByte is below
    // the size.
    const uint32_t count = indices != nullptr ? std::min<uint32_t>(m_SubMeshes[submesh].indexCount,
                                                                   (m_IndexBuffer.size() - m_SubMeshes[submesh].firstByte) / 2)
                                              : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] < positions.size())
            bounds.Add(positions[indices[i]]);
    }
    m_SubMeshes[submesh].localAABB = bounds.Get();
}

// Finds the span of vertices the submesh touches: indices 7, 3, 5 give firstVertex 3 and
// vertexCount 5, including vertices 4 and 6 that are not used.
void Mesh::RecalculateSubMeshVertexRange(uint32_t submesh)
{
    SubMesh& record = m_SubMeshes[submesh];
    const uint16_t* indices = GetSubMeshIndexPointer(submesh);
    const uint32_t count = indices != nullptr ? std::min<uint32_t>(record.indexCount, (m_IndexBuffer.size() - record.firstByte) / 2) : 0;
    // An empty range has no smallest element to dereference, so it is handled before the search.
    if (count == 0)
    {
        record.firstVertex = record.vertexCount = 0;
        return;
    }
    const auto [smallest, largest] = std::minmax_element(indices, indices + count);
    record.firstVertex = *smallest;
    record.vertexCount = static_cast<uint32_t>(*largest) - *smallest + 1;
}

// Empty arrays and -1 mean "not built yet", so the next getter rebuilds from the current data.
// Call it whenever the skin is replaced, or the getters go on returning the old values.
void Mesh::FreeSkinCaches()
{
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_MaxBoneIndex = -1;
    m_CachedBonesBounds.clear();
}

// Returns one box per bind pose, in that bone's own space, around the vertices the bone
// influences. The reference points at the cache, which SetChannelsDirty and FreeSkinCaches clear.
const std::vector<MinMaxBox>& Mesh::GetCachedBonesBounds()
{
    // Matching sizes are the test for a valid cache, so changing bind poses without changing their
    // number needs an explicit clear.
    if (m_CachedBonesBounds.size() == m_BindPoses.size())
        return m_CachedBonesBounds;
    const float infinity = std::numeric_limits<float>::infinity();
    // A bone that influences no vertex keeps this inverted box, with minimum above maximum, and
    // readers have to expect it.
    const MinMaxBox empty{Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity)};
    m_CachedBonesBounds.assign(m_BindPoses.size(), empty);
    const StrideIterator<Vector3f> positions = m_VertexData.MakeStrideIterator<Vector3f>(kChannelVertex);
    const bool floatPositions = !positions.IsNull() && m_VertexData.GetChannel(kChannelVertex).format == kChannelFormatFloat;
    // Positions not stored as floats cannot be read through this iterator; the count is then 0 and
    // the boxes stay inverted.
    const size_t vertexCount = floatPositions ? std::min<size_t>(GetVertexCount(), m_Skin.size()) : 0;
    // With blend shapes every vertex stands for the box of its positions over all shapes. The two
    // arrays are temporaries (on the thread's temporary stack).
    const bool twoPoints = !m_Shapes.vertices.empty() && vertexCount > 0;
    std::vector<Vector3f, StlLabelAllocator<Vector3f, kMemTempAlloc>> low, high;
    if (twoPoints)
    {
        low.resize(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
            low[v] = positions[v];
        // Both corners start at the base position and are widened by each offset: base x = 1 with
        // offsets 2 and -3 ends with low -2 and high 3.
        high = low;
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
        {
            if (shape.index >= vertexCount)
                continue;
            const Vector3f moved = positions[shape.index] + shape.vertex;
            Vector3f& a = low[shape.index];
            Vector3f& b = high[shape.index];
            a = Vector3f(std::min(a.x, moved.x), std::min(a.y, moved.y), std::min(a.z, moved.z));
            b = Vector3f(std::max(b.x, moved.x), std::max(b.y, moved.y), std::max(b.z, moved.z));
        }
    }
    auto grow = [](MinMaxBox& box, const Vector3f& p) {
        box.minimum = Vector3f(std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z));
        box.maximum = Vector3f(std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z));
    };
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const BoneInfluence& influence = m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            const int32_t bone = influence.boneIndex[k];
            // Influences of bones the mesh has no bind pose for are left out.
            if (influence.weight[k] <= 0.0f || bone < 0 || static_cast<size_t>(bone) >= m_BindPoses.size())
                continue;
            const Matrix4x4f& pose = m_BindPoses[static_cast<size_t>(bone)];
            MinMaxBox& box = m_CachedBonesBounds[static_cast<size_t>(bone)];
            grow(box, pose.MultiplyPoint3(twoPoints ? low[v] : positions[v]));
            if (twoPoints)
                grow(box, pose.MultiplyPoint3(high[v]));
        }
    }
    return m_CachedBonesBounds;
}

// Exact comparison; among equal names the first channel wins, and -1 means not found.
int Mesh::GetBlendShapeIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_Shapes.channels.size(); ++i)
        if (m_Shapes.channels[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Counts all four slots whatever their weight. The search starts at 0, so a mesh without a skin
// gives 0, and -1 remains free to mean "not computed".
int Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex == -1)
    {
        int largest = 0;
        for (const BoneInfluence& influence : m_Skin)
            largest = std::max({largest, influence.boneIndex[0], influence.boneIndex[1], influence.boneIndex[2], influence.boneIndex[3]});
        m_MaxBoneIndex = largest;
    }
    return m_MaxBoneIndex;
}

// The element type depends on the argument: full influences for 4, two weights and two indices for
// 2, a bare bone index for 1. Other counts and an unskinned mesh give null. The pointer belongs to
// the mesh and is valid until the skin or its caches change.
const void* Mesh::GetSkinInfluence(int bones)
{
    if (m_Skin.empty())
        return nullptr;
    if (bones == 4)
        return m_Skin.data();
    if (bones == 2)
    {
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
            {
                const BoneInfluence& source = m_Skin[v];
                // Dropping the last two influences leaves a sum below 1, so the rest are scaled
                // back up: weights 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375.
                const float sum = source.weight[0] + source.weight[1];
                // A vertex whose first two weights are both 0 follows its first bone alone.
                const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
                m_CachedSkin2[v] = {{sum > 0.0f ? source.weight[0] * scale : 1.0f, source.weight[1] * scale},
                                    {source.boneIndex[0], source.boneIndex[1]}};
            }
        }
        return m_CachedSkin2.data();
    }
    if (bones == 1)
    {
        if (m_CachedSkin1.empty())
        {
            m_CachedSkin1.resize(m_Skin.size());
            // Takes slot 0 without comparing weights, so the order of the influences decides which
            // bone the vertex follows.
            for (size_t v = 0; v < m_Skin.size(); ++v)
                m_CachedSkin1[v] = m_Skin[v].boneIndex[0];
        }
        return m_CachedSkin1.data();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Loaded data checks

const char* Mesh::FindInconsistency() const
{
    // Returns a text for the first problem found, or null. The layout is checked first because the
    // checks below depend on the vertex count.
    if (const char* layoutError = m_VertexData.FindLayoutError())
        return layoutError;
    const uint32_t vertexCount = m_VertexData.GetVertexCount();
    if (vertexCount > kMaxVertexCount + 1u)
        return "more vertices than 16-bit indices can reach";
    if (m_IndexBuffer.size() % 2 != 0)
        return "the index buffer holds an odd number of bytes";
    for (const SubMesh& submesh : m_SubMeshes)
    {
        // The 2ull makes the sum 64 bits wide. In 32 bits an indexCount of 0x80000000 would double
        // to 0 and pass.
        if (submesh.firstByte % 2 != 0 || submesh.firstByte + 2ull * submesh.indexCount > m_IndexBuffer.size())
            return "a submesh reaches beyond the index buffer";
    }
    // Covers the whole buffer, including indices no submesh refers to. Each is put together low
    // byte first: 0x34, 0x12 is 0x1234.
    for (size_t i = 0; i + 1 < m_IndexBuffer.size(); i += 2)
    {
        const uint32_t index = m_IndexBuffer[i] | (m_IndexBuffer[i + 1] << 8);
        if (index >= vertexCount)
            return "an index is not below the vertex count";
    }
    if (!m_Skin.empty() && m_Skin.size() != vertexCount)
        return "the skin does not have one entry per vertex";
    for (const BoneInfluence& influence : m_Skin)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Unused slots may name bone 0 whether or not there are bind poses.
            const bool used = influence.weight[k] != 0.0f || influence.boneIndex[k] != 0;
            // A nonzero bone in a slot of weight 0 is checked too, since GetMaxBoneIndex counts
            // such slots.
            if (used && (influence.boneIndex[k] < 0 || static_cast<size_t>(influence.boneIndex[k]) >= m_BindPoses.size()))
                return "a bone index is beyond the bind poses";
        }
    }
    for (const BlendShapeVertex& vertex : m_Shapes.vertices)
    {
        if (vertex.index >= vertexCount)
            return "a blend-shape vertex is beyond the vertices";
    }
    for (const MeshBlendShape& shape : m_Shapes.shapes)
    {
        if (static_cast<uint64_t>(shape.firstVertex) + shape.vertexCount > m_Shapes.vertices.size())
            return "a blend shape reaches beyond the blend-shape vertices";
    }
    for (const MeshBlendShapeChannel& channel : m_Shapes.channels)
    {
        // Negative values are refused before the casts: -1 would become the largest 64-bit number,
        // and adding a frameCount of 1 would wrap to 0 and pass.
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            static_cast<uint64_t>(channel.frameIndex) + static_cast<uint64_t>(channel.frameCount) > m_Shapes.shapes.size())
            return "a blend-shape channel reaches beyond the blend shapes";
    }
    if (m_Shapes.fullWeights.size() != m_Shapes.shapes.size())
        return "the blend shapes do not have one full weight each";
    return nullptr;
}

void Mesh::ClearGeometry()
{
    // The old vertex memory is freed when this local goes out of scope. One default submesh
    // remains, as in a newly constructed mesh; bind poses, bone name hashes and bounds are not
    // touched.
    VertexData empty;
    m_VertexData.Swap(empty);
    m_IndexBuffer.clear();
    m_SubMeshes.assign(1, SubMesh());
    m_Skin.clear();
    m_Shapes.Clear();
    FreeSkinCaches();
}

// ---------------------------------------------------------------------------------------------------
// Serialization

IMPLEMENT_OBJECT_TRANSFER(Mesh)

template<class TransferFunction>
void Mesh::TransferFields(TransferFunction& transfer)
{
    // The same calls both read and write, so their order and names define the stored format for
    // both directions.
    NamedObject::TransferFields(transfer);
    transfer.SetVersion(8);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", 1);
    transfer.Transfer(m_Shapes, "m_Shapes", 1);
    transfer.Transfer(m_BindPoses, "m_BindPose", 1);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", 1);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", 1);

    // A level outside 1-3 has no bit widths: such a mesh is written raw, with level 0.
    uint8_t compression = m_MeshCompression;
    if constexpr (TransferFunction::IsWriting())
    {
        if (compression > 3)
            compression = 0;
    }
    transfer.Transfer(compression, "m_MeshCompression", 1);
    // The member changes only when reading: a mesh with level 5 is written as 0 but keeps 5 in
    // memory.
    if constexpr (TransferFunction::IsReading())
        m_MeshCompression = compression;
    transfer.Transfer(m_StreamCompression, "m_StreamCompression", 1);
    transfer.Transfer(m_IsReadable, "m_IsReadable", 1);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", 1);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", 1);
    transfer.Align();

    // Cloning, type trees and remapping work on the plain fields whatever the compression level.
    const bool raw = compression == 0 || transfer.IsCloning() || TransferFunction::IsTypeTree() || TransferFunction::IsRemapping();
    if (raw)
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", 1);
        transfer.Transfer(m_Skin, "m_Skin", 1);
        transfer.Transfer(m_VertexData, "m_VertexData", 1);
    }
    else
    {
        std::vector<uint8_t> indices;
        std::vector<BoneInfluence> skin;
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", 1);
        transfer.Transfer(skin, "m_Skin", 1);
        transfer.Transfer(vertices, "m_VertexData", 1);
    }
    transfer.Align();

    // Transferred for raw meshes as well, where it stays empty.
    CompressedMesh compressed;
    if constexpr (TransferFunction::IsWriting())
    {
        if (!raw)
            compressed.Compress(*this, compression);
    }
    transfer.Transfer(compressed, "m_CompressedMesh", 1);
    SerializedBounds bounds{m_LocalAABB};
    transfer.Transfer(bounds, "m_LocalAABB", 1);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1);

    if constexpr (TransferFunction::IsReading())
    {
        const char* problem = nullptr;
        if (!raw)
        {
            // A level read from data can be any byte, so it is refused here before Decompress has
            // to deal with it.
            if (m_MeshCompression > 3)
                problem = "its compression level is outside 1-3";
            else
                problem = compressed.Decompress(*this);
        }
        // Decompressed geometry passes the same checks as raw geometry, because later code indexes
        // these arrays without checking.
        if (problem == nullptr)
            problem = FindInconsistency();
        if (problem != nullptr)
        {
            ReportMeshError(*this, "Mesh '%s' is corrupt (%s); its geometry is cleared.", problem);
            // The object stays usable as an empty mesh: with no indices, UpdateVBO creates no
            // buffer for it.
            ClearGeometry();
        }
    }
}
