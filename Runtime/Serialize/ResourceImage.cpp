#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdint>
#include <cstring>

ResourceImage::ResourceImage(const std::string& path, bool streamed)
    : m_Data(nullptr)
    , m_Size(0)
{
    if (streamed)
    {
        m_Path = path;
        return;
    }
    const int64_t length = GetFileLength(path);
    // Image offsets are 32-bit: a longer image is treated as unreadable.
    const bool readable = length >= 0 && length <= UINT32_MAX;
    m_Size = readable ? static_cast<uint32_t>(length) : 0;
    m_Data = static_cast<uint8_t*>(AllocateWithLabel(m_Size, 16, kMemResource, kAllocateOptionNone, "", __LINE__));
    if (m_Data == nullptr)
    {
        m_Size = 0;
        return;
    }
    if (!readable || !ReadFileToBuffer(path, m_Data, m_Size))
    {
        // Bytes that could not be read must never reach an object as stale heap contents.
        std::memset(m_Data, 0, m_Size);
        ReportError("Resource image couldn't be loaded completely", __LINE__);
    }
}

ResourceImage::~ResourceImage()
{
    FreeWithLabel(m_Data, kMemResource);
}

const char* GetResourceImageExtension(int slot)
{
    static const char* const kExtensions[kResourceImageSlotCount] = {"resG", "res", "resS"};
    return slot >= 0 && slot < kResourceImageSlotCount ? kExtensions[slot] : "";
}
