// The OpenGL ES 3.0 device's render surfaces and framebuffer cache on Mesa: key order, reuse, forgetting
// destroyed surfaces, lost contexts, shared renderbuffers, completeness reports and discards.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES30/FramebufferCacheGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceFormatsGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>

namespace
{
// Checks how the OpenGL ES 3 device turns render surfaces into framebuffers, keeps them and gives
// them up. A key of colour surfaces, depth surface and cube face selects a cached framebuffer, and
// SetRenderTargets binds it, making it on first use. Surfaces are named in keys by address, so
// destroying one must remove the framebuffers that refer to it. Most tests go through the device
// and check the result with GL queries and pixels, while some use a cache, keys or the format
// tables directly. GL calls made past the device are undone or followed by InvalidateState,
// because the device remembers what it has bound.
class FramebufferCacheGLES30Test : public GLES20DeviceTest
{
protected:
    // Asks the base fixture for an OpenGL ES 3 device. The unchecked cast in Device3 relies on
    // this.
    host::GLESVersion DeviceVersion() const override { return host::GLESVersion::kGLES3; }

    GfxDeviceGLES30& Device3() { return static_cast<GfxDeviceGLES30&>(Device()); }

    // Makes a square colour surface over the given texture ID. The default of 8 leaves room for
    // the pixel that TexturePixel reads.
    RenderSurfaceHandle MakeColor(TextureID texture, int size = 8, TextureDimension dimension = kTexDim2D)
    {
        RenderSurfaceDesc desc;
        desc.dimension = dimension;
        return Device().CreateRenderColorSurface(texture, size, size, desc);
    }
    // Texture 0 asks for a depth surface without a texture behind it. Format 2 is the 24-bit depth
    // entry of the format tables tested below.
    RenderSurfaceHandle MakeDepth(int size = 8)
    {
        RenderSurfaceDesc desc;
        desc.format = 2;
        return Device().CreateRenderDepthSurface(0, size, size, desc);
    }
    // Asks GL itself and not the device's record, so a test can tell whether the expected
    // framebuffer is really bound.
    static GLuint BoundFramebuffer()
    {
        GLint name = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return GLuint(name);
    }
    // A pixel of a 2D texture or of one cube face, read through a framebuffer of the test's own.
    std::array<int, 4> TexturePixel(TextureID texture, GLenum target = GL_TEXTURE_2D)
    {
        // The binding is saved and put back because the device is not told of this detour and
        // would otherwise draw into the wrong framebuffer.
        const GLuint previous = BoundFramebuffer();
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GLTextureName(texture), 0);
        uint8_t rgba[4] = {};
        // Reads one pixel at (2, 2), so the texture has to be at least 3 by 3. The zeroed array
        // means a failed read comes back as transparent black.
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, previous);
        glDeleteFramebuffers(1, &framebuffer);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

TEST(FramebufferKeyGLES30, OrderIsCountThenDepthThenFaceThenColours)
{
    // Placeholders need no GL: only their addresses matter, which rise along the array.
    DummyRenderSurfaceGLES30 s[3] = {{true, 1, 1, false}, {true, 1, 1, false}, {true, 1, 1, false}};
    // Fills the first two colour slots and leaves the others at their defaults, which is enough
    // because no case counts more than two colours.
    const auto key = [](int count, RenderSurfaceGLES30* c0, RenderSurfaceGLES30* c1, RenderSurfaceGLES30* depth,
                        int face) {
        FramebufferKeyGLES30 k;
        k.colorCount = count;
        k.colors[0] = c0;
        k.colors[1] = c1;
        k.depth = depth;
        k.face = face;
        return k;
    };
    struct Case
    {
        const char* what;
        FramebufferKeyGLES30 a, b;
        bool aFirst, bFirst;
    };
    // In each case the later fields point the other way wherever they differ, so the order comes
    // out right only if the named field is compared first. For example, a lower depth address wins
    // although its face is 5 against -1.
    const Case cases[] = {
        {"fewer colours first, whatever the depth", key(1, &s[2], nullptr, &s[2], 5), key(2, &s[0], &s[0], &s[0], -1),
         true, false},
        {"lower depth address before face", key(1, &s[2], nullptr, &s[0], 5), key(1, &s[0], nullptr, &s[1], -1), true,
         false},
        {"no depth before a depth", key(1, &s[0], nullptr, nullptr, 0), key(1, &s[0], nullptr, &s[0], 0), true, false},
        {"smaller face before colours", key(1, &s[2], nullptr, &s[1], -1), key(1, &s[0], nullptr, &s[1], 0), true,
         false},
        {"first differing colour slot decides", key(2, &s[1], &s[2], nullptr, -1), key(2, &s[1], &s[0], nullptr, -1),
         false, true},
        {"slots past the count do not count", key(1, &s[0], &s[2], nullptr, -1), key(1, &s[0], &s[1], nullptr, -1),
         false, false},
        {"equal keys", key(2, &s[0], &s[1], &s[2], 3), key(2, &s[0], &s[1], &s[2], 3), false, false},
    };
    const FramebufferKeyLessGLES30 less;
    // Each pair is compared both ways. False both ways means equivalent keys, which an ordered map
    // treats as one entry, so an unused colour slot must not make a second framebuffer.
    for (const Case& c : cases)
    {
        EXPECT_EQ(less(c.a, c.b), c.aFirst) << c.what;
        EXPECT_EQ(less(c.b, c.a), c.bFirst) << c.what;
    }
    // A fresh key: no colours, no depth, no face.
    const FramebufferKeyGLES30 fresh;
    EXPECT_EQ(fresh.colorCount, 0);
    EXPECT_EQ(fresh.depth, nullptr);
    EXPECT_EQ(fresh.face, -1);
}

TEST(RenderSurfaceFormatsGLES30, TablesOfTheDepthAndColourFormats)
{
    struct Case
    {
        int format;
        uint32_t depth, depthStencil;
    };
    // Format 0 has no depth-only form but still gives a stencil format. Format 1 has 16 bits of
    // depth alone and 24 with stencil, since OpenGL ES 3.0 has no 16-bit depth format combined
    // with stencil. Values outside the table, here 3 and -1, give 0.
    for (const Case& c : {Case{0, 0, GL_STENCIL_INDEX8}, Case{1, GL_DEPTH_COMPONENT16, GL_DEPTH24_STENCIL8},
                          Case{2, GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8}, Case{3, 0, 0}, Case{-1, 0, 0}})
    {
        EXPECT_EQ(DepthFormatToGLES30(c.format), c.depth) << c.format;
        EXPECT_EQ(DepthStencilFormatToGLES30(c.format), c.depthStencil) << c.format;
    }
    EXPECT_EQ(RenderTextureFormatToGLES30(25), uint32_t(GL_RGBA8));
    EXPECT_EQ(RenderTextureFormatToGLES30(1), 0u);
    EXPECT_EQ(RenderTextureFormatToGLES30(17), uint32_t(GL_RGBA32I));
}

TEST_F(FramebufferCacheGLES30Test, TargetsReuseTheirFramebufferAndDestroyForgetsOnlyTheSurfacesOwn)
{
    const TextureID textures[2] = {GfxDevice::CreateTextureID(), GfxDevice::CreateTextureID()};
    RenderSurfaceHandle first = MakeColor(textures[0]);
    RenderSurfaceHandle second = MakeColor(textures[1]);
    RenderSurfaceHandle depth = MakeDepth();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The cache may already hold the display's framebuffer, so the counts below are relative to
    // this one.
    const size_t before = Device().GetCachedFramebufferCount();

    Device().SetRenderTargets(1, &first, depth, 0, -1);
    const GLuint firstName = BoundFramebuffer();
    ClearTo(1, 0, 0, 1);
    Device().SetRenderTargets(1, &second, depth, 0, -1);
    const GLuint secondName = BoundFramebuffer();
    ClearTo(0, 1, 0, 1);
    EXPECT_NE(firstName, secondName);
    // The two targets share their depth surface and differ only in colour, which is enough for two
    // cache entries.
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before + 2);
    Device().SetRenderTargets(1, &first, depth, 0, -1);
    EXPECT_EQ(BoundFramebuffer(), firstName) << "the first pair's framebuffer is reused";
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before + 2);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), first);
    // Each texture holds its own clear colour, so the two framebuffers do not share an attachment,
    // and binding the first one again left its contents alone.
    ExpectNear(TexturePixel(textures[0]), {255, 0, 0, 255});
    ExpectNear(TexturePixel(textures[1]), {0, 255, 0, 255});

    // Destroying the bound surface falls back to the back buffer and deletes its framebuffer only.
    Device().DestroyRenderSurface(first);
    // Destroying takes the handle by reference and sets it to null, so the variable cannot be used
    // for the old surface afterwards.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before + 1);
    EXPECT_FALSE(glIsFramebuffer(firstName));
    EXPECT_TRUE(glIsFramebuffer(secondName));
    EXPECT_EQ(Device3().GetActiveFramebuffer(), nullptr);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), Device().GetBackBufferColorSurface());
    Device().SetRenderTargets(1, &second, depth, 0, -1);
    EXPECT_EQ(BoundFramebuffer(), secondName);
    ClearTo(0, 0, 1, 1);
    ExpectNear(TexturePixel(textures[1]), {0, 0, 255, 255});

    Device().DestroyRenderSurface(depth);
    // The depth surface is part of the second key, so destroying it removes that framebuffer too,
    // although its colour surface still exists. The count is back where it began.
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before);
    EXPECT_FALSE(glIsFramebuffer(secondName));
    Device().DestroyRenderSurface(second);
}

TEST_F(FramebufferCacheGLES30Test, LostContextForgetsEverythingWithoutDeletingAndClearDeletesWhatItMade)
{
    struct Case
    {
        bool lostContext;
        bool namesRemain;
    };
    // The first case forgets and must leave the GL names alone; the second clears and must delete
    // them. The context is alive in both, which is what lets the test ask GL about the names.
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        // Declared outside the cache's scope because the key holds its address, so it has to
        // outlive the cache.
        RenderBufferGLES30 color(GL_RGBA8, 4, 4, 1, 0);
        // A framebuffer made elsewhere (bound once, so that GL counts it as a framebuffer).
        const GLuint shellFramebuffer = [] {
            GLuint name = 0;
            glGenFramebuffers(1, &name);
            glBindFramebuffer(GL_FRAMEBUFFER, name);
            return name;
        }();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint framebuffer = 0, shared = 0;
        {
            FramebufferCacheGLES30 cache;
            FramebufferKeyGLES30 key;
            key.colorCount = 1;
            key.colors[0] = &color;
            framebuffer = cache.GetOrCreate(key)->name;
            // Another face makes this a new key. With the same key the cache would return the
            // framebuffer made above and not take over the name passed in.
            key.face = 2;
            EXPECT_EQ(cache.GetOrCreate(key, shellFramebuffer)->name, shellFramebuffer);
            shared = cache.GetSharedRenderBuffer(GL_RGBA8, 4, 4)->GetName();
            ASSERT_TRUE(glIsFramebuffer(framebuffer));
            ASSERT_TRUE(glIsRenderbuffer(shared));
            if (c.lostContext)
                cache.ForgetAll();
            else
                cache.Clear();
            // Both ways empty the records while the cache still exists, so the checks after the
            // scope show what the chosen call did to the names.
            EXPECT_EQ(cache.GetFramebufferCount(), 0u);
            EXPECT_EQ(cache.GetSharedRenderBufferCount(), 0u);
        }
        EXPECT_EQ(bool(glIsFramebuffer(framebuffer)), c.namesRemain) << "lost context " << c.lostContext;
        EXPECT_EQ(bool(glIsRenderbuffer(shared)), c.namesRemain) << "lost context " << c.lostContext;
        EXPECT_TRUE(glIsFramebuffer(shellFramebuffer)) << "a name the cache did not make, lost context " << c.lostContext;
        // After Clear some of these names are already deleted. GL ignores such names silently, so
        // the same cleanup serves both cases.
        GLuint names[2] = {framebuffer, shellFramebuffer};
        glDeleteFramebuffers(2, names);
        glDeleteRenderbuffers(1, &shared);
    }
}

TEST_F(FramebufferCacheGLES30Test, DeviceResetAfterALostContextDropsTheRecordsAndBindsTheDisplayAgain)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle color = MakeColor(texture);
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    const GLuint made = BoundFramebuffer();
    // There are at least two records here, the display's and the one just made, so the drop to one
    // after the reset means something.
    ASSERT_GT(Device().GetCachedFramebufferCount(), 1u);
    Device().ResetDynamicResources();
    EXPECT_TRUE(glIsFramebuffer(made)) << "a lost context's names are not deleted";
    EXPECT_EQ(Device().GetCachedFramebufferCount(), 1u) << "only the display's record is made again";
    EXPECT_EQ(Device3().GetActiveFramebuffer(), nullptr);
    ClearTo(0, 1, 0, 1);
    // The clear reached the display without a SetRenderTargets call, so the reset itself left the
    // back buffer bound.
    ExpectNear(Pixel(4, 4), {0, 255, 0, 255});
    // The device has forgotten this name without deleting it, so the test does.
    glDeleteFramebuffers(1, &made);
    Device().DestroyRenderSurface(color);
}

TEST_F(FramebufferCacheGLES30Test, SharedRenderBuffersAreKeptPerFormatAndSize)
{
    FramebufferCacheGLES30& cache = Device3().GetFramebufferCache();
    RenderBufferGLES30* rgba = cache.GetSharedRenderBuffer(GL_RGBA8, 8, 8);
    EXPECT_EQ(cache.GetSharedRenderBuffer(GL_RGBA8, 8, 8), rgba);
    // The sizes 8 by 4 and 4 by 8 cover the same area, yet each gets its own buffer, so width and
    // height are separate parts of the lookup.
    EXPECT_NE(cache.GetSharedRenderBuffer(GL_RGBA8, 8, 4), rgba);
    EXPECT_NE(cache.GetSharedRenderBuffer(GL_RGBA8, 4, 8), rgba);
    EXPECT_NE(cache.GetSharedRenderBuffer(GL_RGB565, 8, 8), rgba);
    EXPECT_EQ(rgba->samples, 1);

    ConsoleCapture console;
    // The framebuffer is built from the shared renderbuffers, so its colour attachment is the very
    // buffer obtained above and its depth attachment can be looked up the same way.
    FramebufferGLES30* both = cache.GetForRenderBufferFormats(GL_RGBA8, GL_DEPTH24_STENCIL8, 8, 8);
    EXPECT_EQ(cache.GetForRenderBufferFormats(GL_RGBA8, GL_DEPTH24_STENCIL8, 8, 8), both);
    EXPECT_EQ(both->key.colorCount, 1);
    EXPECT_EQ(both->key.colors[0], rgba);
    EXPECT_EQ(both->key.depth, cache.GetSharedRenderBuffer(GL_DEPTH24_STENCIL8, 8, 8));
    // Colour format 0 means no colour attachment, which gives a key with a count of zero.
    FramebufferGLES30* depthOnly = cache.GetForRenderBufferFormats(0, GL_DEPTH24_STENCIL8, 8, 8);
    EXPECT_EQ(depthOnly->key.colorCount, 0);
    EXPECT_EQ(console.LinesContaining("Framebuffer is not complete"), 0);

    // The blit framebuffer takes what is drawn into it.
    BindFramebufferGLES30(*both);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t rgbaPixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgbaPixel);
    ExpectNear({rgbaPixel[0], rgbaPixel[1], rgbaPixel[2], rgbaPixel[3]}, {0, 0, 255, 255});
    // The framebuffer and clear colour were set past the device, so it has to drop what it
    // remembers before it is used again.
    Device().InvalidateState();
}

TEST_F(FramebufferCacheGLES30Test, IncompleteFramebufferIsReportedOnceAndStillCached)
{
    RenderSurfaceDesc none;
    none.flags = 0x40;
    RenderSurfaceHandle placeholder = Device().CreateRenderColorSurface(0, 8, 8, none);
    ASSERT_NE(placeholder, nullptr);
    ConsoleCapture console;
    // This surface gives GL nothing to attach, so its framebuffer is incomplete. The bind still
    // goes through and only reports the status.
    Device().SetRenderTargets(1, &placeholder, nullptr, 0, -1);
    const GLuint made = BoundFramebuffer();
    EXPECT_EQ(console.LinesContaining("Framebuffer is not complete: INCOMPLETE_MISSING_ATTACHMENT"), 1);
    // Binding the back buffer in between makes the next call a real change of target. It then
    // finds the cached framebuffer, so the name stays the same and no second report appears.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().SetRenderTargets(1, &placeholder, nullptr, 0, -1);
    EXPECT_EQ(BoundFramebuffer(), made);
    EXPECT_EQ(console.LinesContaining("Framebuffer is not complete"), 1);
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(placeholder);
}

TEST_F(FramebufferCacheGLES30Test, DiscardOfAnUnboundSurfaceWaitsForItsNextBind)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle color = MakeColor(texture);
    RenderSurfaceGLES30* surface = RenderSurfaceGLES30::FromHandle(color);
    // The surface is not in the bound framebuffer, so nothing can be invalidated yet and the
    // request is kept as a flag on the surface.
    Device().DiscardContents(color);
    EXPECT_EQ(surface->surfaceFlags & kSurfaceDiscardOnNextBind, kSurfaceDiscardOnNextBind);
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    EXPECT_EQ(surface->surfaceFlags & kSurfaceDiscardOnNextBind, 0u) << "the bind invalidated it";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Bound now: the discard happens at once and leaves no bit behind; drawing afterwards still lands.
    Device().DiscardContents(color);
    EXPECT_EQ(surface->surfaceFlags & kSurfaceDiscardOnNextBind, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ClearTo(1, 1, 0, 1);
    // A discard leaves the contents undefined, so the test clears first and reads only what was
    // drawn afterwards.
    ExpectNear(TexturePixel(texture), {255, 255, 0, 255});
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(color);
}

TEST_F(FramebufferCacheGLES30Test, CubeFaceIsClampedToTheLastFace)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle cube = MakeColor(texture, 8, kTexDimCube);
    ASSERT_NE(cube, nullptr);
    struct Case
    {
        int face;
        float r, g, b;
    };
    // Each bind clears its face to another colour: face 0 blue, face 5 green, then face 7 red.
    // Since 7 is clamped to 5, the red lands on top of the green.
    for (const Case& c : {Case{0, 0, 0, 1}, Case{5, 0, 1, 0}, Case{7, 1, 0, 0}})
    {
        Device().SetRenderTargets(1, &cube, nullptr, 0, c.face);
        ClearTo(c.r, c.g, c.b, 1);
    }
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    // Face 0 keeps its blue, so the out-of-range face did not wrap round or fall back to the first
    // one.
    ExpectNear(TexturePixel(texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X), {0, 0, 255, 255});
    // Face 7 is face 5.
    ExpectNear(TexturePixel(texture, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), {255, 0, 0, 255});
    Device().DestroyRenderSurface(cube);
}
} // namespace

namespace
{
TEST_F(FramebufferCacheGLES30Test, DisplayRecordIsFilledAgainAndLosesTheFramebuffersOverItsOldBuffer)
{
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (GLuint texture : textures)
    {
        // These textures are made by plain GL calls, as a shell outside the device would make
        // them. That changes the binding without the device knowing, hence the InvalidateState
        // after the loop.
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    Device().InvalidateState();
    // A null first argument makes a new record; passing an existing handle, as further down, fills
    // that record again.
    RenderSurfaceHandle color = Device().CreateDisplayColorSurface(nullptr, textures[0], 0, 8, 8, true, 1, false);
    const TextureID id = RenderSurfaceGLES30::FromHandle(color)->textureID;
    const size_t before = Device().GetCachedFramebufferCount();
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    const GLuint made = BoundFramebuffer();
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before + 1);
    ClearTo(1, 0, 0, 1);

    // The shell makes its buffer again (a resize): the same record now stands for the new texture, and
    // the framebuffer over the old one is gone with the active target falling back to the back buffer.
    EXPECT_EQ(Device().CreateDisplayColorSurface(color, textures[1], 0, 4, 4, true, 1, false), color);
    // The texture ID stays while the GL name behind it changes, so whoever kept the ID now reaches
    // the new texture.
    EXPECT_EQ(RenderSurfaceGLES30::FromHandle(color)->textureID, id);
    EXPECT_EQ(GLTextureName(id), textures[1]);
    EXPECT_EQ(RenderSurfaceGLES30::FromHandle(color)->width, 4);
    EXPECT_EQ(Device().GetCachedFramebufferCount(), before);
    EXPECT_FALSE(glIsFramebuffer(made));
    EXPECT_EQ(Device3().GetActiveFramebuffer(), nullptr);
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    ClearTo(0, 1, 0, 1);
    // The pixel read at (2, 2) lies inside the new 4 by 4 size, and its green shows that the
    // rebuilt framebuffer draws into the second texture.
    ExpectNear(TexturePixel(id), {0, 255, 0, 255});

    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyDisplaySurface(color);
    // Destroying the display surface removes the ID's link to the GL texture but does not delete
    // the texture.
    EXPECT_EQ(GLTextureName(id), 0u);
    EXPECT_TRUE(glIsTexture(textures[1])) << "the shell's texture stays the shell's";
    glDeleteTextures(2, textures);
}
} // namespace

namespace
{
TEST_F(FramebufferCacheGLES30Test, DepthOfTheActiveTargetIsCopiedIntoADepthTexture)
{
    const TextureID colorTextures[2] = {GfxDevice::CreateTextureID(), GfxDevice::CreateTextureID()};
    RenderSurfaceHandle sourceColor = MakeColor(colorTextures[0]);
    RenderSurfaceHandle sourceDepth = MakeDepth();
    RenderSurfaceHandle color = MakeColor(colorTextures[1]);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    // With a texture ID the depth surface is a 2D texture, unlike the one from MakeDepth. The
    // assertion below makes sure of that, since the copy under test has to end in a texture.
    RenderSurfaceHandle depthTexture = Device().CreateRenderDepthSurface(GfxDevice::CreateTextureID(), 8, 8, depthDesc);
    ASSERT_EQ(RenderSurfaceGLES30::FromHandle(depthTexture)->kind, uint32_t(kSurfaceKind2DTexture));
    Device().SetViewport(0, 0, 8, 8);
    // Making the textures bound them on unit 0; the quad below samples nothing.
    Device().InvalidateState();
    DisableTextures();

    struct Case
    {
        bool resolve;
        std::array<int, 4> expected;
    };
    // The quad's depth is about 0.5. Without the copy the depth texture still holds 1, so 0.5 < 1
    // passes and the pixel turns green. With the copy it holds 0, so the quad fails and the pixel
    // stays black.
    for (const Case& c : {Case{false, {0, 255, 0, 255}}, Case{true, {0, 0, 0, 255}}})
    {
        // The depth texture starts far away; the source target's depth is at the near plane.
        Device().SetRenderTargets(1, &color, depthTexture, 0, -1);
        ClearTo(0, 0, 0, 1);
        Device().SetRenderTargets(1, &sourceColor, sourceDepth, 0, -1);
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 0.0f, 0);
        // The copy reads the depth of the active target, so it has to run while the source pair is
        // still bound.
        if (c.resolve)
            Device().ResolveDepthIntoTexture(color, depthTexture);

        // A quad halfway in depth passes only where the depth texture is still far away.
        Device().SetRenderTargets(1, &color, depthTexture, 0, -1);
        // Clears colour only. Clearing depth here would wipe the value that the quad is about to
        // test.
        Device().Clear(kGfxClearColor, black, 1.0f, 0);
        GfxDepthState less;
        less.depthFunc = kFuncLess;
        // The quad must only test against the stored depth and not replace it.
        less.depthWrite = false;
        Device().SetDepthState(Device().CreateDepthState(less));
        const float green[4] = {0, 1, 0, 1};
        DrawQuad(-1, -1, 1, 1, 0, green);
        // Turns the depth test off again, so that the comparison does not carry over into the next
        // pass.
        GfxDepthState noDepth;
        noDepth.depthFunc = kFuncDisabled;
        noDepth.depthWrite = false;
        Device().SetDepthState(Device().CreateDepthState(noDepth));
        ExpectNear(TexturePixel(colorTextures[1]), c.expected);
    }
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    // Loops over pointers to the handles because destroying a surface sets the caller's handle to
    // null.
    for (RenderSurfaceHandle* surface : {&sourceColor, &sourceDepth, &color, &depthTexture})
        Device().DestroyRenderSurface(*surface);
}
} // namespace

namespace
{
TEST_F(FramebufferCacheGLES30Test, DepthOnlyTargetDrawsIntoNoColourBuffer)
{
    RenderSurfaceHandle depth = MakeDepth();
    ConsoleCapture console;
    // With a count of zero and no colour handles, the depth surface alone makes up the target. It
    // still gets a framebuffer of its own and does not fall back to the back buffer.
    Device().SetRenderTargets(0, nullptr, depth, 0, -1);
    ASSERT_NE(Device3().GetActiveFramebuffer(), nullptr);
    EXPECT_EQ(Device3().GetActiveFramebuffer()->key.colorCount, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Starts at -1 because GL_NONE is zero, so a query that wrote nothing cannot pass for the
    // expected answer.
    GLint drawBuffer = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    // Clearing colour as well must be harmless here: with the draw buffer at GL_NONE the colour
    // goes nowhere and GL raises no error.
    ClearTo(1, 0, 0, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(console.LinesContaining("Framebuffer is not complete"), 0);
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(depth);
}
} // namespace
