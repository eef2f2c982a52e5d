#pragma once

// System.Text.Encoding with its two shared instances, ASCII and UTF-8. ASCII turns every unit above
// 0x7F into '?' when encoding and every byte above 0x7F into '?' when decoding; UTF-8 turns lone
// surrogates and ill-formed sequences into U+FFFD. A null argument raises ArgumentNullException.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class Encoding : public Object
{
    DORVAN_CLASS(Encoding)
public:
    enum Kind : int32_t
    {
        kAscii = 1,
        kUtf8 = 2
    };
    int32_t m_Kind;

    static Encoding* ASCII();
    static Encoding* UTF8();

    Array<uint8_t>* GetBytes(String* text);
    String* GetString(Array<uint8_t>* bytes);
    String* GetString(Array<uint8_t>* bytes, int32_t index, int32_t count);
    // The charset name for headers: "us-ascii" or "utf-8".
    String* WebName();

    static Encoding* s_Ascii;
    static Encoding* s_Utf8;

private:
    String* GetWholeString(Array<uint8_t>* bytes) { return GetString(bytes); }
};
}  // namespace dorvan
