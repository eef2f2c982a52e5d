#pragma once

// How each field type is transferred, shared by every pass. A field function calls
// transfer.Transfer(field, "m_Name", metaFlags); the pass asks SerializeTraits<T> for the type name and
// lets it route the value to the pass's operation for its kind:
//   scalars       -> TransferBasicData
//   std::string   -> TransferString
//   std::vector   -> TransferSTLStyleArray, std::set -> TransferSTLStyleSet, std::map -> TransferSTLStyleMap
//   std::pair     -> TransferPair
//   PPtr, ImmediatePtr -> TransferPPtr
//   any other structure: its own `template<class TransferFunction> void Transfer(TransferFunction&)` and
//   `static const char* GetTypeString()`.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template<class T>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    // The fewest bytes one value takes in a stream; bounds element counts read from outside input.
    static constexpr size_t kMinimumSerializedSize = 0;
    // Whether the remap pass must look inside; unknown structures may hold references.
    static constexpr bool kMayHoldReferences = true;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The traits of a record with its own Transfer: the fewest bytes it takes in a stream, and whether the
// remap pass must visit it.
template<class Record, size_t MinimumSize, bool MayHoldReferences>
struct RecordSerializeTraits
{
    static const char* GetTypeString() { return Record::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = MinimumSize;
    static constexpr bool kMayHoldReferences = MayHoldReferences;
    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

#define VORNA_BASIC_SERIALIZE_TRAITS(Type, Name)                                                     \
    template<>                                                                                      \
    struct SerializeTraits<Type>                                                                    \
    {                                                                                               \
        static const char* GetTypeString() { return Name; }                                         \
        static constexpr bool kIsBasic = true;                                                      \
        static constexpr size_t kMinimumSerializedSize = sizeof(Type);                              \
        static constexpr bool kMayHoldReferences = false;                                           \
        template<class TransferFunction>                                                            \
        static void Transfer(Type& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    };

VORNA_BASIC_SERIALIZE_TRAITS(bool, "bool")
VORNA_BASIC_SERIALIZE_TRAITS(char, "char")
VORNA_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
VORNA_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
VORNA_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
VORNA_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
VORNA_BASIC_SERIALIZE_TRAITS(int32_t, "int")
VORNA_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
VORNA_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
VORNA_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
VORNA_BASIC_SERIALIZE_TRAITS(float, "float")
VORNA_BASIC_SERIALIZE_TRAITS(double, "double")

#undef VORNA_BASIC_SERIALIZE_TRAITS

static_assert(sizeof(bool) == 1 && sizeof(float) == 4 && sizeof(double) == 8, "the stream layout assumes these sizes");

template<>
struct SerializeTraits<std::string>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(std::string& data, TransferFunction& transfer) { transfer.TransferString(data); }
};

// Arrays of one-byte scalars are followed by an alignment point inside their field.
template<class T>
constexpr bool IsByteElement() { return SerializeTraits<T>::kIsBasic && sizeof(T) == 1; }

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>>
{
    static_assert(!std::is_same<T, bool>::value, "std::vector<bool> is not plain data; use std::vector<uint8_t>");
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = SerializeTraits<T>::kMayHoldReferences;
    template<class TransferFunction>
    static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

template<class T, class Compare>
struct SerializeTraits<std::set<T, Compare>>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = SerializeTraits<T>::kMayHoldReferences;
    template<class TransferFunction>
    static void Transfer(std::set<T, Compare>& data, TransferFunction& transfer) { transfer.TransferSTLStyleSet(data); }
};

template<class K, class V, class Compare>
struct SerializeTraits<std::map<K, V, Compare>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = SerializeTraits<K>::kMayHoldReferences || SerializeTraits<V>::kMayHoldReferences;
    template<class TransferFunction>
    static void Transfer(std::map<K, V, Compare>& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

template<class A, class B>
struct SerializeTraits<std::pair<A, B>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize =
        SerializeTraits<A>::kMinimumSerializedSize + SerializeTraits<B>::kMinimumSerializedSize;
    static constexpr bool kMayHoldReferences = SerializeTraits<A>::kMayHoldReferences || SerializeTraits<B>::kMayHoldReferences;
    template<class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer) { transfer.TransferPair(data); }
};

class Mesh;
class Texture;

// Both reference kinds: two s32 in a stream. Mesh and texture references enter the passes that have
// entry points of their own for them through those (same encoding).
template<class Reference>
struct ReferenceSerializeTraits
{
    static const char* GetTypeString() { return Reference::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 8;
    static constexpr bool kMayHoldReferences = true;
    template<class TransferFunction>
    static void Transfer(Reference& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<Reference, PPtr<Mesh>> && requires { transfer.TransferPPtrMesh(data); })
            transfer.TransferPPtrMesh(data);
        else if constexpr (std::is_same_v<Reference, PPtr<Texture>> && requires { transfer.TransferPPtrTexture(data); })
            transfer.TransferPPtrTexture(data);
        else
            transfer.TransferPPtr(data);
    }
};

template<class T>
struct SerializeTraits<PPtr<T>> : ReferenceSerializeTraits<PPtr<T>> {};

// A float colour's channels as the binary passes store them: r, g, b, a, four floats.
template<class TransferFunction>
void TransferColorChannels(TransferFunction& transfer, ColorRGBAf& colour)
{
    transfer.TransferBasicData(colour.r);
    transfer.TransferBasicData(colour.g);
    transfer.TransferBasicData(colour.b);
    transfer.TransferBasicData(colour.a);
}

template<class T>
struct SerializeTraits<ImmediatePtr<T>> : ReferenceSerializeTraits<ImmediatePtr<T>> {};
