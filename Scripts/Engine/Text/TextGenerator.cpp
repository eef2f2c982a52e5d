/*
 * Runs the engine's text layout for managed code and remembers the latest run, so a repeated
 * request costs a comparison instead of a layout. Populate compares text and settings with the
 * stored ones and either returns the stored result or goes through Regenerate, which records the
 * request, marks the three lists stale, adapts the settings to the font and calls the engine. The
 * list getters copy results out on first read, while counts and extents are asked of the engine
 * directly. These readers describe the latest generation, so a Populate or preferred-size query
 * has to come before them.
 */
#include "Scripts/Engine/Text/TextGenerator.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/Mathf.h"

#include <algorithm>

namespace VornaEngine
{
using dorvan::InternalCall;

// Converting to Color32 first makes the cache ignore colour changes too small to alter an 8-bit
// channel, so a tiny step in a fade does not force a new layout.
bool TextLayoutSettings::CompareColors(const Color& a, const Color& b)
{
    const Color32 left(a);
    const Color32 right(b);
    return left.r == right.r && left.g == right.g && left.b == right.b && left.a == right.a;
}

// Tolerant on each axis, so rounding noise in a computed extent or pivot does not count as a
// change of layout.
bool TextLayoutSettings::CompareVector2(const Vector2& a, const Vector2& b)
{
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y);
}

// The chain stops at the first difference, so a changed colour or size is settled without reaching
// the later tests. A field takes part in the cache only by being tested here: a change in an
// untested field does not by itself make Populate regenerate.
bool TextLayoutSettings::Equals(const TextLayoutSettings& other) const
{
    // The font last: it is the one comparison that asks the engine.
    return CompareColors(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(scale, other.scale) && bestFitMinSize == other.bestFitMinSize &&
           bestFitMaxSize == other.bestFitMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
           fontStyle == other.fontStyle && richText == other.richText && anchor == other.anchor &&
           bestFit == other.bestFit && computeBounds == other.computeBounds &&
           horizontalWrap == other.horizontalWrap && verticalWrap == other.verticalWrap &&
           CompareVector2(extents, other.extents) && CompareVector2(pivot, other.pivot) &&
           Object::OpEquality(font, other.font);
}

// The lists made here are the ones the getters later hand to the engine to fill, so they must
// exist before the first read. With the default of 50 characters the capacities are (50 + 1) * 4 =
// 204 vertices, 51 characters and 20 lines. initialCapacity sizes the lists only; it is not passed
// to Init.
void TextGenerator::CtorWithCapacity(int32_t initialCapacity)
{
    m_VertexList = dorvan::List<UIVertex>::New((initialCapacity + 1) * 4);
    m_CharacterList = dorvan::List<UICharInfo>::New(initialCapacity + 1);
    m_LineList = dorvan::List<UILineInfo>::New(20);
    static InternalCall<void(TextGenerator*)> s_Call("VornaEngine.TextGenerator::Init()");
    s_Call(this);
}

// Finalize calls this too, so the engine can receive the call more than once for one generator.
void TextGenerator::Dispose()
{
    static InternalCall<void(TextGenerator*)> s_Call("VornaEngine.TextGenerator::Dispose_cpp()");
    s_Call(this);
}

bool TextGenerator::Populate(dorvan::String* text, TextLayoutSettings settings)
{
    // The flag is tested first because before the first generation, and after Invalidate, the
    // stored text and settings must not count as a match whatever they hold. A result of false is
    // cached as well, so an equal request does not retry it unless Invalidate was called.
    if (m_HasPopulated && dorvan::StringEquals(text, m_PreviousText) && settings.Equals(m_PreviousSettings))
        return m_PreviousResult;
    return Regenerate(text, settings);
}

bool TextGenerator::Regenerate(dorvan::String* text, const TextLayoutSettings& settings)
{
    m_PreviousText = text;
    m_HasPopulated = true;
    // Clearing the flags does not empty the lists: they hold the previous generation's records
    // until their getters are called. A caller that kept a list pointer has to call the getter
    // again after a new generation.
    m_VerticesFetched = false;
    m_CharactersFetched = false;
    m_LinesFetched = false;
    // Stored as given, not as sanitised. If the sanitised copy were kept, a request for size 14 on
    // a static font would be compared with 0, differ on each call, and lay out and warn again
    // every time.
    m_PreviousSettings = settings;

    // A separate local is needed: settings is const and keeps what was asked for, while the engine
    // takes the colour through a non-const pointer into this copy.
    TextLayoutSettings used = SanitizeForStaticFont(settings);
    static InternalCall<bool(TextGenerator*, dorvan::String*, Font*, Color*, int32_t, float, float, int32_t, bool,
                             bool, int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool)>
        s_Call("VornaEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VornaEngine.TextGenerator,"
               "System.String,VornaEngine.Font,VornaEngine.Color&,System.Int32,System.Single,System.Single,"
               "VornaEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
               "System.Int32,System.Boolean,VornaEngine.TextAnchor,System.Single,System.Single,System.Single,"
               "System.Single,System.Boolean)");
    // The arguments follow the order in the signature string. The best-fit sizes and the two wrap
    // modes are four neighbouring int32_t values, vertical wrap before horizontal, so swapping two
    // of them would still compile.
    m_PreviousResult = s_Call(this, text, used.font, &used.color, used.fontSize, used.scale, used.lineSpacing,
                              int32_t(used.fontStyle), used.richText, used.bestFit, used.bestFitMinSize,
                              used.bestFitMaxSize, used.verticalWrap, used.horizontalWrap, used.computeBounds,
                              int32_t(used.anchor), used.extents.x, used.extents.y, used.pivot.x, used.pivot.y,
                              used.includeOutOfBounds);
    return m_PreviousResult;
}

// Edits stay in the by-value copy that is returned. A static font with size 14 and best fit on
// gives two warnings and comes back with size 0, normal style and best fit off. Because Regenerate
// calls this, a Populate answered from the cache does not repeat the warnings.
TextLayoutSettings TextGenerator::SanitizeForStaticFont(TextLayoutSettings settings)
{
    // IsAlive has to come first: the short circuit keeps get_dynamic from being called on a
    // missing or destroyed font.
    if (VornaEngine::Object::IsAlive(settings.font) && settings.font->get_dynamic())
        return settings;
    // One warning covers size and style, and both are reset even when just one was set. Size 0
    // with the normal style passes silently.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        Debug::LogLevel1(dorvan::NewStringUtf8(kStaticFontSizeWarning));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    // Only the switch is turned off; the minimum and maximum best-fit sizes keep their values.
    if (settings.bestFit)
    {
        Debug::LogLevel1(dorvan::NewStringUtf8(kStaticFontBestFitWarning));
        settings.bestFit = false;
    }
    return settings;
}

// Measures with a full generation that shares the cache with ordinary Populate calls. If the
// caller last populated with horizontalWrap 0, this request differs, regenerates, and leaves the
// lists and counts describing the unwrapped text. Populate has to be called again with the
// original settings before those results are used for drawing.
float TextGenerator::GetPreferredWidth(dorvan::String* text, TextLayoutSettings settings)
{
    settings.horizontalWrap = 1;
    settings.verticalWrap = 1;
    // The extents are read right after the generation, so bounds are requested whatever the caller
    // had set.
    settings.computeBounds = true;
    Populate(text, settings);
    return get_rectExtents().width;
}

// horizontalWrap stays as given because the height depends on where lines break; with it at 0, the
// width in extents must be set before the call. Asking twice in a row with equal arguments lays
// the text out once.
float TextGenerator::GetPreferredHeight(dorvan::String* text, TextLayoutSettings settings)
{
    settings.verticalWrap = 1;
    settings.computeBounds = true;
    Populate(text, settings);
    return get_rectExtents().height;
}

// The list goes to the engine as a plain object, so the compiler cannot check its element type.
// Each list has its own flag, so reading vertices copies no characters or lines. Later readers get
// the same list, including any edits a caller made to it, until it is fetched again.
dorvan::List<UIVertex>* TextGenerator::get_vertices()
{
    if (!m_VerticesFetched)
    {
        static InternalCall<void(TextGenerator*, dorvan::Object*)> s_Call(
            "VornaEngine.TextGenerator::GetVerticesInternal(System.Object)");
        s_Call(this, m_VertexList);
        m_VerticesFetched = true;
    }
    return m_VertexList;
}

dorvan::List<UICharInfo>* TextGenerator::get_characters()
{
    if (!m_CharactersFetched)
    {
        static InternalCall<void(TextGenerator*, dorvan::Object*)> s_Call(
            "VornaEngine.TextGenerator::GetCharactersInternal(System.Object)");
        s_Call(this, m_CharacterList);
        m_CharactersFetched = true;
    }
    return m_CharacterList;
}

dorvan::List<UILineInfo>* TextGenerator::get_lines()
{
    if (!m_LinesFetched)
    {
        static InternalCall<void(TextGenerator*, dorvan::Object*)> s_Call(
            "VornaEngine.TextGenerator::GetLinesInternal(System.Object)");
        s_Call(this, m_LineList);
        m_LinesFetched = true;
    }
    return m_LineList;
}

// Neither uses nor refreshes m_VertexList and its flag, so each call goes to the engine again.
dorvan::Array<UIVertex>* TextGenerator::GetVerticesArray()
{
    static InternalCall<dorvan::Array<UIVertex>*(TextGenerator*)> s_Call(
        "VornaEngine.TextGenerator::GetVerticesArray()");
    return s_Call(this);
}

dorvan::Array<UICharInfo>* TextGenerator::GetCharactersArray()
{
    static InternalCall<dorvan::Array<UICharInfo>*(TextGenerator*)> s_Call(
        "VornaEngine.TextGenerator::GetCharactersArray()");
    return s_Call(this);
}

dorvan::Array<UILineInfo>* TextGenerator::GetLinesArray()
{
    static InternalCall<dorvan::Array<UILineInfo>*(TextGenerator*)> s_Call(
        "VornaEngine.TextGenerator::GetLinesArray()");
    return s_Call(this);
}

// The engine writes the rectangle through a pointer, so a local receives it and is returned by
// value.
Rect TextGenerator::get_rectExtents()
{
    static InternalCall<void(TextGenerator*, Rect*)> s_Call(
        "VornaEngine.TextGenerator::INTERNAL_get_rectExtents(VornaEngine.Rect&)");
    Rect extents;
    s_Call(this, &extents);
    return extents;
}

// Asks the engine rather than counting m_VertexList, which may still hold an earlier generation's
// vertices.
int32_t TextGenerator::get_vertexCount()
{
    static InternalCall<int32_t(TextGenerator*)> s_Call("VornaEngine.TextGenerator::get_vertexCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_characterCount()
{
    static InternalCall<int32_t(TextGenerator*)> s_Call("VornaEngine.TextGenerator::get_characterCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_lineCount()
{
    static InternalCall<int32_t(TextGenerator*)> s_Call("VornaEngine.TextGenerator::get_lineCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_fontSizeUsedForBestFit()
{
    static InternalCall<int32_t(TextGenerator*)> s_Call("VornaEngine.TextGenerator::get_fontSizeUsedForBestFit()");
    return s_Call(this);
}

int32_t TextGenerator::get_visibleCharacterCount()
{
    // The stored text is null until the first generation, and Length is read from it below.
    if (dorvan::IsNullOrEmpty(m_PreviousText))
        return 0;
    // Four vertices make a quad, and one quad is taken off for the cursor: 44 vertices give (44 -
    // 4) / 4 = 10. With no vertices the division gives -1, which max raises to 0.
    const int32_t quads = std::max(0, (get_vertexCount() - 4) / 4);
    // The text length is the upper bound: three characters with five quads count as 3.
    return std::min(m_PreviousText->Length(), quads);
}

DORVAN_DEFINE_VALUE_TYPE(TextLayoutSettings, "VornaEngine", "TextLayoutSettings", kEngineAssemblyName)
{
    c.Field("font", &TextLayoutSettings::font);
    c.Field("color", &TextLayoutSettings::color);
    c.Field("fontSize", &TextLayoutSettings::fontSize);
    c.Field("lineSpacing", &TextLayoutSettings::lineSpacing);
    c.Field("richText", &TextLayoutSettings::richText);
    c.Field("scale", &TextLayoutSettings::scale);
    c.Field("fontStyle", &TextLayoutSettings::fontStyle);
    c.Field("anchor", &TextLayoutSettings::anchor);
    c.Field("bestFit", &TextLayoutSettings::bestFit);
    c.Field("bestFitMinSize", &TextLayoutSettings::bestFitMinSize);
    c.Field("bestFitMaxSize", &TextLayoutSettings::bestFitMaxSize);
    c.Field("computeBounds", &TextLayoutSettings::computeBounds);
    c.Field("verticalWrap", &TextLayoutSettings::verticalWrap);
    c.Field("horizontalWrap", &TextLayoutSettings::horizontalWrap);
    c.Field("extents", &TextLayoutSettings::extents);
    c.Field("pivot", &TextLayoutSettings::pivot);
    c.Field("includeOutOfBounds", &TextLayoutSettings::includeOutOfBounds);
}

DORVAN_DEFINE_CLASS(TextGenerator, "VornaEngine", "TextGenerator", kEngineAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IDisposable>();
    c.Field("m_NativeHandle", &TextGenerator::m_NativeHandle, dorvan::kFieldPrivate);
    c.Field("m_PreviousText", &TextGenerator::m_PreviousText, dorvan::kFieldPrivate);
    c.Field("m_PreviousSettings", &TextGenerator::m_PreviousSettings, dorvan::kFieldPrivate);
    c.Field("m_HasPopulated", &TextGenerator::m_HasPopulated, dorvan::kFieldPrivate);
    c.Field("m_PreviousResult", &TextGenerator::m_PreviousResult, dorvan::kFieldPrivate);
    c.Field("m_VertexList", &TextGenerator::m_VertexList, dorvan::kFieldPrivate);
    c.Field("m_CharacterList", &TextGenerator::m_CharacterList, dorvan::kFieldPrivate);
    c.Field("m_LineList", &TextGenerator::m_LineList, dorvan::kFieldPrivate);
    c.Field("m_VerticesFetched", &TextGenerator::m_VerticesFetched, dorvan::kFieldPrivate);
    c.Field("m_CharactersFetched", &TextGenerator::m_CharactersFetched, dorvan::kFieldPrivate);
    c.Field("m_LinesFetched", &TextGenerator::m_LinesFetched, dorvan::kFieldPrivate);
    c.Constructor<&TextGenerator::Ctor>();
    c.Method<&TextGenerator::CtorWithCapacity>(".ctor");
    c.Finalizer<&TextGenerator::Finalize>();
    // Virtual because it supplies the Dispose of the IDisposable interface named above.
    c.Method<&TextGenerator::Dispose>("Dispose", dorvan::kMethodVirtual);
    c.Method<&TextGenerator::Invalidate>("Invalidate");
    c.Method<&TextGenerator::Populate>("Populate");
    c.Method<&TextGenerator::GetPreferredWidth>("GetPreferredWidth");
    c.Method<&TextGenerator::GetPreferredHeight>("GetPreferredHeight");
    c.Method<&TextGenerator::get_vertices>("get_vertices");
    c.Method<&TextGenerator::get_characters>("get_characters");
    c.Method<&TextGenerator::get_lines>("get_lines");
    c.Method<&TextGenerator::get_rectExtents>("get_rectExtents");
    c.Method<&TextGenerator::get_vertexCount>("get_vertexCount");
    c.Method<&TextGenerator::get_characterCount>("get_characterCount");
    c.Method<&TextGenerator::get_lineCount>("get_lineCount");
    c.Method<&TextGenerator::get_visibleCharacterCount>("get_visibleCharacterCount");
    c.Method<&TextGenerator::get_fontSizeUsedForBestFit>("get_fontSizeUsedForBestFit");
}

void RegisterTextClasses()
{
    dorvan::RegisterClasses({&TextLayoutSettings::StaticClass, &TextGenerator::StaticClass});
}

// The engine fills lists of these records, so their sizes must not drift: an 8-byte cursor
// position and a 4-byte width make 12, two 4-byte integers make 8. Adding a field stops the build
// here.
static_assert(sizeof(UICharInfo) == 12 && sizeof(UILineInfo) == 8, "the text generator's records");

DORVAN_DEFINE_VALUE_TYPE(UICharInfo, "VornaEngine", "UICharInfo", kEngineAssemblyName)
{
    c.Field("cursorPos", &UICharInfo::cursorPos);
    c.Field("charWidth", &UICharInfo::charWidth);
}

DORVAN_DEFINE_VALUE_TYPE(UILineInfo, "VornaEngine", "UILineInfo", kEngineAssemblyName)
{
    c.Field("startCharIdx", &UILineInfo::startCharIdx);
    c.Field("height", &UILineInfo::height);
}
}  // namespace VornaEngine
