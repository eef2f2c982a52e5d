// Replays of the compute and random-write target commands.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Graphics/Device/GfxDevice.h"

#include <algorithm>
#include <vector>

// Carries compute commands from the stream to the real device: buffers, programs, constant
// buffers, resource bindings and dispatches. Plain buffers go by a number that is narrowed to 32
// bits for the device, while programs and constant buffers go by a ClientComputeCell that a create
// record fills with the real handle. Update and dispatch records read that handle back, so they
// have to come after creation and before the destroy record, which frees the cell. Commands of
// variable length read their lists from the stream themselves, in the order they were written.
void GfxDeviceWorker::ReplaySetComputeBufferData(CommandStreamBuffer&, uint64_t buffer, uint64_t, GfxComputeBytes data)
{
    m_Device->SetComputeBufferData(uint32_t(buffer), data.data, int(data.size));
}

// Reads back into the caller's memory, which has to stay valid until the reply semaphore is
// signalled. The signal comes after the read, so whoever waits on it finds the data in place.
void GfxDeviceWorker::ReplayGetComputeBufferData(CommandStreamBuffer&, uint64_t buffer, uint64_t size, void* destination)
{
    m_Device->GetComputeBufferData(uint32_t(buffer), destination, int(size));
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayCopyComputeBufferCount(CommandStreamBuffer&, uint64_t source, uint64_t destination,
                                                   int32_t offset)
{
    m_Device->CopyComputeBufferCount(uint32_t(source), uint32_t(destination), uint32_t(offset));
}

void GfxDeviceWorker::ReplaySetRandomWriteTargetTexture(CommandStreamBuffer&, int32_t index, uint64_t texture)
{
    m_Device->SetRandomWriteTargetTexture(index, TextureID(texture));
}

void GfxDeviceWorker::ReplaySetRandomWriteTargetBuffer(CommandStreamBuffer&, int32_t index, uint64_t buffer)
{
    m_Device->SetRandomWriteTargetBuffer(index, uint32_t(buffer));
}

void GfxDeviceWorker::ReplayClearRandomWriteTargets(CommandStreamBuffer&) { m_Device->ClearRandomWriteTargets(); }

void GfxDeviceWorker::ReplayCreateComputeProgram(CommandStreamBuffer&, ClientComputeCell* cell, uint64_t,
                                                 GfxComputeBytes code)
{
    const intptr_t real = m_Device->CreateComputeProgram(code.data, code.size);
    // The handle is kept in the cell, where dispatch and destroy records look it up.
    if (cell != nullptr)
        cell->real = real;
}

// Frees the cell as well as the program, so no later record may name it. The handle is read before
// the cell goes.
void GfxDeviceWorker::ReplayDestroyComputeProgram(CommandStreamBuffer&, ClientComputeCell* cell)
{
    if (cell == nullptr)
        return;
    m_Device->DestroyComputeProgram(cell->real);
    delete cell;
}

namespace
{
// The cell pointers that follow a constant-buffer record's count.
std::vector<ClientComputeCell*> ReadCells(CommandStreamBuffer& stream, int32_t count)
{
    // A negative count becomes an empty list, not a huge size after the conversion to size_t.
    std::vector<ClientComputeCell*> cells(size_t(std::max(count, 0)), nullptr);
    // Pointers are read one at a time; where the stream gives no item the entry stays null, which
    // the callers test for.
    for (ClientComputeCell*& cell : cells)
        if (ClientComputeCell* const* item = stream.ReadValueType<ClientComputeCell*>())
            cell = *item;
    return cells;
}
} // namespace

// Makes the constant buffers in one device call and hands the resulting handles back through the
// cells.
void GfxDeviceWorker::ReplayCreateComputeConstantBuffers(CommandStreamBuffer& stream, int32_t count)
{
    const std::vector<ClientComputeCell*> cells = ReadCells(stream, count);
    std::vector<uint32_t> sizes(cells.size(), 0);
    std::vector<intptr_t> real(cells.size(), 0);
    // A null cell keeps its place with size 0, so index i means the same buffer in cells, sizes
    // and real.
    for (size_t i = 0; i < cells.size(); ++i)
        sizes[i] = cells[i] != nullptr ? cells[i]->size : 0;
    m_Device->CreateComputeConstantBuffers(int(cells.size()), sizes.data(), real.data());
    // The device wrote its handles to the local array; they are moved into the cells so that later
    // records find them.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] != nullptr)
            cells[i]->real = real[i];
}

void GfxDeviceWorker::ReplayDestroyComputeConstantBuffers(CommandStreamBuffer& stream, int32_t count)
{
    const std::vector<ClientComputeCell*> cells = ReadCells(stream, count);
    std::vector<intptr_t> real(cells.size(), 0);
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] != nullptr)
        {
            // The handle is copied out before the cell is freed, because the device call comes
            // after the loop. A cell may therefore appear just once in the list.
            real[i] = cells[i]->real;
            delete cells[i];
        }
    m_Device->DestroyComputeConstantBuffers(int(cells.size()), real.data());
}

void GfxDeviceWorker::ReplayCreateComputeBuffer(CommandStreamBuffer&, uint64_t buffer, uint64_t count, uint64_t stride,
                                                int32_t flags)
{
    m_Device->CreateComputeBuffer(uint32_t(buffer), int(count), int(stride), uint32_t(flags));
}

void GfxDeviceWorker::ReplayDestroyComputeBuffer(CommandStreamBuffer&, uint64_t buffer)
{
    m_Device->DestroyComputeBuffer(uint32_t(buffer));
}

// The record is followed by count entries of cell, size, offset and slot, then a 64-bit data size,
// then the data block. The reads have to keep this order, as nothing in the stream marks the
// fields.
void GfxDeviceWorker::ReplayUpdateComputeConstantBuffers(CommandStreamBuffer& stream, int32_t count, int32_t dirtyMask)
{
    const size_t n = size_t(std::max(count, 0));
    std::vector<intptr_t> real(n, 0);
    std::vector<int32_t> sizes(n, 0), offsets(n, 0), slots(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        // A null cell leaves handle 0 in its place; the three integers after it are read
        // regardless, to stay in step with the stream.
        if (const ClientComputeCell* cell = Read<ClientComputeCell*>(stream))
            real[i] = cell->real;
        sizes[i] = Read<int32_t>(stream);
        offsets[i] = Read<int32_t>(stream);
        slots[i] = Read<int32_t>(stream);
    }
    const uint32_t dataSize = uint32_t(Read<uint64_t>(stream));
    // The scratch buffer is a member, so its allocation is reused from one update to the next. Its
    // contents hold only until the next resize or read into it.
    m_Scratch.resize(dataSize);
    stream.ReadLargeBlock(m_Scratch.data(), dataSize, 4, LargeBlockChunk());
    m_Device->UpdateComputeConstantBuffers(int(n), real.data(), uint32_t(dirtyMask), m_Scratch.data(), dataSize,
                                           sizes.data(), offsets.data(), slots.data());
}

void GfxDeviceWorker::ReplayUpdateComputeResources(CommandStreamBuffer& stream)
{
    // Reads one list as a 32-bit count followed by its entries; a count below zero reads as an
    // empty list. The entry reader must take exactly the fields that were written, or the next
    // list's count is read from the wrong place.
    auto readList = [&stream](auto& list, auto readEntry) {
        list.resize(size_t(std::max(Read<int32_t>(stream), 0)));
        for (auto& entry : list)
            readEntry(entry);
    };
    std::vector<ComputeTextureBinding> textures;
    std::vector<int32_t> samplers;
    std::vector<ComputeBufferBinding> buffers;
    std::vector<ComputeOutputBinding> outputs;
    // The four lists follow each other as textures, samplers, buffers and outputs. Two textures,
    // for example, take a count of 2 and then two pairs of 64-bit texture and 32-bit unit before
    // the sampler count.
    readList(textures, [&stream](ComputeTextureBinding& entry) {
        entry.texture = TextureID(Read<uint64_t>(stream));
        entry.unit = Read<int32_t>(stream);
    });
    readList(samplers, [&stream](int32_t& entry) { entry = Read<int32_t>(stream); });
    readList(buffers, [&stream](ComputeBufferBinding& entry) {
        entry.buffer = Read<uint64_t>(stream);
        entry.slot = Read<int32_t>(stream);
    });
    readList(outputs, [&stream](ComputeOutputBinding& entry) {
        entry.buffer = Read<uint64_t>(stream);
        entry.counter = Read<uint64_t>(stream);
        entry.slot = Read<int32_t>(stream);
    });
    m_Device->UpdateComputeResources(int(textures.size()), textures.data(), int(samplers.size()), samplers.data(),
                                     int(buffers.size()), buffers.data(), int(outputs.size()), outputs.data());
}

void GfxDeviceWorker::ReplayDispatchComputeProgram(CommandStreamBuffer&, ClientComputeCell* cell, int32_t x,
                                                   int32_t y, int32_t z)
{
    // The cell supplies the real handle; a dispatch without one is dropped.
    if (cell != nullptr)
        m_Device->DispatchComputeProgram(cell->real, x, y, z);
}
