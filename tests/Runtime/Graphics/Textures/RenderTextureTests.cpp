/*
 * Checks the life of a render texture: settings, creation of its surfaces, use as the active
 * target and release. Creation is where device limits are applied, so many tests first set the
 * graphics capabilities and then look at the surface calls recorded by the device or at the
 * console. Settings may change only until the surfaces exist. Making a texture active creates it
 * if needed and sets viewport and projection flip, and the previous target is resolved when left.
 */
#include "TextureTestSupport.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
class RenderTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.maxRenderBufferSize = 4096;
        gGraphicsCaps.npotRenderTextureSupport = 2;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
    }
    RenderTexture* NewRenderTexture(int width, int height)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        // The sizes are set first, since they are refused once the surfaces exist. This call lists
        // the texture and normalises its settings but leaves creation to the test.
        texture->PostLoad(4);
        return texture;
    }
};
} // namespace

TEST_F(RenderTextureTest, SettersRefuseOnceCreated)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    ConsoleCapture console;
    // The value is refused even before creation, and the sample count stays at 1, as the last
    // check confirms.
    texture->SetAntiAliasing(3);
    EXPECT_TRUE(console.HasReport("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
    ASSERT_TRUE(texture->Create());
    // The lambdas capture nothing, so they convert to plain function pointers and take the texture
    // as an argument.
    struct Case
    {
        void (*change)(RenderTexture&);
        const char* message;
    };
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(32); }, "Resizing of render texture that is loaded not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, "Setting depth of render texture that is loaded not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(2); }, "Changing format of render texture that is loaded not supported!"},
        {[](RenderTexture& t) { t.SetDimension(4); },
         "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(4); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetSRGBReadWrite(true); },
         "Changing srgb mode of render texture that is loaded not supported!"},
    };
    for (const Case& c : cases)
    {
        // Without clearing, a message from an earlier case could satisfy a later one.
        console.Clear();
        c.change(*texture);
        EXPECT_TRUE(console.HasReport(c.message)) << c.message;
    }
    EXPECT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
}

TEST_F(RenderTextureTest, CreateRefusals)
{
    gGraphicsCaps.has3DTexture = false;
    struct Case
    {
        int width, height, dimension;
        const char* message;
    };
    // Each row passes the checks that come before its own. 3000x2000 exceeds the limit and is
    // refused, not shrunk, as it is no power of two. The last row is a valid cube shape, so what
    // refuses it is the device's lack of cube map rendering.
    const Case cases[] = {
        {512, 256, 4, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {64, 64, 3, "RenderTexture.Create failed: volume texture not supported."},
        {3000, 2000, 2, "RenderTexture.Create failed: requested size is too large."},
        {64, 64, 4, "RenderTexture.Create failed: cubemap not supported."},
    };
    // The fixture's limit of 4096 would let the 3000-wide request through.
    gGraphicsCaps.maxRenderBufferSize = 2048;
    for (const Case& c : cases)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        ConsoleCapture console;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(console.HasReport(c.message)) << console.Text();
        EXPECT_FALSE(texture->IsCreated());
    }
}

// A volume render texture on a device that renders into volumes asks for a surface of all its slices.
TEST_F(RenderTextureTest, AVolumeSurfaceHasTheTexturesDepth)
{
    // Both are needed: volume textures as such and rendering into them.
    gGraphicsCaps.has3DTexture = gGraphicsCaps.hasRenderTo3D = true;
    RenderTexture* texture = Produce<RenderTexture>();
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetDimension(kTexDim3D);
    // The depth must reach the surface description, which the device keeps from its last colour
    // surface call.
    texture->SetVolumeDepth(6);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(device.lastColorSurfaceDesc.volumeDepth, 6);
    EXPECT_EQ(device.lastColorSurfaceDesc.dimension, kTexDim3D);
    gGraphicsCaps.has3DTexture = gGraphicsCaps.hasRenderTo3D = false;
}

TEST_F(RenderTextureTest, OversizedPowerOfTwoRequestsAreHalved)
{
    gGraphicsCaps.maxRenderBufferSize = 1024;
    // Both sides are halved until they fit: 4096, 2048, 1024. The texture then reports the reduced
    // size, and its texel size follows.
    RenderTexture* texture = NewRenderTexture(4096, 4096);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetDataWidth(), 1024);
    EXPECT_EQ(texture->GetDataHeight(), 1024);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 1024);
}

TEST_F(RenderTextureTest, DepthFormatWithoutDepthBufferGetsSixteenBits)
{
    gGraphicsCaps.hasNativeDepthTexture = true;
    RenderTexture* texture = NewRenderTexture(64, 64);
    // Colour format 1 makes this a depth texture, so a depth buffer is required and asking for
    // none cannot stand.
    texture->SetColorFormat(1);
    texture->SetDepthFormat(0);
    ConsoleCapture console;
    ASSERT_TRUE(texture->Create());
    // The correction is written back to the texture's own setting and not just passed to the
    // device.
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_EQ(console.LinesContaining("Changing to a 16 bit depth buffer."), 1);
    const std::vector<std::string> colors = CallsNamed("CreateRenderColorSurface");
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].substr(0, 3), "0, ") << "a native depth format has no colour texture";
    // The texture ID goes to the depth surface, while the colour surface gets ID 0. Shaders
    // therefore sample the depth.
    EXPECT_EQ(CallsNamed("CreateRenderDepthSurface")[0].find(std::to_string(texture->GetTextureID()) + ", "), 0u);
}

TEST_F(RenderTextureTest, AntiAliasingWithoutMultisampledTexturesResolves)
{
    // Multisampling is available, but multisampled textures are not, so the samples need a surface
    // of their own that cannot be sampled.
    gGraphicsCaps.hasMultiSampleAA = true;
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    ASSERT_NE(texture->GetResolveSurface(), nullptr);
    const std::vector<std::string> colors = CallsNamed("CreateRenderColorSurface");
    ASSERT_EQ(colors.size(), 2u);
    // The first colour surface holds the samples and has no texture, hence ID 0. The second has
    // the texture's ID and one sample, and receives the resolved picture.
    EXPECT_EQ(colors[0].substr(0, 10), "0, 64, 64,");
    EXPECT_EQ(colors[1].find(std::to_string(texture->GetTextureID()) + ", 64, 64, 1,"), 0u);
    // Colour and depth take 16384 bytes each, times four samples: 131072. The resolve surface is
    // not part of this figure.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 4u * (64 * 64 * 4 + 64 * 64 * 4));

    // Leaving it resolves it.
    RenderTexture::SetActive(texture);
    device.ClearCalls();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(CallsNamed("ResolveColorSurface").size(), 1u);
}

TEST_F(RenderTextureTest, MemoryEstimate)
{
    // Colour counts six faces: 256 * 256 * 4 * 6 = 1572864 bytes. The depth buffer is shared by
    // the faces and counted once, 262144 bytes, which gives 1835008.
    EXPECT_EQ(RenderTexture::CalculateMemorySize(256, 256, 1, 0, 2, 4, false), 1835008u);
    gGraphicsCaps.hasRenderTextureMips = true;
    // Mip levels add a third, rounded down: 1024 + 341 = 1365. Depth format 0 adds nothing.
    EXPECT_EQ(RenderTexture::CalculateMemorySize(16, 16, 1, 0, 0, 2, true), 1024u + 1024u / 3);
    // The depth buffer has two bytes a texel and is counted once, not for each slice: 1024 + 512 =
    // 1536.
    EXPECT_EQ(RenderTexture::CalculateMemorySize(16, 16, 4, 16, 1, 3, false), 16u * 16 * 4 + 16 * 16 * 2);
    RenderTexture* texture = NewRenderTexture(256, 256);
    texture->SetDimension(4);
    texture->SetAntiAliasing(2);
    // The estimate comes from the settings alone, as no surface exists yet. Two samples double it
    // to 3670016.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 2u * 1835008u);
    gGraphicsCaps.hasRenderToCubemap = true;
    // The total covers the whole process, so the test compares differences and not absolute
    // values.
    const int64_t before = RenderTexture::GetRenderTextureMemory();
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(RenderTexture::GetRenderTextureMemory() - before, 2 * 1835008);
    texture->Release();
    EXPECT_EQ(RenderTexture::GetRenderTextureMemory(), before);
}

TEST_F(RenderTextureTest, ActiveTargetsAndTheirRelease)
{
    RenderTexture* texture = NewRenderTexture(128, 64);
    device.ClearCalls();
    // The result tells whether the target changed, which is why the second call with the same
    // texture gives false.
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(RenderTexture::GetActiveRenderTexture(), texture);
    EXPECT_TRUE(texture->IsCreated()) << "made when first made active";
    // Only the last viewport call matters here, and it covers the whole texture.
    EXPECT_EQ(CallsNamed("SetViewport").back(), "0, 0, 128, 64");
    // The projection is flipped while drawing into a texture; a later test shows the flag cleared
    // for the back buffer.
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_FALSE(RenderTexture::SetActive(texture)) << "already the target";

    ConsoleCapture console;
    // Destroying the active target is reported but still works: the active texture falls back to
    // none, so no dangling pointer stays behind.
    DestroySingleObject(texture);
    EXPECT_TRUE(console.HasReport("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(RenderTexture::GetActiveRenderTexture(), nullptr);
    EXPECT_EQ(RenderTexture::GetActiveCount(), 0);
}

TEST_F(RenderTextureTest, TheBackBufferTakesTheWindowRectangleAsItsViewport)
{
    RenderTexture* texture = NewRenderTexture(128, 64);
    // A texture has to be active first; otherwise going to the back buffer would be no change and
    // would not set a viewport.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // A window smaller than the back buffer, already in bottom-left origin.
    ScopedInstall<BackBufferViewportSource> window(gBackBufferViewport, [] { return Rectf(10.0f, 20.0f, 300.0f, 200.0f); });
    device.ClearCalls();
    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(CallsNamed("SetViewport"), std::vector<std::string>{"10, 20, 300, 200"});
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, PostLoadNormalisesAndLists)
{
    RenderTexture* texture = Produce<RenderTexture>();
    DynamicArray<uint8_t> buffer;
    texture->SetWidth(300);
    texture->SetHeight(200);
    // Wrap mode 0 goes into the data on purpose, to see it turned into 1 after loading.
    texture->GetSettings().m_WrapMode = 0;
    texture->SetAntiAliasing(8);
    WriteObjectToMemory(*texture, buffer, 0);
    RenderTexture* copy = Produce<RenderTexture>();
    ReadObjectFromMemory(*copy, buffer, 0);
    // Reading the data does not list the texture; that happens in PostLoad.
    EXPECT_FALSE(copy->IsListed());
    copy->PostLoad(0);
    EXPECT_TRUE(copy->IsListed());
    EXPECT_EQ(copy->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(copy->GetDataWidth(), 300);
    EXPECT_EQ(copy->GetAntiAliasing(), 8);

    // The copy is made active, and so created, to show that releasing everything also resets the
    // active target.
    RenderTexture::SetActive(copy);
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(copy->IsCreated());
    EXPECT_EQ(RenderTexture::GetActiveRenderTexture(), nullptr);
}

TEST_F(RenderTextureTest, GrabPixelsClipsTheRectangle)
{
    RenderTexture* texture = NewRenderTexture(64, 32);
    const int grabs = RenderTexture::GetGrabCount();
    texture->GrabPixels(-10, 5, 100, 100);
    ASSERT_EQ(CallsNamed("GrabIntoRenderTexture").size(), 1u);
    // The left edge moves from -10 to 0, and the size is cut from 100x100 to the texture's 64x32.
    // The bottom edge of 5 does not reduce the height further.
    EXPECT_NE(CallsNamed("GrabIntoRenderTexture")[0].find("0, 5, 64, 32"), std::string::npos)
        << CallsNamed("GrabIntoRenderTexture")[0];
    EXPECT_EQ(RenderTexture::GetGrabCount(), grabs + 1);
}

namespace
{
// The device always agrees, so the result depends only on colour space and target.
bool DeviceDoesSRGB()
{
    return true;
}
} // namespace

// Writes are sRGB in linear colour space only, to the back buffer or to an sRGB render texture.
TEST_F(RenderTextureTest, SRGBWriteForTheActiveTargetFollowsColourSpaceAndTexture)
{
    // Another test in the same process may have registered the class already, and it must be
    // registered before classes are initialised and an object is produced.
    if (GetClassInfo(PlayerSettings::kClassID) == nullptr)
        PlayerSettings::RegisterClass();
    InitializeEngineClasses();
    PlayerSettings* settings = Produce<PlayerSettings>();
    ASSERT_NE(settings, nullptr);
    SetManagerInContext(kPlayerSettings, settings);
    ScopedInstall<SRGBSupportQuery> srgb{gSRGBSupportQuery, &DeviceDoesSRGB};
    struct Case
    {
        int colorSpace;
        int target; // 0 the back buffer, 1 a linear render texture, 2 an sRGB one
        bool written;
    };
    const Case cases[] = {{0, 0, false}, {0, 2, false}, {1, 0, true}, {1, 1, false}, {1, 2, true}};
    for (const Case& c : cases)
    {
        settings->m_ActiveColorSpace = c.colorSpace;
        RenderTexture* texture = nullptr;
        if (c.target != 0)
        {
            texture = Produce<RenderTexture>();
            texture->SetSRGBReadWrite(c.target == 2);
        }
        // The flag starts out as the opposite of the expected value, so the call has to write it
        // in both directions; one that did nothing would fail.
        device.SetRenderFlag(!c.written);
        // The texture is passed in and is neither created nor active, so the decision rests on its
        // setting alone.
        RenderTexture::SetSRGBWriteForActive(texture);
        EXPECT_EQ(device.GetRenderFlag(), c.written) << c.colorSpace << " " << c.target;
    }
    // The settings object is taken out of the context again so that later tests do not find it
    // there.
    SetManagerInContext(kPlayerSettings, nullptr);
}
