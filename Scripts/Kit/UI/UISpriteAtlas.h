#pragma once

// The kit's sprite atlas: one material whose main texture holds many sprites, and each sprite's pixel
// rectangle, nine-slice border and trimmed padding, found by name. An atlas may hand every question to
// a replacement atlas; the chain never closes a cycle. Main thread only.

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"

namespace Kiru
{
// One sprite of an atlas, in pixels of the atlas texture with y counted down from its top edge.
class UISpriteInfo : public dorvan::Object
{
    DORVAN_CLASS(UISpriteInfo)
public:
    static constexpr const char* kDefaultName = "Sprite";

    dorvan::String* name;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t borderLeft;
    int32_t borderRight;
    int32_t borderTop;
    int32_t borderBottom;
    int32_t paddingLeft;
    int32_t paddingRight;
    int32_t paddingTop;
    int32_t paddingBottom;

    static UISpriteInfo* New();
    void Ctor();
    bool GetHasBorder() { return (borderLeft | borderBottom | borderRight | borderTop) != 0; }
    bool GetHasPadding() { return (paddingLeft | paddingBottom | paddingRight | paddingTop) != 0; }
    void SetRect(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight);
    void SetPadding(int32_t left, int32_t bottom, int32_t right, int32_t top);
    void SetBorder(int32_t left, int32_t bottom, int32_t right, int32_t top);
    void CopyFrom(UISpriteInfo* other);
    void CopyBorderFrom(UISpriteInfo* other);
};

// A sprite in the older stored form: rectangles in pixels or texture coordinates, paddings as fractions.
class UILegacySprite : public dorvan::Object
{
    DORVAN_CLASS(UILegacySprite)
public:
    static constexpr const char* kDefaultName = "Unnamed";

    dorvan::String* name;
    VornaEngine::Rect outer;
    VornaEngine::Rect inner;
    float paddingLeft;
    float paddingRight;
    float paddingTop;
    float paddingBottom;

    void Ctor();
    bool GetHasPadding() { return paddingLeft != 0.0f || paddingRight != 0.0f || paddingTop != 0.0f || paddingBottom != 0.0f; }
};

class UISpriteAtlas : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UISpriteAtlas)
public:
    enum LegacyCoordinates : int32_t
    {
        Pixels = 0,
        TextureCoordinates = 1,
    };
    // Longest replacement chain the setter walks looking for a cycle.
    static constexpr int32_t kMaxReplacementChain = 1024;

    VornaEngine::Material* m_Material;
    dorvan::List<UISpriteInfo*>* sprites;
    float m_PixelSize;
    UISpriteAtlas* m_Replacement;
    LegacyCoordinates legacyCoordinates;
    dorvan::List<UILegacySprite*>* legacySprites;
    int32_t premultipliedState;
    dorvan::Dictionary<dorvan::String*, int32_t>* spriteIndex;

    void Ctor();

    VornaEngine::Material* GetMaterial();
    void SetMaterial(VornaEngine::Material* value);
    bool GetPremultipliedAlpha();
    dorvan::List<UISpriteInfo*>* GetSpriteList();
    void SetSpriteList(dorvan::List<UISpriteInfo*>* value);
    VornaEngine::Texture* GetTexture();
    float GetPixelSize();
    void SetPixelSize(float value);
    UISpriteAtlas* GetReplacement() { return m_Replacement; }
    // Refuses, with an error, a replacement whose chain leads back here through a third atlas.
    void SetReplacement(UISpriteAtlas* value);

    UISpriteInfo* GetSprite(dorvan::String* spriteName);
    void RebuildSpriteIndex();
    void SortByName();
    BufferList<dorvan::String*>* GetSpriteNames();
    BufferList<dorvan::String*>* GetSpriteNames(dorvan::String* match);
    bool References(UISpriteAtlas* atlas);
    static bool AreRelated(UISpriteAtlas* a, UISpriteAtlas* b);
    void MarkAsChanged();
    bool Upgrade();

private:
    UISpriteAtlas* ChainEnd();
    void EnsureLists();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UISpriteAtlas::LegacyCoordinates)
