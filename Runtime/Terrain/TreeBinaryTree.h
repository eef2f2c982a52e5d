#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

#include <memory>
#include <vector>

struct TreeDatabase;
struct TreeInstance;
class Mesh;

// A space partition of a terrain's tree instances by axis-aligned planes. Leaves hold at most the given
// number of instances unless they cannot be split (all trees at one xz point, or all on one side of the
// plane through the centre of their positions).
class TreeBinaryTree
{
public:
    explicit TreeBinaryTree(TreeDatabase& database) : m_Database(&database) {}
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;
    // Destroys the batch mesh and the subtree.
    ~TreeBinaryTree();

    // A root over every instance of the database, split. With no instances the root is an empty leaf.
    static std::unique_ptr<TreeBinaryTree> Build(TreeDatabase& database, const Vector3f& terrainPosition,
                                                 const Vector3f& terrainSize, int maxTreesPerLeaf);
    void Split(const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf);
    // Adds the database's last instance; false when the receiving leaf already holds twice the limit, after
    // which the caller rebuilds the whole tree.
    bool InsertTree(const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf);

    bool IsLeaf() const { return m_PositiveChild == nullptr && m_OtherChild == nullptr; }
    // Destroys the batch mesh if any and marks the leaf as having none.
    void DestroyBatchMesh();

    TreeDatabase* m_Database;
    std::vector<int> m_InstanceIndices; // leaves only
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Mesh* m_BatchMesh = nullptr;
    int m_LastSortRegion = 0;
    int m_SortRegion = 0;
    int m_BatchState = 0; // 0 no batch mesh, 1 drawn this frame, -1 drawn last frame and not yet this frame
    Vector3f m_SplitNormal{0, 0, 0};
    float m_SplitDistance = 0.0f;
    std::unique_ptr<TreeBinaryTree> m_PositiveChild;
    std::unique_ptr<TreeBinaryTree> m_OtherChild;
};

// An instance's position on the terrain in world space.
Vector3f GetTreeWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition,
                              const Vector3f& terrainSize);

// Which of the nine regions around a leaf's xz rectangle the camera is in: column 0-2 along x, row 0, 3
// or 6 along z from the far (+z) side; 4 inside the rectangle.
int ComputeTreeBillboardSortRegion(const AABB& bounds, const Vector3f& cameraPosition);

// The back-to-front order of a leaf's quads for a camera region: list order inside the rectangle, else
// ascending by the region's sort direction dotted with the instances' normalized positions.
void ComputeTreeBillboardOrder(const TreeDatabase& database, const std::vector<int>& instanceIndices, int region,
                               std::vector<int>& order);

struct Plane;

// What one frame's walk of the partition from a camera finds.
struct TreeCullOutput
{
    std::vector<int> meshTrees;         // instances in the mesh range, in walk order
    std::vector<int> singleBillboards;  // instances of straddling leaves in the billboard range and in view
    std::vector<TreeBinaryTree*> billboardLeaves; // leaves wholly in the billboard range and in view; sortRegion set
    // Squared xz distance of each instance from the camera, indexed like the database's instances; only
    // written for instances of leaves that reach into the mesh range. Kept here rather than in the
    // instances, whose layout is shared with managed code.
    std::vector<float> sqrDistances;
};

// The far side of every inner node first; whole subtrees beyond the tree distance are skipped by their
// xz distance alone. The output's lists are appended to; sqrDistances is grown to the instance count.
void CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6], const Vector3f& cameraPosition,
                        float maxDistanceSqr, float meshRangeSqr, const Vector3f& terrainPosition,
                        const Vector3f& terrainSize, TreeCullOutput& output);

struct Rectf;

// The billboards of listed instances as plain arrays: four vertices per tree, all at the tree's world
// position; the first texture coordinate picks the left or right edge of the prototype's imposter cell
// (y: the signed half size of the square the imposter was rendered into), the second is the corner's
// offset from the tree's base in the billboard plane. Six 16-bit indices per tree when asked for.
struct TreeBillboardGeometry
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> colors; // packed 8-bit RGBA
    std::vector<float> uvs;       // pairs
    std::vector<float> uvs2;      // pairs
    std::vector<uint16_t> indices;
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
};

// imposterCells holds the atlas cell of each prototype (a prototype beyond it gets an empty cell).
// linearColors converts the tint's r, g and b from gamma to linear.
void GenerateTreeBillboardGeometry(const TreeDatabase& database, const std::vector<int>& instanceIndices,
                                   const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                                   const Vector3f& terrainSize, bool linearColors, bool withIndices,
                                   TreeBillboardGeometry& geometry);
// The same billboards written into a mesh (its old contents dropped): vertices, bounds and, when asked
// for, the indices as submesh 0.
void GenerateTreeBillboardMesh(Mesh& mesh, const TreeDatabase& database, const std::vector<int>& instanceIndices,
                               const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                               const Vector3f& terrainSize, bool linearColors, bool withIndices);

// Billboard batches of leaves drawn whole. A batch mesh lives exactly as long as its leaf is drawn every
// frame: BeginTreeBatchFrame marks last frame's batches, DrawTreeBatch marks a leaf drawn again (making its
// mesh when it has none and re-ordering its quads when the camera changed region), EndTreeBatchFrame
// destroys the meshes of leaves that were not drawn again.
void BeginTreeBatchFrame(std::vector<TreeBinaryTree*>& visibleBatches, std::vector<TreeBinaryTree*>& previous);
void DrawTreeBatch(TreeBinaryTree& leaf, const std::vector<Rectf>& imposterCells, const Vector3f& terrainPosition,
                   const Vector3f& terrainSize, bool linearColors, std::vector<TreeBinaryTree*>& visibleBatches);
void EndTreeBatchFrame(std::vector<TreeBinaryTree*>& previous);
