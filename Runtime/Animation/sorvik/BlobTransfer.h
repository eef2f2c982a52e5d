#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"

#include <cstring>
#include <type_traits>

// The binary passes over a constant blob. Every blob record has one field body,
//     template<class Blob> void Transfer(Blob& blob);
// run by BlobReader to read the record and by BlobWriter to write it, so that both passes follow one
// field order. The stream layout: scalars 4 bytes (bool 1), a pointer's target inline without a marker,
// a blob array as a 32-bit count and its elements, a static vector as a 32-bit count (its capacity when
// written) and its elements.
namespace sorvik
{
    template<class T>
    concept BlobRecord = requires(T& record) { T::kSerializedSize; };

    // The bytes an element takes in the stream: a record names it, a scalar is its own size.
    template<class T>
    constexpr size_t SerializedSize()
    {
        if constexpr (BlobRecord<T>)
            return T::kSerializedSize;
        else
            return sizeof(T);
    }

    // Elements read and written as one block of bytes: bools, 32-bit scalars and records made only of
    // 32-bit scalars (which therefore hold no padding).
    template<class T>
    concept BlockElement = std::is_same_v<T, bool> || (std::is_trivially_copyable_v<T> && alignof(T) == 4 && sizeof(T) % 4 == 0);

    // Reads a blob from outside data. Every count is checked against the bytes left in the stream before
    // anything is allocated; a bad count, a read past the stream's range or a failed allocation marks
    // the read as failed (the stream reader reports the corruption), after which the blob must be
    // dropped: it may hold null arrays where the data promised elements.
    class BlobReader
    {
    public:
        BlobReader(BinaryReadTransfer& transfer, memory::Allocator& allocator) : m_Transfer(transfer), m_Allocator(allocator) {}

        static constexpr bool IsReading() { return true; }

        template<class T>
        void Value(T& value) { m_Transfer.TransferBasicData(value); }

        template<BlockElement T>
        void Array(OffsetPtrArray<T>& array, size_t alignment)
        {
            array.m_Count = 0;
            array.m_Data.Set(nullptr);
            const uint32_t count = ReadCount(sizeof(T));
            if (count == 0)
                return;
            T* elements = static_cast<T*>(m_Allocator.Allocate(count * sizeof(T), alignment));
            if (elements == nullptr)
            {
                m_AllocationFailed = true;
                m_Transfer.GetCachedReader().Skip(static_cast<uint64_t>(count) * sizeof(T));
                return;
            }
            m_Transfer.ReadDirect(elements, count * sizeof(T));
            if constexpr (std::is_same_v<T, bool>)
            {
                // A bool is never loaded from a byte other than 0 or 1.
                for (uint32_t i = 0; i < count; ++i)
                    elements[i] = reinterpret_cast<const uint8_t&>(elements[i]) != 0;
            }
            array.m_Count = count;
            array.m_Data.Set(elements);
        }

        // A null pointer first gets a default record; then the record is read.
        template<class T>
        void Pointer(OffsetPtr<T>& pointer, size_t alignment)
        {
            if (pointer.IsNull())
                pointer.Set(m_Allocator.Construct<T>(alignment));
            if (pointer.IsNull())
            {
                m_AllocationFailed = true;
                T scratch;
                scratch.Transfer(*this);
                return;
            }
            pointer->Transfer(*this);
        }

        // A stored count above the capacity reads the capacity and skips the surplus, so that the stream
        // stays in step with the fields that follow.
        template<class T, size_t N>
        void StaticVector(T (&elements)[N])
        {
            const uint32_t count = ReadCount(SerializedSize<T>());
            const uint32_t kept = count < N ? count : static_cast<uint32_t>(N);
            for (uint32_t i = 0; i < kept; ++i)
                Element(elements[i]);
            m_Transfer.GetCachedReader().Skip(static_cast<uint64_t>(count - kept) * SerializedSize<T>());
        }

        void Align() { m_Transfer.Align(); }

        bool HasFailed() { return m_AllocationFailed || m_Transfer.GetCachedReader().IsOutOfBounds(); }

    private:
        template<class T>
        void Element(T& element)
        {
            if constexpr (BlobRecord<T>)
                element.Transfer(*this);
            else
                Value(element);
        }

        // An element count, or 0 (the read marked as failed) when that many elements cannot follow.
        uint32_t ReadCount(size_t elementSize)
        {
            int32_t count = 0;
            m_Transfer.TransferBasicData(count);
            return m_Transfer.GetCachedReader().ValidateElementCount(count, elementSize) ? static_cast<uint32_t>(count) : 0;
        }

        BinaryReadTransfer& m_Transfer;
        memory::Allocator& m_Allocator;
        bool m_AllocationFailed = false;
    };

    // Writes a blob. A null pointer met on the way is given a default record from the owner's allocator
    // first, so the stream never encodes null and the written blob is complete afterwards.
    class BlobWriter
    {
    public:
        BlobWriter(BinaryWriteTransfer& transfer, memory::Allocator& allocator) : m_Transfer(transfer), m_Allocator(allocator) {}

        static constexpr bool IsReading() { return false; }

        template<class T>
        void Value(const T& value) { m_Transfer.TransferBasicData(value); }

        template<BlockElement T>
        void Array(OffsetPtrArray<T>& array, size_t)
        {
            Value(array.m_Count);
            if (array.m_Count != 0)
                m_Transfer.GetCachedWriter().Write(array.m_Data.Get(), array.m_Count * sizeof(T));
        }

        template<class T>
        void Pointer(OffsetPtr<T>& pointer, size_t alignment)
        {
            if (pointer.IsNull())
                pointer.Set(m_Allocator.Construct<T>(alignment));
            if (pointer.IsNull())
            {
                m_AllocationFailed = true;
                T scratch;
                scratch.Transfer(*this);
                return;
            }
            pointer->Transfer(*this);
        }

        template<class T, size_t N>
        void StaticVector(T (&elements)[N])
        {
            Value(static_cast<uint32_t>(N));
            for (T& element : elements)
            {
                if constexpr (BlobRecord<T>)
                    element.Transfer(*this);
                else
                    Value(element);
            }
        }

        void Align() { m_Transfer.Align(); }

        bool HasFailed() const { return m_AllocationFailed; }

    private:
        BinaryWriteTransfer& m_Transfer;
        memory::Allocator& m_Allocator;
        bool m_AllocationFailed = false;
    };
}
