/*
 * Draws meshes through the current device for callers that bring their own matrix. DrawSpriteMesh
 * and DrawMeshSubsetWithChannels only choose the matrix and transform type; DrawMeshWithMatrix
 * does the work, saving the device's view and world matrices, drawing and putting them back.
 */
#include "Runtime/Meshes/MeshDrawing.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"

constinit InstallSlot<CurrentCameraWorldToCamera> gCurrentCameraWorldToCamera;

void DrawMeshWithMatrix(const ChannelAssignments& channels, Mesh& mesh, const Matrix4x4f& matrix, int submesh,
                        int transformType)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f worldToCamera;
    // With no hook installed or no current camera, the view matrix already on the device stays in
    // use.
    if (CurrentCameraWorldToCamera* camera = gCurrentCameraWorldToCamera.Get(); camera != nullptr && camera(worldToCamera))
        device.SetViewMatrix(worldToCamera);
    SetupObjectMatrix(matrix, transformType);
    if (submesh == -1)
    {
        const int count = int(mesh.GetSubMeshCount());
        for (int index = 0; index < count; ++index)
            DrawMeshSubset(channels, mesh, index);
    }
    else
        DrawMeshSubset(channels, mesh, submesh);
    // Both matrices are restored even if no camera replaced the view, because SetupObjectMatrix
    // works on shared device state that later draws read.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawSpriteMesh(const ChannelAssignments& channels, Mesh& mesh, const Vector3f& position,
                    const Quaternionf& rotation, int submesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMeshWithMatrix(channels, mesh, matrix, submesh, 0);
}

void DrawMeshSubsetWithChannels(const ChannelAssignments& channels, Mesh& mesh, const Matrix4x4f& matrix, int submesh)
{
    DrawMeshWithMatrix(channels, mesh, matrix, submesh, 1);
}
