/*
 * Carries vertices between a skinned mesh renderer and a kit cloth. SetSkinnedVertexBuffers
 * gathers the skinned vertices into particles through the vertex remap, hands them to the kit as
 * constraint targets and remembers the renderer's buffers. After the step UpdateSkinnedVertices
 * goes back through the same remap, writes into those buffers and forgets them, so each write-back
 * needs a fresh skinning call. LateUpdate separately feeds the kit the acceleration caused by root
 * motion and advances the fade that scales the coefficients.
 */
#include "Runtime/Physics/SkinnedCloth.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <cmath>
#include <cstring>

namespace Vorna
{
// SetupCoefficients casts the coefficient array to the kit's type. This checks only the size, so
// the order of the fields has to be kept equal by hand.
static_assert(sizeof(ClothConstrainCoefficients) == sizeof(physics::ClothConstraintCoefficient));

SkinnedCloth::SkinnedCloth(MemoryLabel label) : Cloth(label), m_WorldVelocityScale(0.5f), m_WorldAccelerationScale(1.0f)
{
    m_InverseRootRotation.SetIdentity();
}

SkinnedCloth::~SkinnedCloth()
{
    // The game object and its renderer may already be gone: deactivation has cleared the renderer's
    // reference; the base releases the kit cloth.
    m_LateUpdateNode.Unlink();
}

void SkinnedCloth::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SkinnedCloth::RegisterClass, nullptr, nullptr, nullptr);
}

void SkinnedCloth::RegisterClass()
{
    RegisterClassAfterBase<SkinnedCloth, Cloth>(&ProduceObjectOfClass<SkinnedCloth>, false);
}

IMPLEMENT_OBJECT_TRANSFER(SkinnedCloth)

template<class TransferFunction>
void SkinnedCloth::TransferFields(TransferFunction& transfer)
{
    Cloth::TransferFields(transfer);
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
}

// The coefficient list is not touched here; SetupCoefficients fits its length to the particles.
void SkinnedCloth::ResetToDefaults()
{
    Cloth::ResetToDefaults();
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
}

void SkinnedCloth::AddToManager() { GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1); }

void SkinnedCloth::RemoveFromManager() { GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode); }

SkinnedMeshRenderer* SkinnedCloth::GetRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentDerivedFrom(SkinnedMeshRenderer::kClassID))
               : nullptr;
}

// Falls back from the renderer's root bone to the game object's own transform, and to the origin
// when there is neither.
Vector3f SkinnedCloth::GetRootPosition() const
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Transform* root = renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
    if (root == nullptr && GetGameObjectPtr() != nullptr)
        root = GetGameObjectPtr()->GetTransform();
    return root != nullptr ? root->GetPosition() : Vector3f(0, 0, 0);
}

// Uses the same fallback order as GetRootPosition, so position and rotation come from the same
// transform.
Quaternionf SkinnedCloth::GetRootRotation() const
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Transform* root = renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
    if (root == nullptr && GetGameObjectPtr() != nullptr)
        root = GetGameObjectPtr()->GetTransform();
    return root != nullptr ? root->GetRotation() : Quaternionf::Identity();
}

void SkinnedCloth::SetupCoefficients()
{
    // Entries already present keep their values; a smaller particle count cuts off the tail.
    m_Coefficients.resize(m_ParticleCount);
    m_PassedCoefficients = nullptr;
    if (m_Cloth == nullptr)
        return;
    // Below full blend a copy is scaled, so the serialized distances stay intact: 0.05 at a blend
    // of 0.5 is passed as 0.025. The passed pointer refers into one of the two vectors and is good
    // only until that vector is resized.
    if (m_BlendFactor == 1.0f)
        m_PassedCoefficients = m_Coefficients.data();
    else
    {
        m_ScaledCoefficients = m_Coefficients;
        for (ClothConstrainCoefficients& c : m_ScaledCoefficients)
            c.maxDistance *= m_BlendFactor;
        m_PassedCoefficients = m_ScaledCoefficients.data();
    }
    m_Cloth->SetConstraintCoefficients(reinterpret_cast<const physics::ClothConstraintCoefficient*>(m_PassedCoefficients),
                                       uint32_t(m_Coefficients.size()));
}

void SkinnedCloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Cloth::SetEnabled(enabled);
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (enabled)
    {
        // Each enable restarts the fade with all maximum distances at zero, so the cloth starts on
        // the skin and is let go over 0.1 seconds.
        m_BlendFactor = 0.0f;
        m_BlendTarget = 1.0f;
        m_BlendTime = 0.1f;
        m_PlaceOnSkin = true;
        if (renderer != nullptr)
            renderer->SetCloth(this);
        // Taken afresh so that movement made while disabled does not show up as one huge velocity
        // in the next LateUpdate.
        m_LastRootPosition = GetRootPosition();
        m_LastRootVelocity = Vector3f(0, 0, 0);
    }
    else if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

void SkinnedCloth::Cleanup()
{
    Cloth::Cleanup();
    m_OutPositions = m_OutNormals = m_OutTangents = nullptr;
    m_OutStride = 0;
    SkinnedMeshRenderer* renderer = GetRenderer();
    // The link is cleared only while it still points here; another cloth may have taken it over.
    if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

void SkinnedCloth::WillDestroyComponent()
{
    Cloth::WillDestroyComponent();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

void SkinnedCloth::Create()
{
    // Cleanup comes first because it clears the renderer's link, which is set again below.
    Cleanup();
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    m_LastRootPosition = GetRootPosition();
    m_LastRootVelocity = Vector3f(0, 0, 0);
    renderer->SetCloth(this);
    m_Mesh = PPtr<Mesh>(mesh);
    if (!SetupMeshData(false, true, 1))
        return;
    physics::ClothDesc desc;
    physics::ClothMesh* clothMesh = FillClothDesc(desc, false);
    if (clothMesh == nullptr)
        return;
    desc.flags |= physics::kClothDisableCollision;
    PhysicsManager* manager = GetPhysicsManager();
    physics::Scene* scene = manager != nullptr ? manager->GetClothScene() : nullptr;
    AdoptKitCloth(scene != nullptr ? scene->CreateCloth(desc) : nullptr, scene, clothMesh);
    SetupCoefficients();
    m_OutPositions = m_OutNormals = m_OutTangents = nullptr;
    m_OutStride = 0;
}

void SkinnedCloth::SetSkinnedVertexBuffers(const uint8_t* positions, const uint8_t* normals, const uint8_t* tangents,
                                           int stride, int vertexCount)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr || positions == nullptr || stride <= 0)
        return;
    Mesh* mesh = renderer->GetMesh();
    // Rebuilds when the renderer shows another mesh or its vertex count no longer matches the
    // remap. Create may leave no cloth, hence the check that follows.
    if (mesh == nullptr || mesh->GetInstanceID() != m_Mesh.GetInstanceID() || mesh->GetVertexCount() != GetVertexRemap().size())
        Create();
    if (m_Cloth == nullptr)
        return;
    // Fetched after the possible Create, so that it describes the current mesh.
    const std::vector<uint16_t>& remap = GetVertexRemap();
    // The renderer's buffer must hold every mesh vertex; a shorter one is left alone.
    if (vertexCount < 0 || size_t(vertexCount) < remap.size())
        return;
    // The conjugate inverts a unit rotation. The matrix is kept for UpdateSkinnedVertices, which
    // therefore undoes the root rotation as it was at skinning time, not at the step.
    QuaternionToMatrix3x3(Conjugate(GetRootRotation()), m_InverseRootRotation);
    std::vector<Vector3f>& particles = ParticlePositionsForWriting();
    std::vector<Vector3f>& particleNormals = ParticleNormalsForWriting();
    for (size_t i = 0; i < remap.size(); ++i)
    {
        // Copies three floats. Several vertices may share a particle, and then the last one in
        // mesh order decides its target.
        std::memcpy(&particles[remap[i]], positions + i * size_t(stride), 12);
        if (normals != nullptr)
            std::memcpy(&particleNormals[remap[i]], normals + i * size_t(stride), 12);
    }
    const auto* kitPositions = reinterpret_cast<const physics::Vec3*>(particles.data());
    // Once after an enable the simulated particles themselves are moved onto the skin. Later
    // frames move only the targets, otherwise the simulation would be overwritten every time.
    if (m_PlaceOnSkin)
    {
        m_PlaceOnSkin = false;
        m_Cloth->SetPositions(kitPositions, m_ParticleCount);
    }
    m_Cloth->SetConstraintPositions(kitPositions, m_ParticleCount);
    if (normals != nullptr)
        m_Cloth->SetConstraintNormals(reinterpret_cast<const physics::Vec3*>(particleNormals.data()), m_ParticleCount);
    // The renderer's buffer is written back after the step.
    m_OutPositions = const_cast<uint8_t*>(positions);
    m_OutNormals = const_cast<uint8_t*>(normals);
    m_OutTangents = const_cast<uint8_t*>(tangents);
    m_OutStride = stride;
}

void SkinnedCloth::UpdateSkinnedVertices()
{
    if (m_OutPositions == nullptr)
        return;
    std::vector<Vector3f>& particles = ParticlePositionsForWriting();
    std::vector<Vector3f>& particleNormals = ParticleNormalsForWriting();
    // Rotation runs once per particle, in place, before the values are spread to the vertices.
    // Inside the vertex loop a particle shared by two vertices would be rotated twice.
    const uint32_t count = std::min<uint32_t>(m_ParticleCount, uint32_t(particles.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        particles[i] = m_InverseRootRotation.MultiplyVector3(particles[i]);
        particleNormals[i] = m_InverseRootRotation.MultiplyVector3(particleNormals[i]);
    }
    const std::vector<uint16_t>& remap = GetVertexRemap();
    const size_t stride = size_t(m_OutStride);
    for (size_t i = 0; i < remap.size(); ++i)
    {
        std::memcpy(m_OutPositions + i * stride, &particles[remap[i]], 12);
        if (m_OutNormals != nullptr)
            std::memcpy(m_OutNormals + i * stride, &particleNormals[remap[i]], 12);
        if (m_OutTangents != nullptr)
        {
            // Tangents do not come from the cloth: the skinned ones are only rotated like the
            // positions. Just their first 12 bytes are rewritten, so anything stored behind them
            // stays.
            Vector3f tangent;
            std::memcpy(&tangent, m_OutTangents + i * stride, 12);
            tangent = m_InverseRootRotation.MultiplyVector3(tangent);
            std::memcpy(m_OutTangents + i * stride, &tangent, 12);
        }
    }
    // The buffers belong to this frame's skinning: a later step without skinning must not write into
    // them (the renderer may have resized or freed them by then).
    m_OutPositions = m_OutNormals = m_OutTangents = nullptr;
    m_OutStride = 0;
}

void SkinnedCloth::LateUpdate()
{
    TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_Cloth != nullptr)
    {
        Vector3f a = GetExternalAcceleration();
        const Vector3f& random = GetRandomAcceleration();
        // The factor maps a random 0 to 1 and a random 1 to -1, so the jitter goes both ways along
        // each axis.
        a.x += random.x * (1.0f - 2.0f * NextRandom());
        a.y += random.y * (1.0f - 2.0f * NextRandom());
        a.z += random.z * (1.0f - 2.0f * NextRandom());
        const Vector3f p = GetRootPosition();
        // The clock's own inverse, which stays bounded for a frame of (almost) no time.
        const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
        // Last minus current, so this is the reverse of the root's velocity: moving from x 0 to
        // 0.1 at an inverse delta of 50 gives -5.
        const Vector3f v = (m_LastRootPosition - p) * inverseDelta;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Both terms push the cloth against the root's motion, the first growing with the square
        // of the speed. With v at -5 after rest and the default scales, the first adds -5 * 5 *
        // 0.5 = -12.5 and the second -(0 + 5) * 50 = -250.
        const Vector3f acceleration =
            a + v * (speed * m_WorldVelocityScale) - (m_LastRootVelocity - v) * (inverseDelta * m_WorldAccelerationScale);
        m_LastRootPosition = p;
        m_LastRootVelocity = v;
        m_Cloth->SetExternalAcceleration(ToKit(acceleration));
    }
    if (m_BlendFactor != m_BlendTarget)
    {
        // A zero blend time jumps straight to the target and avoids the division. The other
        // branches clamp, so 0.95 plus 0.02 / 0.1 ends at exactly 1 and the exact comparisons here
        // hold.
        if (m_BlendTime == 0.0f)
            m_BlendFactor = m_BlendTarget;
        else if (m_BlendFactor < m_BlendTarget)
            m_BlendFactor = std::min(m_BlendTarget, m_BlendFactor + delta / m_BlendTime);
        else
            m_BlendFactor = std::max(m_BlendTarget, m_BlendFactor - delta / m_BlendTime);
    }
    // Runs every frame, so edits made through GetCoefficients reach the kit without a further
    // call.
    SetupCoefficients();
    // A finished fade-out disables the component. Both values are tested because a freshly enabled
    // cloth also has factor 0, but with target 1.
    if (m_BlendFactor == 0.0f && m_BlendTarget == 0.0f)
        SetEnabled(false);
}
}
