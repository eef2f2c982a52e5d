// State caches of the OpenGL ES 2.0 device: a redundant state change reaches GL zero times. The GL
// entry points below stand in front of the driver's (this program's definitions are the ones the
// device links to) and count the calls before passing them on.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

namespace
{
// Measures how many GL calls a request to the device costs. Wrappers with the driver's own
// function names add one to a shared counter and forward the call, and CallsOf reads that counter
// before and after a lambda. The cache tests put a state in place first, then repeat it and expect
// a difference of zero, or disturb it and expect calls again. Waits through glFinish have a
// separate counter, so they do not show up as state changes. The last test leaves the counters
// alone and compares the printed context information with the strings GL returns.
int gStateCalls = 0;

template<class F>
F Real(const char* name)
{
    // RTLD_NEXT starts the search after the object that holds this code, so it finds the driver's
    // function. A default lookup could return the wrapper itself, which would then call itself
    // without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Both params and args carry their own parentheses: params serves as the parameter list and again
// inside the function pointer type, args as the call. extern "C" keeps the plain symbol name,
// without which the device's calls would not link to the wrapper. The static makes the lookup
// happen once, on the first call.
#define COUNTED_GL(name, params, args)                                                                                 \
    extern "C" GL_APICALL void GL_APIENTRY name params                                                                \
    {                                                                                                                  \
        using Function = void(GL_APIENTRY*) params;                                                                    \
        static const Function real = Real<Function>(#name);                                                            \
        ++gStateCalls;                                                                                                 \
        real args;                                                                                                     \
    }

// A zero from CallsOf speaks only for the entry points in this list. Matrix uniform calls are not
// in it, which is why a repeated draw can be expected to cost 0 although it sends its matrices
// again.
COUNTED_GL(glEnable, (GLenum cap), (cap))
COUNTED_GL(glDisable, (GLenum cap), (cap))
COUNTED_GL(glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
COUNTED_GL(glBlendEquationSeparate, (GLenum a, GLenum b), (a, b))
COUNTED_GL(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
COUNTED_GL(glDepthFunc, (GLenum f), (f))
COUNTED_GL(glDepthMask, (GLboolean f), (f))
COUNTED_GL(glCullFace, (GLenum f), (f))
COUNTED_GL(glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
COUNTED_GL(glStencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d))
COUNTED_GL(glStencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
COUNTED_GL(glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
COUNTED_GL(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
COUNTED_GL(glStencilMask, (GLuint a), (a))
COUNTED_GL(glUseProgram, (GLuint p), (p))
COUNTED_GL(glBindTexture, (GLenum t, GLuint n), (t, n))
COUNTED_GL(glActiveTexture, (GLenum t), (t))
COUNTED_GL(glUniform4fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))
COUNTED_GL(glUniform1fv, (GLint l, GLsizei c, const GLfloat* v), (l, c, v))
COUNTED_GL(glFrontFace, (GLenum f), (f))
COUNTED_GL(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
COUNTED_GL(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
COUNTED_GL(glBindFramebuffer, (GLenum t, GLuint f), (t, f))

namespace
{
int gFinishCalls = 0;
}
extern "C" GL_APICALL void GL_APIENTRY glFinish()
{
    using Function = void(GL_APIENTRY*)();
    static const Function real = Real<Function>("glFinish");
    // Kept out of gStateCalls, so a wait inside a measured lambda does not change what CallsOf
    // returns.
    ++gFinishCalls;
    real();
}

namespace
{
class GLES20StateCacheTest : public GLES20DeviceTest
{
protected:
    // The calls a change makes.
    template<class Change>
    int CallsOf(Change change)
    {
        // The counter is not reset between tests and also holds calls made during set-up, so just
        // the difference has meaning: 40 before and 46 after gives 6.
        const int before = gStateCalls;
        change();
        return gStateCalls - before;
    }
};

TEST_F(GLES20StateCacheTest, RedundantStateObjectsMakeNoGLCall)
{
    GfxBlendState blendDesc;
    blendDesc.srcBlend = 5;
    blendDesc.dstBlend = 10;
    blendDesc.renderTargetWriteMask = 7;
    blendDesc.blendOp = 3; // min
    GfxDepthState depthDesc;
    depthDesc.depthFunc = kFuncLEqual;
    GfxStencilState stencilDesc;
    stencilDesc.enabled = true;
    stencilDesc.funcFront = kFuncEqual;
    GfxRasterState rasterDesc;
    rasterDesc.cullMode = kCullFront;
    rasterDesc.depthBias = 1;
    DeviceBlendState* blend = Device().CreateBlendState(blendDesc);
    DeviceDepthState* depth = Device().CreateDepthState(depthDesc);
    DeviceStencilState* stencil = Device().CreateStencilState(stencilDesc);
    DeviceRasterState* raster = Device().CreateRasterState(rasterDesc);
    const auto applyAll = [&] {
        Device().SetBlendState(blend, 0.5f);
        Device().SetDepthState(depth);
        Device().SetStencilState(stencil, 3);
        Device().SetRasterState(raster);
        Device().SetScissorRect(0, 0, 8, 8);
        Device().SetTexture(kShaderFragment, 0, 0, 0, kTexDim2D, 0.0f);
    };
    // Proves that the wrappers are reached and that the states differ from what GL had. Without
    // it, the zero expected next could also come from calls that are not counted at all.
    EXPECT_GT(CallsOf(applyAll), 0);
    EXPECT_EQ(CallsOf([&] {
                  Device().SetBlendState(blend, 0.5f);
                  Device().SetDepthState(depth);
                  Device().SetStencilState(stencil, 3);
                  Device().SetRasterState(raster);
                  Device().SetTexture(kShaderFragment, 0, 0, 0, kTexDim2D, 0.0f);
              }),
              0);
    // A new reference with the same blend state runs the set-up again, but GL already has every value.
    EXPECT_EQ(CallsOf([&] { Device().SetBlendState(blend, 0.25f); }), 0);
    // Equal descriptions give the same object; the ninth field alone makes another.
    EXPECT_EQ(Device().CreateBlendState(blendDesc), blend);
    // A copy keeps the other fields equal, so a different pointer can come from alphaToMask alone.
    GfxBlendState toMask = blendDesc;
    toMask.alphaToMask = true;
    EXPECT_NE(Device().CreateBlendState(toMask), blend);

    // After invalidation every request reaches GL again.
    Device().InvalidateState();
    // The reference also goes from 0.25 back to 0.5, but the check with 0.25 showed that a new
    // reference costs no GL call by itself. The calls counted here therefore come from the
    // invalidation.
    EXPECT_GT(CallsOf([&] { Device().SetBlendState(blend, 0.5f); }), 0);
}

TEST_F(GLES20StateCacheTest, StencilStateWithoutObjectKeepsTheOldReference)
{
    GfxStencilState desc;
    desc.enabled = true;
    DeviceStencilState* stencil = Device().CreateStencilState(desc);
    Device().SetStencilState(stencil, 5);
    // Takes the object out of use, so the next call is not treated as a repeat even though both
    // its object and its reference 5 were set before.
    Device().SetStencilState(nullptr, 9);
    // The reference of the null call was not stored: the object with 5 is applied again.
    EXPECT_GT(CallsOf([&] { Device().SetStencilState(stencil, 5); }), 0);
}

TEST_F(GLES20StateCacheTest, RepeatedFixedFunctionDrawsReuseProgramAndUniforms)
{
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    // Held by reference, so each size read below is the live one. The reset further down has to
    // empty this same object in place for the later checks to hold.
    FixedFunctionCachesGLES& caches = Device().GetContextState().FixedFunctionPrograms();
    DrawFullQuad(color);
    // Taken after the first draw, so programs that were built earlier do not matter.
    const size_t programs = caches.programs.size();
    const FFProgramGLES* first = Device().GetLastFixedFunctionProgram();
    ASSERT_NE(first, nullptr);
    // The second identical draw binds no program and sends no vector again (matrices always go).
    EXPECT_EQ(CallsOf([&] { DrawFullQuad(color); }), 0);
    EXPECT_EQ(Device().GetLastFixedFunctionProgram(), first);
    EXPECT_EQ(caches.programs.size(), programs);

    // An alpha test shares the vertex shader and gets its own fragment shader and program.
    GfxBlendState tested;
    tested.alphaTest = kFuncGreater;
    Device().SetBlendState(Device().CreateBlendState(tested), 0.5f);
    // Read after the blend state is set and before the draw, so the one extra fragment shader must
    // be built by the draw itself.
    const size_t vertexShaders = caches.vertexShaders.size(), fragmentShaders = caches.fragmentShaders.size();
    DrawFullQuad(color);
    EXPECT_EQ(caches.vertexShaders.size(), vertexShaders);
    EXPECT_EQ(caches.fragmentShaders.size(), fragmentShaders + 1);
    EXPECT_EQ(caches.programs.size(), programs + 1);

    // After a reset of dynamic resources the caches are empty and the next draw builds again.
    Device().ResetDynamicResources();
    EXPECT_TRUE(caches.programs.empty());
    Device().SetViewport(0, 0, kSize, kSize);
    DrawFullQuad(color);
    // An absolute count, unlike the relative ones above: the caches were just emptied, and one
    // draw needs one program.
    EXPECT_EQ(caches.programs.size(), 1u);
}

TEST_F(GLES20StateCacheTest, TextureBindsAreSkippedUntilTheTextureIsDeleted)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // The first 4 is the size of the data in bytes, one 1x1 pixel of four channels; the second is
    // the texture format.
    Device().UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 1, 0, 0, 0);
    // Trilinear filtering without mipmaps falls back to bilinear.
    Device().SetTextureParams(texture, kTexDim2D, 2, 1, 1, false, 0);
    Device().SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
    GLint minFilter = 0, magFilter = 0;
    // GL answers for the texture bound to the active unit, so this query has to follow SetTexture.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    // GL_LINEAR reads the base level alone, while a mipmap filter needs a complete chain of
    // levels. Magnification has no mipmap filters, so its value is plain GL_LINEAR in either case.
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(CallsOf([&] { Device().SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f); }), 0);
    // A unit at or past the units in use always binds.
    EXPECT_EQ(CallsOf([&] { Device().SetTexture(kShaderFragment, 5, 5, texture, kTexDim2D, 0.0f); }), 2);
    Device().DeleteTexture(texture);
    // Deleting a bound texture makes GL fall back to texture 0 on that unit. A cached binding that
    // outlived the deletion would skip this call and leave the unit without the requested texture.
    EXPECT_GT(CallsOf([&] { Device().SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f); }), 0);
}

TEST_F(GLES20StateCacheTest, ReuploadFinishesOncePerFrameWhenAsked)
{
    // This is a global, so it must be put back at the end or later tests in the process would wait
    // too. The checks in between are EXPECT, which carry on after a failure; a failing ASSERT
    // would return before the flag is restored.
    gGraphicsCapsGLES.finishBeforeTextureReupload = true;
    const TextureID texture = GfxDevice::CreateTextureID();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const int before = gFinishCalls;
    Device().UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 1, 0, 0, 0); // first upload: no wait
    EXPECT_EQ(gFinishCalls, before);
    Device().UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 1, 0, 0, 0);
    Device().UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 1, 0, 0, 0);
    // Two uploads to an existing texture in one frame share one wait. Starting from 0, the count
    // runs 0 after the first upload, 1 after the second, 1 after the third, and 2 once EndFrame
    // has opened a new frame.
    EXPECT_EQ(gFinishCalls, before + 1);
    Device().EndFrame();
    Device().UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, 4, 1, 1, 0, 0, 0);
    EXPECT_EQ(gFinishCalls, before + 2);
    gGraphicsCapsGLES.finishBeforeTextureReupload = false;
    Device().DeleteTexture(texture);
}

TEST_F(GLES20StateCacheTest, SameTargetsTwiceCountOneChange)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 4, 4, RenderSurfaceDesc());
    ASSERT_NE(color, nullptr);
    const int64_t before = Device().GetFrameStats().GetStateStats().renderTargetChanges;
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    // The change is counted when the targets are requested, before a framebuffer is bound for
    // them.
    EXPECT_EQ(Device().GetFrameStats().GetStateStats().renderTargetChanges, before + 1);
    // Binding happens at the next clear or draw, once.
    EXPECT_GT(CallsOf([&] { Device().BindPendingTargets(); }), 0);
    EXPECT_EQ(CallsOf([&] { Device().BindPendingTargets(); }), 0);
    // Moves the device off the surface before it is destroyed, so that the current target does not
    // refer to a surface that is gone.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(color);
}
} // namespace

TEST_F(GLES20DeviceTest, ContextInformationIsPrintedWithTheExtensionStringAsTheDriverGivesIt)
{
    const std::string extensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    // The line count at the end holds only for a string without line breaks of its own.
    ASSERT_EQ(extensions.find('\n'), std::string::npos) << "a single line of blank-separated names";
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    // Has to exist before ReadGLContextInfo runs, since it collects what is printed from then on.
    ConsoleCapture console;
    ReadGLContextInfo(caps, gles);
    const std::vector<std::string> lines = console.Lines();
    // An ASSERT, because the fixed indices below would otherwise read past the end.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Renderer: " + caps.rendererString + "\n");
    EXPECT_EQ(lines[1], "Vendor:   " + caps.vendorString + "\n");
    EXPECT_EQ(lines[2], "Version:  " + caps.versionString + "\n");
    // The string's one line, in pieces of at most 1023 characters.
    std::string printed;
    for (size_t i = 3; i < lines.size(); ++i)
    {
        // 1023 characters plus the newline, which the next line cuts off before joining the
        // pieces.
        ASSERT_LE(lines[i].size(), 1024u);
        printed += lines[i].substr(0, lines[i].size() - 1);
    }
    EXPECT_EQ(printed, extensions);
    // Adding 1022 rounds the division up: 1023 characters give 2045 / 1023 = 1 piece and 4 lines
    // in all, 1024 give 2046 / 1023 = 2 pieces and 5 lines.
    EXPECT_EQ(lines.size(), 3 + (extensions.size() + 1022) / 1023);
}
