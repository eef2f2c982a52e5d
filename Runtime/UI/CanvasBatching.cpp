/*
 * Turns the records of a canvas into drawable meshes and keeps those records in step with the
 * object hierarchy. UpdateCanvas drives it: RebuildHierarchy refills the element list and numbers
 * the renderers, dirty renderers are synced, and BuildCanvasBatches gives each record a depth,
 * sorts, merges neighbours with equal material and texture, and has FillBatchSet write them to one
 * mesh per set. DrawCanvasBatch later draws one sub-mesh of a set. Within a set the sub-meshes,
 * material IDs, property blocks and placeholder flags share one index, so they must be filled
 * together. The scratch buffers are thread local and keep their memory between builds.
 */
#include "Runtime/UI/CanvasBatching.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace UI
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// One channel for each field of UIVertex. The two have to change together: if the mesh's vertex
// size differs from sizeof(UIVertex), FillBatchSet writes no vertices.
constexpr uint32_t kAllUIChannels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor) |
                                    (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1) | (1u << kChannelTangent);

// Decides which records get a depth and so reach a batch. A placeholder has neither vertices nor a
// material but must still hold the place of its nested canvas in the order.
bool TakesPart(const CanvasElement& element)
{
    return (element.vertexCount != 0 && element.materialID != 0) || element.placeholder;
}

// The sRGB decoding curve, for one component. Values of 1 and above take the plain power; both
// upper branches give 1 at c = 1, so there is no jump there.
float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

uint8_t ToByte(float value)
{
    // Clamped first, so adding a half and truncating rounds to the nearest.
    value = std::clamp(value, 0.0f, 1.0f);
    // For example 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which truncates to 255.
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}

// AABB is built from a centre and half sizes, not from two corners: 2 to 6 on one axis becomes
// centre 4, extent 2. An inverted infinite box would give NaN here, so callers test for emptiness
// first.
AABB BoxOf(const Vector3f& low, const Vector3f& high)
{
    return AABB(Vector3f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f),
                Vector3f((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f));
}

bool LinearColorSpace()
{
    // Without player settings the colours are treated as gamma space and stay unconverted.
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

// Writes the batches (all of one set) into the set's mesh and records what they are drawn with.
void FillBatchSet(CanvasBatchSet& set, const std::vector<CanvasBatch>& batches, size_t first, size_t end, float alpha)
{
    // Summed in 64 bits, because a single batch count may already be clamped to the largest int32.
    int64_t total = 0;
    for (size_t b = first; b < end; ++b)
        total += batches[b].vertexCount;
    Mesh* mesh = set.GetMesh();
    // BuildCanvasBatches starts a new set before the sum passes the limit, so this is reached only
    // by a set holding one batch that is too large by itself. The mesh is then left as it was
    // created.
    if (total > kMaxCanvasBatchVertices)
    {
        ReportError(FormatToString("Canvas element contains more than %d vertices. This is not supported",
                                   kMaxCanvasBatchVertices)
                        .c_str(),
                    __LINE__);
    }
    else if (mesh != nullptr)
    {
        const uint32_t vertexCount = static_cast<uint32_t>(total);
        mesh->ResizeVertices(vertexCount, kAllUIChannels, kDefaultStreamsLayout, kChannelsLayoutDefault);
        VertexData& data = mesh->GetVertexDataForWriting();
        // Vertices are written as whole UIVertex structs, which works only if the mesh's layout
        // has the same stride. Otherwise out is null and the loop below sets up the sub-meshes
        // without writing vertices.
        UIVertex* out = data.GetVertexSize() == sizeof(UIVertex) ? reinterpret_cast<UIVertex*>(data.GetDataPtr()) : nullptr;
        std::vector<SubMesh>& subMeshes = mesh->GetSubMeshesForWriting();
        subMeshes.assign(end - first, SubMesh());

        // Rounds the canvas alpha to a step of 1/255 before it is multiplied in: 0.5 becomes
        // 128/255, about 0.502.
        const float quantised = static_cast<float>(static_cast<int>(std::floor(alpha * 255.0f + 0.5f)) & 0xFF) / 255.0f;
        const bool linear = LinearColorSpace();
        bool meshHasVertex = false;
        // Starts as an inverted box, so the first vertex sets both corners, and min <= max later
        // tells whether any vertex was met.
        Vector3f meshMin(kInfinity, kInfinity, kInfinity), meshMax(-kInfinity, -kInfinity, -kInfinity);
        uint32_t written = 0;
        uint32_t indexStart = 0;
        for (size_t b = first; b < end; ++b)
        {
            const CanvasBatch& batch = batches[b];
            SubMesh& subMesh = subMeshes[b - first];
            subMesh.firstVertex = written;
            subMesh.vertexCount = static_cast<uint32_t>(batch.vertexCount);
            // The offset is in bytes and an index takes two. After a first batch of 8 vertices
            // (two quads, 12 indices) the second batch starts at byte 24.
            subMesh.firstByte = indexStart * 2;
            subMesh.indexCount = static_cast<uint32_t>(batch.vertexCount / 4) * 6;
            subMesh.topology = 0;
            indexStart += subMesh.indexCount;
            // A placeholder still uses up a sub-mesh, with no indices, so that sub-mesh b - first
            // remains the one for batch b.
            if (!batch.isBatch || out == nullptr)
                continue;
            Vector3f batchMin(kInfinity, kInfinity, kInfinity), batchMax(-kInfinity, -kInfinity, -kInfinity);
            for (int e = 0; e < batch.elementCount; ++e)
            {
                // batch.first points into the sorted array of pointers, not at the records, so the
                // elements of a batch need not be neighbours in the canvas's list.
                const CanvasElement& element = *batch.first[e];
                if (element.vertexCount <= 0 || element.vertices == nullptr)
                    continue;
                ColorRGBAf c = element.color;
                // Tint and vertex colour are each converted before they are multiplied, since the
                // product of the converted values is not the converted product. Alpha is left out,
                // as it is not gamma encoded.
                if (linear)
                {
                    c.r = GammaToLinear(c.r);
                    c.g = GammaToLinear(c.g);
                    c.b = GammaToLinear(c.b);
                }
                // Canvas alpha and element alpha are baked into the vertices here, so a fade needs
                // a new build of the batches. A tint alpha of 0.5 with element alpha 0.5 on an
                // opaque canvas gives 0.25.
                const float multiplier[4] = {c.r, c.g, c.b, c.a * quantised * element.alpha};
                // The common case of an untinted, opaque element keeps the vertex colours as they are.
                const bool keepColors = !linear && multiplier[0] == 1.0f && multiplier[1] == 1.0f &&
                                        multiplier[2] == 1.0f && multiplier[3] == 1.0f;
                const Matrix4x4f& m = element.matrix;
                float n[9];
                // The length of the first column stands for the scale of the whole matrix, so unit
                // normals stay unit length under rotation and uniform scale. A matrix scaled by
                // 0.01 gives a factor of 100. A near-zero column falls back to 1 to avoid dividing
                // by zero.
                const float columnLength =
                    std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
                const float scale = columnLength > 1e-6f ? 1.0f / columnLength : 1.0f;
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col)
                        n[r * 3 + col] = m.Get(r, col) * scale;
                auto normalTimes = [&n](float x, float y, float z) {
                    return Vector3f(n[0] * x + n[1] * y + n[2] * z, n[3] * x + n[4] * y + n[5] * z,
                                    n[6] * x + n[7] * y + n[8] * z);
                };
                for (int v = 0; v < element.vertexCount; ++v)
                {
                    const UIVertex& in = element.vertices[v];
                    UIVertex& target = out[written++];
                    target.position = m.MultiplyPoint3(in.position);
                    target.normal = normalTimes(in.normal.x, in.normal.y, in.normal.z);
                    if (keepColors)
                        std::memcpy(target.color, in.color, 4);
                    else
                    {
                        // With a tint of 0.5 in gamma space, a byte of 128 becomes 0.502 * 0.5 =
                        // 0.251 and is stored as 64. In linear space the first three components
                        // are decoded first and the fourth, alpha, is not.
                        for (int k = 0; k < 4; ++k)
                        {
                            float component = in.color[k] / 255.0f;
                            if (linear && k < 3)
                                component = GammaToLinear(component);
                            target.color[k] = ToByte(multiplier[k] * component);
                        }
                    }
                    target.uv0 = in.uv0;
                    target.uv1 = in.uv1;
                    const Vector3f tangent = normalTimes(in.tangent.x, in.tangent.y, in.tangent.z);
                    // The w component is not part of the direction, so it is carried over without
                    // the matrix.
                    target.tangent = Vector4f(tangent.x, tangent.y, tangent.z, in.tangent.w);
                    // The box is taken from the transformed positions, so it is in the same space
                    // as the vertices of the mesh, whatever matrix each element had.
                    batchMin = Vector3f(std::min(batchMin.x, target.position.x), std::min(batchMin.y, target.position.y),
                                        std::min(batchMin.z, target.position.z));
                    batchMax = Vector3f(std::max(batchMax.x, target.position.x), std::max(batchMax.y, target.position.y),
                                        std::max(batchMax.z, target.position.z));
                }
            }
            // The batch's box is its sub-mesh's bounds (its indices reach exactly its own vertices).
            if (batchMin.x <= batchMax.x)
            {
                subMesh.localAABB = BoxOf(batchMin, batchMax);
                meshMin = Vector3f(std::min(meshMin.x, batchMin.x), std::min(meshMin.y, batchMin.y), std::min(meshMin.z, batchMin.z));
                meshMax = Vector3f(std::max(meshMax.x, batchMax.x), std::max(meshMax.y, batchMax.y), std::max(meshMax.z, batchMax.z));
                meshHasVertex = true;
            }
            else
                subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
        // Vertices of batches that draw nothing (placeholders, skipped elements) stay as the resize left them.
        std::vector<uint8_t>& indexBytes = mesh->GetIndexBufferForWriting();
        // Whole quads only: a trailing partial quad would index past the last vertex.
        const uint32_t quadCount = vertexCount / 4;
        indexBytes.assign(static_cast<size_t>(quadCount) * 6 * sizeof(uint16_t), 0);
        auto* indices = reinterpret_cast<uint16_t*>(indexBytes.data());
        for (uint32_t q = 0; q < quadCount; ++q)
        {
            // Indices are 16 bits wide, so kMaxCanvasBatchVertices may not be raised above 65536:
            // the index of a later vertex would wrap to the start of the mesh.
            const uint16_t v = static_cast<uint16_t>(q * 4);
            uint16_t* quad = indices + q * 6;
            // Two triangles, 0-1-2 and 2-3-0, share the diagonal of the quad. Quad 1 gets 4, 5, 6,
            // 6, 7, 4, so renderers must supply the four corners in order around the quad.
            quad[0] = v;
            quad[1] = static_cast<uint16_t>(v + 1);
            quad[2] = static_cast<uint16_t>(v + 2);
            quad[3] = static_cast<uint16_t>(v + 2);
            quad[4] = static_cast<uint16_t>(v + 3);
            quad[5] = v;
        }
        for (uint32_t s = 0; s < subMeshes.size(); ++s)
        {
            // A sub-mesh cannot reach past the indices written (partial quads of earlier batches).
            SubMesh& subMesh = subMeshes[s];
            const uint32_t available = static_cast<uint32_t>(indexBytes.size() / 2);
            if (subMesh.firstByte / 2 > available)
                subMesh.firstByte = available * 2;
            subMesh.indexCount = std::min(subMesh.indexCount, available - subMesh.firstByte / 2);
        }
        // With no vertex written the corners are still infinite and their midpoint would be NaN,
        // so a zero box is used instead.
        mesh->SetBounds(meshHasVertex ? BoxOf(meshMin, meshMax) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        mesh->SetChannelsDirty(kAllUIChannels, true);
    }

    // From here on one entry per batch goes into each list, also for placeholders and when the
    // mesh was not filled, so that a batch index finds its own entries.
    const FastPropertyName kMainTex("_MainTex");
    for (size_t b = first; b < end; ++b)
    {
        const CanvasBatch& batch = batches[b];
        const bool real = batch.isBatch && batch.first != nullptr;
        // The first element speaks for the whole batch, as BuildCanvasBatches merges only records
        // with equal material and texture.
        const CanvasElement* head = real ? *batch.first : nullptr;
        set.materialIDs.push_back(head != nullptr ? head->materialID : 0);
        MaterialPropertyBlock* block = nullptr;
        if (head != nullptr && head->textureID != 0)
        {
            if (Texture* texture = PPtr<Texture>::Resolve(head->textureID))
            {
                // The set owns the block through a raw pointer, and Reset or the destructor
                // deletes it. A batch with no texture, or one that does not resolve, gets a null
                // entry and is drawn without an override.
                block = new MaterialPropertyBlock();
                block->AddPropertyTexture(kMainTex, texture->GetDimension(), texture->GetTextureID());
            }
        }
        set.propertyBlocks.push_back(block);
        set.isPlaceholder.push_back(!batch.isBatch);
    }
}
}  // namespace

// Bounds start inverted, meaning empty, so that growing them by a first point gives exactly that
// point.
CanvasElement::CanvasElement()
    : boundsMin(kInfinity, kInfinity, kInfinity), boundsMax(-kInfinity, -kInfinity, -kInfinity), rect(0, 0, 0, 0)
{
    matrix.SetIdentity();
}

// Ties a slot to a new record by index, since the element vector may move its storage as it grows.
// The list keeps the slot's address, so the slot must stay where it is until Clear or
// DetachCanvasSlot. The two indices can differ, because placeholders are appended to elements
// alone: after one slot and one placeholder, the next slot gets slotIndex 1 and elementIndex 2.
void CanvasElementList::AddElement(CanvasElementSlot& slot)
{
    slot.slotIndex = static_cast<int32_t>(slots.size());
    slot.elementIndex = static_cast<int32_t>(elements.size());
    slot.list = this;
    elements.emplace_back();
    slots.push_back(&slot);
    SetDirty();
}

void CanvasElementList::Clear()
{
    for (CanvasElementSlot* slot : slots)
    {
        // Entries are null after a detach. A slot that has since joined another list names that
        // list as its owner and must keep its indices.
        if (slot != nullptr && slot->list == this)
            *slot = CanvasElementSlot();
    }
    slots.clear();
    elements.clear();
}

// Takes a slot out of its list, if it is in one, and marks the given list dirty in either case.
// The record stays in elements until the next Clear.
void DetachCanvasSlot(CanvasElementSlot& slot, CanvasElementList* list)
{
    if (slot.list != nullptr)
    {
        CanvasElementList& owner = *slot.list;
        // The entry is set to null, not erased: erasing would shift the later slots away from the
        // slotIndex they hold. The comparison with &slot keeps an outdated index from wiping
        // another slot's entry.
        if (slot.slotIndex >= 0 && static_cast<size_t>(slot.slotIndex) < owner.slots.size() &&
            owner.slots[static_cast<size_t>(slot.slotIndex)] == &slot)
            owner.slots[static_cast<size_t>(slot.slotIndex)] = nullptr;
        slot = CanvasElementSlot();
    }
    if (list != nullptr)
        list->SetDirty();
}

// The set keeps an ID, not a pointer, so the mesh is looked up on each call and callers have to
// handle null.
Mesh* CanvasBatchSet::GetMesh() const
{
    return PPtr<Mesh>::Resolve(meshID);
}

// Returns the set to its empty state, ready for CreateMesh. The blocks are deleted before the
// vector is cleared, since clearing raw pointers frees nothing.
void CanvasBatchSet::Reset()
{
    if (Mesh* mesh = GetMesh())
        DestroySingleObject(mesh);
    meshID = 0;
    materialIDs.clear();
    for (MaterialPropertyBlock* block : propertyBlocks)
        delete block;
    propertyBlocks.clear();
    isPlaceholder.clear();
}

// Frees the property blocks but not the mesh, which is an engine object referred to by ID. Call
// Reset first if the mesh is to go as well.
CanvasBatchSet::~CanvasBatchSet()
{
    for (MaterialPropertyBlock* block : propertyBlocks)
        delete block;
}

// Call this on a reset set: meshID is overwritten, and the set would lose track of a mesh it still
// had. If the object cannot be produced meshID keeps its value, which is 0 after Reset, and
// filling and drawing check for a missing mesh.
void CanvasBatchSet::CreateMesh()
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    mesh->ResetToDefaults();
    mesh->SetName("BatchedMesh");
    mesh->SetHideFlags(13);
    mesh->PostLoad(4);
    mesh->MarkDynamic();
    meshID = mesh->GetInstanceID();
}

namespace
{
// What the depth pass reads of a record, packed.
struct DepthRecord
{
    // Edges in place of a position and size, so the overlap test needs comparisons only.
    float x0, y0, x1, y1;
    int64_t key;  // material and texture
};

// Closed overlap; a NaN edge counts as touching, as in the plain comparison.
bool Touch(const DepthRecord& a, const DepthRecord& b)
{
    // Shared edges count: 0 to 10 and 10 to 20 touch, because 10 < 10 is false. Such neighbours
    // with different materials therefore get different depths.
    return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0);
}

// Records spanning more cells than this are tested against every earlier record instead.
constexpr int kMaxCellsPerRecord = 16;
// Bounds the grid at 128 * 128 = 16384 cells, all of which are cleared on each call that uses
// them.
constexpr int kMaxGridSide = 128;
}  // namespace

// The depth of a record is the largest over the earlier records it touches, whatever order they are
// met in, so the earlier records are found through a grid of cells over the records' extent: each record
// is entered in every cell its rectangle covers (a record met twice changes nothing). Records that cover
// many cells or have no finite rectangle are kept apart and tested against everything.
void ComputeCanvasElementDepths(const CanvasElement* elements, int count, std::vector<int>& depths)
{
    // Records that take no part keep -1, and BuildCanvasBatches leaves them out on that sign.
    depths.assign(static_cast<size_t>(count), -1);
    static thread_local std::vector<DepthRecord> records;
    static thread_local std::vector<std::vector<int32_t>> cells;
    static thread_local std::vector<int32_t> wide;
    records.resize(static_cast<size_t>(count));

    float minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    for (int i = 0; i < count; ++i)
    {
        const CanvasElement& element = elements[i];
        DepthRecord& record = records[static_cast<size_t>(i)];
        // Material in the upper 32 bits, texture in the lower. The cast to uint32_t matters for
        // negative texture IDs: sign extension would set all the upper bits and hide the material.
        record = {element.rect.x, element.rect.y, element.rect.x + element.rect.width,
                  element.rect.y + element.rect.height,
                  (static_cast<int64_t>(element.materialID) << 32) | static_cast<uint32_t>(element.textureID)};
        // An infinite or NaN edge would spoil the extent for all the others, so such records do
        // not shape the grid and are compared one by one later.
        if (TakesPart(element) && std::isfinite(record.x0) && std::isfinite(record.y0) && std::isfinite(record.x1) &&
            std::isfinite(record.y1))
        {
            minX = std::min(minX, record.x0);
            minY = std::min(minY, record.y0);
            maxX = std::max(maxX, record.x1);
            maxY = std::max(maxY, record.y1);
        }
    }
    // The smallest power of two whose square reaches count, up to the cap. 100 records give a side
    // of 16, as 8 * 8 = 64 is too few.
    int side = 1;
    while (side * side < count && side < kMaxGridSide)
        side *= 2;
    const bool haveGrid = minX <= maxX && minY <= maxY;
    // In double: the span of two finite floats (say -3e38 to 3e38) overflows a float, and an infinite cell
    // size would make the cell of a far edge inf / inf.
    const double cellWidth = haveGrid && maxX > minX ? (double(maxX) - double(minX)) / side : 1.0;
    const double cellHeight = haveGrid && maxY > minY ? (double(maxY) - double(minY)) / side : 1.0;
    // The cell array only grows. Clearing the cells in use keeps their memory, and those beyond
    // side * side are not read in this call.
    if (cells.size() < static_cast<size_t>(side * side))
        cells.resize(static_cast<size_t>(side * side));
    for (int c = 0; c < side * side; ++c)
        cells[static_cast<size_t>(c)].clear();
    wide.clear();
    // The cell never decreases as the value grows, so two touching rectangles share at least one
    // cell and no pair is missed. With origin 0, cell size 25 and side 4, 60 falls in cell 2, and
    // the far edge 100 would fall in cell 4 and is clamped to 3.
    auto cellOf = [side](float value, float origin, double size) {
        const double cell = std::floor((double(value) - double(origin)) / size);
        return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(side - 1)));
    };

    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(elements[i]))
            continue;
        const DepthRecord& record = records[static_cast<size_t>(i)];
        int depth = 0;
        auto consider = [&](int32_t k) {
            const int other = depths[static_cast<size_t>(k)];
            const DepthRecord& earlier = records[static_cast<size_t>(k)];
            // A record may share the depth of an earlier one it touches if both can go in one
            // batch, and otherwise must be one higher. Say A has material 1, B (material 2) lies
            // on A, and C (material 1) lies on B: depths 0, 1, 2. A record D of material 1
            // touching only A stays at 0 and can be drawn with it.
            if (other >= 0 && Touch(earlier, record))
                depth = std::max(depth, earlier.key == record.key ? other : other + 1);
        };
        const bool finite = std::isfinite(record.x0) && std::isfinite(record.y0) && std::isfinite(record.x1) &&
                            std::isfinite(record.y1) && record.x0 <= record.x1 && record.y0 <= record.y1;
        // An empty range until a grid position is known.
        int cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
        if (finite && haveGrid)
        {
            cx0 = cellOf(record.x0, minX, cellWidth);
            cx1 = cellOf(record.x1, minX, cellWidth);
            cy0 = cellOf(record.y0, minY, cellHeight);
            cy1 = cellOf(record.y1, minY, cellHeight);
        }
        // A rectangle over 4 by 4 cells still goes in the grid, while 5 by 4 makes 20 and is kept
        // apart, so that large backgrounds do not fill every cell list.
        const bool gridded = finite && haveGrid && (cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= kMaxCellsPerRecord;
        if (gridded)
        {
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx)
                    for (int32_t k : cells[static_cast<size_t>(cy * side + cx)])
                        consider(k);
            // Earlier wide records are in no cell, so they have to be tested separately or
            // overlaps with them would be lost.
            for (int32_t k : wide)
                consider(k);
        }
        else
        {
            // This loop also meets records that take no part, and consider passes over them by
            // their depth of -1.
            for (int k = 0; k < i; ++k)
                consider(k);
        }
        depths[static_cast<size_t>(i)] = depth;
        // Entered only after its own search, so a record never meets itself and the cells hold
        // earlier records alone.
        if (gridded)
        {
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx)
                    cells[static_cast<size_t>(cy * side + cx)].push_back(i);
        }
        else
            wide.push_back(i);
    }
}

// Records arrive in hierarchy order, later ones lying over earlier ones. With a count of 0 the old
// batches are dropped and set 0 is left with an empty mesh.
void BuildCanvasBatches(const CanvasElement* elements, int count, CanvasBatchSets& sets, float alpha)
{
    // Resets every set, as this build may need fewer than the last one and leftovers would keep
    // their old batches.
    for (auto& entry : sets)
        entry.second.Reset();

    // The records that draw in drawing order (temporary, reused from build to build): sorted by packed
    // keys, then held as pointers to the records.
    struct SortKey
    {
        int32_t depth, materialID, textureID, orderKey, index;
    };
    static thread_local std::vector<int> depths;
    static thread_local std::vector<SortKey> keys;
    static thread_local std::vector<const CanvasElement*> sorted;
    ComputeCanvasElementDepths(elements, count, depths);
    keys.clear();
    for (int i = 0; i < count; ++i)
    {
        const int depth = depths[static_cast<size_t>(i)];
        if (depth >= 0)
            keys.push_back({depth, elements[i].materialID, elements[i].textureID, elements[i].orderKey, i});
    }
    // Depth comes first to keep overlaps right, then material and texture bring mergeable records
    // together. Touching records with equal material and texture can have the same depth, so
    // orderKey has to tell them apart: std::sort does not keep the original order of equal keys.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.materialID != b.materialID)
            return a.materialID < b.materialID;
        if (a.textureID != b.textureID)
            return a.textureID < b.textureID;
        return a.orderKey < b.orderKey;
    });
    sorted.clear();
    for (const SortKey& key : keys)
        sorted.push_back(&elements[key.index]);

    std::vector<CanvasBatch> batches;
    for (size_t e = 0; e < sorted.size();)
    {
        CanvasBatch batch;
        // Points into the storage of sorted, which therefore must not change until the last
        // FillBatchSet call is done.
        batch.first = &sorted[e];
        // A placeholder forms a batch by itself and also ends the run before it, so elements on
        // either side of a nested canvas are not merged across it.
        if (sorted[e]->placeholder)
        {
            batch.isBatch = false;
            batch.elementCount = 1;
            ++e;
        }
        else
        {
            const CanvasElement& head = *sorted[e];
            size_t end = e;
            int64_t vertices = 0;
            // Depth is not compared, because joining neighbours in the sorted order does not
            // change that order. With materials 1 and 2 at depth 0 and material 2 at depth 1, and
            // equal textures, the result is two batches, not three.
            while (end < sorted.size() && !sorted[end]->placeholder && sorted[end]->materialID == head.materialID &&
                   sorted[end]->textureID == head.textureID)
            {
                vertices += std::max(sorted[end]->vertexCount, 0);
                ++end;
            }
            batch.elementCount = static_cast<int>(end - e);
            // Clamped so that a huge sum cannot wrap to a small or negative count and slip under
            // the vertex limit.
            batch.vertexCount = static_cast<int32_t>(std::min<int64_t>(vertices, std::numeric_limits<int32_t>::max()));
            e = end;
        }
        batches.push_back(batch);
    }

    uint32_t setIndex = 0;
    // Set 0 gets a mesh even when there are no batches, because the final FillBatchSet call runs
    // in that case too.
    sets[0].CreateMesh();
    int64_t sum = 0;
    size_t collectedFrom = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        sum += batches[b].vertexCount;
        // The batch that passes the limit is not split but opens the next set. If the limit were
        // 100, batches of 60, 30 and 50 would put the first two in set 0 and the third in set 1,
        // with the sum restarting at 50.
        if (sum > kMaxCanvasBatchVertices)
        {
            FillBatchSet(sets[setIndex], batches, collectedFrom, b, alpha);
            ++setIndex;
            sets[setIndex].CreateMesh();
            collectedFrom = b;
            sum = batches[b].vertexCount;
        }
    }
    // The batches gathered since the last split are still unwritten here.
    FillBatchSet(sets[setIndex], batches, collectedFrom, batches.size(), alpha);
}

// Draws one batch with each pass of its material's active sub-shader. The index selects the
// material, the property block and the sub-mesh alike, and nothing is drawn if the material, mesh
// or shader is missing.
void DrawCanvasBatch(CanvasBatchSet& set, int batchIndex)
{
    if (batchIndex < 0 || batchIndex >= set.GetBatchCount())
        return;
    Material* resolved = PPtr<Material>::Resolve(set.materialIDs[static_cast<size_t>(batchIndex)]);
    Mesh* mesh = set.GetMesh();
    if (resolved == nullptr || mesh == nullptr)
        return;
    Material& material = *resolved;
    Shader* shader = material.GetShader();
    Prismel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaders().empty())
        return;
    const int subShader = parsed->GetActiveSubShaderIndex();
    Prismel::SubShader& active = parsed->GetActiveSubShader();
    MaterialPropertyBlock* block = set.propertyBlocks[static_cast<size_t>(batchIndex)];
    for (size_t p = 0; p < active.GetPassCount(); ++p)
    {
        if (active.GetPass(p)->GetSkip())
            continue;
        const ChannelAssignments* channels = material.SetPass(static_cast<int>(p), subShader);
        if (channels == nullptr)
            continue;
        // Applied after SetPass and again for each pass, so that the batch's texture takes the
        // place of the one the material has just set.
        if (block != nullptr)
            ApplyMaterialPropertyBlock(GetGfxDevice(), block);
        DrawMeshSubset(*channels, *mesh, batchIndex);
    }
}

// ---------------------------------------------------------------------------------------------------
// Updating a canvas

namespace
{
// The nested canvas directly below canvas on the way up from start, or null.
Canvas* ChildCanvasOnTheWayUp(Canvas* start, Canvas& canvas)
{
    // If start is a direct child it is returned itself. For a canvas two levels down, the walk
    // stops at its parent. Null means that canvas is not among the parents of start.
    Canvas* current = start;
    while (current != nullptr && current->GetParentCanvas() != &canvas)
        current = current->GetParentCanvas();
    return current;
}

// Adds a record for the nested canvas straight to elements, without a slot. It draws nothing, but
// its rectangle takes part in the depth pass, so the nested canvas is ordered against the elements
// it overlaps.
void AppendPlaceholder(Canvas& canvas, Canvas& nested)
{
    CanvasElement element;
    element.placeholder = true;
    Transform* transform = nested.GetGameObjectPtr() != nullptr ? nested.GetGameObjectPtr()->GetTransform() : nullptr;
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    if (transform != nullptr)
        localToWorld = transform->GetLocalToWorldMatrix();
    // In the space of the records beside it: this canvas's world-to-local.
    MultiplyMatrices4x4(canvas.GetElementList().worldToLocal, localToWorld, element.matrix);
    Rectf rect;
    if (RectTransform* rectTransform = nested.GetRectTransform())
        rect = rectTransform->GetRect();
    element.boundsMin = Vector3f(rect.x, rect.y, 0);
    element.boundsMax = Vector3f(rect.x + rect.width, rect.y + rect.height, 0);
    float minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    // All four corners are transformed, since under rotation the box of two opposite corners can
    // be too small. Bit 0 of the corner number picks x and bit 1 picks y: a 100 by 100 rect turned
    // by 45 degrees needs a box about 141 wide.
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3f p((corner & 1) ? element.boundsMax.x : element.boundsMin.x,
                         (corner & 2) ? element.boundsMax.y : element.boundsMin.y, 0);
        const Vector3f q = element.matrix.MultiplyPoint3(p);
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
        maxX = std::max(maxX, q.x);
        maxY = std::max(maxY, q.y);
    }
    element.rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    canvas.GetElementList().elements.push_back(element);
}

// The walk starts at the parent, so a transform does not lie below itself. A null transform or
// ancestor answers false.
bool LiesBelow(Transform* transform, Transform* ancestor)
{
    for (Transform* current = transform != nullptr ? transform->GetParent() : nullptr; current != nullptr;
         current = current->GetParent())
    {
        if (current == ancestor)
            return true;
    }
    return false;
}

Transform* TransformOf(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Numbers renderers depth first through a canvas and its nested ones, with one counter shared by
// the whole recursion. For elements A, placeholder, B and a nested canvas holding C and D, the
// result is A 0, C 1, D 2, B 3.
void NumberDepths(Canvas& canvas, int& counter)
{
    CanvasElementList& list = canvas.GetElementList();
    // Slots and elements run out of step once there is a placeholder or a detached slot, so the
    // way back from record to slot is built first. A record whose slot was detached finds null and
    // uses no number.
    std::vector<CanvasElementSlot*> byElement(list.elements.size(), nullptr);
    for (CanvasElementSlot* slot : list.slots)
    {
        if (slot != nullptr && slot->elementIndex >= 0 && static_cast<size_t>(slot->elementIndex) < byElement.size())
            byElement[static_cast<size_t>(slot->elementIndex)] = slot;
    }
    std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
    size_t nextNested = 0;
    for (size_t e = 0; e < list.elements.size(); ++e)
    {
        if (list.elements[e].placeholder)
        {
            // Placeholders and nested canvases are paired by position: each placeholder takes the
            // next entry of the nested list.
            if (nextNested < nested.size())
                NumberDepths(*nested[nextNested++], counter);
        }
        else if (byElement[e] != nullptr)
            byElement[e]->absoluteDepth = counter++;
    }
    // Nested canvases that got no placeholder, for instance because no renderer lies in them, are
    // numbered last.
    for (; nextNested < nested.size(); ++nextNested)
        NumberDepths(*nested[nextNested], counter);
}

// Refills the canvas's list from the renderers below it, inserting end-of-mask entries and
// placeholders on the way. The mask handling relies on the renderers coming parent first, with
// each subtree in one piece.
void RebuildHierarchy(Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObjectPtr();
    std::vector<Component*> renderers;
    if (gameObject != nullptr)
        CollectComponentsInHierarchy(*gameObject, CanvasRenderer::kClassID, renderers);

    CanvasElementList& list = canvas.GetElementList();
    list.Clear();
    // -1 means that no placeholder has been made yet. It has to be set before the loop, which
    // tests for it and would otherwise see the values of the last rebuild.
    for (Canvas* nested : canvas.GetNestedCanvases())
        nested->SetPlaceholderOrder(-1.0f);

    float nextPlaceholder = 0.0f;
    std::vector<CanvasRenderer*> masks;
    for (Component* component : renderers)
    {
        auto* renderer = static_cast<CanvasRenderer*>(component);
        // The first renderer outside the innermost open mask closes it, and perhaps the masks
        // around it too. For a mask M with child A, followed by a sibling B, the registrations run
        // M, A, end of M, B.
        while (!masks.empty() && masks.back() != renderer)
        {
            if (LiesBelow(TransformOf(*renderer), TransformOf(*masks.back())))
                break;
            RegisterCanvasRenderer(canvas, *masks.back(), kMaskKindEndOfMask);
            masks.pop_back();
        }
        if (renderer->GetIsMask())
            masks.push_back(renderer);
        Canvas* owner = RegisterCanvasRenderer(canvas, *renderer, kMaskKindNone);
        if (owner == nullptr || owner == &canvas)
            continue;
        // The renderer belongs to a canvas further down, possibly several levels, but it is the
        // direct child of this canvas that needs a place in the order.
        Canvas* child = ChildCanvasOnTheWayUp(owner, canvas);
        std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
        // Only canvases drawn inside this one (not those that sort themselves) stand in its order.
        if (child == nullptr || std::find(nested.begin(), nested.end(), child) == nested.end())
            continue;
        // Only the first renderer found in a nested canvas places it; later ones see an order
        // other than -1.
        if (child->GetPlaceholderOrder() == -1.0f)
        {
            AppendPlaceholder(canvas, *child);
            child->SetPlaceholderOrder(nextPlaceholder);
            nextPlaceholder += 1.0f;
        }
    }
    // Masks whose subtree reaches the end of the list are still open and are closed here,
    // innermost first.
    while (!masks.empty())
    {
        RegisterCanvasRenderer(canvas, *masks.back(), kMaskKindEndOfMask);
        masks.pop_back();
    }

    std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
    // Sorting layer, then sorting order, then place in the hierarchy, with canvases lacking a
    // placeholder at the end: 0, 1, -1. Overlay canvases ignore the layer. Testing the mode of a
    // alone is enough, because both canvases take it from the same root. Two values of -1 compare
    // as equal, as std::sort requires.
    std::sort(nested.begin(), nested.end(), [](Canvas* a, Canvas* b) {
        if (a->GetEffectiveRenderMode() != kRenderModeOverlay &&
            a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
            return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
        if (a->GetSortingOrder() != b->GetSortingOrder())
            return a->GetSortingOrder() < b->GetSortingOrder();
        const float pa = a->GetPlaceholderOrder(), pb = b->GetPlaceholderOrder();
        return pa != -1.0f && (pa < pb || pb == -1.0f);
    });

    int counter = 0;
    // Numbering starts at the sorting canvas, not at this one, because a changed number of
    // renderers here shifts the numbers of all that follow in the shared order.
    NumberDepths(canvas.GetSortingCanvas(), counter);
    list.batchesDirty = true;
    // Cleared after the refill, since AddElement marks the list dirty again with each record it
    // adds.
    list.hierarchyDirty = false;
}
}  // namespace

// Brings the canvas up to date and answers whether it has batches to draw. The order matters:
// records must exist before renderers are synced, and batchesDirty is read last so that changes
// from both earlier steps are built at once.
bool UpdateCanvas(Canvas& canvas)
{
    const float alpha = canvas.ComputeAlpha();
    CanvasElementList& list = canvas.GetElementList();
    if (list.hierarchyDirty)
        RebuildHierarchy(canvas);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(&canvas);
    if (list.batchesDirty)
    {
        // A fully transparent canvas is built from no records, which drops its batches. Since
        // alpha is baked into the vertices, a changed alpha shows only after batchesDirty has been
        // set.
        const int count = alpha > 0.0f ? static_cast<int>(list.elements.size()) : 0;
        BuildCanvasBatches(list.elements.data(), count, canvas.GetBatchSets(), alpha);
        list.batchesDirty = false;
        // The meshes have just been replaced, so cached bounds taken from the old ones no longer
        // hold for this canvas or those above it.
        canvas.SetBoundsDirtyUpwards();
    }
    return canvas.GetBatchCount() > 0;
}
}  // namespace UI
