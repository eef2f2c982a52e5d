#pragma once

// How an immediate-mode control looks: a background and text colour per interaction state, borders,
// margins, padding, overflow, font, alignment, wrapping, clipping, image placement and fixed sizes.
// This header holds the records and the pure rules of drawing (which state shows, where image and text
// go); the drawing itself needs the GUI state of the current event.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cmath>
#include <cstdint>
#include <string>

class Font;
class Texture2D;
class TextMeshGenerator;

// What a control shows: text, tooltip and an image (instance ID of a texture, 0 for none).
struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int image = 0;
};

struct GUIStyleState
{
    PPtr<Texture2D> m_Background;
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    bool HasBackground() const;

    static const char* GetTypeString() { return "GUIStyleState"; }
    // "m_Background", "m_TextColor" (GUIStyleTransfer.cpp).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    // Sums wrap as the managed int sums do (offsets come from stored skins and scripts).
    int32_t GetHorizontal() const { return int32_t(uint32_t(left) + uint32_t(right)); }
    int32_t GetVertical() const { return int32_t(uint32_t(top) + uint32_t(bottom)); }
    // The rectangle shrunk by the offsets (x + left, y + top, width - left - right, ...).
    Rectf Remove(const Rectf& r) const
    {
        return Rectf(r.x + float(left), r.y + float(top), r.width - float(left) - float(right),
                     r.height - float(top) - float(bottom));
    }
    // The rectangle grown by the offsets.
    Rectf Add(const Rectf& r) const
    {
        return Rectf(r.x - float(left), r.y - float(top), r.width + float(left) + float(right),
                     r.height + float(top) + float(bottom));
    }

    static const char* GetTypeString() { return "RectOffset"; }
    // "m_Left", "m_Right", "m_Top", "m_Bottom" (GUIStyleTransfer.cpp).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Image and text rectangles of a control's content and the size they take together.
struct GUIContentPlacement
{
    Rectf image;
    Rectf text;
    Vector2f total{0.0f, 0.0f};
};

enum GUIImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

class GUIStyle
{
public:
    GUIStyle() = default;
    // Copies every field, the name included.
    void Assign(const GUIStyle& other) { *this = other; }

    // The state that shows: the candidate of hover, focus and activity among the normal set or the on
    // set, falling back to the normal states when the candidate has no background.
    const GUIStyleState& ChooseState(bool hover, bool active, bool on, bool focused, bool enabled) const;
    // Where an image of imageSize and a text of textSize go inside the content rectangle c (the control's
    // rectangle without padding); a zero width leaves that rectangle empty.
    GUIContentPlacement PlaceContent(const Rectf& c, Vector2f imageSize, Vector2f textSize) const;
    // The width text may wrap at in the content rectangle c: 0 without word wrap; with it, c's width less
    // the scaled image of image-left content.
    float GetWrapWidth(const Rectf& c, Vector2f imageSize, bool hasImage) const;

    // m_Font, else the default font, else the built-in "Arial.ttf" (looked up once); null, after a
    // message, when there is none.
    Font* GetFont() const;
    // The font's line height at m_FontSize; 0 without a font.
    float GetLineHeight() const;
    // The process-wide default font; null selects the built-in "Arial.ttf".
    static void SetDefaultFont(Font* font);

    // Drawing with the GUI state of the current event (GUIStyleDrawing.cpp). Draw works out hover,
    // active and focus for the control from the mouse and the hot and keyboard controls, draws, and
    // hands the tooltip on.
    void Draw(const Rectf& r, const GUIContent& content, int controlID, bool on) const;
    // Background and content in the given states; nothing when the rectangle lies above or below the
    // visible clip.
    void DrawWithStates(const Rectf& r, const GUIContent& content, bool hover, bool active, bool on,
                        bool focused) const;
    static const char* GetTypeString() { return "GUIStyle"; }
    // The stored record (GUIStyleTransfer.cpp): name, the eight states, the four offsets, font, sizes
    // and flags; 312 bytes with an empty name.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Measuring for layout; the colour of the text-mesh key is GUI colour x content colour x m_Normal's
    // text colour, alpha halved while disabled.
    Vector2f CalcSize(const GUIContent& content) const;
    float CalcHeight(const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIContent& content, float& minimum, float& maximum) const;
    // Where the cursor before character index is drawn for the content in r; (0, 0) without text.
    Vector2f GetCursorPixelPosition(const Rectf& r, const GUIContent& content, int index) const;
    // The cached text mesh for the content laid out in r; null for image-only content or without a font.
    TextMeshGenerator* GetGenerator(const Rectf& r, const GUIContent& content, ColorRGBA32 color) const;

    std::string m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    PPtr<Font> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = kImageLeft;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    Vector2f m_ClipOffset{0.0f, 0.0f};  // not stored
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};

// Forgets the GUI's process-wide resources (clip texture and materials, text material, default and
// built-in fonts), so that a later use makes or looks them up again; the objects are left to the object
// system. For a new object world (tests).
void ForgetGUIStyleResources();
// The default and built-in fonts of the styles only.
void ForgetGUIStyleFonts();

// floor(v + 0.5), the rounding of style drawing.
inline float GUIRound(float value)
{
    return std::floor(value + 0.5f);
}
