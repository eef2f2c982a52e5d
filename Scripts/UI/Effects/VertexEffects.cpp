/*
 * Edits a graphic's vertex list to add a shadow, an outline or position data in uv1. The base
 * class finds the graphic on its own object and marks its vertices dirty when the effect is
 * switched on or off, as the setters do for changed settings. The ModifyVertices overrides do the
 * editing and leave the list alone while inactive. Shadow and Outline share AddShadow, which works
 * on index ranges of the list.
 */
#include "Scripts/UI/Effects/VertexEffects.h"

#include "Scripts/Engine/Records/Attributes.h"

#include <algorithm>

namespace VornaEngine::UI
{
UiGraphic* VertexEffectBase::ownGraphic()
{
    // A cached graphic that is no longer alive is looked up again. The result can still be null,
    // which DirtyGraphic checks.
    if (!VornaEngine::Object::IsAlive(m_GraphicCache))
        m_GraphicCache = GetComponent<UiGraphic>();
    return m_GraphicCache;
}

void VertexEffectBase::DirtyGraphic()
{
    if (UiGraphic* graphic = ownGraphic(); VornaEngine::Object::IsAlive(graphic))
        graphic->MarkVerticesDirty();
}

void VertexEffectBase::OnEnable()
{
    UiBehaviourBase::OnEnable();
    DirtyGraphic();
}

void VertexEffectBase::OnDisable()
{
    DirtyGraphic();
    UiBehaviourBase::OnDisable();
}

void Shadow::Ctor()
{
    m_ShadowColor = Color(0.0f, 0.0f, 0.0f, 0.5f);
    m_ShadowOffset = Vector2(1.0f, -1.0f);
    m_ScaleByGraphicAlpha = true;
    ScriptBehaviour::Ctor();
}

void Shadow::SetShadowColor(Color value)
{
    m_ShadowColor = value;
    DirtyGraphic();
}

void Shadow::SetShadowOffset(Vector2 value)
{
    // Clamped before the comparison, so asking for 700 while 600 is stored counts as no change.
    value.x = std::clamp(value.x, -kMaxOffset, kMaxOffset);
    value.y = std::clamp(value.y, -kMaxOffset, kMaxOffset);
    const float dx = value.x - m_ShadowOffset.x, dy = value.y - m_ShadowOffset.y;
    // Compares squared lengths, so a change shorter than about 0.00001 units is dropped without a
    // rebuild.
    if (dx * dx + dy * dy < 9.9999994e-11f)
        return;
    m_ShadowOffset = value;
    DirtyGraphic();
}

void Shadow::SetScaleByGraphicAlpha(bool value)
{
    m_ScaleByGraphicAlpha = value;
    DirtyGraphic();
}

void Shadow::AddShadow(VertexList* vertices, Color32 c, int32_t start, int32_t end, float dx, float dy)
{
    const int32_t count = vertices->Count();
    // Double the count is enough, because a pass appends one vertex for each one in its range.
    if (vertices->Capacity() < count * 2)
    {
        // Grown once for the pass, so its appends do not reallocate.
        dorvan::Array<UIVertex>* items = dorvan::NewArrayOf<UIVertex>(static_cast<size_t>(count) * 2);
        std::copy(vertices->m_Items->Data(), vertices->m_Items->Data() + count, items->Data());
        vertices->m_Items = items;
    }
    const bool scaleByAlpha = scaleByGraphicAlpha();
    for (int32_t i = start; i < end; ++i)
    {
        // The untouched vertex goes to the end of the list and its old slot takes the shadow, so
        // the shadow comes earlier in drawing order.
        UIVertex v = (*vertices)[i];
        vertices->Add(v);
        const uint8_t ownAlpha = v.color.a;
        v.position.x += dx;
        v.position.y += dy;
        v.color.r = c.r;
        v.color.g = c.g;
        v.color.b = c.b;
        // Integer scaling by the vertex's own alpha: 128 * 128 / 255 gives 64, so a fading
        // graphic's shadow fades with it.
        v.color.a = scaleByAlpha ? static_cast<uint8_t>((static_cast<int32_t>(c.a) * static_cast<int32_t>(ownAlpha)) / 255) : c.a;
        (*vertices)[i] = v;
    }
}

void Shadow::ModifyVertices(VertexList* vertices)
{
    if (!IsActive())
        return;
    AddShadow(vertices, Color32(m_ShadowColor), 0, vertices->Count(), m_ShadowOffset.x, m_ShadowOffset.y);
}

void Outline::ModifyVertices(VertexList* vertices)
{
    if (!IsActive())
        return;
    const Color32 c(m_ShadowColor);
    const float dx = m_ShadowOffset.x, dy = m_ShadowOffset.y;
    // Each pass moves the originals into the n slots it appends, so the next range starts there.
    // With n = 4 the passes cover 0-4, 4-8, 8-12 and 12-16, and the list ends with 20 vertices,
    // the originals last.
    const int32_t n = vertices->Count();
    AddShadow(vertices, c, 0, n, dx, dy);
    AddShadow(vertices, c, n, 2 * n, dx, -dy);
    AddShadow(vertices, c, 2 * n, 3 * n, -dx, dy);
    AddShadow(vertices, c, 3 * n, 4 * n, -dx, -dy);
}

void PositionAsUV1::ModifyVertices(VertexList* vertices)
{
    if (!IsActive())
        return;
    // Vertices added or moved by effects that ran earlier are included, with their positions as
    // they stand now.
    for (int32_t i = 0; i < vertices->Count(); ++i)
    {
        UIVertex& v = (*vertices)[i];
        v.uv1 = Vector2(v.position.x, v.position.y);
    }
}

DORVAN_DEFINE_CLASS(VertexEffectBase, "VornaEngine.UI", "VertexEffectBase", kUIAssemblyName, UiBehaviourBase)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Implements<IVertexListModifier>();
    c.Field("m_GraphicCache", &VertexEffectBase::m_GraphicCache, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(Shadow, "VornaEngine.UI", "Shadow", kUIAssemblyName, VertexEffectBase)
{
    c.Field("m_ShadowColor", &Shadow::m_ShadowColor, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_ShadowOffset", &Shadow::m_ShadowOffset, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_ScaleByGraphicAlpha", &Shadow::m_ScaleByGraphicAlpha, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Constructor<&Shadow::Ctor>();
}

// No fields of its own: the outline uses the colour, offset and alpha setting inherited from
// Shadow.
DORVAN_DEFINE_CLASS(Outline, "VornaEngine.UI", "Outline", kUIAssemblyName, Shadow) {}

DORVAN_DEFINE_CLASS(PositionAsUV1, "VornaEngine.UI", "PositionAsUV1", kUIAssemblyName, VertexEffectBase) {}
}  // namespace VornaEngine::UI
