#pragma once

#include "Runtime/Animation/clip/CurveRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// The packed form in which files may store rotation curves. Items are packed back to back, least
// significant bit first, each with the vector's bit width. Unpacking reads only what m_Data holds: items
// that a corrupt m_NumItems places beyond it read as zero bits (callers check counts first).

// Unsigned integers, the width the smallest that holds the largest item.
struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    void Pack(const uint32_t* items, uint32_t count);
    // m_NumItems values.
    std::vector<uint32_t> Unpack() const;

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
    std::vector<float> Unpack() const;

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

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

// A rotation curve as files may store it: times in hundredths of a second as deltas from the previous
// key (measured from the earlier of 0 and the first key), values packed, slopes in 6 bits over their
// common range (in-slopes only when every key's in- and out-slopes are equal).
struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;

    void CompressQuaternionCurve(const QuaternionCurve& source);
    // Rebuilds the keys, wrap modes and path; the caches are invalidated. False, with no keys, when the
    // three vectors do not describe the same keys or hold fewer bytes than their counts need.
    bool DecompressQuaternionCurve(QuaternionCurve& target) const;
    bool IsConsistent() const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};

template<> struct SerializeTraits<PackedIntVector> : ClipRecordSerializeTraits<PackedIntVector, 12, false> {};
template<> struct SerializeTraits<PackedFloatVector> : ClipRecordSerializeTraits<PackedFloatVector, 20, false> {};
template<> struct SerializeTraits<PackedQuatVector> : ClipRecordSerializeTraits<PackedQuatVector, 8, false> {};
template<> struct SerializeTraits<CompressedAnimationCurve> : ClipRecordSerializeTraits<CompressedAnimationCurve, 52, false> {};
