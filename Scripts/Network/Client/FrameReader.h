#pragma once

// Cuts the byte stream from the game server into frames: a 2-byte big-endian body length, then the
// body. TCP delivers a stream, so a receive may end inside a frame or hold several: the bytes of an
// incomplete frame stay at the start of the receive array and the next receive appends to them. A
// frame always fits the array (the length word and at most kMaxBody bytes).

#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
class PackBuffer;

class FrameReader : public dorvan::Object
{
    DORVAN_CLASS(FrameReader)
public:
    static constexpr int32_t kReceiveSize = 2048;
    static constexpr int32_t kMaxBody = kReceiveSize - 2;

    enum Status : int32_t
    {
        kStatusOk = 0,
        kStatusOversized = 1,  // a frame declares a body above kMaxBody: the stream cannot be followed
    };

    dorvan::Array<uint8_t>* m_Bytes;  // the receive array
    int32_t m_Buffered;               // bytes of an incomplete frame kept at its start

    static FrameReader* New();

    // Where the next receive writes and how many bytes it may take.
    int32_t FreeOffset() const { return m_Buffered; }
    int32_t FreeCount() const { return kReceiveSize - m_Buffered; }

    // Takes n bytes that a receive wrote at FreeOffset(): calls onFrame(PackBuffer* body) for every
    // complete frame in order (a view into the receive array, valid during the call) and keeps the
    // rest. On kStatusOversized the frames before the bad one were delivered and nothing is kept.
    template<class OnFrame>
    Status Take(int32_t n, OnFrame&& onFrame)
    {
        const int32_t total = m_Buffered + n;
        const uint8_t* bytes = m_Bytes->Data();
        int32_t at = 0;
        while (total - at >= 2)
        {
            const int32_t length = (bytes[at] << 8) | bytes[at + 1];
            if (length > kMaxBody)
            {
                m_Buffered = 0;
                return kStatusOversized;
            }
            if (total - at - 2 < length)
                break;
            onFrame(BodyView(at + 2, length));
            at += 2 + length;
        }
        Keep(at, total - at);
        return kStatusOk;
    }

    void Ctor() {}

private:
    PackBuffer* BodyView(int32_t start, int32_t length);
    void Keep(int32_t from, int32_t count);  // moves the incomplete frame to the start
};
}  // namespace GameNet
