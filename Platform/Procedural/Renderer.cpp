/*
 * Renders the outputs of a linked block on the CPU behind a C-style interface of contexts and
 * handles. A context holds the client's callbacks; a handle holds one parsed block, the current
 * input values, a queue of outputs and the finished results. Clients push input values, push
 * outputs by UID, call compute, and then collect each result, which hands its pixels over. Handles
 * keep a plain pointer to their context and free memory through it, so the context has to outlive
 * them. Failures come back as status codes.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "Platform/Procedural/Generators.h"
#include "Platform/Procedural/LinkedBlock.h"
#include "Platform/Procedural/PVRTCEncoder.h"

using namespace procedural;

struct SubstanceContext
{
    void* system = nullptr;
    SubstanceOutputCompletedCallback outputCompleted = nullptr;
    SubstanceBudgetCallback budget = nullptr;
    SubstanceMallocCallback allocate = nullptr;
    SubstanceFreeCallback release = nullptr;
    SubstanceInputImageCallback inputImage = nullptr;
    void* userData = nullptr;

    // Gives memory aligned to 16 bytes from the client's allocator if one is set, else from the C
    // library.
    void* Allocate(size_t size) const
    {
        if (allocate)
            return allocate(size, 16);
        // aligned_alloc wants a multiple of the alignment, so 100 bytes become 112.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void Free(void* memory) const
    {
        // Chosen independently of Allocate, so the client has to set both memory callbacks
        // together and before anything is allocated; otherwise memory would go back to an
        // allocator it did not come from.
        if (release)
            release(memory);
        else
            std::free(memory);
    }
};

namespace
{
struct HandleInput
{
    uint32_t graph;
    // Points into the handle's own block, whose graphs must therefore stay unchanged after the
    // handle is set up.
    const PackageInput* input;
    // Raw bits of the current value, floats or integers by the input's type.
    uint32_t value[4];
};
} // namespace

struct SubstanceHandle
{
    // Borrowed, not owned.
    SubstanceContext* context = nullptr;
    LinkedBlock block;
    // A position in this list is the input index that clients and the image callback use.
    std::vector<HandleInput> inputs; // the graphs' inputs that the link left free
    std::vector<unsigned> queued; // linked output indices
    // Keyed by output UID. Each entry owns its pixels until it is collected, replaced or destroyed
    // with the handle.
    std::map<uint32_t, SubstanceOutputData> results;
    // Limit in bytes for one output with all its levels; 0 means no limit.
    uint64_t budget = 0;

    ~SubstanceHandle()
    {
        for (auto& [uid, data] : results)
            context->Free(data.pixels);
    }

    // Looks up an input's current value, first among those the link fixed, then among the free
    // ones. Returns false and leaves the value alone when the UID names neither.
    bool InputValue(uint32_t uid, uint32_t value[4]) const
    {
        for (const FixedInput& fixed : block.fixedInputs)
            if (fixed.uid == uid)
            {
                std::memcpy(value, fixed.value, 16);
                return true;
            }
        for (const HandleInput& input : inputs)
            if (input.input->uid == uid)
            {
                std::memcpy(value, input.value, 16);
                return true;
            }
        return false;
    }
};

unsigned substanceContextInit(SubstanceContext** context, void* system, unsigned version, unsigned)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    *context = nullptr;
    // The caller's pointer is cleared before this test, so every failure from here on leaves it
    // null.
    if (version != kSubstanceRendererVersion)
        return kSubstanceVersionMismatch;
    *context = new (std::nothrow) SubstanceContext();
    if (*context == nullptr)
        return kSubstanceOutOfMemory;
    (*context)->system = system;
    return kSubstanceOK;
}

unsigned substanceContextSetCallback(SubstanceContext* context, unsigned slot, void* function)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    switch (slot)
    {
    // The slot number alone decides the function's type, so the pointer has to match it. Passing
    // null clears a callback, and for the memory slots brings back the C library.
    case kSubstanceCallbackOutputCompleted: context->outputCompleted = reinterpret_cast<SubstanceOutputCompletedCallback>(function); break;
    case kSubstanceCallbackBudget: context->budget = reinterpret_cast<SubstanceBudgetCallback>(function); break;
    case kSubstanceCallbackMalloc: context->allocate = reinterpret_cast<SubstanceMallocCallback>(function); break;
    case kSubstanceCallbackFree: context->release = reinterpret_cast<SubstanceFreeCallback>(function); break;
    case kSubstanceCallbackInputImage: context->inputImage = reinterpret_cast<SubstanceInputImageCallback>(function); break;
    case kSubstanceCallbackUserData: context->userData = function; break;
    default: return kSubstanceInvalidArgument;
    }
    return kSubstanceOK;
}

unsigned substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    // Handles are neither tracked nor released here; the client releases them first.
    delete context;
    return kSubstanceOK;
}

void* substanceContextGetSystem(SubstanceContext* context)
{
    return context != nullptr ? context->system : nullptr;
}

unsigned substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size, void*)
{
    if (handle == nullptr || context == nullptr || data == nullptr)
        return kSubstanceInvalidArgument;
    *handle = nullptr;
    // The data has to start on a 4-byte boundary.
    if (reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return kSubstanceInvalidArgument;
    SubstanceHandle* created = new (std::nothrow) SubstanceHandle();
    if (created == nullptr)
        return kSubstanceOutOfMemory;
    created->context = context;
    if (!ReadLinkedBlock(static_cast<const uint8_t*>(data), size, created->block))
    {
        delete created;
        return kSubstanceInvalidData;
    }
    for (size_t g = 0; g < created->block.graphs.size(); ++g)
        for (const PackageInput& input : created->block.graphs[g].inputs)
        {
            bool fixed = false;
            // An input that the link fixed is not offered to clients, so indices count the free
            // ones only: with the second of three inputs fixed, the third has index 1.
            for (const FixedInput& f : created->block.fixedInputs)
                fixed = fixed || f.uid == input.uid;
            if (fixed)
                continue;
            // The pointer stays good because the block lives inside the heap-allocated handle and
            // is not changed after this loop.
            HandleInput entry{uint32_t(g), &input, {}};
            std::memcpy(entry.value, input.defaultValue, 16);
            created->inputs.push_back(entry);
        }
    *handle = created;
    return kSubstanceOK;
}

unsigned substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // Frees the results nobody collected; pixels already handed out belong to the client.
    delete handle;
    return kSubstanceOK;
}

SubstanceContext* substanceHandleGetContext(SubstanceHandle* handle)
{
    return handle != nullptr ? handle->context : nullptr;
}

unsigned substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned index, SubstanceInputDesc* description)
{
    if (handle == nullptr || description == nullptr)
        return kSubstanceInvalidArgument;
    if (index >= handle->inputs.size())
        return kSubstanceIndexOutOfRange;
    const HandleInput& input = handle->inputs[index];
    description->uid = input.input->uid;
    description->type = input.input->type;
    // The string belongs to the handle, so the description must not be used after the handle is
    // released.
    description->identifier = input.input->identifier.c_str();
    // This is the package's default, not the value last pushed.
    std::memcpy(description->defaultValue, input.input->defaultValue, 16);
    return kSubstanceOK;
}

unsigned substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned index, SubstanceOutputDesc* description)
{
    if (handle == nullptr || description == nullptr)
        return kSubstanceInvalidArgument;
    if (index >= handle->block.outputs.size())
        return kSubstanceIndexOutOfRange;
    const LinkedOutput& output = handle->block.outputs[index];
    description->uid = output.uid;
    description->formatCode = output.formatCode;
    description->mipSetting = output.mipSetting;
    const PackageGraph& graph = handle->block.graphs[output.graph];
    // A formatted output is composed from graph outputs and named after the source of its first
    // channel; a plain one shares its UID with the graph output.
    const PackageOutput* source = graph.FindOutput(output.formatted ? output.format.channels[0].sourceUID : output.uid);
    description->identifier = source != nullptr ? source->identifier.c_str() : "";
    return kSubstanceOK;
}

unsigned substanceHandlePushSetInput(SubstanceHandle* handle, unsigned flags, unsigned inputIndex, unsigned type,
                                     const void* value, void*)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    if (inputIndex >= handle->inputs.size())
        return kSubstanceIndexOutOfRange;
    HandleInput& input = handle->inputs[inputIndex];
    // Tested before the hint returns, so a hint still reports a wrong index or type.
    if (type != input.input->type)
        return kSubstanceTypeMismatch;
    if (flags == kSubstancePushHint)
        return kSubstanceOK;
    // The value has to point at 16 readable bytes even for a single float, because all four words
    // are copied. For images it must not be null but is not read.
    if (flags != 0 || value == nullptr)
        return kSubstanceInvalidArgument;
    // An image's pixels are asked for through callback 9 when an output needs them.
    if (type != kInputImage)
        std::memcpy(input.value, value, 16);
    return kSubstanceOK;
}

unsigned substanceHandlePushOutputs(SubstanceHandle* handle, unsigned flags, const uint32_t* uids, unsigned count, unsigned)
{
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kSubstanceInvalidArgument;
    if (flags != kSubstanceOutputsByUID && flags != (kSubstanceOutputsByUID | kSubstancePushHint))
        return kSubstanceInvalidArgument;
    // Everything is resolved before anything is queued, so one unknown UID leaves the queue as it
    // was.
    std::vector<unsigned> indices;
    for (unsigned i = 0; i < count; ++i)
    {
        // One past the last index stands for not found.
        unsigned found = unsigned(handle->block.outputs.size());
        for (unsigned o = 0; o < handle->block.outputs.size(); ++o)
            if (handle->block.outputs[o].uid == uids[i])
                found = o;
        if (found == handle->block.outputs.size())
            return kSubstanceUnknownUID;
        indices.push_back(found);
    }
    // A hint only checks the UIDs.
    if (flags & kSubstancePushHint)
        return kSubstanceOK;
    // An output already waiting is not queued again, so pushing the same UID twice renders it
    // once.
    for (unsigned index : indices)
        if (std::find(handle->queued.begin(), handle->queued.end(), index) == handle->queued.end())
            handle->queued.push_back(index);
    return kSubstanceOK;
}

unsigned substanceHandlePushOptions(SubstanceHandle* handle, unsigned flags, const SubstanceResourceRecord* record, void*, unsigned)
{
    if (handle == nullptr || record == nullptr || flags != 0)
        return kSubstanceInvalidArgument;
    // Stays in force for later computes until it is pushed again or the budget callback changes
    // it.
    handle->budget = record->budget;
    return kSubstanceOK;
}

namespace
{
// Side exponents from the graph's "$outputsize" (two integers, log2 of width and height), 256 x 256
// without one; each side is kept between 1 and 4096.
void OutputSize(const SubstanceHandle& handle, const PackageGraph& graph, int& width, int& height)
{
    // Used when the graph has no size input or its value cannot be found; 2 to the power of 8 is
    // 256.
    int exponents[2] = {8, 8};
    if (const PackageInput* size = graph.FindInputByName("$outputsize"))
    {
        uint32_t value[4] = {};
        if (handle.InputValue(size->uid, value))
            for (int i = 0; i < 2; ++i)
            {
                // Read as signed, so a negative exponent is clamped to 0 below and gives a side of
                // 1.
                if (IsIntegerInputType(size->type))
                    exponents[i] = int32_t(value[i]);
                else
                {
                    float f;
                    std::memcpy(&f, &value[i], 4);
                    // The range is tested before the conversion, since converting a float that
                    // does not fit an int is undefined. NaN fails the test and gives 0; 7.9 is cut
                    // to 7.
                    exponents[i] = f >= 0.0f && f <= 12.0f ? int(f) : 0;
                }
            }
    }
    width = 1 << std::clamp(exponents[0], 0, 12);
    height = 1 << std::clamp(exponents[1], 0, 12);
}

int FullMipCount(int width, int height)
{
    int count = 1;
    // Follows the larger side down to 1: 256 x 64 has 9 levels, the last ones with the height held
    // at 1.
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++count;
    return count;
}

size_t LevelBytes(uint32_t formatCode, int width, int height)
{
    // RenderOutput uses this both to size the buffer and to step through it, so it has to match
    // what each level writes. PVRTC levels do not shrink below 32 bytes.
    return formatCode == kSubstanceFormatPVRTC4 ? GetPVRTC4Size(width, height) : size_t(width) * size_t(height) * 4;
}

// Images the client has supplied during one compute, shared by its outputs and levels. The views
// point at the client's pixels, which must stay valid until that compute returns.
struct ImageCache
{
    std::map<uint32_t, ImageView> views;
};

// Fills width x height RGBA pixels, evaluating the graph at each pixel centre and composing every
// channel from its own source. Smaller levels are evaluated afresh, not filtered down from larger
// ones.
void RenderLevel(SubstanceHandle& handle, const LinkedOutput& output, int width, int height, ImageCache& images,
                 uint8_t* rgba)
{
    const PackageGraph& graph = handle.block.graphs[output.graph];
    EvaluationInputs inputs;
    inputs.value = [&handle](uint32_t uid, uint32_t value[4]) { return handle.InputValue(uid, value); };
    inputs.image = [&](uint32_t uid) {
        auto cached = images.views.find(uid);
        if (cached != images.views.end())
            return cached->second;
        ImageView view;
        unsigned index = 0;
        // The callback knows inputs by index, not UID. An image that is not among the free inputs
        // is not asked for and keeps the empty view.
        for (; index < handle.inputs.size(); ++index)
            if (handle.inputs[index].input->uid == uid)
                break;
        if (index < handle.inputs.size() && handle.context->inputImage)
        {
            SubstanceImageDescription request = {};
            // The size is that of the level being rendered when the image is first needed; later
            // levels reuse the same answer.
            request.requestedWidth = uint32_t(width);
            request.requestedHeight = uint32_t(height);
            request.formatCode = kSubstanceFormatRGBA8;
            request.mipCount = 1;
            handle.context->inputImage(&handle, index, &request);
            // Only 8-bit RGBA answers are read; anything else reads as transparent black.
            if (request.image.pixels != nullptr && request.image.pixelFormat == kSubstanceFormatRGBA8 &&
                request.image.width > 0 && request.image.height > 0)
                view = {static_cast<const uint8_t*>(request.image.pixels), request.image.width, request.image.height};
        }
        // Empty answers are stored too, so the client is asked once per image and compute.
        images.views[uid] = view;
        return view;
    };
    const PackageOutput* sources[4];
    // The pointers are dereferenced for every pixel, so each channel has to name an output of this
    // graph.
    for (int c = 0; c < 4; ++c)
        sources[c] = graph.FindOutput(output.format.channels[c].sourceUID);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Half a pixel is added to hit the centre: in a row of four, the first u is 0.125.
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            float colours[4][4];
            for (int c = 0; c < 4; ++c)
            {
                // Channels often share a source, and evaluating one can cost many generators, so
                // an earlier channel's colour is reused. With one source for all four there is one
                // evaluation and three copies.
                int same = -1;
                for (int earlier = 0; earlier < c; ++earlier)
                    if (sources[earlier] == sources[c])
                        same = earlier;
                if (same >= 0)
                    std::memcpy(colours[c], colours[same], sizeof(colours[c]));
                else
                    EvaluateOutput(graph, *sources[c], u, v, inputs, colours[c]);
            }
            uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
            {
                const SubstanceChannelSource& channel = output.format.channels[c];
                float value = colours[c][channel.sourceChannel];
                // Maps 0 to the low level and 1 to the high one; low 1 and high 0 invert the
                // channel, so 0.2 becomes 0.8.
                if (output.format.levels != 0)
                    value = channel.levelLow + (channel.levelHigh - channel.levelLow) * value;
                p[c] = QuantizeChannel(value);
            }
        }
}

// Renders one linked output with its mip levels into a single allocation and files it under its
// UID. An error returns before the results are touched, so an earlier result survives.
unsigned RenderOutput(SubstanceHandle& handle, unsigned index, ImageCache& images)
{
    const LinkedOutput& output = handle.block.outputs[index];
    int width = 0, height = 0;
    OutputSize(handle, handle.block.graphs[output.graph], width, height);
    const int fullMips = FullMipCount(width, height);
    // Setting 0 asks for the full chain; larger settings are capped, so 12 on a 256 x 256 output
    // gives 9 levels.
    const int mips = output.mipSetting == 0 ? fullMips : std::min(int(output.mipSetting), fullMips);
    size_t total = 0;
    for (int level = 0; level < mips; ++level)
        total += LevelBytes(output.formatCode, std::max(width >> level, 1), std::max(height >> level, 1));
    if (handle.budget != 0 && total > handle.budget)
    {
        // The callback gets the address of the budget and may raise it, or set it to 0 to lift the
        // limit; the test is then repeated with the new value.
        if (handle.context->budget)
            handle.context->budget(&handle, &handle.budget, total);
        if (handle.budget != 0 && total > handle.budget)
            return kSubstanceOutOfMemory;
    }
    uint8_t* pixels = static_cast<uint8_t*>(handle.context->Allocate(total));
    if (pixels == nullptr)
        return kSubstanceOutOfMemory;
    std::vector<uint8_t> scratch;
    // Levels follow one another without gaps, largest first.
    uint8_t* level = pixels;
    for (int l = 0; l < mips; ++l)
    {
        const int w = std::max(width >> l, 1), h = std::max(height >> l, 1);
        if (output.formatCode == kSubstanceFormatPVRTC4)
        {
            // The encoder needs the whole level as RGBA before it can write, so the level is drawn
            // here first.
            scratch.resize(size_t(w) * size_t(h) * 4);
            RenderLevel(handle, output, w, h, images, scratch.data());
            EncodePVRTC4(scratch.data(), w, h, level);
        }
        else
            RenderLevel(handle, output, w, h, images, level);
        level += LevelBytes(output.formatCode, w, h);
    }
    SubstanceOutputData data = {};
    data.pixels = pixels;
    // Sides reach at most 4096 and levels 13, so the narrower fields hold them.
    data.width = uint16_t(width);
    data.height = uint16_t(height);
    data.pixelFormat = uint8_t(output.formatCode);
    data.channelOrder = 0;
    data.mipCount = uint8_t(mips);
    // A result that was never collected is replaced, and its pixels have to be freed first or they
    // would be lost.
    auto previous = handle.results.find(output.uid);
    if (previous != handle.results.end())
        handle.context->Free(previous->second.pixels);
    handle.results[output.uid] = data;
    return kSubstanceOK;
}
} // namespace

unsigned substanceHandleCompute(SubstanceHandle* handle, unsigned flags)
{
    if (handle == nullptr || flags != 0)
        return kSubstanceInvalidArgument;
    std::vector<unsigned> queued;
    // Taking the queue first means that outputs pushed from a callback wait for the next compute,
    // and that failed ones are not retried by themselves.
    queued.swap(handle->queued);
    // Starts empty for every compute, so the client can supply different pixels each time.
    ImageCache images;
    unsigned result = kSubstanceOK;
    for (unsigned index : queued)
    {
        const unsigned status = RenderOutput(*handle, index, images);
        if (status != kSubstanceOK)
        {
            // The remaining outputs are still rendered, and the last failure is what the caller
            // sees.
            result = status;
            continue;
        }
        // The result is already stored, so the callback can collect it at once. It receives the
        // output's index, not its UID.
        if (handle->context->outputCompleted)
            handle->context->outputCompleted(handle, index);
    }
    return result;
}

unsigned substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // Pushed values, the budget and finished results are kept.
    handle->queued.clear();
    return kSubstanceOK;
}

unsigned substanceHandleGetOutputs(SubstanceHandle* handle, unsigned flags, uint32_t uid, unsigned count,
                                   SubstanceOutputData* output)
{
    if (handle == nullptr || output == nullptr || flags != kSubstanceOutputsByUID || count != 1)
        return kSubstanceInvalidArgument;
    auto found = handle->results.find(uid);
    if (found == handle->results.end())
        return kSubstanceNotAvailable;
    *output = found->second;
    // Erased without freeing, because the caller now owns the pixels and has to release them with
    // the counterpart of the allocator in use. Asking again gives kSubstanceNotAvailable until the
    // output is computed anew.
    handle->results.erase(found);
    return kSubstanceOK;
}
