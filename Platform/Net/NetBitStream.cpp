/*
 * Packs values into a byte vector bit by bit and reads them back in the same order. Integer writes
 * go through AppendBits and integer reads through TakeBits, which both have a quick path for whole
 * bytes at a byte boundary and a loop that splits values across bytes. The write and read
 * positions count bits and move separately, with the read position never beyond the write
 * position. No types or lengths are stored, so a reader must ask for the same widths in the same
 * order as the writer.
 */
#include "Platform/Net/NetBitStream.h"

#include <cstring>

namespace net
{
void BitStream::Reset()
{
    m_Bytes.clear();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

void BitStream::SetData(const uint8_t* data, size_t size)
{
    m_Bytes.assign(data, data + size);
    m_WriteBit = size * 8;
    m_ReadBit = 0;
}

bool BitStream::IgnoreBytes(size_t count)
{
    // Dividing the unread bits, rather than multiplying count, keeps a huge count from wrapping
    // past the check. With 15 bits left, one byte can be skipped but not two.
    if (count > UnreadBits() / 8)
        return false;
    m_ReadBit += count * 8;
    return true;
}

// Appends the low bitCount bits of value (at most 64), most significant first.
void BitStream::AppendBits(uint64_t value, unsigned bitCount)
{
    // Rounds up to whole bytes: 5 bits written plus 6 more need (5 + 6 + 7) / 8 = 2 bytes.
    size_t needed = (m_WriteBit + bitCount + 7) / 8;
    if (m_Bytes.size() < needed)
        m_Bytes.resize(needed, 0);
    if (m_WriteBit % 8 == 0 && bitCount % 8 == 0)
    {
        // Whole bytes at a byte boundary: most significant first.
        for (unsigned shift = bitCount; shift > 0; shift -= 8)
            m_Bytes[m_WriteBit / 8 + (bitCount - shift) / 8] = static_cast<uint8_t>(value >> (shift - 8));
        m_WriteBit += bitCount;
        return;
    }
    // Fill the current byte's free bits, then whole bytes, from the value's most significant bits down.
    while (bitCount > 0)
    {
        // With 5 bits written, appending the six bits 110101 takes two turns: free is 3, so 110
        // fills the low end of the first byte, then 101 goes to the top of the next, shifted left
        // by 5.
        unsigned free = 8 - static_cast<unsigned>(m_WriteBit % 8);
        unsigned take = bitCount < free ? bitCount : free;
        unsigned bits = static_cast<unsigned>((value >> (bitCount - take)) & ((1u << take) - 1u));
        uint8_t& byte = m_Bytes[m_WriteBit / 8];
        unsigned shift = free - take;
        uint8_t mask = static_cast<uint8_t>(((1u << take) - 1u) << shift);
        // Only the masked bits are replaced, so those written earlier in this byte survive.
        byte = static_cast<uint8_t>((byte & ~mask) | (bits << shift));
        m_WriteBit += take;
        bitCount -= take;
    }
}

bool BitStream::TakeBits(uint64_t& value, unsigned bitCount)
{
    // Checked before anything moves, so a failed read leaves both value and the read position
    // unchanged.
    if (UnreadBits() < bitCount)
        return false;
    uint64_t result = 0;
    if (m_ReadBit % 8 == 0 && bitCount % 8 == 0)
    {
        for (unsigned i = 0; i < bitCount / 8; ++i)
            result = (result << 8) | m_Bytes[m_ReadBit / 8 + i];
        m_ReadBit += bitCount;
        value = result;
        return true;
    }
    while (bitCount > 0)
    {
        unsigned available = 8 - static_cast<unsigned>(m_ReadBit % 8);
        unsigned take = bitCount < available ? bitCount : available;
        // The shift drops the bits after the wanted ones and the mask removes those already read.
        unsigned bits = (m_Bytes[m_ReadBit / 8] >> (available - take)) & ((1u << take) - 1u);
        result = (result << take) | bits;
        m_ReadBit += take;
        bitCount -= take;
    }
    value = result;
    return true;
}

void BitStream::WriteBit(bool bit) { AppendBits(bit ? 1u : 0u, 1); }

void BitStream::WriteBits(const uint8_t* data, size_t bitCount, bool rightAligned)
{
    // For 10 bits, the right-aligned form starts at bit 1 of data[1] and ends at bit 0 of data[0];
    // the other starts at the top bit of data[0].
    if (rightAligned)
    {
        // The value is little-endian: byte k holds bits 8k..8k+7. Write from the most significant of the
        // bitCount low bits down.
        for (size_t i = bitCount; i-- > 0;)
            AppendBits((data[i / 8] >> (i % 8)) & 1u, 1);
        return;
    }
    for (size_t i = 0; i < bitCount; ++i)
        AppendBits((data[i / 8] >> (7 - i % 8)) & 1u, 1);
}

void BitStream::WriteBytes(const void* data, size_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_WriteBit % 8 == 0)
    {
        // Makes the vector end exactly at the write position, so inserting at the end puts the
        // bytes there.
        m_Bytes.resize(m_WriteBit / 8);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        m_WriteBit += count * 8;
        return;
    }
    for (size_t i = 0; i < count; ++i)
        AppendBits(bytes[i], 8);
}

void BitStream::WriteU8(uint8_t value) { AppendBits(value, 8); }
void BitStream::WriteU16(uint16_t value) { AppendBits(value, 16); }
void BitStream::WriteU32(uint32_t value) { AppendBits(value, 32); }
void BitStream::WriteU64(uint64_t value) { AppendBits(value, 64); }

void BitStream::WriteFloat(float value)
{
    // memcpy moves the bit pattern without converting the number, so a float is sent in the same
    // byte order as an integer.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

void BitStream::WriteDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU64(bits);
}

void BitStream::WriteStream(const BitStream& other)
{
    // The leftover bits of a partial last byte are added singly so that its padding is not copied:
    // a 13-bit stream adds one byte and then five bits.
    size_t whole = other.m_WriteBit / 8;
    WriteBytes(other.m_Bytes.data(), whole);
    for (size_t i = whole * 8; i < other.m_WriteBit; ++i)
        AppendBits((other.m_Bytes[i / 8] >> (7 - i % 8)) & 1u, 1);
}

bool BitStream::ReadBit(bool& bit)
{
    uint64_t value;
    if (!TakeBits(value, 1))
        return false;
    bit = value != 0;
    return true;
}

bool BitStream::ReadBits(uint8_t* out, size_t bitCount, bool rightAligned)
{
    // Checking the full length first keeps out untouched on a short read and lets the loop ignore
    // the result of TakeBits.
    if (UnreadBits() < bitCount)
        return false;
    std::memset(out, 0, (bitCount + 7) / 8);
    for (size_t n = 0; n < bitCount; ++n)
    {
        uint64_t bit = 0;
        TakeBits(bit, 1);
        if (!bit)
            continue;
        if (rightAligned)
        {
            // The first bit read is the most significant: for 10 bits, n = 0 lands in bit 1 of
            // out[1] and n = 9 in bit 0 of out[0].
            size_t i = bitCount - 1 - n;
            out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        else
            out[n / 8] |= static_cast<uint8_t>(0x80u >> (n % 8));
    }
    return true;
}

bool BitStream::ReadBytes(void* out, size_t count)
{
    if (UnreadBits() / 8 < count)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    if (m_ReadBit % 8 == 0)
    {
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (count)
            std::memcpy(bytes, m_Bytes.data() + m_ReadBit / 8, count);
        m_ReadBit += count * 8;
        return true;
    }
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t value = 0;
        TakeBits(value, 8);
        bytes[i] = static_cast<uint8_t>(value);
    }
    return true;
}

bool BitStream::ReadU8(uint8_t& value)
{
    // Set only when TakeBits succeeds, so the failure path returns before using it.
    uint64_t v;
    if (!TakeBits(v, 8))
        return false;
    value = static_cast<uint8_t>(v);
    return true;
}

bool BitStream::ReadU16(uint16_t& value)
{
    uint64_t v;
    if (!TakeBits(v, 16))
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

bool BitStream::ReadU32(uint32_t& value)
{
    uint64_t v;
    if (!TakeBits(v, 32))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool BitStream::ReadU64(uint64_t& value) { return TakeBits(value, 64); }

bool BitStream::ReadI32(int32_t& value)
{
    uint32_t v;
    if (!ReadU32(v))
        return false;
    // Undoes the cast in WriteI32: 0xFFFFFFFF reads back as -1.
    value = static_cast<int32_t>(v);
    return true;
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits;
    if (!ReadU32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::ReadDouble(double& value)
{
    uint64_t bits;
    if (!ReadU64(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}
}
