/*
 * Supplies skinned meshes with bone matrices and maps mesh bones to skeleton nodes.
 * MapBonesToSkeleton turns bone name hashes into 16-bit node indices, and such indices pick the
 * nodes both in CalculateSkinMatrices and in SkinMatricesJob, whose avatarData is a skeleton pose
 * passed untyped, the kind of pointer GetAnimatorAvatarData returns. Either way a node becomes a
 * matrix in MatrixOfNode. One shared instance is registered by InitializeSorvikAnimation, and
 * CleanupSorvikAnimation unregisters it before deleting it.
 */
#include "Runtime/Animation/animator/SorvikAnimation.h"

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "Runtime/Core/GfxKernels/MatrixKernels.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <cmath>
#include <string>

namespace sorvikanimation
{
// The class ID must be exactly Animator's for the static cast to happen; any other object gives
// null, which the callers turn into a null or false result.
Animator* AnimatorOf(Object& object)
{
    return object.GetClassID() == Animator::kClassID ? static_cast<Animator*>(&object) : nullptr;
}

Matrix4x4f MatrixOfNode(const sorvik::SkeletonPose& pose, uint16_t node)
{
    Matrix4x4f matrix;
    // An index past the end of the pose gives an identity matrix instead of a read out of bounds,
    // so output entries are still written for such bones.
    if (node >= pose.m_X.m_Count)
        return matrix.SetIdentity();
    const sorvik::xform& x = pose.m_X[node];
    Quaternionf q(x.q.x, x.q.y, x.q.z, x.q.w);
    const float length = Magnitude(q);
    // The rotation is brought to unit length before it enters the matrix. A zero or non-finite
    // length would make the division yield NaN or infinity, so it becomes the identity rotation
    // instead.
    q = length > 1e-12f && std::isfinite(length) ? q / length : Quaternionf(0, 0, 0, 1);
    return matrix.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), q, Vector3f(x.s.x, x.s.y, x.s.z));
}

void FillMatrices(const sorvik::SkeletonPose& pose, const uint16_t* indices, int count, Matrix4x4f* output)
{
    for (int i = 0; i < count; ++i)
        output[i] = MatrixOfNode(pose, indices[i]);
}
}  // namespace sorvikanimation

const void* SorvikAnimation::GetAnimatorAvatarData(Object& object)
{
    Animator* animator = sorvikanimation::AnimatorOf(object);
    return animator != nullptr ? animator->GetSkeletonPoseOutput() : nullptr;
}

bool SorvikAnimation::CalculateSkinMatrices(Object& object, const uint16_t* skeletonIndices, int count, Matrix4x4f* output)
{
    Animator* animator = sorvikanimation::AnimatorOf(object);
    return animator != nullptr && CalculateAnimatorSkinMatrices(*animator, skeletonIndices, output, count);
}

bool CalculateAnimatorSkinMatrices(Animator& animator, const uint16_t* skeletonIndices, Matrix4x4f* output, int count)
{
    // An evaluated pose is used as it stands, without the global computation that the default pose
    // needs further down.
    if (const sorvik::SkeletonPose* pose = animator.GetSkeletonPoseOutput())
    {
        sorvikanimation::FillMatrices(*pose, skeletonIndices, count, output);
        return true;
    }
    const sorvik::AvatarConstant* constant = animator.GetAvatarConstant();
    if (constant == nullptr)
    {
        const Avatar* avatar = animator.GetAvatar();
        constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    }
    const sorvik::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const sorvik::SkeletonPose* defaultPose = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    if (skeleton == nullptr || skeleton->GetNodeCount() == 0)
        return false;
    // Before the first evaluation: the avatar's default pose placed at the game object.
    sorvik::memory::SorvikAllocator temporary(kMemTempAlloc);
    sorvik::SkeletonPose* pose = sorvik::CreateSkeletonPose(*skeleton, temporary);
    if (pose == nullptr)
        return false;
    // The default pose is copied only if it covers at least as many nodes as the new pose; a
    // shorter one is ignored as a whole rather than copied in part.
    if (defaultPose != nullptr && defaultPose->m_X.m_Count >= pose->m_X.m_Count)
        sorvik::SkeletonPoseCopy(*defaultPose, *pose);
    GameObject* gameObject = animator.GetGameObjectPtr();
    // Node 0 takes the world position, rotation and lossy scale of the game object, replacing the
    // default root. This must come before the global computation, which carries the root's
    // placement down to the other nodes.
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        const Vector3f p = transform->GetPosition();
        const Quaternionf q = transform->GetRotation();
        const Vector3f s = transform->GetWorldScaleLossy();
        pose->m_X[0].t = sorvik::float4{p.x, p.y, p.z, 0.0f};
        pose->m_X[0].q = sorvik::float4{q.x, q.y, q.z, q.w};
        pose->m_X[0].s = sorvik::float4{s.x, s.y, s.z, 1.0f};
    }
    // Source and destination are the same pose, so the local values are gone after this call and
    // the matrices below are read from global ones.
    sorvik::SkeletonPoseComputeGlobal(*skeleton, *pose, *pose);
    sorvikanimation::FillMatrices(*pose, skeletonIndices, count, output);
    sorvik::DestroySkeletonPose(pose, temporary);
    return true;
}

IAnimation::SkinMatricesJobFunction SorvikAnimation::GetSkinMatricesJob()
{
    return &SkinMatricesJob;
}

bool SorvikAnimation::MapBonesToSkeleton(Object& object, const uint32_t* boneNameHashes, int count, uint16_t* skeletonIndices)
{
    Animator* animator = sorvikanimation::AnimatorOf(object);
    // An animator that still has its transform hierarchy is refused, since its bones are not
    // addressed by skeleton node.
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    const sorvik::AvatarConstant* constant = animator->GetAvatarConstant();
    const sorvik::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = sorvik::SkeletonFindNodeIndex(*skeleton, boneNameHashes[i]);
        // The result must fit a uint16_t: node 65535 passes, while 65536 would wrap to 0 in the
        // cast and bind the bone to the root. On failure the entries written for earlier bones
        // stay in skeletonIndices, so the array is meaningful only when true is returned.
        if (node < 0 || node > 0xFFFF)
        {
            const Avatar* avatar = animator->GetAvatar();
            const std::string name = avatar != nullptr ? avatar->GetName() : "";
            ReportError(("The input bones do not match the skeleton of the Avatar(" + name +
                         ").\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the "
                         "attached SkinnedMeshRenderer.")
                            .c_str(),
                        __LINE__, avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
        skeletonIndices[i] = static_cast<uint16_t>(node);
    }
    return true;
}

void* SkinMatricesJob(void* data)
{
    AnimatorSkinMatricesJob& job = *static_cast<AnimatorSkinMatricesJob*>(data);
    const sorvik::SkeletonPose* pose = static_cast<const sorvik::SkeletonPose*>(job.avatarData);
    // A null pose, output or index array ends the job with the output untouched, as does a bone
    // count of zero or less. The return value is null in either case and carries no result.
    if (pose == nullptr || job.output == nullptr || job.skeletonIndices == nullptr)
        return nullptr;
    if (job.boneCount <= 0)
        return nullptr;
    for (int32_t i = 0; i < job.boneCount; ++i)
        job.output[i] = sorvikanimation::MatrixOfNode(*pose, job.skeletonIndices[i]);
    // root x bone (x bind pose), in place over the bone matrices.
    if (job.bindPoses != nullptr)
        MultiplyMatrixArrayWithBase4x4(job.rootMatrix.m_Data, job.output[0].m_Data, job.bindPoses[0].m_Data,
                                       job.output[0].m_Data, job.boneCount);
    else
        for (int32_t i = 0; i < job.boneCount; ++i)
            MultiplyMatrices4x4(job.rootMatrix, job.output[i], job.output[i]);
    return nullptr;
}

namespace sorvikanimation
{
SorvikAnimation* gSorvikAnimation = nullptr;
}

void InitializeSorvikAnimation()
{
    // A repeated call reuses the existing instance and merely registers it again.
    if (sorvikanimation::gSorvikAnimation == nullptr)
        sorvikanimation::gSorvikAnimation = new SorvikAnimation();
    SetIAnimation(sorvikanimation::gSorvikAnimation);
}

void CleanupSorvikAnimation()
{
    // Another implementation may have been registered in the meantime; the interface is cleared
    // only while it still points at this instance, and before the delete so that it never dangles.
    if (GetIAnimation() == sorvikanimation::gSorvikAnimation)
        SetIAnimation(nullptr);
    delete sorvikanimation::gSorvikAnimation;
    sorvikanimation::gSorvikAnimation = nullptr;
}
