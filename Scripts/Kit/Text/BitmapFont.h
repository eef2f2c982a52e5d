#pragma once

// A kit bitmap font's glyph table (BitmapFontData of BitmapGlyph records, in pixels of the texture that
// holds the glyphs) and the symbols that print an atlas sprite in place of a character sequence. The
// lookup index by character code is built lazily from the stored list and is not stored itself.
// Main thread only.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
class BitmapGlyph : public dorvan::Object
{
    DORVAN_CLASS(BitmapGlyph)
public:
    int32_t index;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t offsetX;
    int32_t offsetY;
    int32_t advance;
    int32_t channel;
    // Flat pairs (previous character, adjustment) in insertion order; null until the first pair.
    dorvan::List<int32_t>* kerning;

    static BitmapGlyph* New();
    void Ctor() {}

    int32_t GetKerning(int32_t previousChar);
    void SetKerning(int32_t previousChar, int32_t amount);
    // Clips the rectangle to the pixel rectangle while the drawn pixels keep their place.
    void Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
};

class BitmapFontData : public dorvan::Object
{
    DORVAN_CLASS(BitmapFontData)
public:
    int32_t charSize;
    int32_t baseOffset;
    int32_t texWidth;
    int32_t texHeight;
    dorvan::String* spriteName;
    dorvan::List<BitmapGlyph*>* glyphs;
    dorvan::Dictionary<int32_t, BitmapGlyph*>* glyphIndex;

    static BitmapFontData* New();
    void Ctor();

    bool get_isValid() { return glyphs != nullptr && glyphs->Count() > 0; }
    int32_t get_charSize() { return charSize; }
    void set_charSize(int32_t value) { charSize = value; }
    int32_t get_baseOffset() { return baseOffset; }
    void set_baseOffset(int32_t value) { baseOffset = value; }
    int32_t get_texWidth() { return texWidth; }
    void set_texWidth(int32_t value) { texWidth = value; }
    int32_t get_texHeight() { return texHeight; }
    void set_texHeight(int32_t value) { texHeight = value; }
    dorvan::String* get_spriteName() { return spriteName; }
    void set_spriteName(dorvan::String* value) { spriteName = value; }
    int32_t get_glyphCount() { return get_isValid() ? glyphs->Count() : 0; }
    dorvan::List<BitmapGlyph*>* get_glyphs() { return glyphs; }

    BitmapGlyph* GetGlyph(int32_t index, bool createIfMissing);
    BitmapGlyph* GetGlyph(int32_t index) { return GetGlyph(index, false); }
    void Clear();
    void Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
};

class UISpriteAtlas;

class BitmapSymbol : public dorvan::Object
{
    DORVAN_CLASS(BitmapSymbol)
public:
    using Rect = VornaEngine::Rect;

    dorvan::String* sequence;
    dorvan::String* spriteName;
    // The resolved atlas sprite (a UISpriteInfo).
    dorvan::Object* sprite;
    bool isValid;
    int32_t length;
    int32_t offsetX;
    int32_t offsetY;
    int32_t width;
    int32_t height;
    int32_t advance;
    Rect uvRect;

    static BitmapSymbol* New();
    void Ctor() {}

    int32_t get_length();
    int32_t get_offsetX() { return offsetX; }
    int32_t get_offsetY() { return offsetY; }
    int32_t get_width() { return width; }
    int32_t get_height() { return height; }
    int32_t get_advance() { return advance; }
    Rect get_uvRect() { return uvRect; }
    bool get_isValid() { return isValid; }
    void MarkAsChanged() { isValid = false; }
    // Resolves the sprite in the atlas and caches its metrics; false, without raising, for a missing
    // atlas, name, sprite or atlas texture.
    bool Validate(UISpriteAtlas* atlas);

    // The last steps of validation, once the atlas has resolved the sprite: its pixel rectangle
    // (y counted downwards), its paddings and the atlas texture's size give the cached metrics, and
    // the symbol becomes valid.
    void ApplySprite(dorvan::Object* sprite, Rect pixels, int32_t paddingLeft, int32_t paddingTop,
                     int32_t paddingRight, int32_t textureWidth, int32_t textureHeight);
};
}  // namespace Kiru
