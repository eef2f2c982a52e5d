#pragma once

// The base of every widget that draws a textured rectangle cut from a texture: turns the drawn
// rectangle, an outer and an inner texture rectangle and the widget colour into quads, drawn simple,
// nine-sliced, tiled, filled (bars and radial wipes) or sliced with a choice per side. The derived
// widgets only say where the texture and the two rectangles come from. Main thread only: the fills
// share class-wide scratch corners.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/KitShaders.h"

namespace Kiru
{
class UISpriteBase : public UIElement
{
    DORVAN_CLASS(UISpriteBase)
public:
    using Rect = VornaEngine::Rect;

    enum class Type : int32_t
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
        Filled = 3,
        Advanced = 4,
    };
    enum class FillDirection : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4,
    };
    enum class Flip : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Both = 3,
    };
    enum class AdvancedType : int32_t
    {
        Invisible = 0,
        Sliced = 1,
        Tiled = 2,
    };

    Type m_Type;
    FillDirection m_FillDirection;
    float m_FillAmount;
    bool m_Invert;
    Flip m_Flip;
    Rect m_InnerUV;
    Rect m_OuterUV;
    AdvancedType centerType;
    AdvancedType leftType;
    AdvancedType rightType;
    AdvancedType bottomType;
    AdvancedType topType;

    void Ctor();

    virtual Type GetSpriteType() { return m_Type; }
    virtual void SetSpriteType(Type value);
    virtual bool GetPremultipliedAlpha() { return false; }
    virtual float GetPixelSize() { return 1.0f; }
    Flip GetFlip() { return m_Flip; }
    void SetFlip(Flip value);
    FillDirection GetFillDirection() { return m_FillDirection; }
    void SetFillDirection(FillDirection value);
    float GetFillAmount() { return m_FillAmount; }
    void SetFillAmount(float value);
    bool GetInvert() { return m_Invert; }
    void SetInvert(bool value);
    int32_t GetMinWidth() override;
    int32_t GetMinHeight() override;
    bool GetHasBorder();
    Vector4 GetDrawingUVs();
    Color32 GetDrawingColor();

    // The kit's widget shader, and the word in a shader's name that says it expects premultiplied colours.
    static constexpr const char* kDefaultShaderName = kKitDefaultShaderName;
    static constexpr const char* kPremultipliedMarker = kKitPremultipliedMarker;
    static bool IsPremultipliedShader(VornaEngine::Shader* shader);

protected:
    // The working corners of the current quad, or the grid lines of a sliced fill; shared by every fill.
    static Vector2 tempPositions[4];
    static Vector2 tempUVs[4];

    // Stores both rectangles (texture coordinates) and appends the geometry of the current type.
    void Fill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, Rect outer, Rect inner);

private:
    static void AddTempQuad(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, Color32 c);
    static void SetTempQuad(float x0, float x1, float y0, float y1, float uL, float uR, float vB, float vT);
    static bool RadialCut(float fill, bool invert, int corner);
    bool IsSlicedOrAdvanced();
    void SimpleFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols);
    void SlicedFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols);
    void TiledFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols);
    void FilledFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols);
    void AdvancedFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols);
    void BuildGrid(Vector4 border);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UISpriteBase::Type)
DORVAN_DECLARE_ENUM(Kiru::UISpriteBase::FillDirection)
DORVAN_DECLARE_ENUM(Kiru::UISpriteBase::Flip)
DORVAN_DECLARE_ENUM(Kiru::UISpriteBase::AdvancedType)
