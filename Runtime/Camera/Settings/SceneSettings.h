#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <vector>

class OcclusionPortal;
class Renderer;
namespace occlusion
{
class Data;
}

// The level's occlusion data and the tables that map its objects and portal gates back to renderers
// and portals. The class hooks create and release the renderer scene.
class SceneSettings : public LevelGameManager
{
public:
    VORNA_ENGINE_CLASS(SceneSettings)

    explicit SceneSettings(MemoryLabel label) : LevelGameManager(label) {}
    ~SceneSettings() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    const occlusion::Data* GetOcclusionData() const { return m_Data; }
    const std::vector<PPtr<Renderer>>& GetPVSObjects() const { return m_PVSObjectsArray; }
    const std::vector<PPtr<OcclusionPortal>>& GetPVSPortals() const { return m_PVSPortalsArray; }
    // Loads a data block as reading does: unusable data is reported and dropped.
    void SetOcclusionData(const std::vector<uint8_t>& block);
    void SetPVSObjects(std::vector<PPtr<Renderer>> objects) { m_PVSObjectsArray = std::move(objects); }
    void SetPVSPortals(std::vector<PPtr<OcclusionPortal>> portals) { m_PVSPortalsArray = std::move(portals); }

private:
    void FreeData();

    occlusion::Data* m_Data = nullptr;
    std::vector<PPtr<Renderer>> m_PVSObjectsArray;
    std::vector<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};
