/*
 * Holds the current and the real graphics device and implements the parts of a device that need no
 * back end. CPU skinning, static batching and dynamic batching run as begin, add and end calls
 * that share one record per kind inside the device, so two batches of the same kind cannot
 * overlap. The add calls check and gather the data; the end call draws the batch or, for skinning,
 * waits for the jobs and unmaps the buffers. The rest keeps frame state, statistics, ids, the
 * buffer list and built-in light and projection values, and runs plug-in events.
 */
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/RenderingPlugins.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <cassert>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace
{
// Ids are handed out by incrementing first, so they begin at 1 and 0 stays free to mean no
// texture, as GetNativeTextureID returns it.
std::atomic<uint32_t> gTextureIDCounter{0};
std::atomic<uint32_t> gBufferIDCounter{0};

// Native texture -> texture id, shared by every device; used from the device's thread only.
std::unordered_map<intptr_t, TextureID>& NativeTextureIDs()
{
    static std::unordered_map<intptr_t, TextureID> map;
    return map;
}

// A regular dodecahedron whose faces touch the unit sphere: vertex directions in four rings of five,
// to be scaled by kDodecahedronVertexRadius.
const float kDodecahedronVertexRadius = 1.258408f;
// The directions have unit length, for instance 0.607² + 0.795² is about 1. A vertex lies further
// out than the centre of a face, which is why the radius is greater than 1.
const float kDodecahedronVertices[20][3] = {
    {0.607f, 0.0f, 0.795f},   {0.188f, 0.577f, 0.795f},   {-0.491f, 0.357f, 0.795f},  {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f}, {0.982f, 0.0f, 0.188f},     {0.304f, 0.934f, 0.188f},   {-0.795f, 0.577f, 0.188f},
    {-0.795f, -0.577f, 0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, 0.577f, -0.188f},  {-0.304f, 0.934f, -0.188f},
    {-0.982f, 0.0f, -0.188f}, {-0.304f, -0.934f, -0.188f}, {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},  {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
// The twelve pentagons, counter-clockwise seen from outside.
const int kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},     {0, 4, 9, 14, 5},     {0, 5, 10, 6, 1},     {1, 6, 11, 7, 2},
    {2, 7, 12, 8, 3},    {3, 8, 13, 9, 4},     {5, 14, 19, 15, 10},  {6, 10, 15, 16, 11},
    {7, 11, 16, 17, 12}, {8, 12, 17, 18, 13},  {9, 13, 18, 19, 14},  {15, 19, 18, 17, 16},
};

// Each box face as four corners (bit 0 x, bit 1 y, bit 2 z set = plus side), counter-clockwise seen
// from outside.
const int kBoxFaces[6][4] = {
    {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
};
} // namespace

namespace
{
// The engine's rendering plug-in list, standing in while nothing else is installed.
class RenderingPluginListEvents final : public NativePluginRenderEvents
{
public:
    int GetCallbackCount() const override { return static_cast<int>(GetRenderingPlugins().size()); }
    RenderEventCallback GetCallback(int index) const override
    {
        return GetRenderingPlugins()[static_cast<size_t>(index)].renderEvent;
    }
};
RenderingPluginListEvents gRenderingPluginListEvents;
} // namespace

namespace
{
// The current device. Only the functions below reach it; everything else asks GetGfxDevice.
constinit InstallSlot<GfxDevice> gGfxDevice;
} // namespace
// constinit has these slots set up before constructors of static objects run, so code running that
// early can already use them.
constinit InstallSlot<GfxDevice> gRealGfxDevice;
constinit InstallSlot<NativePluginRenderEvents> gNativePluginRenderEvents{&gRenderingPluginListEvents};
constinit InstallSlot<BatchVertexTransform> gBatchVertexTransform;

namespace
{
void ReportNoRecording() { ReportError("GfxDevice does not support recording", __LINE__); }
} // namespace

// For callers that know a device is installed; without one the assertion fires in builds that keep
// assertions. Use GetUncheckedGfxDevice or IsGfxDevicePresent where there may be none.
GfxDevice& GetGfxDevice()
{
    GfxDevice* device = gGfxDevice.Get();
    assert(device != nullptr);
    return *device;
}

GfxDevice* GetUncheckedGfxDevice()
{
    return gGfxDevice.Get();
}

bool IsGfxDevicePresent() { return gGfxDevice.Get() != nullptr; }

namespace
{
// What the player loop asks of the current device; without one, the answers of a valid device.
bool IsCurrentDeviceValid()
{
    return !IsGfxDevicePresent() || GetGfxDevice().IsValidState();
}

bool RestoreCurrentDevice()
{
    return !IsGfxDevicePresent() || GetGfxDevice().HandleInvalidState();
}

bool CanCurrentDeviceBeginFrame()
{
    return !IsGfxDevicePresent() || GetGfxDevice().IsFrameReady();
}

void ResetCurrentDeviceFrameStats()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().ResetFrameStats();
}

// The hooks look up the current device at the time of the call, so they stay right when the device
// is replaced or removed later. Installing them again merely stores the same functions.
void InstallDeviceFrameHooks()
{
    gPlayerLoopHooks.IsDeviceValid.Install(&IsCurrentDeviceValid);
    gPlayerLoopHooks.RestoreDevice.Install(&RestoreCurrentDevice);
    gPlayerLoopHooks.CanBeginFrame.Install(&CanCurrentDeviceBeginFrame);
    gPlayerLoopHooks.ResetFrameStats.Install(&ResetCurrentDeviceFrameStats);
}
} // namespace

// Does not take ownership: the device that was current before is dropped from the slot and not
// deleted, unlike in SetRealGfxDevice.
void SetGfxDevice(GfxDevice* device)
{
    gGfxDevice.Install(device);
    InstallDeviceFrameHooks();
}

// Install returns the device it replaces, which the destructor puts back. Nested scopes must
// therefore end in the reverse order of their creation.
ScopedGfxDevice::ScopedGfxDevice(GfxDevice* device) : m_Previous(gGfxDevice.Install(device))
{
    InstallDeviceFrameHooks();
}

ScopedGfxDevice::~ScopedGfxDevice() { gGfxDevice.Install(m_Previous); }

// Falls back to the current device when no separate real one is installed, so the result is null
// only when both slots are empty.
GfxDevice* GetRealGfxDevice()
{
    GfxDevice* real = gRealGfxDevice.Get();
    return real != nullptr ? real : gGfxDevice.Get();
}

namespace
{
std::atomic<ThreadID> gGfxThread{};
std::atomic<GfxThreadingMode> gGfxThreadingMode{kGfxThreadingNone};
} // namespace

// Takes ownership: the real device installed before is deleted here. The calling thread becomes
// the graphics thread that IsGfxThread compares against, so call this on the thread that is to do
// the rendering.
void SetRealGfxDevice(GfxDevice* device)
{
    delete gRealGfxDevice.Install(device);
    SetGfxThreadToCurrent();
}

void DestroyRealGfxDevice() { delete gRealGfxDevice.Install(nullptr); }

void SetGfxThreadToCurrent() { gGfxThread.store(Thread::GetCurrentThreadID()); }

bool IsGfxThread() { return pthread_equal(gGfxThread.load(), Thread::GetCurrentThreadID()) != 0; }

void SetGfxThreadingMode(GfxThreadingMode mode) { gGfxThreadingMode.store(mode); }

GfxThreadingMode GetGfxThreadingMode() { return gGfxThreadingMode.load(); }

// Unpacks the binding's flags: bits 0 to 3 are the texture dimension, bits 4 to 7 the texture
// generation mode and bit 8 marks an identity matrix. Flags of 0x152 mean dimension 2, mode 5 and
// identity. Goes to the real device and does nothing without one.
void ApplyTexEnvToUnit(int unit, int sampler, const TexEnvBinding& binding)
{
    GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        return;
    const TextureDimension dimension = static_cast<TextureDimension>(binding.flags & 15);
    device->SetTexture(kShaderFragment, unit, sampler, binding.texture, dimension, binding.mipBias);
    // A texture transform is set for units 0 to 7; higher units get the texture alone.
    if (unit >= 0 && unit < 8)
    {
        const int texGen = static_cast<int>((binding.flags >> 4) & 15);
        const bool identity = (binding.flags & 0x100) != 0;
        device->SetTextureTransform(unit, dimension, texGen, identity, binding.matrix.GetPtr());
    }
}

// Sets x of each of the eight light positions to 1, so the lights have a direction before
// SetupLightInViewSpace first fills them.
BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (int light = 0; light < 8; ++light)
        m_Vectors[kBuiltinVectorLightPosition0 + light].x = 1.0f;
}

// The jobs of one skinning pass. A deque keeps the records in place while more are queued, since the
// workers hold pointers to them.
struct GfxDevice::SkinningBatch
{
    struct Entry
    {
        SkinningJobData job;
        // The buffer whose stream 0 EndSkinning must unmap, or null when the job brought its own
        // destination memory.
        VBO* mapped = nullptr;
    };
    std::deque<Entry, StlLabelAllocator<Entry, kMemDynamicArray>> entries;
    // Negative while no job group is open; the jobs then run on the calling thread.
    JobScheduler::JobGroupID group = -1;
};

GfxDevice::GfxDevice() { ResetFrameState(); }

GfxDevice::~GfxDevice()
{
    if (m_Skinning != nullptr)
    {
        // Workers may still be writing through pointers into the batch, so it is finished before
        // its records are freed.
        EndSkinning();
        delete m_Skinning;
    }
    // The buffers outlive the device's list; they are only detached from it.
    m_VBOList.Clear();
}

namespace
{
int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Leftover indices that do not complete a primitive are dropped, and a quad counts as two
// triangles: 7 indices make 2 triangles as a list and 5 as a strip, and 10 indices of quads make
// 4. A topology outside the enumeration gives 0.
int GetPrimitiveCount(uint32_t indexCount, GfxPrimitiveType topology)
{
    const int n = static_cast<int>(indexCount);
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return n / 4 * 2;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
    }
    return 0;
}

namespace
{
// Reads the installed job body when the job runs, on a worker or on the calling thread. The null
// result is there to suit the scheduler's function type; errors travel back in the job's own
// record.
void* RunInstalledSkinningJob(void* data)
{
    if (SkinningJobFunction* run = gSkinningJob.Get())
        run(*static_cast<SkinningJobData*>(data));
    return nullptr;
}
} // namespace

// Opens a job group sized for meshCount jobs. A group that is still open is kept, so a second call
// before EndSkinning adds to the same batch.
void GfxDevice::BeginSkinning(int meshCount)
{
    if (m_Skinning == nullptr)
        m_Skinning = new SkinningBatch();
    JobScheduler* scheduler = GetJobScheduler();
    // Without a scheduler or a free group the jobs run at once in SkinMesh.
    if (scheduler != nullptr && meshCount > 0 && m_Skinning->group < 0)
        m_Skinning->group = scheduler->BeginGroup(meshCount);
}

// Takes over the job's buffers: they are freed here on failure and by EndSkinning after success.
// With a destination, its stream 0 is mapped and stays mapped until EndSkinning, so the skinned
// vertices must not be used before then. Without one, the job keeps the destination fields it came
// with.
bool GfxDevice::SkinMesh(const SkinningJobData& job, VBO* destination)
{
    if (m_Skinning == nullptr)
        m_Skinning = new SkinningBatch();
    // Works on a copy, because the destination fields are changed below and the caller's record is
    // const.
    SkinningJobData record = job;
    if (gSkinningJob.Get() == nullptr)
    {
        ReportError("CPU skinning has no job body installed", __LINE__);
        record.FreeBuffers();
        return false;
    }
    if (destination != nullptr)
    {
        VertexStreamMapping mapping;
        if (!destination->MapVertexStream(mapping, 0))
        {
            record.FreeBuffers();
            return false;
        }
        // The job writes vertexCount vertices of destinationStride bytes each, reaching to the tangent.
        const uint32_t written = std::max<int32_t>(record.destinationStride, 0);
        // Checked before anything is queued, since the job writes straight into the mapped memory.
        // A negative count or stride in the job is taken as 0 for the comparison.
        if (mapping.address == nullptr || mapping.stride < written || mapping.vertexCount < uint32_t(std::max(record.vertexCount, 0)))
        {
            ReportError("Skinning destination buffer is smaller than the skinned vertices", __LINE__);
            destination->UnmapVertexStream(0);
            record.FreeBuffers();
            return false;
        }
        record.destinationVertices = mapping.address;
        // The buffer may space its vertices wider than the job asked for, so the job has to step
        // by the mapped stride.
        record.destinationStride = static_cast<int32_t>(mapping.stride);
    }
    m_Skinning->entries.push_back({record, destination});
    // The scheduler gets a pointer to the record inside the deque and not to the local copy, which
    // ends with this call.
    SkinningJobData& queued = m_Skinning->entries.back().job;
    JobScheduler* scheduler = GetJobScheduler();
    // A job that cannot be submitted runs here at once, so the mesh is skinned either way and the
    // function still returns true.
    if (scheduler == nullptr || m_Skinning->group < 0 ||
        !scheduler->SubmitJob(m_Skinning->group, &RunInstalledSkinningJob, &queued, nullptr))
        RunInstalledSkinningJob(&queued);
    return true;
}

// Ends the pass in a fixed order: first wait for the workers, then unmap the destinations and free
// the source buffers that they were using. Job errors are reported here, on the calling thread.
// Harmless when nothing was queued.
void GfxDevice::EndSkinning()
{
    if (m_Skinning == nullptr)
        return;
    if (m_Skinning->group >= 0)
    {
        if (JobScheduler* scheduler = GetJobScheduler())
            scheduler->WaitForGroup(m_Skinning->group);
        // Marks the group as closed, so that the next BeginSkinning opens a new one.
        m_Skinning->group = -1;
    }
    for (SkinningBatch::Entry& entry : m_Skinning->entries)
    {
        if (entry.mapped != nullptr)
            entry.mapped->UnmapVertexStream(0);
        entry.job.FreeBuffers();
        if (entry.job.error != nullptr)
            ReportError(entry.job.error, __LINE__);
    }
    m_Skinning->entries.clear();
}

// Appends one mesh's indices and returns the new total. With stitch, strips are joined by
// repeating the last old and the first new index, which gives triangles without area. After 0 1 2
// 3, the strip 4 5 6 is added as 3 4, then 4 5 6, then 6, for a total of 10.
uint32_t AppendBatchIndices(uint16_t* destination, uint32_t runningCount, const uint16_t* source, uint32_t count,
                            bool stitch)
{
    if (count == 0)
        return runningCount;
    uint16_t* out = destination + runningCount;
    if (stitch && runningCount != 0)
    {
        out[0] = out[-1];
        out[1] = source[0];
        out += 2;
    }
    out = std::copy(source, source + count, out);
    // An odd strip is padded to an even length, so the next strip starts at an even position and
    // keeps its winding.
    if (stitch && (count & 1))
        *out++ = source[count - 1];
    return static_cast<uint32_t>(out - destination);
}

// Rebases indices from firstVertex to baseVertex: with 10 and 100, index 12 becomes 102. Returns
// the number of indices written here, joins and padding included, and not a running total.
uint32_t AppendBatchIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count,
                                      uint32_t firstVertex, uint32_t baseVertex, bool stitch)
{
    if (count == 0)
        return 0;
    // Signed, because a mesh may move towards lower numbers: from first vertex 200 to base 0 the
    // offset is -200, and index 203 becomes 3.
    const int32_t offset = static_cast<int32_t>(baseVertex) - static_cast<int32_t>(firstVertex);
    uint16_t* out = destination;
    // A base of 0 stands for the first mesh of the batch. Otherwise destination[-1] must be the
    // last index written before this call.
    if (stitch && baseVertex != 0)
    {
        out[0] = destination[-1];
        out[1] = static_cast<uint16_t>(source[0] + offset);
        out += 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = static_cast<uint16_t>(source[i] + offset);
    if (stitch && (count & 1))
    {
        *out = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - destination);
}

// Picks the transform that matches the normal and tangent bits of the mask; position, colour and
// uv are written in all four cases. The indices are then shifted by baseVertex, so index 3 of a
// sprite placed after 40 vertices becomes 43.
void TransformSpriteVerticesForBatch(uint8_t* destinationVertices, uint16_t* destinationIndices, uint32_t channelMask,
                                     const uint8_t* sourceVertices, const Matrix4x4f& matrix, uint32_t vertexCount,
                                     const uint16_t* sourceIndices, uint32_t indexCount, uint32_t baseVertex,
                                     uint32_t colour)
{
    const bool normals = (channelMask & (1u << kChannelNormal)) != 0;
    const bool tangents = (channelMask & (1u << kChannelTangent)) != 0;
    const uint8_t* end = sourceVertices + size_t(vertexCount) * kSpriteVertexSize;
    if (normals && tangents)
        TransformVerticesPositionNormalColorUVTangent(sourceVertices, end, matrix.GetPtr(), destinationVertices, colour);
    else if (normals)
        TransformVerticesPositionNormalColorUV(sourceVertices, end, matrix.GetPtr(), destinationVertices, colour);
    else if (tangents)
        TransformVerticesPositionColorUVTangent(sourceVertices, end, matrix.GetPtr(), destinationVertices, colour);
    else
        TransformVerticesPositionColorUV(sourceVertices, end, matrix.GetPtr(), destinationVertices, colour);
    for (uint32_t i = 0; i < indexCount; ++i)
        destinationIndices[i] = static_cast<uint16_t>(sourceIndices[i] + baseVertex);
}

void GfxDevice::BeginStaticBatching(const ChannelAssignments& channels, GfxPrimitiveType topology)
{
    StaticBatch& batch = m_StaticBatch;
    // Reserves the full capacity up front, so adding meshes does not reallocate; StaticBatchMesh
    // refuses what would go beyond it.
    batch.indices.reserve(kStaticBatchIndexCapacity);
    batch.indices.clear();
    batch.startNanoseconds = MonotonicNanoseconds();
    batch.channels = channels;
    batch.topology = topology;
    batch.vertexTotal = 0;
    batch.meshCount = 0;
    // Starting from the largest value and from 0 lets the first mesh set both ends of the vertex
    // range; endVertex is exclusive.
    batch.lowestVertex = std::numeric_limits<uint32_t>::max();
    batch.endVertex = 0;
}

// Gathers indices only; the vertices stay where they are in the buffer handed to
// EndStaticBatching, so the indices are copied without an offset. A mesh that does not fit is
// reported and left out, and the batch continues without it.
void GfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                uint32_t firstIndexByte, uint32_t indexCount)
{
    StaticBatch& batch = m_StaticBatch;
    const bool strip = batch.topology == kPrimitiveTriangleStrip;
    const bool join = strip && !batch.indices.empty() && indexCount != 0;
    // Must count exactly what AppendBatchIndices writes: a strip of 3 indices after another mesh
    // needs 3 + 2 + 1 = 6.
    const size_t added = indexCount + (join ? 2 : 0) + (strip && (indexCount & 1) ? 1 : 0);
    if (batch.indices.size() + added > kStaticBatchIndexCapacity)
    {
        ReportError("Static batch has no room for the mesh's indices", __LINE__);
        return;
    }
    // firstIndexByte is an offset in bytes: 12 skips six 16-bit indices.
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    const size_t before = batch.indices.size();
    batch.indices.resize(before + added);
    batch.indices.resize(
        AppendBatchIndices(batch.indices.data(), static_cast<uint32_t>(before), source, indexCount, strip));

    batch.vertexTotal += vertexCount;
    batch.lowestVertex = std::min(batch.lowestVertex, firstVertex);
    batch.endVertex = std::max(batch.endVertex, firstVertex + vertexCount);
    ++batch.meshCount;
}

// Draws the gathered indices in one call, all under the one matrix given. Nothing happens if no
// mesh was accepted, and the world matrix then stays as it was. For strips, the primitive count in
// the statistics includes the empty joining triangles.
void GfxDevice::EndStaticBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType, uint32_t)
{
    StaticBatch& batch = m_StaticBatch;
    if (batch.meshCount == 0)
        return;
    SetWorldMatrixAndType(matrix, transformType);
    const uint32_t indexCount = static_cast<uint32_t>(batch.indices.size());
    buffer.DrawWithIndices(batch.channels, batch.indices.data(), indexCount, batch.topology, batch.lowestVertex,
                           batch.endVertex, batch.vertexTotal);
    m_Stats.AddBatch(batch.meshCount, GetPrimitiveCount(indexCount, batch.topology),
                     static_cast<int>(batch.vertexTotal), MonotonicNanoseconds() - batch.startNanoseconds);
}

// Opens a chunk of the dynamic buffer for the batch. On false no chunk is open, and the later
// mesh, sprite and end calls return at once because hasChunk stays false.
bool GfxDevice::BeginDynamicBatching(const ChannelAssignments& channels, uint32_t channelMask, uint32_t vertexCapacity,
                                     uint32_t indexCapacity, GfxPrimitiveType topology)
{
    DynamicBatch& batch = m_DynamicBatch;
    batch.startNanoseconds = MonotonicNanoseconds();
    batch.channels = channels;
    batch.channelMask = channelMask;
    batch.stride = GetDefaultVertexStride(channelMask);
    batch.topology = topology;
    batch.vertexTotal = 0;
    batch.indexTotal = 0;
    batch.meshCount = 0;
    batch.hasChunk = false;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveQuads && topology != kPrimitiveLines &&
        topology != kPrimitivePoints)
    {
        ReportError("Dynamic batching does not draw strips", __LINE__);
        return false;
    }
    // Quads become two triangles each, so a chunk of triangles.
    const GfxPrimitiveType chunkKind = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // 16-bit indices reach no further.
    batch.vertexCapacity = std::min<uint32_t>(vertexCapacity, 65536);
    // Four quad indices become six triangle indices, so a request for 8 reserves 12.
    batch.indexCapacity = topology == kPrimitiveQuads ? indexCapacity / 4 * 6 : indexCapacity;
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    DynamicVBO& buffer = GetDynamicVBO();
    if (!buffer.BeginChunk(channelMask, batch.vertexCapacity, batch.indexCapacity, chunkKind, &vertexMemory,
                           &indexMemory))
        return false;
    if (vertexMemory == nullptr || (batch.indexCapacity != 0 && indexMemory == nullptr))
    {
        // The chunk was opened but gave no memory, so it is closed empty before giving up.
        buffer.EndChunk(0, 0);
        return false;
    }
    batch.vertexWrite = static_cast<uint8_t*>(vertexMemory);
    batch.indexWrite = static_cast<uint16_t*>(indexMemory);
    batch.hasChunk = true;
    return true;
}

// Converts quads to triangles if needed, checks the room and writes the indices, rebased to the
// batch's current vertex total. It must run before vertexTotal grows by the same mesh. On false
// the write position and totals are unchanged.
bool GfxDevice::AppendDynamicBatchIndices(const uint16_t* indices, uint32_t indexCount, uint32_t firstVertex)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (batch.topology == kPrimitiveQuads)
    {
        // Uses a vector kept in the batch, so its memory can serve one mesh after another.
        batch.triangleIndices.resize(size_t(indexCount / 4) * 6);
        ConvertQuadsToTriangleIndices(batch.triangleIndices.data(),
                                      static_cast<uint32_t>(batch.triangleIndices.size() * sizeof(uint16_t)), indices,
                                      indexCount / 4);
        indices = batch.triangleIndices.data();
        indexCount = static_cast<uint32_t>(batch.triangleIndices.size());
    }
    if (batch.indexTotal + indexCount > batch.indexCapacity)
        return false;
    AppendBatchIndicesWithOffset(batch.indexWrite, indices, indexCount, firstVertex, batch.vertexTotal, false);
    batch.indexWrite += indexCount;
    batch.indexTotal += indexCount;
    return true;
}

// Copies a mesh into the open chunk, transforming its vertices on the CPU, so meshes with
// different matrices can share a draw. Checks come before writes: a rejected mesh is reported and
// leaves the totals as they were.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchSourceVertices& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte,
                                 uint32_t indexCount)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (!batch.hasChunk)
        return;
    BatchVertexTransform* transform = gBatchVertexTransform.Get();
    if (transform == nullptr)
    {
        ReportError("Dynamic batching: no vertex transform is installed", __LINE__);
        return;
    }
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // The transform reads every channel named in the batch's mask, so a mesh without one of
        // them is refused.
        if ((batch.channelMask & (1u << channel)) != 0 && vertices.channels[channel] == nullptr)
        {
            ReportError("Dynamic batching: mesh lacks a channel of the batch", __LINE__);
            return;
        }
    }
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Testing the lower bound first keeps the unsigned subtraction from wrapping. With first
        // vertex 10 and 4 vertices, indices 10 to 13 pass.
        if (source[i] < firstVertex || source[i] - firstVertex >= vertexCount)
        {
            ReportError("Dynamic batching: mesh index outside its vertex range", __LINE__);
            return;
        }
    }
    // The order matters: vertex room is tested first, because AppendDynamicBatchIndices already
    // writes and advances the index totals when it succeeds.
    if (batch.vertexTotal + vertexCount > batch.vertexCapacity || !AppendDynamicBatchIndices(source, indexCount, firstVertex))
    {
        ReportError("Dynamic batch has no room for the mesh", __LINE__);
        return;
    }

    transform(batch.vertexWrite, matrix, vertices, firstVertex, vertexCount, batch.channelMask);
    batch.vertexWrite += size_t(vertexCount) * batch.stride;
    batch.vertexTotal += vertexCount;
    ++batch.meshCount;
}

// Like DynamicBatchMesh, but for vertices in the fixed sprite layout, whose indices count from 0.
// The channel mask must equal one of the four layouts that TransformSpriteVerticesForBatch can
// write, since another layout would not match the batch's stride.
void GfxDevice::DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                                   const uint16_t* indices, uint32_t indexCount, uint32_t colour)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (!batch.hasChunk)
        return;
    constexpr uint32_t kPositionColorUV = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    constexpr uint32_t kWithNormal = kPositionColorUV | (1u << kChannelNormal);
    constexpr uint32_t kWithTangent = kPositionColorUV | (1u << kChannelTangent);
    constexpr uint32_t kWithNormalAndTangent = kWithNormal | kWithTangent;
    if (batch.channelMask != kPositionColorUV && batch.channelMask != kWithNormal && batch.channelMask != kWithTangent &&
        batch.channelMask != kWithNormalAndTangent)
    {
        ReportError("Sprite batching needs position, colour and uv channels", __LINE__);
        return;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
        {
            ReportError("Sprite batching: sprite index outside its vertices", __LINE__);
            return;
        }
    }
    if (batch.vertexTotal + vertexCount > batch.vertexCapacity || batch.indexTotal + indexCount > batch.indexCapacity)
    {
        ReportError("Dynamic batch has no room for the sprite", __LINE__);
        return;
    }
    TransformSpriteVerticesForBatch(batch.vertexWrite, batch.indexWrite, batch.channelMask, vertices, matrix,
                                    vertexCount, indices, indexCount, batch.vertexTotal, colour);
    batch.indexWrite += indexCount;
    batch.indexTotal += indexCount;
    batch.vertexWrite += size_t(vertexCount) * batch.stride;
    batch.vertexTotal += vertexCount;
    ++batch.meshCount;
}

// Closes the chunk with the amounts really used and draws it. The vertices were transformed while
// being added, so the world matrix is set to identity; the mesh's own matrix would be applied
// twice otherwise.
void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatch& batch = m_DynamicBatch;
    if (!batch.hasChunk)
        return;
    batch.hasChunk = false;
    DynamicVBO& buffer = GetDynamicVBO();
    buffer.EndChunk(batch.vertexTotal, batch.indexTotal);
    Matrix4x4f identity;
    SetWorldMatrixAndType(identity.SetIdentity(), transformType);
    buffer.DrawChunk(batch.channels);
    // Quads were stored as triangles, so the indices are counted as triangles too: one quad is 6
    // indices and 2 primitives.
    const GfxPrimitiveType drawn = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
    m_Stats.AddBatch(batch.meshCount, GetPrimitiveCount(batch.indexTotal, drawn), static_cast<int>(batch.vertexTotal),
                     MonotonicNanoseconds() - batch.startNanoseconds);
}

void GfxDevice::AddBatchingStats(int triangles, int vertices, int batchedDraws)
{
    m_Stats.AddBatch(batchedDraws, triangles, vertices, 0);
}

void GfxDevice::RegisterVBO(VBO& buffer) { m_VBOList.PushFront(buffer.GetListLink()); }

void GfxDevice::UnregisterVBO(VBO& buffer) { buffer.GetListLink().Unlink(); }

// Tells the listed buffers to forget their device objects. The next link is read after the call,
// so a buffer must stay in the list while it handles it.
void GfxDevice::ResetAllVBOs()
{
    for (IntrusiveListNode<VBO>* link = m_VBOList.Front(); link != nullptr; link = m_VBOList.After(*link))
        link->GetOwner()->ForgetDeviceBuffers();
}

void GfxDevice::RecreateAllVBOs()
{
    for (IntrusiveListNode<VBO>* link = m_VBOList.Front(); link != nullptr; link = m_VBOList.After(*link))
        link->GetOwner()->RebuildBuffers();
    // The dynamic buffer is rebuilt separately from the walk over the list.
    GetDynamicVBO().RecreateBuffers();
}

// Also run by the constructor. Pointing the entries at an empty record, whose locations are -1,
// means that code reading them needs no null test before a program is set.
void GfxDevice::ResetFrameState()
{
    m_Stats.ClearDrawStats();
    m_ReportedStats.ClearDrawStats();
    m_IsRecording = false;
    m_InvertProjectionMatrix = false;
    for (const BuiltinParamIndices*& indices : m_BuiltinParamIndices)
        indices = &m_EmptyBuiltinParamIndices;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The flip below negates the row in place, so repeating it for an unchanged state would undo
    // it.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kBuiltinVectorProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kBuiltinMatrixProjection);
    for (int column = 0; column < 4; ++column)
        projection.Get(1, column) = -projection.Get(1, column);
}

// Adapts a projection matrix in place: flipY negates the y row, and the depth row becomes half of
// itself plus half of the w row. Depth from -w to w thus turns into 0 to w: z = -w gives 0 and z =
// w gives w. Applying it twice would squeeze depth again.
void GfxDevice::ApplyProjectionFlip(Matrix4x4f& matrix, bool skip, bool flipY)
{
    if (skip)
        return;
    if (flipY)
    {
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = matrix.Get(2, column) * 0.5f + matrix.Get(3, column) * 0.5f;
}

// This and the other Record functions below are the answers of a device without recording: they
// report an error and record nothing.
void GfxDevice::RecordSetBlendState(const DeviceBlendState*, const ShaderPropertyRef&, const Prismel::PropertySheet*)
{
    ReportNoRecording();
}

void GfxDevice::RecordSetMaterial(const ShaderColorRef&, const ShaderColorRef&, const ShaderColorRef&,
                                  const ShaderColorRef&, const ShaderPropertyRef&, const Prismel::PropertySheet*)
{
    ReportNoRecording();
}

void GfxDevice::RecordSetColor(const ShaderColorRef&, const Prismel::PropertySheet*) { ReportNoRecording(); }

void GfxDevice::RecordEnableFog(FogMode, const ShaderPropertyRef&, const ShaderPropertyRef&, const ShaderPropertyRef&,
                                const ShaderColorRef&, const Prismel::PropertySheet*)
{
    ReportNoRecording();
}

GpuProgram* GfxDevice::CreateGpuProgram(const char* source, GpuProgramOutput& output)
{
    // The leading :: selects the free function; without it the name would find this member.
    return ::CreateGpuProgram(source, m_Renderer, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    ::DestroyGpuProgram(program);
}

void GfxDevice::SetMaterialProperties(const MaterialPropertyValues& values)
{
    // A record whose values lie outside the values given is dropped here, so that the back ends read
    // only what they were given.
    m_PendingMaterialProperties.clear();
    m_PendingMaterialValues.assign(values.propertyValues, values.propertyValues + std::max(values.propertyValueCount, 0));
    for (int i = 0; i < values.propertyCount && values.properties != nullptr; ++i)
    {
        const MaterialPropertyRecord& record = values.properties[i];
        // An array size of 0 or less counts as one element: a 4 by 4 record with size 0 needs 16
        // values, so at offset 8 it is kept only if at least 24 were given.
        const int64_t count = int64_t(record.rows) * record.cols * std::max(record.arraySize, 1);
        if (record.offset >= 0 && count > 0 && int64_t(record.offset) + count <= int64_t(m_PendingMaterialValues.size()))
            m_PendingMaterialProperties.push_back(record);
    }
}

// Tests the two sides separately against the device limit and ignores the other two arguments.
// With a limit of 4096, 4096 x 4096 passes and 4097 x 1 does not.
bool GfxDevice::IsRenderTargetSizeSupported(int width, int height, int, int) const
{
    return gGraphicsCaps.maxRenderBufferSize >= width && gGraphicsCaps.maxRenderBufferSize >= height;
}

void IssueRenderPluginEvents(GfxDevice& device, int eventID)
{
    const NativePluginRenderEvents* plugins = gNativePluginRenderEvents.Get();
    if (plugins == nullptr)
        return;
    const int count = plugins->GetCallbackCount();
    for (int index = 0; index < count; ++index)
    {
        RenderEventCallback callback = plugins->GetCallback(index);
        if (callback == nullptr)
            continue;
        // The begin and end calls surround each callback separately, so the device can prepare for
        // outside code and recover before the next plug-in runs.
        device.BeginRenderEventCallback();
        callback(eventID);
        device.EndRenderEventCallback();
    }
}

void GfxDevice::IssueRenderEvent(int eventID)
{
    IssueRenderPluginEvents(*this, eventID);
}

// Bits 0 and 1 of transformType are the normalization mode and bit 2 is the backface flag: 6 means
// mode 2 with the flag set.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    SetNormalizationBackface(transformType & 3, ((transformType >> 2) & 1) != 0);
}

// The flags are ignored here; the call goes on to the plain form.
void GfxDevice::SetRenderTargetsWithFlags(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                          int mipLevel, int cubeFace, uint32_t)
{
    SetRenderTargets(colorCount, colors, depth, mipLevel, cubeFace);
}

TextureID GfxDevice::CreateTextureID() { return ++gTextureIDCounter; }

uint32_t GfxDevice::CreateBufferID() { return ++gBufferIDCounter; }

// Registering the same native texture again replaces its earlier id.
void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    NativeTextureIDs()[nativeTexture] = texture;
}

TextureID GfxDevice::GetNativeTextureID(intptr_t nativeTexture) const
{
    const auto& map = NativeTextureIDs();
    const auto it = map.find(nativeTexture);
    return it == map.end() ? 0 : it->second;
}

void GfxDevice::SynchronizeStats()
{
    GfxDeviceStats::CopyDrawStats(m_ReportedStats, m_Stats);
    GfxDeviceStats::CopyStateStats(m_ReportedStats, m_Stats);
}

// The reverse of SynchronizeStats: the same two copies with the arguments exchanged.
void GfxDevice::RestoreStats()
{
    GfxDeviceStats::CopyDrawStats(m_Stats, m_ReportedStats);
    GfxDeviceStats::CopyStateStats(m_Stats, m_ReportedStats);
}

// Fills the four built-in vectors of one light: colour, position, spot direction and attenuation.
// Position and directions are transformed by the view matrix stored at the time of the call, so
// set the view first and set the lights again when it changes.
void GfxDevice::SetupLightInViewSpace(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= 8)
    {
        ReportError("Light index out of range", __LINE__);
        return;
    }
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    const Matrix4x4f& view = values.GetMatrixParam(kBuiltinMatrixView);

    values.SetVectorParam(kBuiltinVectorLightColor0 + light, Vector4f(data.color[0], data.color[1], data.color[2], data.color[3]));

    Vector4f position;
    if (data.type == GfxVertexLight::kDirectional)
    {
        // For a directional light, data.position holds a direction. It is negated to point towards
        // the light, and w = 0 marks it as a direction, while the other types get w = 1.
        const Vector3f direction = -view.MultiplyVector3(data.position);
        position = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    }
    else
    {
        const Vector3f p = view.MultiplyPoint3(data.position);
        position = Vector4f(p.x, p.y, p.z, 1.0f);
    }
    values.SetVectorParam(kBuiltinVectorLightPosition0 + light, position);

    const float sqrRange = data.range * data.range;
    if (data.spotAngle > 0.0f)
    {
        const Vector3f spot = -view.MultiplyVector3(data.spotDirection);
        values.SetVectorParam(kBuiltinVectorSpotDirection0 + light, Vector4f(spot.x, spot.y, spot.z, 0.0f));
        // Despite its name this is the full spot angle in radians, so dividing by 4 and 2 below
        // gives a quarter and a half of the cone. For 60 degrees the cosines are those of 15 and
        // 30 degrees, 0.966 and 0.866, and the falloff is about 10.
        const float halfAngle = data.spotAngle / 360.0f * 2.0f * 3.14159265358979f;
        const float cosQuarter = std::cos(halfAngle / 4.0f);
        const float cosHalf = std::cos(halfAngle / 2.0f);
        // For a very narrow cone both cosines round to the same value; the test avoids dividing by
        // zero.
        const float falloff = cosQuarter == cosHalf ? 1.0f : 1.0f / (cosQuarter - cosHalf);
        values.SetVectorParam(kBuiltinVectorLightAtten0 + light, Vector4f(cosHalf, falloff, data.quadAtten, sqrRange));
    }
    else
    {
        // Values for a light without a cone: a cosine of -1 corresponds to a half angle of 180
        // degrees, so no direction lies outside.
        values.SetVectorParam(kBuiltinVectorSpotDirection0 + light, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        values.SetVectorParam(kBuiltinVectorLightAtten0 + light, Vector4f(-1.0f, 1.0f, data.quadAtten, sqrRange));
    }
}

// Draws a box or a rough sphere around (x, y, z) in immediate mode. The size is a half extent for
// the box, so size 1 gives sides of length 2, and the radius for the sphere.
void GfxDevice::DrawImmediateShape(int shape, float x, float y, float z, float size)
{
    if (shape == kImmediateShapeBox)
    {
        ImmediateBegin(kPrimitiveQuads);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const auto& face : kBoxFaces)
        {
            for (int corner : face)
            {
                // The corner's bits choose the signs: corner 5 has bits 0 and 2 set and lies at
                // +x, -y, +z.
                ImmediateVertex(x + ((corner & 1) ? size : -size), y + ((corner & 2) ? size : -size),
                                z + ((corner & 4) ? size : -size));
            }
        }
        ImmediateEnd();
    }
    else if (shape == kImmediateShapeSphere)
    {
        const float scale = kDodecahedronVertexRadius * size;
        auto vertex = [&](int index) {
            const float* v = kDodecahedronVertices[index];
            ImmediateVertex(x + v[0] * scale, y + v[1] * scale, z + v[2] * scale);
        };
        ImmediateBegin(kPrimitiveTriangles);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const auto& face : kDodecahedronFaces)
        {
            // Splits the pentagon into a fan around its first vertex, (0, 1, 2), (0, 2, 3) and (0,
            // 3, 4), which makes 36 triangles for the twelve faces.
            for (int fan = 1; fan < 4; ++fan)
            {
                vertex(face[0]);
                vertex(face[fan]);
                vertex(face[fan + 1]);
            }
        }
        ImmediateEnd();
    }
    else
    {
        ReportError("Unknown ImmediateShape", __LINE__);
    }
}

// Reports the misuse and sets no shaders; on this kind of device they go through GraphicsHelper,
// as the message says.
void GfxThreadableDevice::SetShadersMainThread(Prismel::SubProgram* const[kShaderTypeCount],
                                               const Prismel::PropertySheet*)
{
    ReportError("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", __LINE__);
}
