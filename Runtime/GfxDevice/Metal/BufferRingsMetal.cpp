#include "Runtime/GfxDevice/Metal/BufferRingsMetal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
mtl::BufferPtr NewMetalBuffer(const mtl::DevicePtr& device, const void* bytes, size_t length)
{
    if (device != nullptr)
        return bytes != nullptr ? device->NewBuffer(bytes, length) : device->NewBuffer(length);
    auto buffer = std::make_shared<mtl::Buffer>(length);
    if (bytes != nullptr && length > 0)
        std::memcpy(buffer->Contents(), bytes, length);
    return buffer;
}
} // namespace

size_t UpdateMetalBuffer(const mtl::DevicePtr& device, mtl::BufferPtr& buffer, bool force, const void* bytes,
                         size_t length)
{
    if (buffer != nullptr && buffer->GetLength() == length && !force)
    {
        if (bytes != nullptr && length > 0)
            std::memcpy(buffer->Contents(), bytes, length);
        return buffer->GetLength();
    }
    buffer = NewMetalBuffer(device, bytes, length);
    return buffer->GetLength();
}

void MetalBufferSlot::Reserve(const mtl::DevicePtr& device, size_t n)
{
    const uint64_t needed = used + RoundUpToRingAlignmentMetal(n);
    if (buffer == nullptr || capacity < needed)
    {
        buffer = NewMetalBuffer(device, nullptr, size_t(needed));
        capacity = needed;
        used = 0;
    }
}

void MetalBufferRing::BeginFrame(uint32_t frame, int32_t completedFrame)
{
    MetalBufferSlot& slot = slots[frame % 3];
    if (slot.frame > completedFrame)
        slot.capacity = 0;
    slot.frame = int32_t(frame);
    slot.used = 0;
    current = &slot;
}

uint16_t* SharedIndexRingMetal::ReserveIndices(size_t count, size_t& bytes)
{
    bytes = 2 * std::min(count, kMaxIndices);
    MetalBufferSlot& slot = *m_Ring.current;
    if (slot.buffer == nullptr)
    {
        slot.buffer = NewMetalBuffer(m_Device, nullptr, std::max(bytes, kFirstBufferBytes));
        slot.capacity = slot.buffer->GetLength();
        slot.used = 0;
    }
    slot.Reserve(m_Device, bytes);
    return reinterpret_cast<uint16_t*>(slot.Write());
}

void SharedIndexRingMetal::Release()
{
    for (MetalBufferSlot& slot : m_Ring.slots)
        slot = MetalBufferSlot();
    m_Ring.current = &m_Ring.slots[0];
}

size_t ConvertQuadsToTrianglesMetal(const uint16_t* quads, size_t quadCount, uint16_t* triangles, size_t maxQuads)
{
    const size_t count = std::min(quadCount, maxQuads);
    for (size_t q = 0; q < count; ++q)
    {
        const uint16_t* quad = quads + q * 4;
        uint16_t* out = triangles + q * 6;
        out[0] = quad[0];
        out[1] = quad[1];
        out[2] = quad[2];
        out[3] = quad[0];
        out[4] = quad[2];
        out[5] = quad[3];
    }
    return count;
}

mtl::BufferPtr MakeQuadIndexBufferMetal(const mtl::DevicePtr& device)
{
    std::vector<uint16_t> indices(kQuadIndexBufferQuadsMetal * 6);
    for (size_t quad = 0; quad < kQuadIndexBufferQuadsMetal; ++quad)
    {
        const uint16_t v = uint16_t(quad * 4);
        const uint16_t pattern[6] = {uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3), v};
        std::memcpy(&indices[quad * 6], pattern, sizeof(pattern));
    }
    mtl::BufferPtr buffer;
    UpdateMetalBuffer(device, buffer, false, indices.data(), indices.size() * 2);
    return buffer;
}
