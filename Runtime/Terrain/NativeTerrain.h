#pragma once

// The native half of a scene terrain: its settings, its neighbours and, per camera that sees it, the
// renderers that draw it. The managed Terrain component makes one and reaches it through a handle.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Core/Memory/AllocatedWithLabel.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class TerrainQuadTreeRenderer;
class DetailRenderer;
class TreeRenderer;

// The renderers of one terrain for one camera: the heightmap's quad tree, the trees and the details.
struct TerrainCameraRenderers
{
    TerrainCameraRenderers();
    TerrainCameraRenderers(TerrainCameraRenderers&&) noexcept;
    TerrainCameraRenderers& operator=(TerrainCameraRenderers&&) noexcept;
    ~TerrainCameraRenderers();

    int32_t camera = 0; // instance ID: a destroyed camera reads as null and its record is reclaimed
    std::unique_ptr<TerrainQuadTreeRenderer> quadTree;
    std::unique_ptr<TreeRenderer> trees;
    std::unique_ptr<DetailRenderer> details;
    int lastUsedFrame = 0;
};

class NativeTerrain : public AllocatedWithLabel<kMemTerrain>
{
public:
    enum EditorRenderFlags
    {
        kRenderHeightmap = 1,
        kRenderTrees = 2,
        kRenderDetails = 4
    };

    explicit NativeTerrain(GameObject* gameObject);
    ~NativeTerrain();
    NativeTerrain(const NativeTerrain&) = delete;
    NativeTerrain& operator=(const NativeTerrain&) = delete;

    // Live terrains by handle: the managed side holds the handle, never the address, so a zero or stale
    // handle resolves to null instead of freed memory.
    intptr_t GetHandle() const { return m_Handle; }
    static NativeTerrain* FromHandle(intptr_t handle);

    int32_t GetTerrainDataID() const { return m_TerrainData; }
    TerrainData* GetTerrainData() const;
    void SetTerrainData(int32_t instanceID) { m_TerrainData = instanceID; }
    GameObject* GetGameObject() const;

    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float value) { m_HeightmapPixelError = value; }
    int GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    void SetHeightmapMaximumLOD(int value) { m_HeightmapMaximumLOD = value; }
    float GetBasemapDistance() const { return m_BasemapDistance; }
    void SetBasemapDistance(float value) { m_BasemapDistance = value; }
    int GetLightmapIndex() const { return m_LightmapIndex; }
    // Also given to every camera's renderers.
    void SetLightmapIndex(int index);
    // Nothing reads the lightmap size; the setter keeps the stored 1024.
    int GetLightmapSize() const { return m_LightmapSize; }
    float GetTreeDistance() const { return m_TreeDistance; }
    void SetTreeDistance(float value) { m_TreeDistance = value; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    void SetTreeBillboardDistance(float value) { m_TreeBillboardDistance = value; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    void SetTreeCrossFadeLength(float value) { m_TreeCrossFadeLength = value; }
    int GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    void SetTreeMaximumFullLODCount(int value) { m_TreeMaximumFullLODCount = value; }
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    void SetDetailObjectDistance(float value) { m_DetailObjectDistance = value; }
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    // Clamped to 0..1.
    void SetDetailObjectDensity(float value);
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool value) { m_DrawTreesAndFoliage = value; }
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool value) { m_CollectDetailPatches = value; }
    int32_t GetMaterialTemplateID() const { return m_MaterialTemplate; }
    void SetMaterialTemplate(int32_t instanceID) { m_MaterialTemplate = instanceID; }
    int GetEditorRenderFlags() const { return m_EditorRenderFlags; }
    void SetEditorRenderFlags(int flags) { m_EditorRenderFlags = flags; }
    int GetPendingChanges() const { return m_PendingChanges; }

    // Neighbours in the order -x, +z, +x, -z; a neighbour's clean-up clears every reference to it.
    void SetNeighbors(NativeTerrain* negativeX, NativeTerrain* positiveZ, NativeTerrain* positiveX,
                      NativeTerrain* negativeZ);
    NativeTerrain* GetNeighbor(int slot) const
    {
        static constexpr int kStorageOfSlot[4] = {0, 3, 1, 2};
        return m_Neighbors[kStorageOfSlot[slot & 3]];
    }

    // The world position of the game object's transform; zero without one.
    Vector3f GetPosition() const;
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    void SetLastPosition(const Vector3f& position) { m_LastPosition = position; }

    void OnEnable();
    void OnDisable();
    // Destroys every camera's renderers.
    void Flush();
    void OnTerrainChanged(int flags);
    void ApplyDelayedHeightmapModification();
    void AddTreeInstance(const TreeInstance& instance);
    void RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // The heightmap's height under the world position, relative to the terrain's height origin; 0
    // without terrain data.
    float SampleHeight(const Vector3f& worldPosition) const;

    // For the manager's cull.
    void GarbageCollectRenderers();
    void ApplyPendingChanges();
    // The current camera's record, made when missing; null when the camera does not see the terrain's
    // layer or there is no terrain data.
    TerrainCameraRenderers* GetOrCreateRenderers();
    // The current camera's quad tree, never made here.
    TerrainQuadTreeRenderer* GetQuadTreeRenderer() const;
    using CameraRecords = std::vector<TerrainCameraRenderers, StlLabelAllocator<TerrainCameraRenderers, kMemDynamicArray>>;
    CameraRecords& GetCameraRecords() { return m_Records; }
    uint32_t GetLayer() const;

private:
    int32_t m_TerrainData = 0;
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    int32_t m_GameObject = 0; // instance ID: resolved at each use
    float m_HeightmapPixelError = 5.0f;
    int m_HeightmapMaximumLOD = 0;
    float m_BasemapDistance = 1000.0f;
    int m_LightmapIndex = -1;
    int m_LightmapSize = 1024;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    float m_DetailObjectDensity = 1.0f;
    bool m_CastShadows = true;
    bool m_DrawTreesAndFoliage = true;
    bool m_CollectDetailPatches = true;
    int32_t m_MaterialTemplate = 0;
    NativeTerrain* m_Neighbors[4] = {}; // -x, +x, -z, +z
    int m_EditorRenderFlags = kRenderHeightmap | kRenderTrees | kRenderDetails;
    int m_PendingChanges = 0;
    CameraRecords m_Records;
    intptr_t m_Handle = 0;
};
