#pragma once

// A widget drawing a whole texture, or a rectangle of it, with every drawing type of the sprite base.
// It may carry its own texture, material or shader, so it usually has a draw call of its own.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"

namespace Kiru
{
class UITextureWidget : public UISpriteBase
{
    DORVAN_CLASS(UITextureWidget)
public:
    VornaEngine::Rect m_TextureRegion;
    VornaEngine::Texture* m_Texture;
    VornaEngine::Material* m_Material;
    VornaEngine::Shader* m_Shader;
    Vector4 m_Border;
    bool m_KeepAspect;
    int32_t premultipliedCache;

    void Ctor();

    VornaEngine::Texture* GetMainTexture() override;
    void SetMainTexture(VornaEngine::Texture* value) override;
    VornaEngine::Material* GetMaterial() override { return m_Material; }
    void SetMaterial(VornaEngine::Material* value) override;
    VornaEngine::Shader* GetShader() override;
    void SetShader(VornaEngine::Shader* value) override;
    bool GetPremultipliedAlpha() override;
    Vector4 GetBorder() override { return m_Border; }
    void SetBorder(Vector4 value);
    VornaEngine::Rect GetTextureRegion() { return m_TextureRegion; }
    void SetTextureRegion(VornaEngine::Rect value);
    bool GetKeepAspect() { return m_KeepAspect; }
    void SetKeepAspect(bool value);
    Vector4 GetDrawingDimensions() override;
    void MakePixelPerfect() override;
    void OnUpdate() override;
    void OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color32>* cols) override;

private:
    // Alone in its draw call and without a material, a texture or shader change is made on the draw call
    // itself, without rebuilding the panel's batches.
    bool AloneInDrawCall();
};
}  // namespace Kiru
