#pragma once

// Conversion of colour components between gamma and linear space, as materials and property blocks apply
// it when the project renders in linear colour space. Single precision throughout.

#include <cmath>

// Values of 1 and above take the plain power, without the offset and scale of the curve below 1.
inline float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.4f);
}

// Negative values give 0.
inline float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    const float power = std::pow(value, 0.41666f);
    return value <= 1.0f ? 1.055f * power - 0.055f : power;
}

// Whether colours are converted: the project renders in linear colour space.
bool IsLinearColorSpace();
