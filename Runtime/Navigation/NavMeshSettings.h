#pragma once

// The scene's navigation settings (level manager of slot 21): names the navigation mesh asset in use.
// Loading has the asset build its runtime mesh and gives that mesh to the navigation manager.

#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Navigation/Core/NavStatus.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

class NavMesh;
class dtNavMesh;

class NavMeshSettings : public LevelGameManager
{
public:
    VORNA_ENGINE_CLASS(NavMeshSettings)

    explicit NavMeshSettings(MemoryLabel label);
    ~NavMeshSettings() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    NavMesh* GetNavMesh() const;
    void SetNavMesh(NavMesh* mesh);
    // The runtime mesh of the named asset, or null.
    dtNavMesh* GetRuntimeNavMesh() const;

    // Off-mesh connection settings forwarded to the runtime mesh; without one they change nothing and
    // answer failure.
    bool SetOffMeshConnectionUserID(uint32_t handle, uint32_t userId);
    NavStatus SetOffMeshConnectionCostModifier(uint32_t handle, float cost);
    NavStatus SetOffMeshConnectionActive(uint32_t handle, bool active);

private:
    PPtr<NavMesh> m_NavMesh;
};

// The instance of slot 21, or null.
NavMeshSettings* GetNavMeshSettings();
