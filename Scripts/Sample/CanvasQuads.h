#pragma once

// A sample script drawing UI geometry from code: before canvases render, it fills the canvas renderer
// on its game object with two quads covering its rect transform's rectangle, the left half in one
// colour and the right half in the other, with the default canvas material over the texture.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Engine/UI/Canvas.h"

namespace VornaSample
{
class CanvasQuads : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(CanvasQuads)
public:
    VornaEngine::Color32 leftColor{255, 255, 255, 255};
    VornaEngine::Color32 rightColor{255, 255, 255, 255};
    VornaEngine::Texture* texture = nullptr;

    void OnEnable();
    void OnDisable();
    void FillQuads();

private:
    VornaEngine::WillRenderCanvasesHandler* m_Handler = nullptr;
};
}  // namespace VornaSample
