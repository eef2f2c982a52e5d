#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Core/Memory/AllocatedWithLabel.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

class Matrix4x4f;
class MaterialPropertyBlock;

// Per-frame arithmetic of the terrain's tree drawing: the distance ranges, the mesh-to-billboard
// cross-fade and the per-instance bend and colour that mesh trees receive as shader properties.

struct TreeDrawDistances
{
    float billboardDistance = 0.0f;
    float treeDistance = 0.0f;
    float crossFadeLength = 0.0f;
    float maxDistanceSqr = 0.0f;
    // Trees nearer than meshRange are drawn as meshes; beyond it, up to treeDistance, as billboards.
    float meshRange = 0.0f;
    float meshRangeSqr = 0.0f;
};

// The ranges for one frame. Without imposters there are no billboards: trees end at the billboard
// distance, which then replaces the tree distance (it is not clamped to it).
TreeDrawDistances ComputeTreeDrawDistances(bool impostersSupported, float billboardDistance, float treeDistance,
                                           float crossFadeLength);

// Mesh weight of a tree at the squared camera distance: 1 up to the billboard distance, easing to 0 at
// meshRange.
float ComputeTreeMeshFade(const TreeDrawDistances& distances, float sqrDistance);

// How far a cross-fading mesh is squashed flat towards the camera; never fully flat.
inline float ComputeTreeSquashAmount(float fade) { return fade + (1.0f - fade) * 0.04f; }

// An instance's colour modulated by its lightmap colour, in 8-bit steps, as a 0..1 colour.
ColorRGBAf ComputeTreeInstanceColor(ColorRGBA32 color, ColorRGBA32 lightmapColor);

// The bend rotation of a mesh tree: a lean along the horizontal wind plus a noise wobble driven by the
// turbulence (wind.w), both scaled by the fade and the prototype's bend factor. time is the time since
// the level was loaded.
void ComputeTreeBendMatrix(const Vector4f& wind, const Vector3f& position, float fade, float bendFactor, float time,
                           Matrix4x4f& result);

class Light;

// Publishes the first four of the directional lights that light the terrain as the global tree lighting
// properties "_TerrainTreeLightDirections0..3" (the direction towards the light, w 0) and
// "_TerrainTreeLightColors0..3" (the light's rendering colour). Colours of unused slots become black;
// their directions keep their previous values.
void SetTerrainTreeLightGlobals(const Light* const* lights, int count);

// The local box of an instance's mesh tree: the prototype's box scaled by the instance (width on x and
// z, height on y) with its bottom kept where it was.
AABB ComputeTreeInstanceBounds(const AABB& prototypeBounds, float widthScale, float heightScale);

// What every mesh-tree submesh of one instance gets this frame, apart from the per-slot colour and cut-off.
struct MeshTreeFrameValues
{
    const Matrix4x4f* bend = nullptr;
    ColorRGBAf color{1, 1, 1, 1};   // ComputeTreeInstanceColor
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    Vector4f squashPlane{0, 0, 0, 0}; // camera forward, w = the tree's half width x squash fade
    float squashAmount = 1.0f;
    Vector4f wind{0, 0, 0, 0};        // world-space force, w turbulence
};

// The squash plane of an instance: the camera's forward direction with half the scaled tree width.
Vector4f ComputeTreeSquashPlane(const Vector3f& cameraForward, float treeWidth, float widthScale, float squashFade);

// Empties the block and fills the properties of submesh slot of the prototype record: bend matrix, colour
// (the instance colour times the slot's material colour), cut-off, scale, squash plane and amount, wind.
void FillMeshTreeProperties(MaterialPropertyBlock& block, const TreeDatabase::Prototype& record, int slot,
                            const MeshTreeFrameValues& values);

// ---------------------------------------------------------------------------------------------------------
// The renderer of one terrain's trees for one camera.

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Memory/LinearBlockAllocator.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <memory>
#include <vector>

class Camera;
class ImposterRenderTexture;
class Material;
class Mesh;
class TreeBinaryTree;

// A mesh tree's submesh, kept from one reload of the trees to the next. Its memory belongs to the tree
// renderer's block allocator: it is destroyed in place and never deleted.
class TreeMeshIntermediateRenderer : public MeshIntermediateRenderer
{
public:
    // This frame's state: layer, shadows only when fully faded in, the lightmap and a copy of the block.
    void SetupMeshTreeRenderer(int layer, bool fullyFaded, int lightmapIndex, const MaterialPropertyBlock& block);

private:
    MaterialPropertyBlock m_Properties;
};

class TreeRenderer : public AllocatedWithLabel<kMemTerrain>
{
public:
    static constexpr int kMaxTreesPerLeaf = 500;

    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, int lightmapIndex);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // One frame for the camera: mesh trees (joined to the culling by CollectTreeRenderers), batches of
    // whole leaves and the single billboards queued on the camera. maxFullLODCount is not used.
    void Render(Camera& camera, const std::vector<Light*>& lights, int maxFullLODCount, int layer,
                float billboardDistance, float treeDistance, float crossFadeLength);
    // Appends this frame's mesh-tree renderers and their world bounds.
    void CollectTreeRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) const;
    // Rebuilds the partition and every mesh-tree renderer from the database.
    void ReloadTrees();
    void RemoveTrees(const Vector3f& position, float radius, int prototypeIndex);
    // Adds the database's last instance.
    void InjectTree();
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    bool IsEmpty() const { return m_Database == nullptr; }
    Material* GetBillboardMaterial() const;
    const MaterialPropertyBlock& GetBillboardProperties() const { return m_BillboardProperties; }
    const std::vector<int>& GetMeshTrees() const { return m_MeshTrees; }
    const std::vector<float>& GetSqrDistances() const { return m_Cull.sqrDistances; }
    const std::vector<TreeBinaryTree*>& GetVisibleBatches() const { return m_VisibleBatches; }
    const std::vector<int>& GetSingleBillboards() const { return m_Cull.singleBillboards; }
    Mesh* GetBillboardMesh() const;
    TreeBinaryTree* GetRoot() const { return m_Root.get(); }
    ImposterRenderTexture* GetImposters() const { return m_Imposters.get(); }
    const TreeDrawDistances& GetDistances() const { return m_Distances; }
    int GetSceneNodeCount() const { return int(m_SceneNodes.size()); }
    TreeMeshIntermediateRenderer* GetSceneRenderer(int index) const;
    // (first scene node, count) of an instance; first -1 without renderers.
    std::pair<int, int> GetInstanceRenderers(int instance) const;
    size_t GetAllocatorBlockCount() const { return m_RendererAllocator.GetBlockCount(); }

private:
    void CreateTreeRenderers(int instance);
    void DeleteTreeRenderers();
    void CleanupBillboardMeshes();
    void UpdateBillboardProperties(Camera& camera);
    void DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer);
    void SetMainTexture();
    bool ImpostersSupported() const;
    // The atlas cell of each prototype; none without imposters.
    const std::vector<Rectf>& ImposterCells() const;
    // The frame's walk of the partition from the camera: mesh trees and single billboards into the cull
    // output, and a batch for every leaf wholly in the billboard range.
    void CullTreesRecurse(TreeBinaryTree* node, const Plane planes[6], const Vector3f& cameraPosition);
    // Makes sure the leaf's batch mesh exists and records the leaf as drawn this frame.
    void AddVisibleBatch(TreeBinaryTree& leaf);
    // The billboards of the instances, written into the mesh.
    void GenerateBillboardMesh(Mesh& mesh, const std::vector<int>& instances, bool withIndices);

    struct InstanceRenderers
    {
        int first = -1;
        int count = 0;
    };

    TreeDatabase* m_Database = nullptr;
    int32_t m_BillboardMaterial = 0;
    MaterialPropertyBlock m_BillboardProperties;
    Vector3f m_TerrainSize{0, 0, 0};
    Vector3f m_TerrainPosition{0, 0, 0};
    std::unique_ptr<TreeBinaryTree> m_Root;
    TreeDrawDistances m_Distances;
    int m_LightmapIndex = -1;
    int32_t m_BillboardMesh = 0;
    std::vector<int> m_MeshTrees;
    std::vector<TreeBinaryTree*> m_VisibleBatches;
    std::vector<TreeBinaryTree*> m_PreviousBatches;
    std::unique_ptr<ImposterRenderTexture> m_Imposters;
    int m_ColorSpace = 0;
    LinearBlockAllocator m_RendererAllocator;
    std::vector<SceneNode> m_SceneNodes;
    std::vector<AABB> m_SceneBounds;
    std::vector<InstanceRenderers> m_InstanceRenderers;
    TreeCullOutput m_Cull;
    MaterialPropertyBlock m_MeshTreeBlock;
};
