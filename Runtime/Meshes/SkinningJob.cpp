/*
 * Moves mesh vertices on the CPU. A job's blend shapes are added to a temporary copy of its
 * source, then bone matrices transform that copy, or the source itself when nothing blends, into
 * the destination. RunSkinningJob drives this and checks strides, offsets and indices beforehand,
 * because the loops it calls index memory unchecked; it tries the packed-layout kernels before the
 * plain templated loop. A separate part sets up vertex channels for dynamic batching and decides
 * whether they count as one interleaved stream. The device reaches both through hooks.
 */
#include "Runtime/Meshes/SkinningJob.h"

#include "Runtime/Core/GfxKernels/SkinningKernels.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cstring>

namespace
{
// Blend-shape weights at or below this do not count.
constexpr float kBlendShapeEpsilon = 1e-4f;

// Bytes of influence data per vertex. A single bone is a bare 4-byte index with no weight;
// otherwise the float weights come first and the int32 indices after them, so 4 bones take 16 + 16
// = 32 bytes.
size_t InfluenceSize(int bones) { return bones == 1 ? 4 : size_t(bones) * 8; }

// Whether every bone index of the job's influences names one of its matrices.
bool InfluencesInRange(const SkinningJobData& job)
{
    const int bones = job.bonesPerVertex;
    const size_t size = InfluenceSize(bones);
    const size_t indexOffset = bones == 1 ? 0 : size_t(bones) * 4;
    const uint8_t* influence = static_cast<const uint8_t*>(job.boneInfluences);
    for (int32_t v = 0; v < job.vertexCount; ++v, influence += size)
    {
        // An index is tested even where its weight is zero, since BlendBones reads the matrix of
        // every influence regardless of weight.
        for (int b = 0; b < bones; ++b)
        {
            int32_t index;
            std::memcpy(&index, influence + indexOffset + 4 * b, 4);
            if (index < 0 || index >= job.boneCount)
                return false;
        }
    }
    return true;
}

// Whether every shape and channel of the job's blend shapes stays inside the mesh's data and the job's
// vertices.
bool BlendShapesInRange(const SkinningJobData& job)
{
    const BlendShapeData& data = *job.blendShapeData;
    // Weight c drives channel c, so a job may use fewer channels than the mesh has, but not more.
    if (size_t(job.blendShapeCount) > data.channels.size())
        return false;
    for (int32_t c = 0; c < job.blendShapeCount; ++c)
    {
        const MeshBlendShapeChannel& channel = data.channels[c];
        // The sums are made in 64 bits so that a large frameIndex cannot wrap around and pass. At
        // least one frame is required because ApplyBlendShapes reads frame 0 of an active channel
        // without asking.
        if (channel.frameIndex < 0 || channel.frameCount < 1 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(data.shapes.size()) ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(data.fullWeights.size()))
            return false;
        for (int32_t f = 0; f < channel.frameCount; ++f)
        {
            const MeshBlendShape& shape = data.shapes[channel.frameIndex + f];
            if (uint64_t(shape.firstVertex) + shape.vertexCount > data.vertices.size())
                return false;
            // These indices are where ApplyBlendShapeFrame writes; one at or past vertexCount
            // would land outside the blended copy.
            for (uint32_t i = 0; i < shape.vertexCount; ++i)
                if (data.vertices[shape.firstVertex + i].index >= uint32_t(job.vertexCount))
                    return false;
        }
    }
    return true;
}

// The target is a byte address inside a vertex of arbitrary stride, so the floats go through
// memcpy, which needs no alignment.
void AddScaled(uint8_t* target, const Vector3f& delta, float weight)
{
    float value[3];
    std::memcpy(value, target, sizeof(value));
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
    std::memcpy(target, value, sizeof(value));
}

// Adds one frame's deltas, scaled by the weight. The records are sparse: each names its vertex by
// index, and vertices the shape does not list stay as they are. A tangent's w is not touched.
void ApplyBlendShapeFrame(const SkinningJobData& job, const MeshBlendShape& shape, float weight, uint8_t* output)
{
    if (weight <= kBlendShapeEpsilon)
        return;
    weight = std::min(weight, 1.0f);
    const BlendShapeData& data = *job.blendShapeData;
    const bool normals = job.skinNormals && shape.hasNormals;
    // Tangents count only together with normals, as in SkinVerticesGeneric; RunSkinningJob checks
    // tangentOffset for that combination alone.
    const bool tangents = normals && job.skinTangents && shape.hasTangents;
    for (uint32_t i = 0; i < shape.vertexCount; ++i)
    {
        const BlendShapeVertex& vertex = data.vertices[shape.firstVertex + i];
        uint8_t* target = output + size_t(vertex.index) * job.sourceStride;
        AddScaled(target, vertex.vertex, weight);
        if (normals)
            AddScaled(target + job.normalOffset, vertex.normal, weight);
        if (tangents)
            AddScaled(target + job.tangentOffset, vertex.tangent, weight);
    }
}

// The sum of a vertex's weighted bone matrices (column-major).
template<int kBones>
void BlendBones(const float* matrices, const uint8_t* influence, float blended[16])
{
    if constexpr (kBones == 1)
    {
        int32_t bone;
        std::memcpy(&bone, influence, 4);
        std::memcpy(blended, matrices + 16 * bone, 16 * sizeof(float));
    }
    else
    {
        float weights[kBones];
        int32_t bones[kBones];
        std::memcpy(weights, influence, sizeof(weights));
        std::memcpy(bones, influence + sizeof(weights), sizeof(bones));
        // The weights are used as given, without normalising: a sum of 0.5 halves the whole
        // matrix, translation included.
        for (int e = 0; e < 16; ++e)
        {
            float sum = 0.0f;
            for (int b = 0; b < kBones; ++b)
                sum += weights[b] * matrices[16 * bones[b] + e];
            blended[e] = sum;
        }
    }
}

// Applies only the upper 3x3 part, whose columns start at m[0], m[4] and m[8]. The translation in
// m[12] to m[14] is left to the caller, since it belongs to positions and not to directions.
void Rotate(const float m[16], const float v[3], float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

// Writes position and, if asked, normal and tangent; any other bytes of a destination vertex keep
// their content.
template<int kBones>
void SkinGeneric(const SkinningJobData& job, bool normals, bool tangents)
{
    const uint8_t* source = static_cast<const uint8_t*>(job.sourceVertices);
    uint8_t* destination = static_cast<uint8_t*>(job.destinationVertices);
    const uint8_t* influence = static_cast<const uint8_t*>(job.boneInfluences);
    const size_t influenceSize = InfluenceSize(kBones);
    for (int32_t v = 0; v < job.vertexCount; ++v)
    {
        // The whole vertex is read before anything is written: source and destination may be one.
        float position[3], normal[3], tangent[4];
        std::memcpy(position, source, sizeof(position));
        if (normals)
            std::memcpy(normal, source + job.normalOffset, sizeof(normal));
        if (tangents)
            std::memcpy(tangent, source + job.tangentOffset, sizeof(tangent));
        float m[16];
        BlendBones<kBones>(job.boneMatrices, influence, m);

        float out[4];
        Rotate(m, position, out);
        for (int r = 0; r < 3; ++r)
            out[r] += m[12 + r];
        std::memcpy(destination, out, 3 * sizeof(float));
        if (normals)
        {
            // The result is not renormalised, so a bone matrix that scales also changes the
            // normal's length.
            Rotate(m, normal, out);
            std::memcpy(destination + job.normalOffset, out, 3 * sizeof(float));
        }
        if (tangents)
        {
            Rotate(m, tangent, out);
            // The tangent's w is not part of its direction and passes through unrotated.
            out[3] = tangent[3];
            std::memcpy(destination + job.tangentOffset, out, 4 * sizeof(float));
        }
        source += job.sourceStride;
        destination += job.destinationStride;
        influence += influenceSize;
    }
}

using SkinKernel = void (*)(const float*, const void*, const void*, const void*, void*);

// The source is a separate parameter because it may be the blended copy instead of the job's own
// vertices.
void CopyUnskinned(const SkinningJobData& job, const void* source)
{
    if (job.destinationVertices == source)
        return;
    // With unequal strides only the bytes common to both are copied: 40 to 24 copies 24 per
    // vertex, and a wider destination keeps its remaining bytes.
    const size_t copied = size_t(std::min(job.sourceStride, job.destinationStride));
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(job.destinationVertices);
    if (job.sourceStride == job.destinationStride)
    {
        std::memmove(to, from, size_t(job.sourceStride) * size_t(job.vertexCount));
        return;
    }
    for (int32_t v = 0; v < job.vertexCount; ++v)
        std::memmove(to + size_t(v) * job.destinationStride, from + size_t(v) * job.sourceStride, copied);
}
} // namespace

void ApplyBlendShapes(const SkinningJobData& job, void* output)
{
    uint8_t* out = static_cast<uint8_t*>(output);
    // The output keeps the source's stride, by which ApplyBlendShapeFrame steps, and must not
    // overlap the source.
    std::memcpy(out, job.sourceVertices, size_t(job.sourceStride) * size_t(job.vertexCount));
    const BlendShapeData& data = *job.blendShapeData;
    for (int32_t c = 0; c < job.blendShapeCount; ++c)
    {
        const float weight = job.blendShapeWeights[c];
        if (weight <= kBlendShapeEpsilon)
            continue;
        const MeshBlendShapeChannel& channel = data.channels[c];
        const int32_t first = channel.frameIndex;
        const auto full = [&](int32_t frame) { return data.fullWeights[first + frame]; };
        const auto shape = [&](int32_t frame) -> const MeshBlendShape& { return data.shapes[first + frame]; };
        const int32_t last = channel.frameCount - 1;
        // Up to the first frame's full weight, that frame fades in from nothing: weight 25 of 50
        // applies it at 0.5. A full weight of 0 would divide by zero, so the frame is then applied
        // whole.
        if (weight < full(0) || channel.frameCount == 1)
        {
            ApplyBlendShapeFrame(job, shape(0), full(0) != 0.0f ? weight / full(0) : 1.0f, out);
            continue;
        }
        // Beyond the last frame's full weight the last frame stands whole, as a single frame does once
        // its weight reaches its full weight.
        if (weight > full(last))
        {
            ApplyBlendShapeFrame(job, shape(last), 1.0f, out);
            continue;
        }
        // Finds the two frames around the weight, relying on ascending full weights. With 30, 60
        // and 100 and a weight of 75, j stops at 1 and t is 15 / 40 = 0.375, so frame 1 adds 0.625
        // of its deltas and frame 2 adds 0.375.
        int32_t j = 0;
        while (j + 1 < last && full(j + 1) < weight)
            ++j;
        const float span = full(j + 1) - full(j);
        // Two neighbours with equal full weights leave no span to divide by; the later one is then
        // used whole.
        const float t = span != 0.0f ? (weight - full(j)) / span : 1.0f;
        ApplyBlendShapeFrame(job, shape(j), 1.0f - t, out);
        ApplyBlendShapeFrame(job, shape(j + 1), t, out);
    }
}

void SkinVerticesGeneric(const SkinningJobData& job)
{
    const bool normals = job.skinNormals;
    const bool tangents = normals && job.skinTangents;
    switch (job.bonesPerVertex)
    {
        case 1: SkinGeneric<1>(job, normals, tangents); break;
        case 2: SkinGeneric<2>(job, normals, tangents); break;
        case 4: SkinGeneric<4>(job, normals, tangents); break;
        default: break;
    }
}

bool SkinVerticesOptimized(const SkinningJobData& job)
{
    if (job.skinTangents && !job.skinNormals)
        return false;
    // The kernels read and write packed vertices: position, normal at 12, tangent at 24.
    const int layout = job.skinTangents ? 2 : job.skinNormals ? 1 : 0;
    // Position takes 12 bytes, a normal 12 more and a tangent with w another 16, giving 12, 24 or
    // 40.
    const int32_t stride = layout == 2 ? 40 : layout == 1 ? 24 : 12;
    if (job.sourceStride != stride || job.destinationStride != stride || (layout >= 1 && job.normalOffset != 12) ||
        (layout == 2 && job.tangentOffset != 24))
        return false;
    static const SkinKernel kKernels[3][3] = {
        {&SkinVertices1BonePosition, &SkinVertices1BonePositionNormal, &SkinVertices1BonePositionNormalTangent},
        {&SkinVertices2BonesPosition, &SkinVertices2BonesPositionNormal, &SkinVertices2BonesPositionNormalTangent},
        {&SkinVertices4BonesPosition, &SkinVertices4BonesPositionNormal, &SkinVertices4BonesPositionNormalTangent},
    };
    const int row = job.bonesPerVertex == 1 ? 0 : job.bonesPerVertex == 2 ? 1 : job.bonesPerVertex == 4 ? 2 : -1;
    if (row < 0)
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(job.sourceVertices);
    // The kernels take the end of the source, one past its last vertex, in place of a count.
    kKernels[row][layout](job.boneMatrices, source, source + size_t(stride) * size_t(job.vertexCount),
                          job.boneInfluences, job.destinationVertices);
    return true;
}

void RunSkinningJob(SkinningJobData& job)
{
    if (job.vertexCount <= 0 || job.sourceVertices == nullptr || job.destinationVertices == nullptr)
        return;
    // One offset serves both source and destination, so it has to fit the smaller stride: a
    // tangent at 24 needs at least 40 bytes in each.
    if (job.sourceStride < 12 || job.destinationStride < 12 || job.boneCount < 0 || job.blendShapeCount < 0 ||
        (job.skinNormals && (job.normalOffset < 0 || job.normalOffset + 12 > std::min(job.sourceStride, job.destinationStride))) ||
        (job.skinNormals && job.skinTangents &&
         (job.tangentOffset < 0 || job.tangentOffset + 16 > std::min(job.sourceStride, job.destinationStride))))
    {
        job.error = "Skinning job has an inconsistent vertex layout; not skinned";
        return;
    }
    const bool blendShapes = job.blendShapeCount > 0 && job.blendShapeData != nullptr && job.blendShapeWeights != nullptr;
    bool bones = job.boneCount > 0 && job.boneMatrices != nullptr && job.boneInfluences != nullptr;
    if (bones && job.bonesPerVertex != 1 && job.bonesPerVertex != 2 && job.bonesPerVertex != 4)
    {
        job.error = "Skinning job has a bone count per vertex other than 1, 2 or 4; not skinned";
        bones = false;
    }
    // This must come after the test of bonesPerVertex, which sets the size and layout by which the
    // influences are walked.
    if (bones && !InfluencesInRange(job))
    {
        job.error = "Skinning job has a bone index outside its bones; not skinned";
        bones = false;
    }
    const bool blend = blendShapes && BlendShapesInRange(job);
    if (blendShapes && !blend)
        job.error = "Skinning job has blend shapes outside the mesh's data; not blended";
    if (!blend && !bones)
    {
        CopyUnskinned(job, job.sourceVertices);
        return;
    }
    void* blended = nullptr;
    if (blend)
    {
        blended = AllocateWithLabel(size_t(job.sourceStride) * size_t(job.vertexCount), 16, kMemTempAlloc,
                                    kAllocateOptionNone, "", __LINE__);
        ApplyBlendShapes(job, blended);
        if (!bones)
        {
            CopyUnskinned(job, blended);
            FreeWithLabel(blended, kMemTempAlloc);
            return;
        }
    }
    // A copy of the job is redirected to the blended vertices, so the caller's job never points at
    // memory freed below.
    SkinningJobData skin = job;
    if (blended != nullptr)
        skin.sourceVertices = blended;
    // A refusal by the kernels comes before any write, so the plain loop still finds its source
    // intact even when skinning in place.
    if (!SkinVerticesOptimized(skin))
        SkinVerticesGeneric(skin);
    if (blended != nullptr)
        FreeWithLabel(blended, kMemTempAlloc);
}

// The channels count as one interleaved stream (the batch kernels' fast path) only when they lie in the
// position's vertex in the order those kernels read: normal right after the position, colour, uv0 and
// uv1 one after the other.
void TransformMeshChannelsForBatch(uint8_t* output, const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                                   uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    // Slots left at their default count as null below, so a requested channel without data is
    // treated like one not requested.
    StrideIterator<uint8_t> channels[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || vertices.channels[c] == nullptr)
            continue;
        uint8_t* first = const_cast<uint8_t*>(vertices.channels[c]) + size_t(firstVertex) * vertices.strides[c];
        channels[c] = StrideIterator<uint8_t>(first, vertices.strides[c]);
    }
    // Without a position there is no vertex to compare the other channels against.
    bool multiStream = channels[kChannelVertex].IsNull();
    if (!multiStream)
    {
        const uint8_t* position = channels[kChannelVertex].GetPointer();
        const uint32_t stride = vertices.strides[kChannelVertex];
        const uint8_t* expected = position + 12;
        // An absent channel passes and leaves the expected address alone. A present one must share
        // the position's stride and lie wholly inside its vertex; with mustFollow it must also
        // start at the expected address, which then moves past it: a normal at 12 moves it to 24.
        auto follows = [&](int channel, uint32_t size, bool mustFollow) {
            if (channels[channel].IsNull())
                return true;
            const uint8_t* at = channels[channel].GetPointer();
            const bool inVertex = vertices.strides[channel] == stride && at >= position && at + size <= position + stride;
            const bool inOrder = !mustFollow || at == expected;
            if (mustFollow && inOrder)
                expected = at + size;
            return inVertex && inOrder;
        };
        multiStream = !follows(kChannelNormal, 12, true);
        // The colour and texture coordinates form one block wherever it starts.
        for (int c : {int(kChannelColor), int(kChannelTexCoord0), int(kChannelTexCoord1)})
        {
            if (channels[c].IsNull())
                continue;
            expected = channels[c].GetPointer();
            break;
        }
        // The order of the calls matters, as each match moves the expected address for the next.
        // Only the tangent may lie anywhere in the vertex.
        multiStream = multiStream || !follows(kChannelColor, 4, true) || !follows(kChannelTexCoord0, 8, true) ||
                      !follows(kChannelTexCoord1, 8, true) || !follows(kChannelTangent, 16, false);
    }
    TransformMeshForBatch(channels, output, matrix, vertexCount, multiStream);
}

void InstallMeshDeviceHooks()
{
    gSkinningJob.Install(&RunSkinningJob);
    gBatchVertexTransform.Install(&TransformMeshChannelsForBatch);
}
