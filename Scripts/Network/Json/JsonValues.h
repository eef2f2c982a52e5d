#pragma once

// What the JSON writers need to know of managed values whatever their element types: generic lists,
// dictionaries and arrays are walked through their layouts, value elements boxed as they are read.

#include "Platform/Dorvan/Runtime.h"

#include <functional>

namespace GameNet
{
namespace JsonValues
{
bool IsArray(const dorvan::Object* value);       // any one-dimensional array
bool IsList(const dorvan::Object* value);        // any List<T>
bool IsDictionary(const dorvan::Object* value);  // any Dictionary<K, V>
// A Dictionary<String, String>.
bool IsStringMap(const dorvan::Object* value);
// The boxed primitive's type code (kTypeBoolean .. kTypeDouble, kTypeChar), or kTypeVoid for any
// other object (enums included).
dorvan::TypeCode PrimitiveCode(const dorvan::Object* value);
// The value of a boxed primitive number as a double.
double PrimitiveAsDouble(dorvan::Object* value, dorvan::TypeCode code);

// The element, boxed when the array holds values.
dorvan::Object* ElementAt(dorvan::ArrayBase* array, size_t index);

// Visit the elements of an array or a list, in index order; the visitor answers false to stop, and the
// walk answers whether it went through.
bool ForEachElement(dorvan::Object* sequence, const std::function<bool(dorvan::Object*)>& visit);
// Visit the entries of a dictionary or a hash table in their enumeration order.
bool ForEachEntry(dorvan::Object* map, const std::function<bool(dorvan::Object* key, dorvan::Object* value)>& visit);

// The text a value stands for where it has no JSON form: its own text (a class without one gives its
// full name).
dorvan::String* FallbackText(dorvan::Object* value);
}  // namespace JsonValues
}  // namespace GameNet
