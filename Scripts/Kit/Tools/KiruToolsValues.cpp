// KiruTools' small value helpers: a random integer range, rounding, premultiplied colours, and the obsolete
// colour-text calls, which forward to KiruMathUtil and KiruText.

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"

namespace Kiru
{
int32_t KiruTools::RandomRange(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    return VornaEngine::Random::Range(min, max + 1);
}

VornaEngine::Vector3 KiruTools::Round(Vector3 value)
{
    return Vector3(KiruMathUtil::RoundEven(value.x), KiruMathUtil::RoundEven(value.y), KiruMathUtil::RoundEven(value.z));
}

VornaEngine::Color KiruTools::ApplyPremultipliedAlpha(VornaEngine::Color color)
{
    if (color.a != 1.0f)
    {
        color.r *= color.a;
        color.g *= color.a;
        color.b *= color.a;
    }
    return color;
}

dorvan::String* KiruTools::EncodeColor(VornaEngine::Color color)
{
    return KiruMathUtil::DecimalToHex24(KiruMathUtil::ColorToInt(color) >> 8);
}

VornaEngine::Color KiruTools::ParseColor(dorvan::String* text, int32_t offset)
{
    return KiruText::ParseColor(text, offset);
}

dorvan::String* KiruTools::StripSymbols(dorvan::String* text)
{
    return KiruText::StripSymbols(text);
}
}  // namespace Kiru
