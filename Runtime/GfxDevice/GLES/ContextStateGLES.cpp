/*
 * Caches GL state for one context to skip repeated calls, and gives each live context its own
 * number. The numbers sit in a mutex-guarded set shared by all contexts; the constructor takes one
 * and the destructor frees it. Program and attribute changes are compared with cached values, so
 * GL calls made elsewhere can leave the cache stale.
 */
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"

#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

#include <GLES2/gl2.h>
#include <mutex>
#include <set>

namespace
{
std::mutex gContextNumbersMutex;
std::set<uint32_t> gLiveContextNumbers;
} // namespace

ContextStateGLES::ContextStateGLES()
{
    std::lock_guard<std::mutex> lock(gContextNumbersMutex);
    // With 0 and 2 taken, a new context gets 1.
    while (gLiveContextNumbers.count(m_ContextNumber) != 0)
        ++m_ContextNumber;
    gLiveContextNumbers.insert(m_ContextNumber);
    m_DataBuffers.SetContextNumber(m_ContextNumber);
}

ContextStateGLES::~ContextStateGLES()
{
    std::lock_guard<std::mutex> lock(gContextNumbersMutex);
    gLiveContextNumbers.erase(m_ContextNumber);
}

void UseProgramGLES(ContextStateGLES& state, uint32_t program)
{
    if (int(program) == state.m_BoundProgram)
        return;
    glUseProgram(program);
    state.m_BoundProgram = int(program);
}

void ContextStateGLES::SetEnabledVertexAttribs(uint32_t mask)
{
    const uint32_t changed = mask ^ m_EnabledAttribs;
    // With mask 5 over 3, changed is 6: array 1 goes off and array 2 on.
    for (int location = 0; location < 32 && changed >> location; ++location)
    {
        if (((changed >> location) & 1) == 0)
            continue;
        if ((mask >> location) & 1)
            glEnableVertexAttribArray(GLuint(location));
        else
            glDisableVertexAttribArray(GLuint(location));
    }
    m_EnabledAttribs = mask;
}

void ContextStateGLES::DisableAllVertexAttribsGLES()
{
    for (int location = 0; location < gGraphicsCapsGLES.maxVertexAttribs && location < 32; ++location)
        glDisableVertexAttribArray(GLuint(location));
    m_EnabledAttribs = 0;
}

void ContextStateGLES::ClearFixedFunctionShaderCachesGLES()
{
    // A deleted program's name can come back for a new one: the current-program cache must not match it.
    ForgetBoundProgram();
    m_FixedFunction.Clear();
}
