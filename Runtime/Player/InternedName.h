#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstdint>

// The name an engine object keeps. Names equal to an entry of the common-name table (the empty name,
// "TextMesh") share the table's string without any count; any other name is a private string with a
// reference count, shared by copies of the name and freed with the last of them.
//
// The word is the string's address: even for a common name, the address with bit 0 set for a private
// string, which is preceded by its header (a 32-bit count and the memory label it was allocated under).
// Counts change atomically; the word itself is not synchronised.
class InternedName
{
public:
    InternedName() { InitEmpty(); }
    ~InternedName() { Release(); }
    InternedName(const InternedName& other) : m_Word(0) { Copy(other); }
    InternedName& operator=(const InternedName& other) { return CopyAssign(other); }
    InternedName& CopyAssign(const InternedName& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }

    // The empty string for a released name.
    const char* c_str() const { return m_Word != 0 ? reinterpret_cast<const char*>(m_Word & ~uintptr_t(1)) : ""; }
    bool IsShared() const { return (m_Word & 1) == 0; }
    // Releases the old text, then shares a common name or makes a private copy under the label.
    void Assign(const char* text, MemoryLabel label);
    // Releases the old text, then shares the source's string.
    void Copy(const InternedName& source);
    void InitEmpty();
    // Drops the reference; the name then holds nothing until it is assigned again.
    void Release();

    // The reference count of a private string; 0 for a shared one.
    uint32_t GetReferenceCount() const;

private:
    uintptr_t m_Word = 0;
};

// The strings shared by every name equal to one of them, in table order; entry 0 is the empty string.
struct CommonNameTable
{
    int GetCount() const;
    const char* Get(int index) const;
    // The table's string equal to the text (byte for byte), or null.
    const char* Find(const char* text) const;
};
const CommonNameTable& GetCommonNameTable();
