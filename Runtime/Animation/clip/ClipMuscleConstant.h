#pragma once

#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Animation/sorvik/HumanPose.h"

#include <cstdint>

class BinaryReadTransfer;
class BinaryWriteTransfer;
class TypeTreeTransfer;

// The runtime form of a clip that the Animator plays: its sampled curves, time range and loop settings,
// root-motion reference frames, the pose difference over the clip and the tables that tie the clip's
// values to the Animator's values. It lives, with everything it points to, in its clip's chained allocator.
namespace sorvik
{
    // Slots of the humanoid and motion values that a clip may drive.
    constexpr int kClipMuscleSlotCount = 134;

    // A curve's values at the clip's start and stop.
    struct ValueDelta
    {
        static constexpr const char* kTypeName = "ValueDelta";

        float m_Start = 0.0f;
        float m_Stop = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_Start, "m_Start");
            blob.Value(m_Stop, "m_Stop");
        }
    };

    struct alignas(16) ClipMuscleConstant
    {
        static constexpr const char* kTypeName = "ClipMuscleConstant";
        static constexpr int kVersion = 2;

        ClipMuscleConstant();

        HumanPose m_DeltaPose;
        xform m_StartX;
        xform m_LeftFootStartX;   // relative to m_StartX
        xform m_RightFootStartX;  // relative to m_StartX
        xform m_MotionStartX;
        xform m_MotionStopX;
        float4 m_AverageSpeed{0.0f, 0.0f, 0.0f, 0.0f};
        OffsetPtr<Clip> m_Clip;
        float m_StartTime = 0.0f;  // seconds, clip time of normalized time 0
        float m_StopTime = 1.0f;   // seconds, clip time of normalized time 1
        float m_OrientationOffsetY = 0.0f;
        float m_Level = 0.0f;
        float m_CycleOffset = 0.0f;
        float m_AverageAngularSpeed = 0.0f;
        // Per slot, the index of its curve among the clip's sampled values; -1 = no curve.
        int32_t m_IndexArray[kClipMuscleSlotCount];
        OffsetPtrArray<ValueDelta> m_ValueArrayDelta;
        bool m_Mirror = false;
        bool m_LoopTime = false;
        bool m_LoopBlend = false;
        bool m_LoopBlendOrientation = false;
        bool m_LoopBlendPositionY = false;
        bool m_LoopBlendPositionXZ = false;
        bool m_KeepOriginalOrientation = false;
        bool m_KeepOriginalPositionY = true;
        bool m_KeepOriginalPositionXZ = false;
        bool m_HeightFromFeet = false;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_DeltaPose, "m_DeltaPose");
            blob.Record(m_StartX, "m_StartX");
            blob.Record(m_LeftFootStartX, "m_LeftFootStartX");
            blob.Record(m_RightFootStartX, "m_RightFootStartX");
            blob.Record(m_MotionStartX, "m_MotionStartX");
            blob.Record(m_MotionStopX, "m_MotionStopX");
            blob.Record(m_AverageSpeed, "m_AverageSpeed");
            blob.Pointer(m_Clip, "m_Clip", 8);
            blob.Value(m_StartTime, "m_StartTime");
            blob.Value(m_StopTime, "m_StopTime");
            blob.Value(m_OrientationOffsetY, "m_OrientationOffsetY");
            blob.Value(m_Level, "m_Level");
            blob.Value(m_CycleOffset, "m_CycleOffset");
            blob.Value(m_AverageAngularSpeed, "m_AverageAngularSpeed");
            blob.StaticVector(m_IndexArray, "m_IndexArray");
            blob.Array(m_ValueArrayDelta, "m_ValueArrayDelta", 4);
            blob.Value(m_Mirror, "m_Mirror");
            blob.Value(m_LoopTime, "m_LoopTime");
            blob.Value(m_LoopBlend, "m_LoopBlend");
            blob.Value(m_LoopBlendOrientation, "m_LoopBlendOrientation");
            blob.Value(m_LoopBlendPositionY, "m_LoopBlendPositionY");
            blob.Value(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
            blob.Value(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
            blob.Value(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
            blob.Value(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
            blob.Value(m_HeightFromFeet, "m_HeightFromFeet");
            blob.Align();
        }
        // The three passes, each run with the clip's allocator behind it (the functions below).
        void TransferRead(BlobReader& pass);
        void TransferWrite(BlobWriter& pass);
        void TransferTypeTree(BlobTypeTree& pass);
    };

    // Reads a constant (and everything it points to) into a fresh block of the allocator, which must
    // hold no other blob: on failure the allocator is reset and null returned, with the fault reported
    // against the clip's name. serializedSize is the blob's recorded byte size (0 when unknown), given to
    // the allocator as its first block when it is plausible for the bytes left in the stream.
    ClipMuscleConstant* ReadClipMuscleConstant(BinaryReadTransfer& transfer, memory::ChainedAllocator& allocator,
                                               uint64_t serializedSize, const char* clipName);

    // Writes the constant; a missing Clip or binding is first created in the allocator. False when the
    // allocator failed (the stream then holds default records in their place).
    bool WriteClipMuscleConstant(BinaryWriteTransfer& transfer, ClipMuscleConstant& constant, memory::ChainedAllocator& allocator);

    // The constant's type-tree node under the field name (the clip's "m_MuscleClip").
    void TransferClipMuscleConstantTypeTree(TypeTreeTransfer& transfer, const char* name);

    // Null when the constant is sound, else what is wrong: its clip's faults and index slots that name no
    // sampled value.
    const char* FindClipMuscleConstantFault(const ClipMuscleConstant& constant);
}
