/*
 * Clones an animator's memory tree into a single allocation. CloneAvatarMemory lets SnapshotWriter
 * walk the tree into a temporary buffer, then copies the bytes to a block from the caller's
 * allocator. In the walk, Push opens a record or array of known size, the fields are sent in
 * offset order, and Pop closes it; at a link, Pointer writes the whole target before the walk
 * returns to the parent's next field. The call order is therefore the layout, and a field added to
 * a memory struct needs its call at the matching place.
 */
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Serialize/BlobWriteTransfer.h"

#include <cstddef>
#include <cstring>

// Snapshots of an animator's memory tree: every record laid out depth first, in field order, into one block
// with the live layout, every link a self-relative offset, so that the block is complete wherever it lies.
// The blob writer lays the records out for the wide-pointer target (16-byte offset pointers, host order).
namespace sorvik
{
namespace
{
    // The walk below writes the records field by field; these pin the live layout it mirrors.
    static_assert(sizeof(OffsetPtr<int>) == 16 && alignof(OffsetPtr<int>) == 8);
    // The bytes from 16 up to 176 are sent as raw words, which is why both ends are pinned; the
    // later fields go by name. A new field that shifts an offset or the size stops the build here
    // until the walk is updated.
    static_assert(offsetof(AvatarMemory, m_AvatarX) == 16 && offsetof(AvatarMemory, m_Pivot) == 160 &&
                  offsetof(AvatarMemory, m_PivotWeight) == 176 && offsetof(AvatarMemory, m_FirstEval) == 180 && sizeof(AvatarMemory) == 192);
    static_assert(offsetof(ControllerMemory, m_StateMachineMemory) == 8 && offsetof(ControllerMemory, m_LayerCount) == 24 &&
                  offsetof(ControllerMemory, m_InteruptedTransitionsBlendingStateArray) == 32 && offsetof(ControllerMemory, m_Values) == 64 &&
                  sizeof(ControllerMemory) == 80);
    static_assert(offsetof(StateMachineMemory, m_MotionSetAutoWeightArray) == 8 && offsetof(StateMachineMemory, m_CurrentStateIndex) == 24 &&
                  offsetof(StateMachineMemory, m_CurrentStatePreviousTime) == 36 && offsetof(StateMachineMemory, m_InInterruptedTransition) == 68 &&
                  sizeof(StateMachineMemory) == 72);
    static_assert(offsetof(BlendingState, m_BlendFactor) == 64 && sizeof(BlendingState) == 72);
    static_assert(sizeof(ValueArray) == 144 && sizeof(ValueArrayMask) == 144 && offsetof(ValueArray, m_IntValues) == 24);
    static_assert(sizeof(MotionOutput) % 16 == 0 && sizeof(HumanPose) % 16 == 0);

    class SnapshotWriter
    {
    public:
        explicit SnapshotWriter(BlobWriteTransfer& blob) : m_Blob(blob) {}

        void AvatarMemoryRecord(const AvatarMemory& memory)
        {
            m_Blob.Push(sizeof(AvatarMemory), &memory, 16);
            Pointer(memory.m_ControllerMemory.Get(), 8, [this](const ControllerMemory& c) { ControllerMemoryRecord(c); });
            // The controller link has filled the first 16 bytes, so this starts at m_AvatarX: 176
            // - 16 = 160 bytes, sent as 40 words.
            Words(&memory.m_AvatarX, offsetof(AvatarMemory, m_PivotWeight) - offsetof(AvatarMemory, m_AvatarX));
            m_Blob.Transfer(memory.m_PivotWeight, "m_PivotWeight");
            m_Blob.Transfer(memory.m_FirstEval, "m_FirstEval");
            m_Blob.Transfer(memory.m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
            m_Blob.Pop();
        }

    private:
        // Writes one link and, if there is a target, the target itself through walk. The state is
        // local to each call, so links nested inside walk cannot disturb the outer one. A null
        // target still runs Begin and End, so the field keeps its place in the parent.
        template<class T, class F>
        void Pointer(const T* target, size_t alignment, F walk)
        {
            BlobPointerState state;
            m_Blob.BeginOffsetPtr(target != nullptr, &state, alignment);
            if (target != nullptr)
                walk(*target);
            m_Blob.EndOffsetPtr(state, alignment);
        }

        // Plain records of 32-bit lanes (xforms, float4s, poses) go word by word, padding included.
        void Words(const void* source, size_t size)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(source);
            // Stops at the last whole word: a size of 10 would send 8 bytes. Sizes therefore have
            // to be multiples of 4.
            for (size_t offset = 0; offset + 4 <= size; offset += 4)
            {
                uint32_t word;
                std::memcpy(&word, bytes + offset, 4);
                m_Blob.Transfer(word, "word");
            }
        }

        // Fills the gap after a lone 32-bit field so that the next 8-aligned link or element
        // starts where the live struct has it, for example a count at 0 and its link at 8.
        void Pad() { m_Blob.Transfer(uint32_t(0), "pad"); }

        // Meant for types without offset pointers: a self-relative link copied as plain words
        // would still hold the distance from its old place.
        template<class T>
        void PlainRecord(const T& record, size_t alignment)
        {
            m_Blob.Push(sizeof(T), &record, alignment);
            Words(&record, sizeof(T));
            m_Blob.Pop();
        }

        template<class T>
        void ArrayBlock(const T* elements, uint32_t count, size_t alignment)
        {
            // One-byte elements go one at a time because Words drops a remainder below four bytes,
            // so three bools would vanish. Larger elements have to be free of links, as they are
            // copied as words.
            m_Blob.Push(sizeof(T) * count, elements, alignment);
            if constexpr (sizeof(T) == 1)
                for (uint32_t i = 0; i < count; ++i)
                    m_Blob.Transfer(elements[i], "element");
            else
                Words(elements, sizeof(T) * count);
            m_Blob.Pop();
        }

        // A count and its array, as an OffsetPtrArray lays them out.
        template<class T>
        void CountedArray(const OffsetPtrArray<T>& array, size_t alignment)
        {
            m_Blob.Transfer(array.m_Count, "size");
            Pad();
            // An empty array is written with a null link even if the source still holds a pointer,
            // since there is no element to write.
            const T* data = array.m_Count != 0 ? array.m_Data.Get() : nullptr;
            Pointer(data, alignment, [this, &array, alignment](const T& first) { ArrayBlock(&first, array.m_Count, alignment); });
        }

        void ValueArrayRecord(const ValueArray& values)
        {
            // Six counted arrays of 24 bytes each (4 for the count, 4 of padding, 16 for the link)
            // make up the 144 bytes asserted above.
            m_Blob.Push(sizeof(ValueArray), &values, 8);
            CountedArray(values.m_BoolValues, 1);
            CountedArray(values.m_IntValues, 4);
            CountedArray(values.m_FloatValues, 4);
            CountedArray(values.m_PositionValues, 16);
            CountedArray(values.m_QuaternionValues, 16);
            CountedArray(values.m_ScaleValues, 16);
            m_Blob.Pop();
        }

        void ValueArrayMaskRecord(const ValueArrayMask& mask)
        {
            m_Blob.Push(sizeof(ValueArrayMask), &mask, 8);
            CountedArray(mask.m_BoolValues, 1);
            CountedArray(mask.m_IntValues, 1);
            CountedArray(mask.m_FloatValues, 1);
            CountedArray(mask.m_PositionValues, 1);
            CountedArray(mask.m_QuaternionValues, 1);
            CountedArray(mask.m_ScaleValues, 1);
            m_Blob.Pop();
        }

        void StateMachineMemoryRecord(const StateMachineMemory& memory)
        {
            m_Blob.Push(sizeof(StateMachineMemory), &memory, 8);
            m_Blob.Transfer(memory.m_MotionSetCount, "m_MotionSetCount");
            Pad();
            const float* weights = memory.m_MotionSetCount != 0 ? memory.m_MotionSetAutoWeightArray.Get() : nullptr;
            Pointer(weights, 4, [this, &memory](const float& first) { ArrayBlock(&first, memory.m_MotionSetCount, 4); });
            m_Blob.Transfer(memory.m_CurrentStateIndex, "m_CurrentStateIndex");
            m_Blob.Transfer(memory.m_NextStateIndex, "m_NextStateIndex");
            m_Blob.Transfer(memory.m_TransitionId, "m_TransitionId");
            // The eight floats must stay in declaration order, covering offsets 36 to 68. They
            // share one label, so the label cannot reveal a swap.
            for (float value : {memory.m_CurrentStatePreviousTime, memory.m_NextStatePreviousTime, memory.m_CurrentStateDuration,
                                memory.m_NextStateDuration, memory.m_ExitStateDuration, memory.m_TransitionTime, memory.m_TransitionDuration,
                                memory.m_TransitionOffset})
                m_Blob.Transfer(value, "time");
            m_Blob.Transfer(memory.m_InInterruptedTransition, "m_InInterruptedTransition");
            m_Blob.Transfer(memory.m_InTransition, "m_InTransition");
            m_Blob.Transfer(memory.m_ActiveGotoState, "m_ActiveGotoState");
            m_Blob.Pop();
        }

        // Has no Push of its own because the caller has opened the whole array. Four links make 64
        // bytes, the factor and its padding bring the element to 72, and the next element starts
        // right there.
        void BlendingStateFields(const BlendingState& state)
        {
            Pointer(state.m_DynamicValuesBlending.Get(), 8, [this](const ValueArray& v) { ValueArrayRecord(v); });
            Pointer(state.m_DynamicValuesBlendingMask.Get(), 8, [this](const ValueArrayMask& m) { ValueArrayMaskRecord(m); });
            Pointer(state.m_MotionBlending.Get(), 16, [this](const MotionOutput& m) { PlainRecord(m, 16); });
            Pointer(state.m_HumanPoseBlending.Get(), 16, [this](const HumanPose& p) { PlainRecord(p, 16); });
            m_Blob.Transfer(state.m_BlendFactor, "m_BlendFactor");
            Pad();
        }

        void ControllerMemoryRecord(const ControllerMemory& memory)
        {
            m_Blob.Push(sizeof(ControllerMemory), &memory, 8);
            m_Blob.Transfer(memory.m_StateMachineCount, "m_StateMachineCount");
            Pad();
            const OffsetPtr<StateMachineMemory>* slots = memory.m_StateMachineCount != 0 ? memory.m_StateMachineMemory.Get() : nullptr;
            Pointer(slots, 8, [this, &memory](const OffsetPtr<StateMachineMemory>& first) {
                const OffsetPtr<StateMachineMemory>* array = &first;
                // Opens the table of links, 16 bytes per machine, so two machines take 32. The
                // links cannot be copied as words, since each holds a distance from its own slot.
                m_Blob.Push(sizeof(OffsetPtr<StateMachineMemory>) * memory.m_StateMachineCount, array, 8);
                // Each state machine's memory follows right after its pointer is written.
                for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
                    Pointer(array[i].Get(), 8, [this](const StateMachineMemory& s) { StateMachineMemoryRecord(s); });
                m_Blob.Pop();
            });
            m_Blob.Transfer(memory.m_LayerCount, "m_LayerCount");
            Pad();
            const BlendingState* states = memory.m_LayerCount != 0 ? memory.m_InteruptedTransitionsBlendingStateArray.Get() : nullptr;
            Pointer(states, 8, [this, &memory](const BlendingState& first) {
                const BlendingState* array = &first;
                m_Blob.Push(sizeof(BlendingState) * memory.m_LayerCount, array, 8);
                for (uint32_t i = 0; i < memory.m_LayerCount; ++i)
                    BlendingStateFields(array[i]);
                m_Blob.Pop();
            });
            const float* weights = memory.m_LayerCount != 0 ? memory.m_LayerWeights.Get() : nullptr;
            Pointer(weights, 4, [this, &memory](const float& first) { ArrayBlock(&first, memory.m_LayerCount, 4); });
            Pointer(memory.m_Values.Get(), 8, [this](const ValueArray& v) { ValueArrayRecord(v); });
            m_Blob.Pop();
        }

        BlobWriteTransfer& m_Blob;
    };
}

AvatarMemory* CloneAvatarMemory(const AvatarMemory* memory, memory::Allocator& allocator, uint32_t& size)
{
    size = 0;
    if (memory == nullptr)
        return nullptr;
    DynamicArray<uint8_t> buffer(kMemAnimation);
    {
        // The inner scope destroys the blob writer before the buffer's size and data are read.
        BlobWriteTransfer blob(buffer, 0, -2);
        SnapshotWriter(blob).AvatarMemoryRecord(*memory);
    }
    // Set before the allocation, so if that fails the caller gets null along with a nonzero size
    // and has to test the pointer.
    size = static_cast<uint32_t>(buffer.Size());
    void* block = allocator.Allocate(buffer.Size(), 16);
    if (block == nullptr)
        return nullptr;
    // A plain byte copy is enough because the links are self-relative. The root record was pushed
    // first, so the start of the block is the AvatarMemory.
    std::memcpy(block, buffer.Data(), buffer.Size());
    return static_cast<AvatarMemory*>(block);
}
}
