/*
 * Converts between managed strings and byte arrays in ASCII or UTF-8. ASCII and UTF8 each make
 * their instance on first use, keep it in a static and return it from then on; its m_Kind decides
 * which path GetBytes, GetString and WebName take. Any kind other than kAscii goes the UTF-8 way.
 */
#include "Platform/Dorvan/CoreLibrary/TextEncoding.h"

#include "Platform/Unicode/Unicode.h"

#include <cstring>
#include <string>

namespace dorvan
{
Encoding* Encoding::s_Ascii;
Encoding* Encoding::s_Utf8;

DORVAN_DEFINE_CLASS(Encoding, "System.Text", "Encoding", kCoreLibraryName, Object)
{
    c.Field("m_Kind", &Encoding::m_Kind, kFieldPrivate);
    c.StaticField("asciiEncoding", &Encoding::s_Ascii, kFieldPrivate);
    c.StaticField("utf8Encoding", &Encoding::s_Utf8, kFieldPrivate);
    c.Method<&Encoding::ASCII>("get_ASCII");
    c.Method<&Encoding::UTF8>("get_UTF8");
    c.Method<&Encoding::GetBytes>("GetBytes");
    // GetString is overloaded; GetWholeString binds the managed method to the form that takes the
    // whole array.
    c.Method<&Encoding::GetWholeString>("GetString");
    c.Method<&Encoding::WebName>("get_WebName");
}

namespace
{
Encoding* MakeEncoding(Encoding::Kind kind)
{
    Encoding* encoding = New<Encoding>();
    encoding->m_Kind = kind;
    return encoding;
}
}  // namespace

Encoding* Encoding::ASCII()
{
    if (s_Ascii == nullptr)
        s_Ascii = MakeEncoding(kAscii);
    return s_Ascii;
}

Encoding* Encoding::UTF8()
{
    if (s_Utf8 == nullptr)
        s_Utf8 = MakeEncoding(kUtf8);
    return s_Utf8;
}

Array<uint8_t>* Encoding::GetBytes(String* text)
{
    if (text == nullptr)
        RaiseArgumentNull("s");
    const std::u16string_view units = View(text);
    if (m_Kind == kAscii)
    {
        Array<uint8_t>* bytes = NewArrayOf<uint8_t>(units.size());
        // One byte is written for each unit, so a surrogate pair such as U+1F600 becomes two
        // question marks.
        for (size_t i = 0; i < units.size(); ++i)
            bytes->Data()[i] = units[i] < 0x80 ? static_cast<uint8_t>(units[i]) : uint8_t('?');
        return bytes;
    }
    // The byte count is known only after conversion, so the array is made afterwards: U+00E9 is
    // one unit but two bytes.
    std::string utf8;
    unicode::Utf16ToUtf8(units, utf8, unicode::OnInvalid::kReplace);
    Array<uint8_t>* bytes = NewArrayOf<uint8_t>(utf8.size());
    if (!utf8.empty())
        std::memcpy(bytes->Data(), utf8.data(), utf8.size());
    return bytes;
}

String* Encoding::GetString(Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
        RaiseArgumentNull("bytes");
    return GetString(bytes, 0, static_cast<int32_t>(bytes->Length()));
}

String* Encoding::GetString(Array<uint8_t>* bytes, int32_t index, int32_t count)
{
    if (bytes == nullptr)
        RaiseArgumentNull("bytes");
    // The sum is made in size_t, where two int32_t values cannot overflow; the sign tests come
    // first because a negative value would turn into a huge one. An index equal to the length is
    // allowed with a count of 0.
    if (index < 0 || count < 0 || static_cast<size_t>(index) + static_cast<size_t>(count) > bytes->Length())
        RaiseArgumentOutOfRange(index < 0 ? "index" : "count");
    const uint8_t* data = bytes->Data() + index;
    if (m_Kind == kAscii)
    {
        std::u16string units(static_cast<size_t>(count), u'\0');
        for (int32_t i = 0; i < count; ++i)
            units[i] = data[i] < 0x80 ? char16_t(data[i]) : u'?';
        return NewString(units);
    }
    return NewStringUtf8(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(count)));
}

String* Encoding::WebName()
{
    return NewStringUtf8(m_Kind == kAscii ? "us-ascii" : "utf-8");
}
}  // namespace dorvan
