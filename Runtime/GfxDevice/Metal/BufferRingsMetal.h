#pragma once

// Per-frame buffer rings of the Metal device's vertex and index data. The CPU writes shared buffers the
// GPU reads later, so memory a frame still in flight uses is never overwritten: each ring has three
// per-frame slots, and a slot whose last frame the GPU has not completed gets a new buffer on its first
// reservation instead of waiting. Reservations are rounded up to 64 bytes.
//
// Used by the thread that owns the device.

#include "Platform/Metal/Metal.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kRingAlignmentMetal = 64;
constexpr size_t RoundUpToRingAlignmentMetal(size_t bytes)
{
    return (bytes + kRingAlignmentMetal - 1) / kRingAlignmentMetal * kRingAlignmentMetal;
}

// A buffer kept or replaced: with the same length and no force, the bytes (if any) are copied into it;
// otherwise a new buffer (with the bytes) replaces it. Returns the buffer's length.
size_t UpdateMetalBuffer(const mtl::DevicePtr& device, mtl::BufferPtr& buffer, bool force, const void* bytes,
                         size_t length);

struct MetalBufferSlot
{
    mtl::BufferPtr buffer;
    uint64_t capacity = 0;
    uint64_t used = 0;
    int32_t frame = -1;

    // Room for n more bytes (rounded up to 64): a slot too small gets a new buffer as large as what it
    // used this frame plus the request, and starts again at 0. The caller writes at Write().
    void Reserve(const mtl::DevicePtr& device, size_t n);
    uint8_t* Write() const { return static_cast<uint8_t*>(buffer->Contents()) + used; }
};

struct MetalBufferRing
{
    MetalBufferSlot slots[3];
    MetalBufferSlot* current = &slots[0];

    // Selects frame mod 3; a slot still in flight (its frame after the completed one) loses its buffer at
    // the next reservation.
    void BeginFrame(uint32_t frame, int32_t completedFrame);
};

// Indices the mesh buffers make at draw time (quads turned into triangles, caller indices), shared by all.
class SharedIndexRingMetal
{
public:
    static constexpr size_t kMaxIndices = 64000;
    static constexpr size_t kFirstBufferBytes = 131072;

    explicit SharedIndexRingMetal(mtl::DevicePtr device) : m_Device(std::move(device)) {}
    void BeginFrame(uint32_t frame, int32_t completedFrame) { m_Ring.BeginFrame(frame, completedFrame); }
    // Room for min(count, 64000) 16-bit indices; returns where to write and the bytes reserved.
    uint16_t* ReserveIndices(size_t count, size_t& bytes);
    // The slot the reserved indices are in; its used offset is where they start.
    MetalBufferSlot& Current() { return *m_Ring.current; }
    void Release();

private:
    mtl::DevicePtr m_Device;
    MetalBufferRing m_Ring;
};

// Quads (a, b, c, d) as triangles (a, b, c) and (a, c, d), at most maxQuads; returns the quads converted.
size_t ConvertQuadsToTrianglesMetal(const uint16_t* quads, size_t quadCount, uint16_t* triangles, size_t maxQuads);

// The static quad index pattern of the dynamic buffer: 16380 quads, vertex base v = 4 x quad, indices
// v+1, v+2, v, v+2, v+3, v.
constexpr size_t kQuadIndexBufferQuadsMetal = 16380;
mtl::BufferPtr MakeQuadIndexBufferMetal(const mtl::DevicePtr& device);
