#pragma once

// The scene's navigation settings (level manager of slot 21): names the navigation mesh asset in use.
// Loading has the asset build its runtime mesh and gives that mesh to the navigation manager.

#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

class NavMesh;
class dtNavMesh;

class NavMeshSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 196;
    static const char* GetClassStringStatic() { return "NavMeshSettings"; }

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

private:
    PPtr<NavMesh> m_NavMesh;
};

// The instance of slot 21, or null.
NavMeshSettings* GetNavMeshSettings();
