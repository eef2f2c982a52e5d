#pragma once

#include <cstddef>
#include <cstdint>

// Encoding of 8-bit RGBA images into 4-bit-per-pixel PVRTC, in the layout the engine's decoder reads:
// a grid of 4x4-pixel blocks (at least 2 each way), twiddled, each a 32-bit modulation word and a 32-bit
// colour word holding colour A (low half, standard modulation) and colour B (high half). Blocks whose
// pixels are all opaque use the 5-bit opaque colours, the others the translucent forms.
namespace procedural
{
// Bytes of one encoded level of width x height.
size_t GetPVRTC4Size(int width, int height);

// Encodes width x height pixels (rows of width pixels) into destination, which holds GetPVRTC4Size bytes.
void EncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* destination);
} // namespace procedural
