#pragma once

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Core/Memory/AllocatedWithLabel.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Material;
class SplatMaterials;
class TerrainData;
class TerrainQuadTreeRenderer;
class VBO;

// One patch of the quad tree. Level 0 holds the finest patches; node (x, z, level) sits at
// x + z n_level + (nodes of all finer levels) in the renderer's array, the same index as the heightmap's
// per-patch arrays.
struct alignas(64) QuadTreeNode
{
    enum State
    {
        kNotSelected = 0, // covered by a drawn ancestor
        kSplit = 1,       // its children are used
        kDrawn = 2        // drawn at its own level
    };
    enum Flags : uint8_t
    {
        kNearFlag = 1,           // inside the base-map distance: drawn with the splat pass materials
        kRebuildVertices = 2,
        kRebuildIndices = 4
    };

    VBO* vertexBuffer = nullptr; // held only while the node is drawn
    SubMesh drawBlock{};
    int neighbourMask = -1;      // the mask the indices were built for
    float maxError = 1.0f;       // +infinity: heights changed and the error is not recomputed yet
    // Aligned to a cache line, a node keeps what the per-frame selection, fix-up and stitching read
    // from here on within its second line.
    int state = kNotSelected;
    int previousState = kNotSelected;
    int x = 0;
    int z = 0;
    int level = 0;
    AABB worldBounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    uint8_t flags = 0;
};

// A one-frame renderer of one patch; builds the patch's vertices and indices on demand and draws them.
// Its storage comes from the pool "QuadTreeNodeRenderer", so the camera's per-frame delete returns the
// block there.
class QuadTreeNodeRenderer : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    void Setup(TerrainQuadTreeRenderer* owner, QuadTreeNode* node)
    {
        m_QuadTree = owner;
        m_Node = node;
    }

private:
    TerrainQuadTreeRenderer* m_QuadTree = nullptr;
    QuadTreeNode* m_Node = nullptr;
};

// Chooses, per camera and frame, which patches of one terrain to draw: by each patch's screen-space error,
// keeping drawn neighbours (also across neighbouring terrains) within one level, stitching sides that
// border a coarser patch, and queuing node renderers on the camera.
class TerrainQuadTreeRenderer : public TerrainNeighbourSource, public AllocatedWithLabel<kMemTerrain>
{
public:
    TerrainQuadTreeRenderer(int32_t terrainDataInstanceID, const Vector3f& position, int lightmapIndex);
    ~TerrainQuadTreeRenderer() override;
    TerrainQuadTreeRenderer(const TerrainQuadTreeRenderer&) = delete;
    TerrainQuadTreeRenderer& operator=(const TerrainQuadTreeRenderer&) = delete;

    void PrepareForCamera(Camera& camera, int maxLOD, float pixelError, float baseMapDistance);
    // The camera-independent part of PrepareForCamera: the frame's LOD parameters, then the selection.
    void PrepareForView(const Vector3f& cameraPosition, int maxLOD, float lodScale, float baseMapDistance);
    void SetNeighbors(TerrainQuadTreeRenderer* negativeX, TerrainQuadTreeRenderer* positiveZ,
                      TerrainQuadTreeRenderer* positiveX, TerrainQuadTreeRenderer* negativeZ);
    void EnforceNeighbourLevels();
    void Render(Camera* camera, int layer, bool castShadows, Material* materialTemplate);

    void Reload();
    void ReloadErrors();
    void ReloadBounds();
    void InvalidateAll();
    VBO* AcquireVertexBuffer();

    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    // TerrainNeighbourSource
    TerrainNeighbourSource* GetNeighbour(int slot) const override;
    Heightmap* GetNeighbourHeightmap() const override;

    // Inspection.
    int GetLevels() const { return m_Levels; }
    int GetMaxLOD() const { return m_MaxLOD; }
    float GetLODScale() const { return m_LODScale; }
    QuadTreeNode* FindNode(int x, int z, int level);
    QuadTreeNode* FindNode(int x, int z, int level, TerrainQuadTreeRenderer*& owner);
    QuadTreeNode& GetNode(int x, int z, int level);
    int ComputeNeighbourMask(const QuadTreeNode& node);
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    TerrainData* GetTerrainData() const;

private:
    void InitializeNodes();
    int NodeIndex(int x, int z, int level) const;
    QuadTreeNode* FindNodeInline(int x, int z, int level, TerrainQuadTreeRenderer*& owner);
    QuadTreeNode* FindNodeAcross(int x, int z, int level, TerrainQuadTreeRenderer*& owner);
    QuadTreeNode& Child(const QuadTreeNode& node, int child);
    // The four children of a node above level 0, in Child's order.
    struct Children
    {
        QuadTreeNode* first;
        int row;
        // visit(child) for the four in child order, written out.
        template<class Visit>
        void Each(Visit&& visit) const
        {
            visit(first[0]);
            visit(first[1]);
            visit(first[row]);
            visit(first[row + 1]);
        }
    };
    Children ChildrenOf(const QuadTreeNode& node);
    // A node's neighbours in mask bit order and the terrains holding them (null where there is none).
    struct Neighbours
    {
        QuadTreeNode* node[4];
        TerrainQuadTreeRenderer* owner[4];
    };
    void FindNeighbours(const QuadTreeNode& node, Neighbours& neighbours);
    void FindEdgeNeighbours(const QuadTreeNode& node, int n, Neighbours& neighbours);
    float SquaredDistance(const AABB& bounds) const;
    void SelectLOD(QuadTreeNode& node);
    void SetSubtreeState(QuadTreeNode& node, int state);
    void EnforceNeighbourLevels(QuadTreeNode& node);
    static void ForceSplit(TerrainQuadTreeRenderer& renderer, QuadTreeNode& node);
    void UpdateNode(QuadTreeNode& node);
    void ActivateNode(QuadTreeNode& node);
    void ReleaseSubtree(QuadTreeNode& node);
    void ReturnVertexBuffer(QuadTreeNode& node);
    void AddNodeRenderers(QuadTreeNode& node);

    TerrainQuadTreeRenderer* m_PositiveZ = nullptr;
    TerrainQuadTreeRenderer* m_PositiveX = nullptr;
    TerrainQuadTreeRenderer* m_NegativeZ = nullptr;
    TerrainQuadTreeRenderer* m_NegativeX = nullptr;
    Vector3f m_Scale;
    std::vector<QuadTreeNode> m_Nodes;
    std::vector<int> m_LevelStart; // index of each level's first node
    int m_Levels = 0;
    std::unique_ptr<SplatMaterials> m_SplatMaterials;
    Vector3f m_Position;
    bool m_CastShadows = false;
    Vector3f m_CameraPosition;
    int m_MaxLOD = 0;
    float m_LODScale = 0.0f;
    float m_BaseMapDistanceSqr = 0.0f;
    int m_Layer = 0;
    Camera* m_Camera = nullptr;
    // While Render runs: the list the node renderers go into and their transform.
    IntermediateRendererList* m_RendererList = nullptr;
    Matrix4x4f m_NodeTransform;
    Material* m_BaseMapMaterial = nullptr;
    int m_PassMaterialCount = 0;
    Material** m_PassMaterials = nullptr;
    int32_t m_TerrainData = 0;
    int m_LightmapIndex = -1;
    std::vector<VBO*> m_FreeVertexBuffers;
};
