#pragma once

// Textured screen rectangles, plain or nine-sliced (corners keep their size, edges stretch one way, the
// middle both ways), through the shared GUI texture material or a caller's material; and the GUITexture
// element of the GUI layer. Main thread only.

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Material;
class Shader;
class Texture;
namespace Prismel
{
class PropertySheet;
}

// The vertex of every GUI texture chunk: position (z 0), colour bytes, first uv; 24 bytes.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "the GUI texture chunk layout is 24 bytes a vertex");

// Channels position, colour and uv0 of the dynamic buffer.
constexpr uint32_t kGUITextureChannels = 13;

// The nine-slice indices of a 4 x 4 vertex grid and the indices of the borderless quad.
extern const uint16_t kGUINineSliceIndices[54];
extern const uint16_t kGUIQuadIndices[6];

// Makes the process-wide GUI texture material from the built-in "Internal-GUITexture.shader" once;
// nothing when it exists or the shader is missing.
void InitGUITextureMaterial();
Material* GetGUITextureMaterial();
Shader* GetGUITextureShader();
// Forgets the material and shader (the objects are left to the object system).
void CleanupGUITextureMaterial();

// Binds texture as "_MainTex" of the sheet; a padded non-power-of-two texture draws its unpadded part.
void BindGUIMainTexture(Prismel::PropertySheet& sheet, Texture* texture);

// Draws texture over the screen rectangle r (y grows downwards, r.y is the top edge), the source
// rectangle s of the texture in uv, borders in texels; material null for the GUI texture material.
void DrawGUITexture(const Rectf& r, Texture* texture, const Rectf& s, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material);
void DrawGUITextureFullRect(const Rectf& r, Texture* texture, int left, int right, int top, int bottom,
                            ColorRGBA32 color, Material* material);
void DrawGUITextureNoBorders(const Rectf& r, Texture* texture, ColorRGBA32 color, Material* material);

class GUITexture : public GUIElement
{
public:
    VORNA_ENGINE_CLASS(GUITexture)

    explicit GUITexture(MemoryLabel label);
    ~GUITexture() override;
    int GetClassID() const override { return kClassID; }

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    DECLARE_OBJECT_TRANSFER()

    static void AddToClassRegistry();
    static void RegisterClass();
    static void CleanupClass();

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void BuildPropertySheet();
    // Draws the nine-sliced texture over r (y grows upwards) with the element's own sheet.
    void DrawBordered(const Rectf& r);

    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom)
    {
        m_LeftBorder = left;
        m_RightBorder = right;
        m_TopBorder = top;
        m_BottomBorder = bottom;
    }
    Prismel::PropertySheet* GetPropertySheet() const { return m_Sheet; }

private:
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;

    Prismel::PropertySheet* m_Sheet = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedTextureQuality = 0;
};
