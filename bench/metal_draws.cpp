// The per-draw set-up of the Metal device: 1 000 draws of a small triangle with a new world matrix per
// draw, each a chunk of the device's dynamic buffer, with the stand-in recording only (no GPU work), against
// the same draws through the OpenGL ES 3.0 device on a headless context. Target: the Metal device's CPU
// time is at most 1.5x the ES 3.0 device's.
#include <benchmark/benchmark.h>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <GLES3/gl3.h>
#include <cstring>
#include <memory>

namespace
{
constexpr int kMetalBenchDraws = 1000;

struct MetalBenchVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
const MetalBenchVertex kMetalBenchTriangle[3] = {
    {-0.1f, -0.1f, 0, 255, 0, 0, 255}, {0.1f, -0.1f, 0, 255, 0, 0, 255}, {0, 0.1f, 0, 255, 0, 0, 255}};

Matrix4x4f MetalBenchWorld(int draw)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(float(draw % 17) * 0.1f - 0.8f, float(draw % 13) * 0.1f - 0.6f, 0.0f));
    return world;
}

void SetUpView(GfxDevice& device)
{
    device.SetViewport(0, 0, 64, 64);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
}

// One frame of the draws through the device's dynamic buffer.
void DrawFrame(GfxDevice& device, const ChannelAssignments& channels)
{
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
    DynamicVBO& chunks = device.GetDynamicVBO();
    for (int draw = 0; draw < kMetalBenchDraws; ++draw)
    {
        device.SetWorldMatrix(MetalBenchWorld(draw));
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!chunks.BeginChunk(mask, 3, 3, kPrimitiveTriangles, &vertices, &indices))
            continue;
        std::memcpy(vertices, kMetalBenchTriangle, sizeof(kMetalBenchTriangle));
        const uint16_t list[3] = {0, 1, 2};
        std::memcpy(indices, list, sizeof(list));
        chunks.EndChunk(3, 3);
        chunks.DrawChunk(channels);
    }
}

ChannelAssignments PositionAndColour()
{
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    return channels;
}

void BM_MetalDeviceDraws(benchmark::State& state)
{
    GfxDeviceMetal device(std::make_shared<mtl::Device>(false), 64, 64);
    SetUpView(device);
    const ChannelAssignments channels = PositionAndColour();
    for (auto _ : state)
    {
        device.BeginFrame();
        DrawFrame(device, channels);
        device.EndFrame();
    }
}
BENCHMARK(BM_MetalDeviceDraws)->Unit(benchmark::kMillisecond);

void BM_GLES30DeviceDraws(benchmark::State& state)
{
    host::GLContextParams params;
    params.version = host::GLESVersion::kGLES3;
    params.width = 64;
    params.height = 64;
    auto context = host::CreateHeadlessGLContext(params, nullptr);
    if (!context)
    {
        state.SkipWithError("no GL context");
        return;
    }
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES30());
    SetGfxDevice(device.get());
    SetUpView(*device);
    DeviceTextureCombiners* none = device->CreateTextureCombiners(0, nullptr, nullptr, false, false);
    device->SetTextureCombiners(none, nullptr);
    device->DeleteTextureCombiners(none);
    const ChannelAssignments channels = PositionAndColour();
    for (auto _ : state)
    {
        device->BeginFrame();
        DrawFrame(*device, channels);
        device->EndFrame();
        glFinish();
    }
    device.reset();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_GLES30DeviceDraws)->Unit(benchmark::kMillisecond);
} // namespace
