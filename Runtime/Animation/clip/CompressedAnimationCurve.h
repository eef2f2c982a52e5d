#pragma once

#include "Runtime/Animation/clip/CurveRecords.h"
#include "Runtime/Serialize/PackedBitVector.h"

#include <cstdint>
#include <string>
#include <vector>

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
    // The time steps of the two: the keys' times into m_Times, and m_Times into the times of keys
    // already sized to its item count.
    void PackKeyTimes(const std::vector<KeyframeTpl<Quaternionf>>& keys);
    void UnpackKeyTimes(std::vector<KeyframeTpl<Quaternionf>>& keys) const;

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

template<> struct SerializeTraits<CompressedAnimationCurve> : RecordSerializeTraits<CompressedAnimationCurve, 52, false> {};
