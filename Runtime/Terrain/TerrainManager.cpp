/*
 * Keeps the list of terrains in play and, for each camera cull, brings those on visible layers up
 * to date and draws their heightmap, details and trees. One manager exists at a time:
 * InitializeClass creates it and installs it as the engine's terrain interface. Terrains enter
 * through AddTerrain and leave through RemoveTerrain; both lists hold raw pointers, so a terrain
 * must be removed before it is destroyed. CullAllTerrains rebuilds the culled list from the active
 * one and works through it in passes. The other methods answer height and physics queries or pass
 * a change on to the active terrains.
 */
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/NativeTerrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Camera/Lights/LightManager.h"

#include <algorithm>
#include <limits>

// constinit forces constant initialization, so the pool is ready before any dynamic initializer
// can allocate from it.
constinit GeneralMemoryPool gTerrainNodePool(64);

namespace
{
TerrainManager* gTerrainManager = nullptr;

// The culled list's nodes come from the terrain code's general pool, which the pool registry's shutdown
// destroys: the list is emptied first (a higher order shuts down earlier).
void ReleaseCulledTerrains()
{
    // The pointer is null before InitializeClass and after CleanupClass; the callback then has
    // nothing to empty.
    if (gTerrainManager != nullptr)
        gTerrainManager->ReleaseCulledTerrains();
}

// The comma expression makes the registration run during static initialization and then yields
// true; the constant exists only to trigger that call.
const bool gCulledTerrainsCallbacks =
    (RegisterStartupAndShutdownCallbacks(&gCulledTerrainsCallbacks, nullptr, &ReleaseCulledTerrains, 1), true);

bool SeesLayer(uint32_t cullingMask, const NativeTerrain& terrain)
{
    // Masking with 31 keeps the shift within the 32-bit word, where it is defined; layer 33 would
    // test bit 1.
    return (cullingMask & (1u << (terrain.GetLayer() & 31))) != 0;
}

bool DrawsHeightmap(const NativeTerrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & NativeTerrain::kRenderHeightmap) != 0;
}

// Shared by drawing and shadow casting, so a terrain whose trees are switched off or have a tree
// distance of 0 adds no tree shadows either.
bool DrawsTrees(const NativeTerrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & NativeTerrain::kRenderTrees) != 0 && terrain.GetDrawTreesAndFoliage() &&
           terrain.GetTreeDistance() > 0.001f;
}
}  // namespace

void TerrainManager::InitializeClass()
{
    if (gTerrainManager != nullptr)
        return;
    gTerrainManager = new TerrainManager();
    SetITerrainManager(gTerrainManager);
}

void TerrainManager::CleanupClass()
{
    // The interface is cleared before the delete so that nobody gets a dangling manager, and only
    // if it still points to this one.
    if (GetITerrainManager() == gTerrainManager)
        SetITerrainManager(nullptr);
    delete gTerrainManager;
    gTerrainManager = nullptr;
}

physics::HeightField* TerrainManager::GetHeightmapPhysicsShape(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightField();
}

int TerrainManager::GetHeightmapMaterialIndex(Heightmap& heightmap)
{
    return heightmap.GetMaterialIndex();
}

Vector3f TerrainManager::GetHeightmapSize(Heightmap& heightmap)
{
    return heightmap.GetSize();
}

bool TerrainManager::SampleHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                                  float& height)
{
    // The class check is what makes the static_cast below valid. On every false return, height is
    // left untouched.
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), TerrainData::kClassID))
        return false;
    Heightmap& map = static_cast<TerrainData*>(object)->GetHeightmap();
    const Vector3f size = map.GetSize();
    if (size.x == 0.0f || size.z == 0.0f)
        return false;
    // Position becomes a fraction of the terrain: with the terrain at x = 100 and a size of 200, a
    // world x of 150 gives u = 0.25. The zero-size test above protects these divisions.
    const float u = (worldPosition.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPosition.z - terrainPosition.z) * (1.0f / size.z);
    // Written as a negated range test so that NaN coordinates fail too; both edges, 0 and 1, count
    // as inside.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = terrainPosition.y + map.GetInterpolatedHeight(u, v);
    return true;
}

// Each pass covers all culled terrains before the next starts: neighbours can be looked up only
// once the culled list is complete, levels are enforced only after all links are set, and drawing
// comes last.
void TerrainManager::CullAllTerrains(uint32_t cullingMask)
{
    m_CulledTerrains.clear();
    for (NativeTerrain* terrain : m_ActiveTerrains)
    {
        if (!SeesLayer(cullingMask, *terrain))
            continue;
        m_CulledTerrains.push_back(terrain);
        const Vector3f position = terrain->GetPosition();
        // The stored position is updated together with the flush, so a move flushes once and not
        // on every later cull.
        if (position != terrain->GetLastPosition())
        {
            terrain->SetLastPosition(position);
            terrain->Flush();
        }
        terrain->GarbageCollectRenderers();
        terrain->ApplyPendingChanges();
        TerrainCameraRenderers* record = terrain->GetOrCreateRenderers();
        if (record == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        // Done even when the heightmap is not drawn.
        data->GetSplatDatabase().RecalculateBasemapIfDirty(data->GetHeightmap().GetSize());
        if (DrawsHeightmap(*terrain))
        {
            Camera* camera = PPtr<Camera>::Resolve(record->camera);
            // An equality, not a bit test: when the heightmap is the only thing rendered, the
            // distance becomes the largest float, so no patch lies beyond it.
            const float baseMapDistance = terrain->GetEditorRenderFlags() == NativeTerrain::kRenderHeightmap
                                              ? std::numeric_limits<float>::max()
                                              : terrain->GetBasemapDistance();
            record->quadTree->PrepareForCamera(*camera, terrain->GetHeightmapMaximumLOD(),
                                               terrain->GetHeightmapPixelError(), baseMapDistance);
        }
    }

    // The neighbours' quad trees for this camera; null where a neighbour is not culled here.
    const auto quadTreeOf = [this](NativeTerrain* terrain) -> TerrainQuadTreeRenderer* {
        // A neighbour outside the culled list was not prepared in this cull, so its levels must
        // not influence this terrain.
        if (terrain == nullptr ||
            std::find(m_CulledTerrains.begin(), m_CulledTerrains.end(), terrain) == m_CulledTerrains.end())
            return nullptr;
        return terrain->GetQuadTreeRenderer();
    };
    for (NativeTerrain* terrain : m_CulledTerrains)
    {
        TerrainQuadTreeRenderer* quadTree = terrain->GetQuadTreeRenderer();
        if (quadTree == nullptr || !DrawsHeightmap(*terrain))
            continue;
        // Linked anew on each cull, because a neighbour culled for one camera may be absent for
        // the next.
        quadTree->SetNeighbors(quadTreeOf(terrain->GetNeighbor(0)), quadTreeOf(terrain->GetNeighbor(1)),
                               quadTreeOf(terrain->GetNeighbor(2)), quadTreeOf(terrain->GetNeighbor(3)));
    }
    for (NativeTerrain* terrain : m_CulledTerrains)
    {
        TerrainQuadTreeRenderer* quadTree = terrain->GetQuadTreeRenderer();
        if (quadTree != nullptr && DrawsHeightmap(*terrain))
            quadTree->EnforceNeighbourLevels();
    }
    for (NativeTerrain* terrain : m_CulledTerrains)
    {
        TerrainCameraRenderers* record = terrain->GetOrCreateRenderers();
        if (record == nullptr)
            continue;
        Camera* camera = PPtr<Camera>::Resolve(record->camera);
        const int layer = static_cast<int>(terrain->GetLayer());
        if (DrawsHeightmap(*terrain))
            record->quadTree->Render(camera, layer, terrain->GetCastShadows(),
                                     PPtr<Material>::Resolve(terrain->GetMaterialTemplateID()));
        if ((terrain->GetEditorRenderFlags() & NativeTerrain::kRenderDetails) != 0 && terrain->GetDrawTreesAndFoliage() &&
            terrain->GetDetailObjectDistance() > 0.001f)
            record->details->Render(camera, layer, terrain->GetCollectDetailPatches(), terrain->GetDetailObjectDistance(),
                                    terrain->GetDetailObjectDensity());
        // The tree renderer takes the camera by reference, unlike the two calls above, so a camera
        // that does not resolve must be ruled out here.
        if (DrawsTrees(*terrain) && camera != nullptr)
        {
            const std::vector<Light*> lights = GetLightManager().GetLightsInLayer(1, layer);
            record->trees->Render(*camera, lights, terrain->GetTreeMaximumFullLODCount(), layer,
                                  terrain->GetTreeBillboardDistance(), terrain->GetTreeDistance(),
                                  terrain->GetTreeCrossFadeLength());
        }
    }
}

// Reaches only terrains active now; one added later does not receive the index from here.
void TerrainManager::SetLightmapIndexOnAllTerrains(int lightmapIndex)
{
    for (NativeTerrain* terrain : m_ActiveTerrains)
        terrain->SetLightmapIndex(lightmapIndex);
}

// Adding a terrain twice keeps one list entry, but the latest call always decides the active
// terrain.
void TerrainManager::AddTerrain(NativeTerrain& terrain)
{
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
    m_ActiveTerrain = &terrain;
}

// The culled list outlives the cull that filled it, so the terrain must leave it too. Removing the
// active terrain leaves none active until the next AddTerrain.
void TerrainManager::RemoveTerrain(NativeTerrain& terrain)
{
    m_ActiveTerrains.remove(&terrain);
    m_CulledTerrains.remove(&terrain);
    if (m_ActiveTerrain == &terrain)
        m_ActiveTerrain = nullptr;
}

void TerrainManager::InvalidateAllTerrainRenderers()
{
    for (NativeTerrain* terrain : m_ActiveTerrains)
        for (TerrainCameraRenderers& record : terrain->GetCameraRecords())
            record.quadTree->InvalidateAll();
}

void TerrainManager::VisitAllQuadTreeRenderers()
{
    // Nothing is done to the quad trees; kept for the interface.
    for (NativeTerrain* terrain : m_ActiveTerrains)
        for (TerrainCameraRenderers& record : terrain->GetCameraRecords())
            static_cast<void>(record);
}

// Walks the active list without a layer test, so trees of terrains that a camera's culling mask
// hides are collected as well.
void TerrainManager::AddTerrainShadowCasters(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds)
{
    // Only the mesh trees join the culling here: heightmap patches are queued on the camera by
    // CullAllTerrains.
    for (NativeTerrain* terrain : m_ActiveTerrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        if (TerrainCameraRenderers* record = terrain->GetOrCreateRenderers())
            if (record->trees != nullptr)
                record->trees->CollectTreeRenderers(nodes, bounds);
    }
}
