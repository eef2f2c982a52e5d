#include "Runtime/Player/InternedName.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstring>

const char InternedName::kEmpty[1] = {0};

void InternedName::Assign(const char* text, MemoryLabel label)
{
    Release();
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length == 0)
        return;
    char* copy = static_cast<char*>(NewWithLabel(length + 1, label, true, 16, "", __LINE__));
    if (copy == nullptr)
        return;
    std::memcpy(copy, text, length + 1);
    m_Text = copy;
    m_Label = label;
}

void InternedName::Release()
{
    if (m_Text != kEmpty)
        DeleteWithLabel(m_Text, m_Label);
    m_Text = const_cast<char*>(kEmpty);
}
