#pragma once

// The terrain component of scripts. Its saved fields are the master copy of the terrain's settings:
// the native terrain is made on first use and given every setting, and each read repairs the native
// copy when it differs.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Records/Attributes.h"

namespace VornaEngine
{
class Terrain;

// The terrain asset as scripts see it.
class TerrainData : public Object
{
    DORVAN_CLASS(TerrainData)
public:
    // Whether the game object (null allowed) is one of the asset's users.
    bool HasUser(GameObject* user);
};

// One tree on a terrain; the layout is the engine's.
struct TreeInstance
{
    DORVAN_CLASS(TreeInstance)
public:
    Vector3 position;  // normalized on the terrain
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    Color32 color;
    Color32 lightmapColor;
    int32_t prototypeIndex = 0;
};

class Terrain : public ScriptBehaviour
{
    DORVAN_CLASS(Terrain)
public:
    TerrainData* m_TerrainData;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int32_t m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    float m_HeightmapPixelError;
    float m_BasemapDistance;
    int32_t m_HeightmapMaximumLOD;
    bool m_CastShadows;
    int32_t m_LightmapIndex;
    int32_t m_LightmapSize;
    bool m_DrawTreesAndFoliage;
    bool m_CollectDetailPatches;
    Material* m_MaterialTemplate;
    void* m_NativeTerrain; // the native terrain's handle; zero until first needed, not saved

    void Ctor();

    // The native terrain's handle, made and given every setting when there is none.
    intptr_t InstanceObject();

    TerrainData* GetTerrainData();
    void SetTerrainData(TerrainData* value);
    float GetTreeDistance();
    void SetTreeDistance(float value);
    float GetTreeBillboardDistance();
    void SetTreeBillboardDistance(float value);
    float GetTreeCrossFadeLength();
    void SetTreeCrossFadeLength(float value);
    int32_t GetTreeMaximumFullLODCount();
    void SetTreeMaximumFullLODCount(int32_t value);
    float GetDetailObjectDistance();
    void SetDetailObjectDistance(float value);
    float GetDetailObjectDensity();
    void SetDetailObjectDensity(float value);
    float GetHeightmapPixelError();
    void SetHeightmapPixelError(float value);
    float GetBasemapDistance();
    void SetBasemapDistance(float value);
    // The setting's older name.
    [[deprecated("use basemapDistance")]] float GetBaseDistance() { return GetBasemapDistance(); }
    [[deprecated("use basemapDistance")]] void SetBaseDistance(float value) { SetBasemapDistance(value); }
    int32_t GetHeightmapMaximumLOD();
    void SetHeightmapMaximumLOD(int32_t value);
    bool GetCastShadows();
    void SetCastShadows(bool value);
    int32_t GetLightmapIndex();
    void SetLightmapIndexProperty(int32_t value);
    int32_t GetLightmapSize();
    void SetLightmapSize(int32_t value);
    bool GetDrawTreesAndFoliage();
    void SetDrawTreesAndFoliage(bool value);
    bool GetCollectDetailPatches();
    void SetCollectDetailPatches(bool value);
    Material* GetMaterialTemplate();
    void SetMaterialTemplate(Material* value);
    int32_t GetEditorRenderFlags();
    void SetEditorRenderFlags(int32_t flags);

    // Engine messages.
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void OnTerrainChanged(int32_t flags);
    void SetLightmapIndex(int32_t value) { SetLightmapIndexProperty(value); }
    void ShiftLightmapIndex(int32_t offset) { SetLightmapIndexProperty(offset + GetLightmapIndex()); }

    float SampleHeight(Vector3 worldPosition);
    Vector3 GetPosition();
    void Flush();
    void ApplyDelayedHeightmapModification();
    void AddTreeInstance(TreeInstance instance);
    void RemoveTrees(Vector2 position, float radius, int32_t prototypeIndex);
    // Neighbours in the order -x, +z, +x, -z; a null or destroyed one passes zero.
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);

    static Terrain* GetActiveTerrain();
    static dorvan::Array<Terrain*>* GetActiveTerrains();
    // A static game object showing the terrain data, with a terrain and a terrain collider.
    static GameObject* CreateTerrainObject(TerrainData* assignTerrain);
    // Re-enables the active terrains whose data no longer lists them as users; disables those without
    // data.
    static void ReattachTerrains();

private:
    intptr_t Handle() const { return reinterpret_cast<intptr_t>(m_NativeTerrain); }
};
}  // namespace VornaEngine
