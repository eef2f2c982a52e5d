// PNG bytes from outside (downloaded images, images handed to a texture's loader) decoded into a texture.
// Malformed input must make the decoder return false, never read or write outside the texture's pixels.

#include "Runtime/Graphics/Image/ImageFiles.h"
#include "tests/fuzz/ImageFileFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::InitializeImageFileFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzImageFile(data, size, &LoadPNGIntoTexture);
    return 0;
}
