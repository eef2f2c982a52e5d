#pragma once

// The terrain module's ITerrainManager: the enabled terrains, their per-camera culling and the heightmap
// services that physics and navigation ask for. One exists while the terrain classes are initialised.

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <list>

// The terrain code's general pool of 64-byte blocks: the culled terrains are listed anew for every
// camera, and the detail renderers cache patch meshes per camera, so the nodes of both come from it
// rather than from the general heap.
extern GeneralMemoryPool gTerrainNodePool;
using CulledTerrainList = std::list<NativeTerrain*, GeneralPoolAllocator<NativeTerrain*, &gTerrainNodePool>>;

class TerrainManager : public ITerrainManager
{
public:
    physics::HeightField* GetHeightmapPhysicsShape(Heightmap& heightmap) override;
    int GetHeightmapMaterialIndex(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(Heightmap& heightmap) override;
    bool SampleHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                      float& height) override;
    void CullAllTerrains(uint32_t cullingMask) override;
    void SetLightmapIndexOnAllTerrains(int lightmapIndex) override;
    void AddTerrain(NativeTerrain& terrain) override;
    void RemoveTerrain(NativeTerrain& terrain) override;
    NativeTerrain* GetActiveTerrain() override { return m_ActiveTerrain; }
    const std::list<NativeTerrain*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void InvalidateAllTerrainRenderers() override;
    void VisitAllQuadTreeRenderers() override;
    void AddTerrainShadowCasters(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) override;

    const CulledTerrainList& GetCulledTerrains() const { return m_CulledTerrains; }
    void ReleaseCulledTerrains() { m_CulledTerrains.clear(); }

    // The class hooks of TerrainData: make and install the manager, uninstall and destroy it.
    static void InitializeClass();
    static void CleanupClass();

private:
    CulledTerrainList m_CulledTerrains;
    std::list<NativeTerrain*> m_ActiveTerrains;
    NativeTerrain* m_ActiveTerrain = nullptr;
};
