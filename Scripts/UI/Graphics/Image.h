#pragma once

// A sprite drawn into a UI rectangle: stretched once, nine-sliced, tiled, or partly shown by a linear or
// radial fill; with its layout sizes from the sprite and a hit test by the sprite's alpha.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"
#include "Scripts/UI/Layout/LayoutCore.h"

namespace VornaEngine
{
class Sprite;
}

namespace VornaEngine::UI
{
enum class ImageType : int32_t
{
    Simple = 0,
    Sliced = 1,
    Tiled = 2,
    Filled = 3,
};

enum class FillMethod : int32_t
{
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ImageType)
DORVAN_DECLARE_ENUM(VornaEngine::UI::FillMethod)

namespace VornaEngine::UI
{
class Image : public MaskableUiGraphic, public ILayoutSizeSource, public RaycastLocationFilter
{
    DORVAN_CLASS(Image)
public:
    // At most this many tiles per axis in a tiled fill.
    static constexpr int32_t kMaxTilesPerAxis = 100;

    Sprite* m_Sprite;
    Sprite* m_OverrideSprite;
    ImageType m_Type;
    bool m_PreserveAspect;
    bool m_FillCenter;
    FillMethod m_FillMethod;
    float m_FillAmount;
    bool m_FillClockwise;
    int32_t m_FillOrigin;
    float m_EventAlphaThreshold;

    void Ctor();

    Sprite* sprite() const { return m_Sprite; }
    void SetSprite(Sprite* value);
    Sprite* activeSprite();
    void SetSubstituteSprite(Sprite* value);
    ImageType imageType() const { return m_Type; }
    void SetImageType(ImageType value);
    void SetKeepAspect(bool value);
    void SetDrawCentre(bool value);
    FillMethod fillMethod() const { return m_FillMethod; }
    void SetFillMethod(FillMethod value);
    float fillFraction() const { return m_FillAmount; }
    void SetFillFraction(float value);
    void SetClockwiseFill(bool value);
    int32_t fillStart() const { return m_FillOrigin; }
    void SetFillStart(int32_t value);
    float alphaHitThreshold() const { return m_EventAlphaThreshold; }
    void SetAlphaHitThreshold(float value) { m_EventAlphaThreshold = value; }

    Texture* get_mainTexture() override;
    bool HasBorder();
    float PixelsPerUnit();
    void SizeToContent() override;
    void FillVertices(VertexList* vertices) override;
    void OnBeforeSerialize() {}
    // Stored fill origins and amounts out of range are brought back into it.
    void OnAfterDeserialize();

    void ComputeHorizontalSizes() override {}
    void ComputeVerticalSizes() override {}
    float WidthMin() override { return 0.0f; }
    float WidthPreferred() override;
    float WidthFlexible() override { return -1.0f; }
    float HeightMin() override { return 0.0f; }
    float HeightPreferred() override;
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 0; }

    bool AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera) override;

    // Scales both borders of an axis down when the rect is smaller than their sum.
    static Vector4 FitBorders(Vector4 border, Rect rect);
    static bool CutRadial(Vector2* positions, Vector2* uvs, float fill, bool invert, int32_t corner);

private:
    Vector4 DrawingBounds(bool preserveAspect);
    void AppendQuad(VertexList* vertices, Vector2 posMin, Vector2 posMax, Vector2 uvMin, Vector2 uvMax);
    void AppendFourVertices(VertexList* vertices, const Vector2* positions, const Vector2* uvs);
    void FillSimple(VertexList* vertices, bool preserveAspect);
    void FillSliced(VertexList* vertices);
    void FillTiled(VertexList* vertices);
    void FillPartial(VertexList* vertices, bool preserveAspect);
    Vector2 MapToSpriteSpace(Vector2 local, Rect rect);
    void MarkVerticesDirtyIf(bool changed);
};
}  // namespace VornaEngine::UI
