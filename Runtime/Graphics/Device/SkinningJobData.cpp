/*
 * Gives a skinning job its memory as one block, matrices first and weights right behind them, so
 * one free releases both.
 */
#include "Runtime/Graphics/Device/SkinningJobData.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

constinit InstallSlot<SkinningJobFunction> gSkinningJob;

namespace
{
constexpr size_t kBoneMatrixBytes = 16 * sizeof(float);
}

bool SkinningJobData::AllocateBuffers()
{
    // A record may be prepared again; dropping the old block first also leaves the three pointers
    // null on the early returns below.
    FreeBuffers();
    if (boneCount < 0 || blendShapeCount < 0)
        return false;
    const size_t matrixBytes = size_t(boneCount) * kBoneMatrixBytes;
    // 3 bones and 2 weights take 3 * 64 + 2 * 4 = 200 bytes, with the weights at byte 192.
    const size_t size = matrixBytes + size_t(blendShapeCount) * sizeof(float);
    if (size == 0)
        return true;
    allocation = AllocateWithLabel(size, 64, kMemSkinning, kAllocateMayFail, "", __LINE__);
    if (allocation == nullptr)
        return false;
    uint8_t* block = static_cast<uint8_t*>(allocation);
    boneMatrices = boneCount != 0 ? reinterpret_cast<float*>(block) : nullptr;
    blendShapeWeights = blendShapeCount != 0 ? reinterpret_cast<float*>(block + matrixBytes) : nullptr;
    return true;
}

void SkinningJobData::FreeBuffers()
{
    if (allocation != nullptr)
        FreeWithLabel(allocation, kMemSkinning);
    allocation = nullptr;
    boneMatrices = nullptr;
    blendShapeWeights = nullptr;
}
