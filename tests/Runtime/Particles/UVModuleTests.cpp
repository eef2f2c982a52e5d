/*
 * Checks the sheet positions that UVModule::Evaluate writes for particles of a given age.
 * ParticlesAged builds the particles, Rising gives frameOverTime a straight line from 0 to 1, and
 * the written position is a share of the whole sheet, so a single row of four covers only a
 * quarter of it. The last test covers the wrap at 1 and a frame count beyond 32 bits.
 */
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/UVModule.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Particles of lifetime 1 at the given ages.
ParticleArrays ParticlesAged(std::initializer_list<float> ages)
{
    ParticleArrays particles;
    particles.SetParticleCount(ages.size());
    size_t i = 0;
    for (float age : ages)
    {
        particles.startLifetime[i] = 1.0f;
        // The age is stored as the time left: an age of 0.75 leaves 0.25 of a lifetime of 1.
        particles.remainingLifetime[i] = 1.0f - age;
        particles.seed[i] = static_cast<uint32_t>(31 * i + 5);
        ++i;
    }
    return particles;
}

// frameOverTime rising from 0 to 1 over the life.
void Rising(MinMaxCurve& curve)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.maxCurve = particletest::MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    // Has to follow the change of keys, because the optimized form is built from them.
    curve.BuildOptimizedCurves();
}
}

TEST(UVModuleTest, SheetPositionsOverTheLife)
{
    struct Case
    {
        const char* what;
        int type;
        bool randomRow;
        float cycles;
        float age;
        float lo, hi; // the value lies in [lo, hi]
    };
    // Two cycles at age 0.75 give 1.5, which wraps to 0.5. Row 1 of 4 starts at 0.25, and half of
    // a row adds 0.5 / 4, giving 0.375. The random row can be any of the four, so its range is
    // wide and the finer check follows below.
    const Case cases[] = {
        {"whole sheet, halfway", kUVAnimationWholeSheet, false, 1.0f, 0.5f, 0.5f, 0.5f},
        {"whole sheet, two cycles", kUVAnimationWholeSheet, false, 2.0f, 0.75f, 0.5f, 0.5f},
        {"fixed row 1 of 4, start", kUVAnimationSingleRow, false, 1.0f, 0.0f, 0.25f, 0.25f},
        {"fixed row 1 of 4, halfway", kUVAnimationSingleRow, false, 1.0f, 0.5f, 0.375f, 0.375f},
        {"random row", kUVAnimationSingleRow, true, 1.0f, 0.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        UVModule module;
        module.tilesX = 4;
        module.tilesY = 4;
        module.rowIndex = 1;
        module.animationType = c.type;
        module.randomRow = c.randomRow;
        module.cycles = c.cycles;
        Rising(module.frameOverTime);
        const ParticleArrays particles = ParticlesAged({c.age});
        // Outside each expected range, so an entry that is never written fails the test.
        float value = -1.0f;
        module.Evaluate(particles, &value, 0, 1);
        EXPECT_GE(value, c.lo - 1e-5f) << c.what;
        EXPECT_LE(value, c.hi + 1e-5f) << c.what;
        if (c.randomRow)
        {
            // Halfway along one row: a quarter row past a row start.
            const float row = std::floor(value * 4.0f);
            // For a value of 0.625, row is 2 and 0.625 - 0.5 leaves 0.125.
            EXPECT_NEAR(value - row * 0.25f, 0.125f, 1e-5f);
        }
    }
}

TEST(UVModuleTest, AConstantOfOneIsTheFirstCellAndHugeSheetsStayFinite)
{
    UVModule module;
    module.frameOverTime.scalar = 1.0f;
    const ParticleArrays particles = ParticlesAged({0.3f});
    float value = -1.0f;
    module.Evaluate(particles, &value, 0, 1);
    // A position of exactly 1 would lie just past the last cell, so it wraps to 0.
    EXPECT_EQ(value, 0.0f);

    module.tilesX = 100000;
    module.tilesY = 100000;
    module.animationType = kUVAnimationSingleRow;
    module.rowIndex = 99999;
    module.randomRow = false;
    // 100000 * 100000 does not fit in 32 bits, so the count must be made in a wider type.
    EXPECT_EQ(module.GetFrameCount(), 10000000000);
    module.frameOverTime.scalar = 0.5f;
    module.Evaluate(particles, &value, 0, 1);
    // Half of the last row is (99999 + 0.5) / 100000 = 0.999995, close to the upper limit but
    // still inside it.
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}
