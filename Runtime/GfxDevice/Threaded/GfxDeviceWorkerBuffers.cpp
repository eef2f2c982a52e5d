// Replays of the vertex-buffer, skinning and batching commands. Records name a buffer by its holder
// (ThreadedVBOHolder), whose real buffer the worker made.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"

#include <algorithm>

namespace
{
// Runs recorded geometry commands on the real device: vertex buffers, dynamic chunks, skinning and
// batching. A create record stores the device's buffer in holder->real and later records reach it
// through HolderOf, so creation has to be replayed before them and deletion last, since that frees
// the holder too. Vertex and index contents are copied from the stream into the holder before the
// buffer gets a pointer to them. Dynamic chunks are read directly into memory the dynamic buffer
// hands out, and batches run as begin, mesh or sprite, and end records.
ThreadedVBOHolder& HolderOf(void* holder) { return *static_cast<ThreadedVBOHolder*>(holder); }
} // namespace

// ---- Vertex buffers

void GfxDeviceWorker::ReplayVBOCreate(CommandStreamBuffer&, ThreadedVBOHolder* holder)
{
    holder->real = m_Device->CreateVBO();
}

// Takes ownership of the holder, so this has to be the last record that names it.
void GfxDeviceWorker::ReplayVBODelete(CommandStreamBuffer&, ThreadedVBOHolder* holder)
{
    // A holder whose buffer was not made has nothing to give back to the device, but is itself
    // still freed.
    if (holder->real != nullptr)
        m_Device->DeleteVBO(holder->real);
    delete holder;
}

void GfxDeviceWorker::ReplayVBOSetVertexData(CommandStreamBuffer&, GfxCmdVertexData command, GfxVertexBytes bytes)
{
    ThreadedVBOHolder& holder = HolderOf(command.holder);
    VertexBufferData data = command.data;
    // The recorded pointer serves here only as a flag that contents were supplied; the bytes come
    // from the stream. When it is null, the description goes to the buffer with its null pointer
    // unchanged.
    if (data.data != nullptr)
    {
        // The copy lives in the holder, so the pointer given to the real buffer stays valid after
        // the stream's bytes are reused, until the next assign or the holder's deletion. The inner
        // test keeps the range empty when the block has no bytes.
        holder.vertices.assign(bytes.data, bytes.data + (bytes.data != nullptr ? bytes.size : 0));
        data.data = holder.vertices.data();
    }
    holder.real->SetVertexData(data);
}

void GfxDeviceWorker::ReplayVBOSetIndexData(CommandStreamBuffer&, GfxCmdIndexData command, GfxIndexBytes bytes)
{
    ThreadedVBOHolder& holder = HolderOf(command.holder);
    IndexBufferData data;
    data.count = command.count;
    data.topologyMask = command.topologyMask;
    // Without indices the buffer still gets the count and topology mask, and data.indices keeps
    // its default.
    if (command.hasIndices)
    {
        const auto* indices = reinterpret_cast<const uint16_t*>(bytes.data);
        // The length is taken from command.count, not from the block's size, so the block must
        // hold at least count 16-bit values: 6 indices need 12 bytes.
        holder.indices.assign(indices, indices + (indices != nullptr ? command.count : 0));
        data.indices = holder.indices.data();
    }
    holder.real->SetIndexData(data);
}

void GfxDeviceWorker::ReplayVBODraw(CommandStreamBuffer&, GfxCmdDrawVBO draw)
{
    HolderOf(draw.holder).real->Draw(draw.channels, draw.firstIndexByte, draw.indexCount, draw.topology,
                                     draw.firstVertex, draw.vertexCount);
}

// The indices are passed on straight from the record's block and not stored in the holder, unlike
// those of ReplayVBOSetIndexData.
void GfxDeviceWorker::ReplayVBODrawCustomIndexed(CommandStreamBuffer&, GfxCmdDrawCustomIndexed draw,
                                                 GfxCustomIndices indices)
{
    HolderOf(draw.holder)
        .real->DrawWithIndices(draw.channels, reinterpret_cast<const uint16_t*>(indices.data), draw.indexCount,
                               draw.topology, draw.firstVertex, draw.endVertex, draw.vertexCount);
}

void GfxDeviceWorker::ReplayVBORebuildBuffers(CommandStreamBuffer&, ThreadedVBOHolder* holder)
{
    holder->real->RebuildBuffers();
}

void GfxDeviceWorker::ReplayVBORenderThreadHook(CommandStreamBuffer&, ThreadedVBOHolder* holder)
{
    holder->real->RenderThreadHook();
}

void GfxDeviceWorker::ReplayVBOSetStreamMode(CommandStreamBuffer&, GfxCmdHolderValue command)
{
    HolderOf(command.holder).real->SetStreamMode(command.first, uint8_t(command.second));
}

void GfxDeviceWorker::ReplayVBOSetIndexDataDynamic(CommandStreamBuffer&, GfxCmdHolderValue command)
{
    HolderOf(command.holder).real->SetIndexDataDynamic(command.first != 0);
}

void GfxDeviceWorker::ReplayVBOWriteStream(CommandStreamBuffer&, GfxCmdWriteStream command, GfxStreamBytes bytes)
{
    // The bytes arrived as an argument, so leaving early does not disturb the reading of the next
    // record.
    if (!m_Device->IsValidState())
        return;
    VBO* real = HolderOf(command.holder).real;
    VertexStreamMapping mapping;
    if (!real->MapVertexStream(mapping, command.stream))
    {
        ReportError("Failed to map vertex stream!", __LINE__);
        return;
    }
    // Widened to size_t before multiplying, so a large stride times vertex count does not wrap at
    // 32 bits.
    const size_t room = size_t(mapping.stride) * mapping.vertexCount;
    // Copies the smaller of the mapped room and the recorded bytes. With a stride of 16 and 10
    // vertices the room is 160, so a block of 200 bytes is cut to 160 and one of 100 leaves the
    // last 60 untouched.
    if (mapping.address != nullptr)
        std::memcpy(mapping.address, bytes.data, std::min<size_t>(room, bytes.size));
    // The mapping succeeded, so it is closed even if it gave no address and nothing was copied.
    real->UnmapVertexStream(command.stream);
}

// Reads the vertex and index blocks that follow the record in the stream, placing them in the
// chunk's own memory without a copy in between. ReplayDynamicDrawChunk later draws from the same
// dynamic buffer.
void GfxDeviceWorker::ReplayDynamicChunk(CommandStreamBuffer& stream, GfxCmdDynamicChunk chunk)
{
    DynamicVBO& buffer = m_Device->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // A chunk without indices passes null for the index pointer, so none is requested.
    const bool begun = buffer.BeginChunk(chunk.channelMask, chunk.vertexCount, chunk.indexCount, chunk.primitiveKind,
                                         &vertices, chunk.indexCount > 0 ? &indices : nullptr);
    // BeginChunk may have written to the pointers before failing, so both are reset and the reads
    // below get no destination.
    if (!begun)
        vertices = indices = nullptr;
    // The blocks are read even if the chunk did not begin: they lie in the stream ahead of the
    // next record, which would otherwise be decoded from the middle of vertex data.
    stream.ReadLargeBlock(vertices, chunk.vertexCount * chunk.stride, 4, LargeBlockChunk());
    if (chunk.indexCount > 0)
        stream.ReadLargeBlock(indices, chunk.indexCount * uint32_t(sizeof(uint16_t)), 4, LargeBlockChunk());
    // Paired with a successful BeginChunk, and placed after both reads because they fill the
    // memory it handed out.
    if (begun)
        buffer.EndChunk(chunk.vertexCount, chunk.indexCount);
}

void GfxDeviceWorker::ReplayDynamicDrawChunk(CommandStreamBuffer&, ChannelAssignments channels)
{
    m_Device->GetDynamicVBO().DrawChunk(channels);
}

// ---- Skinning. The real device's own CPU pass runs the jobs on the job scheduler into its mapped
// buffers, and at the end waits for them, frees their buffers and unmaps.

void GfxDeviceWorker::ReplayBeginSkinning(CommandStreamBuffer&, int32_t meshCount)
{
    m_Device->BeginSkinning(meshCount);
}

void GfxDeviceWorker::ReplaySkinMesh(CommandStreamBuffer&, GfxCmdSkinMesh command)
{
    m_Device->SkinMesh(command.job, HolderOf(command.holder).real);
}

void GfxDeviceWorker::ReplayEndSkinning(CommandStreamBuffer&) { m_Device->EndSkinning(); }

void GfxDeviceWorker::ReplayDeleteGPUSkinningInfo(CommandStreamBuffer&, GPUSkinningInfo* record)
{
    m_Device->DeleteGPUSkinningInfo(record);
}

void GfxDeviceWorker::ReplaySkinOnGPU(CommandStreamBuffer&, GfxCmdSkinOnGPU command)
{
    // The destination is set at replay, just before skinning, because the holder's real buffer
    // exists only once its creation has been replayed.
    command.record->SetDestVBO(HolderOf(command.holder).real);
    m_Device->SkinOnGPU(command.record, command.flush != 0);
}

void GfxDeviceWorker::ReplayUpdateSkinSourceData(CommandStreamBuffer&, GfxCmdSkinSourceData command)
{
    m_Device->UpdateSkinSourceData(command.record, command.vertices, command.influences, command.dirty != 0);
}

void GfxDeviceWorker::ReplayUpdateSkinBonePoses(CommandStreamBuffer&, GfxCmdSkinBonePoses command, GfxBonePoses poses)
{
    // The stream's bytes need not be aligned for matrices: copy them out.
    m_Bones.resize(poses.size / sizeof(Matrix4x4f));
    if (poses.data != nullptr)
        std::memcpy(static_cast<void*>(m_Bones.data()), poses.data, poses.size);
    // The count is derived from the block's size, so 128 bytes of 64-byte matrices give 2 poses.
    // The size must be a whole number of matrices for the copy above to fit.
    m_Device->UpdateSkinBonePoses(command.record, int(m_Bones.size()), m_Bones.data());
}

// ---- Batching

void GfxDeviceWorker::ReplayBeginDynamicBatching(CommandStreamBuffer&, GfxCmdBeginDynamicBatching command)
{
    // Records of the dynamic family drive the device's static batching calls, and those of the
    // static family its dynamic ones. Begin, mesh and end must stay on the same side of this
    // pairing.
    m_Device->BeginStaticBatching(command.channels, GfxPrimitiveType(command.topology));
}

void GfxDeviceWorker::ReplayDynamicBatchMesh(CommandStreamBuffer&, GfxCmdDynamicBatchMesh command,
                                             GfxBatchIndices indices)
{
    m_Device->StaticBatchMesh(command.firstVertex, command.vertexCount,
                              reinterpret_cast<const uint16_t*>(indices.data), 0, command.indexCount);
}

void GfxDeviceWorker::ReplayEndDynamicBatching(CommandStreamBuffer&, GfxCmdEndDynamicBatching command)
{
    if (VBO* real = HolderOf(command.holder).real)
        m_Device->EndStaticBatching(*real, command.matrix, command.transformType, command.channelMask);
}

void GfxDeviceWorker::ReplayBeginStaticBatching(CommandStreamBuffer&, GfxCmdBeginStaticBatching command)
{
    m_Device->BeginDynamicBatching(command.channels, command.channelMask, command.vertexCapacity, command.indexCapacity,
                                   GfxPrimitiveType(command.topology));
}

void GfxDeviceWorker::ReplayStaticBatchMesh(CommandStreamBuffer&, GfxCmdStaticBatchMesh command,
                                            GfxStaticBatchData block)
{
    const uint8_t* data = block.data;
    BatchSourceVertices vertices;
    size_t at = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Channels outside the mask take no room in the block, so they must not advance the
        // offset.
        if ((command.channelMask & (1u << channel)) == 0)
            continue;
        const uint32_t valueSize = uint32_t(GetDefaultChannelByteSize(channel));
        vertices.channels[channel] = data + at;
        vertices.strides[channel] = valueSize;
        // Channels lie one after another, not interleaved. With 4 vertices and two enabled
        // channels of 12 and 8 bytes, the first starts at 0, the second at 48 and the indices at
        // 80.
        at += size_t(command.vertexCount) * valueSize;
    }
    const auto* indices = command.indexCount > 0 ? reinterpret_cast<const uint16_t*>(data + at) : nullptr;
    m_Device->DynamicBatchMesh(command.matrix, vertices, 0, command.vertexCount, indices, 0, command.indexCount);
}

void GfxDeviceWorker::ReplayDynamicBatchSprite(CommandStreamBuffer&, GfxCmdDynamicBatchSprite command,
                                               GfxSpriteBatchData block)
{
    const uint32_t vertexBytes = command.vertexCount * kSpriteVertexSize;
    const uint8_t* data = block.data;
    // The block holds the vertices and then the indices, so the index pointer is the start plus
    // the vertex bytes. It stays null when the block is empty.
    m_Device->DynamicBatchSprite(command.matrix, data, command.vertexCount,
                                 data != nullptr ? reinterpret_cast<const uint16_t*>(data + vertexBytes) : nullptr,
                                 command.indexCount, command.colour);
}

void GfxDeviceWorker::ReplayEndStaticBatching(CommandStreamBuffer&, int32_t transformType)
{
    m_Device->EndDynamicBatching(transformType);
}

void GfxDeviceWorker::ReplayAddBatchingStats(CommandStreamBuffer&, GfxCmdAddBatchingStats command)
{
    m_Device->AddBatchingStats(command.triangles, command.vertices, command.batchedDraws);
}
