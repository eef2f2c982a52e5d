/*
 * Keeps the attribute arrays of a particle system in step. ForEachArrayInUse visits the fixed
 * arrays and those optional ones whose flag or count is set, so that resizing, killing, swapping
 * and attaching treat a particle's data as one record. AppendFrom and GetBufferSize list the
 * arrays by hand and must be changed together with it when an attribute is added.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <type_traits>
#include <utility>

// The visiting order is also the memory layout AttachToBuffer produces. Optional arrays not in use
// are skipped, so their length may differ from the particle count.
template<class Function>
void ParticleArrays::ForEachArrayInUse(Function&& function)
{
    function(position);
    function(velocity);
    function(stepVelocity);
    function(rotation);
    if (hasRotationSpeed)
        function(rotationSpeed);
    function(size);
    function(color);
    function(seed);
    function(remainingLifetime);
    function(startLifetime);
    if (hasRotationAxis)
        function(rotationAxis);
    for (int i = 0; i < birthAccumulatorCount; ++i)
        function(birthAccumulator[i]);
}

void ParticleArrays::SetParticleCount(size_t count)
{
    ForEachArrayInUse([count](auto& array) { array.ResizeUninitialized(count); });
}

// Needs a count of at least 1, as count - 1 would wrap round at 0. The slot then holds a different
// particle, which a caller looping upwards has not yet processed, unless index was the last one.
void ParticleArrays::KillParticle(size_t index, size_t& count)
{
    const size_t last = count - 1;
    ForEachArrayInUse([index, last](auto& array) { array[index] = array[last]; });
    count = last;
}

void ParticleArrays::SwapParticles(size_t i, size_t j)
{
    ForEachArrayInUse([i, j](auto& array) { std::swap(array[i], array[j]); });
}

void ParticleArrays::EnableRotationAxis()
{
    hasRotationAxis = true;
    const size_t count = position.Size();
    rotationAxis.ResizeUninitialized(count);
    std::fill(rotationAxis.begin(), rotationAxis.end(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleArrays::EnableRotationSpeed()
{
    hasRotationSpeed = true;
    const size_t count = position.Size();
    rotationSpeed.ResizeUninitialized(count);
    std::fill(rotationSpeed.begin(), rotationSpeed.end(), 0.0f);
}

// Arrays already in use keep their values: going from 1 to 2 zeroes birthAccumulator[1] alone. A
// lower count merely takes the upper ones out of use.
void ParticleArrays::AddBirthAccumulators(int count)
{
    count = std::clamp(count, 0, static_cast<int>(kMaxBirthAccumulators));
    for (int i = birthAccumulatorCount; i < count; ++i)
    {
        birthAccumulator[i].ResizeUninitialized(position.Size());
        std::fill(birthAccumulator[i].begin(), birthAccumulator[i].end(), 0.0f);
    }
    birthAccumulatorCount = count;
}

void ParticleArrays::AppendFrom(const ParticleArrays& source, size_t firstIndex, bool copyAxes, bool copyAccumulators)
{
    const size_t n = source.GetParticleCount();
    // Copies nothing when the range does not fit the target or the source array is too short; the
    // storage is not grown here.
    auto copy = [&](auto& to, const auto& from) {
        if (n != 0 && firstIndex + n <= to.Size() && from.Size() >= n)
            std::copy(from.begin(), from.begin() + n, to.begin() + firstIndex);
    };
    // Optional arrays this storage has but the source does not give get the values their Enable step
    // gives, never what the memory held.
    auto copyOrFill = [&](auto& to, const auto& from, bool copied, auto fresh) {
        if (copied && from.Size() >= n)
            copy(to, from);
        else if (n != 0 && firstIndex + n <= to.Size())
            std::fill(to.begin() + firstIndex, to.begin() + firstIndex + n, fresh);
    };
    copy(position, source.position);
    copy(velocity, source.velocity);
    copy(stepVelocity, source.stepVelocity);
    copy(rotation, source.rotation);
    if (hasRotationSpeed)
        copyOrFill(rotationSpeed, source.rotationSpeed, source.hasRotationSpeed, 0.0f);
    copy(size, source.size);
    copy(color, source.color);
    copy(seed, source.seed);
    copy(remainingLifetime, source.remainingLifetime);
    copy(startLifetime, source.startLifetime);
    if (hasRotationAxis)
        copyOrFill(rotationAxis, source.rotationAxis, copyAxes && source.hasRotationAxis, Vector3f(0.0f, 1.0f, 0.0f));
    for (int i = 0; i < birthAccumulatorCount; ++i)
        copyOrFill(birthAccumulator[i], source.birthAccumulator[i],
                   copyAccumulators && i < source.birthAccumulatorCount, 0.0f);
}

// With 12-byte vectors and 4-byte colours the fixed arrays take 60 bytes per particle; a rotation
// axis makes it 72, so 10 particles then need 720.
size_t ParticleArrays::GetBufferSize(size_t count) const
{
    size_t perParticle = 3 * sizeof(Vector3f) + sizeof(float) + sizeof(float) + sizeof(ColorRGBA32) + sizeof(uint32_t) + 2 * sizeof(float);
    if (hasRotationSpeed)
        perParticle += sizeof(float);
    if (hasRotationAxis)
        perParticle += sizeof(Vector3f);
    perParticle += birthAccumulatorCount * sizeof(float);
    return perParticle * count;
}

// Regions follow one another without padding: for 10 particles, with 12-byte vectors, velocity
// starts at byte 120, stepVelocity at 240 and rotation at 360. The optional arrays must be
// switched on or off beforehand, since they decide the layout and the size GetBufferSize gives.
void ParticleArrays::AttachToBuffer(void* buffer, size_t count)
{
    uint8_t* cursor = static_cast<uint8_t*>(buffer);
    ForEachArrayInUse([&cursor, count](auto& array) {
        using Element = std::remove_reference_t<decltype(array[0])>;
        Element* first = reinterpret_cast<Element*>(cursor);
        array.AssignExternal(first, first + count);
        cursor += count * sizeof(Element);
    });
}
