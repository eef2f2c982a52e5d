/*
 * Connects the scene's chosen mesh asset to the navigation manager. PostLoad has the asset build
 * its runtime mesh and hands the result to the manager, and destruction unloads it again. The
 * off-mesh connection calls look the runtime mesh up through the asset each time, so they follow a
 * changed reference. The class registration also ties the manager's own creation and destruction
 * to this class.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Player/ManagerContext.h"

namespace
{
void CreateNavMeshManagerHook()
{
    NavMeshManager::Create();
}

void DestroyNavMeshManagerHook()
{
    NavMeshManager::Destroy();
}
}  // namespace

NavMeshSettings* GetNavMeshSettings()
{
    return GetManagerOfClass<NavMeshSettings>(kNavMeshSettings);
}

NavMeshSettings::NavMeshSettings(MemoryLabel label) : LevelGameManager(label) {}

NavMeshSettings::~NavMeshSettings()
{
    // The manager may already have been destroyed, hence the test. Otherwise the crowd must let go
    // of its mesh along with the settings that supplied it.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadNavMesh();
}

void NavMeshSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NavMeshSettings::RegisterClass, &CreateNavMeshManagerHook, nullptr,
                           &DestroyNavMeshManagerHook);
}

void NavMeshSettings::RegisterClass()
{
    RegisterClassAfterBase<NavMeshSettings, LevelGameManager>(&ProduceObjectOfClass<NavMeshSettings>, false);
}

NavMesh* NavMeshSettings::GetNavMesh() const
{
    return m_NavMesh;
}

void NavMeshSettings::SetNavMesh(NavMesh* mesh)
{
    // Changes the reference only; building the mesh and giving it to the crowd happen in PostLoad.
    m_NavMesh = mesh;
}

dtNavMesh* NavMeshSettings::GetRuntimeNavMesh() const
{
    NavMesh* mesh = m_NavMesh;
    return mesh != nullptr ? mesh->GetInternalNavMesh() : nullptr;
}

bool NavMeshSettings::SetOffMeshConnectionUserID(uint32_t handle, uint32_t userId)
{
    dtNavMesh* mesh = GetRuntimeNavMesh();
    // Success requires the exact status NAV_SUCCESS. OffMeshLink::PostLoad relies on this answer
    // to decide whether its baked handle can be configured.
    return mesh != nullptr && mesh->setConnectionUserId(handle, userId) == NAV_SUCCESS;
}

NavStatus NavMeshSettings::SetOffMeshConnectionCostModifier(uint32_t handle, float cost)
{
    dtNavMesh* mesh = GetRuntimeNavMesh();
    return mesh != nullptr ? mesh->setConnectionCostOverride(handle, cost) : 0;
}

NavStatus NavMeshSettings::SetOffMeshConnectionActive(uint32_t handle, bool active)
{
    dtNavMesh* mesh = GetRuntimeNavMesh();
    return mesh != nullptr ? mesh->setConnectionEnabled(handle, active) : 0;
}

void NavMeshSettings::PostLoad(int)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (NavMesh* mesh = m_NavMesh)
    {
        // Create must come first, since the two getters below supply what the manager is to load.
        // The asset is built even when there is no manager.
        mesh->Create();
        if (manager != nullptr)
            manager->LoadNavMesh(mesh->GetInternalNavMesh(), mesh->GetHeightMeshQuery());
    }
    else if (manager != nullptr)
    {
        // Without an asset the crowd must not go on running on the mesh of earlier settings.
        manager->UnloadNavMesh();
        manager->LoadNavMesh(nullptr, nullptr);
    }
}

IMPLEMENT_OBJECT_TRANSFER(NavMeshSettings)

template<class TransferFunction>
void NavMeshSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_NavMesh, "m_NavMesh");
}
