#pragma once

// The managed front of the engine's text layout. A generation is skipped when the same text is asked
// for with equal settings, and each result list is copied out of the engine at most once per
// generation, into a list the generator owns and reuses: the UI code asks for layout and preferred
// sizes many times a frame.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/Rendering/Drawables.h"

namespace VornaEngine
{
// A generated character: its cursor position and width (12 bytes).
struct UICharInfo
{
    DORVAN_CLASS(UICharInfo)
public:
    Vector2 cursorPos;
    float charWidth;
};

// A generated line: its first character and its height (8 bytes).
struct UILineInfo
{
    DORVAN_CLASS(UILineInfo)
public:
    int32_t startCharIdx;
    int32_t height;
};

// How one text is laid out; passed by value.
struct TextLayoutSettings
{
    DORVAN_CLASS(TextLayoutSettings)
public:
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    // Applied by the engine to size and extents; 0 or less counts as 1.
    float scale;
    FontStyle fontStyle;
    TextAnchor anchor;
    bool bestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool computeBounds;
    // 1: no height limit; 0: the extents' height limits the text.
    int32_t verticalWrap;
    // 1: no width limit; 0: the extents' width limits (and wraps) the text.
    int32_t horizontalWrap;
    Vector2 extents;
    Vector2 pivot;
    bool includeOutOfBounds;

    // The cache's equality: colours as 8-bit channels, scale, line spacing, extents and pivot
    // approximately, the font by engine-object equality, everything else exactly; includeOutOfBounds is
    // not compared.
    bool Equals(const TextLayoutSettings& other) const;
    static bool CompareColors(const Color& a, const Color& b);
    static bool CompareVector2(const Vector2& a, const Vector2& b);
};

class TextGenerator : public dorvan::Object
{
    DORVAN_CLASS(TextGenerator)
public:
    // The engine's generator; the engine reads it as this object's first field.
    void* m_NativeHandle;
    dorvan::String* m_PreviousText;
    // As the caller gave them, before the static-font sanitising.
    TextLayoutSettings m_PreviousSettings;
    bool m_HasPopulated;
    bool m_PreviousResult;
    dorvan::List<UIVertex>* m_VertexList;
    dorvan::List<UICharInfo>* m_CharacterList;
    dorvan::List<UILineInfo>* m_LineList;
    bool m_VerticesFetched;
    bool m_CharactersFetched;
    bool m_LinesFetched;

    // Room for 50 characters.
    void Ctor() { CtorWithCapacity(50); }
    // List capacities for `initialCapacity` characters: four vertices and one record a character (and
    // one more), twenty lines.
    void CtorWithCapacity(int32_t initialCapacity);
    void Dispose();
    void Finalize() { Dispose(); }

    // The next Populate regenerates even with the same text and settings.
    void Invalidate() { m_HasPopulated = false; }
    // The result of the last generation when the text and settings equal it; else a new generation.
    bool Populate(dorvan::String* text, TextLayoutSettings settings);
    // Without width or height limit.
    float GetPreferredWidth(dorvan::String* text, TextLayoutSettings settings);
    // Without height limit, wrapping at the settings' width as they ask.
    float GetPreferredHeight(dorvan::String* text, TextLayoutSettings settings);

    // The generator's own lists, filled on the first read after a generation; their contents change with
    // the next generation.
    dorvan::List<UIVertex>* get_vertices();
    dorvan::List<UICharInfo>* get_characters();
    dorvan::List<UILineInfo>* get_lines();
    // New arrays straight from the engine.
    dorvan::Array<UIVertex>* GetVerticesArray();
    dorvan::Array<UICharInfo>* GetCharactersArray();
    dorvan::Array<UILineInfo>* GetLinesArray();

    Rect get_rectExtents();
    int32_t get_vertexCount();
    int32_t get_characterCount();
    int32_t get_lineCount();
    int32_t get_fontSizeUsedForBestFit();
    // Characters that produced a quad (the last quad is the cursor's): never more than the text's length.
    int32_t get_visibleCharacterCount();

    // A copy the engine can lay out: a missing or non-dynamic font takes no size, style or best fit (a
    // warning for each that was asked for). The caller's record is not changed.
    static TextLayoutSettings SanitizeForStaticFont(TextLayoutSettings settings);
    static constexpr const char* kStaticFontSizeWarning =
        "Font size and style are only applied with a dynamic font: the text is laid out at the font's own size and "
        "style.";
    static constexpr const char* kStaticFontBestFitWarning =
        "Best fit is only applied with a dynamic font: it is turned off.";

private:
    bool Regenerate(dorvan::String* text, const TextLayoutSettings& settings);
};

// Lists the classes above for the engine's assembly.
void RegisterTextClasses();
}  // namespace VornaEngine
