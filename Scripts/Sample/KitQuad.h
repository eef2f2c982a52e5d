#pragma once

// A sample kit widget: one quad over its drawn rectangle in the widget's colour (times its cumulative
// alpha), over its texture, drawn with the kit's default widget shader.

#include "Scripts/Kit/Elements/UIElement.h"

namespace VornaSample
{
class KitQuad : public Kiru::UIElement
{
    DORVAN_CLASS(KitQuad)
public:
    using Vector3 = VornaEngine::Vector3;
    using Vector2 = VornaEngine::Vector2;

    VornaEngine::Texture* texture;

    VornaEngine::Texture* GetMainTexture() override { return texture; }
    VornaEngine::Shader* GetShader() override;
    void OnFill(Kiru::BufferList<Vector3>* verts, Kiru::BufferList<Vector2>* uvs,
                Kiru::BufferList<Color32>* cols) override;

private:
    VornaEngine::Shader* m_Shader;
};
}  // namespace VornaSample
