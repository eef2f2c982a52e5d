#pragma once
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

class GPUSkinningInfo;
struct BlendShapeData;

// One CPU skinning job: deforms vertexCount vertices of a mesh's skinned stream (position at offset 0,
// then normal and tangent at their offsets) by blend shapes and bones into the destination. Filled on
// the main thread (zero-initialised, then prepared by the renderer) and handed to the device's SkinMesh,
// which runs it on a worker; everything it points at stays unchanged until the device's EndSkinning.
struct SkinningJobData
{
    int32_t bonesPerVertex = 0; // 1, 2 or 4
    // Per vertex: 1 bone an int32 index; 2 bones weights 0-1 (float) then indices 0-1 (int32); 4 bones
    // weights 0-3 then indices 0-3.
    const void* boneInfluences = nullptr;
    int32_t boneCount = 0;
    const void* sourceVertices = nullptr;
    void* destinationVertices = nullptr;
    int32_t sourceStride = 0;
    int32_t destinationStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    int32_t vertexCount = 0;
    // One block holding the bone matrices (boneCount column-major 4x4 float matrices) and then the
    // blend-shape weights (blendShapeCount floats); 64-byte aligned.
    void* allocation = nullptr;
    float* boneMatrices = nullptr;
    float* blendShapeWeights = nullptr;
    int32_t blendShapeCount = 0; // channels of blendShapeData in use
    const BlendShapeData* blendShapeData = nullptr;
    bool gpuSkinning = false; // skinned on the GPU: the CPU job is not run
    GPUSkinningInfo* gpuSkinningInfo = nullptr;
    // Set by the job when it found the record inconsistent (and copied or skipped the vertices); the
    // device reports it on its own thread once the job is done, since workers report nothing.
    const char* error = nullptr;

    // Makes the block for boneCount matrices and blendShapeCount weights (nothing for an empty block)
    // and points boneMatrices and blendShapeWeights into it. False when a count is negative or the
    // memory cannot be had.
    bool AllocateBuffers();
    // Frees the block; the pointers into it become null.
    void FreeBuffers();
};

// Runs one job on the calling thread (a worker of the job scheduler, or the device's thread when there
// is none). The mesh code owns the job body and installs it at start-up; without it the device skins
// nothing.
using SkinningJobFunction = void(SkinningJobData& job);
extern InstallSlot<SkinningJobFunction> gSkinningJob;
