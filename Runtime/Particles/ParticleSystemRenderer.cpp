#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <limits>

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label) : Renderer(kRendererParticleSystem, label)
{
    // The per-frame renderer update makes it visible once its game object has a particle system.
    SetVisible(false);
}

void ParticleSystemRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleSystemRenderer::RegisterClass, nullptr, nullptr, nullptr);
}

void ParticleSystemRenderer::RegisterClass()
{
    RegisterClassAfterBase<ParticleSystemRenderer, Renderer>(&ProduceObjectOfClass<ParticleSystemRenderer>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer)

template<class TransferFunction>
void ParticleSystemRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(sortingFudge, "m_SortingFudge");
    transfer.Transfer(normalDirection, "m_NormalDirection");
    transfer.Transfer(sortMode, "m_SortMode");
    transfer.Transfer(meshes[0], "m_Mesh");
    transfer.Transfer(meshes[1], "m_Mesh1");
    transfer.Transfer(meshes[2], "m_Mesh2");
    transfer.Transfer(meshes[3], "m_Mesh3");
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // std::max and std::clamp keep a stored NaN; the comparisons below replace it.
    if (!(maxParticleSize >= 0.0f))
        maxParticleSize = 0.0f;
    if (!(normalDirection >= 0.0f))
        normalDirection = 0.0f;
    else if (normalDirection > 1.0f)
        normalDirection = 1.0f;
}

void ParticleSystemRenderer::ResetToDefaults()
{
    renderMode = kRenderBillboard;
    sortMode = kSortNone;
    maxParticleSize = 0.5f;
    cameraVelocityScale = 0.0f;
    velocityScale = 0.0f;
    lengthScale = 2.0f;
    sortingFudge = 0.0f;
    normalDirection = 1.0f;
    for (PPtr<Mesh>& mesh : meshes)
        mesh = PPtr<Mesh>();
    m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

ParticleSystem* ParticleSystemRenderer::FindSystem() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->FindComponentOfExactClass(ParticleSystem::kClassID))
               : nullptr;
}

void ParticleSystemRenderer::OnBecameVisibleEvent()
{
    Renderer::OnBecameVisibleEvent();
    if (ParticleSystem* system = FindSystem())
        system->OnBecameVisible();
}

void ParticleSystemRenderer::OnBecameInvisibleEvent()
{
    Renderer::OnBecameInvisibleEvent();
    // Leaving the scene also reports invisibility; only a renderer that the scene still culls may stop
    // its system, or a renderer that was switched off would leave its system culled for good.
    if (GetSceneHandle() == -1)
        return;
    if (ParticleSystem* system = FindSystem())
        system->OnBecameInvisible();
}

namespace
{
    void CollectRendererlessChildSystems(Transform& transform, std::vector<ParticleSystem*>& systems)
    {
        for (int i = 0; i < transform.GetChildCount(); ++i)
        {
            Transform* child = transform.GetChild(i);
            GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr || gameObject->FindComponentOfExactClass(ParticleSystemRenderer::kClassID) != nullptr)
                continue;
            if (auto* system = static_cast<ParticleSystem*>(gameObject->FindComponentOfExactClass(ParticleSystem::kClassID)))
                systems.push_back(system);
            CollectRendererlessChildSystems(*child, systems);
        }
    }
}

void ParticleSystemRenderer::CollectCombinedSystems(GameObject& gameObject, std::vector<ParticleSystem*>& systems)
{
    if (auto* system = static_cast<ParticleSystem*>(gameObject.FindComponentOfExactClass(ParticleSystem::kClassID)))
        systems.push_back(system);
    if (Transform* transform = gameObject.GetTransform())
        CollectRendererlessChildSystems(*transform, systems);
}

void ParticleSystemRenderer::TakeBoundsFrom(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    std::vector<ParticleSystem*> systems;
    CollectCombinedSystems(*gameObject, systems);
    Transform* transform = GetRenderTransform();
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::Identity();
    if (transform != nullptr)
        transform->GetPositionAndRotation(position, rotation);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (ParticleSystem* member : systems)
    {
        const ParticleSystemRuntimeState& state = member->GetState();
        AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
        // Local-space boxes are merged as they stand; world-space ones are brought into the renderer's frame.
        if (!member->GetSettings().moveWithTransform)
            InverseTransformAABB(AABB(box), position, rotation, box);
        lo = Min(lo, box.GetMin());
        hi = Max(hi, box.GetMax());
    }
    m_LocalBounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    BoundsChanged();
    SetQueuedForUpdate(true);
}

void ParticleSystemRenderer::SetLocalBounds(const AABB& bounds)
{
    m_LocalBounds = bounds;
    BoundsChanged();
}

void ParticleSystemRenderer::UpdateLocalBounds()
{
    m_TransformInfo.localAABB = m_LocalBounds;
}

AABB ParticleSystemRenderer::GetWorldBounds()
{
    Transform* transform = GetRenderTransform();
    if (transform == nullptr)
        return m_LocalBounds;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    AABB world;
    TransformAABB(m_LocalBounds, position, rotation, world);
    return world;
}

void ParticleSystemRenderer::UpdateSceneHandle()
{
    if (FindSystem() != nullptr)
    {
        // Becoming visible queues the renderer again; this pass is that update already.
        const bool wasQueued = IsQueuedForUpdate();
        SetVisible(true);
        if (!wasQueued)
            SetQueuedForUpdate(false);
        BoundsChanged();
    }
    else
        SetVisible(false);
    Renderer::UpdateSceneHandle();
}

void ParticleSystemRenderer::Render(int, const ChannelAssignments&)
{
    // No particle geometry is written by this renderer yet: it bounds and culls its system only.
}
