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
#include <limits>

namespace UI
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kDepthGroupSize = 16;
constexpr uint32_t kAllUIChannels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor) |
                                    (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1) | (1u << kChannelTangent);

bool RectsTouch(const Rectf& a, const Rectf& b)
{
    return !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
}

bool TakesPart(const CanvasElement& element)
{
    return (element.vertexCount != 0 && element.materialID != 0) || element.placeholder;
}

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
    value = std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

bool LinearColorSpace()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

// Writes the batches (all of one set) into the set's mesh and records what they are drawn with.
void FillBatchSet(CanvasBatchSet& set, const std::vector<CanvasBatch>& batches, size_t first, size_t end, float alpha)
{
    int64_t total = 0;
    for (size_t b = first; b < end; ++b)
        total += batches[b].vertexCount;
    Mesh* mesh = set.GetMesh();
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
        UIVertex* out = data.GetVertexSize() == sizeof(UIVertex) ? reinterpret_cast<UIVertex*>(data.GetDataPtr()) : nullptr;
        std::vector<SubMesh>& subMeshes = mesh->GetSubMeshesForWriting();
        subMeshes.assign(end - first, SubMesh());

        const float quantised = static_cast<float>(static_cast<int>(std::floor(alpha * 255.0f + 0.5f)) & 0xFF) / 255.0f;
        const bool linear = LinearColorSpace();
        AABB meshBox;
        bool meshHasVertex = false;
        Vector3f meshMin(kInfinity, kInfinity, kInfinity), meshMax(-kInfinity, -kInfinity, -kInfinity);
        uint32_t written = 0;
        uint32_t indexStart = 0;
        for (size_t b = first; b < end; ++b)
        {
            const CanvasBatch& batch = batches[b];
            SubMesh& subMesh = subMeshes[b - first];
            subMesh.firstVertex = written;
            subMesh.vertexCount = static_cast<uint32_t>(batch.vertexCount);
            subMesh.firstByte = indexStart * 2;
            subMesh.indexCount = static_cast<uint32_t>(batch.vertexCount / 4) * 6;
            subMesh.topology = 0;
            indexStart += subMesh.indexCount;
            if (!batch.isBatch || out == nullptr)
                continue;
            for (int e = 0; e < batch.elementCount; ++e)
            {
                const CanvasElement& element = batch.first[e];
                if (element.vertexCount <= 0 || element.vertices == nullptr)
                    continue;
                ColorRGBAf c = element.color;
                if (linear)
                {
                    c.r = GammaToLinear(c.r);
                    c.g = GammaToLinear(c.g);
                    c.b = GammaToLinear(c.b);
                }
                const float multiplier[4] = {c.r, c.g, c.b, c.a * quantised * element.alpha};
                const Matrix4x4f& m = element.matrix;
                float n[9];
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
                    for (int k = 0; k < 4; ++k)
                    {
                        float component = in.color[k] / 255.0f;
                        if (linear && k < 3)
                            component = GammaToLinear(component);
                        target.color[k] = ToByte(multiplier[k] * component);
                    }
                    target.uv0 = in.uv0;
                    target.uv1 = in.uv1;
                    const Vector3f tangent = normalTimes(in.tangent.x, in.tangent.y, in.tangent.z);
                    target.tangent = Vector4f(tangent.x, tangent.y, tangent.z, in.tangent.w);
                    meshMin = Vector3f(std::min(meshMin.x, target.position.x), std::min(meshMin.y, target.position.y),
                                       std::min(meshMin.z, target.position.z));
                    meshMax = Vector3f(std::max(meshMax.x, target.position.x), std::max(meshMax.y, target.position.y),
                                       std::max(meshMax.z, target.position.z));
                    meshHasVertex = true;
                }
            }
        }
        // Vertices of batches that draw nothing (placeholders, skipped elements) stay as the resize left them.
        std::vector<uint8_t>& indexBytes = mesh->GetIndexBufferForWriting();
        // Whole quads only: a trailing partial quad would index past the last vertex.
        const uint32_t quadCount = vertexCount / 4;
        indexBytes.assign(static_cast<size_t>(quadCount) * 6 * sizeof(uint16_t), 0);
        auto* indices = reinterpret_cast<uint16_t*>(indexBytes.data());
        for (uint32_t q = 0; q < quadCount; ++q)
        {
            const uint16_t v = static_cast<uint16_t>(q * 4);
            uint16_t* quad = indices + q * 6;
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
            mesh->RecalculateSubMeshBounds(s);
        }
        if (meshHasVertex)
        {
            const Vector3f center((meshMin.x + meshMax.x) * 0.5f, (meshMin.y + meshMax.y) * 0.5f, (meshMin.z + meshMax.z) * 0.5f);
            const Vector3f extent((meshMax.x - meshMin.x) * 0.5f, (meshMax.y - meshMin.y) * 0.5f, (meshMax.z - meshMin.z) * 0.5f);
            meshBox = AABB(center, extent);
        }
        else
            meshBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        mesh->SetBounds(meshBox);
        mesh->SetChannelsDirty(kAllUIChannels, true);
    }

    const FastPropertyName kMainTex("_MainTex");
    for (size_t b = first; b < end; ++b)
    {
        const CanvasBatch& batch = batches[b];
        const bool real = batch.isBatch && batch.first != nullptr;
        set.materialIDs.push_back(real ? batch.first->materialID : 0);
        MaterialPropertyBlock* block = nullptr;
        if (real && batch.first->textureID != 0)
        {
            if (Texture* texture = PPtr<Texture>::Resolve(batch.first->textureID))
            {
                block = new MaterialPropertyBlock();
                block->AddPropertyTexture(kMainTex, texture->GetDimension(), texture->GetTextureID());
            }
        }
        set.propertyBlocks.push_back(block);
        set.isPlaceholder.push_back(!batch.isBatch);
    }
}
}  // namespace

CanvasElement::CanvasElement()
    : boundsMin(kInfinity, kInfinity, kInfinity), boundsMax(-kInfinity, -kInfinity, -kInfinity), rect(0, 0, 0, 0)
{
    matrix.SetIdentity();
}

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
        if (slot != nullptr && slot->list == this)
            *slot = CanvasElementSlot();
    }
    slots.clear();
    elements.clear();
}

void DetachCanvasSlot(CanvasElementSlot& slot, CanvasElementList* list)
{
    if (slot.list != nullptr)
    {
        CanvasElementList& owner = *slot.list;
        if (slot.slotIndex >= 0 && static_cast<size_t>(slot.slotIndex) < owner.slots.size() &&
            owner.slots[static_cast<size_t>(slot.slotIndex)] == &slot)
            owner.slots[static_cast<size_t>(slot.slotIndex)] = nullptr;
        slot = CanvasElementSlot();
    }
    if (list != nullptr)
        list->SetDirty();
}

Mesh* CanvasBatchSet::GetMesh() const
{
    return PPtr<Mesh>::Resolve(meshID);
}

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

CanvasBatchSet::~CanvasBatchSet()
{
    for (MaterialPropertyBlock* block : propertyBlocks)
        delete block;
}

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

void ComputeCanvasElementDepths(const CanvasElement* elements, int count, std::vector<int>& depths)
{
    depths.assign(static_cast<size_t>(count), -1);
    std::vector<Rectf> groups(static_cast<size_t>((count + kDepthGroupSize - 1) / kDepthGroupSize));
    for (int i = 0; i < count; ++i)
    {
        const CanvasElement& element = elements[i];
        const int group = i / kDepthGroupSize;
        if (TakesPart(element))
        {
            int depth = 0;
            for (int g = 0; g <= group; ++g)
            {
                if (g < group && !RectsTouch(groups[static_cast<size_t>(g)], element.rect))
                    continue;
                const int end = std::min(i, (g + 1) * kDepthGroupSize);
                for (int k = g * kDepthGroupSize; k < end; ++k)
                {
                    const int other = depths[static_cast<size_t>(k)];
                    if (other < 0 || !RectsTouch(elements[k].rect, element.rect))
                        continue;
                    const bool same = elements[k].materialID == element.materialID && elements[k].textureID == element.textureID;
                    depth = std::max(depth, same ? other : other + 1);
                }
            }
            depths[static_cast<size_t>(i)] = depth;
        }
        Rectf& unionRect = groups[static_cast<size_t>(group)];
        if (i % kDepthGroupSize == 0)
            unionRect = element.rect;
        else
        {
            const float x = std::min(unionRect.x, element.rect.x);
            const float y = std::min(unionRect.y, element.rect.y);
            const float right = std::max(unionRect.x + unionRect.width, element.rect.x + element.rect.width);
            const float top = std::max(unionRect.y + unionRect.height, element.rect.y + element.rect.height);
            unionRect = Rectf(x, y, right - x, top - y);
        }
    }
}

void BuildCanvasBatches(const CanvasElement* elements, int count, CanvasBatchSets& sets, float alpha)
{
    for (auto& entry : sets)
        entry.second.Reset();

    // Sorted copy of the records that draw (temporary; reused from build to build).
    static thread_local std::vector<int> depths;
    static thread_local std::vector<int> order;
    static thread_local std::vector<CanvasElement> sorted;
    ComputeCanvasElementDepths(elements, count, depths);
    order.clear();
    for (int i = 0; i < count; ++i)
    {
        if (depths[static_cast<size_t>(i)] >= 0)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const CanvasElement& ea = elements[a];
        const CanvasElement& eb = elements[b];
        const int da = depths[static_cast<size_t>(a)], db = depths[static_cast<size_t>(b)];
        if (da != db)
            return da < db;
        if (ea.materialID != eb.materialID)
            return ea.materialID < eb.materialID;
        if (ea.textureID != eb.textureID)
            return ea.textureID < eb.textureID;
        return ea.orderKey < eb.orderKey;
    });
    sorted.clear();
    sorted.reserve(order.size());
    for (int index : order)
        sorted.push_back(elements[index]);

    std::vector<CanvasBatch> batches;
    for (size_t e = 0; e < sorted.size();)
    {
        CanvasBatch batch;
        batch.first = &sorted[e];
        if (sorted[e].placeholder)
        {
            batch.isBatch = false;
            batch.elementCount = 1;
            ++e;
        }
        else
        {
            const CanvasElement& head = sorted[e];
            size_t end = e;
            int64_t vertices = 0;
            while (end < sorted.size() && !sorted[end].placeholder && sorted[end].materialID == head.materialID &&
                   sorted[end].textureID == head.textureID)
            {
                vertices += std::max(sorted[end].vertexCount, 0);
                ++end;
            }
            batch.elementCount = static_cast<int>(end - e);
            batch.vertexCount = static_cast<int32_t>(std::min<int64_t>(vertices, std::numeric_limits<int32_t>::max()));
            e = end;
        }
        batches.push_back(batch);
    }

    uint32_t setIndex = 0;
    sets[0].CreateMesh();
    int64_t sum = 0;
    size_t collectedFrom = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        sum += batches[b].vertexCount;
        if (sum > kMaxCanvasBatchVertices)
        {
            FillBatchSet(sets[setIndex], batches, collectedFrom, b, alpha);
            ++setIndex;
            sets[setIndex].CreateMesh();
            collectedFrom = b;
            sum = batches[b].vertexCount;
        }
    }
    FillBatchSet(sets[setIndex], batches, collectedFrom, batches.size(), alpha);
}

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
    Canvas* current = start;
    while (current != nullptr && current->GetParentCanvas() != &canvas)
        current = current->GetParentCanvas();
    return current;
}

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

void NumberDepths(Canvas& canvas, int& counter)
{
    CanvasElementList& list = canvas.GetElementList();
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
            if (nextNested < nested.size())
                NumberDepths(*nested[nextNested++], counter);
        }
        else if (byElement[e] != nullptr)
            byElement[e]->absoluteDepth = counter++;
    }
    for (; nextNested < nested.size(); ++nextNested)
        NumberDepths(*nested[nextNested], counter);
}

void RebuildHierarchy(Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObjectPtr();
    std::vector<Component*> renderers;
    if (gameObject != nullptr)
        CollectComponentsInHierarchy(*gameObject, CanvasRenderer::kClassID, renderers);

    CanvasElementList& list = canvas.GetElementList();
    list.Clear();
    for (Canvas* nested : canvas.GetNestedCanvases())
        nested->SetPlaceholderOrder(-1.0f);

    float nextPlaceholder = 0.0f;
    std::vector<CanvasRenderer*> masks;
    for (Component* component : renderers)
    {
        auto* renderer = static_cast<CanvasRenderer*>(component);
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
        Canvas* child = ChildCanvasOnTheWayUp(owner, canvas);
        std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
        // Only canvases drawn inside this one (not those that sort themselves) stand in its order.
        if (child == nullptr || std::find(nested.begin(), nested.end(), child) == nested.end())
            continue;
        if (child->GetPlaceholderOrder() == -1.0f)
        {
            AppendPlaceholder(canvas, *child);
            child->SetPlaceholderOrder(nextPlaceholder);
            nextPlaceholder += 1.0f;
        }
    }
    while (!masks.empty())
    {
        RegisterCanvasRenderer(canvas, *masks.back(), kMaskKindEndOfMask);
        masks.pop_back();
    }

    std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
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
    NumberDepths(canvas.GetSortingCanvas(), counter);
    list.batchesDirty = true;
    list.hierarchyDirty = false;
}
}  // namespace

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
        const int count = alpha > 0.0f ? static_cast<int>(list.elements.size()) : 0;
        BuildCanvasBatches(list.elements.data(), count, canvas.GetBatchSets(), alpha);
        list.batchesDirty = false;
        canvas.SetBoundsDirtyUpwards();
    }
    return canvas.GetBatchCount() > 0;
}
}  // namespace UI
