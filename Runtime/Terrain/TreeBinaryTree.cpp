/*
 * Sorts a terrain's tree instances into a binary tree of axis-aligned splits, walks it per camera,
 * and turns distant trees into billboard quads. Build makes the partition and InsertTree extends
 * it. CullTreeBinaryTree then sorts what it finds into mesh trees, single billboards and whole
 * leaves, storing a camera region on each whole leaf. DrawTreeBatch reads that region to order the
 * quads of the leaf's cached mesh, and it must run between BeginTreeBatchFrame and
 * EndTreeBatchFrame, which retire the meshes of leaves no longer drawn. Leaves refer to trees by
 * index into the shared database, so removing or reordering instances calls for a rebuild.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
// Indexed by the result of ComputeTreeBillboardSortRegion; each entry points from the leaf towards
// the camera. Region 0, for example, is a camera at low x and beyond the +z side, hence (-1, 0,
// 1). Entry 4, the camera inside the rectangle, has no direction.
const Vector3f kBillboardSortDirections[9] = {
    Vector3f(-1, 0, 1), Vector3f(0, 0, 1),   Vector3f(1, 0, 1),   Vector3f(-1, 0, 0), Vector3f(0, 0, 0),
    Vector3f(1, 0, 0),  Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

// The instance's prototype box scaled and placed at its world position; an instance of an unknown
// prototype (validation removes those) counts as a point.
AABB ScaledTreeBox(const TreeDatabase& database, const TreeInstance& instance, const Vector3f& position)
{
    AABB prototypeBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (instance.index >= 0 && size_t(instance.index) < database.m_PrototypeRecords.size())
        prototypeBox = database.m_PrototypeRecords[size_t(instance.index)].bounds;
    const float ws = instance.widthScale;
    const float hs = instance.heightScale;
    const Vector3f& c = prototypeBox.m_Center;
    const Vector3f& e = prototypeBox.m_Extents;
    // The centre is scaled along with the extents, so the box grows from the tree's base. With
    // centre y 5, extent y 5 and height scale 2, it spans 0 to 20 above the position instead of 0
    // to 10.
    return AABB(Vector3f(position.x + ws * c.x, position.y + hs * c.y, position.z + ws * c.z),
                Vector3f(ws * e.x, hs * e.y, ws * e.z));
}

void EncloseTreeBox(AABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Signed distance of a point from the node's split plane. Split, InsertTree and the cull walk
// share the rule that above zero means the positive child and zero or less the other one; if one
// of them differed, trees would be looked for on the wrong side.
float SplitSide(const TreeBinaryTree& node, const Vector3f& p)
{
    return node.m_SplitNormal.x * p.x + node.m_SplitNormal.y * p.y + node.m_SplitNormal.z * p.z + node.m_SplitDistance;
}

void ComputeLeafBounds(TreeBinaryTree& node, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    const TreeDatabase& database = *node.m_Database;
    if (node.m_InstanceIndices.empty())
    {
        node.m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const TreeInstance& first = database.m_Instances[size_t(node.m_InstanceIndices.front())];
    // Starts at the first tree's position because growing a box that begins at the origin would
    // stretch the bounds to the world origin.
    node.m_Bounds = AABB(GetTreeWorldPosition(first, terrainPosition, terrainSize), Vector3f(0, 0, 0));
    for (int index : node.m_InstanceIndices)
    {
        const TreeInstance& instance = database.m_Instances[size_t(index)];
        EncloseTreeBox(node.m_Bounds,
                       ScaledTreeBox(database, instance, GetTreeWorldPosition(instance, terrainPosition, terrainSize)));
    }
}
}

Vector3f GetTreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition,
                              const Vector3f& terrainSize)
{
    return Vector3f(instance.position.x * terrainSize.x + terrainPosition.x,
                    instance.position.y * terrainSize.y + terrainPosition.y,
                    instance.position.z * terrainSize.z + terrainPosition.z);
}

TreeBinaryTree::~TreeBinaryTree()
{
    DestroyBatchMesh();
}

void TreeBinaryTree::DestroyBatchMesh()
{
    if (m_BatchMesh != nullptr)
        DestroySingleObject(m_BatchMesh);
    m_BatchMesh = nullptr;
    // State 0 is what makes DrawTreeBatch build a new mesh, so it must be reset together with the
    // pointer.
    m_BatchState = 0;
}

std::unique_ptr<TreeBinaryTree> TreeBinaryTree::Build(TreeDatabase& database, const Vector3f& terrainPosition,
                                                      const Vector3f& terrainSize, int maxTreesPerLeaf)
{
    auto root = std::make_unique<TreeBinaryTree>(database);
    root->m_InstanceIndices.resize(database.m_Instances.size());
    std::iota(root->m_InstanceIndices.begin(), root->m_InstanceIndices.end(), 0);
    root->Split(terrainPosition, terrainSize, maxTreesPerLeaf);
    return root;
}

void TreeBinaryTree::Split(const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf)
{
    // Runs before the decision to split, so inner nodes get bounds too and the cull walk can
    // reject whole subtrees by them.
    ComputeLeafBounds(*this, terrainPosition, terrainSize);
    // An empty node returns here even with a limit of 0, so the code below can rely on at least
    // one position.
    if (m_InstanceIndices.size() <= size_t(std::max(maxTreesPerLeaf, 0)))
        return;

    const TreeDatabase& database = *m_Database;
    std::vector<Vector3f> positions;
    positions.reserve(m_InstanceIndices.size());
    for (int index : m_InstanceIndices)
        positions.push_back(GetTreeWorldPosition(database.m_Instances[size_t(index)], terrainPosition, terrainSize));
    AABB positionBox(positions.front(), Vector3f(0, 0, 0));
    for (const Vector3f& p : positions)
        positionBox.Encapsulate(p);
    // Height plays no part in splitting: trees stacked at one xz point cannot be separated by a
    // vertical plane, and the node stays a leaf above the limit.
    if (std::fabs(positionBox.m_Extents.x) < 1e-6f && std::fabs(positionBox.m_Extents.z) < 1e-6f)
        return;

    // Cuts across the longer side, with ties going to z. For positions spanning x 10 to 30 and z 0
    // to 5, the normal is (1, 0, 0) and the distance -20; a tree at x 20 yields exactly 0 and goes
    // to the other child.
    m_SplitNormal = positionBox.m_Extents.x > positionBox.m_Extents.z ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f& c = positionBox.m_Center;
    m_SplitDistance = -(m_SplitNormal.x * c.x + m_SplitNormal.y * c.y + m_SplitNormal.z * c.z);

    std::vector<int> positive;
    std::vector<int> other;
    for (size_t i = 0; i < positions.size(); ++i)
        (SplitSide(*this, positions[i]) > 0.0f ? positive : other).push_back(m_InstanceIndices[i]);
    // Rounding of the centre can leave one side empty. Returning before the index list is cleared
    // keeps this node a valid leaf, and it also guarantees that each recursion gets fewer trees
    // than its parent.
    if (positive.empty() || other.empty())
        return;

    m_InstanceIndices.clear();
    m_InstanceIndices.shrink_to_fit();
    m_PositiveChild = std::make_unique<TreeBinaryTree>(*m_Database);
    m_PositiveChild->m_InstanceIndices = std::move(positive);
    m_OtherChild = std::make_unique<TreeBinaryTree>(*m_Database);
    m_OtherChild->m_InstanceIndices = std::move(other);
    m_PositiveChild->Split(terrainPosition, terrainSize, maxTreesPerLeaf);
    m_OtherChild->Split(terrainPosition, terrainSize, maxTreesPerLeaf);
}

// The new instance must already be at the back of the database's list. The tree descends by the
// same side test as in Split, but no leaf is split here; growth is handled by returning false. In
// that case the instance is in no leaf, although bounds on the path have grown, so the tree needs
// the rebuild.
bool TreeBinaryTree::InsertTree(const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf)
{
    TreeDatabase& database = *m_Database;
    if (database.m_Instances.empty())
        return false;
    const int index = int(database.m_Instances.size()) - 1;
    const TreeInstance& instance = database.m_Instances.back();
    const Vector3f position = GetTreeWorldPosition(instance, terrainPosition, terrainSize);
    const AABB box = ScaledTreeBox(database, instance, position);

    TreeBinaryTree* node = this;
    for (;;)
    {
        // Inner nodes on the path grow as well, otherwise the cull walk could reject a parent
        // whose old bounds do not reach the new tree.
        EncloseTreeBox(node->m_Bounds, box);
        if (node->IsLeaf())
            break;
        TreeBinaryTree* next = SplitSide(*node, position) > 0.0f ? node->m_PositiveChild.get() : node->m_OtherChild.get();
        if (next == nullptr) // one-sided inner nodes are never built; treat as a leaf
            break;
        node = next;
    }

    // The cached mesh lacks the new tree's quad, so it is dropped and the next draw rebuilds it.
    // No region equals -1, which forces the quads to be ordered again.
    node->m_LastSortRegion = -1;
    if (node->m_BatchState != 0)
        node->DestroyBatchMesh();
    if (node->m_InstanceIndices.empty())
    {
        node->m_InstanceIndices.push_back(index);
        // An empty leaf has a placeholder box at the origin, which the loop above has just
        // enlarged; recomputing removes the origin from the bounds.
        ComputeLeafBounds(*node, terrainPosition, terrainSize);
        return true;
    }
    // The slack avoids a rebuild for each insertion: with a limit of 50, a leaf takes trees until
    // it holds 100.
    if (node->m_InstanceIndices.size() >= size_t(2 * std::max(maxTreesPerLeaf, 0)))
        return false;
    node->m_InstanceIndices.push_back(index);
    return true;
}

int ComputeTreeBillboardSortRegion(const AABB& bounds, const Vector3f& cameraPosition)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extents;
    // A camera exactly on the high edge counts as inside the span, one on the low edge as outside
    // it. For a leaf centred at the origin with extents 10, a camera at x 15, z 0 gives column 2
    // and row 3, so region 5.
    int column = cameraPosition.x > c.x + e.x ? 2 : (cameraPosition.x > c.x - e.x ? 1 : 0);
    int row = cameraPosition.z > c.z + e.z ? 0 : (cameraPosition.z > c.z - e.z ? 3 : 6);
    return column + row;
}

void ComputeTreeBillboardOrder(const TreeDatabase& database, const std::vector<int>& instanceIndices, int region,
                               std::vector<int>& order)
{
    // The results are positions within instanceIndices, not database indices, because quad q of
    // the leaf's mesh belongs to the q-th listed instance.
    order.resize(instanceIndices.size());
    std::iota(order.begin(), order.end(), 0);
    if (region == 4 || region < 0 || region > 8)
        return;
    const Vector3f& d = kBillboardSortDirections[region];
    std::vector<float> keys(instanceIndices.size());
    for (size_t j = 0; j < instanceIndices.size(); ++j)
    {
        const Vector3f& p = database.m_Instances[size_t(instanceIndices[j])].position;
        keys[j] = d.x * p.x + d.y * p.y + d.z * p.z;
    }
    // Keys rise towards the camera, so ascending order puts the farthest first: in region 5, a
    // tree at x 0.2 comes before one at 0.6. The stable sort keeps trees with equal keys in list
    // order.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
}

namespace
{
// Adds the squared overshoot past the box on x and z, and is zero inside the rectangle. With
// extents of 10 and offsets of 13 and 14, the result is 9 + 16 = 25. Height is ignored, as in the
// per-tree distances below.
float SqrXZDistanceToBox(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    const float deltas[2] = {p.x - box.m_Center.x, p.z - box.m_Center.z};
    const float extents[2] = {box.m_Extents.x, box.m_Extents.z};
    for (int i = 0; i < 2; ++i)
    {
        if (deltas[i] < -extents[i])
            sum += (deltas[i] + extents[i]) * (deltas[i] + extents[i]);
        else if (deltas[i] > extents[i])
            sum += (deltas[i] - extents[i]) * (deltas[i] - extents[i]);
    }
    return sum;
}
}

void CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6], const Vector3f& cameraPosition,
                        float maxDistanceSqr, float meshRangeSqr, const Vector3f& terrainPosition,
                        const Vector3f& terrainSize, TreeCullOutput& output)
{
    if (node == nullptr)
        return;
    const float nodeDistanceSqr = SqrXZDistanceToBox(cameraPosition, node->m_Bounds);
    if (nodeDistanceSqr > maxDistanceSqr)
        return;

    if (!node->IsLeaf())
    {
        // The half without the camera is walked first, so output from the two sides of a plane is
        // appended far side before near side.
        const bool cameraPositive = SplitSide(*node, cameraPosition) > 0.0f;
        TreeBinaryTree* first = cameraPositive ? node->m_OtherChild.get() : node->m_PositiveChild.get();
        TreeBinaryTree* second = cameraPositive ? node->m_PositiveChild.get() : node->m_OtherChild.get();
        CullTreeBinaryTree(first, planes, cameraPosition, maxDistanceSqr, meshRangeSqr, terrainPosition, terrainSize,
                           output);
        CullTreeBinaryTree(second, planes, cameraPosition, maxDistanceSqr, meshRangeSqr, terrainPosition, terrainSize,
                           output);
        return;
    }

    const TreeDatabase& database = *node->m_Database;
    // Part of this leaf may be in mesh range, so its trees are sorted one by one. With squared
    // ranges of 2500 for meshes and 40000 overall, a tree 30 away (900) becomes a mesh, one 80
    // away (6400) a single billboard, and one 200 away is skipped.
    if (nodeDistanceSqr <= meshRangeSqr)
    {
        if (output.sqrDistances.size() < database.m_Instances.size())
            output.sqrDistances.resize(database.m_Instances.size(), 0.0f);
        for (int index : node->m_InstanceIndices)
        {
            const TreeInstance& instance = database.m_Instances[size_t(index)];
            const Vector3f p = GetTreeWorldPosition(instance, terrainPosition, terrainSize);
            const float dx = cameraPosition.x - p.x;
            const float dz = cameraPosition.z - p.z;
            const float t = dx * dx + dz * dz;
            // Written before the range check, so skipped trees of this leaf also get a current
            // value. Entries for leaves not handled here may still hold values from an earlier
            // walk.
            output.sqrDistances[size_t(index)] = t;
            if (t >= maxDistanceSqr)
                continue;
            // Mesh trees are listed without a view test; only the billboards are checked against
            // the planes.
            if (t < meshRangeSqr)
                output.meshTrees.push_back(index);
            else if (IntersectAABBFrustumPlanes6(ScaledTreeBox(database, instance, p), planes))
                output.singleBillboards.push_back(index);
        }
        return;
    }

    if (!IntersectAABBFrustumPlanes6(node->m_Bounds, planes))
        return;
    // The region lives on the leaf, so a walk for another camera overwrites it. Draw the listed
    // leaves before culling for the next camera.
    node->m_SortRegion = ComputeTreeBillboardSortRegion(node->m_Bounds, cameraPosition);
    output.billboardLeaves.push_back(node);
}

// The last quad, number 16383, ends at vertex 65535, the largest 16-bit index.
constexpr size_t kMaxBillboardsPerMesh = 65536 / 4;

void GenerateTreeBillboardGeometry(const TreeDatabase& database, const std::vector<int>& instanceIndices,
                                   const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                                   const Vector3f& terrainSize, bool linearColors, bool withIndices,
                                   TreeBillboardGeometry& geometry)
{
    // 16-bit indices address 16384 quads; trees beyond that are left out rather than drawn with wrapped
    // indices.
    const size_t count = std::min(instanceIndices.size(), kMaxBillboardsPerMesh);
    // Every element is written below.
    geometry.positions.resize(count * 4);
    geometry.colors.resize(count * 4);
    geometry.uvs.resize(count * 8);
    geometry.uvs2.resize(count * 8);
    // Indices are appended rather than written in place, so leftovers from a reused geometry
    // object must go.
    geometry.indices.clear();
    geometry.bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f boundsMin(infinity, infinity, infinity);
    Vector3f boundsMax(-infinity, -infinity, -infinity);
    Vector3f* const positionData = geometry.positions.data();
    uint32_t* const colorData = geometry.colors.data();
    float* const uvData = geometry.uvs.data();
    float* const uv2Data = geometry.uvs2.data();
    for (size_t k = 0; k < count; ++k)
    {
        const TreeInstance& instance = database.m_Instances[size_t(instanceIndices[k])];
        // Prototype records and imposter cells are checked separately because the two lists can
        // differ in length. An unknown prototype falls back to a size of 1.
        const bool known = instance.index >= 0 && size_t(instance.index) < database.m_PrototypeRecords.size();
        Rectf cell(0, 0, 0, 0);
        if (instance.index >= 0 && size_t(instance.index) < imposterCells.size())
            cell = imposterCells[size_t(instance.index)];

        const TreeDatabase::Prototype* record = known ? &database.m_PrototypeRecords[size_t(instance.index)] : nullptr;
        const float h = record != nullptr ? record->treeHeight : 1.0f;
        const float top = record != nullptr ? record->treeVisibleHeight : 1.0f;
        const float w = record != nullptr ? record->treeWidth : 1.0f;
        const float m = std::max(h, w);
        // The imposter square has the larger of height and width as its side, and pad is the
        // margin above and below a tree that is wider than tall. Height 6 and width 10 give a side
        // of 10 and a pad of 2.
        const float pad = (m - h) * 0.5f;
        const float ws = instance.widthScale;
        const float hs = instance.heightScale;
        const Vector3f p = GetTreeWorldPosition(instance, terrainPosition, terrainSize);

        const ColorRGBA32 tint = ColorRGBA32::FromUInt32(instance.color.rgba);
        const ColorRGBA32 light = ColorRGBA32::FromUInt32(instance.lightmapColor.rgba);
        float channels[4] = {tint.r / 255.0f * (light.r / 255.0f), tint.g / 255.0f * (light.g / 255.0f),
                             tint.b / 255.0f * (light.b / 255.0f), tint.a / 255.0f * (light.a / 255.0f)};
        // Conversion comes after tint and lightmap colour are multiplied; alpha is left as it is.
        if (linearColors)
            for (int c = 0; c < 3; ++c)
                channels[c] = GammaToLinearSpace(channels[c]);
        const uint32_t color = ColorRGBA32(FloatToByte(channels[0]), FloatToByte(channels[1]),
                                           FloatToByte(channels[2]), FloatToByte(channels[3]))
                                   .GetUInt32();

        const float halfSquare = 0.5f * ws * m;
        const float left = cell.x;
        const float right = cell.x + cell.width;
        const float halfWidth = 0.5f * w * ws;
        // The two edges lie h + 2 pad apart, which is the square's side times the height scale.
        // With h 6, top 6, pad 2 and scale 1, they are at -2 and 8 relative to the base.
        const float bottom = hs * (top - h - pad);
        const float upper = hs * (top + pad);
        // Straight into the output arrays: this loop runs for every billboard tree of the frame.
        Vector3f* positions = positionData + k * 4;
        uint32_t* colors = colorData + k * 4;
        // The four corners coincide, so the quad has no area until the offsets in uvs2 are applied
        // when drawing.
        positions[0] = p;
        positions[1] = p;
        positions[2] = p;
        positions[3] = p;
        colors[0] = color;
        colors[1] = color;
        colors[2] = color;
        colors[3] = color;
        float* uv = uvData + k * 8;
        uv[0] = left, uv[1] = -halfSquare, uv[2] = right, uv[3] = -halfSquare;
        uv[4] = left, uv[5] = halfSquare, uv[6] = right, uv[7] = halfSquare;
        float* uv2 = uv2Data + k * 8;
        uv2[0] = -halfWidth, uv2[1] = bottom, uv2[2] = halfWidth, uv2[3] = bottom;
        uv2[4] = -halfWidth, uv2[5] = upper, uv2[6] = halfWidth, uv2[7] = upper;

        // Bounds must be built from the tree's size, since the stored positions are just base
        // points. Half the width is used on both x and z because the quad may face any way around
        // the vertical axis; the vertical padding is not counted.
        const float centerY = p.y + hs * (top - h * 0.5f);
        const float halfHeight = 0.5f * h * hs;
        boundsMin.x = std::min(boundsMin.x, p.x - halfWidth);
        boundsMin.y = std::min(boundsMin.y, centerY - halfHeight);
        boundsMin.z = std::min(boundsMin.z, p.z - halfWidth);
        boundsMax.x = std::max(boundsMax.x, p.x + halfWidth);
        boundsMax.y = std::max(boundsMax.y, centerY + halfHeight);
        boundsMax.z = std::max(boundsMax.z, p.z + halfWidth);

        if (withIndices)
        {
            const uint16_t q = uint16_t(k * 4);
            // Two triangles share the edge between corners 1 and 2; tree 2 gets 8, 9, 10 and 10,
            // 9, 11. DrawTreeBatch writes the same pattern, so change both together.
            const uint16_t quad[6] = {q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 2), uint16_t(q + 1),
                                      uint16_t(q + 3)};
            geometry.indices.insert(geometry.indices.end(), quad, quad + 6);
        }
    }
    // With no trees the minimum and maximum are still infinite and their midpoint would not be a
    // number, so the zero box set earlier stays.
    if (count > 0)
        geometry.bounds = AABB((boundsMin + boundsMax) * 0.5f, (boundsMax - boundsMin) * 0.5f);
}

void GenerateTreeBillboardMesh(Mesh& mesh, const TreeDatabase& database, const std::vector<int>& instanceIndices,
                               const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                               const Vector3f& terrainSize, bool linearColors, bool withIndices)
{
    TreeBillboardGeometry geometry;
    GenerateTreeBillboardGeometry(database, instanceIndices, imposterCells, terrainPosition, terrainSize, linearColors,
                                  withIndices, geometry);
    const uint32_t count = uint32_t(geometry.positions.size());
    mesh.Clear(false);
    mesh.SetVertices(geometry.positions.data(), count);
    mesh.SetColors32(geometry.colors.data(), count);
    mesh.SetUV(0, geometry.uvs.data(), count);
    mesh.SetUV(1, geometry.uvs2.data(), count);
    if (withIndices)
        mesh.SetTriangles(geometry.indices.data(), uint32_t(geometry.indices.size()), 0, kPrimitiveTriangles,
                          kIndices16Bit);
    // Set last, so the computed bounds hold whatever the calls above do to the mesh's own.
    mesh.SetBounds(geometry.bounds);
}

void BeginTreeBatchFrame(std::vector<TreeBinaryTree*>& visibleBatches, std::vector<TreeBinaryTree*>& previous)
{
    // Swapping hands over last frame's list and lets the other vector's storage be reused. Both
    // lists hold bare pointers, so empty them before destroying a partition whose leaves they
    // name.
    previous.swap(visibleBatches);
    visibleBatches.clear();
    // A leaf whose mesh was dropped in between is at state 0 and must stay there, or it would be
    // taken to have a mesh.
    for (TreeBinaryTree* node : previous)
        if (node->m_BatchState == 1)
            node->m_BatchState = -1;
}

void DrawTreeBatch(TreeBinaryTree& leaf, const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                   const Vector3f& terrainSize, bool linearColors, std::vector<TreeBinaryTree*>& visibleBatches)
{
    if (leaf.m_BatchState == 0)
    {
        leaf.DestroyBatchMesh();
        Object* object = ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        // The state is still 0 here, so the next draw tries again.
        if (object == nullptr)
            return;
        Mesh* mesh = static_cast<Mesh*>(object);
        mesh->ResetToDefaults();
        mesh->PostLoad(4);
        mesh->SetHideFlags(4);
        mesh->SetName("tree billboard");
        // Made without indices, as their order depends on the camera region and is filled in
        // below.
        GenerateTreeBillboardMesh(*mesh, *leaf.m_Database, leaf.m_InstanceIndices, imposterCells, terrainPosition,
                                  terrainSize, linearColors, false);
        leaf.m_BatchMesh = mesh;
        // A new leaf's last region starts at 0, which is also a real region; without this reset a
        // camera there would leave the new mesh without triangles.
        leaf.m_LastSortRegion = -1;
    }
    leaf.m_BatchState = 1;
    visibleBatches.push_back(&leaf);

    if (leaf.m_SortRegion == leaf.m_LastSortRegion)
        return;
    // Reached when the mesh is new or the camera has changed region. Vertices stay untouched and
    // just the index order is replaced.
    leaf.m_LastSortRegion = leaf.m_SortRegion;
    std::vector<int> order;
    ComputeTreeBillboardOrder(*leaf.m_Database, leaf.m_InstanceIndices, leaf.m_SortRegion, order);
    std::vector<uint16_t> indices;
    indices.reserve(std::min(order.size(), kMaxBillboardsPerMesh) * 6);
    for (int q : order)
    {
        // Trees past the 16384 limit have no vertices in the mesh, so their quads are left out of
        // the sorted order too.
        if (size_t(q) >= kMaxBillboardsPerMesh)
            continue;
        const uint16_t v = uint16_t(q * 4);
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3)};
        indices.insert(indices.end(), quad, quad + 6);
    }
    // Saved and put back so the bounds that include the quad offsets survive the new triangles.
    const AABB bounds = leaf.m_BatchMesh->GetBounds();
    leaf.m_BatchMesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, kIndices16Bit);
    leaf.m_BatchMesh->SetBounds(bounds);
}

void EndTreeBatchFrame(std::vector<TreeBinaryTree*>& previous)
{
    for (TreeBinaryTree* node : previous)
        if (node->m_BatchState == -1)
            node->DestroyBatchMesh();
    previous.clear();
}
