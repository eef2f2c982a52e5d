#pragma once

// The serialized forms of the maths types that engine classes store: vectors and quaternions as nodes of
// their type name with children "x", "y", "z" (and "w"), boxes as "AABB", matrices as "Matrix4x4f".

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// Meta flag of a node that holds a vector value.
constexpr uint32_t kVectorValueNodeFlag = 0x200000;

// A Vector2f, Vector3f, Vector4f or Quaternionf as the node of its type name with children "x", "y" (then
// "z" and "w" as the type has them).
template<class Value>
struct SerializedVector
{
    Value& value;

    static const char* GetTypeString();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        if constexpr (sizeof(Value) >= 3 * sizeof(float))
            transfer.Transfer(value.z, "z");
        if constexpr (sizeof(Value) == 4 * sizeof(float))
            transfer.Transfer(value.w, "w");
    }
};

template<>
inline const char* SerializedVector<Vector3f>::GetTypeString() { return "Vector3f"; }
template<>
inline const char* SerializedVector<Quaternionf>::GetTypeString() { return "Quaternionf"; }
template<>
inline const char* SerializedVector<Vector2f>::GetTypeString() { return "Vector2f"; }
template<>
inline const char* SerializedVector<Vector4f>::GetTypeString() { return "Vector4f"; }

template<class Value>
struct SerializeTraits<SerializedVector<Value>>
{
    static const char* GetTypeString() { return SerializedVector<Value>::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = sizeof(Value);
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(SerializedVector<Value>& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// A plain Vector3f (in arrays of points, say) as "Vector3f" of "x", "y", "z".
template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = sizeof(Vector3f);
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// A box as the node "AABB" of "m_Center" and "m_Extent".
struct SerializedBounds
{
    AABB& bounds;

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedVector<Vector3f> center{bounds.m_Center}, extent{bounds.m_Extents};
        transfer.Transfer(center, "m_Center", kVectorValueNodeFlag);
        transfer.Transfer(extent, "m_Extent", kVectorValueNodeFlag);
    }
};

template<> struct SerializeTraits<SerializedBounds> : RecordSerializeTraits<SerializedBounds, 24, false> {};

// A rectangle as "Rectf" (type version 2) of "x", "y", "width", "height".
struct SerializedRect
{
    Rectf& rect;

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

template<> struct SerializeTraits<SerializedRect> : RecordSerializeTraits<SerializedRect, 16, false> {};

// A matrix as "Matrix4x4f": sixteen floats "e<row><column>", row by row, while memory is column-major.
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 64;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
        }
    }
};
