/*
 * Keeps a name as one word that leads either to a string of the fixed table or to a counted heap
 * block. Assign searches the table first and allocates only when that fails, Copy adds a
 * reference, and Release drops one. Assign, Copy and InitEmpty all call Release before they
 * replace the word, which keeps the old block's count right.
 */
#include "Runtime/Player/InternedName.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
    // Even addresses: bit 0 of a name's word marks a private string.
    alignas(2) const char kEmptyName[] = "";
    alignas(2) const char kTextMeshName[] = "TextMesh";
    const char* const kCommonNames[] = {kEmptyName, kTextMeshName};

    // Precedes the characters of a private string. The count is a full 32-bit word, so that no number
    // of copies can wrap it to zero and free a string still in use.
    struct PrivateHeader
    {
        std::atomic<uint32_t> count;
        uint32_t label;
    };
    static_assert(sizeof(PrivateHeader) == 8, "the characters follow the 8-byte header");

    // Valid only for a word with bit 0 set, since table strings have no header. Example: the word
    // 0x1009 means characters at 0x1008 and a header at 0x1000.
    PrivateHeader* HeaderOf(uintptr_t word)
    {
        return reinterpret_cast<PrivateHeader*>((word & ~uintptr_t(1)) - sizeof(PrivateHeader));
    }
}

int CommonNameTable::GetCount() const
{
    return static_cast<int>(sizeof(kCommonNames) / sizeof(kCommonNames[0]));
}

const char* CommonNameTable::Get(int index) const
{
    return kCommonNames[index];
}

const char* CommonNameTable::Find(const char* text) const
{
    for (const char* name : kCommonNames)
    {
        if (std::strcmp(name, text) == 0)
            return name;
    }
    return nullptr;
}

const CommonNameTable& GetCommonNameTable()
{
    static const CommonNameTable table;
    return table;
}

void InternedName::Assign(const char* text, MemoryLabel label)
{
    Release();
    if (text == nullptr)
        text = "";
    if (const char* common = GetCommonNameTable().Find(text))
    {
        m_Word = reinterpret_cast<uintptr_t>(common);
        return;
    }
    const size_t length = std::strlen(text);
    // One block holds header, characters and terminator: "Cube" needs 8 + 4 + 1 = 13 bytes.
    void* block = NewWithLabel(sizeof(PrivateHeader) + length + 1, label, true, 16, "", __LINE__);
    auto* header = new (block) PrivateHeader{{1}, static_cast<uint32_t>(label)};
    char* characters = reinterpret_cast<char*>(header + 1);
    std::memcpy(characters, text, length + 1);
    m_Word = reinterpret_cast<uintptr_t>(characters) | 1;
}

void InternedName::Copy(const InternedName& source)
{
    const uintptr_t word = source.m_Word;
    // Counted up before the release, so copying a name onto itself goes from 1 to 2 and back to 1
    // instead of freeing the string.
    if ((word & 1) != 0)
        HeaderOf(word)->count.fetch_add(1, std::memory_order_seq_cst);
    Release();
    m_Word = word;
}

void InternedName::InitEmpty()
{
    Release();
    m_Word = reinterpret_cast<uintptr_t>(kCommonNames[0]);
}

void InternedName::Release()
{
    if ((m_Word & 1) != 0)
    {
        PrivateHeader* header = HeaderOf(m_Word);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference.
        if (header->count.fetch_sub(1, std::memory_order_seq_cst) == 1)
        {
            // Read before the header is destroyed, as the block must be freed under the label it
            // was allocated with.
            const MemoryLabel label = static_cast<MemoryLabel>(header->label);
            header->~PrivateHeader();
            DeleteWithLabel(header, label);
        }
    }
    // Makes a second Release, such as the destructor's after an explicit call, do nothing.
    m_Word = 0;
}

uint32_t InternedName::GetReferenceCount() const
{
    return (m_Word & 1) != 0 ? HeaderOf(m_Word)->count.load() : 0;
}
