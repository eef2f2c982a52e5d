#pragma once

// Image buffers of the media stand-ins: 32-bit BGRA pixels (bytes blue, green, red, alpha), rows top
// first, each row `bytesPerRow` bytes of which the first width * 4 are pixels. Camera frames, decoded
// movie frames and the offscreen targets of the display surface are all pixel buffers. Shared: holding
// the pointer keeps the buffer (the platform's retain and release).

#include <cstdint>
#include <memory>
#include <vector>

namespace media
{
inline constexpr uint32_t kPixelFormatBGRA = 0x42475241;   // 'BGRA'

class PixelBuffer
{
public:
    // Rows are padded to a multiple of 64 bytes, as the platform's buffers are.
    PixelBuffer(int width, int height);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    size_t GetBytesPerRow() const { return m_BytesPerRow; }
    uint32_t GetPixelFormat() const { return kPixelFormatBGRA; }
    uint8_t* GetBaseAddress() { return m_Bytes.data(); }
    const uint8_t* GetBaseAddress() const { return m_Bytes.data(); }
    uint8_t* GetRow(int y) { return m_Bytes.data() + static_cast<size_t>(y) * m_BytesPerRow; }
    const uint8_t* GetRow(int y) const { return m_Bytes.data() + static_cast<size_t>(y) * m_BytesPerRow; }

    // Locking only counts: callers lock around pixel access as the platform asks.
    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }
    int GetLockCount() const { return m_LockCount; }

private:
    int m_Width;
    int m_Height;
    size_t m_BytesPerRow;
    std::vector<uint8_t> m_Bytes;
    int m_LockCount = 0;
};
using PixelBufferPtr = std::shared_ptr<PixelBuffer>;

// Null for a size that is not positive or too large for memory (more than 16384 on a side).
PixelBufferPtr CreatePixelBuffer(int width, int height);

// A decoded frame or camera frame with its presentation time in seconds.
struct SampleBuffer
{
    PixelBufferPtr image;
    double presentationTime = 0.0;
};
using SampleBufferPtr = std::shared_ptr<SampleBuffer>;
}
