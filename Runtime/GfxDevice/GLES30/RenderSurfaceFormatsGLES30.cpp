/*
 * Maps the engine's render-target format codes to OpenGL ES 3.0 enums by fixed tables and
 * switches. A colour code first becomes a sized internal format, and that value is then looked up
 * again to find the format and type pair needed to allocate a texture. Zero is the answer for "no
 * such format", so callers have to test for it before they allocate. The back-buffer query is the
 * one function here that calls GL and needs a current context.
 */
#include "Runtime/GfxDevice/GLES30/RenderSurfaceFormatsGLES30.h"

#include <GLES3/gl3.h>

uint32_t RenderTextureFormatToGLES30(int format)
{
    // Indexed directly by the format code, so the order of the entries is the mapping: code 2
    // gives GL_RGBA16F and code 13 gives GL_RG16F. A new code goes at the end.
    static const GLenum kFormats[] = {
        GL_RGBA8,   0,          GL_RGBA16F, 0,       GL_RGB565,  GL_RGBA4,   GL_RGB5_A1, GL_RGBA8,  GL_RGB10_A2, GL_R11F_G11F_B10F,
        GL_RGBA8,   GL_RGBA32F, GL_RG32F,   GL_RG16F, GL_R32F,   GL_R16F,    GL_R8,      GL_RGBA32I, GL_RG32I,  GL_R32I,
    };
    // Negative codes fall back to RGBA8 too; the bound follows the table's size, so adding an
    // entry needs no change here.
    if (format < 0 || format >= int(sizeof(kFormats) / sizeof(kFormats[0])))
        return GL_RGBA8;
    return kFormats[format];
}

void GetFormatAndTypeGLES30(uint32_t internalFormat, uint32_t& format, uint32_t& type)
{
    struct Entry
    {
        GLenum internal, format, type;
    };
    static const Entry kEntries[] = {
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
        {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
        {GL_RG16F, GL_RG, GL_HALF_FLOAT},
        {GL_R16F, GL_RED, GL_HALF_FLOAT},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {GL_RGB32F, GL_RGB, GL_FLOAT},
        {GL_RG32F, GL_RG, GL_FLOAT},
        {GL_R32F, GL_RED, GL_FLOAT},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
        {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
        {GL_RG32I, GL_RG_INTEGER, GL_INT},
        {GL_R32I, GL_RED_INTEGER, GL_INT},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    };
    // Cleared first, so a format that matches no entry leaves both outputs 0.
    format = type = 0;
    for (const Entry& entry : kEntries)
        if (entry.internal == internalFormat)
        {
            format = entry.format;
            type = entry.type;
            return;
        }
}

uint32_t DepthFormatToGLES30(int depthFormat)
{
    switch (depthFormat)
    {
        case 1: return GL_DEPTH_COMPONENT16;
        case 2: return GL_DEPTH_COMPONENT24;
        default: return 0;
    }
}

uint32_t DepthStencilFormatToGLES30(int depthFormat)
{
    switch (depthFormat)
    {
        case 0: return GL_STENCIL_INDEX8;
        // Depth formats 1 and 2 share one packed format, so a 16-bit request gets 24 bits of depth
        // when stencil comes with it.
        case 1:
        case 2: return GL_DEPTH24_STENCIL8;
        default: return 0;
    }
}

uint32_t DetectBackBufferFormatGLES30()
{
    // Zeroed so that a query that fails leaves 0 bits instead of garbage.
    GLint bits[4] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    // All four counts must match exactly: 8, 8, 8, 0 is RGB8, while 10, 10, 10, 2 fits nothing and
    // ends in 0.
    const auto is = [&](int r, int g, int b, int a) { return bits[0] == r && bits[1] == g && bits[2] == b && bits[3] == a; };
    if (is(4, 4, 4, 4))
        return GL_RGBA4;
    if (is(5, 5, 5, 1))
        return GL_RGB5_A1;
    if (is(5, 6, 5, 0))
        return GL_RGB565;
    if (is(8, 8, 8, 0))
        return GL_RGB8;
    if (is(8, 8, 8, 8))
        return GL_RGBA8;
    return 0;
}
