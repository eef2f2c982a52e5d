#pragma once

#include <cstdint>

// A fixed-function texture stage packs how it combines its inputs into one 32-bit word for colour and
// one for alpha. Layout (bit 0 lowest):
//   0-1   source of argument 1          2-7   operand of argument 1
//   8-15  operation (bit 15 clear)      or, with bit 15 set:
//         8-9 source of argument 2, 11-12 operand bits 1-2 of argument 2, 13-14 three-argument selector
//   16-17 source of argument 0          18-23 operand of argument 0
//   24-31 scale (1 = no multiplication)
typedef uint32_t CombinerDescriptor;

enum CombinerSource
{
    kCombinerSourcePrevious = 0,  // the previous stage's result
    kCombinerSourceTexture = 1,
    kCombinerSourceConstant = 2,  // the stage's constant colour
    kCombinerSourcePrimary = 3,   // the vertex colour
};

// Operands above 3 are used unchanged by the generators.
enum CombinerOperand
{
    kCombinerOperandColor = 0,
    kCombinerOperandAlpha = 1,
    kCombinerOperandOneMinusColor = 2,
    kCombinerOperandOneMinusAlpha = 3,
};

enum CombinerOperation
{
    kCombinerReplace = 0,         // argument 0
    kCombinerMultiply = 1,
    kCombinerAdd = 2,
    kCombinerAddSigned = 3,       // sum minus one half
    kCombinerSubtract = 4,
    kCombinerLerp = 5,            // from argument 1 to argument 0 by argument 2's alpha
    kCombinerDot3 = 6,
    kCombinerDot3RGBA = 7,
    kCombinerMultiplyAdd = 8,     // argument 0 * argument 2 + argument 1
    kCombinerMultiplySubtract = 9,// argument 0 * argument 2 - argument 1
    kCombinerUnsupportedThreeArgument = 10,  // selector 2 of the three-argument form; no generator has it
};

struct UnpackedCombiner
{
    int operation;
    int sources[3];   // arguments 0, 1 and 2
    int operands[3];
    int scale;
};

// Splits a descriptor word. Selector 2 of the three-argument form unpacks to
// kCombinerUnsupportedThreeArgument only when keepUnsupportedOperation is set, else to kCombinerLerp.
UnpackedCombiner UnpackCombinerDescriptor(CombinerDescriptor descriptor, bool keepUnsupportedOperation);
