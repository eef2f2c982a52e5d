// The matrix, vertex-transform and skinning kernels against the plain scalar loops they replace, on the
// same data in the same run. Compare each BM_<Kernel> with its BM_Scalar<Kernel>.

#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "Runtime/Core/GfxKernels/SkinningKernels.h"
#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"
#include "tests/Runtime/Core/GfxKernels/ScalarKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

const int kVertices = 4096;
const int kBones = 64;

std::vector<float> RandomFloats(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-2.0f, 2.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = distribution(generator);
    return values;
}

// Vertices with position, normal, colour, uv and tangent (52 bytes), as a mesh batch reads them.
struct BatchData
{
    static const int kStride = 52;
    std::vector<float> source = RandomFloats(kStride / 4 * kVertices, 1);
    std::vector<float> matrix = RandomFloats(16, 2);
    std::vector<uint8_t> output = std::vector<uint8_t>(kStride * kVertices);
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(source.data()); }
};

void SetBytesProcessed(benchmark::State& state, int bytesPerVertex)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * bytesPerVertex);
}

// Position, normal and 12 extra bytes (colour and uv).
void BM_TransformBatchPositionsNormals(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    for (auto _ : state)
    {
        TransformBatchVertices[kTransformBatchPositionsNormals][3](
            source, source + BatchData::kStride * kVertices, source + 24, data.matrix.data(), data.output.data(),
            BatchData::kStride, nullptr);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 36);
}

void BM_ScalarTransformBatchPositionsNormals(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    for (auto _ : state)
    {
        scalar::TransformBatch(true, false, 12, source, kVertices, source + 24, data.matrix.data(),
                               data.output.data(), BatchData::kStride, nullptr);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 36);
}

void BM_TransformBatchPositionsNormalsTangents(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    for (auto _ : state)
    {
        TransformBatchVertices[kTransformBatchPositionsNormalsTangents][3](
            source, source + BatchData::kStride * kVertices, source + 24, data.matrix.data(), data.output.data(),
            BatchData::kStride, source + 36);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 52);
}

void BM_ScalarTransformBatchPositionsNormalsTangents(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    for (auto _ : state)
    {
        scalar::TransformBatch(true, true, 12, source, kVertices, source + 24, data.matrix.data(),
                               data.output.data(), BatchData::kStride, source + 36);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 52);
}

void BM_TransformSpriteVertices(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    for (auto _ : state)
    {
        TransformVerticesPositionNormalColorUVTangent(source, source + 20 * kVertices, data.matrix.data(),
                                                      data.output.data(), 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 52);
}

void BM_ScalarTransformSpriteVertices(benchmark::State& state)
{
    BatchData data;
    for (auto _ : state)
    {
        scalar::TransformSprite(true, true, data.Bytes(), kVertices, data.matrix.data(), data.output.data(),
                                0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 52);
}

// Vertices of 10 floats (position, normal, tangent) with influence records over kBones bone matrices.
template <int kBoneCount>
struct SkinData
{
    std::vector<float> boneMatrices = RandomFloats(16 * kBones, 3);
    std::vector<float> source = RandomFloats(10 * kVertices, 4);
    std::vector<float> output = std::vector<float>(10 * kVertices);
    std::vector<uint8_t> influences;

    SkinData()
    {
        std::mt19937 generator(5);
        std::uniform_int_distribution<int32_t> bone(0, kBones - 1);
        for (int v = 0; v < kVertices; ++v)
        {
            float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            int32_t indices[4] = {bone(generator), bone(generator), bone(generator), bone(generator)};
            const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
            const uint8_t* i = reinterpret_cast<const uint8_t*>(indices);
            if (kBoneCount > 1)
                influences.insert(influences.end(), w, w + 4 * kBoneCount);
            influences.insert(influences.end(), i, i + 4 * kBoneCount);
        }
    }
};

typedef void (*SkinKernel)(const float*, const void*, const void*, const void*, void*);

template <int kBoneCount, int kFloats, SkinKernel kKernel>
void BM_Skin(benchmark::State& state)
{
    SkinData<kBoneCount> data;
    for (auto _ : state)
    {
        kKernel(data.boneMatrices.data(), data.source.data(), data.source.data() + kFloats * kVertices,
                data.influences.data(), data.output.data());
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 4 * kFloats);
}

template <int kBoneCount, int kFloats>
void BM_ScalarSkin(benchmark::State& state)
{
    SkinData<kBoneCount> data;
    for (auto _ : state)
    {
        scalar::Skin(kBoneCount, kFloats, data.boneMatrices.data(), data.source.data(), kVertices,
                     data.influences.data(), data.output.data());
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, 4 * kFloats);
}

void BM_MultiplyMatrixArrayWithBase(benchmark::State& state)
{
    const std::vector<float> base = RandomFloats(16, 6);
    const std::vector<float> bones = RandomFloats(16 * kBones, 7);
    const std::vector<float> bindPoses = RandomFloats(16 * kBones, 8);
    std::vector<float> skin(16 * kBones);
    for (auto _ : state)
    {
        MultiplyMatrixArrayWithBase4x4(base.data(), bones.data(), bindPoses.data(), skin.data(), kBones);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

void BM_ScalarMultiplyMatrixArrayWithBase(benchmark::State& state)
{
    const std::vector<float> base = RandomFloats(16, 6);
    const std::vector<float> bones = RandomFloats(16 * kBones, 7);
    const std::vector<float> bindPoses = RandomFloats(16 * kBones, 8);
    std::vector<float> skin(16 * kBones);
    for (auto _ : state)
    {
        for (int i = 0; i < kBones; ++i)
        {
            float rootSpace[16];
            scalar::MultiplyMatrices(base.data(), bones.data() + 16 * i, rootSpace);
            scalar::MultiplyMatrices(rootSpace, bindPoses.data() + 16 * i, skin.data() + 16 * i);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

} // namespace

BENCHMARK(BM_TransformBatchPositionsNormals);
BENCHMARK(BM_ScalarTransformBatchPositionsNormals);
BENCHMARK(BM_TransformBatchPositionsNormalsTangents);
BENCHMARK(BM_ScalarTransformBatchPositionsNormalsTangents);
BENCHMARK(BM_TransformSpriteVertices);
BENCHMARK(BM_ScalarTransformSpriteVertices);
BENCHMARK(BM_Skin<1, 3, SkinVertices1BonePosition>);
BENCHMARK(BM_ScalarSkin<1, 3>);
BENCHMARK(BM_Skin<1, 10, SkinVertices1BonePositionNormalTangent>);
BENCHMARK(BM_ScalarSkin<1, 10>);
BENCHMARK(BM_Skin<2, 6, SkinVertices2BonesPositionNormal>);
BENCHMARK(BM_ScalarSkin<2, 6>);
BENCHMARK(BM_Skin<4, 3, SkinVertices4BonesPosition>);
BENCHMARK(BM_ScalarSkin<4, 3>);
BENCHMARK(BM_Skin<4, 10, SkinVertices4BonesPositionNormalTangent>);
BENCHMARK(BM_ScalarSkin<4, 10>);
BENCHMARK(BM_MultiplyMatrixArrayWithBase);
BENCHMARK(BM_ScalarMultiplyMatrixArrayWithBase);
