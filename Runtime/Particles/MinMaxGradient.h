#pragma once

// The colour counterpart of MinMaxCurve: one colour, a gradient, a random pick between two colours or
// between two gradients. Evaluation is integer fixed point: 16-bit time, 8-bit blend factors.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

enum MinMaxGradientState : int16_t
{
    kMinMaxGradientSingleColor = 0,
    kMinMaxGradientSingleGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
};

// The 16-bit gradient time of a normalised time: below 0 is 0, above 1 is 65535.
uint32_t GradientTimeFromNormalized(float t);
// min + ((max - min) * k) >> 8 per channel.
ColorRGBA32 LerpColorByte(ColorRGBA32 min, ColorRGBA32 max, int k);
// Each channel of c times (g + 1) / 256.
ColorRGBA32 MultiplyColor(ColorRGBA32 c, ColorRGBA32 g);
// A gradient at normalised time t, from its keys.
ColorRGBA32 EvaluateGradient(const Gradient& gradient, float t);
// A merged key table at normalised time t.
ColorRGBA32 EvaluateGradientKeys(const GradientEvaluationKeys& keys, float t);

class MinMaxGradient
{
public:
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    int16_t minMaxState = kMinMaxGradientSingleColor;

    static const char* GetTypeString() { return "MinMaxGradient"; }

    // The colour at normalised time t with random byte k (0..255).
    ColorRGBA32 Evaluate(float t, int k) const;
    ColorRGBA32 EvaluateRandomGradients(float t, int k) const;

    // keys[0] from maxGradient; keys[1] from minGradient when the state picks between two gradients.
    void PrepareEvaluationKeys(GradientEvaluationKeys keys[2]) const;
    static ColorRGBA32 EvaluatePreparedRandomGradients(const GradientEvaluationKeys keys[2], float t, int k);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

template<>
struct SerializeTraits<MinMaxGradient>
{
    static const char* GetTypeString() { return "MinMaxGradient"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 2 * 68 + 4 + 4 + 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(MinMaxGradient& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
