#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

// A name held by an engine object: the shared empty text until a name is assigned, then a private copy
// allocated under the owner's memory label.
class InternedName
{
public:
    InternedName() : m_Text(const_cast<char*>(kEmpty)) {}
    ~InternedName() { Release(); }
    InternedName(const InternedName&) = delete;
    InternedName& operator=(const InternedName&) = delete;

    const char* c_str() const { return m_Text; }
    // Releases the old text and copies the new one; an empty text takes no storage.
    void Assign(const char* text, MemoryLabel label);
    void Release();

private:
    static const char kEmpty[1];

    char* m_Text;
    MemoryLabel m_Label = kMemDefault;
};
