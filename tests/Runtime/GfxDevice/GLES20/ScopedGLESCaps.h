#pragma once

// Puts back the two capability records that creating an OpenGL ES device fills (and that tests then change
// on top): the engine's and the OpenGL ES one, as they were when the scope began. Later tests in the same
// program otherwise see the capabilities of a device that is gone.

#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

class ScopedGLESCaps
{
public:
    ScopedGLESCaps() : m_Caps(gGraphicsCaps), m_CapsGLES(gGraphicsCapsGLES) {}
    ~ScopedGLESCaps()
    {
        gGraphicsCaps = m_Caps;
        gGraphicsCapsGLES = m_CapsGLES;
    }
    ScopedGLESCaps(const ScopedGLESCaps&) = delete;
    ScopedGLESCaps& operator=(const ScopedGLESCaps&) = delete;

private:
    const GraphicsCaps m_Caps;
    const GraphicsCapsGLES m_CapsGLES;
};
