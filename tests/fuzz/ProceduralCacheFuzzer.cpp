// A procedural output-cache file read from arbitrary bytes for each texture format a procedural texture
// can have. A record, count or length that disagree must be refused before any allocation; an accepted
// file hands over exactly its mip chain.

#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Procedural/OutputCache.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
size_t gAllocated = 0;

void* FuzzAllocate(size_t size, size_t alignment)
{
    gAllocated = size;
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kFormats[] = {kTexFormatRGBA32, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4};
    for (uint32_t format : kFormats)
    {
        SubstanceOutputData output = {};
        gAllocated = 0;
        if (!ParseCachedOutput(data, size, format, &output, FuzzAllocate))
        {
            if (gAllocated != 0)
                std::abort();
            continue;
        }
        const size_t chain = CalculateMipChainSize(output.width, output.height, format, output.mipCount);
        if (output.pixels == nullptr || chain != gAllocated || size != 20 + chain)
            std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < chain; ++i)
            sum = uint8_t(sum + static_cast<uint8_t*>(output.pixels)[i]);
        std::free(output.pixels);
    }
    return 0;
}
