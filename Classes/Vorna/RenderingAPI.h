#pragma once

// Rendering interface codes, chosen once at launch. Code 1 is never chosen; the engine-side surface
// operations treat it as OpenGL ES 2.
enum RenderingAPI
{
    kRenderingAPINone = 0,
    kRenderingAPIGLES2 = 2,
    kRenderingAPIGLES3 = 3,
    kRenderingAPIMetal = 4,
};

inline bool IsGLESRenderingAPI(int api)
{
    return api == kRenderingAPIGLES2 || api == kRenderingAPIGLES3;
}
