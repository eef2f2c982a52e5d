/*
 * Turns the engine's channel layouts into Metal vertex descriptors and keeps them in three maps,
 * one for each way a caller can describe its vertices. Each lookup packs its arguments and the
 * current texgen masks into a byte string, returns the entry found under it, or builds and stores
 * a new one. Component masks are first turned into channel words and then take the general layout
 * path. Set the texgen masks before a lookup, since they decide which coordinates read the
 * position or the normal. A returned reference stays valid while other entries are added, because
 * map nodes do not move, but not past Clear.
 */
#include "Runtime/GfxDevice/Metal/VertexDescriptorsMetal.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <cstring>

namespace
{
// Appends raw bytes, zeros included, as the length is passed explicitly. The fields of a key have
// fixed widths and no separators, so their order within one map must stay the same.
void AppendBytes(std::string& key, const void* bytes, size_t size)
{
    key.append(static_cast<const char*>(bytes), size);
}

// Turns the no-source marker into -1, so that callers can test a source with a plain range check.
int SourceOfTarget(const ChannelAssignments& assignments, int target)
{
    const uint8_t source = assignments.GetSourceForTarget(target);
    return source == ChannelAssignments::kNoSource ? -1 : int(source);
}
} // namespace

// Relies on the Metal formats of one component type being numbered consecutively by dimension:
// format 0 with dimension 3 gives the float format plus 2, which is float3. Colour bytes are four
// normalized bytes whatever the dimension says.
uint32_t GetVertexFormatMetal(uint32_t format, uint32_t dimension)
{
    switch (format)
    {
        case 0:
            return dimension >= 1 && dimension <= 4 ? mtl::kVertexFormatFloat + (dimension - 1) : 0;
        case 1:
            return dimension >= 2 && dimension <= 4 ? mtl::kVertexFormatHalf2 + (dimension - 2) : 0;
        case 2:
            return mtl::kVertexFormatUChar4Normalized;
        case 3:
            return dimension >= 2 && dimension <= 4 ? mtl::kVertexFormatUChar2 + (dimension - 2) : 0;
        default:
            return 0;
    }
}

const VertexDescriptorEntryMetal& VertexDescriptorCacheMetal::GetForLayout(const ChannelAssignments& assignments,
                                                                           const uint32_t (&words)[6], uint32_t strides)
{
    // SetTexGenMasks does not empty the maps, so the masks have to be part of the key. Without
    // them a layout cached under one texgen setting would be returned under another.
    std::string key;
    AppendBytes(key, &strides, 4);
    const uint32_t targetMask = assignments.GetTargetMask();
    const uint32_t sourceMask = assignments.GetSourceMask();
    AppendBytes(key, &targetMask, 4);
    AppendBytes(key, &sourceMask, 4);
    for (int target = 0; target < kVertexCompCount; ++target)
        key += char(assignments.GetSourceForTarget(target));
    key += char(assignments.IsDirect() ? 1 : 0);
    AppendBytes(key, words, sizeof(words));
    AppendBytes(key, &m_PositionUnits, 4);
    AppendBytes(key, &m_NormalUnits, 4);
    if (const auto found = m_Layouts.find(key); found != m_Layouts.end())
        return found->second;

    VertexDescriptorEntryMetal entry;
    entry.descriptor = std::make_shared<mtl::VertexDescriptor>();
    mtl::VertexDescriptor& descriptor = *entry.descriptor;
    bool lowRange = false;
    // One target in 1 to 12 that is fed by a source channel 0 to 5 selects the low range for the
    // whole descriptor. Otherwise only targets 13 to 28 are looked at.
    for (int target = 1; target <= 12; ++target)
    {
        const int source = SourceOfTarget(assignments, target);
        lowRange = lowRange || (source >= 0 && source <= 5);
    }
    const int first = lowRange ? 1 : 13;
    const int last = lowRange ? 12 : 28;
    bool streamUsed[5] = {};
    int attribute = 0;
    for (int target = first; target <= last; ++target)
    {
        int source = SourceOfTarget(assignments, target);
        const bool bound = (targetMask >> target) & 1;
        // Texgen replaces the source and also lets an unbound coordinate target through, so the
        // unit still takes an attribute number. Position wins when a unit is in both masks.
        if (lowRange && target >= kVertexCompTexCoord0)
        {
            const int unit = target - kVertexCompTexCoord0;
            if (ReadsPosition(unit))
                source = 0;
            else if (ReadsNormal(unit))
                source = 1;
            else if (!bound)
                continue;
        }
        else if (!bound)
            continue;
        // Low targets are numbered densely in target order, so a skipped target leaves no gap.
        // High targets have fixed numbers, 13 being attribute 0, and an unbound one leaves its
        // slot unset.
        const int number = lowRange ? attribute++ : target - 13;
        uint32_t word = source >= 0 && source <= 5 ? words[source] : 0;
        // A dimension of 0 means the mesh lacks the channel. The input then reads the constant
        // stream instead of being left out, which would leave the shader input without an
        // attribute.
        if (source < 0 || source > 5 || (word >> 24) == 0)
        {
            word = kConstantStreamWordMetal;
            entry.usesConstantStream = true;
        }
        const uint32_t stream = word & 0xFF;
        if (stream > 4 || number >= int(mtl::kMaxVertexAttributes))
            continue;
        // For example, word 0x03000C00 is stream 0, offset 12, float, dimension 3: a float3 at
        // offset 12 of buffer index 1. The constant stream, 4, lands on buffer index 5 by the same
        // plus one.
        mtl::VertexAttributeDescriptor& slot = descriptor.attributes[size_t(number)];
        slot.format = mtl::VertexFormat(GetVertexFormatMetal((word >> 16) & 0xFF, word >> 24));
        slot.offset = (word >> 8) & 0xFF;
        slot.bufferIndex = stream + 1;
        streamUsed[stream] = true;
    }
    // Only streams that an attribute reads get a layout. With strides 0x0C20, stream 0 has stride
    // 32 and stream 1 has stride 12.
    for (uint32_t stream = 0; stream < 4; ++stream)
    {
        const uint32_t stride = (strides >> (8 * stream)) & 0xFF;
        if (stride != 0 && streamUsed[stream])
            descriptor.layouts[stream + 1] = {stride, mtl::kVertexStepFunctionPerVertex, 1};
    }
    // Metal requires a step rate of 0 with the constant step function; every vertex then reads the
    // same 16 bytes.
    if (entry.usesConstantStream)
        descriptor.layouts[kConstantStreamBufferIndexMetal] = {16, mtl::kVertexStepFunctionConstant, 0};
    return m_Layouts.emplace(std::move(key), std::move(entry)).first->second;
}

// Packs the present channels back to back in channel order and passes them on as stream 0. The
// running total is each channel's offset and finally the stride; both are stored in one byte, so
// it must stay below 256.
const VertexDescriptorEntryMetal& VertexDescriptorCacheMetal::GetForComponents(const ChannelAssignments& assignments,
                                                                               uint32_t sourceMask)
{
    uint32_t words[6] = {};
    uint32_t total = 0;
    for (int channel = 0; channel < 6; ++channel)
    {
        if (((sourceMask >> channel) & 1) == 0)
            continue;
        words[channel] = MakeChannelWordMetal(0, total, uint32_t(GetDefaultChannelFormat(channel)),
                                              uint32_t(GetDefaultChannelDimension(channel)));
        total += uint32_t(GetDefaultChannelByteSize(channel));
    }
    return GetForLayout(assignments, words, total & 0xFF);
}

const VertexDescriptorEntryMetal& VertexDescriptorCacheMetal::GetForImmediate(int texCoordCount, uint32_t sourceMask)
{
    std::string key;
    AppendBytes(key, &texCoordCount, 4);
    AppendBytes(key, &sourceMask, 4);
    AppendBytes(key, &m_PositionUnits, 4);
    AppendBytes(key, &m_NormalUnits, 4);
    if (const auto found = m_Immediate.find(key); found != m_Immediate.end())
        return found->second;

    VertexDescriptorEntryMetal entry;
    entry.descriptor = std::make_shared<mtl::VertexDescriptor>();
    mtl::VertexDescriptor& descriptor = *entry.descriptor;
    size_t attribute = 0;
    // Attributes are numbered in the order they are added, so reordering these calls changes which
    // shader input reads which data.
    auto add = [&](mtl::VertexFormat format, uint32_t offset, uint32_t buffer) {
        if (attribute < mtl::kMaxVertexAttributes)
            descriptor.attributes[attribute++] = {format, offset, buffer};
    };
    if (sourceMask & 1)
        add(mtl::kVertexFormatFloat3, 0, 1);
    if (sourceMask & 2)
        add(mtl::kVertexFormatFloat3, 12, 1);
    if (sourceMask & 4)
        add(mtl::kVertexFormatUChar4Normalized, 24, 1);
    auto coordinateOffset = [this](int unit) -> uint32_t {
        if (ReadsPosition(unit))
            return 0;
        if (ReadsNormal(unit))
            return 12;
        // The sets start after position (12 bytes), normal (12) and colour (4). Unit 3 starts at
        // 28 + 36 = 64 and ends at 76, the vertex stride.
        return 28 + 12 * uint32_t(unit);
    };
    // Without an explicit count, bits 3 and 4 of the source mask ask for the first two sets, and
    // texgen on either unit adds it even when its bit is clear.
    if (texCoordCount < 1)
    {
        for (int unit = 0; unit < 2; ++unit)
            if (((sourceMask >> (3 + unit)) & 1) || ReadsPosition(unit) || ReadsNormal(unit))
                add(mtl::kVertexFormatFloat3, coordinateOffset(unit), 1);
    }
    else
    {
        // The immediate vertex holds four coordinate sets.
        for (int unit = 0; unit < std::min(texCoordCount, 4); ++unit)
            add(mtl::kVertexFormatFloat3, coordinateOffset(unit), 1);
    }
    descriptor.layouts[1] = {kImmediateVertexStrideMetal, mtl::kVertexStepFunctionPerVertex, 1};
    // Bit 5 is the tangent, which an immediate vertex does not hold, so the input reads the
    // constant stream.
    if (sourceMask & 32)
    {
        add(mtl::kVertexFormatFloat4, 0, kConstantStreamBufferIndexMetal);
        descriptor.layouts[kConstantStreamBufferIndexMetal] = {16, mtl::kVertexStepFunctionConstant, 0};
        entry.usesConstantStream = true;
    }
    return m_Immediate.emplace(std::move(key), std::move(entry)).first->second;
}

const VertexDescriptorEntryMetal& VertexDescriptorCacheMetal::GetForImmediateFixedFunction(bool colour, bool normal,
                                                                                         uint32_t samplingUnits)
{
    std::string key;
    key += char(colour ? 1 : 0);
    key += char(normal ? 1 : 0);
    AppendBytes(key, &samplingUnits, 4);
    AppendBytes(key, &m_PositionUnits, 4);
    AppendBytes(key, &m_NormalUnits, 4);
    if (const auto found = m_ImmediateFixedFunction.find(key); found != m_ImmediateFixedFunction.end())
        return found->second;

    VertexDescriptorEntryMetal entry;
    entry.descriptor = std::make_shared<mtl::VertexDescriptor>();
    mtl::VertexDescriptor& descriptor = *entry.descriptor;
    size_t attribute = 0;
    auto add = [&](mtl::VertexFormat format, uint32_t offset) {
        if (attribute < mtl::kMaxVertexAttributes)
            descriptor.attributes[attribute++] = {format, offset, 1};
    };
    // Here the colour comes before the normal, unlike in GetForImmediate, although the offsets in
    // the vertex are the same.
    add(mtl::kVertexFormatFloat3, 0);
    if (colour)
        add(mtl::kVertexFormatUChar4Normalized, 24);
    if (normal)
        add(mtl::kVertexFormatFloat3, 12);
    for (int unit = 0; unit < 8; ++unit)
    {
        if (((samplingUnits >> unit) & 1) == 0)
            continue;
        // Units 4 to 7 fall back to offset 28, as 28 + 12 * 4 = 76 would already lie in the next
        // vertex.
        const uint32_t offset = ReadsPosition(unit) ? 0 : ReadsNormal(unit) ? 12 : 28 + 12 * uint32_t(unit < 4 ? unit : 0);
        add(mtl::kVertexFormatFloat3, offset);
    }
    descriptor.layouts[1] = {kImmediateVertexStrideMetal, mtl::kVertexStepFunctionPerVertex, 1};
    return m_ImmediateFixedFunction.emplace(std::move(key), std::move(entry)).first->second;
}

// Ends the validity of every reference handed out. A descriptor someone else still shares lives
// on, but the next lookup builds a new object with a different identity. The texgen masks are
// kept.
void VertexDescriptorCacheMetal::Clear()
{
    m_Layouts.clear();
    m_Immediate.clear();
    m_ImmediateFixedFunction.clear();
}
