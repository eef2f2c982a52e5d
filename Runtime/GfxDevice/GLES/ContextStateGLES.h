#pragma once
#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/TFSkinningCacheGLES30.h"

#include <cstdint>

// What an OpenGL ES device remembers about the GL context it draws on: the current program and the
// enabled vertex attribute arrays (so that calls which change nothing are skipped), the GL texture
// names of the engine's texture ids, the fixed-function programs generated so far and, on OpenGL ES
// 3.0, the pooled GL buffers and the transform-feedback skinning programs and queue. Bindings and
// names belong to one context, so each device owns one of these and hands it to the code that draws
// for it; two devices on two contexts never see each other's.
class ContextStateGLES
{
public:
    ContextStateGLES();
    ~ContextStateGLES();
    ContextStateGLES(const ContextStateGLES&) = delete;
    ContextStateGLES& operator=(const ContextStateGLES&) = delete;
    // The lowest number no other live context has (GLBufferRecordKey).
    uint32_t GetContextNumber() const { return m_ContextNumber; }

    // glUseProgram unless the program is already current.
    friend void UseProgramGLES(ContextStateGLES& state, uint32_t program);
    // The current program is unknown (GL was called behind this cache, or a program may have been
    // deleted): the next UseProgramGLES reaches GL.
    void ForgetBoundProgram() { m_BoundProgram = -1; }

    // Enables exactly the attribute arrays of the mask (bit = location), changing only what differs.
    void SetEnabledVertexAttribs(uint32_t mask);
    // Disables arrays 0 .. maxVertexAttribs - 1 whatever the cache says.
    void DisableAllVertexAttribsGLES();
    uint32_t GetEnabledVertexAttribs() const { return m_EnabledAttribs; }

    TextureIdMapGLES& TextureNames() { return m_TextureNames; }
    FixedFunctionCachesGLES& FixedFunctionPrograms() { return m_FixedFunction; }
    // Deletes the generated fixed-function shaders and programs.
    void ClearFixedFunctionShaderCachesGLES();
    TFSkinningCacheGLES30& TFSkinning() { return m_TFSkinning; }
    DataBufferPoolGLES30& DataBuffers() { return m_DataBuffers; }

private:
    uint32_t m_ContextNumber = 0;
    int m_BoundProgram = -1;
    uint32_t m_EnabledAttribs = 0;
    TextureIdMapGLES m_TextureNames;
    FixedFunctionCachesGLES m_FixedFunction;
    TFSkinningCacheGLES30 m_TFSkinning;
    DataBufferPoolGLES30 m_DataBuffers;
};

void UseProgramGLES(ContextStateGLES& state, uint32_t program);
