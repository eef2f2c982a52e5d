/*
 * Checks the video texture cache functions on Metal and on OpenGL ES: what they return, which
 * counters move and what they print when a creation fails. The fixture saves the global ready flag
 * and the cache environment and restores them after each test, so a test sets both before it makes
 * a cache. The cache then turns pixel buffers into textures, whose handles are compared with the
 * underlying Metal object or GL name. Asking for the wrong interface's texture raises an
 * assertion, which a helper turns into text.
 */
#include "Classes/Vorna/CVTextureCache.h"

#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HostServices.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The message of the platform assertion that `call` raises, empty when it raises none.
template <typename Call>
std::string RaisedAssertion(Call call)
{
    // Only the host's assertion type is caught; any other exception goes on to the test framework
    // and fails the test.
    try
    {
        call();
    }
    catch (const host::AssertionFailure& failure)
    {
        return failure.what();
    }
    return "";
}

// Sets the cache flag and environment for one test and puts back what was there.
class CVTextureCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedFlag = gPlatformEnvironmentReady;
        m_SavedEnvironment = GetCVTextureCacheEnvironment();
    }
    void TearDown() override
    {
        gPlatformEnvironmentReady = m_SavedFlag;
        SetCVTextureCacheEnvironment(m_SavedEnvironment);
    }

    // Replaces the whole environment, so fields not set here take their defaults. The ready flag
    // is left alone; the test sets it itself.
    void UseMetal()
    {
        CVTextureCacheEnvironment environment;
        environment.renderingAPI = kRenderingAPIMetal;
        environment.metalDevice = std::make_shared<mtl::Device>();
        SetCVTextureCacheEnvironment(environment);
    }

private:
    bool m_SavedFlag = false;
    CVTextureCacheEnvironment m_SavedEnvironment;
};

TEST_F(CVTextureCacheTest, FlagOffAnswersNothing)
{
    UseMetal();
    gPlatformEnvironmentReady = false;
    EXPECT_FALSE(CanUseCVTextureCache());
    EXPECT_EQ(NewCVTextureCache(), nullptr);

    // A cache made while the flag was on is not enough: flushing and texture creation look at the
    // flag again, so both counters stay at 0.
    gPlatformEnvironmentReady = true;
    media::TextureCachePtr cache = NewCVTextureCache();
    ASSERT_NE(cache, nullptr);
    gPlatformEnvironmentReady = false;
    FlushCVCache(cache);
    EXPECT_EQ(cache->GetFlushCount(), 0);
    EXPECT_EQ(NewTextureFromCVImage(cache, CreateCVPixelBuffer(4, 4), 4, 4), nullptr);
    EXPECT_EQ(cache->GetUploadCount(), 0);
}

TEST_F(CVTextureCacheTest, NullCacheOrImageMakesNoTexture)
{
    UseMetal();
    gPlatformEnvironmentReady = true;
    media::TextureCachePtr cache = NewCVTextureCache();
    // Null arguments must be silent, unlike a failed creation, which prints its status.
    ConsoleCapture console;
    EXPECT_EQ(NewTextureFromCVImage(nullptr, CreateCVPixelBuffer(4, 4), 4, 4), nullptr);
    EXPECT_EQ(NewTextureFromCVImage(cache, nullptr, 4, 4), nullptr);
    EXPECT_EQ(cache->GetUploadCount(), 0);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(CVTextureCacheTest, MetalTexturesAndTargets)
{
    UseMetal();
    gPlatformEnvironmentReady = true;
    media::TextureCachePtr cache = NewCVTextureCache();
    // Filled in by the call below with the pixel buffer behind the new texture.
    media::PixelBufferPtr target;
    media::CacheTexturePtr texture = NewCVTargetTexture(cache, 8, 6, target);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWidth(), 8);
    EXPECT_EQ(target->GetPixelFormat(), media::kPixelFormatBGRA);
    EXPECT_EQ(GetMetalTextureFromCVTextureCache(texture)->GetPixelFormat(), mtl::kPixelFormatBGRA8Unorm);
    // On Metal the handle is the address of the texture object, as an integer.
    EXPECT_EQ(CVTextureHandle(texture), reinterpret_cast<uintptr_t>(texture->GetMetalTexture().get()));
    EXPECT_FALSE(IsCVTextureFlipped(texture));
    FlushCVCache(cache);
    EXPECT_EQ(cache->GetFlushCount(), 1);

    // Asking for the other interface's texture is the platform's assertion.
    EXPECT_EQ(RaisedAssertion([&] { GetGLTextureFromCVTextureCache(texture); }),
              "VornaSelectedRenderingAPI() != apiMetal");
}

TEST_F(CVTextureCacheTest, FailuresPrintTheStatus)
{
    UseMetal();
    gPlatformEnvironmentReady = true;
    ConsoleCapture console;
    // One armed failure is used up by one creation, of a cache or of a texture. The cache made
    // next must therefore be real: a null one would return null without printing, and the check
    // for -6661 would fail. The printed names are the OpenGL ES ones on Metal too.
    media::TextureCache::FailNextCreation(-6660);
    EXPECT_EQ(NewCVTextureCache(), nullptr);
    EXPECT_TRUE(console.Contains("Error at CVOpenGLESTextureCacheCreate: -6660"));
    media::TextureCachePtr cache = NewCVTextureCache();
    media::TextureCache::FailNextCreation(-6661);
    EXPECT_EQ(NewTextureFromCVImage(cache, CreateCVPixelBuffer(2, 2), 2, 2), nullptr);
    EXPECT_TRUE(console.Contains("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661"));
    // Printed lines, not error reports.
    EXPECT_TRUE(console.Reports().empty());
}

TEST_F(CVTextureCacheTest, GLTexturesComeFromTheMainDisplayContext)
{
    gPlatformEnvironmentReady = true;
    host::GLContextParams params;
    params.width = 4;
    params.height = 4;
    std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent());
    CVTextureCacheEnvironment environment;
    environment.renderingAPI = kRenderingAPIGLES3;
    SetCVTextureCacheEnvironment(environment);
    {
        ConsoleCapture console;
        EXPECT_EQ(NewCVTextureCache(), nullptr);   // no main display context yet
        EXPECT_TRUE(console.Contains("Error at CVOpenGLESTextureCacheCreate:"));
    }
    // The same environment with a context added is enough for creation to succeed.
    environment.mainDisplayContext = context.get();
    SetCVTextureCacheEnvironment(environment);
    media::TextureCachePtr cache = NewCVTextureCache();
    ASSERT_NE(cache, nullptr);
    media::CacheTexturePtr texture = NewTextureFromCVImage(cache, CreateCVPixelBuffer(4, 2), 4, 2);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(GetGLTextureFromCVTextureCache(texture), 0u);
    // On OpenGL ES the handle is the texture name itself, and the image counts as flipped, the
    // opposite of Metal.
    EXPECT_EQ(CVTextureHandle(texture), GetGLTextureFromCVTextureCache(texture));
    EXPECT_TRUE(IsCVTextureFlipped(texture));
    EXPECT_EQ(RaisedAssertion([&] { GetMetalTextureFromCVTextureCache(texture); }),
              "VornaSelectedRenderingAPI() == apiMetal");
    // Let go of the texture while its context is still current, since GL calls need one.
    texture.reset();
    context->ReleaseCurrent();
}
}
