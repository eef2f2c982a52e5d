#pragma once

#include <cstddef>
#include <cstdint>

// The shapes shared by every constant blob: trees of plain records that refer to each other only through
// self-relative pointers, so that a whole blob stays valid wherever it is moved.
namespace sorvik
{
    // A pointer stored as the byte distance from the offset field to its target (0 = null). The cached
    // address is written by assignment only, never read back and never serialized: resolving writes
    // nothing, so many threads may resolve one constant at once, even in read-only memory. Copying one
    // alone would point the copy somewhere else, so it is not copyable.
    template<class T>
    class OffsetPtr
    {
    public:
        OffsetPtr() = default;
        OffsetPtr(const OffsetPtr&) = delete;
        OffsetPtr& operator=(const OffsetPtr&) = delete;

        T* Get() const
        {
            // Integer arithmetic: the target lies outside the object that holds the pointer.
            return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&m_Offset) + m_Offset);
        }
        void Set(T* target)
        {
            m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(&m_Offset));
            m_CachedAddress = target;
        }
        bool IsNull() const { return m_Offset == 0; }
        T* operator->() const { return Get(); }
        T& operator*() const { return *Get(); }

    private:
        int64_t m_Offset = 0;
        T* m_CachedAddress = nullptr;
    };
    static_assert(sizeof(OffsetPtr<int>) == 16);

    // A blob array: a 32-bit element count and a pointer to the contiguous elements; empty arrays hold a
    // null pointer. Element access is unchecked: callers keep indices below the count.
    template<class T>
    struct OffsetPtrArray
    {
        uint32_t m_Count = 0;
        OffsetPtr<T> m_Data;

        T& operator[](size_t index) const { return m_Data.Get()[index]; }
        T* begin() const { return m_Data.Get(); }
        T* end() const { return m_Data.Get() + m_Count; }
        uint32_t size() const { return m_Count; }
    };

    struct float4
    {
        static constexpr const char* kTypeName = "float4";
        static constexpr size_t kSerializedSize = 16;

        float x, y, z, w;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(x, "x");
            blob.Value(y, "y");
            blob.Value(z, "z");
            blob.Value(w, "w");
        }
    };
    inline bool operator==(const float4& a, const float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

    class BlobReader;
    class BlobWriter;
    class BlobTypeTree;

    // A rigid transform with non-uniform scale; 16-byte aligned like every record holding float4 values.
    struct alignas(16) xform
    {
        static constexpr const char* kTypeName = "xform";
        static constexpr size_t kSerializedSize = 48;

        float4 t{0.0f, 0.0f, 0.0f, 0.0f};
        float4 q{0.0f, 0.0f, 0.0f, 1.0f};
        float4 s{1.0f, 1.0f, 1.0f, 1.0f};

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(t, "t");
            blob.Record(q, "q");
            blob.Record(s, "s");
        }
        // The passes over the record (BlobTransfer.h); the Avatar's constant uses them too.
        void TransferRead(BlobReader& pass);
        void TransferWrite(BlobWriter& pass);
        void TransferTypeTree(BlobTypeTree& pass);
    };
    inline bool operator==(const xform& a, const xform& b) { return a.t == b.t && a.q == b.q && a.s == b.s; }

    // The value type codes of ValueConstant::m_Type; codes 0, 2, 5 and 10 upwards take no storage.
    enum ValueType : uint32_t
    {
        kFloatType = 1,
        kIntType = 3,
        kBoolType = 4,
        kPositionType = 6,
        kQuaternionType = 7,
        kScaleType = 8,
        kTriggerType = 9,
        kLastType = 10
    };

    // One named value: CRC-32 name hash, an opaque type identifier, the type code and the index of the
    // value inside the typed array of its type.
    struct ValueConstant
    {
        static constexpr const char* kTypeName = "ValueConstant";

        uint32_t m_ID = 0;
        uint32_t m_TypeID = 0;
        uint32_t m_Type = kLastType;
        uint32_t m_Index = 0;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_ID, "m_ID");
            blob.Value(m_TypeID, "m_TypeID");
            blob.Value(m_Type, "m_Type");
            blob.Value(m_Index, "m_Index");
        }
    };
    static_assert(sizeof(ValueConstant) == 16);

    // The values of one parameter table, one typed array per kind of value.
    struct ValueArray
    {
        static constexpr const char* kTypeName = "ValueArray";

        OffsetPtrArray<bool> m_BoolValues;
        OffsetPtrArray<int32_t> m_IntValues;
        OffsetPtrArray<float> m_FloatValues;
        OffsetPtrArray<float4> m_PositionValues;
        OffsetPtrArray<float4> m_QuaternionValues;
        OffsetPtrArray<float4> m_ScaleValues;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_BoolValues, "m_BoolValues", 1);
            blob.Align();
            blob.Align();
            blob.Array(m_IntValues, "m_IntValues", 4);
            blob.Array(m_FloatValues, "m_FloatValues", 4);
            blob.Array(m_PositionValues, "m_PositionValues", 16);
            blob.Array(m_QuaternionValues, "m_QuaternionValues", 16);
            blob.Array(m_ScaleValues, "m_ScaleValues", 16);
        }
    };

    struct ValueArrayConstant
    {
        static constexpr const char* kTypeName = "ValueArrayConstant";

        OffsetPtrArray<ValueConstant> m_ValueArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_ValueArray, "m_ValueArray", 4);
        }
    };
}
