#pragma once

// The vertex descriptors of the Metal device's pipelines, built from the engine's vertex layouts and
// cached so that each distinct layout is described once and shared (the pipeline cache keys on the
// descriptor's identity). A shader input with no source in the mesh reads the constant stream: a float4
// (1, 1, 1, 1) the device binds at buffer index 5 when an entry says so.

#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <map>
#include <string>

class ChannelAssignments;

// Channel word: byte 0 stream (0-3; 4 the constant stream), byte 1 offset, byte 2 format (0 float,
// 1 half, 2 colour bytes, 3 bytes), byte 3 dimension (0 = absent).
constexpr uint32_t MakeChannelWordMetal(uint32_t stream, uint32_t offset, uint32_t format, uint32_t dimension)
{
    return stream | offset << 8 | format << 16 | dimension << 24;
}
constexpr uint32_t kConstantStreamWordMetal = MakeChannelWordMetal(4, 0, 0, 4);
constexpr uint32_t kConstantStreamBufferIndexMetal = 5;

// The Metal vertex format of a channel word's format and dimension; 0 for none.
uint32_t GetVertexFormatMetal(uint32_t format, uint32_t dimension);

struct VertexDescriptorEntryMetal
{
    mtl::VertexDescriptorPtr descriptor;
    bool usesConstantStream = false;
};

class VertexDescriptorCacheMetal
{
public:
    ~VertexDescriptorCacheMetal() { Clear(); }

    // The device's masks of texture units whose coordinates come from positions or normals (texgen).
    void SetTexGenMasks(uint32_t positionUnits, uint32_t normalUnits)
    {
        m_PositionUnits = positionUnits;
        m_NormalUnits = normalUnits;
    }

    // words: position, normal, colour, uv0, uv1, tangent; strides: byte i is stream i's stride.
    const VertexDescriptorEntryMetal& GetForLayout(const ChannelAssignments& assignments, const uint32_t (&words)[6],
                                                   uint32_t strides);
    // The packed default layout of the source components in the mask, in one stream.
    const VertexDescriptorEntryMetal& GetForComponents(const ChannelAssignments& assignments, uint32_t sourceMask);
    // The device's immediate vertices (76 bytes: position, normal, colour, four 3-float coordinates).
    const VertexDescriptorEntryMetal& GetForImmediate(int texCoordCount, uint32_t sourceMask);
    // Immediate vertices as the generated fixed-function vertex function numbers its inputs: position;
    // the colour and the normal when it takes them; then a coordinate set for each unit of samplingUnits
    // in unit order: the unit's own set (units 4-7, which have none, the first), or the position or the
    // normal its texgen reads.
    const VertexDescriptorEntryMetal& GetForImmediateFixedFunction(bool colour, bool normal, uint32_t samplingUnits);
    void Clear();
    size_t GetLayoutCount() const { return m_Layouts.size(); }
    size_t GetImmediateCount() const { return m_Immediate.size(); }

private:
    bool ReadsPosition(int unit) const { return unit >= 0 && unit < 32 && ((m_PositionUnits >> unit) & 1); }
    bool ReadsNormal(int unit) const { return unit >= 0 && unit < 32 && ((m_NormalUnits >> unit) & 1); }

    std::map<std::string, VertexDescriptorEntryMetal> m_Layouts;
    std::map<std::string, VertexDescriptorEntryMetal> m_Immediate;
    std::map<std::string, VertexDescriptorEntryMetal> m_ImmediateFixedFunction;
    uint32_t m_PositionUnits = 0;
    uint32_t m_NormalUnits = 0;
};

constexpr uint32_t kImmediateVertexStrideMetal = 76;
