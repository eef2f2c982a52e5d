/*
 * Serves a font's glyph table, material, texture, atlas sprite and inline symbols, reading most of
 * them through Resolve so that a font with a replacement shows the other font's data. Atlas
 * sprite, texture rectangle and shader traits are worked out on first request and kept: get_sprite
 * fills the sprite and leads through UpdateUVRect to Trim. Setters that alter what is drawn end in
 * MarkAsChanged, which drops the sprite, makes related active labels take their font again and
 * marks the symbols changed. Code that writes the fields directly has to call MarkAsChanged
 * itself.
 */
#include "Scripts/Kit/Text/UIFont.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"

#include <string_view>

namespace Kiru
{
using VornaEngine::Object;

namespace
{
// Tests the engine object, not just the pointer, so a destroyed replacement counts as no
// replacement.
bool FontAlive(UIFont* font)
{
    return Object::IsAlive(font);
}
}  // namespace

void UIFont::Ctor()
{
    ScriptBehaviour::Ctor();
    mUVRect = Rect(0, 0, 1, 1);
    mFont = BitmapFontData::New();
    mSymbols = dorvan::List<BitmapSymbol*>::New();
    mDynamicFontSize = 16;
    mDynamicFontStyle = FontStyle::Normal;
    // For both shader flags -1 means not examined yet, 0 means no and 1 means yes; the getters
    // fill them on first use.
    mPMA = -1;
    mPacked = -1;
}

// Follows replacements for as long as they are alive, so a destroyed one ends the walk at the font
// that pointed to it. The result is not null, which lets callers use it unchecked.
UIFont* UIFont::Resolve()
{
    // Assignments refuse cycles, so the walk ends; the bound guards stored data that holds one anyway.
    UIFont* font = this;
    for (int guard = 0; guard < 64 && FontAlive(font->mReplacement); ++guard)
        font = font->mReplacement;
    return font;
}

BitmapFontData* UIFont::get_bmFont()
{
    return Resolve()->mFont;
}

// Swaps the glyph table without calling MarkAsChanged, so labels keep their present layout until
// something else marks the font.
void UIFont::set_bmFont(BitmapFontData* value)
{
    Resolve()->mFont = value;
}

// Without a glyph table the width reads as 1, not 0; the height does the same.
int32_t UIFont::get_texWidth()
{
    BitmapFontData* data = get_bmFont();
    return data != nullptr ? data->texWidth : 1;
}

void UIFont::set_texWidth(int32_t value)
{
    if (BitmapFontData* data = get_bmFont())
        data->texWidth = value;
}

int32_t UIFont::get_texHeight()
{
    BitmapFontData* data = get_bmFont();
    return data != nullptr ? data->texHeight : 1;
}

void UIFont::set_texHeight(int32_t value)
{
    if (BitmapFontData* data = get_bmFont())
        data->texHeight = value;
}

bool UIFont::get_hasSymbols()
{
    dorvan::List<BitmapSymbol*>* list = get_symbols();
    return list != nullptr && list->Count() > 0;
}

dorvan::List<BitmapSymbol*>* UIFont::get_symbols()
{
    return Resolve()->mSymbols;
}

// Dynamic means that the last font of the chain holds a living engine font; a destroyed one makes
// the font count as a bitmap font again.
bool UIFont::get_isDynamic()
{
    return Object::IsAlive(Resolve()->mDynamicFont);
}

VornaEngine::Font* UIFont::get_dynamicFont()
{
    return Resolve()->mDynamicFont;
}

// Compares pointers first, so assigning the same font again causes no new layout.
void UIFont::set_dynamicFont(Font* value)
{
    UIFont* font = Resolve();
    if (font->mDynamicFont == value)
        return;
    // The override material went with the previous engine font, so it is dropped before the new
    // font is stored; get_material can then fall back to the new font's own material.
    if (font->mDynamicFont != nullptr)
        font->set_material(nullptr);
    font->mDynamicFont = value;
    font->MarkAsChanged();
}

VornaEngine::FontStyle UIFont::get_dynamicFontStyle()
{
    return Resolve()->mDynamicFontStyle;
}

void UIFont::set_dynamicFontStyle(FontStyle value)
{
    UIFont* font = Resolve();
    if (font->mDynamicFontStyle == value)
        return;
    font->mDynamicFontStyle = value;
    font->MarkAsChanged();
}

// A dynamic font, or one without a glyph table, reports the stored size; a bitmap font reports the
// size its glyphs were made at.
int32_t UIFont::get_defaultSize()
{
    UIFont* font = Resolve();
    if (font->get_isDynamic() || font->mFont == nullptr)
        return font->mDynamicFontSize;
    return font->mFont->charSize;
}

// Writes the stored size only, without notifying labels. A bitmap font with a glyph table goes on
// reporting its charSize.
void UIFont::set_defaultSize(int32_t value)
{
    Resolve()->mDynamicFontSize = value;
}

VornaEngine::Texture* UIFont::get_dynamicTexture()
{
    UIFont* font = Resolve();
    if (!Object::IsAlive(font->mDynamicFont))
        return nullptr;
    Material* engineMaterial = font->mDynamicFont->get_material();
    return Object::IsAlive(engineMaterial) ? engineMaterial->GetMainTexture() : nullptr;
}

// The sources rank as follows: a living atlas, then the font's own material, then the engine
// font's material, then null. This getter has a side effect, since it can set the main texture of
// the own material.
VornaEngine::Material* UIFont::get_material()
{
    UIFont* font = Resolve();
    if (Object::IsAlive(font->mAtlas))
        return font->mAtlas->GetMaterial();
    if (font->mMat != nullptr)
    {
        if (Object::IsAlive(font->mDynamicFont))
        {
            // An override material always draws the engine's current glyph texture.
            Material* engineMaterial = font->mDynamicFont->get_material();
            if (Object::IsAlive(engineMaterial) && engineMaterial != font->mMat)
                font->mMat->SetMainTexture(engineMaterial->GetMainTexture());
        }
        return font->mMat;
    }
    if (Object::IsAlive(font->mDynamicFont))
        return font->mDynamicFont->get_material();
    return nullptr;
}

void UIFont::set_material(Material* value)
{
    UIFont* font = Resolve();
    if (font->mMat == value)
        return;
    // The cached premultiplied answer was read from the former material's shader, so it has to be
    // found again.
    font->mPMA = -1;
    font->mMat = value;
    font->MarkAsChanged();
}

// Looks for the marker anywhere in the shader's name, with case mattering. A missing material or
// shader counts as not having it.
bool UIFont::ShaderNameHas(Material* material, const char16_t* marker)
{
    if (!Object::IsAlive(material))
        return false;
    VornaEngine::Shader* shader = material->GetShader();
    if (!Object::IsAlive(shader))
        return false;
    return dorvan::View(shader->GetName()).find(marker) != std::u16string_view::npos;
}

// An atlas answers from its own setting and leaves the cache untouched; otherwise the shader name
// is searched once and the answer kept in mPMA.
bool UIFont::get_premultipliedAlphaShader()
{
    UIFont* font = Resolve();
    if (Object::IsAlive(font->mAtlas))
        return font->mAtlas->GetPremultipliedAlpha();
    if (font->mPMA == -1)
        font->mPMA = ShaderNameHas(font->get_material(), kPremultipliedMarker) ? 1 : 0;
    return font->mPMA == 1;
}

bool UIFont::get_packedFontShader()
{
    UIFont* font = Resolve();
    // A font drawn from an atlas is not treated as packed, whatever its shader is called.
    if (Object::IsAlive(font->mAtlas))
        return false;
    if (font->mPacked == -1)
        font->mPacked = ShaderNameHas(font->get_material(), kPackedMarker) ? 1 : 0;
    return font->mPacked == 1;
}

VornaEngine::Texture2D* UIFont::get_texture()
{
    Material* material = get_material();
    if (!Object::IsAlive(material))
        return nullptr;
    VornaEngine::Texture* texture = material->GetMainTexture();
    // The class has to be exactly Texture2D for the cast below; any other kind of texture gives
    // null, which makes Trim do nothing.
    if (texture == nullptr || texture->GetClass() != dorvan::ClassOf<VornaEngine::Texture2D>())
        return nullptr;
    return static_cast<VornaEngine::Texture2D*>(texture);
}

UISpriteAtlas* UIFont::get_atlas()
{
    return Resolve()->mAtlas;
}

// The material is copied from the old atlas before the pointer is replaced, because afterwards it
// could not be reached through this font.
void UIFont::set_atlas(UISpriteAtlas* value)
{
    UIFont* font = Resolve();
    if (font->mAtlas == value)
        return;
    // A font leaving its atlas keeps drawing from the atlas's material.
    if (value == nullptr && Object::IsAlive(font->mAtlas))
        font->mMat = font->mAtlas->GetMaterial();
    font->mPMA = -1;
    font->mAtlas = value;
    font->MarkAsChanged();
}

// Looks the sprite up once and keeps it until MarkAsChanged clears it. A lookup needs a living
// atlas and a non-empty sprite name in the glyph table; without them the result is whatever is
// stored, normally null.
UISpriteInfo* UIFont::get_sprite()
{
    UIFont* font = Resolve();
    if (font->mSprite == nullptr && Object::IsAlive(font->mAtlas) && font->mFont != nullptr &&
        font->mFont->spriteName != nullptr && font->mFont->spriteName->Length() != 0)
    {
        // The name in the glyph table is tried first, then the font object's own name.
        font->mSprite = font->mAtlas->GetSprite(font->mFont->spriteName);
        if (font->mSprite == nullptr)
            font->mSprite = font->mAtlas->GetSprite(font->GetName());
        // When both names fail, the stored name is cleared so that later calls stop at the
        // condition above and do not search the atlas each time. The sprite must already be stored
        // when UpdateUVRect runs, because that method reads mSprite.
        if (font->mSprite == nullptr)
            font->mFont->spriteName = nullptr;
        else
            font->UpdateUVRect();
        // Symbols are marked changed after either outcome of the lookup, since they take their
        // sprites from the same atlas.
        if (font->mSymbols != nullptr)
            for (int32_t i = 0; i < font->mSymbols->Count(); ++i)
                if (BitmapSymbol* symbol = (*font->mSymbols)[i])
                    symbol->MarkAsChanged();
    }
    return font->mSprite;
}

// Derives the texture rectangle from the sprite with its padding added back. A sprite at (10, 20)
// of size 30 by 40 with padding left 2, top 3, right 4, bottom 5 gives the rectangle (8, 17) of
// size 36 by 48.
void UIFont::UpdateUVRect()
{
    VornaEngine::Texture* texture = mAtlas->GetTexture();
    if (!Object::IsAlive(texture) || mSprite == nullptr)
        return;
    UISpriteInfo* s = mSprite;
    const Rect padded(static_cast<float>(s->x - s->paddingLeft), static_cast<float>(s->y - s->paddingTop),
                      static_cast<float>(s->width + s->paddingLeft + s->paddingRight),
                      static_cast<float>(s->height + s->paddingTop + s->paddingBottom));
    mUVRect = KiruMathUtil::ConvertToTexCoords(padded, texture->get_width(), texture->get_height());
    if (s->GetHasPadding())
        Trim();
}

// Runs only from UpdateUVRect, which has already checked mSprite and set mUVRect; both are needed
// here.
void UIFont::Trim()
{
    VornaEngine::Texture2D* texture = get_texture();
    if (texture == nullptr || mFont == nullptr)
        return;
    // The padded rectangle in whole pixels against the sprite's own: glyph pixels outside the trimmed
    // sprite are cut away.
    const Rect padded = KiruMathUtil::ConvertToPixels(mUVRect, texture->get_width(), texture->get_height(), true);
    const UISpriteInfo* s = mSprite;
    using VornaEngine::Mathf;
    // Bounds are passed relative to the padded corner. For a sprite at (10, 20) of size 30 by 40
    // and a padded corner at (8, 17) they are 2, 3, 32 and 43: left, top, right, bottom.
    const float px = padded.x, py = padded.y;
    mFont->Trim(Mathf::RoundToInt(static_cast<float>(s->x) - px), Mathf::RoundToInt(static_cast<float>(s->y) - py),
                Mathf::RoundToInt(static_cast<float>(s->x + s->width) - px),
                Mathf::RoundToInt(static_cast<float>(s->y + s->height) - py));
}

VornaEngine::Rect UIFont::get_uvRect()
{
    // The own rectangle places the glyph table inside the atlas texture while the sprite is resolved.
    UIFont* font = Resolve();
    // The call to get_sprite has to come before mUVRect is read, because a first lookup recomputes
    // that rectangle.
    if (Object::IsAlive(font->mAtlas) && font->get_sprite() != nullptr)
        return font->mUVRect;
    return Rect(0, 0, 1, 1);
}

void UIFont::set_uvRect(Rect value)
{
    UIFont* font = Resolve();
    // While a sprite is resolved the rectangle is derived from it, so an assigned value is
    // ignored.
    if (font->get_sprite() != nullptr || font->mUVRect == value)
        return;
    font->mUVRect = value;
    font->MarkAsChanged();
}

dorvan::String* UIFont::get_spriteName()
{
    BitmapFontData* data = get_bmFont();
    return data != nullptr ? data->spriteName : nullptr;
}

void UIFont::set_spriteName(dorvan::String* value)
{
    BitmapFontData* data = get_bmFont();
    if (data == nullptr || dorvan::View(data->spriteName) == dorvan::View(value))
        return;
    data->spriteName = value;
    // Clears the cached sprite, so the next get_sprite searches the atlas for the new name.
    MarkAsChanged();
}

// Points this font at another one, or back at itself with null. Passing the font itself counts as
// null. With A replaced by B, assigning A to B first clears A's replacement and then links B to A;
// with A to B to C, assigning A to C is refused and nothing changes.
void UIFont::set_replacement(UIFont* value)
{
    UIFont* rep = value == this ? nullptr : value;
    if (mReplacement == rep)
        return;
    // A chain of two is broken in favour of the new assignment.
    if (rep != nullptr && rep->mReplacement == this)
        rep->set_replacement(nullptr);
    // Any longer chain that leads back here would make every chain-following member loop.
    if (rep != nullptr && rep->References(this))
    {
        VornaEngine::Debug::LogLevel2(
            dorvan::NewStringUtf8("Refusing the font replacement: the replacement chain would lead back to this font."));
        return;
    }
    // The old chain is notified while it is still linked, because the second call below reaches
    // only the new one.
    if (mReplacement != nullptr)
        MarkAsChanged();
    mReplacement = rep;
    // The font's own sources are let go once another font answers for it. Clearing the replacement
    // later does not bring them back; they have to be assigned again.
    if (rep != nullptr)
    {
        mMat = nullptr;
        mFont = nullptr;
        mDynamicFont = nullptr;
        mPMA = -1;
    }
    MarkAsChanged();
}

// Tells everything that depends on this font that it changed. The replacement goes first, so its
// sprite is already dropped when the labels here are laid out again.
void UIFont::MarkAsChanged()
{
    if (FontAlive(mReplacement))
        mReplacement->MarkAsChanged();
    mSprite = nullptr;
    // Labels on a related font set it again, which lays them out anew.
    UILabel::EnsureLabelStatics();
    BufferList<UILabel*>* labels = UILabel::s_ActiveLabels;
    for (int32_t i = 0; i < labels->count; ++i)
    {
        UILabel* label = labels->Get(i);
        // Destroyed, disabled and inactive labels are passed over.
        if (!VornaEngine::Object::IsAlive(label) || !label->GetEnabled() || !KiruTools::GetActive(label))
            continue;
        UIFont* font = label->get_bitmapFont();
        if (CheckIfRelated(font, this))
        {
            // The label's setter ignores a value it already holds, so the font is taken away
            // first; the second call then counts as a change and marks the label for a new layout.
            label->set_bitmapFont(nullptr);
            label->set_bitmapFont(font);
        }
    }
    dorvan::List<BitmapSymbol*>* list = get_symbols();
    if (list != nullptr)
        for (int32_t i = 0; i < list->Count(); ++i)
            if (BitmapSymbol* symbol = (*list)[i])
                symbol->MarkAsChanged();
}

// The walk starts at this font, so a font references itself. A null argument gives false, because
// the loop ends before null could be compared.
bool UIFont::References(UIFont* font)
{
    // Walks the chain iteratively with the same bound as Resolve.
    UIFont* at = this;
    for (int guard = 0; guard < 64 && at != nullptr; ++guard)
    {
        if (at == font)
            return font != nullptr;
        at = FontAlive(at->mReplacement) ? at->mReplacement : nullptr;
    }
    return false;
}

// Related fonts share their look: the same font, one that leads to the other through replacements,
// or two dynamic fonts whose first font names are equal, even when they are separate assets.
bool UIFont::CheckIfRelated(UIFont* a, UIFont* b)
{
    if (!FontAlive(a) || !FontAlive(b))
        return false;
    if (a->get_isDynamic() && b->get_isDynamic())
    {
        dorvan::Array<dorvan::String*>* na = a->get_dynamicFont()->get_fontNames();
        dorvan::Array<dorvan::String*>* nb = b->get_dynamicFont()->get_fontNames();
        if (na != nullptr && nb != nullptr && na->Length() > 0 && nb->Length() > 0 &&
            dorvan::View(na->Data()[0]) == dorvan::View(nb->Data()[0]))
            return true;
    }
    return a == b || a->References(b) || b->References(a);
}

// Searches this font's own list, not that of its replacement. The first entry with the sequence
// wins; when asked to create, the new entry goes to the end of the list and has no sprite name
// yet.
BitmapSymbol* UIFont::GetSymbol(dorvan::String* sequence, bool createIfMissing)
{
    for (int32_t i = 0; i < mSymbols->Count(); ++i)
    {
        BitmapSymbol* symbol = (*mSymbols)[i];
        if (symbol != nullptr && dorvan::View(symbol->sequence) == dorvan::View(sequence))
            return symbol;
    }
    if (!createIfMissing)
        return nullptr;
    BitmapSymbol* symbol = BitmapSymbol::New();
    symbol->sequence = sequence;
    mSymbols->Add(symbol);
    return symbol;
}

void UIFont::AddSymbol(dorvan::String* sequence, dorvan::String* spriteName)
{
    // Creation is requested, so the result is not null; a sequence that already exists just gets
    // the new sprite name.
    GetSymbol(sequence, true)->spriteName = spriteName;
    MarkAsChanged();
}

void UIFont::RemoveSymbol(dorvan::String* sequence)
{
    BitmapSymbol* symbol = GetSymbol(sequence, false);
    if (symbol != nullptr)
        get_symbols()->Remove(symbol);
    MarkAsChanged();
}

void UIFont::RenameSymbol(dorvan::String* before, dorvan::String* after)
{
    BitmapSymbol* symbol = GetSymbol(before, false);
    if (symbol != nullptr)
    {
        symbol->sequence = after;
        // The stored length belongs to the old sequence, so it is cleared together with it.
        symbol->length = 0;
    }
    MarkAsChanged();
}

bool UIFont::UsesSprite(dorvan::String* spriteName)
{
    std::u16string_view name = dorvan::View(spriteName);
    // An empty name is refused at once, since it would otherwise equal any empty sprite name in
    // the font or its symbols.
    if (name.empty())
        return false;
    if (name == dorvan::View(get_spriteName()))
        return true;
    dorvan::List<BitmapSymbol*>* list = get_symbols();
    for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
        if ((*list)[i] != nullptr && dorvan::View((*list)[i]->spriteName) == name)
            return true;
    return false;
}

// List order decides, not length: with ":)" stored before ":))", the text ":))" matches ":)".
// Longer sequences that begin like shorter ones therefore have to stand first.
BitmapSymbol* UIFont::MatchSymbol(dorvan::String* text, int32_t offset, int32_t textLength)
{
    if (mSymbols == nullptr || mSymbols->Count() == 0 || text == nullptr)
        return nullptr;
    // Two limits apply: the caller's textLength and the real string. At offset 3 with textLength 5
    // only 2 characters remain, so a symbol of 3 is skipped even if the string goes on. An offset
    // past the end makes the second limit negative, which keeps substr from being called out of
    // range.
    const int32_t remaining = textLength - offset;
    const int32_t available = text->Length() - offset;
    for (int32_t i = 0; i < mSymbols->Count(); ++i)
    {
        BitmapSymbol* symbol = (*mSymbols)[i];
        if (symbol == nullptr)
            continue;
        const int32_t length = symbol->get_length();
        if (length == 0 || length > remaining || length > available)
            continue;
        if (dorvan::View(text).substr(static_cast<size_t>(offset), static_cast<size_t>(length)) !=
            dorvan::View(symbol->sequence).substr(0, static_cast<size_t>(length)))
            continue;
        // The atlas check comes last, so it runs only for a symbol whose text already matches.
        if (symbol->Validate(get_atlas()))
            return symbol;
    }
    return nullptr;
}

// Registers the class with the runtime under the quoted names. Fields tagged SerializeField are
// the stored settings; the last three are caches that are marked as not serialized and are worked
// out again after loading.
DORVAN_DEFINE_CLASS(UIFont, "", "UIFont", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("mMat", &UIFont::mMat, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mUVRect", &UIFont::mUVRect, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mFont", &UIFont::mFont, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mAtlas", &UIFont::mAtlas, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mReplacement", &UIFont::mReplacement, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mSymbols", &UIFont::mSymbols, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mDynamicFont", &UIFont::mDynamicFont, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mDynamicFontSize", &UIFont::mDynamicFontSize, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mDynamicFontStyle", &UIFont::mDynamicFontStyle, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("mPMA", &UIFont::mPMA, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPacked", &UIFont::mPacked, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mSprite", &UIFont::mSprite, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIFont::Ctor>();
    c.Method<&UIFont::get_bmFont>("get_bmFont");
    c.Method<&UIFont::get_defaultSize>("get_defaultSize");
    c.Method<&UIFont::get_dynamicTexture>("get_dynamicTexture");
    c.Method<&UIFont::get_replacement>("get_replacement");
    c.Method<&UIFont::set_replacement>("set_replacement");
    c.Method<&UIFont::MarkAsChanged>("MarkAsChanged");
    c.Method<&UIFont::get_atlas>("get_atlas");
    c.Method<&UIFont::set_atlas>("set_atlas");
    c.Method<&UIFont::MatchSymbol>("MatchSymbol");
}
}  // namespace Kiru
