// Building one detail patch mesh of 16 x 16 cells with four waving-grass prototypes at density 1, against a
// plain loop in the same run that does the same placement (seed per cell, two random floats, height,
// noise tint, four rotated and scaled vertices and six indices per object) into arrays. The patch mesh
// should cost at most 1.5x the plain loop.

#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Terrain/TerrainData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// One patch is 16 cells a side, and with the scene's 8 patches a side a cell covers 1/128 of the
// terrain, about 3.9 of its 500 units.
const int kSamples = 16;
const int kPrototypes = 4;
const Vector3f kSize(500.0f, 60.0f, 500.0f);

struct DetailScene
{
    // Must outlive the database below, which keeps a plain pointer to it. Declared first, it is
    // destroyed last.
    Heightmap heightmap{nullptr};
    DetailDatabase details;

    DetailScene()
    {
        // Level 4 means 16 x 16 = 256 steps a side, so dividing by 256 makes the grid span kSize
        // exactly: 256 steps of 1.953125 units are 500.
        heightmap.SetResolution(4, Vector3f(kSize.x / 256.0f, kSize.y, kSize.z / 256.0f));
        // The modulus keeps heights inside int16_t: x = z = 256 gives 32768, which wraps to 768.
        for (int x = 0; x < heightmap.GetWidth(); ++x)
            for (int z = 0; z < heightmap.GetHeight(); ++z)
                heightmap.SetStoredHeight(x, z, int16_t((x * 37 + z * 91) % 32000));
        details.heightmap = &heightmap;
        details.m_PatchCount = 8;
        details.m_PatchSamples = kSamples;
        details.m_Patches.resize(64);
        // Index 19 is patch (3, 2) in a grid of 8 per row. Both benchmarks use this patch, and the
        // other 63 stay empty.
        DetailPatch& patch = details.m_Patches[3 + 2 * 8];
        for (int k = 0; k < kPrototypes; ++k)
        {
            DetailPrototype prototype;
            prototype.renderMode = kDetailMeshGrass;
            prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
            prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                                ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
            prototype.triangles = {0, 1, 2, 2, 3, 0};
            details.m_DetailPrototypes.push_back(prototype);
            patch.layerIndices.push_back(uint8_t(k));
            // Counts are appended layer after layer, so layer k starts at k * 256 and the baseline
            // can index them that way. Each cell holds 1 to 3 objects, 2047 in total, which makes
            // 8188 vertices and still fits 16-bit indices.
            for (int i = 0; i < kSamples * kSamples; ++i)
                patch.numberOfObjects.push_back(uint8_t(1 + (i + k) % 3));
        }
        // The prototype arrays were filled by hand above, so they are marked as current.
        details.m_PrototypesDirty = false;
    }
};

DetailScene& TheScene()
{
    static DetailScene scene;
    return scene;
}

// Sizing comes first because the generator takes the vertex and index counts it yields. Both steps
// are timed, while the geometry object lives outside the loop and is passed in again each time.
void BM_DetailPatchMesh(benchmark::State& state)
{
    DetailScene& scene = TheScene();
    DetailPatchGeometry geometry;
    int vertices = 0, indices = 0;
    for (auto _ : state)
    {
        scene.details.ComputePatchMeshSize(scene.details.m_Patches[19], kDetailMeshGrass, 1.0f, vertices, indices);
        scene.details.GeneratePatchGeometry(geometry, 3, 2, kDetailMeshGrass, kSize, 1.0f, vertices, indices);
        benchmark::DoNotOptimize(geometry.positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(vertices));
}
BENCHMARK(BM_DetailPatchMesh)->Unit(benchmark::kMicrosecond);

void BM_DetailPatchMeshBaseline(benchmark::State& state)
{
    DetailScene& scene = TheScene();
    const DetailDatabase& db = scene.details;
    const DetailPatch& patch = db.m_Patches[19];
    const int cells = kSamples * kSamples;
    int total = 0;
    // Adds up the objects of all four layers so that the arrays can be allocated once, before
    // timing starts.
    for (int i = 0; i < kPrototypes * cells; ++i)
        total += patch.numberOfObjects[size_t(i)];
    std::vector<Vector3f> positions(size_t(total) * 4), normals(size_t(total) * 4);
    std::vector<Vector2f> uvs(size_t(total) * 4), uvs2(size_t(total) * 4);
    std::vector<ColorRGBA32> colors(size_t(total) * 4);
    std::vector<uint16_t> indices(size_t(total) * 6);
    const float cellSize = 1.0f / (kSamples * 8.0f);
    for (auto _ : state)
    {
        size_t g = 0, h = 0;
        for (int k = 0; k < kPrototypes; ++k)
        {
            const DetailPrototype& p = db.m_DetailPrototypes[size_t(k)];
            for (int r = 0; r < kSamples; ++r)
                for (int c = 0; c < kSamples; ++c)
                {
                    const int e = patch.numberOfObjects[size_t(k * cells + r * kSamples + c)];
                    DetailRandom random;
                    // Seeding from the patch and the cell makes each cell's layout repeatable and
                    // independent of its neighbours. Patch (3, 2) gives 26 * 1013 = 26338, plus
                    // the cell index. The draws below must keep their order (u, w, angle), or the
                    // objects land elsewhere.
                    random.Seed(uint32_t(8 * 3 + 2) * 1013u + uint32_t(k * cells + r * kSamples + c));
                    for (int n = 0; n < e; ++n)
                    {
                        const float u = 3.0f / 8.0f + (float(c) + random.NextFloat()) * cellSize;
                        const float w = 2.0f / 8.0f + (float(r) + random.NextFloat()) * cellSize;
                        const Vector3f base(u * kSize.x, scene.heightmap.GetInterpolatedHeight(u, w), w * kSize.z);
                        // Maps noise from -0.69..0.793 to 0..1. Only the tint is clamped; the
                        // scale 1 + t uses the raw value.
                        const float t = (PerlinNoise::Noise2D(p.noiseSpread * base.x, p.noiseSpread * base.z) + 0.69f) / 1.483f;
                        const uint8_t tint = uint8_t(std::clamp(t, 0.0f, 1.0f) * 255.0f);
                        const float angle = random.NextFloat() * 6.2831853f;
                        Matrix4x4f matrix;
                        // A turn about the vertical axis, written as a quaternion and therefore
                        // built from half the angle.
                        matrix.SetTRS(base, Quaternionf(0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f)),
                                      Vector3f(1 + t, 1 + t, 1 + t));
                        const Vector3f normal = scene.heightmap.GetInterpolatedNormal(u, w);
                        for (size_t i = 0; i < 4; ++i)
                        {
                            positions[g + i] = matrix.MultiplyPoint3(p.vertices[i]);
                            normals[g + i] = normal;
                            uvs[g + i] = p.uvs[i];
                            // All four corners share the object's own place on the terrain, as a
                            // 0..1 fraction.
                            uvs2[g + i] = Vector2f(u, w);
                            const ColorRGBA32& s = p.colors[i];
                            // Adding 1 lets the shift stand in for a division by 255: tint 255
                            // leaves a channel unchanged, and tint 127 turns 160 into 160 * 128 >>
                            // 8 = 80.
                            colors[g + i] = ColorRGBA32(uint8_t((s.r * (tint + 1)) >> 8), uint8_t((s.g * (tint + 1)) >> 8),
                                                        uint8_t((s.b * (tint + 1)) >> 8), uint8_t((s.a * (tint + 1)) >> 8));
                        }
                        // The prototype's indices count from 0, so they are moved up by the
                        // vertices already written.
                        for (size_t i = 0; i < 6; ++i)
                            indices[h + i] = uint16_t(p.triangles[i] + g);
                        g += 4;
                        h += 6;
                    }
                }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(total) * 4);
}
BENCHMARK(BM_DetailPatchMeshBaseline)->Unit(benchmark::kMicrosecond);
}
