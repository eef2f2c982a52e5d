/*
 * Builds a small texture at start and puts it on the renderer's shared material, so other
 * renderers using that material show it too.
 */
#include "Scripts/Sample/TexturePainter.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Rendering/Drawables.h"

namespace VornaSample
{
void TexturePainter::Start()
{
    auto* texture = dorvan::New<VornaEngine::Texture2D>();
    texture->Ctor(2, 2);
    // i % 2 is the column and i / 2 the row: i = 2 lands at (0, 1), the top left texel.
    for (int32_t i = 0; i < 4; ++i)
        texture->SetPixel(i % 2, i / 2, kTexels[i]);
    texture->Apply();
    auto* renderer = dorvan::NullCheck(GetComponent<VornaEngine::Renderer>());
    dorvan::NullCheck(renderer->get_sharedMaterial())->SetMainTexture(texture);
}

DORVAN_DEFINE_CLASS(TexturePainter, "VornaSample", "TexturePainter", "VornaSample", VornaEngine::ScriptBehaviour)
{
    c.Constructor<&TexturePainter::Ctor>();
    c.Method<&TexturePainter::Start>("Start");
}
}  // namespace VornaSample
