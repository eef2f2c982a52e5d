/*
 * Builds the renderers that live for one frame and queues them for culling. The DrawMesh functions
 * allocate a renderer from its class's pool, Initialize fixes its material, layer and world
 * bounds, and Queue hands it to the camera's list or the scene's. From then on the list owns it,
 * and Clear deletes it. Add copies the world bounds, so Initialize has to run before a renderer is
 * queued. At draw time the mesh is looked up again by its instance ID, which lets the mesh die in
 * between.
 */
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cmath>
#include <cstring>

namespace
{
// The seed renderers hash their property blocks with, so that equal blocks batch alike.
constexpr uint32_t kIntermediateBlockHashSeed = 0x9747b28c;

const int kRendererPoolBubbleSize = 32768;
ClassMemoryPool gMeshRendererPool("MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer),
                                  kRendererPoolBubbleSize, kMemPoolAlloc);
ClassMemoryPool gSortedMeshRendererPool("MeshIntermediateRendererWithDistanceSortingOrder",
                                        sizeof(MeshIntermediateRendererWithDistanceSortingOrder),
                                        kRendererPoolBubbleSize, kMemPoolAlloc);
}

void* MeshIntermediateRenderer::operator new(size_t size)
{
    return gMeshRendererPool.Allocate(size);
}

// The destructors are virtual, so a delete through a base pointer, as in
// IntermediateRendererList::Clear, still reaches the operator delete of the object's own class and
// its matching pool.
void MeshIntermediateRenderer::operator delete(void* block)
{
    gMeshRendererPool.Deallocate(block);
}

// Without its own pair this class would inherit the base's operators and draw from a pool whose
// blocks are sized for MeshIntermediateRenderer.
void* MeshIntermediateRendererWithDistanceSortingOrder::operator new(size_t size)
{
    return gSortedMeshRendererPool.Allocate(size);
}

void MeshIntermediateRendererWithDistanceSortingOrder::operator delete(void* block)
{
    gSortedMeshRendererPool.Deallocate(block);
}

namespace
{
// A matrix that only moves finite bounds (its first three columns exactly those of the identity, a finite
// translation other than -0) classifies as unscaled and moves the bounds' centre by the translation and
// keeps the extents' sizes: to the bit what the classification and the box transform give then. Most
// one-frame renderers (terrain patches, for one) are queued with such a matrix.
bool MovesFiniteBoundsOnly(const Matrix4x4f& matrix, const AABB& bounds)
{
    static const float kIdentityColumns[12] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // The matrix is read by columns of four floats: the axes start at 0, 4 and 8, the translation
    // at 12.
    const float* m = matrix.GetPtr();
    // Bitwise, so that a -0 entry (whose products differ in sign) takes the full transform.
    if (std::memcmp(m, kIdentityColumns, 3 * sizeof(float)) != 0 || std::memcmp(m + 4, kIdentityColumns + 4, 3 * sizeof(float)) != 0 ||
        std::memcmp(m + 8, kIdentityColumns + 8, 3 * sizeof(float)) != 0)
        return false;
    const float* t = m + 12;
    // A float comparison treats -0 and 0 as equal, so the translation is compared by its bits.
    uint32_t translation[3];
    std::memcpy(translation, t, sizeof(translation));
    const uint32_t kNegativeZero = 0x80000000u;
    if (translation[0] == kNegativeZero || translation[1] == kNegativeZero || translation[2] == kNegativeZero)
        return false;
    // x - x is 0 for every finite x, NaN for infinities and NaNs.
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extents;
    // One infinity or NaN among the nine values makes the sum NaN, and NaN == 0 is false. This
    // needs IEEE arithmetic: a fast-math build may fold x - x to 0 and let infinities through.
    const float finite = (t[0] - t[0]) + (t[1] - t[1]) + (t[2] - t[2]) + (c.x - c.x) + (c.y - c.y) + (c.z - c.z) + (e.x - e.x) + (e.y - e.y) +
                         (e.z - e.z);
    return finite == 0.0f;
}
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material,
                                      int layer, bool castShadows, bool receiveShadows)
{
    m_Material = material;
    // GetLayerMask shifts 1u by this value, so it must stay within 0 to 31; layer 32 or -1 becomes
    // 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.localAABB = localBounds;
    if (MovesFiniteBoundsOnly(matrix, localBounds))
    {
        m_TransformInfo.transformType = Matrix4x4f::kNoScale;
        m_TransformInfo.invScale = 1.0f;
        const float* m = matrix.GetPtr();
        // With centre (1, 2, 3) and translation (10, 0, 0) the world centre is (11, 2, 3).
        m_TransformInfo.worldAABB.m_Center = Vector3f(localBounds.m_Center.x + m[12], localBounds.m_Center.y + m[13],
                                                      localBounds.m_Center.z + m[14]);
        // Negative local extents come out positive here, as sizes.
        m_TransformInfo.worldAABB.m_Extents = Vector3f(std::fabs(localBounds.m_Extents.x), std::fabs(localBounds.m_Extents.y),
                                                       std::fabs(localBounds.m_Extents.z));
    }
    else
    {
        // Starts at 1 so that invScale is 1 if the classification leaves it untouched.
        float scale = 1.0f;
        m_TransformInfo.transformType = static_cast<int>(matrix.ClassifyScale(scale, 1e-5f));
        m_TransformInfo.invScale = 1.0f / scale;
        TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
    }
    // UpdateTransformInfo is empty for these renderers, so the info filled in above is final and
    // nothing may be left marked dirty.
    m_IsVisible = true;
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          PPtr<Material> material, int layer, bool castShadows, bool receiveShadows,
                                          int submesh)
{
    // ID 0 stands for no mesh; Render draws nothing when the ID resolves to null.
    m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    // An index outside the mesh falls back to the first submesh: 3 on a mesh with two becomes 0.
    // The negative test comes before the cast, which would turn -1 into a huge number. Without a
    // mesh the index is kept as given.
    if (mesh != nullptr && (submesh < 0 || static_cast<uint32_t>(submesh) >= mesh->GetSubMeshCount()))
        submesh = 0;
    m_SubMeshIndex = submesh;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return PPtr<Mesh>::Resolve(m_MeshID);
}

// The subset argument is ignored, since the submesh was chosen in Initialize.
void MeshIntermediateRenderer::Render(int, const ChannelAssignments& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    ApplyCustomProperties();
    DrawMeshSubset(channels, *mesh, m_SubMeshIndex);
}

// Takes ownership of the renderer. The node keeps its defaults apart from renderer and layer; its
// LOD mask of 0 makes IsRendererVisible skip the LOD test.
void IntermediateRendererList::Add(IntermediateRenderer* renderer, int layer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(layer >= 0 && layer < 32 ? layer : 0);
    m_Nodes.push_back(node);
    // Pushed together with the node, because culling reads both arrays with the same index.
    m_Bounds.push_back(renderer->GetTransformInfo().worldAABB);
}

// With five renderers, Clear(3) deletes numbers 3 and 4 and keeps 0 to 2. A negative index clears
// the whole list, and one past the end does nothing.
void IntermediateRendererList::Clear(int first)
{
    if (first < 0)
        first = 0;
    for (size_t i = static_cast<size_t>(first); i < m_Nodes.size(); ++i)
        delete static_cast<IntermediateRenderer*>(m_Nodes[i].renderer);
    if (static_cast<size_t>(first) < m_Nodes.size())
    {
        m_Nodes.resize(static_cast<size_t>(first));
        m_Bounds.resize(static_cast<size_t>(first));
    }
}

namespace
{
IntermediateRendererList* ListFor(Camera* camera)
{
    if (camera != nullptr)
        return &camera->GetIntermediateRenderers();
    RendererScene* scene = GetRendererScenePtr();
    return scene != nullptr ? &scene->GetIntermediateRenderers() : nullptr;
}

// Owns the renderer from the call on: it either passes it to a list or deletes it. Callers must
// therefore use the returned pointer, which is null when there is neither a camera nor a scene.
template<class T>
T* Queue(T* renderer, int layer, Camera* camera)
{
    IntermediateRendererList* list = ListFor(camera);
    if (list == nullptr)
    {
        delete renderer;
        return nullptr;
    }
    list->Add(renderer, layer);
    return renderer;
}
}

// The result belongs to the list and dangles once that list is cleared. It may also be null.
MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                               int layer, bool castShadows, bool receiveShadows, int submesh,
                                               Camera* camera)
{
    auto* renderer = new MeshIntermediateRenderer;
    // A null mesh is still queued, with empty bounds.
    renderer->Initialize(matrix, mesh, mesh != nullptr ? mesh->GetBounds() : kEmptyAABB, material, layer, castShadows,
                         receiveShadows, submesh);
    return Queue(renderer, renderer->GetLayer(), camera);
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // m_CustomProperties points to this same block after SetPropertyBlock, so it must not be
    // deleted as well.
    delete m_OwnedProperties;
}

// Copies the block record by record, so the caller may change or destroy its own afterwards. A
// second call empties and reuses the copy.
void MeshIntermediateRenderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    if (m_OwnedProperties == nullptr)
        m_OwnedProperties = new MaterialPropertyBlock();
    else
        m_OwnedProperties->Clear();
    const MaterialPropertyRecord* records = block.GetProperties();
    for (size_t i = 0; i < block.GetPropertyCount(); ++i)
    {
        const MaterialPropertyRecord& record = records[i];
        m_OwnedProperties->AddProperty(FastPropertyName::FromId(record.name), block.GetValues() + record.offset,
                                       record.rows, record.cols, record.arraySize);
        // AddProperty has no parameter for texDim, so it is patched in afterwards. The index works
        // as long as the i-th call created record i.
        const_cast<MaterialPropertyRecord*>(m_OwnedProperties->GetProperties())[i].texDim = record.texDim;
    }
    m_CustomProperties = m_OwnedProperties;
    // The length is in bytes: four floats give 16. Names and dimensions do not enter the hash.
    m_CustomPropertiesHash = MurmurHash2A(m_OwnedProperties->GetValues(),
                                          m_OwnedProperties->GetValueCount() * sizeof(float), kIntermediateBlockHashSeed);
}

// Unlike DrawMeshIntermediate, the local bounds come from the caller and not from the mesh.
MeshIntermediateRendererWithDistanceSortingOrder* DrawMeshIntermediateWithSortingOrder(
    const Matrix4x4f& matrix, Mesh* mesh, int16_t sortingOrder, const AABB& bounds, PPtr<Material> material, int layer,
    bool castShadows, bool receiveShadows, int submesh, Camera* camera)
{
    auto* renderer = new MeshIntermediateRendererWithDistanceSortingOrder;
    renderer->Initialize(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, submesh);
    // Must precede Queue, which may delete the renderer.
    renderer->SetSortingOrder(sortingOrder);
    return Queue(renderer, renderer->GetLayer(), camera);
}
