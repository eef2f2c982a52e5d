#pragma once

// The kit's widget shaders as shader texts (GLSL ES programs for both devices): the default transparent
// one, its premultiplied form, the text one, and for each the variants for 1-4 clipping panels, named as the draw
// calls look them up ("Hidden/" + base name + " " + count). Per clip region, pixels inside are kept, the
// soft edge ramps linearly over the softness and softness 0 cuts hard. Bundles that use the kit carry
// these texts once.

#include <string>
#include <vector>

namespace Kiru
{
// The widget shader that widgets and draw calls without one of their own fall back to, and the word in a
// shader's name that says it expects premultiplied colours.
inline constexpr const char* kKitDefaultShaderName = "Kiru/Unlit/Transparent Colored";
inline constexpr const char* kKitPremultipliedMarker = "Premultiplied";
// The shader of text whose texture holds only coverage in its alpha, as a dynamic font's does: the glyphs
// take the vertex colour (sampling such a texture gives black).
inline constexpr const char* kKitTextShaderName = "Kiru/Unlit/Text";

struct KitShaderText
{
    std::string name;
    std::string text;
};

// Every kit shader, the three base shaders first.
const std::vector<KitShaderText>& GetKitShaderTexts();
}  // namespace Kiru
