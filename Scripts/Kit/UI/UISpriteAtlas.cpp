/*
 * Answers sprite, material and pixel-size questions for an atlas, following the replacement links
 * to the last atlas of the chain, whose own fields hold the answer. Sprites are found through an
 * index from name to list position, rebuilt when its count differs from the list's or an entry
 * points outside it. A sprite list that is still empty is first filled from the older stored
 * sprites by Upgrade. Replacing a live material, changing the pixel size or changing the
 * replacement ends in MarkAsChanged, which makes widgets, fonts and labels on related atlases take
 * their atlas afresh.
 */
#include "Scripts/Kit/UI/UISpriteAtlas.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Engine/Assets/Resources.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kiru
{
namespace
{
using AtlasObject = VornaEngine::Object;

constexpr const char* kAtlasCycleError = "An atlas cannot be replaced by an atlas whose replacements lead back to it: ";

int32_t AtlasNearest(float value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

// Whether the sprite's lower-cased name holds every part.
bool AtlasNameHoldsAll(dorvan::String* lowered, dorvan::Array<dorvan::String*>* parts)
{
    // The parts must already be lower-cased by the caller. Their order does not matter, so the
    // parts "red" and "btn" both match "btn_red", and an empty array matches any name.
    for (size_t i = 0; i < parts->Length(); ++i)
        if (dorvan::IndexOfCulture(lowered, parts->Data()[i]) < 0)
            return false;
    return true;
}
}  // namespace

// Runs Ctor explicitly after the allocation, which puts the default name in place; Upgrade and
// other callers then fill in the numbers.
UISpriteInfo* UISpriteInfo::New()
{
    UISpriteInfo* info = dorvan::New<UISpriteInfo>();
    info->Ctor();
    return info;
}

void UISpriteInfo::Ctor()
{
    name = dorvan::NewStringUtf8(kDefaultName);
}

void UISpriteInfo::SetRect(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight)
{
    x = inX;
    y = inY;
    width = inWidth;
    height = inHeight;
}

// The arguments run left, bottom, right, top, while the fields are declared left, right, top,
// bottom. All four are int32_t, so a call in field order would compile and silently swap the
// sides. SetBorder takes the same order.
void UISpriteInfo::SetPadding(int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    paddingLeft = left;
    paddingBottom = bottom;
    paddingRight = right;
    paddingTop = top;
}

void UISpriteInfo::SetBorder(int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    borderLeft = left;
    borderBottom = bottom;
    borderRight = right;
    borderTop = top;
}

// Copies every field; the name is copied as a reference, so both sprites point to the same string
// object afterwards. The null check stands before the first write, so a null source is caught
// while this sprite is still unchanged.
void UISpriteInfo::CopyFrom(UISpriteInfo* other)
{
    dorvan::NullCheck(other);
    name = other->name;
    SetRect(other->x, other->y, other->width, other->height);
    CopyBorderFrom(other);
    paddingLeft = other->paddingLeft;
    paddingRight = other->paddingRight;
    paddingTop = other->paddingTop;
    paddingBottom = other->paddingBottom;
}

void UISpriteInfo::CopyBorderFrom(UISpriteInfo* other)
{
    dorvan::NullCheck(other);
    borderLeft = other->borderLeft;
    borderRight = other->borderRight;
    borderTop = other->borderTop;
    borderBottom = other->borderBottom;
}

// The unit rectangle covers the whole texture when read as texture coordinates. Outer and inner
// start equal, which Upgrade turns into four zero borders.
void UILegacySprite::Ctor()
{
    name = dorvan::NewStringUtf8(kDefaultName);
    outer = VornaEngine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
    inner = VornaEngine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
}

void UISpriteAtlas::Ctor()
{
    sprites = dorvan::List<UISpriteInfo*>::New();
    m_PixelSize = 1.0f;
    legacySprites = dorvan::List<UILegacySprite*>::New();
    // -1 means the shader has not been asked yet; 0 and 1 are the remembered answers of
    // GetPremultipliedAlpha.
    premultipliedState = -1;
    spriteIndex = dorvan::Dictionary<dorvan::String*, int32_t>::New();
}

void UISpriteAtlas::EnsureLists()
{
    // Loaded atlases may come without the lists.
    if (sprites == nullptr)
        sprites = dorvan::List<UISpriteInfo*>::New();
    // Each container is checked on its own, so one that was loaded is kept even when another is
    // missing.
    if (legacySprites == nullptr)
        legacySprites = dorvan::List<UILegacySprite*>::New();
    if (spriteIndex == nullptr)
        spriteIndex = dorvan::Dictionary<dorvan::String*, int32_t>::New();
}

// Returns this atlas itself when it has no live replacement; a destroyed replacement counts as
// none. The loop has no step limit and relies on SetReplacement refusing links that would close a
// cycle.
UISpriteAtlas* UISpriteAtlas::ChainEnd()
{
    UISpriteAtlas* atlas = this;
    while (AtlasObject::IsAlive(atlas->m_Replacement))
        atlas = atlas->m_Replacement;
    return atlas;
}

VornaEngine::Material* UISpriteAtlas::GetMaterial()
{
    return ChainEnd()->m_Material;
}

void UISpriteAtlas::SetMaterial(VornaEngine::Material* value)
{
    UISpriteAtlas* end = ChainEnd();
    if (AtlasObject::IsAlive(end->m_Material))
    {
        // Users are refreshed once with the old material still in place and once with the new one.
        // The cached premultiplied answer is reset between the two, because a user refreshed by
        // the first call may ask for it and store the old material's answer again.
        end->MarkAsChanged();
        end->premultipliedState = -1;
        end->m_Material = value;
        end->MarkAsChanged();
    }
    else
    {
        end->premultipliedState = 0;
        end->m_Material = value;
    }
}

bool UISpriteAtlas::GetPremultipliedAlpha()
{
    // Walks the chain by recursion, so the answer is cached on the last atlas only and the atlases
    // before it keep no copy that could go stale.
    if (AtlasObject::IsAlive(m_Replacement))
        return m_Replacement->GetPremultipliedAlpha();
    if (premultipliedState != -1)
        return premultipliedState == 1;
    const bool premultiplied =
        AtlasObject::IsAlive(m_Material) && UISpriteBase::IsPremultipliedShader(m_Material->GetShader());
    premultipliedState = premultiplied ? 1 : 0;
    return premultiplied;
}

// Hands out the live list of the last atlas, not a copy, so a caller's edits change the atlas
// itself. Upgrade runs only for an empty list, so sprites already present are never converted
// over.
dorvan::List<UISpriteInfo*>* UISpriteAtlas::GetSpriteList()
{
    UISpriteAtlas* end = ChainEnd();
    end->EnsureLists();
    if (end->sprites->Count() == 0)
        end->Upgrade();
    return end->sprites;
}

// A null list is accepted here, because EnsureLists puts an empty one in its place before the next
// read.
void UISpriteAtlas::SetSpriteList(dorvan::List<UISpriteInfo*>* value)
{
    ChainEnd()->sprites = value;
}

VornaEngine::Texture* UISpriteAtlas::GetTexture()
{
    VornaEngine::Material* material = GetMaterial();
    return AtlasObject::IsAlive(material) ? material->GetMainTexture() : nullptr;
}

float UISpriteAtlas::GetPixelSize()
{
    return ChainEnd()->m_PixelSize;
}

void UISpriteAtlas::SetPixelSize(float value)
{
    UISpriteAtlas* end = ChainEnd();
    // The comparison below uses the clamped value, so asking for 10 on an atlas already at 4
    // changes nothing and spares the costly refresh in MarkAsChanged.
    const float clamped = std::clamp(value, 0.25f, 4.0f);
    if (end->m_PixelSize == clamped)
        return;
    end->m_PixelSize = clamped;
    end->MarkAsChanged();
}

// Links this atlas to another one, or unlinks it when given null or itself. The cycle checks come
// before any change to this atlas, so a refused replacement leaves the old link, the material and
// the users as they were.
void UISpriteAtlas::SetReplacement(UISpriteAtlas* value)
{
    UISpriteAtlas* v = value == this ? nullptr : value;
    if (m_Replacement == v)
        return;
    // A two-atlas loop is resolved in favour of the newer request: if A is replaced by B and B is
    // now given A, A's link is cleared first and B then points to A.
    if (AtlasObject::IsAlive(v) && v->m_Replacement == this)
        v->SetReplacement(nullptr);
    // A longer chain that leads back here would make every walk along it endless.
    if (AtlasObject::IsAlive(v))
    {
        UISpriteAtlas* walk = v->m_Replacement;
        // With B leading to C and C to A, giving B to A makes the walk go from C to A, meet this
        // atlas and refuse. The step limit ends the walk on a loop that does not pass through this
        // atlas, which the first test would never meet.
        for (int32_t steps = 0; AtlasObject::IsAlive(walk); ++steps, walk = walk->m_Replacement)
        {
            if (walk == this || steps >= kMaxReplacementChain)
            {
                VornaEngine::Debug::LogLevel2(
                    dorvan::NewStringUtf8(std::string(kAtlasCycleError) + dorvan::ToUtf8(GetName())), this);
                return;
            }
        }
    }
    // Has to run before the link is overwritten: MarkAsChanged forwards along m_Replacement, so
    // this is the last moment at which the old chain and its users can be reached from here.
    if (AtlasObject::IsAlive(m_Replacement))
        MarkAsChanged();
    m_Replacement = v;
    // GetMaterial reads from the end of the chain, so the own material is out of use from here on.
    // It does not come back when the replacement is removed later; it has to be set again.
    if (AtlasObject::IsAlive(v))
        m_Material = nullptr;
    MarkAsChanged();
}

// Looks a sprite up by exact name at the end of the chain and returns null for a null, empty or
// unknown name. The index gives the fast path; the list itself has the last word when the index
// has no entry.
UISpriteInfo* UISpriteAtlas::GetSprite(dorvan::String* spriteName)
{
    if (AtlasObject::IsAlive(m_Replacement))
        return m_Replacement->GetSprite(spriteName);
    if (dorvan::IsNullOrEmpty(spriteName))
        return nullptr;
    EnsureLists();
    if (sprites->Count() == 0)
        Upgrade();
    if (sprites->Count() == 0)
        return nullptr;
    // Equal counts are taken as the sign that the index still fits the list, so adding or removing
    // a sprite leads to a rebuild at the next lookup.
    if (spriteIndex->Count() != sprites->Count())
        RebuildSpriteIndex();
    int32_t index = -1;
    if (spriteIndex->TryGetValue(spriteName, index))
    {
        if (index >= 0 && index < sprites->Count())
            return sprites->Get(index);
        // The stored position lies outside the list, so it dates from an earlier state. After the
        // rebuild every position comes from the present list, so the second lookup needs no range
        // check.
        RebuildSpriteIndex();
        return spriteIndex->TryGetValue(spriteName, index) ? sprites->Get(index) : nullptr;
    }
    // Reached when the index lacks the name, as after a sprite was renamed without a change in the
    // count. A hit rebuilds the index so that the next lookup is direct; a name the atlas does not
    // hold costs this full scan on each call.
    for (int32_t i = 0; i < sprites->Count(); ++i)
    {
        UISpriteInfo* sprite = sprites->Get(i);
        if (sprite == nullptr || dorvan::IsNullOrEmpty(sprite->name))
            continue;
        if (dorvan::StringEquals(sprite->name, spriteName))
        {
            RebuildSpriteIndex();
            return sprite;
        }
    }
    return nullptr;
}

void UISpriteAtlas::RebuildSpriteIndex()
{
    EnsureLists();
    spriteIndex->Clear();
    // The first sprite of a name keeps it and sprites without a name are left out; an atlas holding such
    // sprites has fewer entries than sprites, so its lookups rebuild the index.
    for (int32_t i = 0; i < sprites->Count(); ++i)
    {
        // For the names A, B, A the index holds A at 0 and B at 1: two entries against three
        // sprites.
        UISpriteInfo* sprite = sprites->Get(i);
        if (sprite != nullptr && !dorvan::IsNullOrEmpty(sprite->name) && !spriteIndex->ContainsKey(sprite->name))
            spriteIndex->Add(sprite->name, i);
    }
}

// Sorts this atlas's own list in place and does not follow the replacement chain. The sort is
// stable, so sprites sharing a name keep their order and the first of them stays the one that
// RebuildSpriteIndex picks.
void UISpriteAtlas::SortByName()
{
    EnsureLists();
    UISpriteInfo** items = sprites->m_Items != nullptr ? sprites->m_Items->Data() : nullptr;
    if (items == nullptr)
        return;
    // The range ends at Count() because the backing array can be longer than the list. A null
    // sprite is compared by a null name instead of being dereferenced.
    std::stable_sort(items, items + sprites->Count(), [](UISpriteInfo* a, UISpriteInfo* b) {
        return dorvan::Compare(a != nullptr ? a->name : nullptr, b != nullptr ? b->name : nullptr) < 0;
    });
}

// Builds a new list on each call, in list order; a name held by two sprites appears twice.
BufferList<dorvan::String*>* UISpriteAtlas::GetSpriteNames()
{
    dorvan::List<UISpriteInfo*>* list = GetSpriteList();
    BufferList<dorvan::String*>* names = BufferList<dorvan::String*>::New();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        UISpriteInfo* sprite = list->Get(i);
        if (sprite != nullptr && !dorvan::IsNullOrEmpty(sprite->name))
            names->Add(sprite->name);
    }
    return names;
}

// Searches in two passes. A sprite whose whole name equals the text, ignoring case, is returned
// alone; otherwise the text is split at spaces and each sprite whose name holds all the words is
// listed. So "red btn" finds both "BTN_Red" and "red_btn_large".
BufferList<dorvan::String*>* UISpriteAtlas::GetSpriteNames(dorvan::String* match)
{
    if (dorvan::IsNullOrEmpty(match))
        return GetSpriteNames();
    dorvan::List<UISpriteInfo*>* list = GetSpriteList();
    BufferList<dorvan::String*>* names = BufferList<dorvan::String*>::New();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        UISpriteInfo* sprite = list->Get(i);
        if (sprite != nullptr && dorvan::EqualsOrdinalIgnoreCase(sprite->name, match))
        {
            names->Add(sprite->name);
            return names;
        }
    }
    dorvan::Array<dorvan::String*>* parts = dorvan::Split(match, u" ", true);
    for (size_t i = 0; i < parts->Length(); ++i)
        parts->Data()[i] = dorvan::ToLower(parts->Data()[i]);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        UISpriteInfo* sprite = list->Get(i);
        if (sprite != nullptr && sprite->name != nullptr &&
            AtlasNameHoldsAll(dorvan::ToLower(sprite->name), parts))
            names->Add(sprite->name);
    }
    return names;
}

// True for this atlas itself and for any live atlas further along its replacement chain.
bool UISpriteAtlas::References(UISpriteAtlas* atlas)
{
    if (!AtlasObject::IsAlive(atlas))
        return false;
    if (atlas == this)
        return true;
    return AtlasObject::IsAlive(m_Replacement) && m_Replacement->References(atlas);
}

// Relation runs along the chain in either direction. Two atlases that merely share a replacement
// are not related to each other, though both are related to that replacement.
bool UISpriteAtlas::AreRelated(UISpriteAtlas* a, UISpriteAtlas* b)
{
    if (!AtlasObject::IsAlive(a) || !AtlasObject::IsAlive(b))
        return false;
    return a == b || a->References(b) || b->References(a);
}

void UISpriteAtlas::MarkAsChanged()
{
    // Forwarding first lets the atlases further along refresh their own users too. A user related
    // to several atlases of the chain is therefore refreshed more than once.
    if (AtlasObject::IsAlive(m_Replacement))
        m_Replacement->MarkAsChanged();
    // Every user sets the atlas (or the font on it) to none and back, which drops its cached sprite data.
    if (auto* widgets = VornaEngine::Object::FindObjectsOfType<UISpriteWidget>())
    {
        for (size_t i = 0; i < widgets->Length(); ++i)
        {
            UISpriteWidget* widget = widgets->Data()[i];
            if (!AtlasObject::IsAlive(widget) || !AreRelated(this, widget->GetAtlas()))
                continue;
            // The atlas must be read before the setter clears it, or there would be nothing to put
            // back.
            UISpriteAtlas* atlas = widget->GetAtlas();
            widget->SetAtlas(nullptr);
            widget->SetAtlas(atlas);
        }
    }
    // Fonts are assets as often as scene objects, so every loaded one is visited.
    // The engine types the answer by the element type asked for: an array of fonts behind the declared
    // array of objects.
    auto* found = reinterpret_cast<dorvan::Object*>(
        VornaEngine::Resources::FindObjectsOfTypeAll(VornaEngine::ElementTypeOf<UIFont>()));
    // The checked cast gives null when the answer is no font array, and the fonts are then passed
    // over.
    if (auto* fonts = dorvan::As<dorvan::Array<UIFont*>>(found))
    {
        for (size_t i = 0; i < fonts->Length(); ++i)
        {
            UIFont* font = fonts->Data()[i];
            if (!AtlasObject::IsAlive(font) || !AreRelated(this, font->get_atlas()))
                continue;
            UISpriteAtlas* atlas = font->get_atlas();
            font->set_atlas(nullptr);
            font->set_atlas(atlas);
        }
    }
    // Must precede the read of s_ActiveLabels, which is dereferenced below without a null check.
    UILabel::EnsureLabelStatics();
    BufferList<UILabel*>* labels = UILabel::s_ActiveLabels;
    for (int32_t i = 0; i < labels->count; ++i)
    {
        UILabel* label = labels->Get(i);
        if (!AtlasObject::IsAlive(label))
            continue;
        // A label is matched through the atlas of its bitmap font, so it is the font that is taken
        // off and put back here.
        UIFont* font = label->get_bitmapFont();
        if (!AtlasObject::IsAlive(font) || !AreRelated(this, font->get_atlas()))
            continue;
        label->set_bitmapFont(nullptr);
        label->set_bitmapFont(font);
    }
}

// Converts the older stored sprites into pixel sprites and returns true only if it did so. It
// needs an empty sprite list, at least one legacy sprite and a live material; otherwise it returns
// false and changes no sprite.
bool UISpriteAtlas::Upgrade()
{
    if (AtlasObject::IsAlive(m_Replacement))
        return m_Replacement->Upgrade();
    EnsureLists();
    if (sprites->Count() != 0 || legacySprites->Count() == 0 || !AtlasObject::IsAlive(m_Material))
        return false;
    VornaEngine::Texture* texture = m_Material->GetMainTexture();
    // Without a live texture the size is taken as 512 by 512, which matters only for rectangles
    // stored as texture coordinates.
    const int32_t w = AtlasObject::IsAlive(texture) ? texture->get_width() : 512;
    const int32_t h = AtlasObject::IsAlive(texture) ? texture->get_height() : 512;
    for (int32_t i = 0; i < legacySprites->Count(); ++i)
    {
        UILegacySprite* legacy = legacySprites->Get(i);
        if (legacy == nullptr)
            continue;
        VornaEngine::Rect outer = legacy->outer;
        VornaEngine::Rect inner = legacy->inner;
        if (legacyCoordinates == TextureCoordinates)
        {
            outer = KiruMathUtil::ConvertToPixels(outer, w, h, true);
            inner = KiruMathUtil::ConvertToPixels(inner, w, h, true);
        }
        UISpriteInfo* sprite = UISpriteInfo::New();
        sprite->name = legacy->name;
        sprite->x = AtlasNearest(outer.xMin());
        sprite->y = AtlasNearest(outer.yMin());
        sprite->width = AtlasNearest(outer.width);
        sprite->height = AtlasNearest(outer.height);
        // Paddings are stored as fractions of the outer size: 0.1 of a sprite 100 pixels wide
        // becomes 10 pixels.
        sprite->paddingLeft = AtlasNearest(legacy->paddingLeft * outer.width);
        sprite->paddingRight = AtlasNearest(legacy->paddingRight * outer.width);
        sprite->paddingTop = AtlasNearest(legacy->paddingTop * outer.height);
        sprite->paddingBottom = AtlasNearest(legacy->paddingBottom * outer.height);
        // Borders are the gaps between the two rectangles. With outer running from 10 to 110 and
        // inner from 15 to 95 across, the left border is 5 and the right one 15. As y counts down,
        // yMin is the top edge.
        sprite->borderLeft = AtlasNearest(inner.xMin() - outer.xMin());
        sprite->borderRight = AtlasNearest(outer.xMax() - inner.xMax());
        sprite->borderTop = AtlasNearest(inner.yMin() - outer.yMin());
        sprite->borderBottom = AtlasNearest(outer.yMax() - inner.yMax());
        sprites->Add(sprite);
    }
    // The converted sprites now stand in for the legacy ones, and the empty list keeps a later
    // call from converting them again.
    legacySprites->Clear();
    return true;
}

DORVAN_DEFINE_CLASS(UISpriteInfo, "", "UISpriteInfo", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("name", &UISpriteInfo::name);
    c.Field("x", &UISpriteInfo::x);
    c.Field("y", &UISpriteInfo::y);
    c.Field("width", &UISpriteInfo::width);
    c.Field("height", &UISpriteInfo::height);
    c.Field("borderLeft", &UISpriteInfo::borderLeft);
    c.Field("borderRight", &UISpriteInfo::borderRight);
    c.Field("borderTop", &UISpriteInfo::borderTop);
    c.Field("borderBottom", &UISpriteInfo::borderBottom);
    c.Field("paddingLeft", &UISpriteInfo::paddingLeft);
    c.Field("paddingRight", &UISpriteInfo::paddingRight);
    c.Field("paddingTop", &UISpriteInfo::paddingTop);
    c.Field("paddingBottom", &UISpriteInfo::paddingBottom);
    c.Constructor<&UISpriteInfo::Ctor>();
    c.Method<&UISpriteInfo::GetHasBorder>("get_hasBorder");
    c.Method<&UISpriteInfo::GetHasPadding>("get_hasPadding");
    c.Method<&UISpriteInfo::SetRect>("SetRect");
    c.Method<&UISpriteInfo::SetPadding>("SetPadding");
    c.Method<&UISpriteInfo::SetBorder>("SetBorder");
    c.Method<&UISpriteInfo::CopyFrom>("CopyFrom");
    c.Method<&UISpriteInfo::CopyBorderFrom>("CopyBorderFrom");
}

DORVAN_DEFINE_CLASS(UILegacySprite, "UISpriteAtlas", "LegacySprite", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("name", &UILegacySprite::name);
    c.Field("outer", &UILegacySprite::outer);
    c.Field("inner", &UILegacySprite::inner);
    c.Field("paddingLeft", &UILegacySprite::paddingLeft);
    c.Field("paddingRight", &UILegacySprite::paddingRight);
    c.Field("paddingTop", &UILegacySprite::paddingTop);
    c.Field("paddingBottom", &UILegacySprite::paddingBottom);
    c.Constructor<&UILegacySprite::Ctor>();
    c.Method<&UILegacySprite::GetHasPadding>("get_hasPadding");
}

DORVAN_DEFINE_CLASS(UISpriteAtlas, "", "UISpriteAtlas", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("material", &UISpriteAtlas::m_Material, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("sprites", &UISpriteAtlas::sprites, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("pixelSize", &UISpriteAtlas::m_PixelSize, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("replacement", &UISpriteAtlas::m_Replacement, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("legacyCoordinates", &UISpriteAtlas::legacyCoordinates, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("legacySprites", &UISpriteAtlas::legacySprites, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    // This field and the next are derived from the stored ones, so they stay out of the saved data
    // and are worked out again on demand.
    c.Field("premultipliedState", &UISpriteAtlas::premultipliedState, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("spriteIndex", &UISpriteAtlas::spriteIndex, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UISpriteAtlas::Ctor>();
    c.Method<&UISpriteAtlas::GetMaterial>("get_material");
    c.Method<&UISpriteAtlas::SetMaterial>("set_material");
    c.Method<&UISpriteAtlas::GetPremultipliedAlpha>("get_premultipliedAlpha");
    c.Method<&UISpriteAtlas::GetSpriteList>("get_spriteList");
    c.Method<&UISpriteAtlas::SetSpriteList>("set_spriteList");
    c.Method<&UISpriteAtlas::GetTexture>("get_texture");
    c.Method<&UISpriteAtlas::GetPixelSize>("get_pixelSize");
    c.Method<&UISpriteAtlas::SetPixelSize>("set_pixelSize");
    c.Method<&UISpriteAtlas::GetReplacement>("get_replacement");
    c.Method<&UISpriteAtlas::SetReplacement>("set_replacement");
    c.Method<&UISpriteAtlas::GetSprite>("GetSprite");
    c.Method<&UISpriteAtlas::RebuildSpriteIndex>("RebuildSpriteIndex");
    c.Method<&UISpriteAtlas::SortByName>("SortByName");
    // The cast picks one of the two overloads, whose bare name would be ambiguous as a template
    // argument.
    c.Method<static_cast<BufferList<dorvan::String*>* (UISpriteAtlas::*)()>(&UISpriteAtlas::GetSpriteNames)>(
        "GetSpriteNames");
    c.Method<static_cast<BufferList<dorvan::String*>* (UISpriteAtlas::*)(dorvan::String*)>(
        &UISpriteAtlas::GetSpriteNames)>("GetSpriteNames");
    c.Method<&UISpriteAtlas::References>("References");
    c.Method<&UISpriteAtlas::AreRelated>("AreRelated");
    c.Method<&UISpriteAtlas::MarkAsChanged>("MarkAsChanged");
    c.Method<&UISpriteAtlas::Upgrade>("Upgrade");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UISpriteAtlas::LegacyCoordinates, "UISpriteAtlas", "LegacyCoordinates", Kiru::kKitAssemblyName)
{
    // These values repeat the C++ enumerators and must change together with them, since Upgrade
    // compares the stored number with TextureCoordinates.
    c.Constant("Pixels", 0, dorvan::kFieldPublic);
    c.Constant("TextureCoordinates", 1, dorvan::kFieldPublic);
}
