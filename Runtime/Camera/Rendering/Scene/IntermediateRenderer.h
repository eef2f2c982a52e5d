#pragma once

#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Renderers/BaseRenderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;
class MaterialPropertyBlock;
class Mesh;

// A renderer that exists for one frame: a mesh drawn with a matrix, material and layer, without a game
// object. Its transform info is fixed at creation.
class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}
    ~IntermediateRenderer() override { m_IsVisible = false; }

    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                    bool castShadows, bool receiveShadows);

    void UpdateTransformInfo() override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }

protected:
    PPtr<Material> m_Material;
    int m_Layer = 0;
};

// Draws one submesh of a mesh. The mesh is held by instance ID: a mesh destroyed after queuing draws
// nothing.
class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    // Made and destroyed by the hundred every frame: blocks of the "MeshIntermediateRenderer" pool.
    // Classes derived from it bring their own storage (placement) or their own pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    ~MeshIntermediateRenderer() override;
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material, int layer,
                    bool castShadows, bool receiveShadows, int submesh);
    void Render(int subsetIndex, const ChannelAssignments& channels) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const;
    // The renderer's own copy of a block of property values, and the hash of its values.
    void SetPropertyBlock(const MaterialPropertyBlock& block);

private:
    int m_MeshID = 0;
    int m_SubMeshIndex = 0;
    MaterialPropertyBlock* m_OwnedProperties = nullptr;
};

class MeshIntermediateRendererWithDistanceSortingOrder : public MeshIntermediateRenderer
{
public:
    // Blocks of the "MeshIntermediateRendererWithDistanceSortingOrder" pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    int GetCustomSortingOrder() const override { return m_SortingOrder; }
    // Low 16 bits the sorting layer value, high 16 bits the sorting order (as renderers sort).
    void SetSortingKey(int32_t key) { m_SortingKey = key; }

private:
    int16_t m_SortingOrder = 0;
};

// Per-frame renderers with their scene nodes and world bounds in parallel arrays; owns the renderers.
class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    ~IntermediateRendererList() { Clear(0); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    void Add(IntermediateRenderer* renderer, int layer);
    // Destroys the renderers from index first to the end.
    void Clear(int first);
    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// Queues a mesh for this frame: into the camera's own list when a camera is given, else into the
// renderer scene's list that every camera culls.
MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                               int layer, bool castShadows, bool receiveShadows, int submesh,
                                               Camera* camera);
MeshIntermediateRendererWithDistanceSortingOrder* DrawMeshIntermediateWithSortingOrder(
    const Matrix4x4f& matrix, Mesh* mesh, int16_t sortingOrder, const AABB& bounds, PPtr<Material> material, int layer,
    bool castShadows, bool receiveShadows, int submesh, Camera* camera);
