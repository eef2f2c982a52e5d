#pragma once

// Ordering of particles before they are drawn, by view depth or by age.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ParticleArrays;

// The storage behind ParticleRenderArrays for count particles; the sheet array exists once a drawn
// system with a sheet module has asked for it.
struct ParticleRenderAttributes
{
    explicit ParticleRenderAttributes(size_t particleCount) : color(particleCount), size(particleCount), count(particleCount) {}

    std::vector<ColorRGBA32> color;
    std::vector<float> size;
    std::vector<float> sheet;
    size_t count;
};

// Per-particle values evaluated for one draw: colour and size always, the sheet position when a sheet
// module is on in one of the drawn systems (else null).
struct ParticleRenderArrays
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    float* sheet = nullptr;

    ParticleRenderArrays() = default;
    explicit ParticleRenderArrays(ParticleRenderAttributes& attributes)
        : color(attributes.color.data()), size(attributes.size.data()),
          sheet(attributes.sheet.empty() ? nullptr : attributes.sheet.data())
    {
    }
};

// The key a particle sorts by: the value times 40000 as an int, saturated at the int range (depths and
// ages above about 53687 would overflow); NaN sorts as 0.
int32_t ParticleSortKey(float value);

// Orders particles ascending by key for sortMode 1 (view depth along the third row of the rotation
// part of particleToView, so the farthest is drawn first), 2 (age: youngest first) or 3 (oldest first);
// 0 leaves them. Colour, size and sheet arrays that are not null move with their particles.
void SortParticles(ParticleArrays& particles, int sortMode, const Matrix4x4f& particleToView,
                   const ParticleRenderArrays& attributes);
