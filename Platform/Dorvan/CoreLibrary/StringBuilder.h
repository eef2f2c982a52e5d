/*
 * Holds UTF-16 text under construction; the methods that change it return the builder itself, so
 * that calls can be chained, and private Reserve makes room before units are added.
 */
#pragma once

// System.Text.StringBuilder: a growable buffer of UTF-16 units.

#include "Platform/Dorvan/Runtime.h"

#include <string_view>

namespace dorvan
{
class StringBuilder : public Object
{
    DORVAN_CLASS(StringBuilder)
public:
    Array<char16_t>* m_Chars;
    // Units of m_Chars in use; the array's own length is the capacity, and what lies beyond
    // m_Length is not text.
    int32_t m_Length;

    static StringBuilder* New(int32_t capacity = 16);

    int32_t Length() const { return m_Length; }
    StringBuilder* Append(const String* value);  // null appends nothing
    StringBuilder* Append(std::u16string_view units);
    StringBuilder* AppendUtf8(std::string_view text);
    StringBuilder* Append(char16_t unit);
    StringBuilder* Append(int64_t value);
    StringBuilder* AppendLine(const String* value = nullptr);  // ends with "\n"
    StringBuilder* Insert(int32_t index, const String* value);
    StringBuilder* Remove(int32_t start, int32_t length);
    StringBuilder* Clear();
    String* ToString() const;

private:
    void Reserve(size_t length);
    StringBuilder* AppendString(String* value) { return Append(value); }
};
}  // namespace dorvan
