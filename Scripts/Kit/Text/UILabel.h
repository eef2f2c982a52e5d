#pragma once

// The kit's text widget. It holds a text (markup included), a font (a kit UIFont or an engine dynamic
// Font), size, style, alignment, spacing, effects and an overflow rule, and lays the text out into
// `wrappedText` lazily: setters flag a reflow, and the next query or fill lays the text out for the
// widget's current size. Every use of the shared text engine (KiruText) first copies the label's
// settings into it and clears its font references after. Also answers where characters, words and
// links lie, and builds the caret and selection geometry of input fields. Main thread only.

#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Text/UIFont.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"

namespace Kiru
{
class UILabel : public UIElement
{
    DORVAN_CLASS(UILabel)
public:
    using Font = VornaEngine::Font;
    using FontStyle = VornaEngine::FontStyle;
    using Material = VornaEngine::Material;

    enum class CrispMode : int32_t
    {
        Never = 0,
        DesktopOnly = 1,
        Always = 2,
    };
    enum class Effect : int32_t
    {
        None = 0,
        Shadow = 1,
        Outline = 2,
    };
    enum class Overflow : int32_t
    {
        ShrinkContent = 0,
        TrimContent = 1,
        ResizeToFit = 2,
        ResizeHeightOnly = 3,
    };
    enum class SymbolMode : int32_t
    {
        None = 0,
        Normal = 1,
        Colored = 2,
    };
    using Alignment = KiruText::Alignment;

    static constexpr int32_t kKeyUp = 273;
    static constexpr int32_t kKeyDown = 274;
    static constexpr int32_t kKeyHome = 278;
    static constexpr int32_t kKeyEnd = 279;

    // Stored settings.
    CrispMode m_CrispMode;
    Font* m_DynamicFont;
    UIFont* m_BitmapFont;
    dorvan::String* m_Text;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    Alignment m_Alignment;
    bool m_EncodingEnabled;
    int32_t m_MaxLines;
    Effect m_Effect;
    Color m_EffectColor;
    SymbolMode m_SymbolMode;
    Vector2 m_EffectOffset;
    Overflow m_OverflowMethod;
    Material* m_Material;
    bool m_GradientEnabled;
    Color m_GradientTop;
    Color m_GradientBottom;
    int32_t m_SpacingX;
    int32_t m_SpacingY;
    bool m_StoredShrink;
    int32_t m_StoredMaxWidth;
    int32_t m_StoredMaxHeight;
    float m_StoredLineWidth;
    bool m_StoredMultiLine;

    // Run-time state.
    Font* m_TrackedFont;
    float m_PixelDensity;
    bool m_NeedsReflow;
    dorvan::String* m_WrappedText;
    bool m_Premultiplied;
    Vector2 m_MeasuredSize;
    float m_Scale;
    int32_t m_AppliedFontSize;
    int32_t m_LastWidth;
    int32_t m_LastHeight;

    static BufferList<UILabel*>* s_ActiveLabels;
    static dorvan::Dictionary<Font*, int32_t>* s_FontUsers;
    static BufferList<Vector3>* s_TempVerts;
    static BufferList<int32_t>* s_TempIndices;

    void Ctor();

    // Settings.
    dorvan::String* get_text() { return m_Text; }
    void set_text(dorvan::String* value);
    int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(int32_t value);
    FontStyle get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(FontStyle value);
    Alignment get_alignment() { return m_Alignment; }
    void set_alignment(Alignment value);
    bool get_encodingEnabled() { return m_EncodingEnabled; }
    void set_encodingEnabled(bool value);
    SymbolMode get_symbolMode() { return m_SymbolMode; }
    void set_symbolMode(SymbolMode value);
    Overflow get_overflowMethod() { return m_OverflowMethod; }
    void set_overflowMethod(Overflow value);
    Effect get_effect() { return m_Effect; }
    void set_effect(Effect value);
    Vector2 get_effectOffset() { return m_EffectOffset; }
    void set_effectOffset(Vector2 value);
    Color get_effectColor() { return m_EffectColor; }
    void set_effectColor(Color value);
    int32_t get_maxLines() { return m_MaxLines; }
    void set_maxLines(int32_t value);
    bool get_isMultiLine() { return m_MaxLines != 1; }
    void set_isMultiLine(bool value);
    bool get_gradientEnabled() { return m_GradientEnabled; }
    void set_gradientEnabled(bool value);
    void set_gradientTop(Color value);
    void set_gradientBottom(Color value);
    void set_spacingX(int32_t value);
    void set_spacingY(int32_t value);
    Material* GetMaterial() override;
    void SetMaterial(Material* value) override;
    UIFont* get_bitmapFont() { return m_BitmapFont; }
    void set_bitmapFont(UIFont* value);
    Font* get_dynamicFont();
    void set_dynamicFont(Font* value);
    VornaEngine::Object* get_anyFont();
    void set_anyFont(VornaEngine::Object* value);

    // Older names kept for older callers.
    [[deprecated("Use UILabel.bitmapFont instead")]] UIFont* get_font() { return get_bitmapFont(); }
    [[deprecated("Use UILabel.bitmapFont instead")]] void set_font(UIFont* value) { set_bitmapFont(value); }
    [[deprecated("Use 'width' instead")]] int32_t get_lineWidth() { return GetWidth(); }
    [[deprecated("Use 'width' instead")]] void set_lineWidth(int32_t value) { SetWidth(value); }
    [[deprecated("Use 'height' instead")]] int32_t get_lineHeight() { return GetHeight(); }
    [[deprecated("Use 'height' instead")]] void set_lineHeight(int32_t value) { SetHeight(value); }
    [[deprecated("Use 'overflowMethod == UILabel.Overflow.ShrinkContent' instead")]] bool get_shrinkToFit()
    {
        return m_OverflowMethod == Overflow::ShrinkContent;
    }
    // Only switches shrinking on; false leaves the overflow method as it is.
    [[deprecated("Use 'overflowMethod == UILabel.Overflow.ShrinkContent' instead")]] void set_shrinkToFit(bool value)
    {
        if (value)
            set_overflowMethod(Overflow::ShrinkContent);
    }

    // Derived values.
    bool GetHasDynamicFont();
    bool GetHasFont();
    int32_t GetBaseFontSize();
    bool GetKeepCrisp();
    dorvan::String* get_wrappedText();
    Vector2 get_measuredSize();
    Vector4 GetDrawingDimensions() override;
    dorvan::Array<Vector3>* GetLocalCorners() override;
    dorvan::Array<Vector3>* GetWorldCorners() override;
    Vector3 GetLocalCenter() override;
    dorvan::Array<Vector3>* GetSides(Transform* relativeTo) override;

    // Layout.
    void Reflow(bool legacy, bool full);
    void ApplyTextSettings();
    void SetTrackedFont(Font* font);
    static void OnFontAtlasRebuilt();
    void MakePixelPerfect() override;
    // The current popup list's value (its item's text in a localized list); nothing without a current list.
    void ShowPopupSelection();
    // Obsolete name of ShowPopupSelection.
    void SetCurrentSelection() { ShowPopupSelection(); }
    void FitToContent();
    void UpgradeFromScale() override;
    bool GetIsAnchoredHorizontally() override;
    bool GetIsAnchoredVertically() override;
    void OnAnchor() override;
    void MarkAsChanged() override;
    void OnInit() override;
    void OnStart() override;
    void OnDisable() override;

    // Geometry and queries.
    void OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols) override;
    Vector2 AlignToRect(BufferList<Vector3>* verts, int32_t first);
    void AddEffectCopy(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols, int32_t start,
                       int32_t end, float x, float y);
    void BuildCaretAndSelection(int32_t start, int32_t end, UIMeshGeometry* caret, UIMeshGeometry* highlight,
                                Color caretColor, Color highlightColor);
    int32_t GetCharacterAtPosition(Vector2 localPos, bool precise);
    // The world form takes x and y of the point in the label's own space.
    int32_t GetCharacterAtPosition(Vector3 worldPos, bool precise);
    [[deprecated("Use UILabel.GetCharacterAtPosition instead")]] int32_t GetCharacterIndex(Vector3 worldPos)
    {
        return GetCharacterAtPosition(worldPos, false);
    }
    [[deprecated("Use UILabel.GetCharacterAtPosition instead")]] int32_t GetCharacterIndex(Vector2 localPos)
    {
        return GetCharacterAtPosition(localPos, false);
    }
    int32_t GetCharacterIndexForKey(int32_t currentIndex, int32_t key);
    dorvan::String* GetWordAtIndex(int32_t index);
    dorvan::String* GetWordAt(Vector2 localPos);
    dorvan::String* GetWordAt(Vector3 worldPos);
    dorvan::String* GetLinkAtIndex(int32_t index);
    dorvan::String* GetLinkAt(Vector2 localPos);
    dorvan::String* GetLinkAt(Vector3 worldPos);
    int32_t CalculateOffsetToFit(dorvan::String* text);
    bool WrapToFit(dorvan::String* text, dorvan::String*& wrapped, int32_t height = 1000000);

    // Change-list callbacks of a progress bar: the running bar's value as "0.00", or as a whole percentage
    // followed by "%"; nothing when no bar is running its list.
    void ShowProgressValue();
    void ShowProgressPercent();

    static void EnsureLabelStatics();

private:
    void NeedsReflow();
    void ReflowIfFont();
    void ClearTextFonts();
    bool BitmapFontPremultiplied();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UILabel::CrispMode)
DORVAN_DECLARE_ENUM(Kiru::UILabel::Effect)
DORVAN_DECLARE_ENUM(Kiru::UILabel::Overflow)
DORVAN_DECLARE_ENUM(Kiru::UILabel::SymbolMode)
