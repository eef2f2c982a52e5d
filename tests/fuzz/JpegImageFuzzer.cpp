// JPEG bytes from outside decoded into a texture through the memory source. Malformed or truncated input
// must end in false or in the rows that were present, never in a read or write outside the pixels.

#include "Runtime/Graphics/Image/ImageFiles.h"
#include "tests/fuzz/ImageFileFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::InitializeImageFileFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzImageFile(data, size, &LoadJPEGIntoTexture);
    return 0;
}
