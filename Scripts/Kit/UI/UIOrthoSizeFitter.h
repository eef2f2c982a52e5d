#pragma once

// Keeps its camera orthographic with a size of half its viewport's height in screen pixels (times the
// transform's world scale), so that one world unit of a unit-scale interface is one screen pixel.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
class UIOrthoSizeFitter : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIOrthoSizeFitter)
public:
    VornaEngine::Camera* cachedCamera;
    VornaEngine::Transform* cachedTransform;

    void Start();
    void Update();
};
}  // namespace Kiru
