/*
 * Builds text in one managed array of UTF-16 units, of which only the first m_Length are text. The
 * Append overloads all end in the std::u16string_view one, which, like Insert, calls Reserve
 * before it writes; Remove and Clear shorten the text in place. ToString makes the managed string
 * from the units in use.
 */
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"

#include "Platform/Unicode/Unicode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dorvan
{
DORVAN_DEFINE_CLASS(StringBuilder, "System.Text", "StringBuilder", kCoreLibraryName, Object)
{
    c.Flags(kTypeSealed | kTypeSerializable);
    c.Field("m_ChunkChars", &StringBuilder::m_Chars, kFieldPrivate);
    c.Field("m_ChunkLength", &StringBuilder::m_Length, kFieldPrivate);
    // Append is overloaded, so the managed method is bound to AppendString, which forwards to the
    // const String* overload.
    c.Method<&StringBuilder::AppendString>("Append");
    c.Method<&StringBuilder::ToString>("ToString");
    c.Method<&StringBuilder::Length>("get_Length");
}

StringBuilder* StringBuilder::New(int32_t capacity)
{
    if (capacity < 0)
        RaiseArgumentOutOfRange("capacity");
    StringBuilder* builder = dorvan::New<StringBuilder>();
    builder->m_Chars = NewArrayOf<char16_t>(static_cast<size_t>(std::max(capacity, 16)));
    return builder;
}

void StringBuilder::Reserve(size_t length)
{
    // m_Length is an int32_t, so a longer text could not be counted.
    if (length > INT32_MAX)
        RaiseArgumentOutOfRange("capacity");
    size_t capacity = m_Chars ? m_Chars->Length() : 0;
    if (length <= capacity)
        return;
    // Capacity at least doubles, so that many short appends cause few copies: from 16 units, a
    // need of 17 gives 32 and a need of 40 gives 40.
    Array<char16_t>* chars = NewArrayOf<char16_t>(std::max<size_t>(length, std::max<size_t>(16, capacity * 2)));
    if (m_Length)
        std::memcpy(chars->Data(), m_Chars->Data(), m_Length * sizeof(char16_t));
    m_Chars = chars;
}

StringBuilder* StringBuilder::Append(std::u16string_view units)
{
    if (units.empty())
        return this;
    Reserve(static_cast<size_t>(m_Length) + units.size());
    std::memcpy(m_Chars->Data() + m_Length, units.data(), units.size() * sizeof(char16_t));
    m_Length += static_cast<int32_t>(units.size());
    return this;
}

StringBuilder* StringBuilder::Append(const String* value)
{
    return Append(View(value));
}

StringBuilder* StringBuilder::AppendUtf8(std::string_view text)
{
    std::u16string units;
    unicode::Utf8ToUtf16(text, units, unicode::OnInvalid::kReplace);
    return Append(units);
}

StringBuilder* StringBuilder::Append(char16_t unit)
{
    return Append(std::u16string_view(&unit, 1));
}

StringBuilder* StringBuilder::Append(int64_t value)
{
    return AppendUtf8(std::to_string(value));
}

StringBuilder* StringBuilder::AppendLine(const String* value)
{
    Append(value);
    return Append(u'\n');
}

StringBuilder* StringBuilder::Insert(int32_t index, const String* value)
{
    if (index < 0 || index > m_Length)
        RaiseArgumentOutOfRange("index");
    std::u16string_view units = View(value);
    if (units.empty())
        return this;
    Reserve(static_cast<size_t>(m_Length) + units.size());
    // Read only after Reserve, which may have put a new array in m_Chars.
    char16_t* chars = m_Chars->Data();
    // The tail can overlap its new place, hence memmove: inserting "XY" at 1 in "abcd" moves three
    // units from 1 to 3, then fills 1 and 2, giving "aXYbcd".
    std::memmove(chars + index + units.size(), chars + index, (m_Length - index) * sizeof(char16_t));
    std::memcpy(chars + index, units.data(), units.size() * sizeof(char16_t));
    m_Length += static_cast<int32_t>(units.size());
    return this;
}

StringBuilder* StringBuilder::Remove(int32_t start, int32_t length)
{
    // Comparing start with m_Length - length avoids the sum start + length, which could overflow.
    if (start < 0 || length < 0 || start > m_Length - length)
        RaiseArgumentOutOfRange(start < 0 ? "startIndex" : "length");
    char16_t* chars = m_Chars->Data();
    std::memmove(chars + start, chars + start + length, (m_Length - start - length) * sizeof(char16_t));
    m_Length -= length;
    return this;
}

StringBuilder* StringBuilder::Clear()
{
    // The array stays, so later appends reuse its capacity.
    m_Length = 0;
    return this;
}

String* StringBuilder::ToString() const
{
    return NewString(std::u16string_view(m_Chars ? m_Chars->Data() : u"", m_Length));
}
}  // namespace dorvan
