/*
 * Exercises a particle storage that keeps each attribute in an array of its own, so one particle
 * is the same slot in every array. The helpers write a particle's index into its attributes and
 * later check that a slot still holds one whole particle. Removal, swapping, shrinking, appending
 * and switching optional arrays on must keep the arrays in step. The last test places the arrays
 * in a buffer supplied by the caller.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// A storage of n particles whose attributes all carry the particle's index.
void Fill(ParticleArrays& particles, size_t n)
{
    // The count comes first, since it gives the arrays the slots written below.
    particles.SetParticleCount(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float f = static_cast<float>(i);
        particles.position[i] = Vector3f(f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, f, 0.0f);
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, f);
        particles.rotation[i] = f;
        particles.size[i] = f;
        particles.color[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
        particles.seed[i] = static_cast<uint32_t>(i);
        particles.remainingLifetime[i] = f;
        particles.startLifetime[i] = f;
        // Optional arrays that are not in use have size 0, so writing to them would go out of
        // bounds.
        if (particles.hasRotationSpeed)
            particles.rotationSpeed[i] = f;
        if (particles.hasRotationAxis)
            particles.rotationAxis[i] = Vector3f(f, f, f);
        for (int a = 0; a < particles.birthAccumulatorCount; ++a)
            particles.birthAccumulator[a][i] = f;
    }
}

// The seed serves as the particle's identity and is not altered by moves. An attribute left behind
// when a particle changes slots shows up as a different number.
void ExpectParticle(const ParticleArrays& particles, size_t slot, uint32_t id)
{
    const float f = static_cast<float>(id);
    EXPECT_EQ(particles.seed[slot], id);
    EXPECT_EQ(particles.position[slot].x, f);
    EXPECT_EQ(particles.velocity[slot].y, f);
    EXPECT_EQ(particles.stepVelocity[slot].z, f);
    EXPECT_EQ(particles.rotation[slot], f);
    EXPECT_EQ(particles.size[slot], f);
    EXPECT_EQ(particles.color[slot].r, uint8_t(id));
    EXPECT_EQ(particles.remainingLifetime[slot], f);
    EXPECT_EQ(particles.startLifetime[slot], f);
    if (particles.hasRotationSpeed)
        EXPECT_EQ(particles.rotationSpeed[slot], f);
    if (particles.hasRotationAxis)
        EXPECT_EQ(particles.rotationAxis[slot].y, f);
    for (int a = 0; a < particles.birthAccumulatorCount; ++a)
        EXPECT_EQ(particles.birthAccumulator[a][slot], f);
}
}

TEST(ParticleArraysTest, KillingDuringAPassKeepsTheSurvivorsPacked)
{
    ParticleArrays particles;
    particles.EnableRotationSpeed();
    particles.EnableRotationAxis();
    particles.AddBirthAccumulators(2);
    Fill(particles, 6);
    // Kill the even ones the way the ageing pass does.
    size_t count = particles.GetParticleCount();
    // The index stays put after a kill because the slot then holds another particle that has not
    // been looked at. Advancing would skip it. The kill also lowers count, which ends the loop.
    for (size_t i = 0; i < count;)
    {
        if (particles.seed[i] % 2 == 0)
            particles.KillParticle(i, count);
        else
            ++i;
    }
    // Kills change only the local count; the arrays are cut to the survivors in one step here.
    particles.SetParticleCount(count);
    ASSERT_EQ(particles.GetParticleCount(), 3u);
    ASSERT_EQ(particles.rotationAxis.Size(), 3u);
    ASSERT_EQ(particles.birthAccumulator[1].Size(), 3u);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i)
    {
        ExpectParticle(particles, i, particles.seed[i]);
        ids.push_back(particles.seed[i]);
    }
    // Sorted because a kill may reorder the particles. Filling gaps from the end, the ids 0 to 5
    // would end as 5, 1, 3.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 5}));

    size_t one = 1;
    ParticleArrays single;
    Fill(single, 1);
    // The only particle is also the last one, so there is no other to move into its slot.
    single.KillParticle(0, one);
    single.SetParticleCount(one);
    EXPECT_EQ(single.GetParticleCount(), 0u);
}

TEST(ParticleArraysTest, SwapAndShrinkKeepParticlesWhole)
{
    ParticleArrays particles;
    particles.EnableRotationSpeed();
    Fill(particles, 4);
    particles.SwapParticles(0, 3);
    ExpectParticle(particles, 0, 3);
    ExpectParticle(particles, 3, 0);
    // Shrinking drops the highest slots: particles 2 and 0 go, and slot 0 keeps particle 3 from
    // the swap.
    particles.SetParticleCount(2);
    ExpectParticle(particles, 0, 3);
    ExpectParticle(particles, 1, 1);
    EXPECT_EQ(particles.rotationSpeed.Size(), 2u);
    EXPECT_EQ(particles.rotationAxis.Size(), 0u); // not in use
}

TEST(ParticleArraysTest, OptionalArraysFillWhenEnabled)
{
    ParticleArrays particles;
    Fill(particles, 3);
    particles.EnableRotationAxis();
    particles.rotationAxis[1] = Vector3f(5.0f, 5.0f, 5.0f);
    // Enabling again refills the array, so the 5s written above are lost. Do it before axes are
    // set.
    particles.EnableRotationAxis();
    for (const Vector3f& axis : particles.rotationAxis)
        EXPECT_EQ(axis, Vector3f(0.0f, 1.0f, 0.0f));

    particles.AddBirthAccumulators(2);
    particles.birthAccumulator[1][0] = 7.0f;
    // The argument is the wanted number of accumulators, not an increment: 2 followed by 1 leaves
    // 1.
    particles.AddBirthAccumulators(1);
    EXPECT_EQ(particles.birthAccumulatorCount, 1);
    particles.SetParticleCount(4);
    EXPECT_EQ(particles.birthAccumulator[0].Size(), 4u);
    // The accumulator that comes back has the current count of 4 and starts from zero; the 7 from
    // its earlier use must not return.
    particles.AddBirthAccumulators(2);
    ASSERT_EQ(particles.birthAccumulator[1].Size(), 4u);
    for (float value : particles.birthAccumulator[1])
        EXPECT_EQ(value, 0.0f);
    // Requests above 2 are capped.
    particles.AddBirthAccumulators(5);
    EXPECT_EQ(particles.birthAccumulatorCount, 2);
}

TEST(ParticleArraysTest, AppendFromCopiesBehindTheExistingParticles)
{
    ParticleArrays target, source;
    target.EnableRotationAxis();
    source.EnableRotationAxis();
    Fill(target, 2);
    Fill(source, 3);
    // AppendFrom does not grow the target, so room for 2 + 3 particles is made first. Its second
    // argument is the slot where the copies begin.
    target.SetParticleCount(5);
    target.AppendFrom(source, 2, true, false);
    ExpectParticle(target, 1, 1);
    for (uint32_t i = 0; i < 3; ++i)
        ExpectParticle(target, 2 + i, i);
}

TEST(ParticleArraysTest, AppendFromGivesFreshValuesToArraysTheSourceLacks)
{
    // The target has every optional array, the source none of them: the appended particles get the
    // values a fresh array would hold, not what the memory held.
    ParticleArrays target, source;
    target.EnableRotationAxis();
    target.EnableRotationSpeed();
    target.AddBirthAccumulators(2);
    Fill(target, 4);
    Fill(source, 2);
    // Shrinking and growing again leaves slots 2 and 3 with the numbers Fill wrote there, so an
    // append that forgets an array would be noticed.
    target.SetParticleCount(2);
    target.SetParticleCount(4);
    target.AppendFrom(source, 2, true, true);
    for (size_t i = 2; i < 4; ++i)
    {
        EXPECT_EQ(target.position[i], source.position[i - 2]);
        EXPECT_EQ(target.rotationAxis[i], Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(target.rotationSpeed[i], 0.0f);
        EXPECT_EQ(target.birthAccumulator[0][i], 0.0f);
        EXPECT_EQ(target.birthAccumulator[1][i], 0.0f);
    }
}

TEST(ParticleArraysTest, AttachedBufferIsViewedInPlace)
{
    ParticleArrays particles;
    particles.EnableRotationSpeed();
    particles.EnableRotationAxis();
    particles.AddBirthAccumulators(2);
    EXPECT_EQ(particles.GetBufferSize(1), ParticleArrays::kMaxBytesPerParticle);
    // Four vectors of 12 bytes, seven 4-byte values and two 4-byte accumulators: 48 + 28 + 8 = 84.
    // The optional arrays are enabled beforehand because the size depends on them.
    EXPECT_EQ(ParticleArrays::kMaxBytesPerParticle, 84u);
    std::vector<uint8_t> buffer(particles.GetBufferSize(4));
    particles.AttachToBuffer(buffer.data(), 4);
    EXPECT_EQ(particles.GetParticleCount(), 4u);
    // The arrays only view the buffer, which has to stay alive as long as they are used.
    EXPECT_FALSE(particles.position.OwnsData());
    EXPECT_EQ(static_cast<void*>(particles.position.Data()), static_cast<void*>(buffer.data()));
    // Four floats take 16 bytes, so the last accumulator ends exactly where the buffer does:
    // nothing overruns and nothing is left over.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(particles.birthAccumulator[1].Data()) + 16, buffer.data() + buffer.size());
    // Three particles fit in the room for four, so the arrays stay in the buffer.
    Fill(particles, 3);
    EXPECT_EQ(static_cast<void*>(particles.position.Data()), static_cast<void*>(buffer.data())); // no allocation
    ExpectParticle(particles, 2, 2);
}
