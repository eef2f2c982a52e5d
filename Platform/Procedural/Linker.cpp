/*
 * Collects graphs from packages, records what to do with their outputs and inputs, and serialises
 * the result as a linked block, which ReadLinkedBlock parses and checks. A caller makes a context,
 * then a handle, pushes packages, and may then set formats, fix inputs and select outputs before
 * linking. These calls look UIDs up in the graphs already pushed, so the push has to come first.
 * All of that state lives in the handle, including the linked bytes; the handle only points to its
 * context.
 */
#include "Platform/Procedural/LinkedBlock.h"

#include <cstring>
#include <new>
#include <set>

namespace procedural
{
// Appends to out without clearing it. Order and widths must match ReadLinkedBlock field by field,
// and a changed layout needs a new version in both, as the reader accepts version 1 only.
void WriteLinkedBlock(const LinkedBlock& block, std::vector<uint8_t>& out)
{
    out.insert(out.end(), {'V', 'L', 'N', 'K'});
    ByteWriter writer(out);
    writer.U32(1);
    writer.U32(uint32_t(block.graphs.size()));
    for (const PackageGraph& graph : block.graphs)
        writer.Graph(graph);
    writer.U32(uint32_t(block.fixedInputs.size()));
    for (const FixedInput& fixed : block.fixedInputs)
    {
        writer.U32(fixed.uid);
        for (uint32_t value : fixed.value)
            writer.U32(value);
    }
    writer.U32(uint32_t(block.outputs.size()));
    for (const LinkedOutput& output : block.outputs)
    {
        writer.U32(output.uid);
        writer.U32(output.graph);
        writer.U32(output.formatCode);
        writer.U32(output.mipSetting);
        writer.U32(output.formatted ? 1 : 0);
        // Channels and levels are written for unformatted outputs as well, so each output record
        // has the same size.
        for (const SubstanceChannelSource& channel : output.format.channels)
        {
            writer.U32(channel.sourceUID);
            writer.U32(channel.sourceChannel);
            writer.F32(channel.levelLow);
            writer.F32(channel.levelHigh);
        }
        writer.U32(output.format.levels);
    }
}

// On failure the block may be partly filled, so the caller must not use it when the result is
// false.
bool ReadLinkedBlock(const uint8_t* bytes, size_t size, LinkedBlock& block)
{
    if (bytes == nullptr)
        return false;
    ByteReader reader(bytes, size);
    uint32_t version = 0, count = 0;
    // The count is held against the bytes left before the vector is sized, so a damaged count
    // cannot ask for a huge allocation.
    if (!reader.Magic("VLNK") || !reader.U32(version) || version != 1 || !reader.U32(count) ||
        count > reader.Remaining() / 10)
        return false;
    block.graphs.assign(count, PackageGraph());
    // Graphs are read first because the outputs further down are checked against them.
    for (PackageGraph& graph : block.graphs)
        if (!reader.Graph(graph) || !ValidateGraph(graph))
            return false;
    // A fixed input takes 4 + 4 * 4 = 20 bytes, so 100 remaining bytes allow a count of 5 at most.
    if (!reader.U32(count) || count > reader.Remaining() / 20)
        return false;
    block.fixedInputs.assign(count, FixedInput());
    for (FixedInput& fixed : block.fixedInputs)
    {
        if (!reader.U32(fixed.uid))
            return false;
        for (uint32_t& value : fixed.value)
            if (!reader.U32(value))
                return false;
    }
    // An output takes five words, four channels of 16 bytes and the levels: 20 + 64 + 4 = 88
    // bytes.
    if (!reader.U32(count) || count > reader.Remaining() / 88)
        return false;
    block.outputs.assign(count, LinkedOutput());
    for (LinkedOutput& output : block.outputs)
    {
        uint32_t formatted = 0;
        // The graph index is checked here because block.graphs is indexed with it a few lines
        // below.
        if (!reader.U32(output.uid) || !reader.U32(output.graph) || !reader.U32(output.formatCode) ||
            !reader.U32(output.mipSetting) || !reader.U32(formatted) || output.graph >= block.graphs.size())
            return false;
        if (output.formatCode != kSubstanceFormatRGBA8 && output.formatCode != kSubstanceFormatPVRTC4)
            return false;
        output.formatted = formatted != 0;
        const PackageGraph& graph = block.graphs[output.graph];
        for (SubstanceChannelSource& channel : output.format.channels)
        {
            if (!reader.U32(channel.sourceUID) || !reader.U32(channel.sourceChannel) || !reader.F32(channel.levelLow) ||
                !reader.F32(channel.levelHigh))
                return false;
            // Only a formatted output has its channel sources checked; for the others the channels
            // are overwritten below.
            if (output.formatted && (channel.sourceChannel > 3 || graph.FindOutput(channel.sourceUID) == nullptr))
                return false;
        }
        if (!reader.U32(output.format.levels))
            return false;
        if (!output.formatted)
        {
            // An unformatted output is its graph output as it is, whatever the block says of channels.
            if (graph.FindOutput(output.uid) == nullptr)
                return false;
            for (uint32_t c = 0; c < 4; ++c)
                output.format.channels[c] = {output.uid, c, 0.0f, 1.0f};
            output.format.levels = 0;
        }
    }
    // Bytes left over mean that the sizes do not add up, so the block is refused.
    return reader.Remaining() == 0;
}
} // namespace procedural

using namespace procedural;

struct SubstanceLinkerContext
{
    SubstanceLinkerUIDCallback uidCallback = nullptr;
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    std::vector<PackageGraph> graphs;
    std::set<uint32_t> takenUIDs; // inputs and outputs share one numbering
    uint32_t nextUID = 1;
    std::vector<LinkedOutput> formatted;
    std::vector<FixedInput> fixedInputs;
    std::vector<uint32_t> selection;
    std::vector<uint8_t> linked;

    // Gives out the next number that neither an input nor an output holds, and marks it as taken.
    // With 1 and 2 taken and nextUID at 1 it returns 3 and continues from 4. The number 0 is
    // skipped, also after the counter wraps.
    uint32_t TakeFreshUID()
    {
        while (takenUIDs.count(nextUID) != 0 || nextUID == 0)
            ++nextUID;
        takenUIDs.insert(nextUID);
        return nextUID++;
    }

    // The graph holding output or input uid, or -1.
    int FindGraphOfOutput(uint32_t uid) const
    {
        // Formatted outputs are not part of the graphs, so their UIDs give -1 here; FindFormatted
        // looks those up.
        for (size_t i = 0; i < graphs.size(); ++i)
            if (graphs[i].FindOutput(uid) != nullptr)
                return int(i);
        return -1;
    }
    const PackageInput* FindInput(uint32_t uid) const
    {
        for (const PackageGraph& graph : graphs)
            if (const PackageInput* input = graph.FindInput(uid))
                return input;
        return nullptr;
    }
    // The pointer leads into the vector and goes stale once another format is added.
    const LinkedOutput* FindFormatted(uint32_t uid) const
    {
        for (const LinkedOutput& output : formatted)
            if (output.uid == uid)
                return &output;
        return nullptr;
    }
};

unsigned substanceLinkerContextInit(SubstanceLinkerContext** context, unsigned version, unsigned platform)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    *context = nullptr;
    // The caller's pointer is already null at this point, so each refusal leaves it null. The
    // version is tested before the platform, so a mismatch in both is reported as a version
    // mismatch.
    if (version != kSubstanceLinkerVersion)
        return kSubstanceVersionMismatch;
    if (platform != kSubstanceLinkerPlatform)
        return kSubstanceInvalidArgument;
    *context = new (std::nothrow) SubstanceLinkerContext();
    return *context != nullptr ? kSubstanceOK : kSubstanceOutOfMemory;
}

unsigned substanceLinkerContextSetCallback(SubstanceLinkerContext* context, unsigned slot, void* function)
{
    if (context == nullptr || slot != kSubstanceLinkerCallbackUID)
        return kSubstanceInvalidArgument;
    // A null function switches the callback off again, as pushing tests for it before each call.
    context->uidCallback = reinterpret_cast<SubstanceLinkerUIDCallback>(function);
    return kSubstanceOK;
}

unsigned substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceInvalidArgument;
    // Handles keep a plain pointer to the context and read it while pushing, so it must outlive
    // the last push through them.
    delete context;
    return kSubstanceOK;
}

unsigned substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceInvalidArgument;
    *handle = new (std::nothrow) SubstanceLinkerHandle();
    if (*handle == nullptr)
        return kSubstanceOutOfMemory;
    (*handle)->context = context;
    return kSubstanceOK;
}

unsigned substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // The bytes handed out by substanceLinkerHandleLink belong to the handle and go with it.
    delete handle;
    return kSubstanceOK;
}

unsigned substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr || data == nullptr)
        return kSubstanceInvalidArgument;
    Package package;
    // The whole package is parsed into a local first, so unreadable data leaves the handle
    // unchanged.
    if (!ReadPackage(static_cast<const uint8_t*>(data), size, package))
        return kSubstanceInvalidData;
    for (PackageGraph& graph : package.graphs)
    {
        // Renumber what collides with UIDs of earlier pushes, and the references inside the graph.
        for (PackageInput& input : graph.inputs)
        {
            // insert tells whether the number was still free; if so, the input keeps it.
            if (handle->takenUIDs.insert(input.uid).second)
                continue;
            const uint32_t old = input.uid, fresh = handle->TakeFreshUID();
            input.uid = fresh;
            for (PackageOutput& output : graph.outputs)
                if (output.inputUID == old)
                    output.inputUID = fresh;
            // The callback gets 1 for an input and 0 for an output, with the old and the new
            // number. The caller needs this because later calls look up the numbers stored in the
            // handle.
            if (handle->context->uidCallback)
                handle->context->uidCallback(handle, 1, old, fresh);
        }
        for (PackageOutput& output : graph.outputs)
        {
            // Inputs of this graph are already in the set, so an output sharing a number with one
            // of them is renumbered too.
            if (handle->takenUIDs.insert(output.uid).second)
                continue;
            const uint32_t old = output.uid, fresh = handle->TakeFreshUID();
            output.uid = fresh;
            for (PackageOutput& other : graph.outputs)
            {
                // The source fields are only followed for blends, the one generator that reads
                // other outputs.
                if (other.generator == kGeneratorBlend && other.sourceA == old)
                    other.sourceA = fresh;
                if (other.generator == kGeneratorBlend && other.sourceB == old)
                    other.sourceB = fresh;
            }
            if (handle->context->uidCallback)
                handle->context->uidCallback(handle, 0, old, fresh);
        }
        handle->graphs.push_back(std::move(graph));
    }
    return kSubstanceOK;
}

unsigned substanceLinkerHandleSetOutputFormat(SubstanceLinkerHandle* handle, uint32_t* newUID, unsigned formatCode,
                                              unsigned mipSetting, unsigned mode, const SubstanceOutputFormat* record)
{
    if (handle == nullptr || newUID == nullptr || record == nullptr || mode != 2)
        return kSubstanceInvalidArgument;
    if (formatCode != kSubstanceFormatRGBA8 && formatCode != kSubstanceFormatPVRTC4)
        return kSubstanceUnsupportedFormat;
    // Every channel reads an output of one graph.
    const int graph = handle->FindGraphOfOutput(record->channels[0].sourceUID);
    if (graph < 0)
        return kSubstanceUnknownUID;
    for (const SubstanceChannelSource& channel : record->channels)
    {
        if (channel.sourceChannel > 3)
            return kSubstanceInvalidArgument;
        if (handle->FindGraphOfOutput(channel.sourceUID) != graph)
            return kSubstanceUnknownUID;
    }
    LinkedOutput output;
    // The number is taken after all checks, so a refused call uses none up. The source outputs
    // keep their own UIDs, and the new one stands beside them.
    output.uid = handle->TakeFreshUID();
    output.graph = uint32_t(graph);
    output.formatCode = formatCode;
    output.mipSetting = mipSetting;
    output.formatted = true;
    // The record is copied, so the caller may reuse or free it after the call.
    output.format = *record;
    handle->formatted.push_back(output);
    *newUID = output.uid;
    return kSubstanceOK;
}

unsigned substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kSubstanceInvalidArgument;
    const PackageInput* input = handle->FindInput(inputUID);
    if (input == nullptr)
        return kSubstanceUnknownUID;
    // An image input supplies pixels and has no four-word value to fix.
    if (input->type == kInputImage)
        return kSubstanceTypeMismatch;
    FixedInput fixed;
    fixed.uid = inputUID;
    for (int i = 0; i < 4; ++i)
    {
        // Values arrive as integers. For a float input they are converted and the float's bits
        // stored: 3 becomes the bits of 3.0f, which is what FirstComponent reads back.
        if (IsIntegerInputType(input->type))
            fixed.value[i] = uint32_t(value[i]);
        else
        {
            const float asFloat = float(value[i]);
            std::memcpy(&fixed.value[i], &asFloat, 4);
        }
    }
    // Fixing an input again replaces its entry, so the block holds one value per UID and the last
    // call wins.
    for (FixedInput& existing : handle->fixedInputs)
        if (existing.uid == inputUID)
        {
            existing = fixed;
            return kSubstanceOK;
        }
    handle->fixedInputs.push_back(fixed);
    return kSubstanceOK;
}

unsigned substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceInvalidArgument;
    // Mode 2 empties the selection and ignores uid; mode 1 adds one output.
    if (mode == 2)
    {
        handle->selection.clear();
        return kSubstanceOK;
    }
    if (mode != 1)
        return kSubstanceInvalidArgument;
    // Both kinds can be selected: a formatted output or an output of a pushed graph.
    if (handle->FindFormatted(uid) == nullptr && handle->FindGraphOfOutput(uid) < 0)
        return kSubstanceUnknownUID;
    // Selecting an output twice succeeds but stores it once.
    for (uint32_t selected : handle->selection)
        if (selected == uid)
            return kSubstanceOK;
    handle->selection.push_back(uid);
    return kSubstanceOK;
}

namespace
{
// Describes a graph output passed through as it is: each channel from itself, over the range 0 to
// 1. ReadLinkedBlock restores the same channels for unformatted outputs.
LinkedOutput RawLinkedOutput(uint32_t uid, uint32_t graph)
{
    LinkedOutput output;
    output.uid = uid;
    output.graph = graph;
    for (uint32_t c = 0; c < 4; ++c)
        output.format.channels[c] = {uid, c, 0.0f, 1.0f};
    return output;
}
} // namespace

unsigned substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceInvalidArgument;
    if (handle->graphs.empty())
        return kSubstanceNotAvailable;
    // The block is built from copies, so the handle can be changed further and linked again.
    LinkedBlock block;
    block.graphs = handle->graphs;
    block.fixedInputs = handle->fixedInputs;
    // There are three cases: a selection decides the outputs; without one all formatted outputs
    // are linked; without those either, each output of each graph is linked raw.
    if (!handle->selection.empty())
    {
        // A selected output brings the formatted outputs built from it; one without any is linked raw.
        auto added = [&block](uint32_t uid) {
            for (const LinkedOutput& output : block.outputs)
                if (output.uid == uid)
                    return true;
            return false;
        };
        for (uint32_t uid : handle->selection)
        {
            bool formatted = false;
            for (const LinkedOutput& output : handle->formatted)
            {
                // A formatted output matches by its own UID or by any channel source. If output 9
                // is built from 3 and 4, selecting both 3 and 4 links 9 once, because of the check
                // by added.
                bool fromSelected = output.uid == uid;
                for (const SubstanceChannelSource& channel : output.format.channels)
                    fromSelected = fromSelected || channel.sourceUID == uid;
                if (!fromSelected)
                    continue;
                formatted = true;
                if (!added(output.uid))
                    block.outputs.push_back(output);
            }
            // Only a graph output gets here, since a formatted UID matches itself in the loop
            // above. Unknown UIDs were refused on selection, so the graph index cannot be -1.
            if (!formatted && !added(uid))
                block.outputs.push_back(RawLinkedOutput(uid, uint32_t(handle->FindGraphOfOutput(uid))));
        }
    }
    else if (!handle->formatted.empty())
        block.outputs = handle->formatted;
    else
        for (size_t g = 0; g < handle->graphs.size(); ++g)
            for (const PackageOutput& output : handle->graphs[g].outputs)
                block.outputs.push_back(RawLinkedOutput(output.uid, uint32_t(g)));
    // WriteLinkedBlock appends, so the bytes of an earlier link must go first. The pointer handed
    // out is therefore good only until the next link or the release of the handle.
    handle->linked.clear();
    WriteLinkedBlock(block, handle->linked);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kSubstanceOK;
}
