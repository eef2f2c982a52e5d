// The client's compute programs, compute buffers and random-write targets. The back ends of this
// platform do nothing for them, but the client carries them like every other operation, so that a
// reader of the stream (the render thread, or a remote one) receives them.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>

namespace
{
// A program handle is the address of a cell cast to an integer, and 0 stands for no program.
// Callers hold the cell's address, never the real device's handle.
ClientComputeCell* ProgramCell(intptr_t handle) { return reinterpret_cast<ClientComputeCell*>(handle); }
ClientComputeCell* BufferCell(intptr_t handle) { return reinterpret_cast<ClientComputeCell*>(handle); }

// The real buffers of the cells, 0 for a null cell.
std::vector<intptr_t> RealBuffers(int count, const intptr_t* buffers)
{
    // A negative count is clamped before the cast; size_t(-1) would ask for an enormous vector.
    // Entries start at 0, which is what null cells keep.
    std::vector<intptr_t> real(size_t(std::max(count, 0)), 0);
    for (size_t i = 0; i < real.size(); ++i)
        if (const ClientComputeCell* cell = BufferCell(buffers[i]))
            real[i] = cell->real;
    return real;
}
} // namespace

void GfxDeviceClient::SetComputeBufferData(uint32_t buffer, const void* data, int size)
{
    if (!m_Serialize)
    {
        m_Real->SetComputeBufferData(buffer, data, size);
        return;
    }
    // A list cannot hold the data: a recording that sets it is discarded (the data is set once).
    MarkRecordingFailed();
    // Null data or a size of zero or less is recorded as zero bytes, so the length never promises
    // bytes that are not there. Without the test, a size of -1 would become a huge unsigned
    // number.
    const uint64_t bytes = data != nullptr && size > 0 ? uint64_t(size) : 0;
    WriteRecord<kGfxCmdSetComputeBufferData>(uint64_t(buffer), bytes, data);
}

void GfxDeviceClient::GetComputeBufferData(uint32_t buffer, void* destination, int size)
{
    // The test is for the ring and not for m_Serialize, because the caller needs the bytes on
    // return and a list replayed later could not supply them.
    if (!UsesRing())
    {
        m_Real->GetComputeBufferData(buffer, destination, size);
        return;
    }
    // The record carries the caller's destination pointer, so this thread must wait until it has
    // been filled. A negative size is sent as 0.
    WriteToRingAndWait<kGfxCmdGetComputeBufferData>(uint64_t(buffer), uint64_t(std::max(size, 0)), destination);
}

void GfxDeviceClient::CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset)
{
    if (!m_Serialize)
        m_Real->CopyComputeBufferCount(source, destination, offset);
    else
        WriteRecord<kGfxCmdCopyComputeBufferCount>(uint64_t(source), uint64_t(destination), int32_t(offset));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Texture and buffer identifiers are widened to 64 bits in the records, here and in the calls
    // below, so the reader must take them at that width.
    if (!m_Serialize)
        m_Real->SetRandomWriteTargetTexture(index, texture);
    else
        WriteRecord<kGfxCmdSetRandomWriteTargetTexture>(int32_t(index), uint64_t(texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, uint32_t buffer)
{
    if (!m_Serialize)
        m_Real->SetRandomWriteTargetBuffer(index, buffer);
    else
        WriteRecord<kGfxCmdSetRandomWriteTargetBuffer>(int32_t(index), uint64_t(buffer));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    if (!m_Serialize)
        m_Real->ClearRandomWriteTargets();
    else
        WriteRecord<kGfxCmdClearRandomWriteTargets>();
}

intptr_t GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // The cell gives the caller a handle at once, before a real program need exists. On the
    // serialized path its address goes into the record so that the reader can fill in the real
    // handle.
    auto* cell = new ClientComputeCell();
    if (!m_Serialize)
        cell->real = m_Real->CreateComputeProgram(code, codeSize);
    else
    {
        // A list cannot hold the code: a recording that makes a program is discarded.
        MarkRecordingFailed();
        // Null code is sent with length 0, whatever codeSize says.
        WriteRecord<kGfxCmdCreateComputeProgram>(cell, uint64_t(code != nullptr ? codeSize : 0), code);
    }
    return reinterpret_cast<intptr_t>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(intptr_t& program)
{
    ClientComputeCell* cell = ProgramCell(program);
    if (cell == nullptr)
        return;
    // The caller's handle is cleared on both paths, so a second call with the same variable
    // returns at the null test. Other copies of the handle are not cleared and dangle once the
    // cell is freed.
    program = 0;
    if (m_Serialize)
    {
        WriteRecord<kGfxCmdDestroyComputeProgram>(cell); // the render thread frees the cell
        return;
    }
    // The real handle is read from the cell, so the cell can only be deleted after this call.
    m_Real->DestroyComputeProgram(cell->real);
    delete cell;
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, intptr_t* buffers)
{
    // A negative count is treated as 0, so the vectors and loops below stay empty.
    count = std::max(count, 0);
    std::vector<ClientComputeCell*> cells(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // Each cell starts with a real handle of 0 and its buffer's size. The size travels inside
        // the cell, which is why the serialized path writes no separate list of sizes.
        cells[size_t(i)] = new ClientComputeCell{0, sizes[i]};
        buffers[i] = reinterpret_cast<intptr_t>(cells[size_t(i)]);
    }
    if (m_Serialize)
    {
        // The record holds only the count; the cell pointers follow it directly in the stream. The
        // reader must take exactly that many, or it would read the next record from the wrong
        // place.
        WriteRecord<kGfxCmdCreateComputeConstantBuffers>(int32_t(count));
        for (ClientComputeCell* cell : cells)
            m_Stream->WriteValueType<ClientComputeCell*>(cell);
        return;
    }
    // The real device writes its handles to a separate array, since buffers already holds the cell
    // addresses that the caller keeps.
    std::vector<intptr_t> real(static_cast<size_t>(count), 0);
    m_Real->CreateComputeConstantBuffers(count, sizes, real.data());
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->real = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, intptr_t* buffers)
{
    count = std::max(count, 0);
    if (m_Serialize)
    {
        // The render thread destroys the real buffers and frees the cells.
        WriteRecord<kGfxCmdDestroyComputeConstantBuffers>(int32_t(count));
        // Null cells are written too, so the number of pointers always equals the count in the
        // record.
        for (int i = 0; i < count; ++i)
            m_Stream->WriteValueType<ClientComputeCell*>(BufferCell(buffers[i]));
    }
    else
    {
        // The real handles are copied out before the cells are deleted, because they live nowhere
        // else on this side.
        std::vector<intptr_t> real = RealBuffers(count, buffers);
        for (int i = 0; i < count; ++i)
            delete BufferCell(buffers[i]);
        m_Real->DestroyComputeConstantBuffers(count, real.data());
    }
    // Both paths clear the caller's handles, because the cells are freed either here or by the
    // render thread.
    std::fill(buffers, buffers + count, intptr_t(0));
}

void GfxDeviceClient::CreateComputeBuffer(uint32_t buffer, int count, int stride, uint32_t flags)
{
    if (!m_Serialize)
        m_Real->CreateComputeBuffer(buffer, count, stride, flags);
    else
        WriteRecord<kGfxCmdCreateComputeBuffer>(uint64_t(buffer), uint64_t(int64_t(count)), uint64_t(int64_t(stride)),
                                                int32_t(flags));
}

void GfxDeviceClient::DestroyComputeBuffer(uint32_t buffer)
{
    if (!m_Serialize)
        m_Real->DestroyComputeBuffer(buffer);
    else if (buffer != 0)
        WriteRecord<kGfxCmdDestroyComputeBuffer>(uint64_t(buffer));
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const intptr_t* buffers, uint32_t dirtyMask,
                                                   const uint8_t* data, size_t dataSize, const int32_t* sizes,
                                                   const int32_t* offsets, const int32_t* bindSlots)
{
    // Nothing is sent for an empty update, not even a record with a zero count.
    if (count <= 0)
        return;
    if (!m_Serialize)
    {
        // The real device knows nothing of cells, so the handles are translated here. On the
        // serialized path the cells go as they are, because their real handles may not be filled
        // in yet.
        const std::vector<intptr_t> real = RealBuffers(count, buffers);
        m_Real->UpdateComputeConstantBuffers(count, real.data(), dirtyMask, data, dataSize, sizes, offsets, bindSlots);
        return;
    }
    // The stream order is count and mask, then cell, size, offset and slot for each buffer, then
    // the byte count and the data. The reader depends on this order. The cast of the mask keeps
    // its bits.
    WriteRecord<kGfxCmdUpdateComputeConstantBuffers>(int32_t(count), int32_t(dirtyMask));
    for (int i = 0; i < count; ++i)
    {
        m_Stream->WriteValueType<ClientComputeCell*>(BufferCell(buffers[i]));
        m_Stream->WriteValueType<int32_t>(sizes[i]);
        m_Stream->WriteValueType<int32_t>(offsets[i]);
        m_Stream->WriteValueType<int32_t>(bindSlots[i]);
    }
    // Null data counts as zero bytes even when dataSize is not zero, and the length goes ahead of
    // the block so the reader knows how much follows.
    const uint64_t bytes = data != nullptr ? uint64_t(dataSize) : 0;
    m_Stream->WriteValueType<uint64_t>(bytes);
    WriteLargeBlock(data, uint32_t(bytes));
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const ComputeTextureBinding* textures,
                                             int samplerCount, const int32_t* samplers, int bufferCount,
                                             const ComputeBufferBinding* buffers, int outputCount,
                                             const ComputeOutputBinding* outputs)
{
    if (!m_Serialize)
    {
        m_Real->UpdateComputeResources(textureCount, textures, samplerCount, samplers, bufferCount, buffers,
                                       outputCount, outputs);
        return;
    }
    // This record has no fixed part: four lists follow, always in the order textures, samplers,
    // buffers, outputs.
    WriteRecord<kGfxCmdUpdateComputeResources>();
    CommandStreamBuffer& stream = *m_Stream;
    // Each list starts with its own count, and a negative count becomes 0. An empty list still
    // writes that 0, so two textures and nothing else give 2, two texture entries, then 0, 0, 0.
    auto writeList = [&stream](int count, auto writeEntry) {
        count = std::max(count, 0);
        stream.WriteValueType<int32_t>(count);
        for (int i = 0; i < count; ++i)
            writeEntry(i);
    };
    writeList(textureCount, [&](int i) {
        stream.WriteValueType<uint64_t>(textures[i].texture);
        stream.WriteValueType<int32_t>(textures[i].unit);
    });
    writeList(samplerCount, [&](int i) { stream.WriteValueType<int32_t>(samplers[i]); });
    writeList(bufferCount, [&](int i) {
        stream.WriteValueType<uint64_t>(buffers[i].buffer);
        stream.WriteValueType<int32_t>(buffers[i].slot);
    });
    // An output entry has one more 64-bit value than a buffer entry, its counter, so the two lists
    // cannot share a reader.
    writeList(outputCount, [&](int i) {
        stream.WriteValueType<uint64_t>(outputs[i].buffer);
        stream.WriteValueType<uint64_t>(outputs[i].counter);
        stream.WriteValueType<int32_t>(outputs[i].slot);
    });
}

void GfxDeviceClient::DispatchComputeProgram(intptr_t program, int threadGroupsX, int threadGroupsY,
                                             int threadGroupsZ)
{
    ClientComputeCell* cell = ProgramCell(program);
    // A null program dispatches nothing and leaves no record.
    if (cell == nullptr)
        return;
    // Only the direct path may read cell->real here. The record carries the cell, since an earlier
    // create record may still be waiting to fill it.
    if (!m_Serialize)
        m_Real->DispatchComputeProgram(cell->real, threadGroupsX, threadGroupsY, threadGroupsZ);
    else
        WriteRecord<kGfxCmdDispatchComputeProgram>(cell, int32_t(threadGroupsX), int32_t(threadGroupsY),
                                                   int32_t(threadGroupsZ));
}
