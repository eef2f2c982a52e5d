/*
 * Evaluates gradients and colour pairs in their different states and compares the results with
 * colours worked out by hand. Times are fractions of the lifetime, stored as 16-bit key times, and
 * the second argument blends from the lower side at 0 to the upper side at 256. The keys prepared
 * for repeated evaluation are held against direct evaluation, and the stored form is read back
 * both intact and with an excessive key count.
 */
#include "Runtime/Particles/MinMaxGradient.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
// A failure is reported at the lines in here, not at the caller, so the values in the message have
// to identify the case.
void ExpectColor(ColorRGBA32 c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}
}

TEST(MinMaxGradientTest, StatesEvaluate)
{
    MinMaxGradient gradient;
    ExpectColor(gradient.Evaluate(0.3f, 10), 255, 255, 255, 255);
    gradient.maxGradient = particletest::RedToBlue();
    gradient.minMaxState = kMinMaxGradientSingleGradient;
    // Halfway between 255 and 0 is 127.5, and the mix rounds down to 127.
    ExpectColor(gradient.Evaluate(0.5f, 0), 127, 0, 127, 255);
    ExpectColor(gradient.Evaluate(1.7f, 0), 0, 0, 255, 255); // past the lifetime
    ExpectColor(gradient.Evaluate(-1.0f, 0), 255, 0, 0, 255);

    gradient.minMaxState = kMinMaxGradientTwoColors;
    gradient.minColor = ColorRGBA32(0, 100, 200, 0);
    gradient.maxColor = ColorRGBA32(200, 100, 0, 255);
    // 128 of 256 is an even blend: red 0 to 200 gives 100, blue 200 to 0 gives 100, and alpha 0 to
    // 255 gives 127.
    ExpectColor(gradient.Evaluate(0.0f, 128), 100, 100, 100, 127);

    gradient.minMaxState = kMinMaxGradientTwoGradients;
    gradient.minGradient.m_Keys[0] = gradient.minGradient.m_Keys[1] = ColorRGBA32(0, 0, 0, 0);
    ExpectColor(gradient.Evaluate(0.0f, 0), 0, 0, 0, 0);
    // Only 256 reaches the upper gradient in full; 255 would leave a small share of the lower one.
    ExpectColor(gradient.Evaluate(0.0f, 256), 255, 0, 0, 255);
}

TEST(MinMaxGradientTest, SeparateAlphaKeysAndEqualTimes)
{
    Gradient gradient = particletest::RedToBlue();
    gradient.m_NumAlphaKeys = 3;
    // Colour and alpha share the key words but have their own counts and times. The third key
    // counts for alpha alone, so red still runs between the first two keys.
    gradient.m_Keys[0].a = 0;
    gradient.m_Keys[1].a = 255;
    gradient.m_Keys[2].a = 255;
    gradient.m_AlphaTimes[0] = 0;
    gradient.m_AlphaTimes[1] = 0; // two keys at one time: span 1, no division by zero
    gradient.m_AlphaTimes[2] = 65535;
    const ColorRGBA32 c = EvaluateGradient(gradient, 0.5f);
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.a, 255);
}

TEST(MinMaxGradientTest, PreparedKeysAgreeWithDirectEvaluation)
{
    MinMaxGradient gradient;
    gradient.minMaxState = kMinMaxGradientTwoGradients;
    gradient.maxGradient = particletest::RedToBlue();
    gradient.maxGradient.m_NumColorKeys = 3;
    gradient.maxGradient.m_Keys[1] = ColorRGBA32(0, 255, 0, 255);
    // 20000 / 65535 is about 0.3052, so the sample at 0.3051 falls just before this key, where
    // picking the wrong segment is most likely to show.
    gradient.maxGradient.m_ColorTimes[1] = 20000;
    gradient.maxGradient.m_Keys[2] = ColorRGBA32(0, 0, 255, 255);
    gradient.maxGradient.m_ColorTimes[2] = 65535;
    gradient.minGradient.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    GradientEvaluationKeys keys[2];
    gradient.PrepareEvaluationKeys(keys);
    for (float t : {0.0f, 0.1f, 0.3051f, 0.5f, 0.99f, 1.0f})
        for (int k : {0, 77, 255})
        {
            const ColorRGBA32 direct = gradient.Evaluate(t, k);
            const ColorRGBA32 prepared = MinMaxGradient::EvaluatePreparedRandomGradients(keys, t, k);
            // The prepared table rounds its blend factor through a reciprocal: at most one step apart.
            EXPECT_NEAR(direct.r, prepared.r, 1) << t << " " << k;
            EXPECT_NEAR(direct.g, prepared.g, 1) << t << " " << k;
            EXPECT_NEAR(direct.b, prepared.b, 1) << t << " " << k;
            EXPECT_NEAR(direct.a, prepared.a, 1) << t << " " << k;
        }
}

TEST(MinMaxGradientTest, MultiplyKeepsWhiteAndScales)
{
    // Multiplying by 255 must act as exactly 1, or colours would darken a little with each
    // multiplication.
    ExpectColor(MultiplyColor(ColorRGBA32(200, 100, 50, 255), ColorRGBA32(255, 255, 255, 255)), 200, 100, 50, 255);
    // 200 * 128 / 255 is 100.4 and becomes 100, while 255 * 128 / 255 stays at 128.
    ExpectColor(MultiplyColor(ColorRGBA32(200, 100, 50, 255), ColorRGBA32(128, 128, 128, 128)), 100, 50, 25, 128);
    ExpectColor(MultiplyColor(ColorRGBA32(200, 100, 50, 255), ColorRGBA32(0, 0, 0, 0)), 0, 0, 0, 0);
}

TEST(MinMaxGradientTest, RoundTripsAndClampsStoredKeyCounts)
{
    MinMaxGradient gradient;
    gradient.minMaxState = kMinMaxGradientTwoColors;
    gradient.minColor = ColorRGBA32(1, 2, 3, 4);
    gradient.maxGradient = particletest::RedToBlue();
    std::vector<uint8_t> bytes = particletest::WriteToBytes(gradient);
    // Two gradients of 8 words, 16 times and two counts aligned, two colours, the state aligned.
    ASSERT_EQ(bytes.size(), 2u * (32 + 32 + 4) + 8 + 4);

    MinMaxGradient copy;
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    EXPECT_EQ(copy.minMaxState, kMinMaxGradientTwoColors);
    EXPECT_EQ(copy.minColor, gradient.minColor);
    // Switching the state makes the copy evaluate its upper gradient, which shows that it was
    // stored although the two-colour state does not use it.
    copy.minMaxState = kMinMaxGradientSingleGradient;
    ExpectColor(copy.Evaluate(0.5f, 0), 127, 0, 127, 255);

    // A stored colour key count of 200 is clamped to the eight keys there are.
    bytes[64] = 200;
    MinMaxGradient clamped;
    ConsoleCapture capture;
    particletest::ReadFromBytes(clamped, bytes);
    EXPECT_TRUE(capture.HasReport("Gradient: stored key count above 8; only the first 8 keys are used"));
    EXPECT_EQ(clamped.maxGradient.m_NumColorKeys, 8);
    // No colour is expected here; the call exercises evaluation with the full eight keys after
    // clamping.
    EvaluateGradient(clamped.maxGradient, 0.5f);
}
