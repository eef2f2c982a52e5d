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

    Sprite* sprite;
    Sprite* substituteSprite;
    ImageType imageType;
    bool keepAspect;
    bool drawCentre;
    FillMethod fillMethod;
    float fillFraction;
    bool clockwiseFill;
    int32_t fillStart;
    float alphaHitThreshold;

    void Ctor();

    Sprite* get_sprite() const { return sprite; }
    void set_sprite(Sprite* value);
    Sprite* get_substituteSprite();
    void set_substituteSprite(Sprite* value);
    ImageType get_imageType() const { return imageType; }
    void set_imageType(ImageType value);
    void set_keepAspect(bool value);
    void set_drawCentre(bool value);
    FillMethod get_fillMethod() const { return fillMethod; }
    void set_fillMethod(FillMethod value);
    float get_fillFraction() const { return fillFraction; }
    void set_fillFraction(float value);
    void set_clockwiseFill(bool value);
    int32_t get_fillStart() const { return fillStart; }
    void set_fillStart(int32_t value);
    float get_alphaHitThreshold() const { return alphaHitThreshold; }
    void set_alphaHitThreshold(float value) { alphaHitThreshold = value; }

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
