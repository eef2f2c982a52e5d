#pragma once

// The byte stream that cooked collision meshes go through: written in the processor's byte order,
// read back from the start. A stream made over a given buffer reads it without owning it and refuses
// to be written; a stream made without one owns a buffer that grows as it is written.

#include "Platform/Physics/PhysicsKit.h"

#include <cstddef>
#include <cstdint>

class MemoryStream : public physics::Stream
{
public:
    MemoryStream(const void* buffer, uint64_t length);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Typed reads answer zero when the bytes are not there (and leave the position where it was); a reader
    // that must tell a zero from a missing value uses ReadBuffer.
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    // Copies n bytes and advances, or leaves the destination and the position alone and answers kEndOfData
    // when fewer than n written bytes remain.
    [[nodiscard]] platform::Status ReadBuffer(void* destination, uint64_t n) override;

    MemoryStream& StoreByte(uint8_t value);
    MemoryStream& StoreWord(uint16_t value);
    MemoryStream& StoreDword(uint32_t value);
    MemoryStream& StoreFloat(float value);
    MemoryStream& StoreDouble(double value);
    // Appends n bytes, growing the buffer by 4096 bytes (or by twice n for larger stores) when they do
    // not fit below its capacity. A read-only stream or a length past 2 GB is reported and refused.
    MemoryStream& StoreBuffer(const void* source, uint64_t n) override;

    uint64_t GetReadPosition() const { return m_ReadPosition; }
    uint64_t GetLength() const { return m_Length; }
    uint64_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    template<class T>
    T ReadValue();

    uint64_t m_ReadPosition = 0;
    uint64_t m_Length = 0;
    uint64_t m_Capacity = 0;
    uint8_t* m_Buffer = nullptr;
    bool m_OwnsBuffer = false;
};
