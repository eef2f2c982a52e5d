#pragma once

// A widget drawing one named sprite of a sprite atlas, with the sprite's padding put back around it and
// its border kept at pixel size when sliced. Screens switch pictures by setting the sprite name.

#include "Scripts/Kit/Elements/UISpriteBase.h"

namespace Kiru
{
class UISpriteAtlas;
class UISpriteInfo;

class UISpriteWidget : public UISpriteBase
{
    DORVAN_CLASS(UISpriteWidget)
public:
    UISpriteAtlas* m_Atlas;
    dorvan::String* m_SpriteName;
    bool storedFillCenter;
    UISpriteInfo* m_Sprite;
    bool m_SpriteResolved;

    void Ctor();

    UISpriteAtlas* GetAtlas() { return m_Atlas; }
    void SetAtlas(UISpriteAtlas* value);
    dorvan::String* GetSpriteName() { return m_SpriteName; }
    void SetSpriteName(dorvan::String* value);
    bool GetHasSprite() { return ResolveSprite() != nullptr; }
    UISpriteInfo* ResolveSprite();
    void UseSprite(UISpriteInfo* info);
    [[deprecated("Use 'centerType' instead")]] bool GetDrawCenter() { return DrawsCenter(); }
    [[deprecated("Use 'centerType' instead")]] void SetDrawCenter(bool value) { SetDrawsCenter(value); }
    // What the older centre switch reads and writes, for managed callers that still use it.
    bool DrawsCenter() { return centerType != AdvancedType::Invisible; }
    void SetDrawsCenter(bool value);

    VornaEngine::Material* GetMaterial() override;
    float GetPixelSize() override;
    bool GetPremultipliedAlpha() override;
    Vector4 GetBorder() override;
    int32_t GetMinWidth() override;
    int32_t GetMinHeight() override;
    Vector4 GetDrawingDimensions() override;
    void MakePixelPerfect() override;
    void OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols) override;
    void OnInit() override;
    void OnUpdate() override;
};
}  // namespace Kiru
