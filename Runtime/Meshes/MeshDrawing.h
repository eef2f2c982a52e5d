#pragma once
#include "Runtime/Core/Utilities/InstallSlot.h"

class ChannelAssignments;
class Matrix4x4f;
class Mesh;
class Quaternionf;
class Vector3f;

// The current camera's world-to-camera matrix, which the mesh helpers draw with; installed by the
// cameras. False (matrix untouched) while there is no current camera.
using CurrentCameraWorldToCamera = bool(Matrix4x4f& worldToCamera);
extern InstallSlot<CurrentCameraWorldToCamera> gCurrentCameraWorldToCamera;

// Helpers that draw meshes through the current device with a matrix of their own, main thread only (the
// plain submesh draws, DrawVBOSubset and DrawMeshSubset, are with the mesh renderer). None reports
// anything: a mesh without submeshes or without a vertex buffer draws nothing.

// Draws one submesh, or every submesh in order for -1, with the object matrix and transform type as the
// world matrix and the current camera's view; the device's view and world matrices are as before
// afterwards.
void DrawMeshWithMatrix(const ChannelAssignments& channels, Mesh& mesh, const Matrix4x4f& matrix, int submesh,
                        int transformType);
// DrawMeshWithMatrix with the matrix of the rotation and position, transform type 0.
void DrawSpriteMesh(const ChannelAssignments& channels, Mesh& mesh, const Vector3f& position,
                    const Quaternionf& rotation, int submesh);
// DrawMeshWithMatrix with transform type 1.
void DrawMeshSubsetWithChannels(const ChannelAssignments& channels, Mesh& mesh, const Matrix4x4f& matrix, int submesh);
