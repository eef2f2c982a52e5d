// Network view states: packing 1 000 transforms in delta mode (every position moved, rotation and scale as
// last sent) against a plain loop writing the same values into a bit stream. The packer's cost is its
// change bit, the previous-state read and the new-state cache per value; the target is at most 1.5x.
#include <benchmark/benchmark.h>

#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/NetworkStatePacker.h"

#include <vector>

namespace
{
constexpr int kViews = 1000;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

std::vector<TransformState> MakeStates()
{
    std::vector<TransformState> states(kViews);
    for (int i = 0; i < kViews; ++i)
        states[i] = {Vector3f(float(i), 1.0f, -float(i)), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(1.0f, 1.0f, 1.0f)};
    return states;
}

void PlainStreamBaseline(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    net::BitStream stream;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 0.5f;
        for (TransformState& view : states)
        {
            view.position.x += step;
            stream.Reset();
            const float values[10] = {view.position.x, view.position.y, view.position.z, view.rotation.x, view.rotation.y,
                                      view.rotation.z, view.rotation.w, view.scale.x,    view.scale.y,    view.scale.z};
            for (float value : values)
                stream.WriteFloat(value);
            benchmark::DoNotOptimize(stream.Data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(PlainStreamBaseline);

void DeltaTransformPacking(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates();
    std::vector<std::vector<uint8_t>> lastSent(kViews);
    net::BitStream stream;
    std::vector<uint8_t> next;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 0.5f;
        for (int i = 0; i < kViews; ++i)
        {
            TransformState& view = states[i];
            view.position.x += step;
            stream.Reset();
            next.clear();
            next.reserve(lastSent[i].size());
            NetworkStatePacker packer(stream, &next, lastSent[i].data(), lastSent[i].size(), false);
            packer.Serialize(view.position, 1e-5f);
            packer.Serialize(view.rotation, 1e-4f);
            packer.Serialize(view.scale, 1e-5f);
            benchmark::DoNotOptimize(packer.HasChanged());
            lastSent[i].swap(next);
        }
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(DeltaTransformPacking);
}
