// A procedural package pushed into the kit's linker, every output linked, a render handle made from the
// block and every output computed at a small size; the input is also given to a render handle as a
// linked block. Malformed input must end in an error code, never a fault.

#include "Platform/Procedural/SubstanceKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void ComputeEverything(SubstanceContext* context, const void* data, size_t size)
{
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, data, size, nullptr) != 0)
        return;
    SubstanceInputDesc input;
    for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &input) == 0; ++i)
    {
        // Small outputs keep each run short.
        const int32_t small[4] = {2, 2, 0, 0};
        if (std::strcmp(input.identifier, "$outputsize") == 0)
            static_cast<void>(substanceHandlePushSetInput(handle, 0, i, input.type, small, nullptr));
    }
    // Graphs without a size input render at the kit's default size: a small budget refuses them before
    // any work is done.
    SubstanceResourceRecord record = {};
    record.budget = 64 * 64 * 4 * 2;
    static_cast<void>(substanceHandlePushOptions(handle, 0, &record, nullptr, 0));
    SubstanceOutputDesc output;
    std::vector<uint32_t> uids;
    for (unsigned i = 0; substanceHandleGetOutputDesc(handle, i, &output) == 0 && i < 16; ++i)
        uids.push_back(output.uid);
    static_cast<void>(substanceHandlePushOutputs(handle, 2, uids.data(), unsigned(uids.size()), 0));
    static_cast<void>(substanceHandleCompute(handle, 0));
    for (uint32_t uid : uids)
    {
        SubstanceOutputData result;
        if (substanceHandleGetOutputs(handle, 2, uid, 1, &result) == 0)
            std::free(result.pixels);
    }
    substanceHandleRelease(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught; malloc aligns it.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (size > 0)
        std::memcpy(bytes, data, size);
    SubstanceContext* context = nullptr;
    static_cast<void>(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0));
    ComputeEverything(context, bytes, size);

    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    static_cast<void>(substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerPlatform));
    static_cast<void>(substanceLinkerHandleInit(&linker, linkerContext));
    const void* linked = nullptr;
    size_t linkedSize = 0;
    if (substanceLinkerHandlePushAssemblyMemory(linker, bytes, size) == 0 &&
        substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0)
        ComputeEverything(context, linked, linkedSize);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
    substanceContextRelease(context);
    std::free(bytes);
    return 0;
}
