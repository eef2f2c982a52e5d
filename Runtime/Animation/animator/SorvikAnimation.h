#pragma once

// The animator system as skinned meshes reach it (IAnimation): bone matrices straight from an
// optimized animator's evaluated skeleton pose, and the mapping of a mesh's bones to the avatar's
// skeleton nodes. Registered while the Animator class is initialised.

#include "Runtime/Player/Modules/ModuleInterfaces.h"

class SorvikAnimation final : public IAnimation
{
public:
    const void* GetAnimatorAvatarData(Object& animator) override;
    bool CalculateSkinMatrices(Object& animator, const uint16_t* skeletonIndices, int count, Matrix4x4f* output) override;
    SkinMatricesJobFunction GetSkinMatricesJob() override;
    bool MapBonesToSkeleton(Object& animator, const uint32_t* boneNameHashes, int count, uint16_t* skeletonIndices) override;
};

void InitializeSorvikAnimation();
void CleanupSorvikAnimation();

// The job body: for each bone, rootMatrix x (pose of its node) x bind pose.
void* SkinMatricesJob(void* job);
