// A 2D texture or cube map read from its stored bytes, as a bundle delivers it: checked, uploaded to a
// recording device (with each kind of non-power-of-two support, so that the padded and scaled copies are
// made), its pixels copied out and read one by one, its mips rebuilt, and the texture written back.
// Malformed input must end in an error report and a texture without pixels, never a fault; an accepted
// texture must never be read outside its data.

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/TextureFuzzing.h"
#include "tests/support/RecordingGfxDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
void Exercise(Texture2D& texture)
{
    texture.CheckConsistency();
    texture.PostLoad(0);
    uint8_t pixels[8 * 8 * 4];
    texture.CopyPixelsToImage(ImageReference(kTexFormatRGBA32, 8, 8, 32, pixels), false, 0);
    if (texture.GetImageData() != nullptr && texture.GetImageCount() > 0)
    {
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        for (int y : {0, height / 2, height - 1})
            for (int x : {0, width / 2, width - 1})
                GetImagePixel32(texture.GetImageData(), width, height, texture.GetTextureFormat(), false, x, y);
        texture.RebuildMipMap();
        texture.UploadTexture(true);
    }
    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(texture, written, 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    RecordingGfxDevice device;
    ScopedGfxDevice installDevice(&device);
    gGraphicsCaps.npotTextureSupport = (data[0] >> 1) % 3;
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data + 1, data + size);
    std::unique_ptr<Texture2D> texture;
    if (data[0] & fuzz::kFuzzTextureCubemapBit)
        texture = std::make_unique<Cubemap>(kMemTexture);
    else
        texture = std::make_unique<Texture2D>(kMemTexture);
    ReadObjectFromMemory(*texture, buffer, 0);
    Exercise(*texture);
    return 0;
}
