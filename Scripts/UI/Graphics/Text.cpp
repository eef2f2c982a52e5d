/*
 * Turns a string and its font settings into canvas vertices. One generator lays the text out in
 * the rectangle for drawing and another measures preferred sizes, so measuring does not disturb
 * the drawn result; both take their input from GenerationSettings, and what they return is divided
 * by get_pixelsPerUnit. FontTextureWatch keeps texts grouped by font and listens to the engine's
 * texture rebuild event while it has any font. On that event each text of the font invalidates its
 * draw generator and, if active, renews its geometry.
 */
#include "Scripts/UI/Graphics/Text.h"

#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"

#include <algorithm>
#include <cstring>

namespace VornaEngine::UI
{
Material* Text::s_DefaultTextMaterial = nullptr;
dorvan::Dictionary<Font*, dorvan::List<Text*>*>* FontTextureWatch::s_TextsByFont = nullptr;
Font::TextureRebuiltHandler* FontTextureWatch::s_Handler = nullptr;

namespace
{
bool IsNullOrEmptyText(const dorvan::String* s)
{
    return s == nullptr || s->Length() == 0;
}

// Equal when both are the same object or hold the same UTF-16 units; a null equals only another
// null.
bool SameText(const dorvan::String* a, const dorvan::String* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->Length() != b->Length())
        return false;
    return std::memcmp(a->Chars(), b->Chars(), sizeof(char16_t) * static_cast<size_t>(a->Length())) == 0;
}
}  // namespace

FontSettings FontSettings::Defaults()
{
    // Value-initialised, so what is not set below starts at zero: no font, automatic sizing off,
    // and the zero value of style, alignment and wrapping.
    FontSettings s{};
    s.m_FontSize = 14;
    s.m_AutoSizeMin = 10;
    s.m_AutoSizeMax = 40;
    s.m_RichText = true;
    s.m_LineHeightScale = 1.0f;
    return s;
}

void FontSettings::OnAfterDeserialize()
{
    // Stored data can hold any number: 500 becomes 300 and -3 becomes 0.
    m_FontSize = std::clamp(m_FontSize, 0, 300);
    m_AutoSizeMin = std::clamp(m_AutoSizeMin, 0, 300);
    m_AutoSizeMax = std::clamp(m_AutoSizeMax, 0, 300);
}

void Text::Ctor()
{
    m_FontSettings = FontSettings::Defaults();
    // Starts as an empty string rather than null, and set_text keeps to that by storing an empty
    // string when it is given null.
    m_Content = dorvan::NewString(u"");
    MaskableUiGraphic::Ctor();
}

void Text::set_font(Font* value)
{
    if (VornaEngine::Object::CompareBaseObjects(m_FontSettings.m_Font, value))
        return;
    // Untrack finds the list through the text's current font, so it must run before the font is
    // replaced, and Track after. In another order the text would stay listed under the old font.
    FontTextureWatch::Untrack(this);
    m_FontSettings.m_Font = value;
    FontTextureWatch::Track(this);
    MarkAllDirty();
}

void Text::set_text(dorvan::String* value)
{
    if (IsNullOrEmptyText(value))
    {
        // Null and empty count as the same, so clearing an empty text does nothing.
        if (IsNullOrEmptyText(m_Content))
            return;
        m_Content = dorvan::NewString(u"");
        // Only the geometry goes: the layout is not marked on clearing.
        MarkVerticesDirty();
        return;
    }
    if (SameText(m_Content, value))
        return;
    m_Content = value;
    MarkVerticesDirty();
    // New content can change the preferred sizes, so the layout is marked along with the geometry.
    MarkLayoutDirty();
}

TextGenerator* Text::get_drawGenerator()
{
    if (m_DrawGenerator == nullptr)
    {
        auto* generator = dorvan::New<TextGenerator>();
        // The capacity comes from the content at the first request; the same generator then serves
        // later texts of other lengths.
        if (IsNullOrEmptyText(m_Content))
            generator->Ctor();
        else
            generator->CtorWithCapacity(m_Content->Length());
        m_DrawGenerator = generator;
    }
    return m_DrawGenerator;
}

TextGenerator* Text::get_layoutGenerator()
{
    if (m_LayoutGenerator == nullptr)
    {
        auto* generator = dorvan::New<TextGenerator>();
        generator->Ctor();
        m_LayoutGenerator = generator;
    }
    return m_LayoutGenerator;
}

float Text::get_pixelsPerUnit()
{
    Canvas* canvas = get_canvas();
    if (!VornaEngine::Object::IsAlive(canvas))
        return 1.0f;
    Font* font = m_FontSettings.m_Font;
    // A dynamic font is generated at the canvas scale, and so is the case without a live font.
    // Other fonts have glyphs of one fixed size, so the ratio of sizes is used: a font made at 32
    // and set to 16 gives 2, and dividing by it draws the glyphs at half size.
    if (!VornaEngine::Object::IsAlive(font) || font->get_dynamic())
        return canvas->GetScaleFactor();
    const int32_t fontOwnSize = font->get_fontSize();
    // The clamp after loading allows a font size of 0, which would otherwise be divided by here.
    if (m_FontSettings.m_FontSize <= 0 || fontOwnSize <= 0)
        return 1.0f;
    return static_cast<float>(fontOwnSize) / static_cast<float>(m_FontSettings.m_FontSize);
}

TextLayoutSettings Text::GenerationSettings(Vector2 extents)
{
    TextLayoutSettings settings{};
    settings.extents = extents;
    Font* font = m_FontSettings.m_Font;
    // Sizes are passed only for a dynamic font. For others they stay 0, and the requested size
    // takes effect through get_pixelsPerUnit.
    if (VornaEngine::Object::IsAlive(font) && font->get_dynamic())
    {
        settings.fontSize = m_FontSettings.m_FontSize;
        settings.bestFitMinSize = m_FontSettings.m_AutoSizeMin;
        settings.bestFitMaxSize = m_FontSettings.m_AutoSizeMax;
    }
    settings.anchor = VornaEngine::TextAnchor(m_FontSettings.m_Alignment);
    // The callers divide by this same value afterwards, so the two must come from one source or
    // the text is drawn and measured at the wrong size.
    settings.scale = get_pixelsPerUnit();
    settings.color = color;
    settings.font = font;
    settings.pivot = get_rectTransform()->GetPivot();
    settings.richText = m_FontSettings.m_RichText;
    settings.lineSpacing = m_FontSettings.m_LineHeightScale;
    settings.fontStyle = m_FontSettings.m_FontStyle;
    settings.bestFit = m_FontSettings.m_AutoSize;
    settings.computeBounds = false;
    settings.horizontalWrap = m_FontSettings.m_WrapHorizontal;
    settings.verticalWrap = m_FontSettings.m_WrapVertical;
    return settings;
}

Vector2 Text::AnchorPivot(int32_t anchor)
{
    // Keeps the table lookups below within range; an unknown anchor is treated as the lower left
    // corner.
    if (anchor < 0 || anchor > 8)
        return Vector2(0.0f, 0.0f);
    static constexpr float kX[3] = {0.0f, 0.5f, 1.0f};
    static constexpr float kY[3] = {1.0f, 0.5f, 0.0f};
    // Anchors run row by row from the upper left. Anchor 5 gives column 5 % 3 = 2 and row 5 / 3 =
    // 1, so (1, 0.5), the middle of the right edge.
    return Vector2(kX[anchor % 3], kY[anchor / 3]);
}

Material* Text::get_defaultMaterial()
{
    // One material is shared by the texts and fetched again only once it is null or destroyed.
    if (!VornaEngine::Object::IsAlive(s_DefaultTextMaterial))
        s_DefaultTextMaterial = Canvas::GetDefaultCanvasTextMaterial();
    return s_DefaultTextMaterial;
}

Texture* Text::get_mainTexture()
{
    // The glyphs lie in the font's own texture, so it comes before that of a custom material; the
    // base class's choice is the last resort.
    Font* font = m_FontSettings.m_Font;
    if (VornaEngine::Object::IsAlive(font))
    {
        Material* material = font->get_material();
        if (VornaEngine::Object::IsAlive(material))
        {
            Texture* texture = material->GetMainTexture();
            if (VornaEngine::Object::IsAlive(texture))
                return texture;
        }
    }
    if (VornaEngine::Object::IsAlive(customMaterial))
        return customMaterial->GetMainTexture();
    return MaskableUiGraphic::get_mainTexture();
}

void Text::RebuildGeometry()
{
    // Only a null font stops the rebuild. A destroyed one passes, and FillVertices answers it with
    // an empty vertex list.
    if (m_FontSettings.m_Font != nullptr)
        MaskableUiGraphic::RebuildGeometry();
}

void Text::FillVertices(VertexList* vertices)
{
    vertices->Clear();
    if (!VornaEngine::Object::IsAlive(m_FontSettings.m_Font))
        return;
    // Populate can make the font rebuild its texture, which comes back to this text through
    // OnFontTextureChanged. While the flag is set that call returns early, so the generator is not
    // invalidated in the middle of its use. It must be lowered again at the end, or later rebuilds
    // would go unnoticed.
    m_DisableTextureWatch = true;
    const Rect r = get_rectTransform()->GetRect();
    get_drawGenerator()->Populate(m_Content, GenerationSettings(Vector2(r.width, r.height)));
    const Vector2 pivot = AnchorPivot(m_FontSettings.m_Alignment);
    // The point to snap is the right edge only for right-aligned text and the bottom edge only for
    // lower text; centred text uses the left and top edges.
    const Vector2 reference(pivot.x == 1.0f ? r.xMax() : r.xMin(), pivot.y == 0.0f ? r.yMin() : r.yMax());
    const Vector2 snapped = SnapPointToPixels(reference);
    // How far snapping moves that point: from 10.3 to 10 gives -0.3. The whole text moves by this
    // one amount, so the spacing between its glyphs is unchanged.
    const Vector2 offset(snapped.x - reference.x, snapped.y - reference.y);
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    dorvan::List<UIVertex>* generated = get_drawGenerator()->get_vertices();
    // Brings generated positions back to the rectangle's units: at a scale of 2, k is 0.5 and a
    // generated x of 40 becomes 20.
    const float k = 1.0f / get_pixelsPerUnit();
    for (int32_t i = 0; i < generated->Count(); ++i)
    {
        // Works on a copy, so the generator's own vertices keep their scale and a second fill from
        // them would not shrink twice.
        UIVertex v = (*generated)[i];
        v.position.x *= k;
        v.position.y *= k;
        v.position.z *= k;
        if (shift)
        {
            // Added after the scaling, because the offset is already in the rectangle's units.
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
        vertices->Add(v);
    }
    m_DisableTextureWatch = false;
}

void Text::OnEnable()
{
    MaskableUiGraphic::OnEnable();
    // A disabled text is not tracked and misses texture rebuilds, so its kept vertices may point
    // at the wrong places in the texture.
    get_drawGenerator()->Invalidate();
    FontTextureWatch::Track(this);
}

void Text::OnDisable()
{
    FontTextureWatch::Untrack(this);
    MaskableUiGraphic::OnDisable();
}

void Text::OnFontTextureChanged()
{
    // A destroyed text that is still listed takes itself off here, which changes the list that
    // OnTextureRebuilt started from.
    if (!VornaEngine::Object::IsAlive(this))
    {
        FontTextureWatch::Untrack(this);
        return;
    }
    if (m_DisableTextureWatch)
        return;
    // Done before the activity test, so an inactive text also generates afresh when it is next
    // drawn.
    get_drawGenerator()->Invalidate();
    if (!IsActive())
        return;
    // While the update queue is already rebuilding, the geometry is renewed at once instead of
    // being marked for a later pass.
    if (CanvasUpdateQueue::IsRebuildingGraphics() || CanvasUpdateQueue::IsRebuildingLayout())
        RebuildGeometry();
    else
        MarkAllDirty();
}

float Text::WidthPreferred()
{
    // No extents are given, as the width is what is being asked for. A measured 120 at a scale of
    // 1.5 gives 80.
    return get_layoutGenerator()->GetPreferredWidth(m_Content, GenerationSettings(Vector2(0.0f, 0.0f))) /
           get_pixelsPerUnit();
}

float Text::HeightPreferred()
{
    const Rect r = get_rectTransform()->GetRect();
    // The current width is passed so that wrapped lines count towards the height. The width must
    // therefore be settled before the height is asked for.
    return get_layoutGenerator()->GetPreferredHeight(m_Content, GenerationSettings(Vector2(r.width, 0.0f))) /
           get_pixelsPerUnit();
}

// --- font texture watch

dorvan::Dictionary<Font*, dorvan::List<Text*>*>* FontTextureWatch::Texts()
{
    if (s_TextsByFont == nullptr)
    {
        StaticClass();
        s_TextsByFont = dorvan::Dictionary<Font*, dorvan::List<Text*>*>::New();
    }
    return s_TextsByFont;
}

void FontTextureWatch::Track(Text* text)
{
    Font* font = text->get_font();
    if (font == nullptr)
        return;
    auto* texts = Texts();
    dorvan::List<Text*>* list = nullptr;
    if (!texts->TryGetValue(font, list))
    {
        // The first font to be tracked subscribes to the event and Untrack unsubscribes with the
        // last, so the handler is attached once however many fonts there are.
        if (texts->Count() == 0)
        {
            // The handler is made once and kept, so that the same object is used to subscribe and
            // to unsubscribe.
            if (s_Handler == nullptr)
                s_Handler = Font::TextureRebuiltHandler::Bind<&FontTextureWatch::OnTextureRebuilt>();
            Font::add_textureRebuilt(s_Handler);
        }
        list = dorvan::List<Text*>::New();
        texts->Add(font, list);
    }
    // Makes tracking repeatable: set_font and OnEnable can both add the same text, and it is still
    // told only once.
    if (!list->Contains(text))
        list->Add(text);
}

void FontTextureWatch::Untrack(Text* text)
{
    Font* font = text->get_font();
    // Tests the pointer and not whether the font is alive, so a text can still be taken off the
    // list of a destroyed font.
    if (font == nullptr || s_TextsByFont == nullptr)
        return;
    dorvan::List<Text*>* list = nullptr;
    if (!s_TextsByFont->TryGetValue(font, list))
        return;
    list->Remove(text);
    if (list->Count() != 0)
        return;
    // An empty list is not kept, so a count of 0 fonts means that no text is tracked and the event
    // can be dropped.
    s_TextsByFont->Remove(font);
    if (s_TextsByFont->Count() == 0 && s_Handler != nullptr)
        Font::remove_textureRebuilt(s_Handler);
}

void FontTextureWatch::OnTextureRebuilt(Font* font)
{
    if (s_TextsByFont == nullptr || font == nullptr)
        return;
    dorvan::List<Text*>* list = nullptr;
    // The event can name a font that no tracked text uses; it is then ignored.
    if (!s_TextsByFont->TryGetValue(font, list))
        return;
    // A text may untrack itself while this runs: walk a snapshot.
    const int32_t count = list->Count();
    std::vector<Text*> texts;
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back((*list)[i]);
    for (Text* text : texts)
        text->OnFontTextureChanged();
}

int32_t FontTextureWatch::TrackedCount(Font* font)
{
    dorvan::List<Text*>* list = nullptr;
    // Reads the field directly and not through Texts, so asking for a count does not create the
    // dictionary.
    if (s_TextsByFont == nullptr || font == nullptr || !s_TextsByFont->TryGetValue(font, list))
        return 0;
    return list->Count();
}

void FontTextureWatch::ForgetAll()
{
    // The handler is attached only while the dictionary has entries, so it is removed under the
    // same condition. s_Handler itself stays for the next Track.
    if (s_TextsByFont != nullptr && s_TextsByFont->Count() != 0 && s_Handler != nullptr)
        Font::remove_textureRebuilt(s_Handler);
    s_TextsByFont = nullptr;
}

DORVAN_DEFINE_VALUE_TYPE(FontSettings, "VornaEngine.UI", "FontSettings", kUIAssemblyName)
{
    // Stored as part of its text.
    c.Flags(dorvan::kTypeSerializable);
    // Registers the struct for the serialisation callbacks, through which the sizes are clamped
    // after loading.
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("m_Font", &FontSettings::m_Font, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("font");
    c.Field("m_FontSize", &FontSettings::m_FontSize, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("fontSize");
    c.Field("m_FontStyle", &FontSettings::m_FontStyle, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("fontStyle");
    c.Field("m_AutoSize", &FontSettings::m_AutoSize, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_AutoSizeMin", &FontSettings::m_AutoSizeMin, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_AutoSizeMax", &FontSettings::m_AutoSizeMax, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Alignment", &FontSettings::m_Alignment, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("alignment");
    c.Field("m_RichText", &FontSettings::m_RichText, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("richText");
    c.Field("m_WrapHorizontal", &FontSettings::m_WrapHorizontal, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_WrapVertical", &FontSettings::m_WrapVertical, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_LineHeightScale", &FontSettings::m_LineHeightScale, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Method<&FontSettings::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&FontSettings::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Text, "VornaEngine.UI", "Text", kUIAssemblyName, MaskableUiGraphic)
{
    c.Implements<ILayoutSizeSource>();
    c.Field("m_FontSettings", &Text::m_FontSettings, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Content", &Text::m_Content, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // The generators and the flag carry no SerializeField, unlike the settings and content above:
    // they are working state, and the generators are made again on demand.
    c.Field("m_DrawGenerator", &Text::m_DrawGenerator, dorvan::kFieldPrivate);
    c.Field("m_LayoutGenerator", &Text::m_LayoutGenerator, dorvan::kFieldPrivate);
    c.Field("m_DisableTextureWatch", &Text::m_DisableTextureWatch, dorvan::kFieldPrivate);
    c.StaticField("s_DefaultTextMaterial", &Text::s_DefaultTextMaterial, dorvan::kFieldPrivate);
    c.Constructor<&Text::Ctor>();
}

DORVAN_DEFINE_CLASS(FontTextureWatch, "VornaEngine.UI", "FontTextureWatch", kUIAssemblyName, dorvan::Object)
{
    c.StaticField("s_TextsByFont", &FontTextureWatch::s_TextsByFont, dorvan::kFieldPrivate);
    c.StaticField("s_Handler", &FontTextureWatch::s_Handler, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI
