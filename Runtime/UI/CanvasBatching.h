#pragma once

// The drawing records of a canvas and the batch builder: every canvas keeps one record per canvas
// renderer (and per nested canvas) in hierarchy order; once per frame the records get a drawing depth
// from the overlap of their rectangles, are sorted and cut into batches of equal material and texture,
// and the batches are written into meshes of at most 65535 vertices.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <map>
#include <vector>

class MaterialPropertyBlock;
class Mesh;

namespace UI
{
class Canvas;

// The vertex of canvas geometry: the input of a canvas renderer and the layout of the batched mesh.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];  // red, green, blue, alpha
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "the batched mesh's vertex layout");

enum CanvasMaskKind : int32_t
{
    kMaskKindNone = 0,
    kMaskKindMask = 1,
    kMaskKindEndOfMask = 2
};

// One drawing record. The vertices are the renderer's own array, not a copy.
struct CanvasElement
{
    int32_t materialID = 0;
    int32_t textureID = 0;
    int32_t orderKey = 0;
    Matrix4x4f matrix;  // canvas world-to-local times the element's local-to-world
    Vector3f boundsMin;
    Vector3f boundsMax;
    Rectf rect;  // the local bounds through the matrix, flattened to 2D
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    const UIVertex* vertices = nullptr;
    int32_t vertexCount = 0;
    int32_t maskKind = kMaskKindNone;
    bool placeholder = false;

    CanvasElement();
};

struct CanvasElementList;

// Where a renderer's record lives: detached while list is null (the indices are then -1).
struct CanvasElementSlot
{
    CanvasElementList* list = nullptr;
    int32_t elementIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsAttached() const { return list != nullptr; }
};

struct CanvasElementList
{
    Matrix4x4f worldToLocal;
    std::vector<CanvasElementSlot*> slots;
    std::vector<CanvasElement> elements;
    bool batchesDirty = true;
    bool hierarchyDirty = true;

    CanvasElementList() { worldToLocal.SetIdentity(); }
    // Gives the slot a new default element at the end; sets both flags.
    void AddElement(CanvasElementSlot& slot);
    // Detaches every slot that points into this list and empties it.
    void Clear();
    void SetDirty()
    {
        batchesDirty = true;
        hierarchyDirty = true;
    }
};

// Detaches the slot from its list (when attached) and sets both flags of list (when given).
void DetachCanvasSlot(CanvasElementSlot& slot, CanvasElementList* list);

// One batch of the sorted records (temporary): first points at its first record in the sorted order,
// which holds pointers to the records (they are not copied).
struct CanvasBatch
{
    int32_t vertexCount = 0;
    const CanvasElement* const* first = nullptr;
    int32_t elementCount = 0;
    bool isBatch = true;
};

// One batched mesh and what each of its sub-meshes is drawn with.
struct CanvasBatchSet
{
    std::vector<int32_t> materialIDs;
    std::vector<MaterialPropertyBlock*> propertyBlocks;  // owned; null where none
    int32_t meshID = 0;                                  // the owned "BatchedMesh"
    std::vector<bool> isPlaceholder;

    int GetBatchCount() const { return static_cast<int>(materialIDs.size()); }
    Mesh* GetMesh() const;
    // Destroys the mesh and frees the blocks; the set becomes empty.
    void Reset();
    void CreateMesh();

    CanvasBatchSet() = default;
    CanvasBatchSet(const CanvasBatchSet&) = delete;
    CanvasBatchSet& operator=(const CanvasBatchSet&) = delete;
    // Frees the blocks only: the mesh is an engine object, destroyed by Reset (an object going away in
    // the middle of a teardown must not destroy others).
    ~CanvasBatchSet();
};
using CanvasBatchSets = std::map<uint32_t, CanvasBatchSet>;

// Batches never hold more vertices than a 16-bit index reaches.
constexpr int kMaxCanvasBatchVertices = 65535;

// The drawing depth of every record (-1 for a record that draws nothing), from the overlap of the rects.
void ComputeCanvasElementDepths(const CanvasElement* elements, int count, std::vector<int>& depths);
// Depths, sorting, batching and mesh writing over the first count records.
void BuildCanvasBatches(const CanvasElement* elements, int count, CanvasBatchSets& sets, float alpha);
// Brings the canvas's records and batches up to date; whether its sets hold a batch.
bool UpdateCanvas(Canvas& canvas);
// Draws one batch of a set with every pass of its material (overlay drawing; matrices already loaded).
void DrawCanvasBatch(CanvasBatchSet& set, int batchIndex);
}  // namespace UI
