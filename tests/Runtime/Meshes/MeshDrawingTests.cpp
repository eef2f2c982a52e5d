/*
 * Draws small meshes through the mesh drawing functions on a recording device and compares the
 * calls it logged. NewMesh gives every submesh its own index range, so the logged offsets and
 * counts tell which submesh was drawn. Draws picks out the matrix, transform and draw calls.
 * Matrices are logged without their values, so restored ones are checked through the device's
 * getters.
 */
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class MeshDrawingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        channels.Bind(0, 1); // positions
    }

    // Four vertices, submesh i drawing triangle (0, 1, i + 1) as its own index range.
    Mesh* NewMesh(int submeshes)
    {
        // Each submesh adds three 16-bit indices, 6 bytes, so submesh i starts at byte 6 * i. It
        // spans vertices 0 to i + 1, which makes i + 2 of them. With four vertices, three
        // submeshes are the most that fit.
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(uint32_t(submeshes), false);
        for (int i = 0; i < submeshes; ++i)
        {
            const uint16_t indices[3] = {0, 1, uint16_t(i + 1)};
            mesh->SetTriangles(indices, 3, uint32_t(i), kPrimitiveTriangles, kIndices16Bit);
        }
        return mesh;
    }

    // The matrix, transform and draw calls, in order.
    std::vector<std::string> Draws() const
    {
        // Other device calls are left out, so the expected lists do not depend on them. The list
        // is built from the log on each call, so ClearCalls decides where it begins.
        std::vector<std::string> draws;
        for (const RecordingGfxDevice::Call& call : device.GetCalls())
            if (call.name == "VBO.Draw" || call.name == "SetViewMatrix" || call.name == "SetWorldMatrix" ||
                call.name == "SetNormalizationBackface")
                draws.push_back(call.name + "(" + call.arguments + ")");
        return draws;
    }

    ChannelAssignments channels;
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}
} // namespace

// Every submesh in order, with the camera's view and the object's matrix, and the device's matrices as
// they were afterwards.
TEST_F(MeshDrawingTest, DrawMeshWithMatrixDrawsEverySubmeshAndRestoresTheMatrices)
{
    Mesh* mesh = NewMesh(3);
    // 7 and 8 differ from the camera's -5 and the object's 3, so the getters at the end can tell
    // restored matrices from leftover ones.
    device.SetViewMatrix(Translation(7));
    device.SetWorldMatrix(Translation(8));
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static Matrix4x4f camera = Translation(-5);
    ScopedInstall<CurrentCameraWorldToCamera> installCamera{gCurrentCameraWorldToCamera, [](Matrix4x4f& m) {
                                                                m = camera;
                                                                return true;
                                                            }};
    // Drops the two matrix calls made above, which would otherwise head the list.
    device.ClearCalls();
    DrawMeshWithMatrix(channels, *mesh, Translation(3), -1, 6);
    // The matrices are set once for all three draws. Index offsets go 0, 6, 12 and vertex counts
    // 2, 3, 4; the last two calls put the old matrices back.
    EXPECT_EQ(Draws(), (std::vector<std::string>{
                           "SetViewMatrix(matrix)",
                           "SetWorldMatrix(matrix)",
                           "SetNormalizationBackface(2, true)",
                           "VBO.Draw(1, 0, 3, 0, 0, 2)",
                           "VBO.Draw(1, 6, 3, 0, 0, 3)",
                           "VBO.Draw(1, 12, 3, 0, 0, 4)",
                           "SetViewMatrix(matrix)",
                           "SetWorldMatrix(matrix)",
                       }));
    EXPECT_EQ(device.GetViewMatrix().Get(0, 3), 7);
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 8);
}

TEST_F(MeshDrawingTest, OneSubmeshWithoutACameraKeepsTheView)
{
    Mesh* mesh = NewMesh(2);
    device.ClearCalls();
    DrawMeshSubsetWithChannels(channels, *mesh, Translation(3), 1);
    // No view is set before the draw because no camera is installed, yet both matrices are written
    // back afterwards. Offset 6 and three vertices identify submesh 1.
    EXPECT_EQ(Draws(), (std::vector<std::string>{
                           "SetWorldMatrix(matrix)",
                           "SetNormalizationBackface(1, false)",
                           "VBO.Draw(1, 6, 3, 0, 0, 3)",
                           "SetViewMatrix(matrix)",
                           "SetWorldMatrix(matrix)",
                       }));

    // A sprite mesh: the matrix of its rotation and position, transform type 0.
    device.ClearCalls();
    DrawSpriteMesh(channels, *mesh, Vector3f(1, 2, 3), Quaternionf::Identity(), 0);
    EXPECT_EQ(Draws()[1], "SetNormalizationBackface(0, false)");
    // Offset 0 with two vertices is submesh 0.
    EXPECT_EQ(Draws()[2], "VBO.Draw(1, 0, 3, 0, 0, 2)");

    // A mesh without indices has no buffer: nothing is drawn.
    Mesh* empty = Produce<Mesh>();
    device.ClearCalls();
    DrawMeshSubset(channels, *empty, 0);
    // Not even the matrix calls appear, so the missing buffer is noticed before the device's state
    // is touched.
    EXPECT_TRUE(Draws().empty());
}
