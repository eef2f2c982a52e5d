/*
 * Turns each particle's age into a position on the texture sheet, running over the whole sheet or
 * along one row. The curve value times cycles is wrapped to its fraction, which then spans the
 * sheet or is squeezed into the chosen row's share. It divides by the cell count, so both tile
 * counts must be at least 1, as CheckConsistency ensures.
 */
#include "Runtime/Particles/UVModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleOperations.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cmath>

void UVModule::Evaluate(const ParticleArrays& particles, float* values, size_t first, size_t end)
{
    const float c = cycles;
    const uint32_t* seeds = particles.seed.Data();
    // One row's share of the sheet; the cell count in floating point, never as an int product.
    const float h = (1.0f / static_cast<float>(GetFrameCount())) * static_cast<float>(tilesX);
    // With 4 rows h is 0.25, so row 2 starts at 0.5 and ends at 0.75.
    const float fixedStart = h * std::floor(static_cast<float>(tilesY) * (h * static_cast<float>(rowIndex)));
    for (size_t i = first; i < end; ++i)
    {
        const float t = NormalizedParticleAge(particles.startLifetime[i], particles.remainingLifetime[i]);
        const float r = ParticleRandomFactor(seeds[i], kFrameSeedOffset);
        const float fc = frameOverTime.Evaluate(t, r) * c;
        const float u = fc - std::floor(fc);
        if (animationType != kUVAnimationSingleRow)
        {
            values[i] = u;
            continue;
        }
        if (!randomRow)
        {
            values[i] = (h + fixedStart) * u + fixedStart * (1.0f - u);
            continue;
        }
        const float q = ParticleRandomFactor(seeds[i], kRowSeedOffset);
        // Scales the random factor to a whole row: 4 rows and q 0.6 give floor(2.4) = 2, a start
        // of 0.5.
        const float start = h * std::floor(static_cast<float>(tilesY) * q);
        values[i] = (1.0f - u) * start + u * (h + start);
    }
}
