#pragma once

// The one UTF-8 / UTF-16 codec, below the engine and the managed runtime alike.
//
// Ill-formed UTF-8: a byte that cannot start a sequence (80..C1, F5..FF); a sequence cut short by a
// byte that cannot continue it or by the end of the text; an overlong form; an encoded surrogate
// (U+D800..U+DFFF); a code point above U+10FFFF. Ill-formed UTF-16: a surrogate that is not part of a
// high-low pair. Each conversion is told what to do with such input (OnInvalid).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace unicode
{
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

enum class OnInvalid
{
    kReplace,  // each ill-formed sequence and each lone surrogate becomes one U+FFFD; never fails
    kFail,     // the conversion answers false and gives nothing
    // From UTF-8: ill-formed input fails as with kFail (encoded surrogates and code points above
    // U+10FFFF included, so nothing is replaced), except a sequence whose lead byte announces more bytes
    // than the text has left, whatever those bytes are: it is dropped, and the conversion succeeds with
    // the text before it. From UTF-16: never fails; a surrogate that is not part of a high-low pair is
    // written unchanged as a three-byte sequence, so the result is not well-formed UTF-8.
    kLenient,
};

// One code point read from the front of a text.
struct Decoded
{
    char32_t codePoint;  // kReplacementCharacter when not valid
    uint32_t length;     // units read, 1 or more
    bool valid;
};

// text must not be empty. An ill-formed UTF-8 sequence ends before the first byte that cannot continue
// it, so a lead byte there starts the next sequence; a complete sequence that is overlong, a surrogate
// or above U+10FFFF is read whole. A lone surrogate is one unit.
Decoded DecodeUtf8(std::string_view text);
Decoded DecodeUtf16(std::u16string_view text);

// Write one code point and answer the units written: up to 4 bytes, up to 2 units. A value that is not
// a Unicode scalar value (a surrogate, or above U+10FFFF) is written as U+FFFD.
size_t EncodeUtf8(char32_t codePoint, char* out);
size_t EncodeUtf16(char32_t codePoint, char16_t* out);

bool IsValidUtf8(std::string_view text);

// Replace out with the converted text. False only with kFail, or kLenient from UTF-8, on ill-formed
// input; out is then empty.
bool Utf8ToUtf16(std::string_view text, std::u16string& out, OnInvalid onInvalid);
bool Utf16ToUtf8(std::u16string_view text, std::string& out, OnInvalid onInvalid);

// For writers that place the UTF-8 form straight into their own buffer (lone surrogates as U+FFFD):
// the byte count, then the bytes into an out that holds that many.
size_t Utf8Length(std::u16string_view text);
void WriteUtf8(std::u16string_view text, char* out);
} // namespace unicode
