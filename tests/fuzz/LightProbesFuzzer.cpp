// A light probe set read from its stored bytes as a level holds it, checked on load, then asked for the
// probe blend at points around and far from its probes, from every start cell. A corrupt set must be
// refused with an error report and leave an empty set; no lookup may read outside the arrays.

#include "Runtime/Camera/Lights/LightProbes.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightProbes probes(kMemBaseObject);
    fuzz::ReadObject(probes, data, size);
    probes.PostLoad(3);

    // Points from a generator seeded by the input, plus every probe position.
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(size);
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 20);
    };
    float out[LightProbes::kCoefficientCount];
    float weights[4];
    const int cells = probes.GetCellCount();
    for (int i = 0; i < 16; ++i)
    {
        const Vector3f point(next(), next(), next());
        int cell = i % (cells + 2) - 1;
        probes.GetInterpolatedLightProbe(point, nullptr, out, cell, weights);
    }
    for (const Vector3f& position : probes.GetPositions())
    {
        int cell = -1;
        probes.GetInterpolatedLightProbe(position, nullptr, out, cell, weights);
    }
    return 0;
}
