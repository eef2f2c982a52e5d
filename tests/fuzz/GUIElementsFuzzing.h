/*
 * Splits one fuzz input into the records of a text and a texture element, and joins two such
 * records into the same layout.
 */
#pragma once

// The GUI-elements fuzz target's input, shared with its seed generator: two little-endian 16-bit lengths,
// then a GUIText's and a GUITexture's stored bytes.

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz
{
// A view that owns nothing: it is valid only as long as the input bytes it points into.
struct GUIElementPart
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct GUIElementsInput
{
    GUIElementPart text;
    GUIElementPart texture;
};

inline GUIElementsInput SplitGUIElementsInput(const uint8_t* data, size_t size)
{
    GUIElementsInput input;
    if (size < 4)
        return input;
    size_t at = 4;
    GUIElementPart* parts[2] = {&input.text, &input.texture};
    for (int i = 0; i < 2; ++i)
    {
        const size_t length = static_cast<size_t>(data[i * 2]) | (static_cast<size_t>(data[i * 2 + 1]) << 8);
        // A length is cut to the bytes left. Ten bytes with lengths 4 and 100 give parts of 4 and
        // 2.
        const size_t take = length < size - at ? length : size - at;
        parts[i]->data = data + at;
        parts[i]->size = take;
        at += take;
    }
    return input;
}

inline std::vector<uint8_t> JoinGUIElementsInput(const DynamicArray<uint8_t>& text, const DynamicArray<uint8_t>& texture)
{
    std::vector<uint8_t> bytes;
    for (const DynamicArray<uint8_t>* part : {&text, &texture})
    {
        // Only 16 bits are stored, so a part must stay below 65536 bytes to split back unchanged.
        bytes.push_back(static_cast<uint8_t>(part->Size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>((part->Size() >> 8) & 0xFF));
    }
    for (const DynamicArray<uint8_t>* part : {&text, &texture})
        bytes.insert(bytes.end(), part->Data(), part->Data() + part->Size());
    return bytes;
}
}  // namespace fuzz
