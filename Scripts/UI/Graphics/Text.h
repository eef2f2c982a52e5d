/*
 * Holds the state of a text element and the hooks through which it is rebuilt. Property setters
 * write into one embedded settings struct and mark vertices and layout dirty; the UiGraphic
 * rebuild then calls the overridden geometry, material and texture methods, while the layout side
 * asks for preferred sizes. A separate static registry groups texts by font, so one rebuilt font
 * texture can be traced to the texts that use it.
 */
#pragma once

// A UI graphic that draws a string through the engine's text generator, and the registry that
// regenerates the texts of a font when the engine rebuilds that font's glyph texture.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Text/TextGenerator.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"
#include "Scripts/UI/Layout/LayoutCore.h"

namespace VornaEngine::UI
{
// A plain value embedded in Text, so each text owns its settings and the setters change them in
// place. The font is only a pointer, so several texts can refer to the same one.
struct FontSettings
{
    DORVAN_CLASS(FontSettings)
public:
    Font* m_Font;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    bool m_AutoSize;
    int32_t m_AutoSizeMin;
    int32_t m_AutoSizeMax;
    int32_t m_Alignment;
    bool m_RichText;
    int32_t m_WrapHorizontal;
    int32_t m_WrapVertical;
    float m_LineHeightScale;

    static FontSettings Defaults();
    void OnBeforeSerialize() {}
    // Sizes are kept to 0..300.
    void OnAfterDeserialize();
};

// Joins the base rebuild through virtual calls: UiGraphic::Rebuild reaches RebuildGeometry when
// vertices are dirty, RebuildMaterial asks get_mainTexture for the texture, and get_material falls
// back to get_defaultMaterial when no live custom material is set.
class Text : public MaskableUiGraphic, public ILayoutSizeSource
{
    DORVAN_CLASS(Text)
public:
    FontSettings m_FontSettings;
    dorvan::String* m_Content;
    TextGenerator* m_DrawGenerator;
    TextGenerator* m_LayoutGenerator;
    bool m_DisableTextureWatch;

    void Ctor();

    Font* get_font() const { return m_FontSettings.m_Font; }
    void set_font(Font* value);
    dorvan::String* get_text() const { return m_Content; }
    void set_text(dorvan::String* value);
    int32_t get_fontSize() const { return m_FontSettings.m_FontSize; }
    FontStyle get_fontStyle() const { return m_FontSettings.m_FontStyle; }
    bool get_richText() const { return StoredBool(m_FontSettings.m_RichText); }
    bool get_autoSize() const { return StoredBool(m_FontSettings.m_AutoSize); }
    int32_t get_autoSizeMin() const { return m_FontSettings.m_AutoSizeMin; }
    int32_t get_autoSizeMax() const { return m_FontSettings.m_AutoSizeMax; }
    int32_t get_alignment() const { return m_FontSettings.m_Alignment; }
    int32_t get_wrapHorizontal() const { return m_FontSettings.m_WrapHorizontal; }
    int32_t get_wrapVertical() const { return m_FontSettings.m_WrapVertical; }
    float get_lineHeightScale() const { return m_FontSettings.m_LineHeightScale; }
    // This setter and those below it go through SetSetting, so assigning the current value queues
    // nothing.
    void set_fontSize(int32_t value) { SetSetting(m_FontSettings.m_FontSize, value); }
    void set_fontStyle(FontStyle value) { SetSetting(m_FontSettings.m_FontStyle, value); }
    void set_richText(bool value) { SetSetting(m_FontSettings.m_RichText, value); }
    void set_autoSize(bool value) { SetSetting(m_FontSettings.m_AutoSize, value); }
    void set_autoSizeMin(int32_t value) { SetSetting(m_FontSettings.m_AutoSizeMin, value); }
    void set_autoSizeMax(int32_t value) { SetSetting(m_FontSettings.m_AutoSizeMax, value); }
    void set_alignment(int32_t value) { SetSetting(m_FontSettings.m_Alignment, value); }
    void set_wrapHorizontal(int32_t value) { SetSetting(m_FontSettings.m_WrapHorizontal, value); }
    void set_wrapVertical(int32_t value) { SetSetting(m_FontSettings.m_WrapVertical, value); }
    void set_lineHeightScale(float value) { SetSetting(m_FontSettings.m_LineHeightScale, value); }

    TextGenerator* get_drawGenerator();
    TextGenerator* get_layoutGenerator();
    float get_pixelsPerUnit();
    TextLayoutSettings GenerationSettings(Vector2 extents);
    static Vector2 AnchorPivot(int32_t anchor);
    void OnFontTextureChanged();

    Material* get_defaultMaterial() override;
    Texture* get_mainTexture() override;
    void RebuildGeometry() override;
    void FillVertices(VertexList* vertices) override;
    void OnEnable() override;
    void OnDisable() override;

    // Both compute steps are empty because this class has no field for a measured size; apart from
    // the preferred sizes, the answers below are constants.
    void ComputeHorizontalSizes() override {}
    void ComputeVerticalSizes() override {}
    float WidthMin() override { return 0.0f; }
    float WidthPreferred() override;
    float WidthFlexible() override { return -1.0f; }
    float HeightMin() override { return 0.0f; }
    float HeightPreferred() override;
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 0; }

    static Material* s_DefaultTextMaterial;

private:
    // Both parameters share T, so the value must have exactly the field's type. Example: a font
    // size of 14 set to 14 returns at once; set to 20 it is stored and both marks run.
    template<typename T>
    void SetSetting(T& field, T value)
    {
        if (field == value)
            return;
        // Stored before the marks because UiGraphic's marks invoke their listeners at once, and a
        // listener reading the property must see the new value.
        field = value;
        MarkVerticesDirty();
        // Marking vertices does not queue layout, and a changed setting can change the preferred
        // size too.
        MarkLayoutDirty();
    }
};

// Has no instance fields: the state is one dictionary from font to its list of texts and one
// engine handler, shared by the whole program.
class FontTextureWatch : public dorvan::Object
{
    DORVAN_CLASS(FontTextureWatch)
public:
    static void Track(Text* text);
    static void Untrack(Text* text);
    static void OnTextureRebuilt(Font* font);
    // Texts listed under the font (0 when none), for checks.
    static int32_t TrackedCount(Font* font);
    // Drops every list and the engine handler, for an engine whose objects were all destroyed (test
    // scenes).
    static void ForgetAll();

    static dorvan::Dictionary<Font*, dorvan::List<Text*>*>* s_TextsByFont;

private:
    static dorvan::Dictionary<Font*, dorvan::List<Text*>*>* Texts();
    static Font::TextureRebuiltHandler* s_Handler;
};
}  // namespace VornaEngine::UI
