#pragma once

// System.String's operations for managed C++ code. Comparisons are ordinal (UTF-16 unit by unit), but
// Compare, the default comparison, and the culture's forms at the end, which are culture-aware;
// ToLowerInvariant and ToUpperInvariant change ASCII letters only. A null string argument raises
// ArgumentNullException where the managed operation would.

#include "Platform/Dorvan/Runtime.h"

#include <string_view>

namespace dorvan
{
bool IsNullOrEmpty(const String* string);
bool StringEquals(const String* a, const String* b);  // null equals only null
int32_t CompareOrdinal(const String* a, const String* b);  // null sorts first
// The default comparison of texts (String.Compare): culture-aware by the invariant culture's collation,
// not unit by unit: "a" < "A" < "b" < "B" (letters by their letter first, then by case, accents after).
// Null sorts first.
int32_t Compare(const String* a, const String* b);
int32_t StringHash(const String* string);

String* Concat(String* a, String* b);  // null counts as empty
String* Substring(String* string, int32_t start);
String* Substring(String* string, int32_t start, int32_t length);
int32_t IndexOf(const String* string, char16_t unit, int32_t start = 0);
int32_t IndexOf(const String* string, const String* value, int32_t start = 0);
int32_t LastIndexOf(const String* string, char16_t unit);
bool Contains(const String* string, const String* value);
bool StartsWith(const String* string, const String* value);
bool EndsWith(const String* string, const String* value);
String* Replace(String* string, const String* oldValue, const String* newValue);
String* Replace(String* string, char16_t oldUnit, char16_t newUnit);
// Splits at any of the separator units; empty parts are kept unless removeEmpty is set.
Array<String*>* Split(String* string, std::u16string_view separators, bool removeEmpty = false);
String* Join(String* separator, Array<String*>* parts);
String* Trim(String* string);
String* TrimStart(String* string);
String* TrimEnd(String* string);
String* ToLowerInvariant(String* string);
String* ToUpperInvariant(String* string);

// The culture-aware forms, under the runtime's one culture (the invariant culture): every letter is
// mapped, not ASCII alone.
// String.Equals with OrdinalIgnoreCase: unit by unit after each character's upper-case mapping.
bool EqualsOrdinalIgnoreCase(const String* a, const String* b);  // null equals only null
// String.ToLower under the current culture: each character's lower-case mapping.
String* ToLower(String* string);
// String.IndexOf (value) under the current culture: the first position where the text matches the
// value by the culture's collation (canonically equivalent forms match; ignorable characters are
// skipped); 0 for an empty value, -1 when there is none.
int32_t IndexOfCulture(const String* string, const String* value);
}  // namespace dorvan
