#pragma once

// The kit's font asset: a bitmap font (a glyph table over a texture), a dynamic engine font, or a
// reference to another font (`replacement`) that answers for it. Every member except the replacement
// itself follows the replacement chain to its last font. The chain never loops: an assignment that would
// close a cycle is refused. Main thread only.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Text/BitmapFont.h"

namespace Kiru
{
class UISpriteAtlas;
class UISpriteInfo;

class UIFont : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIFont)
public:
    using Material = VornaEngine::Material;
    using Font = VornaEngine::Font;
    using FontStyle = VornaEngine::FontStyle;
    using Rect = VornaEngine::Rect;

    // Marker texts searched for in shader names.
    static constexpr const char16_t* kPremultipliedMarker = u"Premultiplied";
    static constexpr const char16_t* kPackedMarker = u"Packed";

    Material* mMat;
    Rect mUVRect;
    BitmapFontData* mFont;
    // The sprite atlas holding the font's sprite and its symbols' sprites.
    UISpriteAtlas* mAtlas;
    UIFont* mReplacement;
    dorvan::List<BitmapSymbol*>* mSymbols;
    Font* mDynamicFont;
    int32_t mDynamicFontSize;
    FontStyle mDynamicFontStyle;
    int32_t mPMA;
    int32_t mPacked;
    // The font's sprite in the atlas, looked up on first use and dropped by MarkAsChanged.
    UISpriteInfo* mSprite;

    void Ctor();

    // The last font of the replacement chain (this font when it has none).
    UIFont* Resolve();

    BitmapFontData* get_bmFont();
    void set_bmFont(BitmapFontData* value);
    int32_t get_texWidth();
    void set_texWidth(int32_t value);
    int32_t get_texHeight();
    void set_texHeight(int32_t value);
    bool get_hasSymbols();
    dorvan::List<BitmapSymbol*>* get_symbols();
    bool get_isDynamic();
    Font* get_dynamicFont();
    void set_dynamicFont(Font* value);
    FontStyle get_dynamicFontStyle();
    void set_dynamicFontStyle(FontStyle value);
    int32_t get_defaultSize();
    void set_defaultSize(int32_t value);
    [[deprecated("Use UIFont.defaultSize instead")]] int32_t get_size() { return get_defaultSize(); }
    [[deprecated("Use UIFont.defaultSize instead")]] void set_size(int32_t value) { set_defaultSize(value); }
    // The engine's glyph texture of a dynamic font; none for a bitmap font.
    VornaEngine::Texture* get_dynamicTexture();
    Material* get_material();
    void set_material(Material* value);
    bool get_premultipliedAlphaShader();
    bool get_packedFontShader();
    [[deprecated("Use UIFont.premultipliedAlphaShader instead")]] bool get_premultipliedAlpha()
    {
        return get_premultipliedAlphaShader();
    }
    VornaEngine::Texture2D* get_texture();
    UISpriteAtlas* get_atlas();
    void set_atlas(UISpriteAtlas* value);
    UISpriteInfo* get_sprite();
    Rect get_uvRect();
    void set_uvRect(Rect value);
    dorvan::String* get_spriteName();
    void set_spriteName(dorvan::String* value);
    UIFont* get_replacement() { return mReplacement; }
    void set_replacement(UIFont* value);

    void MarkAsChanged();
    bool References(UIFont* font);
    static bool CheckIfRelated(UIFont* a, UIFont* b);

    BitmapSymbol* GetSymbol(dorvan::String* sequence, bool createIfMissing);
    void AddSymbol(dorvan::String* sequence, dorvan::String* spriteName);
    void RemoveSymbol(dorvan::String* sequence);
    void RenameSymbol(dorvan::String* before, dorvan::String* after);
    bool UsesSprite(dorvan::String* spriteName);
    // The first symbol of this font's own list whose sequence starts at the offset and that resolves in
    // the chain's atlas.
    BitmapSymbol* MatchSymbol(dorvan::String* text, int32_t offset, int32_t textLength);

private:
    void UpdateUVRect();
    void Trim();
    static bool ShaderNameHas(Material* material, const char16_t* marker);
};

}  // namespace Kiru
