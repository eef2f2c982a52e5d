#pragma once

// A sprite widget whose image is an engine sprite: texture, pixel rectangle, trimmed margins and packing
// offset come from the sprite, drawn with every drawing type of the sprite base; and the frame animation
// that flips engine sprites on a sprite renderer or on such a widget. Main thread only.

#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"

namespace Kiru
{
class UIPlainSprite : public UISpriteBase
{
    DORVAN_CLASS(UIPlainSprite)
public:
    VornaEngine::Sprite* m_Sprite;
    VornaEngine::Material* m_Material;
    VornaEngine::Shader* m_Shader;
    Vector4 m_Border;
    bool m_FixedAspect;
    VornaEngine::Sprite* nextSprite;
    int32_t premultipliedState;

    void Ctor();

    VornaEngine::Sprite* GetSprite2D() { return m_Sprite; }
    void SetSprite2D(VornaEngine::Sprite* value);
    VornaEngine::Material* GetMaterial() override { return m_Material; }
    void SetMaterial(VornaEngine::Material* value) override;
    VornaEngine::Shader* GetShader() override;
    void SetShader(VornaEngine::Shader* value) override;
    VornaEngine::Texture* GetMainTexture() override;
    bool GetPremultipliedAlpha() override;
    Vector4 GetBorder() override { return m_Border; }
    void SetBorder(Vector4 value);
    Vector4 GetDrawingDimensions() override;
    void OnUpdate() override;
    void MakePixelPerfect() override;
    void OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols) override;

private:
    // The trimmed margins (left, bottom, right, top) and the whole size, in whole pixels.
    void SpriteMetrics(int32_t& left, int32_t& bottom, int32_t& right, int32_t& top, int32_t& rw, int32_t& rh);
};

class UIPlainSpriteAnimation : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIPlainSpriteAnimation)
public:
    int32_t framesPerSecond;
    bool ignoreTimeScale;
    bool loop;
    dorvan::Array<VornaEngine::Sprite*>* frames;
    VornaEngine::SpriteRenderer* m_SpriteRenderer;
    UIPlainSprite* m_PlainSprite;
    int32_t frameIndex;
    float nextFrameTime;

    void Ctor();

    bool GetIsPlaying() { return GetEnabled(); }
    int32_t GetFramesPerSecond() { return framesPerSecond; }
    void SetFramesPerSecond(int32_t value) { framesPerSecond = value; }
    void Play();
    void Pause() { SetEnabled(false); }
    void Rewind();
    void Start() { Play(); }
    void Update();

private:
    float Now();
    void ShowCurrentFrame();
};
}  // namespace Kiru
