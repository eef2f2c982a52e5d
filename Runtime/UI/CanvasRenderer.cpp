/*
 * Keeps one UI element's vertices, colour, material and texture, and carries them into the records
 * of the canvas it belongs to. The setters and messages store the new state, add dirty bits and
 * enter the renderer into the manager's dirty set; Synchronise later copies the marked parts and
 * clears the bits. A new parent, sibling order or mask switch instead sets hierarchyDirty on the
 * element list, and a rebuild registers the renderer again through RegisterCanvasRenderer. Records
 * point at the renderer's vertex buffer without owning it, so the slots are detached before the
 * buffer goes away with the component.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace UI
{
namespace
{
// Every bit but kDirtyEvenInactive: 0x7FF - 0x200 = 0x5FF. On an inactive object these bits alone
// do not get past the check in Synchronise and stay pending.
constexpr uint16_t kDirtyAllButEvenInactive = 0x5FF;

void OnRendererTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->TransformChanged(data.GetInt());
}

void OnRendererGroupChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->MarkDirty(kDirtyAlpha | kDirtyGeometryMoved);
}

Transform* TransformOfComponent(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Null for a slot without a list or with an index outside it; Synchronise passes over such a
// record.
CanvasElement* ElementOf(CanvasElementSlot& slot)
{
    if (slot.list == nullptr || slot.elementIndex < 0 || static_cast<size_t>(slot.elementIndex) >= slot.list->elements.size())
        return nullptr;
    return &slot.list->elements[static_cast<size_t>(slot.elementIndex)];
}

void ComputeElementRect(CanvasElement& element)
{
    // Without vertices Synchronise leaves min at +infinity and max at -infinity, so min.x > max.x
    // holds. Transforming infinities would give no usable rectangle, hence the empty one.
    if (element.boundsMin.x > element.boundsMax.x)
    {
        element.rect = Rectf(0, 0, 0, 0);
        return;
    }
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    // The three bits of corner choose max or min per axis: 5 (binary 101) is max x, min y, max z.
    // All eight are needed, since a rotation can bring any of them to the rectangle's edge.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p((corner & 1) ? element.boundsMax.x : element.boundsMin.x,
                         (corner & 2) ? element.boundsMax.y : element.boundsMin.y,
                         (corner & 4) ? element.boundsMax.z : element.boundsMin.z);
        const Vector3f q = element.matrix.MultiplyPoint3(p);
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
        maxX = std::max(maxX, q.x);
        maxY = std::max(maxY, q.y);
    }
    element.rect = Rectf(minX, minY, maxX - minX, maxY - minY);
}

// The derived stencil values of a mask nested under stencil bits s.
void SetIfPresent(Material& material, const FastPropertyName& name, float value)
{
    if (material.HasProperty(name))
        material.SetFloat(name, value);
}
}  // namespace

CanvasRenderer::~CanvasRenderer()
{
    // The stencil materials are destroyed with the component (WillDestroyComponent), not here: an object
    // going away in the middle of a teardown must not destroy others.
    // The lists are told (a record must not keep pointing at the vertices freed here).
    DetachCanvasSlot(m_MainSlot, m_MainSlot.list);
    DetachCanvasSlot(m_EndOfMaskSlot, m_EndOfMaskSlot.list);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetRenderer(this);
    FreeVertices();
}

Canvas* CanvasRenderer::GetCanvas() const
{
    // The class is compared before the cast, so an ID that leads to another kind of object also
    // reads as no canvas.
    Object* object = m_CanvasID != 0 ? FindObjectInRegistry(m_CanvasID) : nullptr;
    return object != nullptr && object->GetCachedClassID() == Canvas::kClassID ? static_cast<Canvas*>(object) : nullptr;
}

void CanvasRenderer::FreeVertices()
{
    delete[] m_Vertices;
    m_Vertices = nullptr;
    m_VertexCount = 0;
}

void CanvasRenderer::MarkDirty(uint16_t flags)
{
    m_DirtyFlags |= flags;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkDirty(GetCanvas(), this);
}

void CanvasRenderer::SetVertices(const UIVertex* vertices, int count)
{
    if (count < 0)
        return;
    // An equal count reuses the buffer, and its address stays the same. Otherwise kDirtyVertices
    // below is what makes Synchronise hand the new address and count to the records.
    if (count != m_VertexCount)
    {
        FreeVertices();
        if (count > 0)
            m_Vertices = new UIVertex[static_cast<size_t>(count)];
        m_VertexCount = count;
    }
    if (count > 0 && vertices != nullptr)
        std::memcpy(m_Vertices, vertices, sizeof(UIVertex) * static_cast<size_t>(count));
    MarkDirty(kDirtyGeometryMoved | kDirtyVertices | kDirtyLocalBounds | kDirtyRect);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (color.r != m_Color.r || color.g != m_Color.g || color.b != m_Color.b || color.a != m_Color.a)
        m_Color = color;
    MarkDirty(kDirtyGeometryMoved | kDirtyColor);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    const int materialID = material != nullptr ? material->GetInstanceID() : 0;
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    bool changed = false;
    // The stencil materials are copies of the old material, so they go with it, and a mask gets
    // new ones at once. The comparison is by instance ID: setting the same material again after
    // editing its properties does not renew the copies.
    if (materialID != m_MaterialID)
    {
        m_MaterialID = materialID;
        DestroyStencilMaterials();
        if (m_IsMask)
            CreateStencilMaterials();
        changed = true;
    }
    if (textureID != m_TextureID)
    {
        m_TextureID = textureID;
        changed = true;
    }
    if (changed)
        MarkDirty(kDirtyGeometryMoved | kDirtyMaterial);
}

void CanvasRenderer::SetIsMask(bool isMask)
{
    if (isMask == m_IsMask)
        return;
    m_IsMask = isMask;
    if (isMask)
        CreateStencilMaterials();
    else
        DestroyStencilMaterials();
    // A mask needs a second record to close its scope, so the element list has to be rebuilt. The
    // sibling-order bit sets hierarchyDirty on the list holding the main record.
    TransformChanged(kSiblingOrderChanged);
    MarkDirty(kDirtyGeometryMoved | kDirtyMaterial);
}

// The canvas, the slots and the mask switch stay: a cleared mask is still a mask, but has no
// stencil materials until SetMaterial gives it a material.
void CanvasRenderer::Clear()
{
    FreeVertices();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_MaterialID != 0)
    {
        m_MaterialID = 0;
        DestroyStencilMaterials();
    }
    m_TextureID = 0;
    // 0x66D is rect 0x001, local bounds 0x004, material 0x008, vertices 0x020, colour 0x040, even
    // inactive 0x200 and geometry moved 0x400. The 0x200 bit lets Synchronise run for an inactive
    // object too, so its records let go of the freed vertex buffer.
    MarkDirty(0x66D);
}

void CanvasRenderer::CreateStencilMaterials()
{
    DestroyStencilMaterials();
    Material* source = PPtr<Material>::Resolve(m_MaterialID);
    if (source == nullptr)
        return;
    // Not kept in statics: the interned names are made afresh when the shader system restarts.
    const FastPropertyName kStencil("_Stencil"), kStencilOp("_StencilOp"),
        kStencilReadMask("_StencilReadMask"), kStencilWriteMask("_StencilWriteMask"), kColorMask("_ColorMask");
    const bool hasStencil = source->HasProperty(kStencil);
    const int s = hasStencil ? static_cast<int>(source->GetFloat(kStencil)) : 0;
    // For s = 1, both = 1 | 2 = 3 and next = 2: the mask reads under the enclosing bit 1 and
    // writes its own bit 2. For s = 3 they are 7 and 4, for s = 0 both are 1. next is a single
    // unused bit only while s is of the form 0, 1, 3, 7.
    const float both = static_cast<float>(s | (s + 1));
    const float next = static_cast<float>(s + 1);

    if (Material* mask = Material::CreateMaterialCopy(*source, 13))
    {
        SetIfPresent(*mask, kStencilOp, 2.0f);
        if (hasStencil)
        {
            SetIfPresent(*mask, kStencilReadMask, static_cast<float>(s));
            SetIfPresent(*mask, kStencilWriteMask, next);
            mask->SetFloat(kStencil, both);
        }
        m_MaskMaterialID = mask->GetInstanceID();
    }
    // The closing copy reads under both instead of s: with s = 1 its read mask is 3 where the
    // mask's is 1, so the mask's own bit is compared as well.
    if (Material* end = Material::CreateMaterialCopy(*source, 13))
    {
        end->SetFloat(kStencilOp, 1.0f);
        end->SetFloat(kColorMask, 0.0f);
        if (hasStencil)
        {
            SetIfPresent(*end, kStencilReadMask, both);
            SetIfPresent(*end, kStencilWriteMask, next);
            end->SetFloat(kStencil, both);
        }
        m_EndOfMaskMaterialID = end->GetInstanceID();
    }
}

void CanvasRenderer::DestroyStencilMaterials()
{
    for (int32_t* id : {&m_MaskMaterialID, &m_EndOfMaskMaterialID})
    {
        if (Material* material = PPtr<Material>::Resolve(*id))
            DestroySingleObject(material);
        *id = 0;
    }
}

// Overwrites the stored ID, so a renderer changing canvas has to leave the old canvas's dirty set
// first, as TransformChanged does.
Canvas* CanvasRenderer::ResolveCanvas()
{
    Canvas* canvas = FindCanvasInParents(TransformOfComponent(*this));
    m_CanvasID = canvas != nullptr ? canvas->GetInstanceID() : 0;
    return canvas;
}

void CanvasRenderer::MarkCanvasHierarchyDirty()
{
    // After a move between canvases the main record still lies in the old list, so both are
    // marked: the old one to drop the record, the new one to take it in.
    if (Canvas* canvas = GetCanvas())
    {
        canvas->GetElementList().hierarchyDirty = true;
        if (m_MainSlot.list != nullptr && m_MainSlot.list != &canvas->GetElementList())
            m_MainSlot.list->hierarchyDirty = true;
        // A parent canvas rebuilds too while its own list is empty (it may only hold this canvas).
        for (Canvas* parent = canvas->GetParentCanvas(); parent != nullptr; parent = parent->GetParentCanvas())
        {
            parent->GetElementList().hierarchyDirty = true;
            if (!parent->GetElementList().elements.empty())
                break;
        }
    }
    else if (m_MainSlot.list != nullptr)
        m_MainSlot.list->hierarchyDirty = true;
}

void CanvasRenderer::TransformChanged(int mask)
{
    // When the canvas itself moved, the renderer keeps its place relative to it. Leaving out
    // kDirtyGeometryMoved then refreshes matrix and rectangle without marking the batches. The
    // flag lasts for one call, and a pixel-perfect canvas takes the full path below.
    if (m_CanvasMoved)
    {
        m_CanvasMoved = false;
        Canvas* canvas = GetCanvas();
        if ((mask & kChangedByAncestor) != 0 && (canvas == nullptr || !canvas->GetEffectivePixelPerfect()))
        {
            MarkDirty(kDirtyMatrix | kDirtyRect);
            return;
        }
    }
    if ((mask & kParentChanged) != 0)
    {
        // Has to come before ResolveCanvas, while GetCanvas still gives the old canvas.
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveDirty(GetCanvas(), this);
        ResolveCanvas();
        MarkCanvasHierarchyDirty();
    }
    if ((mask & kSiblingOrderChanged) != 0 && m_MainSlot.list != nullptr)
        m_MainSlot.list->hierarchyDirty = true;
    Canvas* canvas = GetCanvas();
    // Pixel snapping depends on where the rectangle lies (see
    // RectTransformUtility::PixelAdjustRect), so here a mere move is announced as a change of
    // dimensions.
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0 && canvas != nullptr &&
        canvas->GetEffectiveRenderMode() != kRenderModeWorld && canvas->GetEffectivePixelPerfect())
    {
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessage(kRectTransformDimensionsChange, data);
        }
    }
    // A list awaiting its rebuild needs no marks, as RegisterCanvasRenderer sets them when it
    // registers the renderer again.
    if (m_MainSlot.list == nullptr || !m_MainSlot.list->hierarchyDirty)
        MarkDirty(kDirtyGeometryMoved | kDirtyMatrix | kDirtyRect);
}

void CanvasRenderer::Synchronise()
{
    if (m_DirtyFlags == 0 || (!m_MainSlot.IsAttached() && !m_EndOfMaskSlot.IsAttached()))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // The flags are not cleared on this way out, so changes made while inactive remain pending for
    // a later run.
    if ((gameObject == nullptr || !gameObject->IsActiveInHierarchy()) && (m_DirtyFlags & kDirtyEvenInactive) == 0)
        return;

    const uint16_t flags = m_DirtyFlags;
    // Decides whether the matrix and rectangle steps mark the batches. With flags 0x003, left by a
    // move of the canvas itself, both values are refreshed and batchesDirty is not touched.
    const bool moved = (flags & kDirtyGeometryMoved) != 0;
    CanvasElement* elements[2] = {ElementOf(m_MainSlot), ElementOf(m_EndOfMaskSlot)};
    CanvasElementList* lists[2] = {m_MainSlot.list, m_EndOfMaskSlot.list};
    auto forEach = [&](auto&& step, bool setsBatchesDirty) {
        for (int i = 0; i < 2; ++i)
        {
            if (elements[i] == nullptr)
                continue;
            step(*elements[i], i);
            if (setsBatchesDirty)
                lists[i]->batchesDirty = true;
        }
    };

    // The closing record takes the main record's index, so the two share one key; its key is -1
    // when the main record is not attached.
    if (flags & kDirtyOrder)
        forEach([&](CanvasElement& e, int i) { e.orderKey = i == 0 ? m_MainSlot.elementIndex : (m_MainSlot.IsAttached() ? m_MainSlot.elementIndex : -1); }, true);
    // The order of the steps matters: the rectangle reads the matrix and the bounds, and the
    // material reads the mask kind, so those are refreshed first.
    if (flags & kDirtyMatrix)
    {
        Transform* transform = TransformOfComponent(*this);
        Matrix4x4f localToWorld;
        localToWorld.SetIdentity();
        if (transform != nullptr)
            localToWorld = transform->GetLocalToWorldMatrix();
        forEach([&](CanvasElement& e, int i) { MultiplyMatrices4x4(lists[i]->worldToLocal, localToWorld, e.matrix); }, moved);
    }
    if (flags & kDirtyVertices)
        forEach([&](CanvasElement& e, int) {
            e.vertices = m_Vertices;
            e.vertexCount = m_VertexCount;
        }, true);
    if (flags & kDirtyLocalBounds)
        forEach([&](CanvasElement& e, int) {
            const float inf = std::numeric_limits<float>::infinity();
            e.boundsMin = Vector3f(inf, inf, inf);
            e.boundsMax = Vector3f(-inf, -inf, -inf);
            for (int v = 0; v < m_VertexCount; ++v)
            {
                const Vector3f& p = m_Vertices[v].position;
                e.boundsMin = Vector3f(std::min(e.boundsMin.x, p.x), std::min(e.boundsMin.y, p.y), std::min(e.boundsMin.z, p.z));
                e.boundsMax = Vector3f(std::max(e.boundsMax.x, p.x), std::max(e.boundsMax.y, p.y), std::max(e.boundsMax.z, p.z));
            }
        }, true);
    if (flags & kDirtyRect)
        forEach([&](CanvasElement& e, int) { ComputeElementRect(e); }, moved);
    if (flags & kDirtyMaskKind)
        forEach([&](CanvasElement& e, int i) { e.maskKind = i == 1 ? kMaskKindEndOfMask : (m_IsMask ? kMaskKindMask : kMaskKindNone); }, true);
    if (flags & kDirtyColor)
        forEach([&](CanvasElement& e, int) { e.color = m_Color; }, true);
    if (flags & kDirtyAlpha)
    {
        Canvas* canvas = GetCanvas();
        Transform* stop = canvas != nullptr ? TransformOfComponent(*canvas) : nullptr;
        const float alpha = GetGroupAlpha(TransformOfComponent(*this), stop, 1.0f);
        forEach([&](CanvasElement& e, int) { e.alpha = alpha; }, true);
    }
    if (flags & kDirtyMaterial)
        forEach([&](CanvasElement& e, int) {
            e.materialID = e.maskKind == kMaskKindEndOfMask ? m_EndOfMaskMaterialID
                           : e.maskKind == kMaskKindMask   ? m_MaskMaterialID
                                                           : m_MaterialID;
            e.textureID = m_TextureID;
        }, true);
    m_DirtyFlags = 0;
}

// The canvas is resolved afresh, so a renderer that belongs to a nested canvas adds no record
// here, and the caller learns its canvas from the return value. The marks make the next
// Synchronise fill the new record.
Canvas* RegisterCanvasRenderer(Canvas& rebuilding, CanvasRenderer& renderer, int kind)
{
    Canvas* canvas = renderer.ResolveCanvas();
    if (canvas == &rebuilding)
    {
        rebuilding.GetElementList().AddElement(kind == kMaskKindEndOfMask ? renderer.GetEndOfMaskSlot() : renderer.GetMainSlot());
        renderer.MarkDirty(kDirtyAllButEvenInactive);
    }
    return canvas;
}

void CanvasRenderer::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && !m_MainSlot.IsAttached() && (awakeMode & 1) == 0)
    {
        ResolveCanvas();
        MarkCanvasHierarchyDirty();
    }
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->hierarchyDirty = true;
}

void CanvasRenderer::WillDestroyComponent()
{
    ReleaseFromCanvas();
}

// Detaching comes before FreeVertices, so that no record is left with a pointer to freed memory.
// The mask switch, the canvas ID and the dirty flags keep their values.
void CanvasRenderer::ReleaseFromCanvas()
{
    CanvasElementList* mainList = m_MainSlot.list;
    DetachCanvasSlot(m_MainSlot, mainList);
    CanvasElementList* endList = m_EndOfMaskSlot.list;
    DetachCanvasSlot(m_EndOfMaskSlot, endList);
    FreeVertices();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_MaterialID = 0;
    m_TextureID = 0;
    DestroyStencilMaterials();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetRenderer(this);
}

void CanvasRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CanvasRenderer::RegisterClass, &CanvasRenderer::InitializeClass, nullptr, nullptr);
}

void CanvasRenderer::RegisterClass()
{
    RegisterClassAfterBase<CanvasRenderer, Component>(&ProduceObjectOfClass<CanvasRenderer>, false);
}

void CanvasRenderer::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &OnRendererTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kCanvasGroupChanged, &OnRendererGroupChanged, kMessageParameterNone);
}

IMPLEMENT_OBJECT_TRANSFER(CanvasRenderer)

template<class TransferFunction>
void CanvasRenderer::TransferFields(TransferFunction& transfer)
{
    // None of the renderer's own fields is transferred: a loaded renderer is white, without
    // vertices or material, until the setters run.
    Component::TransferFields(transfer);
}
}  // namespace UI
