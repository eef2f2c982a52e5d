// A particle system read from its stored bytes, as it is read from a bundle: its settings and sixteen
// modules checked, then simulated for a few frames and written back. Malformed input must end in
// corrected values and a system that is safe to run, never a fault. The particle cap is the file's
// choice; the fuzzer holds it small so that a huge cap with a huge rate does not exhaust memory.

#include "Runtime/Particles/ParticleSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleSystem system(kMemBaseObject);
    fuzz::ReadObject(system, data, size);
    system.initialModule.maxNumParticles = std::min(system.initialModule.maxNumParticles, 4096);
    system.initialModule.ResetSeed(system.GetSettings());
    system.shapeModule.ResetSeed(system.GetSettings());
    system.GetState().playing = true;
    system.GetState().gravity = Vector3f(0.0f, -9.81f * system.initialModule.gravityModifier, 0.0f);
    system.GetParticles().EnableRotationSpeed();
    for (float dt : {0.02f, 0.1f, 0.25f})
        system.Update(system.GetParticles(), false, false, 0, dt);
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(system, written);
    return 0;
}
