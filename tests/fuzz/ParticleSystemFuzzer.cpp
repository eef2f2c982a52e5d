// A particle system and its renderer read from their stored bytes, as they are read from a bundle: the
// system's settings and sixteen modules and the renderer's values checked, the system simulated for a
// few frames, its particles sorted and turned into quads as the renderer's values ask, and both written
// back. Malformed input must end in
// corrected values and a system that is safe to run, never a fault. The particle cap is the file's
// choice; the fuzzer holds it small so that a huge cap with a huge rate does not exhaust memory.
// The frame's captured inputs that a system takes from its scene (collision planes, wind zones, a
// world to raycast) are made up here, so that the collision and wind modules run over the read values.

#include "Runtime/Particles/ParticleSorting.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleVertices.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParticleSystemFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// A floor at y = 0 that every segment crossing it hits.
class FuzzFloor : public IRaycast
{
public:
    int BatchRaycast(const RaycastEntry* entries, int count, BatchRaycastResult* results, uint32_t, bool) override
    {
        int found = 0;
        for (int k = 0; k < count; ++k)
        {
            const Vector3f& a = entries[k].start;
            const Vector3f& b = entries[k].end;
            if (!(a.y >= 0.0f && b.y < 0.0f))
                continue;
            BatchRaycastResult& result = results[found++];
            result.entryIndex = entries[k].userValue;
            result.hit.point = a + (b - a) * (a.y / (a.y - b.y));
            result.hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            result.hit.colliderInstanceID = 7;
            result.hit.bodyInstanceID = 7;
        }
        return found;
    }
};

FuzzFloor s_Floor;

void AddSceneInputs(ParticleSystemRuntimeState& state)
{
    state.collisionPlanes.Clear();
    state.collisionPlanes.PushBack(CollisionPlane{Vector3f(0.0f, 1.0f, 0.0f), 0.0f});
    state.collisionPlanes.PushBack(CollisionPlane{Vector3f(-1.0f, 0.0f, 0.0f), 3.0f});
    state.windZoneSamples.Clear();
    state.windZoneSamples.PushBack(WindZoneSample{Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f), 0, 0.0f, 1.5f});
    state.windZoneSamples.PushBack(WindZoneSample{Vector3f(1.0f, 2.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 1, 4.0f, -2.0f});
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    SetRaycastInterface(&s_Floor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::ParticleSystemInput input = fuzz::SplitParticleSystemInput(data, size);
    ParticleSystem system(kMemBaseObject);
    fuzz::ReadObject(system, input.system, input.systemSize);
    ParticleSystemRenderer renderer(kMemBaseObject);
    if (input.rendererSize > 0)
        fuzz::ReadObject(renderer, input.renderer, input.rendererSize);
    system.initialModule.maxNumParticles = std::min(system.initialModule.maxNumParticles, 4096);
    system.initialModule.ResetSeed(system.GetSettings());
    system.shapeModule.ResetSeed(system.GetSettings());
    system.GetState().playing = true;
    system.GetState().gravity = Vector3f(0.0f, -9.81f * system.initialModule.gravityModifier, 0.0f);
    system.GetParticles().EnableRotationSpeed();
    for (float dt : {0.02f, 0.1f, 0.25f})
    {
        AddSceneInputs(system.GetState());
        system.Update(system.GetParticles(), false, false, 64, dt);
    }
    ParticleArrays& particles = system.GetParticles();
    const size_t count = particles.GetParticleCount();
    std::vector<float> sizes(particles.size.begin(), particles.size.end());
    system.sizeModule.Evaluate(particles, sizes.data(), 0, count);
    system.sizeBySpeedModule.Evaluate(particles, sizes.data(), 0, count);
    system.velocityModule.UpdateProcedural(system.GetSettings(), system.GetState(), particles);
    system.forceModule.UpdateProcedural(system.GetSettings(), system.GetState(), particles);
    system.rotationModule.UpdateProcedural(particles);
    Vector3f lo, hi;
    system.velocityModule.GetBounds(lo, hi, system.GetState().localToWorld, 5.0f);
    system.forceModule.GetBounds(lo, hi, system.GetState().localToWorld, 5.0f);
    particles.collisionEvents.SwapBuffers();
    // The render values and the quads of every mode from what the read settings left.
    std::vector<float> sheet(count);
    system.uvModule.Evaluate(particles, sheet.data(), 0, count);
    std::vector<ColorRGBA32> colors(particles.color.begin(), particles.color.end());
    std::vector<ParticleQuadVertex> quads(count * 4);
    Matrix4x4f view;
    view.SetIdentity();
    ParticleRenderArrays attributes;
    attributes.color = colors.data();
    attributes.size = sizes.data();
    attributes.sheet = sheet.data();
    SortParticles(particles, renderer.sortMode, system.GetState().localToWorld, attributes);
    for (int mode = kParticleRenderBillboard; mode <= kParticleRenderVertical; ++mode)
    {
        const ParticleQuadParameters parameters = ParticleQuadParameters::Prepare(
            mode, view, system.GetState().localToWorld, renderer.normalDirection, system.uvModule.tilesX, system.uvModule.tilesY);
        WriteParticleQuads(parameters, particles, colors.data(), sizes.data(), sheet.data(), 0, count, quads.data());
    }
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(system, written);
    fuzz::WriteObject(renderer, written);
    return 0;
}
