#pragma once

// Shared by the PNG and JPEG fuzz targets: decode bytes from outside into a texture, then use what came out
// as the engine does (read its pixels, upload it, encode it again).

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz
{
inline void InitializeImageFileFuzzing()
{
    SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
}

// Decodes with the given routine into a texture that starts small (the decoders re-initialise it), and
// exercises a decoded texture.
template<class Decode>
void FuzzImageFile(const uint8_t* data, size_t size, Decode decode)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installDevice(&device);
    Texture2D texture(kMemTexture);
    if (!texture.InitTexture(2, 2, 3, 0, 1))
        return;
    if (decode(texture, data, size))
    {
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
        texture.GetPixels32(0, pixels.data());
        if (width * height <= 256 * 256)
        {
            std::vector<uint8_t> encoded;
            texture.EncodeToPNG(encoded);
        }
    }
    // Undecodable data leaves the failure image; either way the texture must stay whole.
    if (!texture.LoadImageFromMemory(data, size, false, false))
        return;
}
} // namespace fuzz
