/*
 * Draws a terrain's trees, near ones as meshes and far ones as billboards textured from rendered
 * imposters. The constructor builds a spatial partition of the placed trees and one scene renderer
 * per tree and material slot; Render then culls the partition, queues the billboard meshes and
 * writes wind, tint and fade into the renderers of the visible mesh trees. CollectTreeRenderers
 * hands out those renderers and so relies on the list left by the last Render. Trees are known
 * everywhere by their index in the database, so a change there must be followed by ReloadTrees or
 * InjectTree.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTreeDegToRad = 0.017453292f;
}

// Brings the settings into an order the culling can rely on: billboard distance, then mesh range,
// then tree distance. With 80, 100 and a cross-fade of 30, the fade is cut to the 20 that are
// left, so meshes reach 100 and billboards start at 80.
TreeDrawDistances ComputeTreeDrawDistances(bool impostersSupported, float billboardDistance, float treeDistance,
                                           float crossFadeLength)
{
    TreeDrawDistances d;
    if (impostersSupported)
    {
        billboardDistance = std::min(billboardDistance, treeDistance);
        if (crossFadeLength < 0.0f)
            crossFadeLength = 0.0f;
        else
            crossFadeLength = std::min(crossFadeLength, treeDistance - billboardDistance);
    }
    else
    {
        // Without imposters nothing can replace a mesh, so trees end at the billboard distance and
        // the mesh range covers all of it.
        treeDistance = billboardDistance;
        crossFadeLength = 0.0f;
    }
    d.billboardDistance = billboardDistance;
    d.treeDistance = treeDistance;
    d.crossFadeLength = crossFadeLength;
    d.maxDistanceSqr = treeDistance * treeDistance;
    d.meshRange = billboardDistance + crossFadeLength;
    d.meshRangeSqr = d.meshRange * d.meshRange;
    return d;
}

// Smoothstep from 0 at the end of the mesh range to 1 at the billboard distance. With a range of
// 100 and a fade length of 20, a tree at distance 95 has u = 0.25 and a fade of about 0.156.
float ComputeTreeMeshFade(const TreeDrawDistances& distances, float sqrDistance)
{
    // With no fade zone the division below would be by zero; such trees count as full meshes up to
    // the end of their range.
    if (std::fabs(distances.crossFadeLength) < 1e-6f)
        return 1.0f;
    float u = (distances.meshRange - std::sqrt(std::max(sqrDistance, 0.0f))) / distances.crossFadeLength;
    u = std::clamp(u, 0.0f, 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

ColorRGBAf ComputeTreeInstanceColor(ColorRGBA32 color, ColorRGBA32 lightmapColor)
{
    auto channel = [](uint8_t c, uint8_t l) {
        // Adding 1 to the lightmap value makes 255 neutral: the product is then c * 256, and the
        // shift gives c back. A colour of 200 under a lightmap value of 127 gives 200 * 128 >> 8 =
        // 100, returned as 100 / 255.
        return static_cast<float>((static_cast<unsigned>(c) * (static_cast<unsigned>(l) + 1u)) >> 8) / 255.0f;
    };
    return ColorRGBAf(channel(color.r, lightmapColor.r), channel(color.g, lightmapColor.g),
                      channel(color.b, lightmapColor.b), channel(color.a, lightmapColor.a));
}

// Combines a steady lean along the wind with a wobble driven by noise. Both angles are scaled by
// fade and bendFactor, so at a fade of 0 the result is the identity, the same upright pose that
// the imposter materials use.
void ComputeTreeBendMatrix(const Vector4f& wind, const Vector3f& position, float fade, float bendFactor, float time,
                           Matrix4x4f& result)
{
    Quaternionf lean = Quaternionf::Identity();
    float length = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    // The axis below is divided by the length, so still air has to keep the identity lean.
    if (length > 1e-5f)
    {
        // A quaternion takes half the angle, hence the 0.5. With fade and bendFactor at 1 and a
        // wind length of 2, the tree leans by 14 degrees.
        float half = fade * bendFactor * 7.0f * kTreeDegToRad * length * 0.5f;
        float s = std::sin(half);
        // The axis is horizontal and at right angles to the wind, so the top of the tree moves
        // downwind: wind along +x turns about -z.
        lean = Quaternionf(wind.z / length * s, 0.0f, -wind.x / length * s, std::cos(half));
    }

    // Time slides the sample point through the noise and the position offsets it, so trees in
    // different places do not sway in step.
    float noiseX = PerlinNoise::Noise2D(position.x * 0.22f - time * 4.7f, position.x * 9.005f);
    float noiseZ = PerlinNoise::Noise2D(position.z * 0.22f - time * 4.3f, position.z * 9.005f);
    // The wobble depends on wind.w alone, where Render puts the turbulence; the horizontal wind
    // strength affects only the lean.
    float a = fade * bendFactor * kTreeDegToRad * wind.w;
    Quaternionf wobble = EulerToQuaternion(
        Vector3f(a * (noiseX + 0.69f) / 1.483f * 0.7f, 0.0f, a * (noiseZ + 0.69f) / 1.483f * 0.5f));

    QuaternionToMatrix4x4(lean * wobble, result);
}

// Writes shader globals, so the values stay in force until something sets them again. Takes at
// most four lights; any beyond these are ignored, and a count of zero or less reads none of the
// array.
void SetTerrainTreeLightGlobals(const Light* const* lights, int count)
{
    static const KeptPropertyName directions[4] = {
        KeptPropertyName("_TerrainTreeLightDirections0"), KeptPropertyName("_TerrainTreeLightDirections1"),
        KeptPropertyName("_TerrainTreeLightDirections2"), KeptPropertyName("_TerrainTreeLightDirections3")};
    static const KeptPropertyName colors[4] = {
        KeptPropertyName("_TerrainTreeLightColors0"), KeptPropertyName("_TerrainTreeLightColors1"),
        KeptPropertyName("_TerrainTreeLightColors2"), KeptPropertyName("_TerrainTreeLightColors3")};

    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    int used = std::clamp(count, 0, 4);
    for (int i = 0; i < used; ++i)
    {
        Vector3f d = lights[i]->GetWorldDirection();
        // Negated, so the vector points from the tree towards the light.
        globals.SetVector(directions[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
        const ColorRGBAf& c = lights[i]->GetFinalColor();
        globals.SetVector(colors[i], Vector4f(c.r, c.g, c.b, c.a));
    }
    // Unused slots turn black, or lights of an earlier call would linger. Their directions are
    // left as they were.
    for (int i = used; i < 4; ++i)
        globals.SetVector(colors[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

AABB ComputeTreeInstanceBounds(const AABB& prototypeBounds, float widthScale, float heightScale)
{
    const Vector3f& e = prototypeBounds.m_Extents;
    Vector3f center = prototypeBounds.m_Center;
    // Scaling the height must not lift or sink the foot of the tree, so the centre moves by the
    // added half height. With centre and extent both 2 and a scale of 1.5, both become 3: the box
    // grows from 0..4 to 0..6.
    center.y += e.y * (heightScale - 1.0f);
    return AABB(center, Vector3f(widthScale * e.x, heightScale * e.y, widthScale * e.z));
}

// The normal is the camera's view direction, and w is half the scaled tree width times squashFade.
Vector4f ComputeTreeSquashPlane(const Vector3f& cameraForward, float treeWidth, float widthScale, float squashFade)
{
    return Vector4f(cameraForward.x, cameraForward.y, cameraForward.z, treeWidth * widthScale * 0.5f * squashFade);
}

namespace
{
struct MeshTreePropertyNames
{
    KeptPropertyName bend{"_TerrainEngineBendTree"};
    KeptPropertyName color{"_Color"};
    KeptPropertyName cutoff{"_Cutoff"};
    KeptPropertyName scale{"_Scale"};
    KeptPropertyName squashPlane{"_SquashPlaneNormal"};
    KeptPropertyName squashAmount{"_SquashAmount"};
    KeptPropertyName wind{"_Wind"};
};

const MeshTreePropertyNames& MeshTreeNames()
{
    static const MeshTreePropertyNames names;
    return names;
}
}

// Rewrites the whole block for one material slot, adding the same seven properties in the same
// order each time. The tint is the product of the tree's own colour and the slot's material
// colour.
void FillMeshTreeProperties(MaterialPropertyBlock& block, const TreeDatabase::Prototype& record, int slot,
                            const MeshTreeFrameValues& values)
{
    const MeshTreePropertyNames& names = MeshTreeNames();
    block.Clear();

    Matrix4x4f identity;
    identity.SetIdentity();
    // A caller that passes no bend gets an upright tree.
    block.AddPropertyMatrix(names.bend, (values.bend != nullptr ? *values.bend : identity).m_Data);

    // A slot beyond the record's lists draws untinted with cut-off 0.5.
    ColorRGBAf slotColor(1, 1, 1, 1);
    if (slot >= 0 && size_t(slot) < record.materialColors.size())
        slotColor = record.materialColors[size_t(slot)];
    float halfOverCutoff = 1.0f;
    // The value is used as a divisor below, so a stored zero falls back to 1.
    if (slot >= 0 && size_t(slot) < record.halfOverCutoff.size() && record.halfOverCutoff[size_t(slot)] > 0.0f)
        halfOverCutoff = record.halfOverCutoff[size_t(slot)];

    const float color[4] = {values.color.r * slotColor.r, values.color.g * slotColor.g, values.color.b * slotColor.b,
                            values.color.a * slotColor.a};
    block.AddPropertyColor(names.color, color);
    // Undoes the division made in SetMaterial: a stored 2 gives back a cut-off of 0.25.
    block.AddPropertyFloat(names.cutoff, 0.5f / halfOverCutoff);
    const float scale[4] = {values.widthScale, values.heightScale, values.widthScale, 1.0f};
    block.AddPropertyVector(names.scale, scale);
    const float plane[4] = {values.squashPlane.x, values.squashPlane.y, values.squashPlane.z, values.squashPlane.w};
    block.AddPropertyVector(names.squashPlane, plane);
    block.AddPropertyFloat(names.squashAmount, values.squashAmount);
    const float wind[4] = {values.wind.x, values.wind.y, values.wind.z, values.wind.w};
    block.AddPropertyVector(names.wind, wind);
}

// ---------------------------------------------------------------------------------------------------------

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kTreeRendererBlockHashSeed = 0x9747b28c;

FastPropertyName TreeMainTexName()
{
    static const KeptPropertyName name("_MainTex");
    return name;
}

struct BillboardPropertyNames
{
    KeptPropertyName right{"_TreeBillboardCameraRight"};
    KeptPropertyName up{"_TreeBillboardCameraUp"};
    KeptPropertyName front{"_TreeBillboardCameraFront"};
    KeptPropertyName position{"_TreeBillboardCameraPos"};
    KeptPropertyName distances{"_TreeBillboardDistances"};
};

const BillboardPropertyNames& TreeBillboardNames()
{
    static const BillboardPropertyNames names;
    return names;
}

// Copies the block's values into target (emptied first) and gives back the hash of the values.
uint32_t CopyTreePropertyBlock(const MaterialPropertyBlock& source, MaterialPropertyBlock& target)
{
    target.Clear();
    const MaterialPropertyRecord* records = source.GetProperties();
    for (size_t i = 0; i < source.GetPropertyCount(); ++i)
    {
        const MaterialPropertyRecord& record = records[i];
        target.AddProperty(FastPropertyName::FromId(record.name), source.GetValues() + record.offset, record.rows,
                           record.cols, record.arraySize);
        // The dimension is carried over by hand after each add. Index i matches in both blocks
        // because the target was emptied first and is filled in source order.
        const_cast<MaterialPropertyRecord*>(target.GetProperties())[i].texDim = record.texDim;
    }
    // Property names and layout do not enter the hash, only the float values. Blocks from
    // FillMeshTreeProperties share one layout, so their values are what tells them apart.
    return MurmurHash2A(target.GetValues(), target.GetValueCount() * sizeof(float), kTreeRendererBlockHashSeed);
}

void AddTreeBillboardVector(MaterialPropertyBlock& block, FastPropertyName name, const Vector4f& v)
{
    const float values[4] = {v.x, v.y, v.z, v.w};
    block.AddPropertyVector(name, values);
}

// Turns the z axis by the camera's rotation; a camera without a transform is taken to look along
// +z.
Vector3f TreeCameraForward(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
}
} // namespace

// Readies one slot's renderer for the frame. Shadows are cast and received only by trees that are
// not cross-fading. The block is copied into the renderer because Render reuses a single block for
// every slot, and m_CustomProperties has to point at values that outlast the loop.
void TreeMeshIntermediateRenderer::SetupMeshTreeRenderer(int layer, bool fullyFaded, int lightmapIndex,
                                                         const MaterialPropertyBlock& block)
{
    m_Layer = layer;
    SetCastShadows(fullyFaded);
    SetReceiveShadows(fullyFaded);
    SetLightmapIndex(lightmapIndex);
    m_CustomPropertiesHash = CopyTreePropertyBlock(block, m_Properties);
    m_CustomProperties = &m_Properties;
}

// Does nothing beyond the initialisers unless at least one prototype material resolves; the other
// methods test m_Database and m_Root for that case. The imposters and the billboard material must
// both exist before SetMainTexture, and the terrain position and size before the partition and the
// renderers that use them.
TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, int lightmapIndex)
    : m_LightmapIndex(lightmapIndex), m_ColorSpace(GetActiveColorSpace()), m_RendererAllocator(8192, kMemTerrain)
{
    bool usable = false;
    for (const TreeDatabase::Prototype& record : database.m_PrototypeRecords)
        for (size_t slot = 0; slot < record.materials.size() && !usable; ++slot)
            usable = record.GetMaterial(int(slot)) != nullptr;
    if (!usable)
        return;
    m_Database = &database;
    m_TerrainSize = database.owner != nullptr ? database.owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_TerrainPosition = terrainPosition;
    m_Imposters = std::make_unique<ImposterRenderTexture>(database);

    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
    {
        ReportError("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.",
                    __LINE__);
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    // Without even "Diffuse" there is no billboard material, and billboards are not drawn.
    if (Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHideFlagsHideAndDontSave) : nullptr)
        m_BillboardMaterial = material->GetInstanceID();
    SetMainTexture();

    if (!database.m_Instances.empty() && !database.m_PrototypeRecords.empty())
    {
        m_Root = TreeBinaryTree::Build(database, m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf);
        // Ascending order matters, because CreateTreeRenderers appends its entry at the end of the
        // table.
        for (size_t i = 0; i < database.m_Instances.size(); ++i)
            CreateTreeRenderers(int(i));
    }
}

// The batch meshes go first: the batch lists hold plain pointers to nodes owned by m_Root, so the
// partition must still be alive at that point.
TreeRenderer::~TreeRenderer()
{
    CleanupBillboardMeshes();
    if (Material* material = GetBillboardMaterial())
        DestroySingleObject(material);
    DeleteTreeRenderers();
    m_Imposters.reset();
    m_Root.reset();
}

// Only the instance ID is stored and it is resolved on each call, so the result can be null and
// callers check it.
Material* TreeRenderer::GetBillboardMaterial() const
{
    return PPtr<Material>::Resolve(m_BillboardMaterial);
}

Mesh* TreeRenderer::GetBillboardMesh() const
{
    return PPtr<Mesh>::Resolve(m_BillboardMesh);
}

TreeMeshIntermediateRenderer* TreeRenderer::GetSceneRenderer(int index) const
{
    return index >= 0 && size_t(index) < m_SceneNodes.size()
               ? static_cast<TreeMeshIntermediateRenderer*>(m_SceneNodes[size_t(index)].renderer)
               : nullptr;
}

// Gives the first scene node of a tree and how many follow it; {-1, 0} stands for an index outside
// the table.
std::pair<int, int> TreeRenderer::GetInstanceRenderers(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_InstanceRenderers.size())
        return {-1, 0};
    return {m_InstanceRenderers[size_t(instance)].first, m_InstanceRenderers[size_t(instance)].count};
}

// Has to run again whenever the imposter texture may have been replaced, or the billboard material
// would keep the old one. The property test covers a fallback shader that has no main texture.
void TreeRenderer::SetMainTexture()
{
    Material* material = GetBillboardMaterial();
    if (material != nullptr && m_Imposters != nullptr && material->HasProperty(TreeMainTexName()))
        material->SetTexture(TreeMainTexName(), m_Imposters->GetTexture());
}

bool TreeRenderer::ImpostersSupported() const
{
    return m_Imposters != nullptr && m_Imposters->IsSupported();
}

// Adds one renderer for each material slot that has a submesh. Call it in rising index order, with
// an index not below the table's size, because the new entry goes to the end and is taken to
// belong to this tree.
void TreeRenderer::CreateTreeRenderers(int instanceIndex)
{
    // Entries are indexed by instance; an entry for an earlier instance is never skipped.
    if (m_InstanceRenderers.size() < size_t(instanceIndex))
        m_InstanceRenderers.resize(size_t(instanceIndex));
    // Added before the checks, so a tree that cannot be drawn still holds its place and later
    // trees keep their index.
    m_InstanceRenderers.push_back(InstanceRenderers());
    if (m_Database == nullptr || instanceIndex < 0 || size_t(instanceIndex) >= m_Database->m_Instances.size())
        return;
    const TreeInstance& instance = m_Database->m_Instances[size_t(instanceIndex)];
    if (instance.index < 0 || size_t(instance.index) >= m_Database->m_PrototypeRecords.size())
        return;
    const TreeDatabase::Prototype& record = m_Database->m_PrototypeRecords[size_t(instance.index)];
    Mesh* mesh = record.mesh;
    if (mesh == nullptr)
        return;

    const Vector3f position = GetTreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The matrix only moves the tree. Its scale reaches the shader through the property block, so
    // the bounds have to be scaled separately below.
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    const AABB localBounds = ComputeTreeInstanceBounds(record.bounds, instance.widthScale, instance.heightScale);
    // A renderer needs both a material and a submesh: three materials on a mesh with two submeshes
    // give two renderers.
    const int count = int(std::min<size_t>(record.materials.size(), mesh->GetSubMeshCount()));
    InstanceRenderers& entry = m_InstanceRenderers.back();
    entry.first = int(m_SceneNodes.size());
    entry.count = count;
    for (int s = 0; s < count; ++s)
    {
        void* memory = m_RendererAllocator.Allocate(sizeof(TreeMeshIntermediateRenderer),
                                                    alignof(TreeMeshIntermediateRenderer));
        if (memory == nullptr)
        {
            // Out of memory: the renderers made so far stay valid, and the count is cut to match
            // them.
            entry.count = s;
            return;
        }
        std::memset(memory, 0, sizeof(TreeMeshIntermediateRenderer));
        auto* renderer = new (memory) TreeMeshIntermediateRenderer();
        renderer->Initialize(matrix, mesh, localBounds, PPtr<Material>(record.GetMaterial(s)), 0, false, false, s);
        SceneNode node;
        node.renderer = renderer;
        node.layer = 0;
        // Nodes and bounds grow together, so one index serves both lists.
        m_SceneNodes.push_back(node);
        m_SceneBounds.push_back(renderer->GetTransformInfo().worldAABB);
    }
}

// The renderers were built in the allocator's memory with placement new, so their destructors have
// to be called by hand before Reset takes that memory back.
void TreeRenderer::DeleteTreeRenderers()
{
    for (SceneNode& node : m_SceneNodes)
        static_cast<TreeMeshIntermediateRenderer*>(node.renderer)->~TreeMeshIntermediateRenderer();
    m_SceneNodes.clear();
    m_RendererAllocator.Reset(false);
}

// Destroys the meshes of the batches in the visible list and the shared mesh for single
// billboards. Call it while the partition still exists, since the lists point at its nodes. Render
// creates the shared mesh again when it next needs it.
void TreeRenderer::CleanupBillboardMeshes()
{
    for (TreeBinaryTree* node : m_VisibleBatches)
        if (node->m_BatchState != 0)
            node->DestroyBatchMesh();
    m_VisibleBatches.clear();
    m_PreviousBatches.clear();
    if (Mesh* mesh = GetBillboardMesh())
        DestroySingleObject(mesh);
    m_BillboardMesh = 0;
}

// Rebuilds everything that depends on tree indices from the current database. The batch lists and
// m_Cull hold pointers into the old partition, and the node, bounds and instance tables refer to
// each other by index, so they are all emptied together before the renderers are made again.
void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    m_VisibleBatches.clear();
    m_PreviousBatches.clear();
    m_Root.reset();
    if (!m_Database->m_Instances.empty())
        m_Root = TreeBinaryTree::Build(*m_Database, m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf);
    DeleteTreeRenderers();
    m_SceneBounds.clear();
    m_InstanceRenderers.clear();
    m_MeshTrees.clear();
    m_Cull = TreeCullOutput();
    for (size_t i = 0; i < m_Database->m_Instances.size(); ++i)
        CreateTreeRenderers(int(i));
}

// The arguments are not used: the trees must already be gone from the database. Taking out an
// instance can shift the indices of later ones, so a full rebuild is done.
void TreeRenderer::RemoveTrees(const Vector3f&, float, int)
{
    ReloadTrees();
}

// Expects the new tree to be the last instance in the database already. It tries to insert the
// tree into the present partition and builds a new one if there is none or the insertion fails.
// Existing scene renderers are kept, since their indices do not change.
void TreeRenderer::InjectTree()
{
    if (m_Database == nullptr || m_Database->m_Instances.empty())
        return;
    const int last = int(m_Database->m_Instances.size()) - 1;
    if (m_Root == nullptr || !m_Root->InsertTree(m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf))
    {
        // The old partition goes with its batch meshes: no list may keep its nodes.
        m_VisibleBatches.clear();
        m_PreviousBatches.clear();
        m_Cull.billboardLeaves.clear();
        m_Root = TreeBinaryTree::Build(*m_Database, m_TerrainPosition, m_TerrainSize, kMaxTreesPerLeaf);
    }
    CreateTreeRenderers(last);
}

// Appends to both lists without clearing them. Run it after Render, which picks the mesh trees and
// sets the layer and properties of their nodes; the nodes are copied out as they stand.
void TreeRenderer::CollectTreeRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) const
{
    for (int index : m_MeshTrees)
    {
        if (index < 0 || size_t(index) >= m_InstanceRenderers.size())
            continue;
        const InstanceRenderers& entry = m_InstanceRenderers[size_t(index)];
        if (entry.first == -1 || entry.count <= 0)
            continue;
        for (int s = 0; s < entry.count; ++s)
        {
            nodes.push_back(m_SceneNodes[size_t(entry.first + s)]);
            bounds.push_back(m_SceneBounds[size_t(entry.first + s)]);
        }
    }
}

// Packs what the billboard shader needs into vectors. Columns 0 to 2 of the imposter camera's
// matrix are its right, up and front axes; the unused w parts carry the fade (with up) and the
// offset (with position). It must follow UpdateImposters and the distance setup, as it reads the
// results of both.
void TreeRenderer::UpdateBillboardProperties(Camera& camera)
{
    if (!ImpostersSupported())
        return;
    float offset = 0.0f, fade = 0.0f;
    m_Imposters->GetBillboardParams(offset, fade);
    const Matrix4x4f& m = m_Imposters->GetCameraToWorld();
    const BillboardPropertyNames& names = TreeBillboardNames();
    const Vector3f position = camera.GetPosition();
    m_BillboardProperties.Clear();
    AddTreeBillboardVector(m_BillboardProperties, names.right, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f));
    AddTreeBillboardVector(m_BillboardProperties, names.up, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), fade));
    AddTreeBillboardVector(m_BillboardProperties, names.front, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f));
    AddTreeBillboardVector(m_BillboardProperties, names.position, Vector4f(position.x, position.y, position.z, offset));
    AddTreeBillboardVector(m_BillboardProperties, names.distances, Vector4f(m_Distances.maxDistanceSqr, 0.0f, 0.0f, 0.0f));
}

void TreeRenderer::DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer)
{
    Material* material = GetBillboardMaterial();
    if (material == nullptr)
        return;
    // No transform is applied at draw time, because the terrain position already goes into the
    // generation of the billboard vertices.
    Matrix4x4f identity;
    identity.SetIdentity();
    // The queued renderer keeps its own copy of the frame's billboard properties.
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(identity, &mesh, PPtr<Material>(material), layer, true, true, 0, &camera);
    if (renderer != nullptr)
        renderer->SetPropertyBlock(m_BillboardProperties);
}

// Returns a reference, so the unsupported case needs a list that outlives the call.
const std::vector<Rectf>& TreeRenderer::ImposterCells() const
{
    static const std::vector<Rectf> noCells;
    return ImpostersSupported() ? m_Imposters->GetAreas() : noCells;
}

// Clears only the leaf list; Render empties the lists of mesh trees and single billboards before
// the call. Leaves wholly in the billboard range become batches, while trees of mixed leaves are
// sorted one by one into those two lists.
void TreeRenderer::CullTreesRecurse(TreeBinaryTree* node, const Plane planes[6], const Vector3f& cameraPosition)
{
    m_Cull.billboardLeaves.clear();
    CullTreeBinaryTree(node, planes, cameraPosition, m_Distances.maxDistanceSqr, m_Distances.meshRangeSqr,
                       m_TerrainPosition, m_TerrainSize, m_Cull);
    // The leaves wholly in the billboard range, in the order the walk met them.
    for (TreeBinaryTree* leaf : m_Cull.billboardLeaves)
        AddVisibleBatch(*leaf);
}

// The colour space goes into the batch mesh as it is generated, which is why Render throws the
// meshes away when the setting changes.
void TreeRenderer::AddVisibleBatch(TreeBinaryTree& leaf)
{
    DrawTreeBatch(leaf, ImposterCells(), m_TerrainPosition, m_TerrainSize, m_ColorSpace == kLinearColorSpace,
                  m_VisibleBatches);
}

void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const std::vector<int>& instances, bool withIndices)
{
    GenerateTreeBillboardMesh(mesh, *m_Database, instances, ImposterCells(), m_TerrainPosition, m_TerrainSize,
                              m_ColorSpace == kLinearColorSpace, withIndices);
}

// Runs a frame in a fixed order: distances, culling, lights and fog, imposters, billboards, then
// mesh trees. Billboards are queued for drawing here; mesh trees are only prepared, and reach the
// scene through CollectTreeRenderers.
void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, int, int layer, float billboardDistance,
                          float treeDistance, float crossFadeLength)
{
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    // Imposters live in render textures, so when the availability of those has changed the object
    // is made anew, and the billboard material must be given the new texture.
    if (m_Imposters == nullptr || m_Imposters->IsSupported() != RenderTexture::IsEnabled())
    {
        m_Imposters = std::make_unique<ImposterRenderTexture>(*m_Database);
        SetMainTexture();
    }
    const bool supported = ImpostersSupported();
    m_Distances = ComputeTreeDrawDistances(supported, billboardDistance, treeDistance, crossFadeLength);

    const Vector3f cameraPosition = camera.GetPosition();
    const Vector3f forward = TreeCameraForward(camera);
    CullPlane cullPlanes[6];
    ExtractClipPlanes(camera.GetWorldToClipMatrix(), cullPlanes);
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane{Vector3f(cullPlanes[i].a, cullPlanes[i].b, cullPlanes[i].c), cullPlanes[i].d};

    const int colorSpace = GetActiveColorSpace();
    // Must happen before the batch frame begins, so that no mesh generated for the old colour
    // space is reused in this frame.
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        CleanupBillboardMeshes();
    }

    // The begin and end calls have to enclose the culling, because it is the culling that adds
    // this frame's leaves to m_VisibleBatches.
    BeginTreeBatchFrame(m_VisibleBatches, m_PreviousBatches);
    m_MeshTrees.clear();
    m_Cull.meshTrees.clear();
    m_Cull.singleBillboards.clear();
    CullTreesRecurse(m_Root.get(), planes, cameraPosition);
    EndTreeBatchFrame(m_PreviousBatches);
    // Keeps the visible mesh trees for CollectTreeRenderers. m_Cull gets the emptied list in
    // exchange, so its storage can be reused.
    m_MeshTrees.swap(m_Cull.meshTrees);

    const std::vector<float>& sqrDistances = m_Cull.sqrDistances;
    // Farthest first, so nearer billboards come later in the mesh and are drawn over the ones
    // behind them. The distances are indexed by tree, and trees at equal distance keep the order
    // of the culling.
    std::stable_sort(m_Cull.singleBillboards.begin(), m_Cull.singleBillboards.end(),
                     [&sqrDistances](int a, int b) { return sqrDistances[size_t(a)] > sqrDistances[size_t(b)]; });

    SetTerrainTreeLightGlobals(lights.data(), int(lights.size()));
    if (const RenderSettings* settings = GetRenderSettings())
        settings->ApplyFogAndAmbient();
    // Comes before UpdateBillboardProperties, which reads the camera axes, fade and offset that
    // belong to the current imposters.
    if (supported && m_Imposters->UpdateImposters(camera))
        SetMainTexture();
    UpdateBillboardProperties(camera);

    for (TreeBinaryTree* batch : m_VisibleBatches)
        if (batch->m_BatchMesh != nullptr)
            DrawBillboardMesh(*batch->m_BatchMesh, camera, layer);

    // Trees from mixed leaves change from frame to frame, so they share one dynamic mesh that is
    // refilled each time. It is created on first use; if that fails, these billboards are left out
    // and the rest of the frame goes on.
    if (supported && !m_Cull.singleBillboards.empty())
    {
        Mesh* mesh = GetBillboardMesh();
        if (mesh == nullptr)
        {
            mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            if (mesh != nullptr)
            {
                mesh->ResetToDefaults();
                mesh->PostLoad(4);
                mesh->SetHideFlags(4);
                mesh->MarkDynamic();
                m_BillboardMesh = mesh->GetInstanceID();
            }
        }
        if (mesh != nullptr)
        {
            GenerateBillboardMesh(*mesh, m_Cull.singleBillboards, true);
            DrawBillboardMesh(*mesh, camera, layer);
        }
    }

    const TimeManager* timeManager = GetTimeManager();
    const float time = timeManager != nullptr ? float(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    // Stays at 1 without imposters, which gives the squash plane the full half width.
    float squashFade = 1.0f;
    if (supported)
    {
        float offset = 0.0f;
        m_Imposters->GetBillboardParams(offset, squashFade);
    }
    const int lightmapIndex = m_LightmapIndex != -1 ? 254 : -1;
    for (int index : m_MeshTrees)
    {
        if (index < 0 || size_t(index) >= m_InstanceRenderers.size())
            continue;
        const InstanceRenderers& entry = m_InstanceRenderers[size_t(index)];
        const TreeInstance& instance = m_Database->m_Instances[size_t(index)];
        // Skips trees without renderers and those whose prototype no longer exists.
        if (entry.first == -1 || entry.count == 0 || instance.index < 0 ||
            size_t(instance.index) >= m_Database->m_PrototypeRecords.size())
            continue;
        const TreeDatabase::Prototype& record = m_Database->m_PrototypeRecords[size_t(instance.index)];
        Mesh* mesh = record.mesh;
        if (mesh == nullptr)
            continue;
        // One value drives the whole transition of the tree: its bend, its squash amount and
        // whether it takes part in shadows.
        const float fade = ComputeTreeMeshFade(m_Distances, sqrDistances[size_t(index)]);
        const Vector3f position = GetTreeWorldPosition(instance, m_TerrainPosition, m_TerrainSize);
        const Vector3f& e = record.bounds.m_Extents;
        const WindForce force = ComputeWindForce(
            GetWindZoneList(),
            AABB(position, Vector3f(instance.widthScale * e.x, instance.heightScale * e.y, instance.widthScale * e.z)));
        const Vector4f wind(force.x, force.y, force.z, force.turbulence);
        Matrix4x4f bend;
        ComputeTreeBendMatrix(wind, position, fade, record.bendFactor, time, bend);

        MeshTreeFrameValues values;
        values.bend = &bend;
        values.color = ComputeTreeInstanceColor(ColorRGBA32::FromUInt32(instance.color.rgba),
                                                ColorRGBA32::FromUInt32(instance.lightmapColor.rgba));
        values.widthScale = instance.widthScale;
        values.heightScale = instance.heightScale;
        values.squashPlane = ComputeTreeSquashPlane(forward, record.treeWidth, instance.widthScale, squashFade);
        values.squashAmount = ComputeTreeSquashAmount(fade);
        values.wind = wind;
        // The counts are taken again because the record or mesh may have changed since the
        // renderers were made; the smallest keeps every index in range.
        const int n = std::min({entry.count, int(record.materials.size()), int(mesh->GetSubMeshCount())});
        for (int s = 0; s < n; ++s)
        {
            FillMeshTreeProperties(m_MeshTreeBlock, record, s, values);
            const size_t node = size_t(entry.first + s);
            // The fade reaches 1 at the billboard distance, so only trees within it, or trees
            // drawn without a cross-fade, take part in shadows.
            static_cast<TreeMeshIntermediateRenderer*>(m_SceneNodes[node].renderer)
                ->SetupMeshTreeRenderer(layer, fade >= 1.0f, lightmapIndex, m_MeshTreeBlock);
            m_SceneNodes[node].layer = uint32_t(layer);
        }
    }
}
