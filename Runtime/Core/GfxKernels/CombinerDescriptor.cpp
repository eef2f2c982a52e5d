/*
 * Unpacks a combiner word by shifts and masks; bit 15 decides whether bits 8 to 14 hold an
 * operation or a third argument with its selector.
 */
#include "Runtime/Core/GfxKernels/CombinerDescriptor.h"

namespace
{
const uint32_t kThreeArgumentForm = 1u << 15;
}

UnpackedCombiner UnpackCombinerDescriptor(CombinerDescriptor descriptor, bool keepUnsupportedOperation)
{
    UnpackedCombiner result;
    // Argument 0 sits in the upper half of the word, argument 1 in the lower.
    result.sources[0] = (descriptor >> 16) & 3;
    result.operands[0] = (descriptor >> 18) & 0x3f;
    result.sources[1] = descriptor & 3;
    result.operands[1] = (descriptor >> 2) & 0x3f;
    result.scale = (descriptor >> 24) & 0xff;

    if (descriptor & kThreeArgumentForm)
    {
        static const int kSelectorOperations[4] = {kCombinerLerp, kCombinerMultiplyAdd,
                                                   kCombinerUnsupportedThreeArgument, kCombinerMultiplySubtract};
        const int selector = (descriptor >> 13) & 3;
        result.operation = kSelectorOperations[selector];
        if (result.operation == kCombinerUnsupportedThreeArgument && !keepUnsupportedOperation)
            result.operation = kCombinerLerp;
        // Argument 2 is always read as an alpha operand: bit 0 is implied.
        result.sources[2] = (descriptor >> 8) & 3;
        // Stored bits 0 give operand 1 (alpha), and 1 gives 3 (one minus alpha).
        result.operands[2] = (((descriptor >> 11) & 3) << 1) | 1;
    }
    else
    {
        // Bit 15 is clear here, so the operation is at most 127.
        result.operation = (descriptor >> 8) & 0xff;
        result.sources[2] = 0;
        result.operands[2] = 0;
    }
    return result;
}
