/*
 * Reads and writes little-endian numbers, raw bytes and UTF-8 in a window of a byte array, and
 * packs such data by leaving out zero bytes. Writers get their place from Reserve and skip the
 * store when it returns null, so a caller learns of a lack of room from Overflowed, not from an
 * exception. Fixed-width reads and ReadBytes go through Take, which raises instead. PackToNew and
 * UnpackToNew try a standard size first and repeat the work in a larger buffer if that overflows.
 */
#include "Scripts/Network/Wire/PackBuffer.h"

#include "Platform/Unicode/Unicode.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace GameNet
{
using dorvan::Array;

namespace
{
// Shifts instead of copying memory, so the result doesn't depend on the machine's byte order:
// 0x1234 in width 2 is stored as 34 12.
void StoreLittleEndian(uint8_t* at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLittleEndian(const uint8_t* at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}
}  // namespace

PackBuffer* PackBuffer::New(int32_t size)
{
    PackBuffer* buffer = dorvan::New<PackBuffer>();
    buffer->CtorSize(size);
    return buffer;
}

void PackBuffer::CtorSize(int32_t size)
{
    if (size < 0)
        dorvan::RaiseArgumentOutOfRange("size");
    m_Bytes = dorvan::NewArrayOf<uint8_t>(size);
    m_Start = m_Position = m_HighWater = 0;
    m_End = size;
}

// Works on the given array itself, so writes show up in it. With start 4, length 10 and count 6,
// the position is 4, the end 14 and the high-water mark 10; a negative count is taken as 0.
PackBuffer* PackBuffer::View(Array<uint8_t>* bytes, int32_t start, int32_t length, int32_t count)
{
    dorvan::NullCheck(bytes);
    // Added in 64 bits, since start + length could overflow an int32_t and slip past the test.
    if (start < 0 || length < 0 || static_cast<int64_t>(start) + length > static_cast<int64_t>(bytes->Length()))
        dorvan::RaiseArgumentOutOfRange("length");
    if (count > length)
        dorvan::RaiseArgumentOutOfRange("count");
    PackBuffer* buffer = dorvan::New<PackBuffer>();
    buffer->m_Bytes = bytes;
    buffer->m_Start = buffer->m_Position = start;
    buffer->m_End = start + length;
    buffer->m_HighWater = start + std::max(count, 0);
    return buffer;
}

PackBuffer* PackBuffer::FromBytes(const uint8_t* data, int32_t count)
{
    PackBuffer* buffer = New(count);
    buffer->WriteRaw(data, count);
    // The write moved the position to the end of the data; going back to 0 lets reads begin at the
    // first byte.
    buffer->m_Position = 0;
    return buffer;
}

void PackBuffer::SetHighWater(int32_t n)
{
    // n counts from the current position, not from the start: at position 10, n = 5 puts the mark
    // at 15, or at 12 if the window ends there.
    int64_t mark = static_cast<int64_t>(m_Position) + n;
    m_HighWater = static_cast<int32_t>(std::clamp<int64_t>(mark, m_Start, m_End));
}

PackBuffer* PackBuffer::WriteByte(uint8_t value)
{
    if (uint8_t* at = Reserve(1))
        *at = value;
    return this;
}

PackBuffer* PackBuffer::WriteUInt16(uint16_t value)
{
    if (uint8_t* at = Reserve(2))
        StoreLittleEndian(at, value, 2);
    return this;
}


PackBuffer* PackBuffer::WriteInt32(int32_t value)
{
    if (uint8_t* at = Reserve(4))
        StoreLittleEndian(at, static_cast<uint32_t>(value), 4);
    return this;
}

PackBuffer* PackBuffer::WriteInt64(int64_t value)
{
    if (uint8_t* at = Reserve(8))
        StoreLittleEndian(at, static_cast<uint64_t>(value), 8);
    return this;
}

PackBuffer* PackBuffer::WriteRaw(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return this;
    if (uint8_t* at = Reserve(count))
        std::memcpy(at, data, count);
    return this;
}

PackBuffer* PackBuffer::WriteBytes(Array<uint8_t>* source, int32_t offset, int32_t count)
{
    dorvan::NullCheck(source);
    if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(source->Length()))
        dorvan::RaiseArgumentOutOfRange("count");
    return WriteRaw(source->Data() + offset, count);
}

PackBuffer* PackBuffer::WriteBytes(Array<uint8_t>* source)
{
    dorvan::NullCheck(source);
    return WriteRaw(source->Data(), static_cast<int32_t>(source->Length()));
}

int32_t PackBuffer::WriteUtf8(std::u16string_view text)
{
    // The byte count first, so that the bytes go straight into the buffer.
    const size_t count = unicode::Utf8Length(text);
    if (count > INT32_MAX)
        dorvan::Raise<dorvan::OverflowException>("The text is too long to encode.");
    if (uint8_t* at = Reserve(static_cast<int32_t>(count)))
        unicode::WriteUtf8(text, reinterpret_cast<char*>(at));
    // Returns the encoded length even when there was no room and nothing was stored.
    return static_cast<int32_t>(count);
}

// The returned pointer leads into the array itself. The check comes before the move, so a read
// that raises leaves the position where it was.
const uint8_t* PackBuffer::Take(int32_t width)
{
    if (!CanRead(width))
        dorvan::RaiseIndexOutOfRange();
    const uint8_t* at = m_Bytes->Data() + m_Position;
    m_Position += width;
    return at;
}

int16_t PackBuffer::ReadInt16()
{
    return static_cast<int16_t>(ReadUInt16());
}

uint16_t PackBuffer::ReadUInt16()
{
    return static_cast<uint16_t>(LoadLittleEndian(Take(2), 2));
}

int32_t PackBuffer::ReadInt32()
{
    return static_cast<int32_t>(LoadLittleEndian(Take(4), 4));
}

int64_t PackBuffer::ReadInt64()
{
    return static_cast<int64_t>(LoadLittleEndian(Take(8), 8));
}

uint8_t PackBuffer::ReadByte()
{
    return *Take(1);
}

Array<uint8_t>* PackBuffer::ReadBytes(int32_t n)
{
    if (n < 0)
        dorvan::RaiseArgumentOutOfRange("n");
    // Taken before the array is made, so a length larger than what can be read raises without
    // allocating.
    const uint8_t* at = Take(n);
    Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(n);
    if (n)
        std::memcpy(bytes->Data(), at, n);
    return bytes;
}

int32_t PackBuffer::ReadInto(Array<uint8_t>* destination, int32_t offset, int32_t n)
{
    dorvan::NullCheck(destination);
    if (offset < 0 || n < 0 || static_cast<int64_t>(offset) + n > static_cast<int64_t>(destination->Length()))
        dorvan::RaiseArgumentOutOfRange("n");
    // Gives what is there instead of raising: with the mark at 10, position 7 and n = 8 it copies
    // 3 bytes. A position past the mark makes the difference negative, which clamps to 0.
    int32_t count = std::clamp(m_HighWater - m_Position, 0, n);
    if (count)
        std::memcpy(destination->Data() + offset, m_Bytes->Data() + m_Position, count);
    m_Position += count;
    return count;
}

// ---- zero-packing

namespace
{
constexpr int32_t kMaxRunGroups = 256;

// The position noted for a count byte may lie outside the window once the destination has
// overflowed, so the range is tested before the store.
void PatchByte(PackBuffer* buffer, int32_t at, uint8_t value)
{
    if (at >= buffer->Start() && at < buffer->End())
        buffer->Bytes()->Data()[at] = value;
}
}  // namespace

// Each group of 8 bytes becomes a bitmap of its nonzero bytes, lowest bit first, followed by those
// bytes: 05 00 00 07 00 00 00 00 sets bits 0 and 3 and gives 09 05 07. An all-zero group is the
// single byte 00.
bool PackBuffer::Pack(PackBuffer* destination) const
{
    dorvan::NullCheck(destination);
    const uint8_t* source = Data();
    const int32_t n = Length();
    // The source is read as if padded with zeros to a multiple of 8; the padding is never stored.
    int32_t runGroups = 0;
    int32_t runCountAt = 0;
    for (int32_t offset = 0; offset < n; offset += 8)
    {
        uint8_t group[8] = {};
        std::memcpy(group, source + offset, std::min(8, n - offset));
        int nonzero = 0;
        uint8_t bitmap = 0;
        for (int i = 0; i < 8; ++i)
            if (group[i])
            {
                ++nonzero;
                bitmap |= static_cast<uint8_t>(1u << i);
            }
        // A full group would have the bitmap 0xFF, so it always goes into a run and that tag stays
        // unambiguous. Groups with 6 or 7 nonzero bytes only extend an open run: they cost 8 bytes
        // there against 7 or 8 with a bitmap, and may save a new two-byte head.
        if (nonzero == 8 || (nonzero >= 6 && runGroups > 0))
        {
            // A run stores its groups verbatim behind 0xFF and its group count - 1.
            if (runGroups == 0)
            {
                static const uint8_t kRunHead[2] = {0xFF, 0};
                // Noted before the head is written: the count byte follows the 0xFF, and its value
                // isn't known until the run ends.
                runCountAt = destination->Position() + 1;
                destination->WriteRaw(kRunHead, 2);
            }
            destination->WriteRaw(group, 8);
            if (++runGroups == kMaxRunGroups)
            {
                // 255 is the largest count one byte holds, standing for 256 groups, so the run is
                // closed and the next full group opens a new one.
                PatchByte(destination, runCountAt, kMaxRunGroups - 1);
                runGroups = 0;
            }
            continue;
        }
        if (runGroups > 0)
        {
            PatchByte(destination, runCountAt, static_cast<uint8_t>(runGroups - 1));
            runGroups = 0;
        }
        uint8_t packed[9] = {bitmap};
        int size = 1;
        for (int i = 0; i < 8; ++i)
            if (group[i])
                packed[size++] = group[i];
        destination->WriteRaw(packed, size);
    }
    // Data that ends inside a run still has the placeholder 0 as its count.
    if (runGroups > 0)
        PatchByte(destination, runCountAt, static_cast<uint8_t>(runGroups - 1));
    return !destination->Overflowed();
}

PackBuffer* PackBuffer::PackToNew() const
{
    PackBuffer* destination = New(kStandardSize);
    if (Pack(destination))
        return destination;
    // Relies on the position having moved on past the end during the failed pass, so that it now
    // tells the full packed size.
    int32_t needed = destination->Position();
    destination = New(RoundUp8(needed));
    return Pack(destination) ? destination : nullptr;
}

// The output is a multiple of 8 bytes, so 5 packed bytes come back as 8 and a caller that needs
// the exact length must know it otherwise. On false, the groups written so far stay in the
// destination.
bool PackBuffer::Unpack(PackBuffer* destination) const
{
    dorvan::NullCheck(destination);
    const uint8_t* source = Data();
    const int32_t n = Length();
    int32_t i = 0;
    while (i < n)
    {
        uint8_t tag = source[i++];
        if (tag == 0xFF)
        {
            if (i >= n)
                return false;
            // The count byte holds groups - 1, so 0 means 8 bytes and 255 means 2048. The next
            // test takes 1 off what is left for the count byte itself.
            int32_t bytes = (source[i] + 1) * 8;
            if (n - i - 1 < bytes)
                return false;
            destination->WriteRaw(source + i + 1, bytes);
            i += 1 + bytes;
            continue;
        }
        uint8_t group[8];
        for (int bit = 0; bit < 8; ++bit)
        {
            if (tag & (1u << bit))
            {
                if (i >= n)
                    return false;
                group[bit] = source[i++];
            }
            else
                group[bit] = 0;
        }
        destination->WriteRaw(group, 8);
    }
    return !destination->Overflowed();
}

PackBuffer* PackBuffer::UnpackToNew() const
{
    PackBuffer* destination = New(kStandardSize);
    if (Unpack(destination))
        return destination;
    if (!destination->Overflowed())
        return nullptr;  // malformed, not too small
    // If the data is cut short as well, the second pass stops at the same place and the result is
    // null.
    destination = New(destination->Position());
    return Unpack(destination) ? destination : nullptr;
}

DORVAN_DEFINE_CLASS(PackBuffer, "GameNet", "PackBuffer", "Assembly-CSharp", dorvan::Object)
{
    c.Field("bytes", &PackBuffer::m_Bytes, dorvan::kFieldPrivate);
    c.Field("start", &PackBuffer::m_Start, dorvan::kFieldPrivate);
    c.Field("end", &PackBuffer::m_End, dorvan::kFieldPrivate);
    c.Field("position", &PackBuffer::m_Position, dorvan::kFieldPrivate);
    c.Field("highWater", &PackBuffer::m_HighWater, dorvan::kFieldPrivate);
    c.Method<&PackBuffer::CtorSize>(".ctor");
    c.Method<&PackBuffer::Reset>("Reset");
    c.Method<&PackBuffer::Length>("get_Length");
}
}  // namespace GameNet
