#pragma once

// Effects that edit the vertex list of the graphic on their own game object after it was filled: a
// shadow (one offset, recoloured copy beneath the mesh), an outline (four diagonal copies) and the
// position written into the second texture coordinate. They act in component order, each on what the
// previous one produced.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/UI/Graphics/UiGraphic.h"

namespace VornaEngine::UI
{
class VertexEffectBase : public UiBehaviourBase, public IVertexListModifier
{
    DORVAN_CLASS(VertexEffectBase)
public:
    UiGraphic* m_GraphicCache;

    UiGraphic* ownGraphic();
    void OnEnable() override;
    void OnDisable() override;

protected:
    void DirtyGraphic();
};

class Shadow : public VertexEffectBase
{
    DORVAN_CLASS(Shadow)
public:
    static constexpr float kMaxOffset = 600.0f;

    Color m_ShadowColor;
    Vector2 m_ShadowOffset;
    bool m_ScaleByGraphicAlpha;

    void Ctor();

    Color shadowColor() const { return m_ShadowColor; }
    void SetShadowColor(Color value);
    Vector2 shadowOffset() const { return m_ShadowOffset; }
    void SetShadowOffset(Vector2 value);
    bool scaleByGraphicAlpha() const { return StoredBool(m_ScaleByGraphicAlpha); }
    void SetScaleByGraphicAlpha(bool value);

    // Appends every vertex of [start, end) and puts in its place a copy moved by (dx, dy) in colour c.
    void AddShadow(VertexList* vertices, Color32 c, int32_t start, int32_t end, float dx, float dy);
    void ModifyVertices(VertexList* vertices) override;
};

class Outline : public Shadow
{
    DORVAN_CLASS(Outline)
public:
    void ModifyVertices(VertexList* vertices) override;
};

class PositionAsUV1 : public VertexEffectBase
{
    DORVAN_CLASS(PositionAsUV1)
public:
    void ModifyVertices(VertexList* vertices) override;
};
}  // namespace VornaEngine::UI
