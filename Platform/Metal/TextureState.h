#pragma once

// What the stand-in keeps behind a texture: host texels per level and slice in the texture's own pixel
// format, and the GL texture on the GPU thread that mirrors them. Host texels are uploaded before the GPU
// uses a texture they changed; after the GPU draws into a texture, its texels are read back before the
// host reads or writes them.

#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace mtl
{
struct TextureState
{
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> images;   // index slice * levels + level
    uint64_t hostVersion = 1;
    uint64_t glVersion = 0;
    bool gpuNewer = false;     // the GL texture holds drawing the host texels lack
    uint32_t glName = 0;
    uint32_t glTarget = 0;
};

namespace gpu
{
// On the GPU thread with GL: the texture's GL name, made and brought up to date with the host texels.
// 0 when the texture cannot live in GL.
uint32_t PrepareTexture(Texture& texture);
// On the GPU thread with GL, texture mutex held: reads the GL texels into the host texels.
void DownloadTexture(Texture& texture);
// Whether the host keeps texels that GL can take (not depth, stencil or multisample).
bool HostTexelsUsable(const Texture& texture);
// GL internal format used for a pixel format (0 for none).
uint32_t GLInternalFormat(PixelFormat format);
}
} // namespace mtl
