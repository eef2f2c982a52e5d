#pragma once

// The byte buffer that encoding, zero-packing and framing run through. A buffer is a region
// [start, end) of a byte array with a position and a high-water mark (the furthest byte written).
//
// Writes never store past end, but the position still advances by the full width: an encoding into a
// buffer that is too small runs to its end and the final position tells the size it needed.
// Reads are bounded by the high-water mark, the data actually present; reading past it raises
// IndexOutOfRangeException (the codec checks with CanRead first and fails cleanly instead).
// All integers are little-endian.

#include "Platform/Dorvan/Runtime.h"

#include <climits>
#include <string_view>

namespace GameNet
{
class PackBuffer : public dorvan::Object
{
    DORVAN_CLASS(PackBuffer)
public:
    static constexpr int32_t kStandardSize = 2050;
    static constexpr int32_t kMaxSize = 1000000;

    dorvan::Array<uint8_t>* m_Bytes;
    int32_t m_Start;
    int32_t m_End;
    int32_t m_Position;
    int32_t m_HighWater;

    static PackBuffer* New(int32_t size = kStandardSize);  // zeroed
    // A view of part of an existing array; count < 0 means nothing is written yet.
    static PackBuffer* View(dorvan::Array<uint8_t>* bytes, int32_t start, int32_t length, int32_t count);
    static PackBuffer* FromBytes(const uint8_t* data, int32_t count);  // a buffer holding a copy

    void Reset() { m_Position = m_HighWater = m_Start; }
    int32_t Length() const { return m_HighWater - m_Start; }
    int32_t Position() const { return m_Position; }
    void SetPosition(int32_t position) { m_Position = position; }
    bool Overflowed() const { return m_Position > m_End; }
    void Skip(int32_t n) { Advance(n); }
    void SetHighWater(int32_t n);  // to position + n, within [start, end]
    int32_t Remaining() const { return m_End - m_Position; }
    bool Fits(int32_t n) const { return static_cast<int64_t>(m_Position) + n <= m_End; }
    bool CanRead(int64_t n) const { return n >= 0 && m_Position >= m_Start && m_Position + n <= m_HighWater; }
    dorvan::Array<uint8_t>* Bytes() const { return m_Bytes; }
    int32_t Start() const { return m_Start; }
    int32_t End() const { return m_End; }
    int32_t HighWater() const { return m_HighWater; }
    const uint8_t* Data() const { return m_Bytes->Data() + m_Start; }  // Length() bytes

    PackBuffer* WriteByte(uint8_t value);
    PackBuffer* WriteUInt16(uint16_t value);
    PackBuffer* WriteInt32(int32_t value);
    PackBuffer* WriteInt64(int64_t value);
    PackBuffer* WriteBytes(dorvan::Array<uint8_t>* source, int32_t offset, int32_t count);
    PackBuffer* WriteBytes(dorvan::Array<uint8_t>* source);
    PackBuffer* WriteRaw(const uint8_t* data, int32_t count);
    // Writes the UTF-8 form of the UTF-16 text (lone surrogates as U+FFFD); returns the byte count.
    int32_t WriteUtf8(std::u16string_view text);

    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    dorvan::Array<uint8_t>* ReadBytes(int32_t n);
    int32_t ReadInto(dorvan::Array<uint8_t>* destination, int32_t offset, int32_t n);

    // Zero-packing of the bytes from start to the high-water mark into the destination at its
    // position, and back. The ToNew forms try a standard buffer, then once more one of the needed
    // size; they give null when that fails too.
    bool Pack(PackBuffer* destination) const;
    PackBuffer* PackToNew() const;
    bool Unpack(PackBuffer* destination) const;
    PackBuffer* UnpackToNew() const;

    void Ctor() {}
    void CtorSize(int32_t size);

private:
    // Where to store width bytes, null when they do not fit; advances the position either way.
    uint8_t* Reserve(int32_t width)
    {
        bool fits = m_Position >= m_Start && static_cast<int64_t>(m_Position) + width <= m_End;
        uint8_t* at = fits ? m_Bytes->Data() + m_Position : nullptr;
        Advance(width);
        return at;
    }
    void Advance(int32_t width)
    {
        int64_t position = static_cast<int64_t>(m_Position) + width;
        m_Position = position < INT32_MAX ? static_cast<int32_t>(position) : INT32_MAX;
        if (m_Position > m_HighWater)
            m_HighWater = m_Position < m_End ? m_Position : m_End;
    }
    const uint8_t* Take(int32_t width);  // raises past the high-water mark
};

inline int32_t RoundUp8(int32_t n)
{
    return (n + 7) & ~7;
}
}  // namespace GameNet
