#pragma once

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// Text as 16-bit code units, as the text layout reads it. A string either owns its buffer (made from
// UTF-8 or copied) or borrows the characters of a managed string, which must outlive it. An empty string
// has no buffer.
class UTF16String
{
public:
    UTF16String() = default;
    // Invalid UTF-8 sequences become replacement characters.
    explicit UTF16String(const char* utf8);
    UTF16String(const uint16_t* units, int length);   // an owned copy
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String() { Release(); }

    static UTF16String FromUTF8(const char* utf8) { return UTF16String(utf8); }
    // Borrows the managed string's units; a null or empty string gives an empty one.
    void BorrowScriptingString(ScriptingStringPtr string);
    void Release();

    const uint16_t* text = nullptr;
    int32_t length = 0;
    bool owns = false;
};

// Equal lengths, and the second has no buffer or the same units.
bool operator==(const UTF16String& a, const UTF16String& b);
// Over the units, for the cache of text meshes.
uint64_t HashUTF16String(const UTF16String& string);
