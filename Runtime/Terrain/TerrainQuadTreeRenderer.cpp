/*
 * Chooses which patches of a terrain's quadtree are drawn for a view and adds renderers for them
 * to the camera's or the scene's list. PrepareForCamera marks nodes as drawn or split by their
 * screen error, EnforceNeighbourLevels splits patches too coarse for their neighbours, also across
 * terrains, and Render turns the marks into renderers. The calls must come in that order, with
 * joined terrains prepared before levels are enforced. Render compares each visited node's state
 * with that of the last pass to keep, refill or free its vertex buffer. The buffers are filled
 * later, when a QuadTreeNodeRenderer draws.
 */
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Offsets of the four neighbour directions, in mask bit order: -x, +x, +z, -z.
const int kQuadTreeNeighbourDX[4] = {-1, 1, 0, 0};
const int kQuadTreeNeighbourDZ[4] = {0, 0, 1, -1};

// Squared distance along one axis from value to the interval around centre, 0 inside it: value 5
// with centre 0 and extent 2 gives 3 x 3 = 9.
float SquaredExcess(float value, float centre, float extent)
{
    float excess = 0.0f;
    if (value < centre - extent)
        excess = centre - extent - value;
    else if (value > centre + extent)
        excess = value - (centre + extent);
    return excess * excess;
}

// Node renderers are made and deleted by the hundreds every frame, on the main thread only.
ClassMemoryPool gNodeRendererPool("QuadTreeNodeRenderer", sizeof(QuadTreeNodeRenderer), 65536, kMemPoolAlloc);
} // namespace

void* QuadTreeNodeRenderer::operator new(size_t size)
{
    return gNodeRendererPool.Allocate(size);
}

void QuadTreeNodeRenderer::operator delete(void* block)
{
    gNodeRendererPool.Deallocate(block);
}

// Draws one patch with one material. A near node can have several renderers, so the first one
// drawn fills the buffer and clears the flags, and the others reuse the result.
void QuadTreeNodeRenderer::Render(int, const ChannelAssignments& channels)
{
    if (m_QuadTree == nullptr || m_Node == nullptr)
        return;
    TerrainData* data = m_QuadTree->GetTerrainData();
    if (data == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    QuadTreeNode& node = *m_Node;
    if (node.vertexBuffer == nullptr)
        node.vertexBuffer = m_QuadTree->AcquireVertexBuffer();
    if (node.vertexBuffer == nullptr)
        return;
    if (node.flags & QuadTreeNode::kRebuildVertices)
    {
        heightmap.FillPatchVertices(*node.vertexBuffer, node.drawBlock, node.x, node.z, node.level, m_QuadTree);
        node.flags &= ~QuadTreeNode::kRebuildVertices;
    }
    if (node.flags & QuadTreeNode::kRebuildIndices)
    {
        Heightmap::FillPatchIndices(*node.vertexBuffer, node.drawBlock, static_cast<uint32_t>(node.neighbourMask));
        node.flags &= ~QuadTreeNode::kRebuildIndices;
    }
    ApplyCustomProperties();
    const SubMesh& block = node.drawBlock;
    node.vertexBuffer->Draw(channels, block.firstByte, block.indexCount, block.topology, block.firstVertex,
                            block.vertexCount);
}

TerrainQuadTreeRenderer::TerrainQuadTreeRenderer(int32_t terrainDataInstanceID, const Vector3f& position,
                                                 int lightmapIndex)
    : m_Position(position), m_TerrainData(terrainDataInstanceID), m_LightmapIndex(lightmapIndex)
{
    if (TerrainData* data = GetTerrainData())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetLevels();
    }
    m_SplatMaterials = std::make_unique<SplatMaterials>(terrainDataInstanceID);
    InitializeNodes();
}

TerrainQuadTreeRenderer::~TerrainQuadTreeRenderer()
{
    if (m_SplatMaterials)
        m_SplatMaterials->Cleanup();
    m_SplatMaterials.reset();
    // A buffer sits either on a node or in the free list, since ReturnVertexBuffer moves it.
    // Collecting them here first lets the next loop delete each one exactly once.
    for (QuadTreeNode& node : m_Nodes)
        ReturnVertexBuffer(node);
    for (VBO* buffer : m_FreeVertexBuffers)
        GetGfxDevice().DeleteVBO(buffer);
}

TerrainData* TerrainQuadTreeRenderer::GetTerrainData() const
{
    return PPtr<TerrainData>::Resolve(m_TerrainData);
}

TerrainNeighbourSource* TerrainQuadTreeRenderer::GetNeighbour(int slot) const
{
    switch (slot)
    {
        case kPositiveZ: return m_PositiveZ;
        case kPositiveX: return m_PositiveX;
        case kNegativeZ: return m_NegativeZ;
        case kNegativeX: return m_NegativeX;
        default: return nullptr;
    }
}

Heightmap* TerrainQuadTreeRenderer::GetNeighbourHeightmap() const
{
    TerrainData* data = GetTerrainData();
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

// Level 0 is the finest and comes first, and each level is stored row by row. With m_Levels 2 the
// levels start at 0, 16 and 20, so node (1, 1) of level 1 has index 16 + 1 + 1 x 2 = 19.
int TerrainQuadTreeRenderer::NodeIndex(int x, int z, int level) const
{
    return m_LevelStart[size_t(level)] + x + z * (1 << (m_Levels - level));
}

QuadTreeNode& TerrainQuadTreeRenderer::GetNode(int x, int z, int level)
{
    return m_Nodes[static_cast<size_t>(NodeIndex(x, z, level))];
}

// Bit 0 of child picks the x half and bit 1 the z half: child 3 of node (1, 0) is (3, 1) one level
// finer. The node must be above level 0, which has no children.
QuadTreeNode& TerrainQuadTreeRenderer::Child(const QuadTreeNode& node, int child)
{
    return GetNode(node.x * 2 + (child & 1), node.z * 2 + (child >> 1), node.level - 1);
}

inline TerrainQuadTreeRenderer::Children TerrainQuadTreeRenderer::ChildrenOf(const QuadTreeNode& node)
{
    // Children (2x, 2z), (2x + 1, 2z), (2x, 2z + 1), (2x + 1, 2z + 1) of the finer level's rows.
    const int row = 1 << (m_Levels - node.level + 1);
    return Children{&GetNode(node.x * 2, node.z * 2, node.level - 1), row};
}

void TerrainQuadTreeRenderer::InitializeNodes()
{
    size_t total = 0;
    m_LevelStart.clear();
    // With m_Levels 2 this counts 16 + 4 + 1 = 21 nodes. The root comes last, which the uses of
    // m_Nodes.back() as the start of a walk rely on.
    for (int l = 0; l <= m_Levels; ++l)
    {
        m_LevelStart.push_back(static_cast<int>(total));
        total += size_t(1) << (2 * (m_Levels - l));
    }
    // Nodes that survive the resize keep their flags, states and buffers, and the rest are dropped
    // with theirs, so buffers must have been returned before this call, as Reload does.
    m_Nodes.resize(total);
    TerrainData* data = GetTerrainData();
    Heightmap* heightmap = data != nullptr ? &data->GetHeightmap() : nullptr;
    // An emptied (broken) heightmap has no patch arrays; its nodes keep their neutral values.
    const bool hasPatches = heightmap != nullptr && heightmap->GetTotalPatchCount() == static_cast<int>(total) &&
                            heightmap->GetLevels() == m_Levels;
    for (int l = 0; l <= m_Levels; ++l)
    {
        const int n = 1 << (m_Levels - l);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode& node = GetNode(x, z, l);
                node.x = x;
                node.z = z;
                node.level = l;
                if (!hasPatches)
                    continue;
                node.maxError = heightmap->GetPatchError(x, z, l);
                AABB bounds = heightmap->GetPatchBounds(x, z, l);
                // Shifted by the terrain's position because SquaredDistance compares the box with
                // the camera's world position.
                bounds.m_Center += m_Position;
                node.worldBounds = bounds;
            }
    }
}

void TerrainQuadTreeRenderer::PrepareForCamera(Camera& camera, int maxLOD, float pixelError, float baseMapDistance)
{
    const float nearClip = camera.GetNear();
    const float halfAngle = camera.GetFieldOfView() * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    const float height = camera.GetCameraTargetRect(false).height;
    // The distance at which a height error of one unit covers pixelError pixels. The near distance
    // cancels out, leaving height / (2 x pixelError x tan(halfAngle)): a 90 degree field of view,
    // 1000 pixels and an allowed error of 5 give 1000 / 10 = 100.
    const float lodScale = (nearClip / std::fabs(nearClip * std::tan(halfAngle))) / (2.0f * pixelError / height);
    PrepareForView(camera.GetPosition(), maxLOD, lodScale, baseMapDistance);
}

void TerrainQuadTreeRenderer::PrepareForView(const Vector3f& cameraPosition, int maxLOD, float lodScale,
                                             float baseMapDistance)
{
    // Kept within 0 to m_Levels so that SelectLOD, which stops at this level, ends before it would
    // ask a level 0 node for children.
    m_MaxLOD = maxLOD < 0 ? 0 : std::min(maxLOD, m_Levels);
    m_LODScale = lodScale;
    m_CameraPosition = cameraPosition;
    m_BaseMapDistanceSqr = baseMapDistance * baseMapDistance;
    if (!m_Nodes.empty())
        SelectLOD(m_Nodes.back());
}

inline float TerrainQuadTreeRenderer::SquaredDistance(const AABB& bounds) const
{
    return SquaredExcess(m_CameraPosition.x, bounds.m_Center.x, bounds.m_Extents.x) +
           SquaredExcess(m_CameraPosition.y, bounds.m_Center.y, bounds.m_Extents.y) +
           SquaredExcess(m_CameraPosition.z, bounds.m_Center.z, bounds.m_Extents.z);
}

// A node is drawn when the camera is farther than m_LODScale x maxError from its box, and split
// otherwise: factor 100 and error 2 keep it whole beyond 200 units. A larger m_MaxLOD ends the
// descent sooner, at a coarser patch.
void TerrainQuadTreeRenderer::SelectLOD(QuadTreeNode& node)
{
    const float distanceSqr = SquaredDistance(node.worldBounds);
    const float limit = m_LODScale * node.maxError;
    if (distanceSqr > limit * limit || node.level == m_MaxLOD)
    {
        node.state = QuadTreeNode::kDrawn;
        if (distanceSqr < m_BaseMapDistanceSqr)
            node.flags |= QuadTreeNode::kNearFlag;
        else
            node.flags &= ~QuadTreeNode::kNearFlag;
        // Marks left below this node by an earlier selection would otherwise make neighbour
        // lookups see finer patches that are no longer drawn.
        SetSubtreeState(node, QuadTreeNode::kNotSelected);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    ChildrenOf(node).Each([this](QuadTreeNode& child) { SelectLOD(child); });
}

void TerrainQuadTreeRenderer::SetSubtreeState(QuadTreeNode& node, int state)
{
    if (node.level == 0)
        return;
    ChildrenOf(node).Each([this, state](QuadTreeNode& child) {
        // A child already in the wanted state is skipped with its whole subtree. That relies on
        // the nodes below an unselected node being unselected too, and the callers here pass only
        // kNotSelected.
        if (child.state != state)
        {
            child.state = state;
            SetSubtreeState(child, state);
        }
    });
}

// The arguments come as -x, +z, +x, -z, not in the mask's order -x, +x, +z, -z. Null marks an open
// edge. The pointers do not keep a neighbour alive, so they must be replaced before it is
// destroyed.
void TerrainQuadTreeRenderer::SetNeighbors(TerrainQuadTreeRenderer* negativeX, TerrainQuadTreeRenderer* positiveZ,
                                           TerrainQuadTreeRenderer* positiveX, TerrainQuadTreeRenderer* negativeZ)
{
    m_NegativeX = negativeX;
    m_PositiveZ = positiveZ;
    m_PositiveX = positiveX;
    m_NegativeZ = negativeZ;
}

QuadTreeNode* TerrainQuadTreeRenderer::FindNode(int x, int z, int level)
{
    TerrainQuadTreeRenderer* owner = nullptr;
    return FindNode(x, z, level, owner);
}

inline QuadTreeNode* TerrainQuadTreeRenderer::FindNodeInline(int x, int z, int level, TerrainQuadTreeRenderer*& owner)
{
    // Most neighbours lie in this terrain: they are taken here without a call.
    if (level >= 0 && level <= m_Levels && !m_Nodes.empty())
    {
        const int n = 1 << (m_Levels - level);
        if (unsigned(x) < unsigned(n) && unsigned(z) < unsigned(n))
        {
            owner = this;
            return &m_Nodes[size_t(m_LevelStart[size_t(level)] + x + z * n)];
        }
    }
    return FindNodeAcross(x, z, level, owner);
}

inline void TerrainQuadTreeRenderer::FindNeighbours(const QuadTreeNode& node, Neighbours& neighbours)
{
    // For a node of this terrain, a neighbour inside it is one step along the node's row or column.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&node);
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_Nodes.data());
    // An address below the array wraps round to a huge offset, so one comparison tells whether the
    // node lies in it. For a foreign node n is 0, which fails the test below and leads to the
    // general path.
    const bool own = at - first < m_Nodes.size() * sizeof(QuadTreeNode);
    const int n = own ? 1 << (m_Levels - node.level) : 0;
    if (node.x > 0 && node.x + 1 < n && node.z > 0 && node.z + 1 < n)
    {
        // Away from the terrain's edges (most nodes): all four in this terrain.
        QuadTreeNode* self = const_cast<QuadTreeNode*>(&node);
        neighbours.node[0] = self - 1;
        neighbours.node[1] = self + 1;
        neighbours.node[2] = self + n;
        neighbours.node[3] = self - n;
        neighbours.owner[0] = neighbours.owner[1] = neighbours.owner[2] = neighbours.owner[3] = this;
        return;
    }
    FindEdgeNeighbours(node, n, neighbours);
}

void TerrainQuadTreeRenderer::FindEdgeNeighbours(const QuadTreeNode& node, int n, Neighbours& neighbours)
{
    // n: the node's patches per side when the node is of this terrain, else 0.
    const bool own = n != 0;
    const bool inside[4] = {node.x > 0, node.x + 1 < n, node.z + 1 < n, node.z > 0};
    const int step[4] = {-1, 1, n, -n};
    QuadTreeNode* self = const_cast<QuadTreeNode*>(&node);
    for (int direction = 0; direction < 4; ++direction)
    {
        if (own && inside[direction])
        {
            neighbours.node[direction] = self + step[direction];
            neighbours.owner[direction] = this;
            continue;
        }
        neighbours.owner[direction] = nullptr;
        neighbours.node[direction] = FindNodeInline(node.x + kQuadTreeNeighbourDX[direction], node.z + kQuadTreeNeighbourDZ[direction],
                                                    node.level, neighbours.owner[direction]);
    }
}

QuadTreeNode* TerrainQuadTreeRenderer::FindNode(int x, int z, int level, TerrainQuadTreeRenderer*& owner)
{
    return FindNodeInline(x, z, level, owner);
}

QuadTreeNode* TerrainQuadTreeRenderer::FindNodeAcross(int x, int z, int level, TerrainQuadTreeRenderer*& owner)
{
    // A neighbour of another resolution counts as absent: wrapped coordinates would land on unrelated
    // patches there. The walk is bounded: every step crosses one edge toward the target.
    TerrainQuadTreeRenderer* renderer = this;
    owner = nullptr;
    // Two passes can cross an x edge and a z edge, and the third then finds the node. A coordinate
    // more than one step outside matches no branch and gives null.
    for (int steps = 0; steps < 3; ++steps)
    {
        const int levels = renderer->m_Levels;
        if (level < 0 || level > levels || renderer->m_Nodes.empty())
            return nullptr;
        const int n = 1 << (levels - level);
        if (x >= 0 && x < n && z >= 0 && z < n)
        {
            if (owner == nullptr)
                owner = renderer;
            return &renderer->GetNode(x, z, level);
        }
        TerrainQuadTreeRenderer* next = nullptr;
        // Stepping off an edge enters the next terrain at its opposite edge: with n = 4, (-1, 2)
        // becomes (3, 2) in the terrain on -x.
        if (x == -1 && renderer->m_NegativeX != nullptr)
        {
            next = renderer->m_NegativeX;
            x = n - 1;
        }
        else if (x == n && renderer->m_PositiveX != nullptr)
        {
            next = renderer->m_PositiveX;
            x = 0;
        }
        else if (z == n && renderer->m_PositiveZ != nullptr)
        {
            next = renderer->m_PositiveZ;
            z = 0;
        }
        else if (z == -1 && renderer->m_NegativeZ != nullptr)
        {
            next = renderer->m_NegativeZ;
            z = n - 1;
        }
        if (next == nullptr || next->m_Levels != levels)
            return nullptr;
        renderer = next;
        if (owner == nullptr)
            owner = renderer;
    }
    return nullptr;
}

void TerrainQuadTreeRenderer::EnforceNeighbourLevels()
{
    if (!m_Nodes.empty())
        EnforceNeighbourLevels(m_Nodes.back());
}

// Drawn patches may differ by only one level across an edge, because a stitched side can bridge no
// more. A neighbour that is unselected along with its parent is covered by a patch at least two
// levels coarser, and that patch is split.
void TerrainQuadTreeRenderer::EnforceNeighbourLevels(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kNotSelected)
        return;
    if (node.state == QuadTreeNode::kSplit)
    {
        ChildrenOf(node).Each([this](QuadTreeNode& child) { EnforceNeighbourLevels(child); });
        return;
    }
    Neighbours neighbours;
    // The nodes found stay valid through the fix-ups below, which change states but do not resize
    // the array; fixUp reads each state afresh.
    FindNeighbours(node, neighbours);
    auto fixUp = [&neighbours](int direction) {
        TerrainQuadTreeRenderer* owner = neighbours.owner[direction];
        QuadTreeNode* neighbour = neighbours.node[direction];
        if (neighbour == nullptr || owner == nullptr || neighbour->state != QuadTreeNode::kNotSelected ||
            neighbour->level == owner->m_Levels)
            return;
        QuadTreeNode& parent = owner->GetNode(neighbour->x / 2, neighbour->z / 2, neighbour->level + 1);
        if (parent.state == QuadTreeNode::kNotSelected)
            ForceSplit(*owner, parent);
    };
    // Directions in order, each written out.
    fixUp(0);
    fixUp(1);
    fixUp(2);
    fixUp(3);
}

// Makes node drawable by splitting its parent, not node itself. If the parent is unselected too,
// the call climbs first, so the splits run downwards from the drawn ancestor: for a level 1 node
// under a drawn level 3 node it splits level 3, then level 2.
void TerrainQuadTreeRenderer::ForceSplit(TerrainQuadTreeRenderer& renderer, QuadTreeNode& node)
{
    if (node.level >= renderer.m_Levels)
        return;
    QuadTreeNode& parent = renderer.GetNode(node.x / 2, node.z / 2, node.level + 1);
    if (parent.state == QuadTreeNode::kNotSelected)
        ForceSplit(renderer, parent);
    if (parent.state != QuadTreeNode::kDrawn)
        return;
    for (int c = 0; c < 4; ++c)
    {
        QuadTreeNode& child = renderer.Child(parent, c);
        child.state = QuadTreeNode::kDrawn;
        if (renderer.SquaredDistance(child.worldBounds) < renderer.m_BaseMapDistanceSqr)
            child.flags |= QuadTreeNode::kNearFlag;
        else
            child.flags &= ~QuadTreeNode::kNearFlag;
        renderer.SetSubtreeState(child, QuadTreeNode::kNotSelected);
    }
    // The parent is marked split before the children look at their neighbours, so a fix-up that comes
    // back to it does not split it twice.
    parent.state = QuadTreeNode::kSplit;
    // The new patches are finer than the one they replace, so they may now be two levels finer
    // than their own neighbours and set off further splits.
    for (int c = 0; c < 4; ++c)
        renderer.EnforceNeighbourLevels(renderer.Child(parent, c));
}

// Only the finer of two patches adapts: next to a split neighbour the side stays whole, as it does
// where there is no neighbour. A coarser patch on -x alone gives mask 14, and the bits match those
// of TerrainPatchSide.
int TerrainQuadTreeRenderer::ComputeNeighbourMask(const QuadTreeNode& node)
{
    Neighbours neighbours;
    FindNeighbours(node, neighbours);
    // A side is left whole unless it borders a patch covered by a drawn ancestor.
    auto whole = [&neighbours](int direction) {
        const QuadTreeNode* neighbour = neighbours.node[direction];
        return int(neighbour == nullptr || neighbour->state != QuadTreeNode::kNotSelected) << direction;
    };
    return whole(0) | whole(1) | whole(2) | whole(3);
}

void TerrainQuadTreeRenderer::Render(Camera* camera, int layer, bool castShadows, Material* materialTemplate)
{
    m_Layer = layer;
    m_Camera = camera;
    m_CastShadows = castShadows;
    m_PassMaterialCount = 0;
    m_PassMaterials = m_SplatMaterials->GetMaterials(materialTemplate, m_PassMaterialCount);
    m_BaseMapMaterial = m_SplatMaterials->GetSplatBaseMaterial(materialTemplate);
    // Every node renderer of the pass goes into the same list with the same transform.
    m_NodeTransform.SetTranslate(m_Position);
    m_RendererList = nullptr;
    // Without a camera the renderers go to the scene's list. If there is no scene either, the list
    // stays null and nothing is added, but the walk still updates states and buffers.
    if (m_Camera != nullptr)
        m_RendererList = &m_Camera->GetIntermediateRenderers();
    else if (RendererScene* scene = GetRendererScenePtr())
        m_RendererList = &scene->GetIntermediateRenderers();
    if (!m_Nodes.empty())
        UpdateNode(m_Nodes.back());
    m_RendererList = nullptr;
}

void TerrainQuadTreeRenderer::UpdateNode(QuadTreeNode& node)
{
    const int state = node.state;
    const int previous = node.previousState;
    if (state == QuadTreeNode::kDrawn)
    {
        const int mask = ComputeNeighbourMask(node);
        if (previous != QuadTreeNode::kDrawn)
        {
            // Must come before AddNodeRenderers, which reads the box set here.
            ActivateNode(node);
            node.neighbourMask = mask;
            AddNodeRenderers(node);
            // Patches below this node may still hold buffers from the last pass, and the walk no
            // longer descends to them.
            if (previous == QuadTreeNode::kSplit)
                for (int c = 0; c < 4; ++c)
                    ReleaseSubtree(Child(node, c));
        }
        else
        {
            // A patch that stays drawn keeps its vertices, except with an infinite error, where
            // they are marked for refilling in each pass.
            if (std::isinf(node.maxError))
                node.flags |= QuadTreeNode::kRebuildVertices;
            if (mask != node.neighbourMask)
            {
                node.flags |= QuadTreeNode::kRebuildIndices;
                node.neighbourMask = mask;
            }
            AddNodeRenderers(node);
        }
    }
    else if (state == QuadTreeNode::kSplit)
    {
        if (previous == QuadTreeNode::kDrawn)
            ReturnVertexBuffer(node);
        ChildrenOf(node).Each([this](QuadTreeNode& child) { UpdateNode(child); });
    }
    else if (previous == QuadTreeNode::kDrawn)
        ReturnVertexBuffer(node);
    else if (previous == QuadTreeNode::kSplit)
        for (int c = 0; c < 4; ++c)
            ReleaseSubtree(Child(node, c));
    node.previousState = node.state;
}

void TerrainQuadTreeRenderer::ActivateNode(QuadTreeNode& node)
{
    ReturnVertexBuffer(node);
    if (TerrainData* data = GetTerrainData())
    {
        Heightmap& heightmap = data->GetHeightmap();
        if (heightmap.GetLevels() == m_Levels && heightmap.GetTotalPatchCount() == static_cast<int>(m_Nodes.size()))
            node.drawBlock.localAABB = heightmap.GetPatchBounds(node.x, node.z, node.level);
    }
    node.flags |= QuadTreeNode::kRebuildVertices | QuadTreeNode::kRebuildIndices;
}

void TerrainQuadTreeRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    // Follows previousState because selection has already overwritten state below this node. Once
    // it is reset, a node drawn again later goes through ActivateNode and gets its buffer filled
    // anew.
    if (node.previousState == QuadTreeNode::kSplit)
    {
        for (int c = 0; c < 4; ++c)
            ReleaseSubtree(Child(node, c));
    }
    else if (node.previousState == QuadTreeNode::kDrawn)
        ReturnVertexBuffer(node);
    node.previousState = QuadTreeNode::kNotSelected;
}

// Pending rebuilds are dropped with the buffer, so a caller that wants the node refilled must set
// the flags after this call. A node without a buffer keeps its flags.
void TerrainQuadTreeRenderer::ReturnVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer == nullptr)
        return;
    m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.flags &= ~(QuadTreeNode::kRebuildVertices | QuadTreeNode::kRebuildIndices);
}

// A reused buffer still holds another patch's data, so the node that takes one must have both
// rebuild flags set.
VBO* TerrainQuadTreeRenderer::AcquireVertexBuffer()
{
    if (!m_FreeVertexBuffers.empty())
    {
        VBO* buffer = m_FreeVertexBuffers.back();
        m_FreeVertexBuffers.pop_back();
        return buffer;
    }
    return GetGfxDevice().CreateVBO();
}

void TerrainQuadTreeRenderer::AddNodeRenderers(QuadTreeNode& node)
{
    IntermediateRendererList* list = m_RendererList;
    if (list == nullptr)
        return;
    auto add = [&](Material* material) {
        auto* renderer = new QuadTreeNodeRenderer;
        renderer->Initialize(m_NodeTransform, nullptr, node.drawBlock.localAABB, PPtr<Material>(material), m_Layer,
                             m_CastShadows, true, 0);
        list->Add(renderer, m_Layer);
        // The renderer works on this node when it draws, so m_Nodes must not be resized between
        // the pass and the drawing.
        renderer->Setup(this, &node);
        renderer->SetLightmapIndex(m_LightmapIndex);
    };
    if (node.flags & QuadTreeNode::kNearFlag)
    {
        for (int i = 0; i < m_PassMaterialCount; ++i)
            add(m_PassMaterials != nullptr ? m_PassMaterials[i] : nullptr);
    }
    else
        add(m_BaseMapMaterial);
}

void TerrainQuadTreeRenderer::Reload()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        // Buffers go back before InitializeNodes resizes the array, or those of dropped nodes
        // would be lost. They stay in the free list for the reloaded nodes.
        ReturnVertexBuffer(node);
        node.state = QuadTreeNode::kNotSelected;
        node.previousState = QuadTreeNode::kNotSelected;
    }
    m_SplatMaterials->Cleanup();
    m_SplatMaterials = std::make_unique<SplatMaterials>(m_TerrainData);
    if (TerrainData* data = GetTerrainData())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetLevels();
    }
    InitializeNodes();
}

void TerrainQuadTreeRenderer::ReloadErrors()
{
    TerrainData* data = GetTerrainData();
    // With another patch count the nodes' coordinates no longer match the heightmap's patches, so
    // the old errors stay until Reload rebuilds the nodes.
    if (data == nullptr || data->GetHeightmap().GetTotalPatchCount() != static_cast<int>(m_Nodes.size()))
        return;
    for (QuadTreeNode& node : m_Nodes)
        node.maxError = data->GetHeightmap().GetPatchError(node.x, node.z, node.level);
}

void TerrainQuadTreeRenderer::ReloadBounds()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->GetHeightmap().GetTotalPatchCount() != static_cast<int>(m_Nodes.size()))
        return;
    // The new boxes change the level selection and the base map choice from the next
    // PrepareForView on; the states already chosen are left alone.
    for (QuadTreeNode& node : m_Nodes)
    {
        AABB bounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
        bounds.m_Center += m_Position;
        node.worldBounds = bounds;
    }
}

void TerrainQuadTreeRenderer::InvalidateAll()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        ReturnVertexBuffer(node);
        // Node states are kept, so a node that stays drawn does not pass through ActivateNode in
        // the next Render; these flags are what gets its new buffer filled.
        node.flags |= QuadTreeNode::kRebuildVertices | QuadTreeNode::kRebuildIndices;
    }
    // By now the free list holds the nodes' buffers as well. It must be emptied afterwards, or
    // AcquireVertexBuffer would hand out deleted ones.
    for (VBO* buffer : m_FreeVertexBuffers)
        GetGfxDevice().DeleteVBO(buffer);
    m_FreeVertexBuffers.clear();
}
