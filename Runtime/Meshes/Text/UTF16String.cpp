/*
 * Manages the buffer behind a string of 16-bit units. The constructors allocate and copy,
 * BorrowScriptingString only points at foreign characters, and the owns flag tells Release which
 * of the two it has to free. Assignment always ends with an owned copy or an empty string, even
 * when the source is borrowed.
 */
#include "Runtime/Meshes/Text/UTF16String.h"

#include "Platform/Unicode/Unicode.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstring>
#include <string>

namespace
{
// The memory label has to match the one Release frees with.
uint16_t* AllocateUnits(int count)
{
    return static_cast<uint16_t*>(AllocateWithLabel(size_t(count) * sizeof(uint16_t), 16, kMemUTF16String,
                                                  kAllocateOptionNone, "", 0));
}
} // namespace

UTF16String::UTF16String(const char* utf8)
{
    if (utf8 == nullptr || utf8[0] == '\0')
        return;
    std::u16string units;
    unicode::Utf8ToUtf16(utf8, units, unicode::OnInvalid::kReplace);
    if (units.empty())
        return;
    uint16_t* buffer = AllocateUnits(int(units.size()));
    std::memcpy(buffer, units.data(), units.size() * sizeof(uint16_t));
    text = buffer;
    length = int32_t(units.size());
    owns = true;
}

UTF16String::UTF16String(const uint16_t* units, int count)
{
    if (units == nullptr || count <= 0)
        return;
    uint16_t* buffer = AllocateUnits(count);
    std::memcpy(buffer, units, size_t(count) * sizeof(uint16_t));
    text = buffer;
    length = count;
    owns = true;
}

UTF16String::UTF16String(const UTF16String& other) : UTF16String(other.text, other.length) {}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        // Copied before the old buffer is released, then taken over field by field.
        UTF16String copy(other);
        Release();
        text = copy.text;
        length = copy.length;
        owns = copy.owns;
        // Emptied so that the copy's destructor does not free the buffer just taken over.
        copy.text = nullptr;
        copy.length = 0;
        copy.owns = false;
    }
    return *this;
}

void UTF16String::BorrowScriptingString(ScriptingStringPtr string)
{
    Release();
    const int count = string != nullptr ? dorvan_string_length(string) : 0;
    if (count <= 0)
        return;
    text = reinterpret_cast<const uint16_t*>(dorvan_string_chars(string));
    length = count;
    owns = false;
}

void UTF16String::Release()
{
    if (owns)
        FreeWithLabel(const_cast<uint16_t*>(text), kMemUTF16String);
    text = nullptr;
    length = 0;
    owns = false;
}

bool operator==(const UTF16String& a, const UTF16String& b)
{
    if (a.length != b.length)
        return false;
    // With equal lengths, a missing buffer on either side counts as equal, which also keeps null
    // away from memcmp.
    return b.text == nullptr || a.text == nullptr ||
           std::memcmp(a.text, b.text, size_t(a.length) * sizeof(uint16_t)) == 0;
}

// An empty string gives the start value, without touching its null buffer.
uint64_t HashUTF16String(const UTF16String& string)
{
    // FNV-1a over the units, two bytes at a time.
    uint64_t hash = 14695981039346656037ull;
    for (int32_t i = 0; i < string.length; ++i)
        hash = (hash ^ string.text[i]) * 1099511628211ull;
    return hash;
}
