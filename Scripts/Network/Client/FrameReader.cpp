/*
 * Allocates the fixed receive array and does the array work behind Take: making body views and
 * moving leftover bytes to the front.
 */
#include "Scripts/Network/Client/FrameReader.h"

#include "Scripts/Network/Wire/PackBuffer.h"

#include <cstring>

namespace GameNet
{
FrameReader* FrameReader::New()
{
    FrameReader* reader = dorvan::New<FrameReader>();
    reader->m_Bytes = dorvan::NewArrayOf<uint8_t>(kReceiveSize);
    return reader;
}

PackBuffer* FrameReader::BodyView(int32_t start, int32_t length)
{
    return PackBuffer::View(m_Bytes, start, length, length);
}

void FrameReader::Keep(int32_t from, int32_t count)
{
    // The old and new places can overlap, which memmove allows and memcpy does not. With from at 0
    // the bytes already lie at the start.
    if (count > 0 && from > 0)
        std::memmove(m_Bytes->Data(), m_Bytes->Data() + from, static_cast<size_t>(count));
    m_Buffered = count;
}

DORVAN_DEFINE_CLASS(FrameReader, "GameNet", "FrameReader", "Assembly-CSharp", dorvan::Object)
{
    c.Field("bytes", &FrameReader::m_Bytes, dorvan::kFieldPrivate);
    c.Field("buffered", &FrameReader::m_Buffered, dorvan::kFieldPrivate);
    c.Constructor<&FrameReader::Ctor>();
}
}  // namespace GameNet
