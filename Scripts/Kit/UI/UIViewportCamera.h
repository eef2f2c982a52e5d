#pragma once

// Makes its object's camera render into the screen rectangle between two marker objects seen through
// another camera (a 3D view inside a window of the interface), with an orthographic size in proportion
// to that rectangle's height.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
class UIViewportCamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIViewportCamera)
public:
    VornaEngine::Camera* worldCamera;
    VornaEngine::Transform* topLeftMarker;
    VornaEngine::Transform* bottomRightMarker;
    float fullHeightSize;

    VornaEngine::Camera* ownCamera;

    void Ctor();
    void Start();
    void LateUpdate();
};
}  // namespace Kiru
