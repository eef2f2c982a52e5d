/*
 * Keeps a growing array of bytes with a length and a position, and registers the class under its
 * managed name. Writes let Reserve make room, zero any gap between length and position, copy, then
 * move both numbers; reads copy from the position and stop at the length. The array's own length
 * is the capacity, so bytes past m_Length are not content. Disposing sets a flag that reading,
 * writing and seeking test, and leaves the bytes in place.
 */
#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace dorvan
{
DORVAN_DEFINE_CLASS(MemoryStream, "System.IO", "MemoryStream", kCoreLibraryName, Object)
{
    c.Field("_buffer", &MemoryStream::m_Buffer, kFieldPrivate);
    c.Field("_length", &MemoryStream::m_Length, kFieldPrivate);
    c.Field("_position", &MemoryStream::m_Position, kFieldPrivate);
    c.Field("_disposed", &MemoryStream::m_Disposed, kFieldPrivate);
    // WriteRange gives the three-argument form a name of its own, because &MemoryStream::Write
    // alone would name two overloads.
    c.Method<&MemoryStream::WriteRange>("Write");
    c.Method<&MemoryStream::WriteByte>("WriteByte");
    c.Method<&MemoryStream::Read>("Read");
    c.Method<&MemoryStream::Position>("get_Position");
    c.Method<&MemoryStream::SetPosition>("set_Position");
    c.Method<&MemoryStream::ToArray>("ToArray");
    c.Method<&MemoryStream::Dispose>("Dispose");
    c.Method<&MemoryStream::Length>("get_Length");
}

void MemoryStream::CheckAccess(Array<uint8_t>* buffer, int32_t offset, int32_t count) const
{
    if (buffer == nullptr)
        RaiseArgumentNull("buffer");
    if (offset < 0)
        RaiseArgumentOutOfRange("offset");
    if (count < 0)
        RaiseArgumentOutOfRange("count");
    // Subtracting in 64 bits avoids the overflow that offset + count could hit. With 10 bytes and
    // offset 8, count 3 fails because 2 < 3; offset 11 fails even for count 0, as -1 < 0.
    if (static_cast<int64_t>(buffer->Length()) - offset < count)
        Raise<ArgumentException>("Offset and length were out of bounds for the array.");
    if (m_Disposed)
        Raise<InvalidOperationException>("Cannot access a closed Stream.");
}

MemoryStream* MemoryStream::New(int32_t capacity)
{
    if (capacity < 0)
        RaiseArgumentOutOfRange("capacity");
    MemoryStream* stream = dorvan::New<MemoryStream>();
    stream->m_Buffer = NewArrayOf<uint8_t>(static_cast<size_t>(capacity));
    return stream;
}

void MemoryStream::Reserve(int64_t length)
{
    if (length > INT32_MAX)
        Raise<OutOfMemoryException>("Stream was too long.");
    const int64_t capacity = m_Buffer != nullptr ? static_cast<int64_t>(m_Buffer->Length()) : 0;
    if (length <= capacity)
        return;
    // At least doubling keeps copies rare over many short writes. From a capacity of 256, a needed
    // length of 257 gives 512.
    const int64_t grown = std::min<int64_t>(INT32_MAX, std::max<int64_t>({length, 256, capacity * 2}));
    Array<uint8_t>* buffer = NewArrayOf<uint8_t>(static_cast<size_t>(grown));
    if (m_Length > 0)
        std::memcpy(buffer->Data(), m_Buffer->Data(), static_cast<size_t>(m_Length));
    m_Buffer = buffer;
}

void MemoryStream::Write(Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckAccess(buffer, offset, count);
    // Computed in 64 bits so that a position near INT32_MAX reaches Reserve as too long instead of
    // wrapping negative.
    const int64_t end = static_cast<int64_t>(m_Position) + count;
    Reserve(end);
    // SetPosition may have moved past the end. With length 3 and position 5, bytes 3 and 4 become
    // zero here, and even a write of 0 bytes then raises the length to 5.
    if (m_Position > m_Length)
        std::memset(m_Buffer->Data() + m_Length, 0, static_cast<size_t>(m_Position - m_Length));
    if (count > 0)
        std::memmove(m_Buffer->Data() + m_Position, buffer->Data() + offset, static_cast<size_t>(count));
    m_Position = static_cast<int32_t>(end);
    m_Length = std::max(m_Length, m_Position);
}

void MemoryStream::Write(Array<uint8_t>* buffer)
{
    if (buffer == nullptr)
        RaiseArgumentNull("buffer");
    Write(buffer, 0, static_cast<int32_t>(buffer->Length()));
}

void MemoryStream::WriteByte(uint8_t value)
{
    if (m_Disposed)
        Raise<InvalidOperationException>("Cannot access a closed Stream.");
    Reserve(static_cast<int64_t>(m_Position) + 1);
    if (m_Position > m_Length)
        std::memset(m_Buffer->Data() + m_Length, 0, static_cast<size_t>(m_Position - m_Length));
    m_Buffer->Data()[m_Position++] = value;
    m_Length = std::max(m_Length, m_Position);
}

int32_t MemoryStream::Read(Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    CheckAccess(buffer, offset, count);
    // A position past the length would give a negative number, so it is treated as nothing left to
    // read.
    const int32_t available = std::max(0, m_Length - m_Position);
    const int32_t copied = std::min(available, count);
    if (copied > 0)
        std::memmove(buffer->Data() + offset, m_Buffer->Data() + m_Position, static_cast<size_t>(copied));
    m_Position += copied;
    return copied;
}

void MemoryStream::SetPosition(int32_t position)
{
    if (position < 0)
        RaiseArgumentOutOfRange("value");
    if (m_Disposed)
        Raise<InvalidOperationException>("Cannot access a closed Stream.");
    m_Position = position;
}

Array<uint8_t>* MemoryStream::ToArray()
{
    // Copies the content from byte 0 whatever the position, and leaves out the spare capacity.
    Array<uint8_t>* bytes = NewArrayOf<uint8_t>(static_cast<size_t>(m_Length));
    if (m_Length > 0)
        std::memcpy(bytes->Data(), m_Buffer->Data(), static_cast<size_t>(m_Length));
    return bytes;
}

void MemoryStream::Dispose()
{
    m_Disposed = true;
}
}  // namespace dorvan
