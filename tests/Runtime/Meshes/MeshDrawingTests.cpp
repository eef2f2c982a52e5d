#include "Runtime/Graphics/ChannelAssignments.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

TEST(MeshDrawingTest, DrawVBOSubsetDrawsTheClampedSubmeshRange)
{
    RecordingGfxDevice device;
    VBO* buffer = device.CreateVBO();
    Mesh mesh(kMemBaseObject);
    ChannelAssignments channels;
    mesh.GetSubMeshesForWriting().clear();
    device.ClearCalls();
    DrawVBOSubset(*buffer, mesh, channels, 0);
    EXPECT_TRUE(device.GetCalls().empty()) << "a mesh without submeshes draws nothing";

    std::vector<SubMesh>& submeshes = mesh.GetSubMeshesForWriting();
    submeshes.resize(2);
    device.ClearCalls();
    submeshes[0] = {0, 6, kPrimitiveTriangles, 0, 4};
    submeshes[1] = {12, 4, kPrimitiveQuads, 4, 8};
    for (int index : {0, 1, 5, -3})
        DrawVBOSubset(*buffer, mesh, channels, index);
    std::vector<std::string> draws;
    for (const RecordingGfxDevice::Call& call : device.GetCalls())
        draws.push_back(call.name + " " + call.arguments);
    EXPECT_EQ(draws, (std::vector<std::string>{
                         "VBO.DrawVBO 1, 0, 6, 0, 0, 4",
                         "VBO.DrawVBO 1, 12, 4, 2, 4, 8",
                         "VBO.DrawVBO 1, 12, 4, 2, 4, 8",
                         "VBO.DrawVBO 1, 0, 6, 0, 0, 4",
                     }));
    device.DeleteVBO(buffer);
}
