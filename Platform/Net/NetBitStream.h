#pragma once

// The kit's bit stream: values appended at a bit position, bits filling each byte from its most significant
// bit. Multi-byte numbers go most significant byte first. Reads never run past the written end: a read that
// lacks bits answers false and leaves its target as it was.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net
{
class BitStream
{
public:
    BitStream() = default;
    // A stream holding a copy of the given bytes, read from the start.
    BitStream(const uint8_t* data, size_t size) { SetData(data, size); }

    // Empties the stream and rewinds both positions.
    void Reset();
    // Replaces the contents with a copy of the bytes and rewinds the read position.
    void SetData(const uint8_t* data, size_t size);
    // Rewinds the read position only.
    void ResetReadPointer() { m_ReadBit = 0; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit <= m_WriteBit ? bit : m_WriteBit; }
    // Skips whole bytes of the unread part; false when fewer remain.
    bool IgnoreBytes(size_t count);

    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t NumberOfBits() const { return m_WriteBit; }
    size_t NumberOfBytes() const { return (m_WriteBit + 7) / 8; }
    size_t ReadOffset() const { return m_ReadBit; }
    size_t UnreadBits() const { return m_WriteBit - m_ReadBit; }

    void WriteBit(bool bit);
    // Appends bitCount bits of data. Right-aligned: the bits are the low bitCount bits of the value held
    // little-endian in data (the form of a 32-bit field in memory); otherwise the leading bits of data.
    void WriteBits(const uint8_t* data, size_t bitCount, bool rightAligned = true);
    // Appends the low bitCount (at most 64) bits of value, most significant first.
    void WriteBitsOfValue(uint64_t value, unsigned bitCount) { AppendBits(value, bitCount); }
    void WriteBytes(const void* data, size_t count);
    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteFloat(float value);
    void WriteDouble(double value);
    // Appends every bit of another stream.
    void WriteStream(const BitStream& other);

    [[nodiscard]] bool ReadBit(bool& bit);
    // The inverse of WriteBits: the bits land in the low bits of a little-endian value (right-aligned) or
    // in the leading bits of out. out must hold (bitCount + 7) / 8 bytes; it is cleared first.
    [[nodiscard]] bool ReadBits(uint8_t* out, size_t bitCount, bool rightAligned = true);
    [[nodiscard]] bool ReadBytes(void* out, size_t count);
    [[nodiscard]] bool ReadU8(uint8_t& value);
    [[nodiscard]] bool ReadU16(uint16_t& value);
    [[nodiscard]] bool ReadU32(uint32_t& value);
    [[nodiscard]] bool ReadU64(uint64_t& value);
    [[nodiscard]] bool ReadI32(int32_t& value);
    [[nodiscard]] bool ReadFloat(float& value);
    [[nodiscard]] bool ReadDouble(double& value);

private:
    void AppendBits(uint64_t value, unsigned bitCount);
    bool TakeBits(uint64_t& value, unsigned bitCount);

    std::vector<uint8_t> m_Bytes;
    size_t m_WriteBit = 0;
    size_t m_ReadBit = 0;
};
}
