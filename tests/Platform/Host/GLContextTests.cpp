/*
 * Tests the host's GL contexts by drawing into them and reading the pixels back. GL calls go to
 * whichever context is current, and creating a context makes it current, so the order of creation,
 * MakeCurrent and drawing matters throughout. Most tests are headless; one opens a hidden SDL
 * window and is skipped where there is no display or no GL window. The last test needs no context:
 * it checks the search in a list of extension names.
 */
#include "Platform/Host/GLContext.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// One version to ask for, with a clear colour and the bytes it must read back as. A channel is
// scaled by 255: 0.5 gives 127.5 and 0.25 gives 63.75, hence 128 and 64 with a tolerance of one.
struct ClearCase
{
    host::GLESVersion version;
    const char* versionPrefix;   // GL_VERSION starts with this (EGL may give a newer compatible version)
    float red, green, blue;
    uint8_t expected[4];
};

class HeadlessGLContextTest : public ::testing::TestWithParam<ClearCase>
{
};

TEST_P(HeadlessGLContextTest, ClearsOffscreenFramebufferAndReadsItBack)
{
    const ClearCase& c = GetParam();
    host::GLContextParams params;
    params.version = c.version;
    params.width = 17;   // odd width: rows are not 4-byte aligned in RGB and must still read back packed
    params.height = 9;
    platform::Status error;
    auto context = host::CreateHeadlessGLContext(params, &error);
    ASSERT_NE(context, nullptr) << error.Text();
    ASSERT_TRUE(context->IsCurrent());
    EXPECT_EQ(context->GetVersion(), c.version);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the version has this prefix.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).rfind(c.versionPrefix, 0), 0u)
        << glGetString(GL_VERSION);

    int width = 0, height = 0;
    context->GetDefaultFramebufferSize(width, height);
    EXPECT_EQ(width, 17);
    EXPECT_EQ(height, 9);
    // The headless context draws into a framebuffer object of its own, so the name is not 0. The
    // window's context further down reports 0.
    EXPECT_NE(context->GetDefaultFramebuffer(), 0u);

    glClearColor(c.red, c.green, c.blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A scissored clear proves that the read-back is of this framebuffer and keeps its row order.
    glEnable(GL_SCISSOR_TEST);
    // GL counts from the lower left corner, so this black pixel must come back as the first one in
    // the buffer.
    glScissor(0, 0, 1, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(context->Present());

    // The fill value lies far from every expected byte, so a part that ReadPixels left unwritten
    // shows up. The size is that of tightly packed RGBA rows, 17 * 9 * 4 = 612 bytes.
    std::vector<uint8_t> pixels(17 * 9 * 4, 0x55);
    ASSERT_TRUE(context->ReadPixels(0, 0, 17, 9, pixels.data()));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 255);
    // Starts behind the four bytes of the black pixel. The colours may round either way, while
    // alpha must match exactly.
    for (size_t i = 4; i < pixels.size(); i += 4)
    {
        ASSERT_NEAR(pixels[i + 0], c.expected[0], 1) << "pixel " << i / 4;
        ASSERT_NEAR(pixels[i + 1], c.expected[1], 1) << "pixel " << i / 4;
        ASSERT_NEAR(pixels[i + 2], c.expected[2], 1) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 3], c.expected[3]) << "pixel " << i / 4;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, HeadlessGLContextTest,
    ::testing::Values(ClearCase{host::GLESVersion::kGLES3, "OpenGL ES 3", 1.0f, 0.5f, 0.0f, {255, 128, 0, 255}},
                      ClearCase{host::GLESVersion::kGLES2, "OpenGL ES ", 0.0f, 0.25f, 1.0f, {0, 64, 255, 255}}),
    [](const ::testing::TestParamInfo<ClearCase>& info) {
        return info.param.version == host::GLESVersion::kGLES3 ? std::string("GLES3") : std::string("GLES2");
    });

TEST(HeadlessGLContext, TwoContextsKeepTheirOwnFramebuffersAndSwitch)
{
    host::GLContextParams params;
    params.width = 4;
    params.height = 4;
    auto first = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(first, nullptr);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    params.version = host::GLESVersion::kGLES2;
    // Creating the second context takes the current place from the first, so the blue clear below
    // must land in the second one only.
    auto second = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->IsCurrent());
    EXPECT_EQ(host::GLContext::GetCurrent(), second.get());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    uint8_t pixel[4] = {};
    EXPECT_FALSE(first->ReadPixels(0, 0, 1, 1, pixel)) << "reading needs the context to be current";
    ASSERT_TRUE(first->MakeCurrent());
    // Red here means that the blue clear did not reach this framebuffer, although it was the later
    // one.
    ASSERT_TRUE(first->ReadPixels(3, 3, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 0);

    // Destroying one context leaves the other (and the shared EGL display) usable.
    second.reset();
    // The first context is current already, and making it current again must still succeed after
    // the other one is gone.
    ASSERT_TRUE(first->MakeCurrent());
    ASSERT_TRUE(first->ReadPixels(0, 0, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(host::GLContext::GetCurrent(), first.get());
    first->ReleaseCurrent();
    EXPECT_FALSE(first->IsCurrent());
    EXPECT_EQ(host::GLContext::GetCurrent(), nullptr);
}

// The driver's warm-up runs beside the caller and may end before or after a context is made, made while
// it runs, or outlived by the context: every context works, and the display stays up for the one left.
TEST(HeadlessGLContext, DriverWarmUpOverlapsContextsInAnyOrder)
{
    host::GLContextParams params;
    params.width = 4;
    params.height = 4;
    uint8_t pixel[4] = {};
    // In the first round the warm-up lasts until the end of the loop body, after the context is
    // gone. In the second it ends before the context has drawn anything.
    for (bool contextOutlivesWarmUp : {false, true})
    {
        SCOPED_TRACE(contextOutlivesWarmUp);
        // Started before the context is created, so the two may overlap.
        auto warmUp = std::make_unique<host::HeadlessGLDriverWarmUp>();
        auto context = host::CreateHeadlessGLContext(params, nullptr);
        ASSERT_NE(context, nullptr);
        if (contextOutlivesWarmUp)
            warmUp.reset();
        ASSERT_TRUE(context->MakeCurrent());
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context->ReadPixels(1, 1, 1, 1, pixel));
        EXPECT_EQ(pixel[1], 255);
        context.reset();
    }
    // A warm-up that no context ever uses leaves nothing behind.
    host::HeadlessGLDriverWarmUp unused;
}

// Keeping the loaded libraries is cheap to repeat, yet a library loaded since the last call is kept too:
// it stays loaded after its last handle is closed.
TEST(HeadlessGLContext, KeepingTheDriverLoadedAlsoKeepsLibrariesLoadedSinceTheLastCall)
{
    host::KeepGLDriverLoaded();
    host::KeepGLDriverLoaded();
    const char* library = nullptr;
    // With RTLD_NOLOAD dlopen loads nothing and answers null for a library that is not in the
    // process. The test needs such a one, since a library that is loaded already could stay for
    // other reasons.
    for (const char* candidate : {"libbz2.so.1", "libogg.so.0", "liblzma.so.5", "libjpeg.so.62"})
        if (dlopen(candidate, RTLD_LAZY | RTLD_NOLOAD) == nullptr)
        {
            library = candidate;
            break;
        }
    if (library == nullptr)
        GTEST_SKIP() << "every candidate library is loaded already";
    void* handle = dlopen(library, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The library is still open at this point, so this call is the first that can find it and keep
    // it.
    host::KeepGLDriverLoaded();
    host::KeepGLDriverLoaded();
    dlclose(handle);
    // The test's own handle is closed, so a non-null answer means that the library is still held
    // by something else.
    EXPECT_NE(dlopen(library, RTLD_LAZY | RTLD_NOLOAD), nullptr) << library;
}

// A renderbuffer given the layer's storage is the presented image: drawn through a framebuffer of its
// own, it shows in the default framebuffer without any copy, and it outlives its deletion (the layer keeps
// the image). Another format is refused.
TEST(HeadlessGLContext, RenderbufferWithTheLayersStorageIsThePresentedImage)
{
    host::GLContextParams params;
    params.width = 4;
    params.height = 2;
    const std::unique_ptr<host::GLContext> layer = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(layer, nullptr);
    host::GLContext* context = layer.get();
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    // RenderbufferStorageFromLayer is given a format but no name, so it works on the renderbuffer
    // bound here.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The refusal comes first on purpose of order: the same renderbuffer must still accept the
    // right format afterwards.
    EXPECT_FALSE(context->RenderbufferStorageFromLayer(GL_RGB565));
    ASSERT_TRUE(context->RenderbufferStorageFromLayer(GL_RGBA8_OES));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both objects are deleted before presenting, so the pixels read below come from the image
    // that the layer keeps.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_TRUE(context->Present());

    std::vector<uint8_t> pixels(4 * 2 * 4);
    ASSERT_TRUE(context->ReadPixels(0, 0, 4, 2, pixels.data()));
    for (size_t i = 0; i < pixels.size(); i += 4)
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), (std::vector<uint8_t>{0, 255, 255, 255}))
            << "pixel " << i / 4;
    // GL holds an error until it is asked for, so one check at the end covers the drawing calls
    // above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HeadlessGLContext, RejectsEmptyFramebufferWithAnError)
{
    // One empty side is enough for a refusal, even though the height is valid.
    host::GLContextParams params;
    params.width = 0;
    params.height = 8;
    platform::Status error;
    EXPECT_EQ(host::CreateHeadlessGLContext(params, &error), nullptr);
    EXPECT_EQ(error, platform::StatusCode::kInitializationFailed);
}

TEST(SdlGLContext, OpensWindowWhenDisplayExists)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display: " << SDL_GetError();
    host::GLContextParams params;
    // SDL takes these attributes into account when it creates the window, so they must be set
    // before that call.
    host::SetSdlGLAttributes(params);
    SDL_Window* window = SDL_CreateWindow("GLContext", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
    {
        // Video did start on this path, so it is shut down again before the test is skipped.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no GL window: " << SDL_GetError();
    }
    platform::Status error;
    auto context = host::CreateSdlGLContext(window, params, &error);
    ASSERT_NE(context, nullptr) << error.Text();
    EXPECT_EQ(context->GetDefaultFramebuffer(), 0u);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    EXPECT_TRUE(context->ReadPixels(0, 0, 1, 1, pixel));
    EXPECT_EQ(pixel[1], 255);
    EXPECT_TRUE(context->Present());
    // Taken down in reverse order of creation: the context needs its window, and the window needs
    // the video subsystem.
    context.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
} // namespace

TEST(GLExtensions, ListNamesAnExtensionOnlyAsAWholeWord)
{
    // The name looked for is also the beginning of one longer name and the end of another, and
    // neither may count. In the second case the longer name comes first, so the search has to go
    // on after a partial match. An empty list and a null list contain nothing.
    const struct
    {
        const char* list;
        const char* name;
        bool has;
    } cases[] = {
        {"GL_OES_depth24 GL_OES_depth24_stencil", "GL_OES_depth24", true},
        {"GL_OES_depth24_stencil GL_OES_depth24", "GL_OES_depth24", true},
        {"GL_OES_depth24_stencil", "GL_OES_depth24", false},
        {"XGL_OES_depth24", "GL_OES_depth24", false},
        {"", "GL_OES_depth24", false},
        {nullptr, "GL_OES_depth24", false},
    };
    // A null list is replaced in the message, because a null char pointer must not be written to a
    // stream.
    for (const auto& c : cases)
        EXPECT_EQ(host::ExtensionListHas(c.list, c.name), c.has) << (c.list ? c.list : "(null)");
}
