/*
 * Reads, writes and describes the muscle constant of a clip, and checks it after reading. The
 * three passes share the field list of the Transfer template, so a field added there reaches all
 * of them. Reading builds the constant in the clip's allocator, then checks it, and hands it out
 * only if both steps succeed.
 */
#include "Runtime/Animation/clip/ClipMuscleConstant.h"

#include "Runtime/Animation/sorvik/BlobTransfer.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/FormatString.h"

#include <algorithm>

namespace sorvik
{
    namespace
    {
        constexpr uint64_t kMaximumMemoryPerStreamByte = 16;
    }

    ClipMuscleConstant::ClipMuscleConstant()
    {
        // A slot left at 0 would name the first curve, so unset slots need -1.
        std::fill_n(m_IndexArray, kClipMuscleSlotCount, -1);
    }

    void ClipMuscleConstant::TransferRead(BlobReader& pass) { Transfer(pass); }
    void ClipMuscleConstant::TransferWrite(BlobWriter& pass) { Transfer(pass); }
    void ClipMuscleConstant::TransferTypeTree(BlobTypeTree& pass) { Transfer(pass); }

    void HumanPose::TransferRead(BlobReader& pass) { Transfer(pass); }
    void HumanPose::TransferWrite(BlobWriter& pass) { Transfer(pass); }
    void HumanPose::TransferTypeTree(BlobTypeTree& pass) { Transfer(pass); }

    const char* FindClipMuscleConstantFault(const ClipMuscleConstant& constant)
    {
        const Clip* clip = constant.m_Clip.Get();
        if (clip == nullptr)
            return "the constant has no clip";
        // Must come before the count is taken, because GetClipCurveCount can wrap for a clip that
        // fails this check.
        if (const char* fault = FindClipFault(*clip))
            return fault;
        // Held in 64 bits so that a count above the signed 32-bit range does not turn negative.
        // With 5 curves, the slots may hold -1 to 4.
        const int64_t curveCount = GetClipCurveCount(*clip);
        for (int32_t index : constant.m_IndexArray)
        {
            if (index < -1 || index >= curveCount)
                return "an index slot names no curve of the clip";
        }
        return nullptr;
    }

    ClipMuscleConstant* ReadClipMuscleConstant(BinaryReadTransfer& transfer, memory::ChainedAllocator& allocator,
                                               uint64_t serializedSize, const char* clipName)
    {
        // The recorded size comes with the data: it sizes the first block only while it is plausible for
        // the bytes that follow (a blob takes more room in memory than in the stream, never this much).
        BlockCachedReader& stream = transfer.GetCachedReader();
        // Guards the unsigned subtraction, which would wrap to a huge size if the position were
        // past the end.
        const uint64_t bytesLeft = stream.GetRangeEnd() > stream.GetPosition() ? stream.GetRangeEnd() - stream.GetPosition() : 0;
        // With 100 bytes left, a recorded size of up to 1600 is accepted. A larger one is ignored
        // and does not fail the read.
        if (serializedSize <= kMaximumMemoryPerStreamByte * bytesLeft)
            allocator.AddBlock(serializedSize);
        ClipMuscleConstant* constant = allocator.Construct<ClipMuscleConstant>();
        BlobReader reader(transfer, allocator);
        const char* fault = nullptr;
        if (constant == nullptr)
            fault = "out of memory";
        else
        {
            reader.Record(*constant, "m_MuscleClip");
            // Tested before the constant is checked, since the check follows pointers that a
            // failed read may not have filled.
            if (reader.HasFailed())
                fault = "its data is truncated or corrupted";
            else
                fault = FindClipMuscleConstantFault(*constant);
        }
        if (fault == nullptr)
            return constant;
        const std::string message = FormatToString("The animation clip '%s' cannot be loaded: %s.", clipName, fault);
        LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeCorruptData, 0, 0);
        // Drops the constant together with everything read for it.
        allocator.Reset();
        return nullptr;
    }

    void TransferClipMuscleConstantTypeTree(TypeTreeTransfer& transfer, const char* name)
    {
        // A default constant is enough, as only the layout is described.
        ClipMuscleConstant sample;
        BlobTypeTree(transfer).Record(sample, name);
    }

    bool WriteClipMuscleConstant(BinaryWriteTransfer& transfer, ClipMuscleConstant& constant, memory::ChainedAllocator& allocator)
    {
        BlobWriter writer(transfer, allocator);
        writer.Record(constant, "m_MuscleClip");
        return !writer.HasFailed();
    }
}
