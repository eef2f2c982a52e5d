#pragma once
// Small fixtures shared by the image tests: pixel buffers with row padding, and the check that an
// operation is refused through the error report.
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "tests/support/ConsoleCapture.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Pixels of one texture format in rows of rowBytes (padding filled with a guard byte).
struct PixelBuffer
{
    static constexpr uint8_t kGuard = 0xA5;
    uint32_t format;
    int width, height, rowBytes;
    std::vector<uint8_t> bytes;

    PixelBuffer(uint32_t textureFormat, int w, int h, int padding = 0)
        : format(textureFormat), width(w), height(h), rowBytes(w * int(GetBytesPerPixel(textureFormat)) + padding),
          bytes(size_t(rowBytes) * h, kGuard)
    {
    }
    BlitImage View() const
    {
        BlitImage image;
        image.Init(width, height, rowBytes, GetFormatMaskDescription(format), const_cast<uint8_t*>(bytes.data()));
        return image;
    }
    uint8_t* Pixel(int x, int y) { return bytes.data() + size_t(y) * rowBytes + size_t(x) * GetBytesPerPixel(format); }
    template <typename T>
    T Get(int x, int y)
    {
        T v;
        std::memcpy(&v, Pixel(x, y), sizeof(T));
        return v;
    }
    template <typename T>
    void Set(int x, int y, T v)
    {
        std::memcpy(Pixel(x, y), &v, sizeof(T));
    }
};

// Runs action, which must report message through the error report and leave image untouched.
template <typename Action>
void ExpectRefusal(const char* message, const PixelBuffer& image, Action action)
{
    const std::vector<uint8_t> before = image.bytes;
    ConsoleCapture console;
    action();
    EXPECT_TRUE(console.Contains(message)) << console.Text();
    EXPECT_EQ(image.bytes, before);
}
