#pragma once

// System.IO.MemoryStream: a growable byte buffer written at its position. Writing after Dispose
// raises InvalidOperationException (the disposed-object error's base); ToArray works on a disposed stream too.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class MemoryStream : public Object
{
    DORVAN_CLASS(MemoryStream)
public:
    Array<uint8_t>* m_Buffer;
    int32_t m_Length;
    int32_t m_Position;
    bool m_Disposed;

    static MemoryStream* New(int32_t capacity = 0);

    int32_t Length() const { return m_Length; }
    void Write(Array<uint8_t>* buffer, int32_t offset, int32_t count);
    void Write(Array<uint8_t>* buffer);  // the whole array
    void WriteByte(uint8_t value);
    // Copies up to count bytes from the position into the buffer and moves past them; 0 at the end.
    int32_t Read(Array<uint8_t>* buffer, int32_t offset, int32_t count);
    int32_t Position() const { return m_Position; }
    void SetPosition(int32_t position);
    Array<uint8_t>* ToArray();
    void Dispose();

private:
    // The argument and state checks of a read or write of count bytes at offset in the buffer.
    void CheckAccess(Array<uint8_t>* buffer, int32_t offset, int32_t count) const;
    void Reserve(int64_t length);
    void WriteRange(Array<uint8_t>* buffer, int32_t offset, int32_t count) { Write(buffer, offset, count); }
};
}  // namespace dorvan
