#pragma once
#include "Runtime/Graphics/Image/BlitImage.h"

#include <cstdint>

// 8-bit quantisation of a float channel: clamped, rounded half up, NaN to 0.
inline uint8_t FloatToByte(float value)
{
    if (!(value >= 0.0f))
        return 0;
    if (value > 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// Blits that need work and involve a float (ARGBFloat) or half (RGBAHalf) layout: conversion between
// integer, float and half images, and bilinear scaling of ARGBFloat images. Anything else is refused
// through the error report and leaves the destination unchanged.
void BlitFloatImage(const BlitImage& destination, const BlitImage& source, BlitMode mode);

// Half-precision conversions of single values: nearest value, ties away from zero; magnitudes below
// the smallest half subnormal go to +0, beyond the largest half to infinity.
uint16_t FloatBitsToHalf(uint32_t floatBits);
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
