#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

// Arrays of numbers quantized to a fixed number of bits, the compact form in which files store compressed
// meshes and rotation curves. Items are packed back to back, least significant bit first, each with the
// vector's bit width. Unpacking reads only what m_Data holds: items
// that a corrupt m_NumItems places beyond it read as zero bits (callers check counts first).

// A non-negative float as an unsigned integer: truncated, NaN as 0, and values the integer cannot hold
// (a step count of 2^32 - 1 is 2^32 in single precision) as its largest value.
uint32_t SaturatingFloatToUInt32(float value);

// Unsigned integers, the width the smallest that holds the largest item.
struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    void Pack(const uint32_t* items, uint32_t count);
    void Pack(const uint16_t* items, uint32_t count);
    // m_NumItems values.
    std::vector<uint32_t> Unpack() const;
    // Whether m_Data holds all m_NumItems items; a corrupt count is refused before anything is sized by it.
    bool HoldsItems() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Floats quantized to m_BitSize bits over [m_Start, m_Start + m_Range].
struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    // Packs consecutive floats with the given width (capped at 32).
    void Pack(const float* items, uint32_t count, int bitSize);
    // Packs itemsPerChunk floats from each of chunkCount chunks lying chunkStride bytes apart, so that a
    // channel packs straight out of interleaved vertices. With adjustBitSize the width grows by
    // ceil(log2(range)), kept within 1-32.
    void Pack(const void* chunks, int itemsPerChunk, size_t chunkStride, uint32_t chunkCount, int bitSize,
              bool adjustBitSize);
    std::vector<float> Unpack() const;
    // Unpacks chunkCount chunks of itemsPerChunk floats, from item startItem on, into chunks lying
    // chunkStride bytes apart. A chunk count of -1 unpacks m_NumItems / itemsPerChunk chunks.
    void Unpack(void* chunks, int itemsPerChunk, size_t chunkStride, uint32_t startItem, int64_t chunkCount) const;
    // Whether m_Data holds all m_NumItems items; a corrupt count is refused before anything is sized by it.
    bool HoldsItems() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Unit quaternions in 32 bits each: the largest component's index and sign in 3 bits, the others in 9,
// 10 and 10 bits; the largest is rebuilt from the unit length.
struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;

    void Pack(const Quaternionf* items, uint32_t count);
    std::vector<Quaternionf> Unpack() const;
    // Whether m_Data holds all m_NumItems items; a corrupt count is refused before anything is sized by it.
    bool HoldsItems() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

template<> struct SerializeTraits<PackedIntVector> : RecordSerializeTraits<PackedIntVector, 12, false> {};
template<> struct SerializeTraits<PackedFloatVector> : RecordSerializeTraits<PackedFloatVector, 20, false> {};
template<> struct SerializeTraits<PackedQuatVector> : RecordSerializeTraits<PackedQuatVector, 8, false> {};
