/*
 * Holds the data of a bitmap font: glyph rectangles with kerning, and symbols that tie a character
 * sequence to an atlas sprite. BitmapFontData keeps its glyphs in a list, which is the stored
 * form, and finds them through a dictionary that GetGlyph rebuilds from it. BitmapSymbol is lazy
 * as well: Validate resolves the sprite name against an atlas and ApplySprite caches the size and
 * texture coordinates. Call Validate before relying on a symbol's size or uvRect.
 */
#include "Scripts/Kit/Text/BitmapFont.h"

#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"

namespace Kiru
{
BitmapGlyph* BitmapGlyph::New()
{
    return dorvan::New<BitmapGlyph>();
}

// The kerning list is flat: previous character, amount, previous character, amount. With [65, -2,
// 86, 1], character 86 gives 1 and one that is not listed gives 0. The i + 1 < n test keeps an odd
// last entry from being read as a pair.
int32_t BitmapGlyph::GetKerning(int32_t previousChar)
{
    if (previousChar == 0 || kerning == nullptr)
        return 0;
    const int32_t n = kerning->Count();
    for (int32_t i = 0; i + 1 < n; i += 2)
        if ((*kerning)[i] == previousChar)
            return (*kerning)[i + 1];
    return 0;
}

// Overwrites the amount of an existing pair, so a previous character is not added twice;
// GetKerning would see only the first.
void BitmapGlyph::SetKerning(int32_t previousChar, int32_t amount)
{
    if (kerning == nullptr)
        kerning = dorvan::List<int32_t>::New();
    const int32_t n = kerning->Count();
    for (int32_t i = 0; i + 1 < n; i += 2)
    {
        if ((*kerning)[i] == previousChar)
        {
            (*kerning)[i + 1] = amount;
            return;
        }
    }
    kerning->Add(previousChar);
    kerning->Add(amount);
}

// Cuts the glyph to the given bounds and moves its offset by what is lost at the left and top, so
// the remaining pixels stay in place; advance is untouched. With x 5, width 10 and bounds 8 to 12,
// the left cut gives x 8, width 7 and offsetX + 3, and the right cut of 15 - 12 = 3 leaves width
// 4. The left cut does not change x + width, so right still holds afterwards.
void BitmapGlyph::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    const int32_t right = x + width;
    const int32_t bottom = y + height;
    if (x < xMin)
    {
        const int32_t d = xMin - x;
        x = xMin;
        width -= d;
        offsetX += d;
    }
    if (y < yMin)
    {
        const int32_t d = yMin - y;
        y = yMin;
        height -= d;
        offsetY += d;
    }
    if (right > xMax)
        width -= right - xMax;
    if (bottom > yMax)
        height -= bottom - yMax;
}

BitmapFontData* BitmapFontData::New()
{
    BitmapFontData* data = dorvan::New<BitmapFontData>();
    data->Ctor();
    return data;
}

void BitmapFontData::Ctor()
{
    charSize = 16;
    glyphs = dorvan::List<BitmapGlyph*>::New();
    glyphIndex = dorvan::Dictionary<int32_t, BitmapGlyph*>::New();
}

BitmapGlyph* BitmapFontData::GetGlyph(int32_t index, bool createIfMissing)
{
    // A stored font arrives with the list only; either part may also be missing after loading.
    if (glyphs == nullptr)
        glyphs = dorvan::List<BitmapGlyph*>::New();
    if (glyphIndex == nullptr)
        glyphIndex = dorvan::Dictionary<int32_t, BitmapGlyph*>::New();
    // An empty index counts as not built yet. Once it has entries it is not compared with the list
    // again, so a glyph added straight to glyphs would not be found.
    if (glyphIndex->Count() == 0)
    {
        for (int32_t i = 0; i < glyphs->Count(); ++i)
        {
            BitmapGlyph* glyph = (*glyphs)[i];
            if (glyph != nullptr)
                glyphIndex->Set(glyph->index, glyph);
        }
    }
    BitmapGlyph* glyph = nullptr;
    if (glyphIndex->TryGetValue(index, glyph))
        return glyph;
    if (!createIfMissing)
        return nullptr;
    glyph = BitmapGlyph::New();
    glyph->index = index;
    // List and index must both get the new glyph: the list is what is stored, the index is what
    // the next lookup reads.
    glyphs->Add(glyph);
    glyphIndex->Set(index, glyph);
    return glyph;
}

// Both parts have to be emptied: a filled index would go on returning the old glyphs, and a filled
// list would refill the index on the next GetGlyph.
void BitmapFontData::Clear()
{
    if (glyphIndex != nullptr)
        glyphIndex->Clear();
    if (glyphs != nullptr)
        glyphs->Clear();
}

// The index needs no update, since it refers to the same glyph objects and their index values do
// not change.
void BitmapFontData::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    if (!get_isValid())
        return;
    for (int32_t i = 0; i < glyphs->Count(); ++i)
        if (BitmapGlyph* glyph = (*glyphs)[i])
            glyph->Trim(xMin, yMin, xMax, yMax);
}

BitmapSymbol* BitmapSymbol::New()
{
    return dorvan::New<BitmapSymbol>();
}

// Zero doubles as not computed yet. Once the length is cached, a change to sequence goes unnoticed
// until length is reset to 0.
int32_t BitmapSymbol::get_length()
{
    if (length == 0)
        length = sequence != nullptr ? sequence->Length() : 0;
    return length;
}

// Returns whether the symbol has a usable sprite. The failing paths do not set isValid, so a later
// call tries again, for example once the atlas has its texture.
bool BitmapSymbol::Validate(UISpriteAtlas* atlas)
{
    if (!VornaEngine::Object::IsAlive(atlas))
        return false;
    // After a success the cached result stands, even if another living atlas is passed in, until
    // isValid is cleared.
    if (isValid)
        return sprite != nullptr;
    if (spriteName == nullptr || spriteName->Length() == 0)
        return false;
    UISpriteInfo* info = atlas->GetSprite(spriteName);
    if (info == nullptr)
        return false;
    VornaEngine::Texture* texture = atlas->GetTexture();
    if (!VornaEngine::Object::IsAlive(texture))
    {
        sprite = nullptr;
        return false;
    }
    ApplySprite(info,
                Rect(static_cast<float>(info->x), static_cast<float>(info->y), static_cast<float>(info->width),
                     static_cast<float>(info->height)),
                info->paddingLeft, info->paddingTop, info->paddingRight, texture->get_width(), texture->get_height());
    return true;
}

// Fills the whole cache and sets isValid last. The advance includes the side padding: left 2,
// width 20 and right 3 give 25.
void BitmapSymbol::ApplySprite(dorvan::Object* resolved, Rect pixels, int32_t paddingLeft, int32_t paddingTop,
                               int32_t paddingRight, int32_t textureWidth, int32_t textureHeight)
{
    sprite = resolved;
    uvRect = KiruMathUtil::ConvertToTexCoords(pixels, textureWidth, textureHeight);
    offsetX = paddingLeft;
    offsetY = paddingTop;
    width = static_cast<int32_t>(pixels.width);
    height = static_cast<int32_t>(pixels.height);
    advance = paddingLeft + width + paddingRight;
    isValid = true;
}

DORVAN_DEFINE_CLASS(BitmapGlyph, "", "BitmapGlyph", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("index", &BitmapGlyph::index);
    c.Field("x", &BitmapGlyph::x);
    c.Field("y", &BitmapGlyph::y);
    c.Field("width", &BitmapGlyph::width);
    c.Field("height", &BitmapGlyph::height);
    c.Field("offsetX", &BitmapGlyph::offsetX);
    c.Field("offsetY", &BitmapGlyph::offsetY);
    c.Field("advance", &BitmapGlyph::advance);
    c.Field("channel", &BitmapGlyph::channel);
    c.Field("kerning", &BitmapGlyph::kerning);
    c.Constructor<&BitmapGlyph::Ctor>();
    c.Method<&BitmapGlyph::GetKerning>("GetKerning");
    c.Method<&BitmapGlyph::SetKerning>("SetKerning");
    c.Method<&BitmapGlyph::Trim>("Trim");
}

DORVAN_DEFINE_CLASS(BitmapFontData, "", "BitmapFontData", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("charSize", &BitmapFontData::charSize);
    c.Field("baseOffset", &BitmapFontData::baseOffset);
    c.Field("texWidth", &BitmapFontData::texWidth);
    c.Field("texHeight", &BitmapFontData::texHeight);
    c.Field("spriteName", &BitmapFontData::spriteName);
    c.Field("glyphs", &BitmapFontData::glyphs);
    // Left out of storage, so a loaded font starts without it and GetGlyph rebuilds it.
    c.Field("glyphIndex", &BitmapFontData::glyphIndex, dorvan::kFieldNotSerialized);
    c.Constructor<&BitmapFontData::Ctor>();
    c.Method<&BitmapFontData::get_isValid>("get_isValid");
    c.Method<&BitmapFontData::get_glyphCount>("get_glyphCount");
    // GetGlyph is overloaded, so the casts select which one each registration means; both share
    // one name.
    c.Method<static_cast<BitmapGlyph* (BitmapFontData::*)(int32_t, bool)>(&BitmapFontData::GetGlyph)>("GetGlyph");
    c.Method<static_cast<BitmapGlyph* (BitmapFontData::*)(int32_t)>(&BitmapFontData::GetGlyph)>("GetGlyph");
    c.Method<&BitmapFontData::Clear>("Clear");
    c.Method<&BitmapFontData::Trim>("Trim");
}

DORVAN_DEFINE_CLASS(BitmapSymbol, "", "BitmapSymbol", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("sequence", &BitmapSymbol::sequence);
    c.Field("spriteName", &BitmapSymbol::spriteName);
    // Only sequence and spriteName are stored. From here on the fields are caches that Validate
    // and get_length fill again after loading.
    c.Field("sprite", &BitmapSymbol::sprite, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("isValid", &BitmapSymbol::isValid, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("length", &BitmapSymbol::length, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("offsetX", &BitmapSymbol::offsetX, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("offsetY", &BitmapSymbol::offsetY, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("width", &BitmapSymbol::width, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("height", &BitmapSymbol::height, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("advance", &BitmapSymbol::advance, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Field("uvRect", &BitmapSymbol::uvRect, dorvan::kFieldNotSerialized | dorvan::kFieldPrivate);
    c.Constructor<&BitmapSymbol::Ctor>();
    c.Method<&BitmapSymbol::get_length>("get_length");
    c.Method<&BitmapSymbol::get_offsetX>("get_offsetX");
    c.Method<&BitmapSymbol::get_offsetY>("get_offsetY");
    c.Method<&BitmapSymbol::get_width>("get_width");
    c.Method<&BitmapSymbol::get_height>("get_height");
    c.Method<&BitmapSymbol::get_advance>("get_advance");
    c.Method<&BitmapSymbol::get_uvRect>("get_uvRect");
    c.Method<&BitmapSymbol::MarkAsChanged>("MarkAsChanged");
    c.Method<&BitmapSymbol::Validate>("Validate");
}
}  // namespace Kiru
