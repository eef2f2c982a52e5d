/*
 * Checks how a mesh hands its vertices and indices to the graphics device. A recording device is
 * installed for the length of each test and logs its calls as text, so the tests can state exactly
 * which uploads a request causes, and that a repeated request causes none. They mostly ask a mesh
 * for its buffer, edit the mesh or clear the log, and ask again. Uploading waits for such a
 * request, except that a mesh loaded as unreadable uploads in PostLoad and then drops its CPU
 * copies.
 */
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    // One bit per channel. The recorded masks use the same bits: 0x19 is position, uv0 and uv1,
    // and colour adds 4 to make 0x1d.
    constexpr uint32_t kPosition = 1u << kChannelVertex;
    constexpr uint32_t kColour = 1u << kChannelColor;
    constexpr uint32_t kUV0 = 1u << kChannelTexCoord0;

    class MeshUploadTest : public ObjectModelTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTest::SetUp();
            RegisterAllClasses();
            Mesh::AddToClassRegistry();
            InitializeEngineClasses();
        }

        // A quad with positions and uv0, two triangles in one submesh.
        Mesh* NewQuad()
        {
            Mesh* mesh = Produce<Mesh>();
            const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
            const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            // Positions come first, because the later setters check their sizes and indices
            // against the vertex count.
            mesh->SetVertices(positions, 4);
            mesh->SetUV(0, uvs, 4);
            mesh->SetTriangles(indices, 6, 0, kPrimitiveTriangles, kIndices16Bit);
            return mesh;
        }

        std::vector<std::string> Calls() const { return device.GetCallTexts(); }

        RecordingGfxDevice device;
        // Declared after the device it points to, so it is destroyed first and the device outlives
        // its installation.
        ScopedGfxDevice installed{&device};
    };

    TEST_F(MeshUploadTest, AMeshWithoutIndicesHasNoBuffer)
    {
        Mesh* mesh = Produce<Mesh>();
        EXPECT_EQ(mesh->GetUploadedVBO(kPosition), nullptr);
        EXPECT_TRUE(Calls().empty());

        // A mesh that loses its indices loses its buffer.
        Mesh* quad = NewQuad();
        ASSERT_NE(quad->GetUploadedVBO(kPosition), nullptr);
        quad->Clear(false);
        // The log is cleared after Clear, so the deletion seen below is made by the next request
        // for the buffer.
        device.ClearCalls();
        EXPECT_EQ(quad->GetUploadedVBO(kPosition), nullptr);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"DeleteVBO(1)"}));
    }

    TEST_F(MeshUploadTest, UploadsLazilyAndOnlyWhatChanged)
    {
        Mesh* mesh = NewQuad();
        VBO* buffer = mesh->GetUploadedVBO(kPosition);
        // The 80 bytes are 4 vertices of 12 bytes position and 8 bytes uv0; uv1 adds none, as it
        // reads uv0's bytes.
        ASSERT_NE(buffer, nullptr);
        // Vertex data carries uv1 reading uv0's data: mask 0x19 = position, uv0, uv1.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateVBO(1)", "VBO.SetVertexData(1, 0x19, 4, 80, 0 0 0 0)",
                                                     "VBO.SetIndexData(1, 6, 1, false)"}));
        // Records the channels asked for, not those the buffer happens to carry, which is why
        // asking for uv0 uploads once more.
        EXPECT_EQ(mesh->GetUploadedChannels(), kPosition);

        // A further channel uploads the vertices again, not the indices.
        device.ClearCalls();
        EXPECT_EQ(mesh->GetUploadedVBO(kUV0), buffer);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"VBO.SetVertexData(1, 0x19, 4, 80, 0 0 0 0)"}));
        EXPECT_EQ(mesh->GetUploadedChannels(), kPosition | kUV0);

        // Asking for fewer channels never uploads; 0 asks for positions.
        device.ClearCalls();
        mesh->GetUploadedVBO(kPosition);
        mesh->GetUploadedVBO(0);
        EXPECT_TRUE(Calls().empty());

        // Editing vertices re-sends the vertices; editing triangles re-sends both.
        const Vector3f moved[4] = {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 1, 1), Vector3f(0, 1, 1)};
        mesh->SetVertices(moved, 4);
        mesh->GetUploadedVBO(kPosition);
        EXPECT_EQ(device.CountCalls("VBO.SetVertexData"), 1);
        EXPECT_EQ(device.CountCalls("VBO.SetIndexData"), 0);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles, kIndices16Bit);
        mesh->GetUploadedVBO(kPosition);
        EXPECT_EQ(device.LastArguments("VBO.SetIndexData"), "1, 3, 1, false");
        EXPECT_EQ(device.GetRecordingVBO(1)->indices, (std::vector<uint16_t>{0, 1, 2}));
    }

    TEST_F(MeshUploadTest, SecondTextureSetReadsTheFirstOnesData)
    {
        Mesh* mesh = NewQuad();
        VertexBufferData data;
        mesh->GetVertexBufferData(data, kPosition);
        EXPECT_EQ(data.channels[kChannelTexCoord1], data.channels[kChannelTexCoord0]);
        EXPECT_NE(data.streams[data.channels[kChannelTexCoord0].stream].channelMask & (1u << kChannelTexCoord1), 0u);
        // The mesh itself is unchanged.
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kChannelTexCoord1));
        // The description points into the mesh's own vertex memory; nothing is copied, so it must
        // not outlive that data.
        EXPECT_EQ(data.data, mesh->GetVertexData().GetDataPtr());
        EXPECT_EQ(data.vertexCount, 4u);
    }

    TEST_F(MeshUploadTest, AskingForColoursGivesTheMeshWhiteColours)
    {
        Mesh* mesh = NewQuad();
        mesh->GetUploadedVBO(kPosition | kColour);
        ASSERT_TRUE(mesh->GetVertexData().HasChannel(kChannelColor));
        // Later reads see the white colours; positions survive the re-layout.
        StrideIterator<uint32_t> colours = mesh->GetVertexData().MakeStrideIterator<uint32_t>(kChannelColor);
        // The iterator is taken after the request, since adding the colour channel rebuilds the
        // vertex layout.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(colours[i], 0xFFFFFFFFu);
        EXPECT_EQ(mesh->GetVertices()[2], Vector3f(1, 1, 0));
        // The first 7 characters are the buffer number and the channel mask.
        EXPECT_EQ(device.LastArguments("VBO.SetVertexData").substr(0, 7), "1, 0x1d");
    }

    TEST_F(MeshUploadTest, DynamicMeshesAskForDynamicStreamsAndReuploadLostBuffers)
    {
        Mesh* mesh = NewQuad();
        mesh->MarkDynamic();
        mesh->GetUploadedVBO(kPosition);
        // Compared with a static mesh, the first stream's mode is 2 instead of 0 and the index
        // flag is true.
        EXPECT_EQ(device.LastArguments("VBO.SetVertexData"), "1, 0x19, 4, 80, 2 0 0 0");
        EXPECT_EQ(device.LastArguments("VBO.SetIndexData"), "1, 6, 1, true");

        device.ClearCalls();
        device.GetRecordingVBO(1)->lostVertexBuffer = true;
        mesh->GetUploadedVBO(kPosition);
        EXPECT_EQ(device.CountCalls("VBO.SetVertexData"), 1);

        // A static mesh ignores the lost flag: its buffer restores itself.
        Mesh* still = NewQuad();
        still->GetUploadedVBO(kPosition);
        // Buffers are numbered in the order the device makes them, so the second mesh owns number
        // 2.
        device.GetRecordingVBO(2)->lostVertexBuffer = true;
        device.ClearCalls();
        still->GetUploadedVBO(kPosition);
        EXPECT_TRUE(Calls().empty());
    }

    TEST_F(MeshUploadTest, TopologyMaskNamesEverySubmeshTopology)
    {
        Mesh* mesh = NewQuad();
        // The second submesh has to exist before triangles can be set on it.
        mesh->SetSubMeshCount(2, false);
        const uint16_t line[2] = {0, 1};
        mesh->SetTriangles(line, 2, 1, kPrimitiveLines, kIndices16Bit);
        IndexBufferData data;
        mesh->GetIndexBufferData(data);
        // 6 triangle indices and 2 line indices.
        EXPECT_EQ(data.count, 8u);
        EXPECT_EQ(data.topologyMask, (1u << kPrimitiveTriangles) | (1u << kPrimitiveLines));
    }

    TEST_F(MeshUploadTest, ReleaseTellsUsersBeforeTheBufferGoes)
    {
        Mesh* mesh = NewQuad();
        mesh->GetUploadedVBO(kPosition);
        device.ClearCalls();
        DestroySingleObject(mesh);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"DeleteVBO(1)"}));
    }

    TEST_F(MeshUploadTest, AnUnreadableMeshKeepsOnlyItsBufferAfterLoading)
    {
        const std::vector<uint8_t> bytes = UnreadableMeshBytes(*NewQuad());
        ASSERT_FALSE(bytes.empty());
        Mesh* mesh = Produce<Mesh>();
        ReadObjectFromBytes(*mesh, bytes);
        device.ClearCalls();
        // PostLoad does the upload, as the log was cleared after reading. The 96 bytes are 4 x (12
        // + 8 + 4), the last 4 being the colour.
        mesh->PostLoad(0);
        ASSERT_FALSE(mesh->IsReadable());
        // Uploaded with a colour channel, then the CPU copies go; the layout stays.
        EXPECT_EQ(device.GetCallTexts(),
                  (std::vector<std::string>{"CreateVBO(1)", "VBO.SetVertexData(1, 0x1d, 4, 96, 0 0 0 0)",
                                            "VBO.SetIndexData(1, 6, 1, false)", "VBO.ReleaseCPUCopy(1)"}));
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
        // The count is kept without the data, so it says nothing about whether vertices can be
        // read.
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_TRUE(mesh->GetIndexBuffer().empty());
        // The buffer is all there is now: handed out as it is.
        device.ClearCalls();
        EXPECT_EQ(mesh->GetUploadedVBO(kPosition | kUV0), device.GetRecordingVBO(1));
        EXPECT_TRUE(Calls().empty());
    }

    TEST_F(MeshUploadTest, CopyToVBOFillsTheCallersBuffer)
    {
        Mesh* mesh = Produce<Mesh>();
        VBO* own = device.CreateVBO();
        // A mesh without indices fills nothing and returns false.
        EXPECT_FALSE(mesh->CopyToVBO(kPosition, *own));
        Mesh* quad = NewQuad();
        EXPECT_TRUE(quad->CopyToVBO(kPosition, *own));
        EXPECT_EQ(device.GetRecordingVBO(1)->indices.size(), 6u);
        EXPECT_EQ(device.GetRecordingVBO(1)->vertexBytes.size(), 80u);
        // The buffer belongs to the caller, so the test has to delete it.
        device.DeleteVBO(own);
    }
}
