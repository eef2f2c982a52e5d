#include "Scripts/Engine/Rendering/RenderTexture.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
DORVAN_DEFINE_CLASS(RenderTexture, "VornaEngine", "RenderTexture", kEngineAssemblyName, Texture) {}
}  // namespace VornaEngine
