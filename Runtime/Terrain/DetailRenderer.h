#pragma once

// Draws a terrain's detail objects for one camera: the patches within the detail distance and in view get
// one mesh per render mode, made on first request and cached across frames, queued as intermediate
// renderers with the waving-grass properties.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Core/Memory/AllocatedWithLabel.h"
#include "Runtime/Terrain/TerrainManager.h"

#include <cstdint>
#include <map>

class Camera;
class Material;

struct DetailPatchMeshEntry
{
    int32_t mesh = 0;        // instance ID of the owned mesh; 0 none
    bool visible = false;
    bool empty = false;
    bool initialised = false;
    int lastUsedFrame = 0;
    int x = 0, z = 0;
};

class DetailRenderer : public AllocatedWithLabel<kMemTerrain>
{
public:
    // Keyed by patch index (x + z x patch count); the nodes come from the terrain code's pool.
    using PatchMap = std::map<uint32_t, DetailPatchMeshEntry, std::less<uint32_t>,
                              GeneralPoolAllocator<std::pair<const uint32_t, DetailPatchMeshEntry>, &gTerrainNodePool>>;

    DetailRenderer(PPtr<TerrainData> terrainData, int lightmapIndex, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera* camera, int layer, bool collect, float distance, float density);
    // Drops every cached mesh (heights or density changed).
    void ResetDetails();
    // Drops the meshes of the patches marked dirty.
    void ReloadDirtyPatches();
    DetailPatchMeshEntry& GetPatchMesh(int x, int z, int mode, float density);
    // Destroys the materials and every cached mesh; the entries stay, uninitialised.
    void Cleanup();

    void SetLightmapIndex(int index) { m_LightmapIndex = uint8_t(index); }
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    const PatchMap& GetPatches(int mode) const { return m_Patches[mode]; }
    Material* GetMaterial(int mode) const;
    float GetWaveTime() const { return m_WaveTime; }
    int GetFrameCounter() const { return m_FrameCounter; }

    // The inclusive patch range within distance of the camera's terrain-space position rel, per axis.
    static void ComputePatchRange(int patchCount, const Vector3f& size, const Vector3f& rel, float distance,
                                  int& x0, int& x1, int& z0, int& z1);

    // The entry of the patch, a new uninitialised one when the map has none.
    static DetailPatchMeshEntry& FindOrAddPatch(PatchMap& map, uint32_t patchIndex);
    // Destroys the entry's mesh and takes the entry out of the map.
    static void ErasePatch(PatchMap& map, PatchMap::iterator entry);

private:

    int32_t m_Materials[kDetailRenderModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize{0, 0, 0};
    uint8_t m_LightmapIndex = 255;
    PatchMap m_Patches[kDetailRenderModeCount];
    Vector3f m_Position;
    int m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
};
