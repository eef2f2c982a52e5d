/*
 * Answers a render texture's width and height through its own two engine calls instead of the base
 * texture's, so the size comes from the render texture itself.
 */
#include "Scripts/Engine/Rendering/RenderTexture.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
int32_t RenderTexture::get_width()
{
    return Internal_GetWidth(this);
}

int32_t RenderTexture::get_height()
{
    return Internal_GetHeight(this);
}

int32_t RenderTexture::Internal_GetWidth(RenderTexture* texture)
{
    static dorvan::InternalCall<int32_t(RenderTexture*)> s_Call(
        "VornaEngine.RenderTexture::Internal_GetWidth(VornaEngine.RenderTexture)");
    return s_Call(texture);
}

int32_t RenderTexture::Internal_GetHeight(RenderTexture* texture)
{
    static dorvan::InternalCall<int32_t(RenderTexture*)> s_Call(
        "VornaEngine.RenderTexture::Internal_GetHeight(VornaEngine.RenderTexture)");
    return s_Call(texture);
}

DORVAN_DEFINE_CLASS(RenderTexture, "VornaEngine", "RenderTexture", kEngineAssemblyName, Texture)
{
    // Both getters are registered as virtual because they override the base texture's: a caller
    // holding a plain Texture reference must still reach the render texture's calls.
    c.Method<&RenderTexture::get_width>("get_width", dorvan::kMethodVirtual);
    c.Method<&RenderTexture::get_height>("get_height", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine
