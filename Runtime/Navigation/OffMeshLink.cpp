/*
 * Maintains a link's connection in the navigation mesh, either by configuring a baked one or by
 * owning a runtime one. PostLoad and AddToManager configure the baked connection, or request or
 * build the runtime one. UpdatePerFrame then carries out pending rebuilds and, for links that
 * follow their ends, checks for movement. A rebuild goes through UpdateRuntimeConnection, which
 * switches off the baked connection, drops the old runtime one and creates another. A runtime
 * handle of 0 means there is no connection.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

namespace
{
float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void SetBakedConnectionActive(uint32_t handle, bool active)
{
    if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->SetOffMeshConnectionActive(handle, active);
}
}  // namespace

OffMeshLink::OffMeshLink(MemoryLabel label) : Behaviour(label) {}

OffMeshLink::~OffMeshLink()
{
    // Takes the link off the manager's list as well, which would otherwise keep a pointer to a
    // destroyed object.
    RemoveRuntimeConnection(true);
}

void OffMeshLink::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &OffMeshLink::RegisterClass, nullptr, nullptr, nullptr);
}

void OffMeshLink::RegisterClass()
{
    RegisterClassAfterBase<OffMeshLink, Behaviour>(&ProduceObjectOfClass<OffMeshLink>, false);
}

void OffMeshLink::ListWithManager()
{
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerIndex == -1)
        manager->RegisterOffMeshLink(*this);
}

void OffMeshLink::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // These links need a runtime connection, which is left to the next per-frame update; being
    // listed is what makes that update reach them.
    if (m_DtPolyRef == 0 || m_AutoUpdatePositions)
    {
        m_NeedsUpdate = true;
        ListWithManager();
        return;
    }
    // From here on the link is purely baked, so a runtime connection or listing from its earlier
    // settings must go.
    RemoveRuntimeConnection(true);
    NavMeshSettings* settings = GetNavMeshSettings();
    // Setting the user ID doubles as a check of the baked handle: if the mesh rejects it, cost and
    // activity are not applied.
    if (settings != nullptr && settings->SetOffMeshConnectionUserID(m_DtPolyRef, uint32_t(GetInstanceID())))
    {
        settings->SetOffMeshConnectionCostModifier(m_DtPolyRef, m_CostOverride);
        settings->SetOffMeshConnectionActive(m_DtPolyRef, m_Activated);
    }
}

void OffMeshLink::AddToManager()
{
    if (m_DtPolyRef == 0)
    {
        UpdateRuntimeConnection();
        return;
    }
    SetBakedConnectionActive(m_DtPolyRef, m_Activated);
    // Disabling unlisted a baked link that follows its ends: it takes them up again at the next update.
    if (m_AutoUpdatePositions)
    {
        m_NeedsUpdate = true;
        ListWithManager();
    }
}

void OffMeshLink::RemoveFromManager()
{
    if (m_DtPolyRef != 0)
        SetBakedConnectionActive(m_DtPolyRef, m_Activated);
    RemoveRuntimeConnection(true);
}

// Returning early leaves m_NeedsUpdate set, so a listed link tries again at later updates until it
// is enabled and active.
void OffMeshLink::UpdateRuntimeConnection()
{
    // A link loaded disabled is listed all the same; it connects nothing until it is enabled.
    GameObject* gameObject = GetGameObjectPtr();
    if (!IsAddedToManager() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // The runtime connection replaces the baked one; leaving both on would offer two connections
    // for the same link.
    if (m_DtPolyRef != 0)
        SetBakedConnectionActive(m_DtPolyRef, false);
    // False keeps the link listed, so that later updates still reach it.
    RemoveRuntimeConnection(false);
    CreateRuntimeConnection();
    // Cleared even if no connection came about, for example without a mesh. OnNavMeshChanged
    // requests another attempt, and a link that follows its ends retries through HaveEndsMoved.
    m_NeedsUpdate = false;
}

void OffMeshLink::CreateRuntimeConnection()
{
    // Listed before the tests below, so a link that cannot connect now still hears of later
    // changes.
    ListWithManager();
    if (m_RuntimeConnection != 0 || !m_Activated)
        return;
    Transform* end = m_End;
    Transform* start = m_Start;
    if (end == nullptr || start == nullptr || m_NavMeshLayer == uint32_t(NavMeshLayers::kNotWalkable))
        return;
    NavMeshSettings* settings = GetNavMeshSettings();
    dtNavMesh* mesh = settings != nullptr ? settings->GetRuntimeNavMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // The instance ID identifies this link as the connection's user. Only the layer's low 8 bits
    // are passed on: 259 would arrive as 3.
    m_RuntimeConnection = mesh->addRuntimeConnection(start->GetPosition(), end->GetPosition(), uint32_t(GetInstanceID()),
                                                     m_BiDirectional, int(uint8_t(m_NavMeshLayer)));
    if (m_RuntimeConnection != 0)
        settings->SetOffMeshConnectionCostModifier(m_RuntimeConnection, m_CostOverride);
}

// Pass true when the link leaves the manager and false when it is about to reconnect.
void OffMeshLink::RemoveRuntimeConnection(bool unregister)
{
    if (unregister && m_ManagerIndex != -1)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterOffMeshLink(*this);
    }
    if (m_RuntimeConnection != 0)
    {
        NavMeshSettings* settings = GetNavMeshSettings();
        if (dtNavMesh* mesh = settings != nullptr ? settings->GetRuntimeNavMesh() : nullptr)
            mesh->removeRuntimeConnection(m_RuntimeConnection);
    }
    // Reset even without a mesh to remove it from, because CreateRuntimeConnection does nothing
    // while a handle is set.
    m_RuntimeConnection = 0;
}

// Really asks whether a rebuild is due: a link with both ends but no connection, or one whose
// record the mesh no longer has, also counts as moved.
bool OffMeshLink::HaveEndsMoved()
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    if (m_RuntimeConnection == 0)
        return true;
    NavMeshSettings* settings = GetNavMeshSettings();
    const dtNavMesh* mesh = settings != nullptr ? settings->GetRuntimeNavMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    const dtRuntimeConnection* record = mesh->runtimeConnectionOf(m_RuntimeConnection);
    if (record == nullptr)
        return true;
    // Ends are compared with the positions in the connection's record, so slow drift adds up. With
    // radius 0.5 the limit is 0.25: a shift of 0.25 gives 0.0625 and is ignored, while a shift of
    // exactly 0.5 triggers a rebuild.
    const float radiusSquared = record->radius * record->radius;
    if (SquaredDistance(start->GetPosition(), record->start) >= radiusSquared)
        return true;
    return SquaredDistance(end->GetPosition(), record->end) >= radiusSquared;
}

void OffMeshLink::UpdatePerFrame()
{
    // A pending request goes first and spares the movement check, since the rebuild reads the
    // current end positions anyway.
    if (m_NeedsUpdate)
    {
        UpdateRuntimeConnection();
        return;
    }
    if (m_AutoUpdatePositions)
    {
        m_NeedsUpdate = HaveEndsMoved();
        if (m_NeedsUpdate)
            UpdateRuntimeConnection();
    }
}

void OffMeshLink::OnNavMeshChanged()
{
    // The handle is forgotten, not removed: the connection is already gone, and removing by an old
    // handle could hit something else in the mesh.
    m_RuntimeConnection = 0;
    m_NeedsUpdate = true;
}

void OffMeshLink::OnNavMeshCleared()
{
    // Requests no rebuild, as there is no mesh to connect to; OnNavMeshChanged does that later.
    m_RuntimeConnection = 0;
}

IMPLEMENT_OBJECT_TRANSFER(OffMeshLink)

template<class TransferFunction>
void OffMeshLink::TransferFields(TransferFunction& transfer)
{
    // The runtime handle, list index and pending flag are not transferred; PostLoad and
    // AddToManager establish them anew.
    transfer.SetVersion(2);
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_NavMeshLayer, "m_NavMeshLayer");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_DtPolyRef, "m_DtPolyRef", 1);
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}
