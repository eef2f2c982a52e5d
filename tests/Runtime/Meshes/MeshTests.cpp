/*
 * Exercises a mesh in memory and as bytes: its raw and packed forms, the refusal of damaged data,
 * the setters' checks, the bounds, and transformed or per-owner copies. Most tests start from one
 * sample mesh of four vertices and two submeshes. The serialization tests write it to bytes, read
 * them into a second mesh and compare the two. The console capture has to be opened before the
 * call whose reports are checked. Reading refuses bad data with a report and cleared geometry,
 * whereas Decompress returns null on success and something else on refusal.
 */
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
    class MeshTest : public ObjectModelTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTest::SetUp();
            RegisterAllClasses();
            Mesh::AddToClassRegistry();
            InitializeEngineClasses();
        }

        // The default name matters, because the corruption reports quote 'Quad'. Meshes that are
        // about to be read into get an empty name instead, so a name found afterwards must have
        // come from the bytes.
        Mesh* NewMesh(const char* name = "Quad")
        {
            Mesh* mesh = Produce<Mesh>();
            mesh->SetName(name);
            return mesh;
        }

        Mesh* NewSampleMesh()
        {
            Mesh* mesh = NewMesh();
            FillSampleMesh(*mesh);
            return mesh;
        }
    };

    // Where a sequence of bytes first occurs.
    size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& sequence)
    {
        // A sequence that does not occur gives bytes.size(), because std::search then returns the
        // end. Callers therefore test for a result below the size. An empty sequence would be
        // found at 0.
        return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), sequence.begin(), sequence.end()) - bytes.begin());
    }

    TEST_F(MeshTest, RawMeshRoundTripsByteForByte)
    {
        Mesh* mesh = NewSampleMesh();
        const std::vector<uint8_t> bytes = WriteObjectToBytes(*mesh);

        // The bind pose holding 0..15 column-major is stored row by row.
        ByteStream rows;
        // In column-major order element 4 is row 0, column 1, so steps of four walk along a row:
        // 0, 4, 8, 12 is the first row.
        for (int i : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
            rows.F32(static_cast<float>(i));
        EXPECT_LT(Find(bytes, rows.bytes), bytes.size());
        // A three-letter channel name would pad to 4; "Up" pads 2 bytes before its hash.
        ByteStream channel;
        channel.U32(2).U8('U').U8('p').U8(0).U8(0).U32(0x1234);
        EXPECT_LT(Find(bytes, channel.bytes), bytes.size());
        // The empty compressed mesh follows the vertex data: eleven vectors of zero items.
        ByteStream tail;
        for (int i = 0; i < 5; ++i)
            tail.U32(0).F32(0).F32(0).U32(0).U32(0);
        for (int i = 0; i < 6; ++i)
            tail.U32(0).U32(0).U32(0);
        EXPECT_LT(Find(bytes, tail.bytes), bytes.size());

        Mesh* read = NewMesh("");
        ConsoleCapture capture;
        ReadObjectFromBytes(*read, bytes);
        EXPECT_TRUE(capture.Reports().empty());
        EXPECT_STREQ(read->GetName(), "Quad");
        EXPECT_EQ(read->GetVertexCount(), 4u);
        EXPECT_EQ(read->GetSubMeshCount(), 2u);
        EXPECT_EQ(read->GetSkin().size(), 4u);
        // Element 4 holds 4 only if reading turns the stored rows back into columns; taking the
        // rows as they lie would put 1 here.
        EXPECT_EQ(read->GetBindPoses()[0][4], 4.0f);
        EXPECT_EQ(read->GetBlendShapeData().channels[0].name, "Up");
        EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    }

    TEST_F(MeshTest, CorruptMeshesAreRefusedWithTheirGeometryCleared)
    {
        struct Case
        {
            const char* problem;
            std::function<void(Mesh&)> corrupt;
        };
        // The limits come from the sample: with four vertices, 4 is the first blend-shape vertex
        // out of range, and with two bind poses, bone 2 is the first bone out of range. Too large
        // and negative bone indices end in the same report, as do a too long frame range and a
        // negative frame index.
        const Case cases[] = {
            {"a submesh reaches beyond the index buffer", [](Mesh& m) { m.GetSubMeshesForWriting()[1].indexCount = 100; }},
            {"an index is not below the vertex count", [](Mesh& m) { m.GetIndexBufferForWriting()[0] = 9; }},
            {"the skin does not have one entry per vertex", [](Mesh& m) { m.GetSkinForWriting().resize(3); }},
            {"a bone index is beyond the bind poses", [](Mesh& m) { m.GetSkinForWriting()[1].boneIndex[1] = 2; }},
            {"a bone index is beyond the bind poses", [](Mesh& m) { m.GetSkinForWriting()[1].boneIndex[2] = -1; }},
            {"a blend-shape vertex is beyond the vertices", [](Mesh& m) { m.GetBlendShapeDataForWriting().vertices[0].index = 4; }},
            {"a blend shape reaches beyond the blend-shape vertices",
             [](Mesh& m) { m.GetBlendShapeDataForWriting().shapes[0].firstVertex = 1; }},
            {"a blend-shape channel reaches beyond the blend shapes",
             [](Mesh& m) { m.GetBlendShapeDataForWriting().channels[0].frameCount = 2; }},
            {"a blend-shape channel reaches beyond the blend shapes",
             [](Mesh& m) { m.GetBlendShapeDataForWriting().channels[0].frameIndex = -1; }},
            {"the blend shapes do not have one full weight each", [](Mesh& m) { m.GetBlendShapeDataForWriting().fullWeights.clear(); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.problem);
            Mesh* mesh = NewSampleMesh();
            c.corrupt(*mesh);
            const std::vector<uint8_t> bytes = WriteObjectToBytes(*mesh);
            Mesh* read = NewMesh("");
            ConsoleCapture capture;
            ReadObjectFromBytes(*read, bytes);
            EXPECT_TRUE(capture.HasReport(std::string("Mesh 'Quad' is corrupt (") + c.problem + "); its geometry is cleared."));
            EXPECT_EQ(read->GetVertexCount(), 0u);
            EXPECT_EQ(read->GetVertexData().GetDataPtr(), nullptr);
            EXPECT_TRUE(read->GetIndexBuffer().empty());
            EXPECT_EQ(read->GetSubMeshCount(), 1u);
            EXPECT_TRUE(read->GetSkin().empty());
            EXPECT_TRUE(read->GetBlendShapeData().shapes.empty());
            std::vector<int32_t> triangles;
            read->GetAllTriangles(triangles);
            EXPECT_TRUE(triangles.empty());
        }
    }

    TEST_F(MeshTest, CompressedMeshRoundTripsThroughItsPackedForm)
    {
        Mesh* mesh = NewSampleMesh();
        mesh->SetMeshCompression(2);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(*mesh);
        // No raw geometry: empty index buffer and skin, then vertex data with no channels and no vertices.
        ByteStream empty;
        empty.U32(0).U32(0).U32(0).U32(0).U32(6);
        EXPECT_LT(Find(bytes, empty.bytes), bytes.size());

        Mesh* read = NewMesh("");
        ConsoleCapture capture;
        ReadObjectFromBytes(*read, bytes);
        EXPECT_TRUE(capture.Reports().empty());
        ASSERT_EQ(read->GetVertexCount(), 4u);
        EXPECT_EQ(read->GetIndexBuffer(), mesh->GetIndexBuffer());
        EXPECT_EQ(read->GetAvailableChannels(), mesh->GetAvailableChannels());
        const std::vector<Vector3f> positions = read->GetVertices();
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(positions[v].x, mesh->GetVertices()[v].x, 1e-4f);
            EXPECT_NEAR(positions[v].y, mesh->GetVertices()[v].y, 1e-4f);
        }
        // Vertex 2's normal is (0, 0.6, -0.8). The negative z matters: the packed form keeps the
        // signs of normals apart from their numbers, so a lost sign would show here.
        const Vector3f normal = read->GetVertexData().MakeStrideIterator<Vector3f>(kChannelNormal)[2];
        EXPECT_NEAR(normal.y, 0.6f, 0.01f);
        EXPECT_NEAR(normal.z, -0.8f, 0.01f);
        EXPECT_EQ(read->GetVertexData().MakeStrideIterator<Vector4f>(kChannelTangent)[1].w, -1.0f);
        EXPECT_EQ(read->GetVertexData().MakeStrideIterator<uint32_t>(kChannelColor)[3], 0x80808080u);
        ASSERT_EQ(read->GetSkin().size(), 4u);
        // Weights come back in steps of 1/31. The two of vertex 1 are 15 and 16 parts, 15 + 16 =
        // 31, so they still add up to one.
        EXPECT_NEAR(read->GetSkin()[1].weight[0], 15.0f / 31.0f, 1e-6f);
        EXPECT_NEAR(read->GetSkin()[1].weight[1], 16.0f / 31.0f, 1e-6f);
        EXPECT_EQ(read->GetSkin()[1].boneIndex[1], 1);
        EXPECT_EQ(read->GetSkin()[0].weight[0], 1.0f);

        // Cloning copies the raw data whatever the level says.
        Mesh* copy = NewMesh("");
        // Both the write and the read are given the cloning flag, so they agree on the form of the
        // bytes. The comparison after it is exact, without the tolerance the packed form needs.
        ReadObjectFromBytes(*copy, WriteObjectToBytes(*mesh, TransferFlags::Cloning), TransferFlags::Cloning);
        EXPECT_EQ(copy->GetVertices()[2], mesh->GetVertices()[2]);
    }

    TEST_F(MeshTest, CompressionLevelsOutsideOneToThreeNeverMakeNaNs)
    {
        // Written: the raw form with level 0.
        Mesh* mesh = NewSampleMesh();
        mesh->SetMeshCompression(5);
        Mesh* read = NewMesh("");
        ReadObjectFromBytes(*read, WriteObjectToBytes(*mesh));
        EXPECT_EQ(read->GetMeshCompression(), 0);
        EXPECT_EQ(read->GetVertices()[2], Vector3f(1, 1, 0));

        // Read: refused.
        mesh->GetBlendShapeDataForWriting() = BlendShapeData();
        mesh->SetMeshCompression(2);
        std::vector<uint8_t> bytes = WriteObjectToBytes(*mesh);
        // The level follows the bone name hashes (none) and the root bone hash (0).
        ByteStream fields;
        fields.U32(0).U32(0).U8(2).U8(0).U8(1);
        const size_t at = Find(bytes, fields.bytes);
        // The patch below writes into the array, so a pattern that was not found has to end the
        // test. A match is 11 bytes long, which puts at + 8 inside the array.
        ASSERT_LT(at, bytes.size());
        // Two 32-bit zeros take bytes 0 to 7 of the match, so the level is byte 8; it changes from
        // 2 to 7.
        bytes[at + 8] = 7;
        ConsoleCapture capture;
        Mesh* refused = NewMesh("");
        ReadObjectFromBytes(*refused, bytes);
        EXPECT_TRUE(capture.HasReport("Mesh 'Quad' is corrupt (its compression level is outside 1-3); its geometry is cleared."));
        EXPECT_EQ(refused->GetVertexCount(), 0u);
    }

    TEST_F(MeshTest, InconsistentPackedVectorsAreRefused)
    {
        Mesh* mesh = NewSampleMesh();
        CompressedMesh sound;
        // Compressed once and then copied for each case. The last check decompresses this
        // unaltered one, which shows that the refusals come from the alterations.
        sound.Compress(*mesh, 3);
        struct Case
        {
            const char* name;
            std::function<void(CompressedMesh&)> corrupt;
        };
        // The counts are measured against four vertices. Positions are three floats each, so 12
        // are whole and 13 are not. A uv set takes 4 x 2 = 8 floats, so one set is 8, two are 16,
        // and 6 is neither. Three normal signs are too few for four normals.
        const Case cases[] = {
            {"bit size above 32", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 33; }},
            {"zero width floats", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 0; }},
            {"data shorter than the items", [](CompressedMesh& c) { c.m_Triangles.m_Data.pop_back(); }},
            {"positions not whole vertices", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 13; }},
            {"more normals than vertices", [](CompressedMesh& c) { c.m_Normals.m_NumItems = 10; }},
            {"normal signs missing", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems = 3; }},
            {"tangent signs missing", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems = 4; }},
            {"colours for other vertices", [](CompressedMesh& c) { c.m_Colors.m_NumItems = 2; }},
            {"uv neither one nor two sets", [](CompressedMesh& c) { c.m_UV.m_NumItems = 6; }},
            {"partial bind pose", [](CompressedMesh& c) {
                 const float values[17] = {};
                 c.m_BindPoses.Pack(values, 17, 8);
             }},
            {"weights for more vertices", [](CompressedMesh& c) {
                 const uint32_t weights[5] = {31, 31, 31, 31, 31};
                 const uint32_t bones[5] = {};
                 // Weights and bones are packed with the same count, 5 and 5, so they agree with
                 // each other and it is the vertex count of 4 that is exceeded.
                 c.m_Weights.Pack(weights, 5);
                 c.m_BoneIndices.Pack(bones, 5);
             }},
            {"weights without their bones", [](CompressedMesh& c) { c.m_BoneIndices.Pack(static_cast<const uint32_t*>(nullptr), 0); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CompressedMesh corrupt = sound;
            c.corrupt(corrupt);
            Mesh* target = NewMesh("Target");
            EXPECT_NE(corrupt.Decompress(*target), nullptr);
        }
        Mesh* target = NewMesh("Target");
        EXPECT_EQ(sound.Decompress(*target), nullptr);
    }

    TEST_F(MeshTest, DecompressionConvertsIntoCompactLayouts)
    {
        // The capabilities are global, so they are saved here and put back before the first
        // ASSERT: a failed ASSERT returns at once and would leave the changed value to later
        // tests.
        GraphicsCaps saved = gGraphicsCaps;
        gGraphicsCaps.hasHalfVertexFormat = true;
        Mesh* mesh = NewSampleMesh();
        mesh->GetSkinForWriting().clear();
        mesh->GetBlendShapeDataForWriting() = BlendShapeData();
        mesh->SetStreamCompression(2);
        CompressedMesh packed;
        packed.Compress(*mesh, 1);
        Mesh* target = NewMesh("Target");
        target->SetStreamCompression(2);
        EXPECT_EQ(packed.Decompress(*target), nullptr);
        gGraphicsCaps = saved;

        const VertexData& data = target->GetVertexData();
        ASSERT_EQ(data.GetChannel(kChannelNormal).format, kChannelFormatByte);
        ASSERT_EQ(data.GetChannel(kChannelTexCoord0).format, kChannelFormatFloat16);
        EXPECT_EQ(data.MakeStrideIterator<int8_t>(kChannelNormal)[0 * 4 + 2], 0);  // vertex 0's x
        // The iterator steps by whole vertices, so [2] is the x byte of vertex 2; normal[1] and
        // normal[2] then walk on to its y and z.
        const int8_t* normal = &data.MakeStrideIterator<int8_t>(kChannelNormal)[2];
        // Scaled values are rounded to the nearest integer: 76.2 becomes 76 and -101.6 becomes
        // -102, where cutting off would give -101.
        EXPECT_EQ(normal[1], 76);    // 0.6 x 127
        EXPECT_EQ(normal[2], -102);  // -0.8 x 127
        const uint16_t* uv = &data.MakeStrideIterator<uint16_t>(kChannelTexCoord0)[2];
        // As a half float, 0x3C00 has sign 0, exponent field 15, which is the bias, and mantissa
        // 0, so it is 1.0 x 2^0.
        EXPECT_EQ(uv[0], 0x3C00);  // 1.0
    }

    // A refused setter reports and leaves the mesh as it was, so one mesh can serve for the whole
    // sequence.
    TEST_F(MeshTest, VertexSettersCheckTheirSizes)
    {
        Mesh* mesh = NewSampleMesh();
        ConsoleCapture capture;
        std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
        mesh->SetVertices(many.data(), 65536);
        EXPECT_TRUE(capture.HasReport("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        mesh->SetVertices(many.data(), 3);
        EXPECT_TRUE(capture.HasReport(
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."));
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        mesh->SetNormals(many.data(), 3);
        EXPECT_TRUE(capture.HasReport("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
        const float uvs[6] = {};
        // Sets are counted from 0 in the call but named from 1 in the report, so set 1 is reported
        // as uv2.
        mesh->SetUV(1, uvs, 3);
        EXPECT_TRUE(capture.HasReport("Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
        mesh->SetNormals(nullptr, 0);
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kChannelNormal));

        // 65535 vertices are allowed; the new ones get white colours and uv1 copied from uv0.
        mesh->SetUV(1, std::vector<float>(8, 0.5f).data(), 4);
        many.resize(65535, Vector3f(0, 0, 0));
        capture.Clear();
        mesh->SetVertices(many.data(), 65535);
        EXPECT_TRUE(capture.Reports().empty());
        EXPECT_EQ(mesh->GetVertexCount(), 65535u);
        EXPECT_EQ(mesh->GetVertexData().MakeStrideIterator<uint32_t>(kChannelColor)[100], 0xFFFFFFFFu);
        // Vertex 100 is new and takes uv0's value, 0. Vertex 1 existed before the growth and keeps
        // the 0.5 set above, so growing must not overwrite old values.
        EXPECT_EQ(mesh->GetVertexData().MakeStrideIterator<float>(kChannelTexCoord1)[100], 0.0f);
        EXPECT_EQ(mesh->GetVertexData().MakeStrideIterator<float>(kChannelTexCoord1)[1], 0.5f);

        // Reading texture coordinates back, per set.
        const std::vector<Vector2f> second = mesh->GetUV(1);
        ASSERT_EQ(second.size(), 65535u);
        EXPECT_EQ(second[1].x, 0.5f);
        EXPECT_EQ(second[1].y, 0.5f);
        EXPECT_EQ(second[100].x, 0.0f);
        EXPECT_EQ(mesh->GetUV(0).size(), mesh->GetVertexData().HasChannel(kChannelTexCoord0) ? 65535u : 0u);
        mesh->SetUV(1, nullptr, 0);
        EXPECT_TRUE(mesh->GetUV(1).empty());
        EXPECT_TRUE(mesh->GetUV(2).empty());
    }

    TEST_F(MeshTest, TrianglesMoveLaterSubmeshesAndConvertTopologies)
    {
        Mesh* mesh = NewSampleMesh();
        const uint32_t six[6] = {0, 1, 2, 2, 3, 0};
        ASSERT_TRUE(mesh->SetTriangles(six, 6, 0, 0, 0));
        // Submesh 0 now has 6 indices of 2 bytes each, so submesh 1 moves to byte 12 while its
        // triangle stays 0 2 3.
        EXPECT_EQ(mesh->GetSubMeshes()[1].firstByte, 12u);
        std::vector<int32_t> triangles;
        mesh->GetTriangles(triangles, 1);
        EXPECT_EQ(triangles, (std::vector<int32_t>{0, 2, 3}));

        // As a strip this is (0 1 2), (1 2 2) and (2 2 3). The last two repeat a vertex and are
        // dropped, leaving one triangle.
        const uint16_t strip[5] = {0, 1, 2, 2, 3};
        ASSERT_TRUE(mesh->SetTriangles(strip, 5, 0, kPrimitiveTriangleStrip, kIndices16Bit));
        const uint16_t quad[4] = {0, 1, 2, 3};
        // The quad 0 1 2 3 becomes (0 1 2) and (0 2 3), so the combined list has 3 + 6 = 9
        // indices.
        ASSERT_TRUE(mesh->SetTriangles(quad, 4, 1, kPrimitiveQuads, kIndices16Bit));
        mesh->GetAllTriangles(triangles);
        EXPECT_EQ(triangles, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 2, 3}));

        ConsoleCapture capture;
        ASSERT_TRUE(mesh->SetTriangles(six, 6, 1, kPrimitiveLines, 0));
        triangles.clear();
        mesh->GetTriangles(triangles, 1);
        EXPECT_TRUE(capture.HasReport("Failed getting triangles. Submesh topology is lines or points."));
        const uint32_t outside[3] = {0, 1, 4};
        EXPECT_FALSE(mesh->SetTriangles(outside, 3, 0, 0, 0));
        EXPECT_TRUE(capture.HasReport("Failed setting triangles. Some indices are referencing out of bounds vertices."));
        // Five indices are not whole triangles, submesh 2 does not exist in a mesh of two, and
        // null may not come with a count of 3.
        EXPECT_FALSE(mesh->SetTriangles(six, 5, 0, 0, 0));
        EXPECT_FALSE(mesh->SetTriangles(six, 3, 2, 0, 0));
        EXPECT_FALSE(mesh->SetTriangles(nullptr, 3, 0, 0, 0));
        EXPECT_TRUE(capture.HasReport("failed setting triangles. triangles is NULL"));
    }

    TEST_F(MeshTest, BoundsIncludeBlendShapeDisplacements)
    {
        Mesh* mesh = NewSampleMesh();
        // Vertex 2 lies at z = 0, yet the box reaches z = 2: that part comes from the blend-shape
        // displacement.
        EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(1, 1, 2));
        EXPECT_EQ(mesh->GetSubMeshes()[1].localAABB.GetMin(), Vector3f(0, 0, 0));
        // The range runs from the lowest to the highest index used, 0 to 3, so it counts 4
        // vertices although the triangle 0 2 3 uses three.
        EXPECT_EQ(mesh->GetSubMeshes()[1].firstVertex, 0u);
        EXPECT_EQ(mesh->GetSubMeshes()[1].vertexCount, 4u);

        const AABB bounds = mesh->GetBounds();
        // Clear(true) drops the vertices but keeps the channel layout, one submesh and the bounds;
        // the box was copied beforehand to compare with.
        mesh->Clear(true);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_NE(mesh->GetAvailableChannels(), 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetBounds().m_Center, bounds.m_Center);
    }
}

namespace
{
    TEST_F(MeshTest, TransformedCopyBakesTheMatrixIntoPositionsAndDirections)
    {
        Mesh* source = NewSampleMesh();
        Matrix4x4f scale;
        for (int i = 0; i < 16; ++i)
            scale[i] = i % 5 == 0 ? 1.0f : 0.0f;
        scale.Get(0, 0) = 2.0f;
        scale.Get(2, 2) = 4.0f;
        Mesh* copy = NewMesh("Scaled");
        copy->CopyTransformedFrom(*source, scale);
        EXPECT_EQ(copy->GetVertices()[2], Vector3f(2, 1, 0));
        const Vector3f normal = copy->GetVertexData().MakeStrideIterator<Vector3f>(kChannelNormal)[2];
        // (0, 0.6, -0.8) by the inverse transpose diag(1/2, 1, 1/4), renormalized.
        EXPECT_NEAR(normal.y, 0.6f / std::sqrt(0.36f + 0.04f), 1e-5f);
        // -0.8 / 4 = -0.2 and 0.6 stays, a length of about 0.632; divided by it, the normal is
        // about (0, 0.949, -0.316).
        EXPECT_NEAR(normal.z, -0.2f / std::sqrt(0.36f + 0.04f), 1e-5f);
        EXPECT_EQ(copy->GetVertexData().MakeStrideIterator<Vector4f>(kChannelTangent)[1].w, -1.0f);
        EXPECT_EQ(copy->GetIndexBuffer(), source->GetIndexBuffer());
        EXPECT_EQ(copy->GetBounds().m_Extents, source->GetBounds().m_Extents);
    }

    TEST_F(MeshTest, InstantiatingForAnOwnerCopiesOnce)
    {
        Mesh* shared = NewSampleMesh();
        Mesh* owner = NewMesh("Owner");
        ConsoleCapture capture;
        Mesh* instance = InstantiateMeshForOwner(shared, *owner);
        ASSERT_NE(instance, shared);
        // The player is always in play mode: no edit-mode warning.
        EXPECT_TRUE(capture.Reports().empty());
        EXPECT_STREQ(instance->GetName(), "Quad Instance");
        EXPECT_EQ(instance->GetVertices(), shared->GetVertices());
        // An instance already made for this owner is returned as it is, so repeated calls do not
        // pile up copies.
        EXPECT_EQ(InstantiateMeshForOwner(instance, *owner), instance);

        // Without a mesh the owner still gets one, named after the owner and marked with the
        // owner's instance ID.
        Mesh* fresh = InstantiateMeshForOwner(nullptr, *owner);
        EXPECT_STREQ(fresh->GetName(), "Owner");
        EXPECT_EQ(fresh->GetOwnerInstanceID(), static_cast<uint32_t>(owner->GetInstanceID()));
    }
}
