/*
 * Stores and reads back raw bytes in memory. A stream either borrows a caller's buffer, which can
 * then only be read, or owns one that grows as data is stored. Writes append at m_Length and reads
 * advance m_ReadPosition separately, so storing more doesn't disturb the reading place. Values
 * carry no tags and get no byte-order conversion, so reads must follow the order and types of the
 * writes.
 */
#include "Runtime/Physics/MemoryStream.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int kAlignment = 16;
constexpr uint64_t kGrowth = 4096;
// Cooked meshes are bounded far below this; a store past it is a fault, not a mesh.
constexpr uint64_t kMaximumLength = std::numeric_limits<uint32_t>::max() / 2;
}

MemoryStream::MemoryStream(const void* buffer, uint64_t length)
{
    // A borrowed buffer counts as fully written, while for an owned one length only sets the first
    // capacity.
    if (buffer != nullptr)
    {
        m_Buffer = static_cast<uint8_t*>(const_cast<void*>(buffer));
        m_Length = length;
        m_Capacity = length;
        return;
    }
    m_OwnsBuffer = true;
    if (length > 0)
    {
        m_Buffer = static_cast<uint8_t*>(AllocateWithLabel(length, kAlignment, kMemFile, kAllocateOptionNone, "", 0));
        m_Capacity = length;
    }
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, kMemFile);
}

platform::Status MemoryStream::ReadBuffer(void* destination, uint64_t n)
{
    // Bounded by what was written: the bytes between the written length and the capacity were never set.
    if (n > m_Length - m_ReadPosition)
        return platform::StatusCode::kEndOfData;
    if (n > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    // A failed read returns above and leaves the position where it was.
    m_ReadPosition += n;
    return platform::Status::Ok();
}

template<class T>
T MemoryStream::ReadValue()
{
    T value{};
    // A read past the end gives 0, the same as a stored 0; callers that must tell them apart need
    // ReadBuffer's status.
    if (!ReadBuffer(&value, sizeof(T)).IsOk())
        return T{};
    return value;
}

uint8_t MemoryStream::ReadByte() { return ReadValue<uint8_t>(); }
uint16_t MemoryStream::ReadWord() { return ReadValue<uint16_t>(); }
uint32_t MemoryStream::ReadDword() { return ReadValue<uint32_t>(); }
float MemoryStream::ReadFloat() { return ReadValue<float>(); }
double MemoryStream::ReadDouble() { return ReadValue<double>(); }

MemoryStream& MemoryStream::StoreBuffer(const void* source, uint64_t n)
{
    if (!m_OwnsBuffer)
    {
        ReportError("A read-only memory stream cannot be written", __LINE__);
        return *this;
    }
    // n is tested alone first so that the sum can't wrap.
    if (n >= kMaximumLength || m_Length + n >= kMaximumLength)
    {
        ReportError("A memory stream cannot grow past 2 GB", __LINE__);
        return *this;
    }
    // An exact fit grows too: 4092 bytes held plus 4 in a capacity of 4096 gives 8192. A store of
    // 5000 bytes that doesn't fit adds 10000.
    if (m_Length + n >= m_Capacity)
    {
        const uint64_t growth = n <= kGrowth ? kGrowth : 2 * n;
        const uint64_t capacity = m_Capacity + growth;
        auto* grown = static_cast<uint8_t*>(AllocateWithLabel(capacity, kAlignment, kMemFile, kAllocateOptionNone, "", 0));
        if (m_Length > 0)
            std::memcpy(grown, m_Buffer, m_Length);
        if (m_Buffer != nullptr)
            FreeWithLabel(m_Buffer, kMemFile);
        // Earlier pointers into the buffer are invalid from here.
        m_Buffer = grown;
        m_Capacity = capacity;
    }
    if (n > 0)
        std::memcpy(m_Buffer + m_Length, source, n);
    m_Length += n;
    return *this;
}

MemoryStream& MemoryStream::StoreByte(uint8_t value) { return StoreBuffer(&value, sizeof(value)); }
MemoryStream& MemoryStream::StoreWord(uint16_t value) { return StoreBuffer(&value, sizeof(value)); }
MemoryStream& MemoryStream::StoreDword(uint32_t value) { return StoreBuffer(&value, sizeof(value)); }
MemoryStream& MemoryStream::StoreFloat(float value) { return StoreBuffer(&value, sizeof(value)); }
MemoryStream& MemoryStream::StoreDouble(double value) { return StoreBuffer(&value, sizeof(value)); }
