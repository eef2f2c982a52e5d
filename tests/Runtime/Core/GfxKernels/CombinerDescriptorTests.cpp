/*
 * Checks how a 32-bit combiner word unpacks into an operation, three sources, three operands and a
 * scale. Each table row pairs a word and a flag with the complete expected record, and one loop
 * compares the two field by field. The flag matters only to the rows with selector 2.
 */
#include "Runtime/Core/GfxKernels/CombinerDescriptor.h"

#include <gtest/gtest.h>

namespace
{

struct Case
{
    const char* what;
    uint32_t word;
    bool keepUnsupported;
    UnpackedCombiner expected;
};

TEST(CombinerDescriptor, UnpacksEveryField)
{
    // Bit 15 selects the three-argument form. In 0x02010103 it is clear, so bits 8-14 give
    // operation 1, bits 16-17 source 0 = 1, bits 0-1 source 1 = 3 and the top byte scale 2. In
    // 0x00009800 it is set, and argument 2's operand becomes 2 * 3 + 1 = 7.
    const Case cases[] = {
        {"two-argument multiply", 0x00000100, false, {1, {0, 0, 0}, {0, 0, 0}, 0}},
        {"fields at their edges", 0xFFFF7FFF, false, {0x7F, {3, 3, 0}, {0x3F, 0x3F, 0}, 0xFF}},
        {"scale 2, texture * primary", 0x02010103, false, {1, {1, 3, 0}, {0, 0, 0}, 2}},
        {"operand of argument 0 is one minus alpha", 0x010C0202, false, {2, {0, 2, 0}, {3, 0, 0}, 1}},
        {"three-argument lerp by texture alpha", 0x01018000 | (1u << 8), false, {5, {1, 0, 1}, {0, 0, 1}, 1}},
        {"multiply-add", 0x0001A000 | (2u << 8) | 1, true, {8, {1, 1, 2}, {0, 0, 1}, 0}},
        {"selector 2 kept", 0x0000C000, true, {10, {0, 0, 0}, {0, 0, 1}, 0}},
        {"selector 2 falls back to lerp", 0x0000C000, false, {5, {0, 0, 0}, {0, 0, 1}, 0}},
        {"multiply-subtract", 0x0000E000, false, {9, {0, 0, 0}, {0, 0, 1}, 0}},
        {"argument 2 operand bits 11-12 = 3", 0x00009800, false, {5, {0, 0, 0}, {0, 0, 7}, 0}},
        {"argument 2 operand bits 11-12 = 1, bit 10 ignored", 0x00008C00, false, {5, {0, 0, 0}, {0, 0, 3}, 0}},
    };
    for (const Case& c : cases)
    {
        const UnpackedCombiner got = UnpackCombinerDescriptor(c.word, c.keepUnsupported);
        EXPECT_EQ(c.expected.operation, got.operation) << c.what;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(c.expected.sources[i], got.sources[i]) << c.what << ", source " << i;
            EXPECT_EQ(c.expected.operands[i], got.operands[i]) << c.what << ", operand " << i;
        }
        EXPECT_EQ(c.expected.scale, got.scale) << c.what;
    }
}

} // namespace
