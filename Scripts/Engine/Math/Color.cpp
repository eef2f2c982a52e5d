/*
 * Converts colours between float and byte form, blends and prints them, and describes both types'
 * fields to the runtime. Float to byte goes through ToByte for each component, while the other
 * direction is a plain division by 255. Byte values survive a trip through float only as far as
 * the truncation in ToByte allows, since nothing here rounds to nearest.
 */
#include "Scripts/Engine/Math/Color.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
namespace
{
uint8_t ToByte(float value)
{
    float scaled = Mathf::Clamp01(value) * 255.0f;
    // NaN survives Clamp01; converting it would be undefined.
    if (scaled != scaled)
        return 0;
    // The cast drops the fraction, so 0.5 becomes 127.5 and then 127, and only an input of 1 or
    // more reaches 255.
    return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}
}

Color::Color(const Color32& c)
    : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f)
{
}

Color Color::Lerp(const Color& c, const Color& d, float t)
{
    // Keeps the blend between the two end colours; a t of 1.5 gives d, up to float rounding.
    t = Mathf::Clamp01(t);
    return Color(c.r + (d.r - c.r) * t, c.g + (d.g - c.g) * t, c.b + (d.b - c.b) * t, c.a + (d.a - c.a) * t);
}

bool Color::Equals(const Color& o) const
{
    // Exact per component except that NaN matches NaN, so it is stricter than operator!=, which
    // tolerates tiny differences.
    return FloatEquals(r, o.r) && FloatEquals(g, o.g) && FloatEquals(b, o.b) && FloatEquals(a, o.a);
}

std::string Color::ToString() const
{
    return StringFormat::Format("Color({0:F3}, {1:F3}, {2:F3}, {3:F3})", { r, g, b, a });
}

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::string Color32::ToString() const
{
    // The casts to int make the bytes print as numbers rather than be taken for characters.
    return StringFormat::Format("Color32({0}, {1}, {2}, {3})", { int(r), int(g), int(b), int(a) });
}

DORVAN_DEFINE_VALUE_TYPE(Color, "VornaEngine", "Color", kEngineAssemblyName)
{
    c.Field("r", &Color::r);
    c.Field("g", &Color::g);
    c.Field("b", &Color::b);
    c.Field("a", &Color::a);
}

DORVAN_DEFINE_VALUE_TYPE(Color32, "VornaEngine", "Color32", kEngineAssemblyName)
{
    c.Field("r", &Color32::r);
    c.Field("g", &Color32::g);
    c.Field("b", &Color32::b);
    c.Field("a", &Color32::a);
}
}
