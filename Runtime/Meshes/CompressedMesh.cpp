/*
 * Quantizes mesh geometry into packed bit vectors and rebuilds it from them, with loss. Compress
 * first turns the vertices into plain floats, then packs positions, indices, texture coordinates,
 * unit vectors, colours and skin; unit vectors drop z and keep only its sign. Decompress compares
 * bit sizes and item counts before it writes to the mesh, then restores indices, skin, vertex
 * layout and channels in that order. The skin is a variable-length stream in which a vertex ends
 * when its weights reach 31, so the encoder and the decoder must change together.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Bits per stored number for each kind of data; tangents use the width of the normals.
    struct BitWidths
    {
        int positions;
        int texCoords;
        int normals;
    };
    // Indexed by level - 1, so level 1 keeps the most precision: 20 bits distinguish about a
    // million values, 10 bits only 1024.
    const BitWidths kLevelWidths[3] = {{20, 16, 8}, {16, 10, 8}, {10, 8, 6}};

    // A packed vector of width 0 holds any number of items in no bytes, so the stored data cannot bound
    // the index count; 2^24 indices (32 MB) is far beyond any mesh of 65536 vertices.
    constexpr uint32_t kMaxIndexCount = 1u << 24;

    // Writes components floats per vertex into a channel of any format: the mesh's layout may hold half
    // or signed-byte channels, which the floats are converted into.
    void WriteChannel(VertexData& data, int channel, const float* values, int components)
    {
        StrideIterator<uint8_t> element = data.MakeStrideIterator<uint8_t>(channel);
        // With a null iterator there is nowhere to write, so the values are dropped.
        if (element.IsNull())
            return;
        const ChannelInfo& info = data.GetChannel(channel);
        // Surplus source components are skipped: unit vectors arrive as four floats, and a channel
        // of dimension 3 takes the first three. The source still advances by components, not by
        // written.
        const int written = std::min<int>(components, info.dimension);
        static const FloatToHalfTables kHalfTables = [] {
            FloatToHalfTables tables = {};
            InitFloatToHalfTables(tables);
            return tables;
        }();
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            uint8_t* target = &element[v];
            const float* source = values + static_cast<size_t>(v) * components;
            // Components take 4, 2 or 1 bytes as float, half or signed byte. The byte form scales
            // by 127, so 0.5 gives 63.5 and is rounded to 64, and -1 gives -127. A channel of
            // another format is left as it is.
            for (int c = 0; c < written; ++c)
            {
                if (info.format == kChannelFormatFloat)
                    std::memcpy(target + c * 4, &source[c], 4);
                else if (info.format == kChannelFormatFloat16)
                {
                    const uint16_t half = ConvertFloatToHalf(kHalfTables, source[c]);
                    std::memcpy(target + c * 2, &half, 2);
                }
                else if (info.format == kChannelFormatByte)
                    target[c] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(std::clamp(source[c], -1.0f, 1.0f) * 127.0f)));
            }
        }
    }

    // The mesh's vertices with every channel as floats (colours as their 32-bit words), for packing.
    void CopyAsFloats(const VertexData& source, VertexData& floats)
    {
        // One fixed layout for the copy, whatever the source mesh uses. Compress depends on it
        // when it reads channel bytes through float pointers.
        floats.Resize(source.GetVertexCount(), source.GetChannelMask(), kDefaultStreamsLayout, kChannelsLayoutDefault);
        if (source.GetDataPtr() != nullptr)
            CopyChannels(source.GetVertexCount(), source.GetChannelMask(), source.GetChannels(), source.GetStreams(),
                         source.GetDataPtr(), floats.GetChannels(), floats.GetStreams(), floats.GetDataPtr());
    }

    // Rebuilds a unit vector's z from x and y; x and y are renormalized when they are longer than 1.
    void RebuildZ(float& x, float& y, float& z, bool positive)
    {
        // Quantized x and y can end up slightly outside the unit circle, where the square root
        // would have a negative argument. With x = y = 0.8, zz is -0.28, so both are divided by
        // 1.131, giving 0.707, and z becomes 0.
        const float zz = 1.0f - x * x - y * y;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
            z = 0.0f;
        }
        if (!positive)
            z = -z;
    }

    // True for an empty vector, or for one with a width of 1 to 32 whose bytes cover its items.
    // Decompress unpacks nothing before this has passed.
    bool FloatVectorSound(const PackedFloatVector& vector)
    {
        // A width of 0 unpacks to 0 / 0.
        return vector.m_NumItems == 0 || (vector.m_BitSize >= 1 && vector.m_BitSize <= 32 && vector.HoldsItems());
    }
    // Unlike the float form this accepts a width of 0, which is why Decompress limits the index
    // count separately.
    bool IntVectorSound(const PackedIntVector& vector) { return vector.m_BitSize <= 32 && vector.HoldsItems(); }
}

void CompressedMesh::Compress(const Mesh& mesh, int level)
{
    *this = CompressedMesh();
    // The old contents are already cleared, so a level outside 1 to 3 leaves an empty
    // CompressedMesh. The bind poses are not packed at any level and stay empty.
    if (level < 1 || level > 3)
        return;
    const BitWidths& widths = kLevelWidths[level - 1];
    VertexData floats;
    CopyAsFloats(mesh.GetVertexData(), floats);
    const uint32_t n = floats.GetVertexCount();
    auto chunks = [&](int channel) { return floats.MakeStrideIterator<uint8_t>(channel); };

    if (floats.HasChannel(kChannelVertex))
        m_Vertices.Pack(chunks(kChannelVertex).GetPointer(), 3, chunks(kChannelVertex).GetStride(), n, widths.positions, false);
    const std::vector<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    std::vector<uint16_t> indices(indexBytes.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    m_Triangles.Pack(indices.data(), static_cast<uint32_t>(indices.size()));

    if (floats.HasChannel(kChannelTexCoord0) && floats.HasChannel(kChannelTexCoord1))
    {
        // Both sets go into one vector of 2n pairs, set 0 first. With n = 100, set 1 starts at
        // float 200, where Decompress begins to read it.
        std::vector<float> both(4 * static_cast<size_t>(n));
        for (uint32_t v = 0; v < n; ++v)
        {
            std::memcpy(&both[2 * v], &chunks(kChannelTexCoord0)[v], 8);
            std::memcpy(&both[2 * (n + v)], &chunks(kChannelTexCoord1)[v], 8);
        }
        m_UV.Pack(both.data(), 2, 8, 2 * n, widths.texCoords, true);
    }
    else if (floats.HasChannel(kChannelTexCoord0))
        m_UV.Pack(chunks(kChannelTexCoord0).GetPointer(), 2, chunks(kChannelTexCoord0).GetStride(), n, widths.texCoords, true);
    else if (floats.HasChannel(kChannelTexCoord1))
        ReportError("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.", __LINE__);

    // Packs x and y straight from the channel and collects one bit for each dropped sign; a z of
    // exactly 0 counts as not positive. Tangents add a bit for w, which gives the order z, w, z, w
    // that Decompress reads with a stride of 2.
    auto packUnitVectors = [&](int channel, PackedFloatVector& xy, PackedIntVector& signs, bool withW) {
        std::vector<uint32_t> signBits;
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* value = reinterpret_cast<const float*>(&chunks(channel)[v]);
            signBits.push_back(value[2] > 0.0f ? 1 : 0);
            if (withW)
                signBits.push_back(value[3] > 0.0f ? 1 : 0);
        }
        xy.Pack(chunks(channel).GetPointer(), 2, chunks(channel).GetStride(), n, widths.normals, false);
        signs.Pack(signBits.data(), static_cast<uint32_t>(signBits.size()));
    };
    if (floats.HasChannel(kChannelNormal))
        packUnitVectors(kChannelNormal, m_Normals, m_NormalSigns, false);
    if (floats.HasChannel(kChannelTangent))
        packUnitVectors(kChannelTangent, m_Tangents, m_TangentSigns, true);
    if (floats.HasChannel(kChannelColor))
    {
        std::vector<uint32_t> colors(n);
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(&colors[v], &chunks(kChannelColor)[v], 4);
        m_Colors.Pack(colors.data(), n);
    }

    const std::vector<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        std::vector<uint32_t> weights, bones;
        for (const BoneInfluence& influence : skin)
        {
            // The last slot with a nonzero weight; slots after it are not stored. For a vertex
            // without weights it stays 0, and the first bone then gets the full 31.
            int last = 0;
            for (int j = 3; j >= 1; --j)
            {
                if (influence.weight[j] != 0.0f)
                {
                    last = j;
                    break;
                }
            }
            uint32_t sum = 0;
            // Stops once the sum reaches 31, because the decoder moves to the next vertex there
            // and would take a further weight as that vertex's first.
            for (int j = 0; j < 3 && j <= last && sum <= 30; ++j)
            {
                const uint32_t quantized = SaturatingFloatToUInt32(influence.weight[j] * 31.0f);
                weights.push_back(quantized);
                bones.push_back(static_cast<uint32_t>(influence.boneIndex[j]));
                sum += quantized;
            }
            // A sum below 31 would keep the decoder inside this vertex. With four influences the
            // remainder is the implied fourth weight, so only its bone is stored. With fewer, the
            // last stored weight absorbs it: 10, 10, 5 add up to 25, so the 5 becomes 11.
            if (last == 3 && sum <= 30)
                bones.push_back(static_cast<uint32_t>(influence.boneIndex[3]));
            else if (sum <= 30)
                weights.back() += 31 - sum;
        }
        m_Weights.Pack(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.Pack(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

// Stops at the first disagreement found. The checks down to the index count run before the mesh is
// touched; the errors inside the skin loop come later and leave it with new indices and a partly
// filled skin.
const char* CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!FloatVectorSound(m_Vertices) || !FloatVectorSound(m_UV) || !FloatVectorSound(m_BindPoses) ||
        !FloatVectorSound(m_Normals) || !FloatVectorSound(m_Tangents) || !IntVectorSound(m_Weights) ||
        !IntVectorSound(m_NormalSigns) || !IntVectorSound(m_TangentSigns) || !IntVectorSound(m_BoneIndices) ||
        !IntVectorSound(m_Triangles) || !IntVectorSound(m_Colors))
        return "a packed vector's bit size or data length does not match its item count";
    if (m_Vertices.m_NumItems % 3 != 0 || m_Vertices.m_NumItems / 3 > Mesh::kMaxVertexCount + 1u)
        return "the packed positions do not describe whole vertices";
    const uint32_t n = m_Vertices.m_NumItems / 3;
    const uint64_t n2 = 2ull * n;
    // No items means the channel is absent. Otherwise, for n = 100, texture coordinates need 200
    // or 400 floats, normals 200 with 100 signs, and tangents 200 with 200 signs. The skin may
    // hold at most four entries per vertex, and bind poses come in groups of 16 floats.
    if ((m_UV.m_NumItems != 0 && m_UV.m_NumItems != n2 && m_UV.m_NumItems != 2 * n2) ||
        (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != n2 || m_NormalSigns.m_NumItems != n)) ||
        (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != n2 || m_TangentSigns.m_NumItems != n2)) ||
        (m_Colors.m_NumItems != 0 && m_Colors.m_NumItems != n) || m_BindPoses.m_NumItems % 16 != 0 ||
        m_Weights.m_NumItems > 2 * n2 || m_BoneIndices.m_NumItems > 2 * n2)
        return "a packed channel's item count does not match the vertex count";
    if (m_Triangles.m_NumItems > kMaxIndexCount)
        return "the packed index count is beyond any mesh";

    std::vector<uint8_t>& indexBuffer = mesh.GetIndexBufferForWriting();
    const std::vector<uint32_t> indices = m_Triangles.Unpack();
    indexBuffer.resize(indices.size() * 2);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const uint16_t index = static_cast<uint16_t>(indices[i]);
        std::memcpy(&indexBuffer[2 * i], &index, 2);
    }

    uint32_t channels = 0;
    channels |= n != 0 ? (1u << kChannelVertex) : 0;
    channels |= m_Normals.m_NumItems != 0 ? (1u << kChannelNormal) : 0;
    channels |= m_UV.m_NumItems != 0 ? (1u << kChannelTexCoord0) : 0;
    // The test of n keeps an empty mesh from gaining this channel, since 0 items would also equal
    // twice 0.
    channels |= m_UV.m_NumItems == 2 * n2 && n != 0 ? (1u << kChannelTexCoord1) : 0;
    channels |= m_Tangents.m_NumItems != 0 ? (1u << kChannelTangent) : 0;
    channels |= m_Colors.m_NumItems != 0 ? (1u << kChannelColor) : 0;

    // The skin decides the stream layout, so it is rebuilt before the vertices are laid out.
    std::vector<BoneInfluence>& skin = mesh.GetSkinForWriting();
    skin.clear();
    if (m_Weights.m_NumItems != 0)
    {
        const std::vector<uint32_t> weights = m_Weights.Unpack();
        const std::vector<uint32_t> bones = m_BoneIndices.Unpack();
        skin.assign(n, BoneInfluence());
        // The weights are read as one stream: bone is the next bone entry, vertex and slot the
        // place being filled, and sum the 31sts already given to this vertex.
        size_t bone = 0;
        uint32_t vertex = 0;
        int slot = 0;
        uint32_t sum = 0;
        for (uint32_t q : weights)
        {
            if (vertex >= n || bone >= bones.size())
                return "the packed bone weights describe more vertices or bones than there are";
            BoneInfluence& influence = skin[vertex];
            influence.weight[slot] = static_cast<float>(q / 31.0);
            influence.boneIndex[slot] = static_cast<int32_t>(bones[bone++]);
            sum += q;
            // The vertex is complete: 20 and then 11 fill two slots with about 0.645 and 0.355.
            // The sum may pass 31, so the test is not for equality.
            if (sum >= 31)
            {
                ++vertex;
                slot = 0;
                sum = 0;
            }
            else if (slot == 2)
            {
                // The fourth influence has a bone entry but no weight entry, so this extra read
                // needs its own bounds check.
                if (bone >= bones.size())
                    return "the packed bone weights describe more vertices or bones than there are";
                // After 10, 10 and 5 the sum is 25, so the fourth weight is 6 / 31, about 0.194.
                influence.weight[3] = static_cast<float>((31 - sum) / 31.0);
                influence.boneIndex[3] = static_cast<int32_t>(bones[bone++]);
                ++vertex;
                slot = 0;
                sum = 0;
            }
            else
                ++slot;
        }
    }

    mesh.ResizeVertices(n, channels, mesh.GetStreamsLayout(), mesh.GetChannelsLayout());
    VertexData& data = mesh.GetVertexDataForWriting();
    // Scratch space shared by the float channels in turn; four floats per vertex is the widest
    // use, by the unit vectors.
    std::vector<float> values(4 * static_cast<size_t>(n));
    if (n != 0)
    {
        m_Vertices.Unpack(values.data(), 3, 12, 0, n);
        WriteChannel(data, kChannelVertex, values.data(), 3);
    }
    if ((channels & (1u << kChannelTexCoord0)) != 0)
    {
        m_UV.Unpack(values.data(), 2, 8, 0, n);
        WriteChannel(data, kChannelTexCoord0, values.data(), 2);
        if ((channels & (1u << kChannelTexCoord1)) != 0)
        {
            // The start is counted in floats, not pairs: 2 * n skips the whole of set 0.
            m_UV.Unpack(values.data(), 2, 8, 2 * n, n);
            WriteChannel(data, kChannelTexCoord1, values.data(), 2);
        }
    }
    if (m_BindPoses.m_NumItems != 0)
    {
        std::vector<Matrix4x4f>& bindPoses = mesh.GetBindPosesForWriting();
        // Sized first, because Unpack writes straight into the matrices.
        bindPoses.assign(m_BindPoses.m_NumItems / 16, Matrix4x4f());
        m_BindPoses.Unpack(bindPoses.data(), 16, sizeof(Matrix4x4f), 0, -1);
    }
    auto unpackUnitVectors = [&](int channel, const PackedFloatVector& xy, const PackedIntVector& signs, bool withW) {
        std::vector<float> pairs(n2);
        xy.Unpack(pairs.data(), 2, 8, 0, n);
        const std::vector<uint32_t> signBits = signs.Unpack();
        const int stride = withW ? 2 : 1;
        for (uint32_t v = 0; v < n; ++v)
        {
            // Groups of four for normals and tangents alike; WriteChannel cuts them to the
            // channel's dimension. The last component is -1 only for a tangent whose w bit is
            // clear, and 1 otherwise.
            float* target = &values[4 * static_cast<size_t>(v)];
            target[0] = pairs[2 * v];
            target[1] = pairs[2 * v + 1];
            RebuildZ(target[0], target[1], target[2], signBits[stride * v] != 0);
            target[3] = withW && signBits[stride * v + 1] == 0 ? -1.0f : 1.0f;
        }
        WriteChannel(data, channel, values.data(), 4);
    };
    if (m_Normals.m_NumItems != 0)
    {
        // Normals are three components in a float layout, four in the compact ones.
        unpackUnitVectors(kChannelNormal, m_Normals, m_NormalSigns, false);
    }
    if (m_Tangents.m_NumItems != 0)
        unpackUnitVectors(kChannelTangent, m_Tangents, m_TangentSigns, true);
    if (m_Colors.m_NumItems != 0)
    {
        const std::vector<uint32_t> colors = m_Colors.Unpack();
        // Colours are whole 32-bit words, so they bypass WriteChannel, which converts from floats.
        StrideIterator<uint32_t> target = data.MakeStrideIterator<uint32_t>(kChannelColor);
        for (uint32_t v = 0; !target.IsNull() && v < n; ++v)
            target[v] = colors[v];
    }
    return nullptr;
}
