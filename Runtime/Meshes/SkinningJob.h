#pragma once

#include <cstdint>

class Matrix4x4f;
struct BatchSourceVertices;
struct SkinningJobData;

// The body of a CPU skinning job (see SkinningJobData): blend shapes into a temporary copy of the
// source, then bones, into the job's destination. Source and destination are stride-separated vertices
// with the position at offset 0. Bone indices at or beyond the job's bone count, negative counts and
// blend-shape records that point outside the mesh's data are left out (the vertices are then copied
// unskinned) and named in the job's error, which the device reports on its own thread.
void RunSkinningJob(SkinningJobData& job);

// Copies the job's vertexCount source vertices to output and adds the active blend shapes to them.
void ApplyBlendShapes(const SkinningJobData& job, void* output);

// Skins the job's source into its destination by bones, in plain code, choosing position only, with
// normals, or with normals and tangents from the job's flags.
void SkinVerticesGeneric(const SkinningJobData& job);
// The same through the vectorized kernels; false (nothing written) for a job they cannot take: tangents
// without normals, or strides and offsets other than the packed layouts of the kernels.
bool SkinVerticesOptimized(const SkinningJobData& job);

// The batch transform of the device's dynamic batching (gBatchVertexTransform) over the mesh code's
// vertex transform: the vertices [firstVertex, firstVertex + vertexCount) of the channels of channelMask,
// packed at output in the mask's default layout.
void TransformMeshChannelsForBatch(uint8_t* output, const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                                   uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);

// Installs the mesh code's halves of the device's CPU skinning and static batching (gSkinningJob,
// gBatchVertexTransform). Runs with the mesh classes' registration.
void InstallMeshDeviceHooks();
