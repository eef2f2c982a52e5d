#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <cstring>
#include <type_traits>

// The serialization passes over a constant blob. Every blob record names its type (kTypeName, and
// kVersion where it has one) and has one field body,
//     template<class Blob> void Transfer(Blob& blob);
// that BlobReader, BlobWriter and BlobTypeTree run, so that the three passes follow one field order. The
// stream layout: scalars 4 bytes (bool 1), an inline record's fields in order, a pointer's target inline
// without a marker, a blob array as a 32-bit count and its elements (an array of pointers: the count, then
// each pointed record inline), a static vector as a 32-bit count (its capacity when written) and its
// elements. Blobs hold no object references, so the remap pass has nothing
// to visit.
namespace sorvik
{
    template<class T>
    concept BlobRecord = requires { T::kTypeName; };

    // A record that names its three passes (TransferRead, TransferWrite, TransferTypeTree) is run
    // through them; any other record through its field body.
    template<class T, class Pass>
    void RunRecordPass(T& record, Pass& pass)
    {
        if constexpr (std::is_same_v<Pass, BlobReader> && requires { record.TransferRead(pass); })
            record.TransferRead(pass);
        else if constexpr (std::is_same_v<Pass, BlobWriter> && requires { record.TransferWrite(pass); })
            record.TransferWrite(pass);
        else if constexpr (std::is_same_v<Pass, BlobTypeTree> && requires { record.TransferTypeTree(pass); })
            record.TransferTypeTree(pass);
        else
            record.Transfer(pass);
    }

    // The bytes a static vector's element takes in the stream: a record names it, a scalar is its size.
    template<class T>
    constexpr size_t SerializedSize()
    {
        if constexpr (BlobRecord<T>)
            return T::kSerializedSize;
        else
            return sizeof(T);
    }

    // The fewest bytes one element of a blob array can take in the stream, to check a stored count against
    // the bytes left: a record of fixed size names it, any other record takes at least one 32-bit field.
    template<class T>
    constexpr size_t MinimumStreamSize()
    {
        if constexpr (requires { T::kSerializedSize; })
            return T::kSerializedSize;
        else
            return 4;
    }

    // Elements read and written as one block of bytes: bools, 32-bit scalars and records made only of
    // 32-bit scalars (which therefore hold no padding).
    template<class T>
    concept BlockElement = std::is_same_v<T, bool> || (std::is_trivially_copyable_v<T> && alignof(T) == 4 && sizeof(T) % 4 == 0);

    // What reading and writing share: records are transferred in place, and a null pointer first gets a
    // default record from the owner's allocator (a failed allocation marks the pass as failed and the
    // record's fields pass through a scratch record, so that the stream stays in step).
    template<class Pass>
    class BlobAllocatingPass
    {
    public:
        template<BlobRecord T>
        void Record(T& record, const char*) { RunRecordPass(record, Self()); }

        template<BlobRecord T>
        void Pointer(OffsetPtr<T>& pointer, const char*, size_t alignment)
        {
            if (pointer.IsNull())
                pointer.Set(m_Allocator.Construct<T>(alignment));
            if (pointer.IsNull())
            {
                m_AllocationFailed = true;
                T scratch;
                RunRecordPass(scratch, Self());
                return;
            }
            RunRecordPass(*pointer, Self());
        }

    protected:
        explicit BlobAllocatingPass(memory::Allocator& allocator) : m_Allocator(allocator) {}

        template<class T>
        void Element(T& element)
        {
            if constexpr (BlobRecord<T>)
                RunRecordPass(element, Self());
            else
                Self().Value(element, "data");
        }

        Pass& Self() { return static_cast<Pass&>(*this); }

        memory::Allocator& m_Allocator;
        bool m_AllocationFailed = false;
    };

    // Reads a blob from outside data. Every count is checked against the bytes left in the stream before
    // anything is allocated; a bad count, a read past the stream's range or a failed allocation marks
    // the read as failed (the stream reader reports the corruption), after which the blob must be
    // dropped: it may hold null arrays where the data promised elements.
    class BlobReader : public BlobAllocatingPass<BlobReader>
    {
    public:
        BlobReader(BinaryReadTransfer& transfer, memory::Allocator& allocator) : BlobAllocatingPass(allocator), m_Transfer(transfer) {}

        template<class T>
        void Value(T& value, const char*) { m_Transfer.TransferBasicData(value); }

        template<BlockElement T>
        void Array(OffsetPtrArray<T>& array, const char*, size_t alignment)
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

        // Records that hold pointers, arrays or 16-byte values: each element is default-constructed, then read.
        template<BlobRecord T>
            requires(!BlockElement<T>)
        void Array(OffsetPtrArray<T>& array, const char*, size_t alignment)
        {
            array.m_Count = 0;
            array.m_Data.Set(nullptr);
            const uint32_t count = ReadCount(MinimumStreamSize<T>());
            if (count == 0)
                return;
            T* elements = static_cast<T*>(m_Allocator.Allocate(sizeof(T) * count, alignment));
            if (elements == nullptr)
            {
                // The elements' sizes are unknown: the stream cannot be kept in step, so the read fails.
                m_AllocationFailed = true;
                m_Transfer.GetCachedReader().Skip(static_cast<uint64_t>(count) * MinimumStreamSize<T>());
                return;
            }
            for (uint32_t i = 0; i < count; ++i)
                new (&elements[i]) T();
            array.m_Count = count;
            array.m_Data.Set(elements);
            for (uint32_t i = 0; i < count && !HasFailed(); ++i)
                RunRecordPass(elements[i], *this);
        }

        // An array of pointers: a zeroed slot array, then per slot a default record that is read in place.
        template<BlobRecord T>
        void PointerArray(OffsetPtrArray<OffsetPtr<T>>& array, const char*, size_t alignment)
        {
            array.m_Count = 0;
            array.m_Data.Set(nullptr);
            const uint32_t count = ReadCount(MinimumStreamSize<T>());
            if (count == 0)
                return;
            auto* slots = static_cast<OffsetPtr<T>*>(m_Allocator.Allocate(sizeof(OffsetPtr<T>) * count, 8));
            if (slots == nullptr)
            {
                m_AllocationFailed = true;
                m_Transfer.GetCachedReader().Skip(static_cast<uint64_t>(count) * MinimumStreamSize<T>());
                return;
            }
            for (uint32_t i = 0; i < count; ++i)
                new (&slots[i]) OffsetPtr<T>();
            array.m_Count = count;
            array.m_Data.Set(slots);
            for (uint32_t i = 0; i < count && !HasFailed(); ++i)
                Pointer(slots[i], "data", alignment);
        }

        // A stored count above the capacity reads the capacity and skips the surplus, so that the stream
        // stays in step with the fields that follow.
        template<class T, size_t N>
        void StaticVector(T (&elements)[N], const char*)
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
        // An element count, or 0 (the read marked as failed) when that many elements cannot follow.
        uint32_t ReadCount(size_t elementSize)
        {
            int32_t count = 0;
            m_Transfer.TransferBasicData(count);
            return m_Transfer.GetCachedReader().ValidateElementCount(count, elementSize) ? static_cast<uint32_t>(count) : 0;
        }

        BinaryReadTransfer& m_Transfer;
    };

    // Writes a blob. A null pointer met on the way is given a default record first, so the stream never
    // encodes null and the written blob is complete afterwards.
    class BlobWriter : public BlobAllocatingPass<BlobWriter>
    {
    public:
        BlobWriter(BinaryWriteTransfer& transfer, memory::Allocator& allocator) : BlobAllocatingPass(allocator), m_Transfer(transfer) {}

        template<class T>
        void Value(const T& value, const char*) { m_Transfer.TransferBasicData(value); }

        template<BlockElement T>
        void Array(OffsetPtrArray<T>& array, const char*, size_t)
        {
            m_Transfer.TransferBasicData(array.m_Count);
            if (array.m_Count != 0)
                m_Transfer.GetCachedWriter().Write(array.m_Data.Get(), array.m_Count * sizeof(T));
        }

        template<BlobRecord T>
            requires(!BlockElement<T>)
        void Array(OffsetPtrArray<T>& array, const char*, size_t)
        {
            m_Transfer.TransferBasicData(array.m_Count);
            for (uint32_t i = 0; i < array.m_Count; ++i)
                RunRecordPass(array[i], *this);
        }

        template<BlobRecord T>
        void PointerArray(OffsetPtrArray<OffsetPtr<T>>& array, const char*, size_t alignment)
        {
            m_Transfer.TransferBasicData(array.m_Count);
            for (uint32_t i = 0; i < array.m_Count; ++i)
                Pointer(array[i], "data", alignment);
        }

        template<class T, size_t N>
        void StaticVector(T (&elements)[N], const char*)
        {
            m_Transfer.TransferBasicData(static_cast<uint32_t>(N));
            for (T& element : elements)
                Element(element);
        }

        void Align() { m_Transfer.Align(); }

        bool HasFailed() const { return m_AllocationFailed; }

    private:
        BinaryWriteTransfer& m_Transfer;
    };

    // Describes a blob's shape as type-tree nodes: a pointer is an "OffsetPtr" node whose child "data" is
    // the target's record, a blob array a "vector" and a static vector a "staticvector" node, each with an
    // "Array" child ("size", then the element "data").
    class BlobTypeTree
    {
    public:
        explicit BlobTypeTree(TypeTreeTransfer& transfer) : m_Transfer(transfer) {}

        template<class T>
        void Value(T& value, const char* name) { m_Transfer.Transfer(value, name); }

        template<BlobRecord T>
        void Record(T& record, const char* name)
        {
            uint32_t metaFlags = 0;
            if constexpr (requires { T::kMetaFlags; })
                metaFlags = T::kMetaFlags;
            m_Transfer.BeginField(name, T::kTypeName, nullptr, metaFlags);
            if constexpr (requires { T::kVersion; })
                m_Transfer.SetVersion(T::kVersion);
            RunRecordPass(record, *this);
            m_Transfer.EndField();
        }

        template<class T>
        void Array(OffsetPtrArray<T>&, const char* name, size_t)
        {
            T element{};
            DescribeArray(name, "vector", element);
        }

        template<BlobRecord T>
        void PointerArray(OffsetPtrArray<OffsetPtr<T>>&, const char* name, size_t alignment)
        {
            m_Transfer.BeginField(name, "vector", nullptr, 0);
            int32_t count = 0;
            m_Transfer.BeginArrayField("Array", "Array", &count, 0);
            OffsetPtr<T> element;
            Pointer(element, "data", alignment);
            m_Transfer.EndVariableSizeField();
            m_Transfer.EndVariableSizeField();
        }

        template<BlobRecord T>
        void Pointer(OffsetPtr<T>&, const char* name, size_t)
        {
            m_Transfer.BeginField(name, "OffsetPtr", nullptr, 0);
            T target{};
            Record(target, "data");
            m_Transfer.EndField();
        }

        template<class T, size_t N>
        void StaticVector(T (&elements)[N], const char* name) { DescribeArray(name, "staticvector", elements[0]); }

        void Align() { m_Transfer.Align(); }

    private:
        template<class T>
        void DescribeArray(const char* name, const char* type, T& element)
        {
            m_Transfer.BeginField(name, type, nullptr, 0);
            int32_t count = 0;
            m_Transfer.BeginArrayField("Array", "Array", &count, 0);
            if constexpr (BlobRecord<T>)
                Record(element, "data");
            else
                Value(element, "data");
            m_Transfer.EndVariableSizeField();
            m_Transfer.EndVariableSizeField();
        }

        TypeTreeTransfer& m_Transfer;
    };

    inline void xform::TransferRead(BlobReader& pass) { Transfer(pass); }
    inline void xform::TransferWrite(BlobWriter& pass) { Transfer(pass); }
    inline void xform::TransferTypeTree(BlobTypeTree& pass) { Transfer(pass); }
}
