// Baking a 512 x 512 terrain base map from 8 splats (256 x 256 textures, two 512 x 512 alpha textures),
// against a plain loop in the same run doing the same 16.16 fixed-point blend over the same pixels and
// weights. The bake should cost at most 1.5x the plain loop.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Terrain/TerrainData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kResolution = 512;
const int kSplats = 8;
const int kSplatSize = 256;

Texture2D* RandomTexture(int size, std::mt19937& random)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(texture->GetImageData());
    for (int i = 0; i < size * size; ++i)
        pixels[i] = uint32_t(random());
    return texture;
}

struct BasemapScene
{
    TerrainData* data = nullptr;
    std::vector<std::vector<uint32_t>> splatPixels;
    std::vector<const uint8_t*> alphaPixels;
    std::vector<uint8_t> weights;

    BasemapScene()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        RegisterTerrainClasses();
        Texture2D::AddToClassRegistry();
        InitializeEngineClasses();
        std::mt19937 random(5);
        data = static_cast<TerrainData*>(ProduceObject(TerrainData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        data->GetHeightmap().SetResolution(5, Vector3f(1, 600, 1));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.m_BaseMapResolution = kResolution;
        splats.m_AlphamapResolution = kResolution;
        for (int k = 0; k < kSplats; ++k)
        {
            SplatPrototype splat;
            Texture2D* texture = RandomTexture(kSplatSize, random);
            splat.texture = PPtr<Texture2D>(texture->GetInstanceID());
            // One tile over the whole terrain: the bake reads the texture's mip 0 at half a texel per step.
            splat.tileSize = Vector2f(512, 512);
            splats.m_Splats.push_back(splat);
            splatPixels.emplace_back(reinterpret_cast<uint32_t*>(texture->GetImageData()),
                                     reinterpret_cast<uint32_t*>(texture->GetImageData()) + kSplatSize * kSplatSize);
        }
        for (int i = 0; i < 2; ++i)
        {
            Texture2D* alpha = RandomTexture(kResolution, random);
            splats.m_AlphaTextures.push_back(PPtr<Texture2D>(alpha->GetInstanceID()));
            alphaPixels.push_back(alpha->GetImageData());
        }
        splats.GetAlphamaps(weights);
    }
};

BasemapScene& TheScene()
{
    static BasemapScene scene;
    return scene;
}

void BM_TerrainBasemapBake(benchmark::State& state)
{
    BasemapScene& scene = TheScene();
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    for (auto _ : state)
    {
        scene.data->GetSplatDatabase().RecalculateBasemap(size, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kResolution) * kResolution);
}
BENCHMARK(BM_TerrainBasemapBake)->Unit(benchmark::kMillisecond);

// The same texels from the same sources: the weights gathered from the alpha textures' pixels (four splats
// each), each splat stepped half a texel per base-map texel, its pixel weighted two channels per
// multiplication and summed; then the mip chain, as the bake rebuilds it.
void BM_TerrainBasemapBaseline(benchmark::State& state)
{
    BasemapScene& scene = TheScene();
    std::vector<uint32_t> output(size_t(kResolution) * kResolution);
    Texture2D* target = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    target->InitTexture(kResolution, kResolution, kTexFormatRGBA32, 1, 1);
    const uint32_t step = uint32_t(kSplatSize) * 65536u / kResolution;
    std::vector<uint8_t> weights(size_t(kResolution) * kResolution * kSplats);
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.alphaPixels.size(); ++i)
            for (size_t t = 0; t < size_t(kResolution) * kResolution; ++t)
                std::memcpy(&weights[t * kSplats + 4 * i], scene.alphaPixels[i] + 4 * t, 4);
        uint32_t row = step / 2;
        for (int y = 0; y < kResolution; ++y, row += step)
        {
            const uint8_t* weightRow = &weights[size_t(y) * kResolution * kSplats];
            uint32_t* out = &output[size_t(y) * kResolution];
            uint32_t column = step / 2;
            for (int x = 0; x < kResolution; ++x, column += step)
            {
                uint32_t texel = 0;
                for (int k = 0; k < kSplats; ++k)
                {
                    const uint32_t p = scene.splatPixels[size_t(k)][size_t(row >> 16) * kSplatSize + (column >> 16)];
                    const uint32_t w = weightRow[size_t(x) * kSplats + size_t(k)];
                    texel += ((((p & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((p >> 8) & 0x00FF00FFu) * w) & 0x0000FF00u);
                }
                out[x] = texel;
            }
        }
        std::copy(output.begin(), output.end(), reinterpret_cast<uint32_t*>(target->GetImageData()));
        target->RebuildMipMap();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kResolution) * kResolution);
}
BENCHMARK(BM_TerrainBasemapBaseline)->Unit(benchmark::kMillisecond);
}  // namespace
