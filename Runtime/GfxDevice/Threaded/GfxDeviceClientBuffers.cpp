// The client's vertex buffers, skinning and batching. Skinning and batching records go to the ring
// even while a list is recorded (see each operation).

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"

#include <cstring>

// ---- Vertex buffers

VBO* GfxDeviceClient::CreateVBO()
{
    // The device itself is passed in, so the buffer can reach the client that made it. It must be
    // registered before the caller sees it, because DeleteVBO unregisters each buffer it is given.
    ThreadedVBO* buffer = new ThreadedVBO(*this);
    RegisterVBO(*buffer);
    return buffer;
}

void GfxDeviceClient::DeleteVBO(VBO* buffer)
{
    // Null is accepted and ignored, as with plain delete.
    if (buffer == nullptr)
        return;
    // Unregistering comes first because it needs a live buffer; after the delete the reference
    // would dangle.
    UnregisterVBO(*buffer);
    delete buffer;
}

DynamicVBO& GfxDeviceClient::GetDynamicVBO()
{
    // The client's own dynamic buffer wins when it exists; otherwise the caller works directly on
    // the real device's one.
    return m_DynamicVBO ? static_cast<DynamicVBO&>(*m_DynamicVBO) : m_Real->GetDynamicVBO();
}

// ---- GPU skinning

namespace
{
// The real record behind the client's stand-in; null for null or for a record the client did not make.
GPUSkinningInfo* RealSkinningRecord(GPUSkinningInfo* info)
{
    // dynamic_cast gives null both for a null pointer and for a record of another type, so one
    // test covers both cases.
    auto* client = dynamic_cast<ClientGPUSkinningInfo*>(info);
    return client != nullptr ? client->GetReal() : nullptr;
}

// The holder of the real buffer behind a destination the caller made through the client.
ThreadedVBOHolder* DestinationHolder(GPUSkinningInfo& info)
{
    // The destination is read from the client's record, where the caller set it. A missing
    // destination and one of another type both end as a null holder.
    auto* buffer = dynamic_cast<ThreadedVBO*>(info.GetDestVBO());
    return buffer != nullptr ? buffer->GetHolder() : nullptr;
}
} // namespace

// Skinning records go to the ring even while a list is recorded: a list replays them on every call,
// and a replayed delete or source upload would act on a record that is gone or data that changed.
GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    // The real record is only memory until its first use, so it is made here on the calling thread.
    GPUSkinningInfo* real = m_Real->CreateGPUSkinningInfo();
    return real != nullptr ? new ClientGPUSkinningInfo(real) : nullptr;
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    GPUSkinningInfo* real = RealSkinningRecord(info);
    if (real == nullptr)
    {
        // An unknown record is reported and left untouched: it is neither deleted here nor passed
        // to the real device.
        ReportError("DeleteGPUSkinningInfo: the record was not made by this device", __LINE__);
        return;
    }
    // On the ring the delete takes its place behind the skinning records written before it, so
    // those still find the real record alive.
    if (UsesRing())
        WriteToRing<kGfxCmdDeleteGPUSkinningInfo>(real);
    else
        m_Real->DeleteGPUSkinningInfo(real);
    delete info;
}

void GfxDeviceClient::SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    // info is dereferenced only when a real record was found, which also proves that info is not
    // null.
    ThreadedVBOHolder* holder = real != nullptr ? DestinationHolder(*info) : nullptr;
    if (holder == nullptr)
    {
        ReportError("SkinOnGPU: the record or its destination buffer was not made by this device", __LINE__);
        return;
    }
    if (UsesRing())
    {
        // The holder travels instead of holder->real, so this thread does not read the real
        // buffer's pointer here. The flag is packed into a byte and the trailing braces zero the
        // rest of the record.
        WriteToRing<kGfxCmdSkinOnGPU>(GfxCmdSkinOnGPU{real, holder, uint8_t(lastThisFrame ? 1 : 0), {}});
        return;
    }
    // The caller's destination is a client buffer the real device cannot use, so the real record
    // must be pointed at the real buffer before the skinning call.
    real->SetDestVBO(holder->real);
    m_Real->SkinOnGPU(real, lastThisFrame);
}

// CPU skinning jobs go to the ring even while a list is recorded: the render thread frees each job's
// buffers after its pass, so a replayed job would use freed memory.
void GfxDeviceClient::BeginSkinning(int meshCount)
{
    // The ring record is extra work for the threaded case; the base class call below runs in both
    // cases.
    if (m_Threaded)
        WriteToRing<kGfxCmdBeginSkinning>(int32_t(meshCount));
    GfxDevice::BeginSkinning(meshCount);
}

bool GfxDeviceClient::SkinMesh(const SkinningJobData& job, VBO* destination)
{
    // The inherited code handles the job when there is no render thread, and also when the job
    // already names its destination memory. Only a threaded job without such memory goes on to the
    // ring.
    if (!m_Threaded || job.destinationVertices != nullptr)
        return GfxDevice::SkinMesh(job, destination);
    auto* buffer = dynamic_cast<ThreadedVBO*>(destination);
    if (buffer == nullptr)
    {
        ReportError("SkinMesh: the destination buffer was not made by this device", __LINE__);
        // This job will not reach the render thread, which would have freed its buffers, so they
        // are freed here. The copy is needed because job is const. After a false return from here
        // the caller must not touch those buffers.
        SkinningJobData owned = job;
        owned.FreeBuffers();
        return false;
    }
    // From here the job's buffers belong to the render thread, which frees them after its pass.
    // True means the job was queued, not that it has run.
    WriteToRing<kGfxCmdSkinMesh>(GfxCmdSkinMesh{job, buffer->GetHolder()});
    return true;
}

void GfxDeviceClient::EndSkinning()
{
    // The end record follows the SkinMesh records already written by this thread, so the reader
    // meets the whole pass before its end.
    if (m_Threaded)
    {
        WriteToRing<kGfxCmdEndSkinning>();
    }
    GfxDevice::EndSkinning();
}

namespace
{
// Data blocks of batching records stay well inside what a 32-bit block size and the ring's large
// blocks carry.
constexpr uint64_t kMaxBatchDataBytes = uint64_t(1) << 30;

bool BatchDataFits(uint64_t bytes)
{
    // The limit is inclusive: 1 << 30 is 1,073,741,824 bytes, or 536,870,912 sixteen-bit indices.
    // Callers compute the size in 64 bits, so a large 32-bit count cannot wrap round and pass this
    // test.
    if (bytes <= kMaxBatchDataBytes)
        return true;
    ReportError("Batching: the mesh data is too large to pass to the render thread", __LINE__);
    return false;
}

void AppendBytes(std::vector<uint8_t>& data, const void* source, size_t size)
{
    // An empty source may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (size == 0)
        return;
    // The old end is kept as an offset because resize may move the storage. For the same reason
    // source must not point into data.
    const size_t at = data.size();
    data.resize(at + size);
    std::memcpy(data.data() + at, source, size);
}
} // namespace

void GfxDeviceClient::BeginStaticBatching(const ChannelAssignments& channels, GfxPrimitiveType topology)
{
    if (!m_Threaded)
    {
        m_Real->BeginStaticBatching(channels, topology);
        return;
    }
    // Static batching's begin, mesh and end calls travel in records named Dynamic, and dynamic
    // batching's in records named Static. Follow the record type, not the method name, when
    // matching this side with the reader.
    WriteToRing<kGfxCmdBeginDynamicBatching>(GfxCmdBeginDynamicBatching{channels, int32_t(topology)});
}

void GfxDeviceClient::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                      uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!m_Threaded)
    {
        m_Real->StaticBatchMesh(firstVertex, vertexCount, indices, firstIndexByte, indexCount);
        return;
    }
    // An oversized mesh is reported and dropped whole; the batch stays open for later meshes.
    if (!BatchDataFits(uint64_t(indexCount) * sizeof(uint16_t)))
        return;
    // m_BatchData is scratch storage shared by the mesh and sprite calls. Clearing it keeps its
    // capacity, so later meshes rarely allocate.
    m_BatchData.clear();
    // firstIndexByte counts bytes, so it is added to a byte pointer: 12 skips six indices. The
    // indices are copied unchanged, still relative to the whole buffer, unlike those of
    // DynamicBatchMesh.
    AppendBytes(m_BatchData, reinterpret_cast<const uint8_t*>(indices) + firstIndexByte,
                size_t(indexCount) * sizeof(uint16_t));
    WriteToRing<kGfxCmdDynamicBatchMesh>(GfxCmdDynamicBatchMesh{firstVertex, vertexCount, indexCount},
                                         m_BatchData.data());
}

void GfxDeviceClient::EndStaticBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType,
                                        uint32_t channelMask)
{
    auto* threaded = dynamic_cast<ThreadedVBO*>(&buffer);
    if (threaded == nullptr)
    {
        ReportError("EndStaticBatching: the buffer was not made by this device", __LINE__);
        return;
    }
    if (!m_Threaded)
    {
        // A holder without a real buffer yet makes this call do nothing on the direct path.
        if (VBO* real = threaded->GetHolder()->real)
            m_Real->EndStaticBatching(*real, matrix, transformType, channelMask);
        return;
    }
    WriteToRing<kGfxCmdEndDynamicBatching>(
        GfxCmdEndDynamicBatching{threaded->GetHolder(), matrix, int32_t(transformType), channelMask});
}

bool GfxDeviceClient::BeginDynamicBatching(const ChannelAssignments& channels, uint32_t channelMask,
                                           uint32_t vertexCapacity, uint32_t indexCapacity, GfxPrimitiveType topology)
{
    if (!m_Threaded)
        return m_Real->BeginDynamicBatching(channels, channelMask, vertexCapacity, indexCapacity, topology);
    // Only topologies made of separate primitives pass, since meshes appended to one strip would
    // be joined. On refusal nothing is written and the stored mask keeps its old value, so the
    // caller must not go on with meshes.
    if (topology != kPrimitiveTriangles && topology != kPrimitiveQuads && topology != kPrimitiveLines &&
        topology != kPrimitivePoints)
    {
        ReportError("Dynamic batching does not draw strips", __LINE__);
        return false;
    }
    // DynamicBatchMesh reads this mask to decide which channels to check and pack, so it must
    // match the one in the record.
    m_DynamicBatchMask = channelMask;
    WriteToRing<kGfxCmdBeginStaticBatching>(
        GfxCmdBeginStaticBatching{channels, channelMask, vertexCapacity, indexCapacity, int32_t(topology)});
    // True means the batch was queued; the real device's own answer is not waited for.
    return true;
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!m_Threaded)
    {
        m_Real->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, firstIndexByte, indexCount);
        return;
    }
    // The vertices travel packed from the mesh's first vertex, so the checks that need the caller's
    // layout are made here.
    uint64_t bytes = uint64_t(indexCount) * sizeof(uint16_t);
    // This first pass only checks and measures. Nothing is packed or written until the whole mesh
    // has passed, so a refused mesh leaves no partial record. Four vertices of a 12-byte channel
    // with six indices give 48 + 12 = 60 bytes.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((m_DynamicBatchMask & (1u << channel)) == 0)
            continue;
        if (vertices.channels[channel] == nullptr)
        {
            ReportError("Dynamic batching: mesh lacks a channel of the batch", __LINE__);
            return;
        }
        bytes += uint64_t(vertexCount) * uint64_t(GetDefaultChannelByteSize(channel));
    }
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // The first test keeps the unsigned subtraction from wrapping below zero. With firstVertex
        // 100 and vertexCount 4, index 103 gives 3 and passes, while 104 gives 4 and is refused.
        if (source[i] < firstVertex || source[i] - firstVertex >= vertexCount)
        {
            ReportError("Dynamic batching: mesh index outside its vertex range", __LINE__);
            return;
        }
    }
    if (!BatchDataFits(bytes))
        return;
    m_BatchData.clear();
    // The exact size is known, so the many small appends below never reallocate.
    m_BatchData.reserve(size_t(bytes));
    // The block holds one channel after another in ascending order, each with all its vertices,
    // and then the indices. The reader can find the parts only from the mask and the two counts in
    // the record.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((m_DynamicBatchMask & (1u << channel)) == 0)
            continue;
        const size_t size = size_t(GetDefaultChannelByteSize(channel));
        const uint8_t* value = vertices.channels[channel] + size_t(firstVertex) * vertices.strides[channel];
        // The source advances by its stride but only the channel's own bytes are copied, so
        // interleaved vertices come out tightly packed.
        for (uint32_t v = 0; v < vertexCount; ++v, value += vertices.strides[channel])
            AppendBytes(m_BatchData, value, size);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Packed vertices start at zero, so each index is moved down by firstVertex: 103 becomes 3
        // when firstVertex is 100. The check above guarantees the result is below vertexCount.
        const uint16_t index = uint16_t(source[i] - firstVertex);
        AppendBytes(m_BatchData, &index, sizeof(index));
    }
    WriteToRing<kGfxCmdStaticBatchMesh>(GfxCmdStaticBatchMesh{matrix, m_DynamicBatchMask, vertexCount, indexCount, 0},
                                        m_BatchData.data());
}

void GfxDeviceClient::DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount, uint32_t colour)
{
    if (!m_Threaded)
    {
        m_Real->DynamicBatchSprite(matrix, vertices, vertexCount, indices, indexCount, colour);
        return;
    }
    // Both sizes are 64-bit and are checked as one sum, because vertices and indices share a
    // single block, vertices first. Sprite indices are copied as they are, without a range check
    // or rebasing.
    const uint64_t vertexBytes = uint64_t(vertexCount) * kSpriteVertexSize;
    const uint64_t indexBytes = uint64_t(indexCount) * sizeof(uint16_t);
    if (!BatchDataFits(vertexBytes + indexBytes))
        return;
    m_BatchData.clear();
    AppendBytes(m_BatchData, vertices, size_t(vertexBytes));
    AppendBytes(m_BatchData, indices, size_t(indexBytes));
    WriteToRing<kGfxCmdDynamicBatchSprite>(GfxCmdDynamicBatchSprite{matrix, vertexCount, indexCount, colour, 0},
                                           m_BatchData.data());
}

void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (!m_Threaded)
    {
        m_Real->EndDynamicBatching(transformType);
        return;
    }
    WriteToRing<kGfxCmdEndStaticBatching>(int32_t(transformType));
}

void GfxDeviceClient::AddBatchingStats(int triangles, int vertices, int batchedDraws)
{
    if (!m_Threaded)
    {
        m_Real->AddBatchingStats(triangles, vertices, batchedDraws);
        return;
    }
    WriteToRing<kGfxCmdAddBatchingStats>(GfxCmdAddBatchingStats{triangles, vertices, batchedDraws});
}

void GfxDeviceClient::UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                                           bool dirty)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    if (real == nullptr)
    {
        ReportError("UpdateSkinSourceData: the record was not made by this device", __LINE__);
        return;
    }
    // The direct call uses the caller's data on this thread, so only the ring path needs the
    // fence.
    if (!UsesRing())
    {
        m_Real->UpdateSkinSourceData(real, vertices, influences, dirty);
        return;
    }
    WriteToRing<kGfxCmdUpdateSkinSourceData>(
        GfxCmdSkinSourceData{real, vertices, influences, uint8_t(dirty ? 1 : 0), {}});
    // The render thread reads the caller's vertices and skin records: they must stay until it has.
    WaitOnCPUFence(InsertCPUFence());
}

void GfxDeviceClient::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    // Zero bones with a null array is a valid call; a null array is refused only when there are
    // poses to read.
    if (real == nullptr || boneCount < 0 || (boneCount > 0 && poses == nullptr))
    {
        ReportError("UpdateSkinBonePoses: unknown record or bad bone count", __LINE__);
        return;
    }
    if (!UsesRing())
    {
        m_Real->UpdateSkinBonePoses(real, boneCount, poses);
        return;
    }
    // The scope directs WriteRecord to the ring even while a list is recorded, so the record and
    // its Submit must both stay inside it.
    RingScope ring(*this);
    WriteRecord<kGfxCmdUpdateSkinBonePoses>(GfxCmdSkinBonePoses{real, boneCount, 0}, poses);
    Submit();
}

