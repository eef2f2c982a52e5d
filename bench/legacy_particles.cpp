// Legacy particles: one emitter's array at the 16 250 cap. The animator's frame (ageing, colour keys,
// damping, force, random force, axis rotation, growth, bounds) and the renderer's camera-facing quads are
// each compared with a plain loop doing the same work over the same array, the quads into the same
// buffer, in the same run (target: at most 1.5x the plain loop). The sorted mode's back-to-front sort is
// reported on a shuffled and on a nearly sorted array.
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr size_t kCount = kMaxLegacyParticles;
constexpr float kFrame = 1.0f / 60.0f;

// Particles in a 20-unit box in front of the camera, alive far longer than the run.
LegacyParticleArray MakeParticles()
{
    // The fixed seed gives every benchmark here the same starting particles, so the engine code
    // and the plain loops are compared on equal data.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    LegacyParticleArray particles(kCount);
    for (Particle& p : particles)
    {
        // Depth runs from -30 to -10. The view matrix is the identity and the camera looks down
        // negative z, so every particle starts in front of it.
        p.position = Vector3f(unit(engine) * 10.0f, unit(engine) * 10.0f, -20.0f + unit(engine) * 10.0f);
        p.velocity = Vector3f(unit(engine), unit(engine), unit(engine));
        p.size = 0.5f + 0.25f * unit(engine);
        p.rotation = 0.0f;
        p.angularVelocity = unit(engine);
        p.startEnergy = 1e6f;
        // Energy starts between a tenth and nine tenths of startEnergy. Four times that ratio runs
        // from 0.4 to 3.6, so the particles are spread over all four colour segments.
        p.energy = 1e6f * (0.5f + 0.4f * unit(engine));
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    return particles;
}

// These settings are repeated as constants in BM_PlainAnimatorBaseline: damping 0.9, growth 1 +
// 0.01, and the same forces and axis. A change here must be made there as well, or the ratio
// compares different work.
struct AnimatorSetup
{
    ParticleAnimator animator{kMemBaseObject};
    EmitterFrameState state;
    LegacyParticleArray particles = MakeParticles();

    AnimatorSetup()
    {
        animator.SetDamping(0.9f);
        animator.SetForce(Vector3f(0, -9.81f, 0));
        animator.SetRandomForce(Vector3f(1, 1, 1));
        animator.SetSizeGrow(0.01f);
        animator.SetWorldRotationAxis(Vector3f(0, 0.5f, 0));
        state.useWorldSpace = true;
    }
};

void BM_LegacyAnimatorFrame(benchmark::State& state)
{
    AnimatorSetup setup;
    for (auto _ : state)
    {
        // The bounds are cleared for each frame, as the plain loop does with its low and high
        // corners. Without this they would gather the extent of all earlier frames.
        setup.state.ResetBounds();
        setup.animator.UpdateParticles(setup.particles, setup.state, kFrame);
        benchmark::DoNotOptimize(setup.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(setup.particles.size()));
}
BENCHMARK(BM_LegacyAnimatorFrame)->Unit(benchmark::kMicrosecond);

// The same frame written out plainly over the same records.
void BM_PlainAnimatorBaseline(benchmark::State& state)
{
    LegacyParticleArray particles = MakeParticles();
    // Five keys bound four segments, so the colour step below reads keys j and j + 1 with j from 0
    // to 3.
    const uint32_t keys[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    ParticleRandom random(2);
    // Damping and growth are given per second, and the power turns them into factors per frame:
    // sixty frames multiply back to 0.9 and 1.01. The frame time is constant, so this is done
    // once, outside the timed loop.
    const float damping = std::pow(0.9f, kFrame), growth = std::pow(1.01f, kFrame);
    const Vector3f force = Vector3f(0, -9.81f, 0) * kFrame, randomForce = Vector3f(1, 1, 1) * kFrame;
    const Vector3f axis = Vector3f(0, 0.5f, 0) * kFrame;
    for (auto _ : state)
    {
        // The corners start inside out, so the first live particle sets both of them.
        Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        // The index advances only at the end of the body. When a particle dies the last one takes
        // its slot, and the same index must be visited again.
        for (size_t i = 0; i < particles.size();)
        {
            Particle& p = particles[i];
            p.energy -= kFrame;
            if (p.energy <= 0.0f)
            {
                // Filling the gap from the back removes a particle in constant time but does not
                // keep the order. If the dead particle is itself the last, it is copied onto
                // itself and then dropped.
                p = particles.back();
                particles.pop_back();
                continue;
            }
            // The cap just under 4 keeps j + 1 inside the key array even at full energy. A ratio
            // of 0.65 gives x = 2.6, so j = 2 and the weight is 0.6 * 255 + 0.5, cut to 153.
            const float x = std::min(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const int j = static_cast<int>(x);
            const uint32_t w = static_cast<uint32_t>((x - static_cast<float>(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32::FromUInt32(LerpPackedColor(keys[j], keys[j + 1], w));
            Vector3f v = p.velocity * damping + force;
            // The expression turns a draw of 0 into +1 and a draw of 1 into -1, so the push can go
            // either way. Each axis takes its own draw.
            v.x += randomForce.x * (1.0f - 2.0f * random.NextFloat());
            v.y += randomForce.y * (1.0f - 2.0f * random.NextFloat());
            v.z += randomForce.z * (1.0f - 2.0f * random.NextFloat());
            // A first-order turn about the axis, good for small angles only. It acts on the
            // velocity after damping and forces, so moving it up would change the result.
            v = v + Cross(axis, v);
            p.velocity = v;
            // The position moves with the velocity just computed, not with the one the frame began
            // with.
            p.position = p.position + v * kFrame;
            p.size *= growth;
            low = Min(low, p.position);
            high = Max(high, p.position);
            p.rotation += p.angularVelocity * kFrame;
            ++i;
        }
        benchmark::DoNotOptimize(particles.data());
        // The corners are used nowhere else, so without these two calls the compiler could drop
        // the bounds work from the baseline.
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(particles.size()));
}
BENCHMARK(BM_PlainAnimatorBaseline)->Unit(benchmark::kMicrosecond);

// BM_PlainQuadsBaseline repeats both values in its cap and farClip constants, so they have to
// change together.
LegacyParticleCamera BenchCamera()
{
    LegacyParticleCamera camera;
    camera.farPlaneWorldWidth = 100.0f;
    camera.farClip = 100.0f;
    return camera;
}

void BM_LegacyRendererQuads(benchmark::State& state)
{
    ParticleRenderer renderer(kMemBaseObject);
    LegacyParticleArray particles = MakeParticles();
    // Each particle takes four vertices. The buffer is allocated once and overwritten from its
    // start every frame, so no allocation is timed.
    std::vector<LegacyParticleVertex> chunk(4 * kCount);
    Matrix4x4f view;
    view.SetIdentity();
    const LegacyParticleCamera camera = BenchCamera();
    for (auto _ : state)
    {
        renderer.BuildQuads(particles, view, camera, chunk.data());
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_LegacyRendererQuads)->Unit(benchmark::kMicrosecond);

// The same quads written out plainly: view position, capped half size, four corners, colour and texture
// coordinates.
void BM_PlainQuadsBaseline(benchmark::State& state)
{
    LegacyParticleArray particles = MakeParticles();
    std::vector<LegacyParticleVertex> chunk(4 * kCount);
    Matrix4x4f view;
    view.SetIdentity();
    // The largest quad allowed at the far plane is 25 units, and the limit shrinks in proportion
    // to depth.
    const float cap = 100.0f * 0.25f, farClip = 100.0f;
    // The order follows the corners below: top left, top right, bottom right, bottom left.
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (auto _ : state)
    {
        LegacyParticleVertex* out = chunk.data();
        for (const Particle& p : particles)
        {
            const Vector3f c = view.MultiplyPoint3(p.position);
            // Depth is negative in front of the camera, hence the minus sign. At z = -10 the limit
            // is 25 * 10 / 100 = 2.5, well above the largest size of 0.75, so these particles pay
            // for the test but are not shrunk.
            const float h = std::min(-cap * c.z / farClip, p.size) * 0.5f;
            const float corners[4][2] = {{c.x - h, c.y + h}, {c.x + h, c.y + h}, {c.x + h, c.y - h}, {c.x - h, c.y - h}};
            for (int k = 0; k < 4; ++k)
            {
                out[k].position = Vector3f(corners[k][0], corners[k][1], c.z);
                out[k].normal = Vector3f(0, 0, 1);
                out[k].color = p.color;
                out[k].u = uvs[k][0];
                out[k].v = uvs[k][1];
            }
            out += 4;
        }
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_PlainQuadsBaseline)->Unit(benchmark::kMicrosecond);

// The sorted mode's quads: the particles shuffled anew before every frame, or nearly sorted (sorted, then
// 1% of them moved to random places).
void BM_LegacySortedQuads(benchmark::State& state)
{
    const bool nearlySorted = state.range(0) != 0;
    ParticleRenderer renderer(kMemBaseObject);
    renderer.SetStretchMode(kParticleSortedCameraFacing);
    // Kept unchanged so that each shuffle starts from the same array and not from what the
    // previous frame left behind.
    const LegacyParticleArray original = MakeParticles();
    LegacyParticleArray sorted = original;
    // Ascending z puts the most negative, and so the farthest, particle first, which is the
    // back-to-front order the sorted mode needs.
    std::sort(sorted.begin(), sorted.end(), [](const Particle& a, const Particle& b) { return a.position.z < b.position.z; });
    LegacyParticleArray particles;
    std::vector<LegacyParticleVertex> chunk(4 * kCount);
    Matrix4x4f view;
    view.SetIdentity();
    const LegacyParticleCamera camera = BenchCamera();
    std::mt19937 engine(11);
    for (auto _ : state)
    {
        // Copying and disturbing the array happens with the clock stopped, so only BuildQuads is
        // measured.
        state.PauseTiming();
        particles = nearlySorted ? sorted : original;
        // At 16 250 particles this makes 162 random swaps. The engine is not reseeded between
        // frames, so the disorder differs each time.
        if (nearlySorted)
            for (size_t k = 0; k < kCount / 100; ++k)
                std::swap(particles[engine() % kCount], particles[engine() % kCount]);
        else
            std::shuffle(particles.begin(), particles.end(), engine);
        state.ResumeTiming();
        renderer.BuildQuads(particles, view, camera, chunk.data());
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_LegacySortedQuads)->ArgName("nearlySorted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
