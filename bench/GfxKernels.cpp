// The matrix, vertex-transform and skinning kernels against the plain scalar loops they replace, on the
// same data in the same run. Each kernel's line is followed by its scalar loop's: template argument true
// (transforms and matrices) or ScalarSkin (skinning).

#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "Runtime/Core/GfxKernels/SkinningKernels.h"
#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"
#include "bench/ScalarKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// Every pass handles this many vertices, and RunPasses books its bytes from the same constant, so
// a benchmark that uses another count must not go through RunPasses.
const int kVertices = 4096;
const int kBones = 64;

// The values depend only on count and seed, so a kernel and its scalar loop, each building its own
// data, still work on identical input.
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
    // Byte offsets within a vertex are position 0, normal 12, colour 24, uv 28 and tangent 36,
    // ending at 52. The buffer is filled as 13 random floats per vertex, so the colour is
    // arbitrary bits, which is enough for a field that is copied through unchanged.
    static const int kStride = 52;
    std::vector<float> source = RandomFloats(kStride / 4 * kVertices, 1);
    std::vector<float> matrix = RandomFloats(16, 2);
    std::vector<uint8_t> output = std::vector<uint8_t>(kStride * kVertices);
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(source.data()); }
};

// Runs one pass of a kernel per iteration and books the bytes it writes.
template <typename Pass>
void RunPasses(benchmark::State& state, int outputBytesPerVertex, Pass pass)
{
    for (auto _ : state)
    {
        pass();
        // A compiler barrier: reachable memory counts as read and changed here, so the stores of
        // one pass are not folded into those of the next.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * outputBytesPerVertex);
}

// Position, normal and 12 extra bytes (colour and uv), and for the tangent kind the tangent after them.
template <int kKind, bool kScalar>
void BM_TransformBatch(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    const bool tangents = kKind == kTransformBatchPositionsNormalsTangents;
    const uint8_t* tangentSource = tangents ? source + 36 : nullptr;
    // The output is packed, so its size per vertex depends on the kind: 12 + 12 + 12 = 36 bytes
    // without tangents, and 16 more, 52, with them. The source stride stays 52 in both cases, and
    // without tangents the tangent pointer is null.
    RunPasses(state, tangents ? 52 : 36, [&] {
        if constexpr (kScalar)
            scalar::TransformBatch(true, tangents, 12, source, kVertices, source + 24, data.matrix.data(),
                                   data.output.data(), BatchData::kStride, tangentSource);
        else
            TransformBatchVertices[kKind][3](source, source + BatchData::kStride * kVertices, source + 24,
                                             data.matrix.data(), data.output.data(), BatchData::kStride,
                                             tangentSource);
    });
}

// Reads the batch buffer as tightly packed 20-byte vertices, so only its first 20 * 4096 = 81920
// bytes are used. The output vertex is position 12, normal 12, colour and uv 12 and tangent 16,
// which is 52 bytes and exactly fills the output buffer.
template <bool kScalar>
void BM_TransformSprite(benchmark::State& state)
{
    BatchData data;
    const uint8_t* source = data.Bytes();
    RunPasses(state, 52, [&] {
        if constexpr (kScalar)
            scalar::TransformSprite(true, true, source, kVertices, data.matrix.data(), data.output.data(),
                                    0xFFFFFFFFu);
        else
            TransformVerticesPositionNormalColorUVTangent(source, source + 20 * kVertices, data.matrix.data(),
                                                          data.output.data(), 0xFFFFFFFFu);
    });
}

// Vertices of 10 floats (position, normal, tangent) with influence records over kBones bone matrices.
template <int kBoneCount>
struct SkinData
{
    // Source and output are sized for the widest layout, 10 floats per vertex; the layouts of 3
    // and 6 floats use only the front part of them.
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
            // Four indices are drawn whatever the bone count, and a braced list is evaluated left
            // to right, so vertex v gets the same leading bones in every instantiation.
            int32_t indices[4] = {bone(generator), bone(generator), bone(generator), bone(generator)};
            const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
            const uint8_t* i = reinterpret_cast<const uint8_t*>(indices);
            // A record holds its weights first and then its indices: 16 bytes for two bones, 32
            // for four. With one bone the weight is implicitly 1 and is left out, so the record is
            // the 4-byte index alone.
            if (kBoneCount > 1)
                influences.insert(influences.end(), w, w + 4 * kBoneCount);
            influences.insert(influences.end(), i, i + 4 * kBoneCount);
        }
    }
};

// The arguments are bone matrices, source, source end, influences and output. The untyped pointers
// let one signature serve every vertex layout, so the compiler cannot notice a kernel paired with
// the wrong layout.
typedef void (*SkinKernel)(const float*, const void*, const void*, const void*, void*);

// The scalar loop behind the kernels' signature, so that both run through BM_Skin.
template <int kBoneCount, int kFloats>
void ScalarSkin(const float* boneMatrices, const void* source, const void* sourceEnd, const void* influences,
                void* output)
{
    // The scalar loop takes a count instead of an end pointer, so sourceEnd goes unused and the
    // count is always kVertices; BM_Skin passes an end that matches.
    scalar::Skin(kBoneCount, kFloats, boneMatrices, static_cast<const float*>(source), kVertices,
                 static_cast<const uint8_t*>(influences), static_cast<float*>(output));
}

// The kernel is a template argument, so the call target is a compile-time constant. kBoneCount
// selects the influence record and kFloats the vertex size, and both must agree with what kKernel
// expects, or it would step through the buffers at the wrong stride.
template <int kBoneCount, int kFloats, SkinKernel kKernel>
void BM_Skin(benchmark::State& state)
{
    SkinData<kBoneCount> data;
    RunPasses(state, 4 * kFloats, [&] {
        // The end pointer is computed on float pointers, so kFloats * kVertices counts floats, not
        // bytes: 40960 floats for the 10-float layout.
        kKernel(data.boneMatrices.data(), data.source.data(), data.source.data() + kFloats * kVertices,
                data.influences.data(), data.output.data());
    });
}

// The skin-matrix product of kBones bones.
template <bool kScalar>
void BM_MultiplyMatrixArrayWithBase(benchmark::State& state)
{
    const std::vector<float> base = RandomFloats(16, 6);
    const std::vector<float> bones = RandomFloats(16 * kBones, 7);
    const std::vector<float> bindPoses = RandomFloats(16 * kBones, 8);
    std::vector<float> skin(16 * kBones);
    for (auto _ : state)
    {
        if constexpr (kScalar)
        {
            for (int i = 0; i < kBones; ++i)
            {
                float rootSpace[16];
                scalar::MultiplyMatrices(base.data(), bones.data() + 16 * i, rootSpace);
                // Each bone yields base * bone * bind pose, taken left to right. The first product
                // needs its own temporary because MultiplyMatrices writes out while it is still
                // reading its inputs.
                scalar::MultiplyMatrices(rootSpace, bindPoses.data() + 16 * i, skin.data() + 16 * i);
            }
        }
        else
            MultiplyMatrixArrayWithBase4x4(base.data(), bones.data(), bindPoses.data(), skin.data(), kBones);
        benchmark::ClobberMemory();
    }
    // One item is one finished skin matrix, although each takes two matrix products.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

} // namespace

BENCHMARK(BM_TransformBatch<kTransformBatchPositionsNormals, false>);
BENCHMARK(BM_TransformBatch<kTransformBatchPositionsNormals, true>);
BENCHMARK(BM_TransformBatch<kTransformBatchPositionsNormalsTangents, false>);
BENCHMARK(BM_TransformBatch<kTransformBatchPositionsNormalsTangents, true>);
BENCHMARK(BM_TransformSprite<false>);
BENCHMARK(BM_TransformSprite<true>);
// The numbers are bones per vertex and floats per vertex: 3 is position, 6 adds the normal, and 10
// adds a four-float tangent. Both must match the kernel named after them, and the scalar line must
// repeat them.
BENCHMARK(BM_Skin<1, 3, SkinVertices1BonePosition>);
BENCHMARK(BM_Skin<1, 3, ScalarSkin<1, 3>>);
BENCHMARK(BM_Skin<1, 10, SkinVertices1BonePositionNormalTangent>);
BENCHMARK(BM_Skin<1, 10, ScalarSkin<1, 10>>);
BENCHMARK(BM_Skin<2, 6, SkinVertices2BonesPositionNormal>);
BENCHMARK(BM_Skin<2, 6, ScalarSkin<2, 6>>);
BENCHMARK(BM_Skin<4, 3, SkinVertices4BonesPosition>);
BENCHMARK(BM_Skin<4, 3, ScalarSkin<4, 3>>);
BENCHMARK(BM_Skin<4, 10, SkinVertices4BonesPositionNormalTangent>);
BENCHMARK(BM_Skin<4, 10, ScalarSkin<4, 10>>);
BENCHMARK(BM_MultiplyMatrixArrayWithBase<false>);
BENCHMARK(BM_MultiplyMatrixArrayWithBase<true>);
