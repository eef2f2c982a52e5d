/*
 * Lets the JSON writers walk containers whose element types are known only at run time, and tells
 * boxed primitives from other objects. The two walks settle what an object is before they read its
 * fields, since reads at fixed offsets would be meaningless on an object of another shape.
 * Elements reach the visitor as objects, and a visitor's false comes straight back as the walk's
 * result. No state is kept between calls.
 */
#include "Scripts/Network/Json/JsonValues.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/Metadata.h"

#include <cstring>

namespace GameNet
{
namespace JsonValues
{
using dorvan::Class;
using dorvan::Object;

namespace
{
// Every List<T> and every Dictionary<K, V> has the layout of its instance for object elements; their
// arrays are read as untyped arrays, whose own classes say how to read the elements. The fields are read
// at those offsets, not through a cast to an instance the object is not.
using ObjectListLayout = dorvan::List<Object*>;
using ObjectDictionaryLayout = dorvan::Dictionary<Object*, Object*>;

// Value is named by the caller and may differ from the declared field type, as when an item array
// is read as a plain ArrayBase pointer. It must have the field's size, because sizeof(Value) bytes
// are copied. The memcpy avoids dereferencing the object as a type it is not.
template<class Value, class Layout, class Field>
Value FieldAt(const Object* object, Field Layout::*member)
{
    Value value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + dorvan::detail::MemberOffset(member), sizeof(Value));
    return value;
}

// Compares the open generic definition, so lists of integers and of strings both match
// ListDefinition. Base classes are not walked here.
bool IsInstanceOfDefinition(const Object* value, Class* definition)
{
    return value && value->GetClass()->genericDefinition == definition;
}
}  // namespace

bool IsArray(const Object* value)
{
    return value && value->GetClass()->typeCode == dorvan::kTypeSZArray;
}

bool IsList(const Object* value)
{
    return IsInstanceOfDefinition(value, dorvan::ListDefinition::StaticClass());
}

bool IsDictionary(const Object* value)
{
    return IsInstanceOfDefinition(value, dorvan::DictionaryDefinition::StaticClass());
}

bool IsStringMap(const Object* value)
{
    if (!IsDictionary(value))
        return false;
    // The declared arguments decide, not the contents: a Dictionary<String, Object> that happens
    // to hold only strings answers false.
    const std::vector<Class*>& arguments = value->GetClass()->genericArguments;
    Class* string = dorvan::ClassOf<dorvan::String>();
    return arguments.size() == 2 && arguments[0] == string && arguments[1] == string;
}

dorvan::TypeCode PrimitiveCode(const Object* value)
{
    if (!value)
        return dorvan::kTypeVoid;
    const Class* klass = value->GetClass();
    // Enums leave before the switch, so whatever type code their class carries cannot pass them
    // off as numbers.
    if (!klass->valueType || klass->isEnum)
        return dorvan::kTypeVoid;
    switch (klass->typeCode)
    {
    case dorvan::kTypeBoolean:
    case dorvan::kTypeChar:
    case dorvan::kTypeSByte:
    case dorvan::kTypeByte:
    case dorvan::kTypeInt16:
    case dorvan::kTypeUInt16:
    case dorvan::kTypeInt32:
    case dorvan::kTypeUInt32:
    case dorvan::kTypeInt64:
    case dorvan::kTypeUInt64:
    case dorvan::kTypeSingle:
    case dorvan::kTypeDouble:
        return klass->typeCode;
    default:
        return dorvan::kTypeVoid;
    }
}

// The code must be the one PrimitiveCode gave for this same value, since it decides how many
// payload bytes are read and how. Large 64-bit integers lose precision: 9007199254740993 comes
// back as 9007199254740992.
double PrimitiveAsDouble(Object* value, dorvan::TypeCode code)
{
    const void* payload = dorvan::Unbox(value);
    switch (code)
    {
    case dorvan::kTypeBoolean: return *static_cast<const bool*>(payload) ? 1.0 : 0.0;
    case dorvan::kTypeChar: return *static_cast<const char16_t*>(payload);
    case dorvan::kTypeSByte: return *static_cast<const int8_t*>(payload);
    case dorvan::kTypeByte: return *static_cast<const uint8_t*>(payload);
    case dorvan::kTypeInt16: return *static_cast<const int16_t*>(payload);
    case dorvan::kTypeUInt16: return *static_cast<const uint16_t*>(payload);
    case dorvan::kTypeInt32: return *static_cast<const int32_t*>(payload);
    case dorvan::kTypeUInt32: return *static_cast<const uint32_t*>(payload);
    case dorvan::kTypeInt64: return static_cast<double>(*static_cast<const int64_t*>(payload));
    case dorvan::kTypeUInt64: return static_cast<double>(*static_cast<const uint64_t*>(payload));
    case dorvan::kTypeSingle: return *static_cast<const float*>(payload);
    case dorvan::kTypeDouble: return *static_cast<const double*>(payload);
    default: return 0.0;
    }
}

// The index is not checked here; both walks keep it below the length or the count in use.
Object* ElementAt(dorvan::ArrayBase* array, size_t index)
{
    Class* element = array->GetClass()->elementClass;
    if (element && element->valueType)
        return dorvan::Box(element, array->ElementAddress(index, element->valueSize));
    return *static_cast<Object**>(array->ElementAddress(index, sizeof(Object*)));
}

bool ForEachElement(Object* sequence, const std::function<bool(Object*)>& visit)
{
    if (IsArray(sequence))
    {
        auto* array = static_cast<dorvan::ArrayBase*>(sequence);
        for (size_t i = 0; i < array->Length(); ++i)
            if (!visit(ElementAt(array, i)))
                return false;
        return true;
    }
    if (IsList(sequence))
    {
        auto* items = FieldAt<dorvan::ArrayBase*>(sequence, &ObjectListLayout::m_Items);
        // The item array can be longer than the list: with room for 4 and a size of 3, the walk
        // stops after index 2. Array and size are read once, so items the visitor adds are not
        // visited.
        const int32_t size = FieldAt<int32_t>(sequence, &ObjectListLayout::m_Size);
        for (int32_t i = 0; i < size; ++i)
            if (!visit(ElementAt(items, static_cast<size_t>(i))))
                return false;
        return true;
    }
    // False also stands for null or an object that is neither array nor list, so a caller that
    // must tell this from a stopped walk tests the type first.
    return false;
}

bool ForEachEntry(Object* map, const std::function<bool(Object*, Object*)>& visit)
{
    if (auto* table = dorvan::As<dorvan::Hashtable>(map))
    {
        for (int32_t i = 0; i < table->m_Count; ++i)
            if (!visit(table->m_Keys->Data()[i], table->m_Values->Data()[i]))
                return false;
        return true;
    }
    if (IsDictionary(map))
    {
        auto* hashes = FieldAt<dorvan::Array<int32_t>*>(map, &ObjectDictionaryLayout::m_Hashes);
        auto* keys = FieldAt<dorvan::ArrayBase*>(map, &ObjectDictionaryLayout::m_Keys);
        auto* values = FieldAt<dorvan::ArrayBase*>(map, &ObjectDictionaryLayout::m_Values);
        // Counts the slots handed out, freed ones included; a negative hash marks a slot to skip.
        // With 3 used slots and hashes 5, -1, 9, the visitor sees slots 0 and 2.
        const int32_t used = FieldAt<int32_t>(map, &ObjectDictionaryLayout::m_Used);
        for (int32_t i = 0; i < used; ++i)
            if (hashes->Data()[i] >= 0 &&
                !visit(ElementAt(keys, static_cast<size_t>(i)), ElementAt(values, static_cast<size_t>(i))))
                return false;
        return true;
    }
    return false;
}

dorvan::String* FallbackText(Object* value)
{
    return dorvan::ToString(value);
}
}  // namespace JsonValues
}  // namespace GameNet
