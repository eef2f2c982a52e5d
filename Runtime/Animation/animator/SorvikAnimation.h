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

class Animator;

// The bone matrices of an animator: from its evaluated skeleton pose, or before the first evaluation
// from the avatar's default pose placed at the game object. False without an avatar skeleton.
bool CalculateAnimatorSkinMatrices(Animator& animator, const uint16_t* boneIndices, Matrix4x4f* output, int count);

void InitializeSorvikAnimation();
void CleanupSorvikAnimation();

// The job body: for each bone, rootMatrix x (pose of its node) x bind pose.
void* SkinMatricesJob(void* job);
