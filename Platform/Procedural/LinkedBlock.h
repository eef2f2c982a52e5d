#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Procedural/Package.h"
#include "Platform/Procedural/SubstanceKit.h"

// The linked block that the linker writes and a render handle reads (little endian): "VLNK", u32 version
// (1), u32 graph count and the graphs (as in a package), u32 fixed-input count and per fixed input its UID
// and 4 x u32 value, u32 output count and per output: u32 UID, u32 graph index, u32 format code, u32 mip
// setting, u32 formatted flag, 4 x (u32 source UID, u32 source channel, f32 low, f32 high), u32 levels.
namespace procedural
{
struct LinkedOutput
{
    uint32_t uid = 0;
    uint32_t graph = 0;
    uint32_t formatCode = kSubstanceFormatRGBA8;
    uint32_t mipSetting = 1;
    bool formatted = false; // else the graph's output uid itself, channels in order
    SubstanceOutputFormat format = {};
};

struct FixedInput
{
    uint32_t uid = 0;
    uint32_t value[4] = {};
};

struct LinkedBlock
{
    std::vector<PackageGraph> graphs;
    std::vector<FixedInput> fixedInputs;
    std::vector<LinkedOutput> outputs;
};

void WriteLinkedBlock(const LinkedBlock& block, std::vector<uint8_t>& out);
bool ReadLinkedBlock(const uint8_t* bytes, size_t size, LinkedBlock& block);
} // namespace procedural
