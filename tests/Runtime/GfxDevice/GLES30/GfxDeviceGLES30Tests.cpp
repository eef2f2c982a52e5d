// The OpenGL ES 3.0 device on Mesa: its capabilities and creation, multiple render targets, multisample
// resolve, EAC/ETC2 upload and GPU skinning by transform feedback compared with the CPU skinning code.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"
#include "tests/Runtime/GfxDevice/SkinningTestScene.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <map>
#include <cmath>
#include <cstring>

namespace
{
// Drives a live OpenGL ES 3 device through its own calls and checks the outcome from outside, by
// reading back pixels, GL state or captured console text. The fixture builds on the ES 2.0 one and
// adds a shader builder and a texture reader. Device state carries over from one step to the next,
// so a test sets its target, viewport and texture stages before drawing. Tests that draw into
// their own surfaces return to the display before destroying them. The capability records are
// globals, so tests that change them put them back.
class GLES30DeviceTest : public GLES20DeviceTest
{
protected:
    host::GLESVersion DeviceVersion() const override { return host::GLESVersion::kGLES3; }

    // A GLSL ES 3.00 program of the shared parts, vertex and fragment text, which must build.
    std::unique_ptr<GlslGpuProgramGLES> Build(const std::string& shared, const std::string& vertex,
                                              const std::string& fragment, GpuProgramOutput& output)
    {
        // The version directive has to come first in a GLSL ES 3.00 source, so it goes in front of
        // the shared part. Both stages see the shared text, while the VERTEX and FRAGMENT sections
        // are compiled one at a time. Each non-empty part must end in a newline, or the directive
        // that follows would land in the middle of a line.
        const std::string source = "#version 300 es\n" + shared + "#ifdef VERTEX\n" + vertex +
                                   "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n";
        auto program = std::make_unique<GlslGpuProgramGLES>(source.c_str(), output);
        // ASSERT macros need a function returning void, so this one only records the failure.
        // Callers assert IsSupported() again before they use the program.
        EXPECT_TRUE(program->IsSupported()) << source;
        return program;
    }

    // The pixel at (x, y) of a render texture's GL texture, read through a framebuffer of our own.
    std::array<int, 4> TexturePixel(TextureID texture, int x, int y)
    {
        GLint previous = 0;
        // The device may still have a render target bound, so the current binding is kept and put
        // back after the read. That lets a test look at a texture between two draws without
        // setting its target again.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLTextureName(texture), 0);
        uint8_t rgba[4] = {};
        // RGBA with unsigned bytes is a read that GL accepts for normalized fixed-point colour
        // buffers, but not for floating-point ones. Float surfaces are therefore checked by
        // drawing them to the display instead.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Binding to GL_FRAMEBUFFER sets the draw and the read binding together, so both end up at
        // the framebuffer that was bound for drawing.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

const float kRed[4] = {1, 0, 0, 1};

// Reads the capability records filled in for the fixture's device, then shows that one capability
// flag really steers the device, and last creates a second device through the registered factory.
TEST_F(GLES30DeviceTest, CapabilitiesAndCreationOfTheES3Device)
{
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererOpenGLES30);
    EXPECT_GE(gGraphicsCaps.maxMRTs, 2);
    EXPECT_LE(gGraphicsCaps.maxMRTs, 4);
    EXPECT_TRUE(gGraphicsCaps.hasBlendMinMax);
    EXPECT_TRUE(gGraphicsCaps.hasDeferredLighting);
    EXPECT_EQ(gGraphicsCaps.npotTextureSupport, 2);
    // Both ends of the range are included, which makes seven formats. The index is streamed into
    // the message because the loop would otherwise not tell which one failed.
    for (int format = 41; format <= 47; ++format)
        EXPECT_TRUE(gGraphicsCaps.supportsTextureFormat[format]) << format;
    EXPECT_TRUE(gGraphicsCapsGLES.hasMultisample);
    EXPECT_GE(gGraphicsCapsGLES.maxSamples, 4);
    EXPECT_LE(gGraphicsCapsGLES.maxVertexAttribs, 11);
    EXPECT_TRUE(gGraphicsCapsGLES.useUniformBuffers);
    EXPECT_TRUE(gGraphicsCapsGLES.useBufferMapping);
    // sRGB read-write follows the OpenGL ES record (off on both devices).
    EXPECT_EQ(gGraphicsCaps.hasSRGBReadWrite, gGraphicsCapsGLES.hasSRGB);
    // Transform-feedback skinning is always there; Mesa is not the desktop emulator.
    EXPECT_TRUE(gGraphicsCapsGLES.hasTransformFeedbackSkinning);
    EXPECT_FALSE(gGraphicsCapsGLES.isMaliEmulator);
    EXPECT_TRUE(gGraphicsCapsGLES.programBinaryOrNoEmulator);
    EXPECT_FALSE(gGraphicsCapsGLES.disableMappedDynamicChunks);
    // The flag is a global, so it is switched off for one call and on again straight after. The
    // check in between is an EXPECT, which does not leave the test, so the flag is set back even
    // when the check fails.
    gGraphicsCapsGLES.hasTransformFeedbackSkinning = false;
    EXPECT_EQ(Device().CreateGPUSkinningInfo(), nullptr) << "no skinning record without the capability";
    gGraphicsCapsGLES.hasTransformFeedbackSkinning = true;

    // Empties the factory slot first, so that a factory registered earlier cannot stand in for the
    // one InstallGfxDeviceGLES30 has to put there.
    ScopedInstall<GfxDeviceFactory> none(gGfxDeviceGLES30Factory, nullptr);
    InstallGfxDeviceGLES30();
    std::unique_ptr<GfxDevice> second(CreateGfxDevice(kGfxRendererOpenGLES30));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetRenderer(), kGfxRendererOpenGLES30);
    // The second device goes away before the fixture's device is made current again, so the global
    // device does not end up pointing at a destroyed object.
    second.reset();
    SetGfxDevice(m_Device.get());
}

// Binds two colour surfaces at once and clears a single time. GL clears just the colour
// attachments enabled as draw buffers, so green in the second texture shows that the device
// enabled both and not the first alone.
TEST_F(GLES30DeviceTest, ClearReachesEveryRenderTarget)
{
    TextureID textures[2] = {GfxDevice::CreateTextureID(), GfxDevice::CreateTextureID()};
    RenderSurfaceDesc desc;
    RenderSurfaceHandle colors[2] = {Device().CreateRenderColorSurface(textures[0], 8, 8, desc),
                                     Device().CreateRenderColorSurface(textures[1], 8, 8, desc)};
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, depthDesc);
    Device().SetRenderTargets(2, colors, depth, 0, -1);
    Device().SetViewport(0, 0, 8, 8);
    ClearTo(0, 1, 0, 1);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(1), colors[1]);
    // One target with null surfaces stands for the display. The surfaces are unbound here because
    // they are destroyed below.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    ExpectNear(TexturePixel(textures[0], 3, 3), {0, 255, 0, 255});
    ExpectNear(TexturePixel(textures[1], 3, 3), {0, 255, 0, 255});
    Device().DestroyRenderSurface(colors[0]);
    Device().DestroyRenderSurface(colors[1]);
    Device().DestroyRenderSurface(depth);
}

// Draws an edge into a four-sample surface, resolves it into a plain texture and looks for blended
// pixels there. OpenGL ES 3.0 has no multisampled textures, so the samples can be read back only
// after a resolve.
TEST_F(GLES30DeviceTest, MultisampledSurfaceIsResolvedIntoATexture)
{
    RenderSurfaceDesc msaa;
    msaa.samples = 4;
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(0, 16, 16, msaa);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    // GL treats a framebuffer as incomplete when its attachments differ in sample count, so the
    // depth surface has to ask for the same four samples as the colour surface.
    depthDesc.samples = 4;
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 16, 16, depthDesc);
    const TextureID resolvedTexture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc plain;
    RenderSurfaceHandle resolved = Device().CreateRenderColorSurface(resolvedTexture, 16, 16, plain);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(resolved, nullptr);

    Device().SetRenderTargets(1, &color, depth, 0, -1);
    Device().SetViewport(0, 0, 16, 16);
    DisableTextures();
    ClearTo(0, 0, 0, 1);
    // A triangle over the lower-left half: its diagonal cuts pixels, which multisampling shades partly.
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateColor(1, 1, 1, 1);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(1.0f, -1, 0);
    Device().ImmediateVertex(-1, 1.0f, 0);
    Device().ImmediateEnd();
    Device().ResolveColorSurface(color, resolved);

    // The triangle covers the pixels where x + y is below 16. The centre of (2, 2) sums to 5 and
    // lies well inside; that of (13, 13) sums to 27 and lies well outside, so neither is blended.
    ExpectNear(TexturePixel(resolvedTexture, 2, 2), {255, 255, 255, 255});
    ExpectNear(TexturePixel(resolvedTexture, 13, 13), {0, 0, 0, 255});
    int partial = 0;
    // Walks the pixels the diagonal runs through. The centre of (i, 15 - i) is at i + 0.5 and 15.5
    // - i, which sum to exactly 16, so the edge splits each of these pixels.
    for (int i = 0; i < 16; ++i)
    {
        const int value = TexturePixel(resolvedTexture, i, 15 - i)[0];
        // With four samples a partly covered pixel comes out near 64, 128 or 191, well within the
        // band. One such pixel is enough, because where the samples sit inside a pixel is up to
        // the GL implementation.
        partial += value > 20 && value < 235;
    }
    EXPECT_GT(partial, 0) << "no pixel on the edge was shaded partly";

    // Capturing starts here so that the line searched for comes from the refused call. The depth
    // surface is passed as the source, which has to be reported.
    ConsoleCapture console;
    Device().ResolveColorSurface(depth, resolved);
    EXPECT_GT(console.LinesContaining("Resolving non-color surfaces"), 0);
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    Device().DestroyRenderSurface(resolved);
}

// Uploads one compressed block per format, draws it over the display and compares the colour. The
// console is watched as well, because a texture decompressed on the CPU would draw the same colour
// and the pixel alone could not tell the two paths apart.
TEST_F(GLES30DeviceTest, EtcAndEacFormatsUploadNatively)
{
    // One 4x4 block, individual mode, base colours 0xF/0x0/0x0 and the smallest modifier: (255, 2, 2).
    const uint8_t etc2Red[8] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // RGBA8: an EAC alpha block (base 128, multiplier 0: every texel 128) before the colour block.
    const uint8_t etc2RedHalfAlpha[16] = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case
    {
        uint32_t format;
        const uint8_t* data;
        int size;
        std::array<int, 4> expected;
    };
    // The ETC1 row shares the bytes and the result of the ETC2 RGB row, since ETC2 decodes ETC1
    // blocks of individual mode unchanged. A 4x4 block takes 8 bytes without alpha and 16 with it,
    // hence the sizes.
    const Case cases[] = {
        {kTexFormatETC2_RGB, etc2Red, 8, {255, 2, 2, 255}},
        {kTexFormatETC_RGB4, etc2Red, 8, {255, 2, 2, 255}},
        {kTexFormatETC2_RGBA8, etc2RedHalfAlpha, 16, {255, 2, 2, 128}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ConsoleCapture console;
        const TextureID texture = GfxDevice::CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, c.data, c.size, 4, 4, c.format, 1, 0, 0, 0, 0);
        EXPECT_EQ(console.LinesContaining("decompressing"), 0);
        Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
        ClearTo(0, 0, 0, 1);
        UseTextureStage(texture, kReplaceTexture, kReplaceTextureAlpha);
        DrawFullQuad(kWhite);
        ExpectNear(Pixel(16, 16), c.expected, 3);
        Device().DeleteTexture(texture);
        DisableTextures();
    }
}

// Checks what unit 0 holds after the device is handed a texture ID that has had no upload, and
// then after parameters are set on another such ID.
TEST_F(GLES30DeviceTest, TextureWithoutAGLNameLeavesTheUnitBound)
{
    const uint8_t red[4] = {255, 0, 0, 255};
    const TextureID texture = GfxDevice::CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, red, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    Device().SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
    // GL answers the texture binding query for the active unit, so unit 0 is selected before the
    // queries.
    glActiveTexture(GL_TEXTURE0);
    GLint before = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    // Without a texture bound here the comparison below would be zero against zero and would prove
    // nothing, so the test stops.
    ASSERT_NE(before, 0);
    // This ID is fresh and has no GL texture behind it. The call must leave the earlier binding
    // alone rather than bind name 0.
    Device().SetTexture(kShaderFragment, 0, 0, GfxDevice::CreateTextureID(), kTexDim2D, 0.0f);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, before);
    // The texture set up last stays bound on unit 0 as well.
    const TextureID other = GfxDevice::CreateTextureID();
    // Setting parameters needs a GL texture to set them on, so this ID gets a name although
    // nothing was uploaded. The binding must then be neither zero nor the earlier texture.
    Device().SetTextureParams(other, kTexDim2D, 0, 1, 1, false, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(bound, 0);
    EXPECT_NE(bound, before);
    Device().DeleteTexture(texture);
    Device().DeleteTexture(other);
}

// Adds two quads of 0.75 in a surface of each format, then draws that surface to the display at
// half strength. The display cannot show values above one, so the halving is what makes the stored
// 1.5 visible.
TEST_F(GLES30DeviceTest, FloatRenderTexturesKeepValuesAboveOne)
{
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[2]);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[11]);
    EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[10]);
    struct Case
    {
        int format;
        int expected; // 1.5 x 0.5 in a float surface; an 8-bit one would clamp to 1 x 0.5
    };
    for (const Case c : {Case{2, 190}, Case{11, 190}, Case{0, 127}})
    {
        SCOPED_TRACE(c.format);
        const TextureID texture = GfxDevice::CreateTextureID();
        RenderSurfaceDesc desc;
        desc.format = c.format;
        RenderSurfaceHandle surface = Device().CreateRenderColorSurface(texture, 8, 8, desc);
        ASSERT_NE(surface, nullptr);
        Device().SetRenderTargets(1, &surface, nullptr, 0, -1);
        Device().SetViewport(0, 0, 8, 8);
        DisableTextures();
        ClearTo(0, 0, 0, 0);
        // With the destination factor at one the draws sum up: 0 + 0.75 + 0.75 = 1.5. A float
        // surface then gives 1.5 x 0.5 = 0.75, about 191 of 255, while the 8-bit one stops at 1.0
        // and gives about 127.
        GfxBlendState add;
        add.dstBlend = add.dstBlendAlpha = 1;
        Device().SetBlendState(Device().CreateBlendState(add), 0.0f);
        const float threeQuarters[4] = {0.75f, 0.75f, 0.75f, 1.0f};
        DrawFullQuad(threeQuarters);
        DrawFullQuad(threeQuarters);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
        Device().SetViewport(0, 0, kSize, kSize);
        // Back to the default blend state before the display is drawn, or the quad would be added
        // to what is already there.
        Device().SetBlendState(Device().CreateBlendState(GfxBlendState()), 0.0f);
        UseTextureStage(texture, CombinerWord(1, 1, 0, 0, 0), CombinerWord(1, 1, 0, 0, 0));
        ClearTo(0, 0, 0, 1);
        const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        DrawFullQuad(half);
        // Alpha sums to 2 in a float surface and stops at 1 in the 8-bit one. Drawn to the display
        // it is 255 in both cases, so the colour channels alone tell the formats apart.
        ExpectNear(Pixel(16, 16), {c.expected, c.expected, c.expected, 255}, 3);
        DisableTextures();
        Device().DestroyRenderSurface(surface);
    }
}

// Covers both ways of reading the active target, CaptureScreenshot into raw bytes and
// ReadbackImage into an image at an offset, first on a float target and then on a multisampled
// one.
TEST_F(GLES30DeviceTest, ScreenshotsRefuseFloatTargetsAndResolveMultisampledOnes)
{
    RenderSurfaceDesc half;
    half.format = 2;
    const TextureID halfTexture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle floatSurface = Device().CreateRenderColorSurface(halfTexture, 8, 8, half);
    Device().SetRenderTargets(1, &floatSurface, nullptr, 0, -1);
    Device().SetViewport(0, 0, 8, 8);
    ClearTo(0, 1, 0, 1);
    {
        ConsoleCapture console;
        uint8_t rgba[16] = {};
        EXPECT_FALSE(Device().CaptureScreenshot(0, 0, 2, 2, rgba));
        std::vector<uint8_t> pixels(16, 0);
        ImageReference image(4, 2, 2, 8, pixels.data());
        EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 2, 2, 0, 0));
        // Two reports are expected, one from the screenshot and one from the image readback, so
        // both calls must refuse by themselves.
        EXPECT_EQ(console.CountReports("Active FBO is not compatible with screenshots"), 2);
    }

    RenderSurfaceDesc msaa;
    msaa.samples = 4;
    // GL raises an error when pixels are read straight from a multisampled framebuffer, so the
    // device has to resolve first. The glGetError check further down would catch a direct read.
    RenderSurfaceHandle multisampled = Device().CreateRenderColorSurface(0, 16, 16, msaa);
    Device().SetRenderTargets(1, &multisampled, nullptr, 0, -1);
    Device().SetViewport(0, 0, 16, 16);
    DisableTextures(); // making a render texture bound its texture on unit 0
    ClearTo(0, 0, 1, 1);
    // The right half red: the capture reads the rectangle it was asked for.
    DrawQuad(0, -1, 1, 1, 0, kRed);
    std::vector<uint8_t> rgba(4 * 4 * 4, 0);
    // Red starts at column 8 of 16. Four columns from 6 are therefore blue, blue, red, red: bytes
    // 0 to 3 hold column 6 and bytes 12 to 15 hold column 9.
    ASSERT_TRUE(Device().CaptureScreenshot(6, 3, 4, 4, rgba.data()));
    ExpectNear({rgba[0], rgba[1], rgba[2], rgba[3]}, {0, 0, 255, 255});
    ExpectNear({rgba[12], rgba[13], rgba[14], rgba[15]}, {255, 0, 0, 255});
    // The fill value 7 marks bytes that the readback must not touch.
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    ImageReference image(4, 4, 4, 16, pixels.data());
    // Copies 2x2 pixels from (7, 0) to (1, 1) of the image. With 16 bytes a row, destination pixel
    // (1, 1) starts at 16 + 4 = 20 and holds column 7, blue. The next one, at 24, holds column 8,
    // red. Byte 0 lies outside the rectangle and keeps its 7.
    ASSERT_TRUE(Device().ReadbackImage(image, 7, 0, 2, 2, 1, 1));
    ExpectNear({pixels[20], pixels[21], pixels[22], pixels[23]}, {0, 0, 255, 255});
    ExpectNear({pixels[24], pixels[25], pixels[26], pixels[27]}, {255, 0, 0, 255});
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Any image format takes the pixels, converted: here 16-bit RGBA from the red half.
    std::vector<uint8_t> packed(2 * 2 * 2, 0);
    ImageReference rgba4444(kTexFormatRGBA4444, 2, 2, 4, packed.data());
    ASSERT_TRUE(Device().ReadbackImage(rgba4444, 10, 2, 2, 2, 0, 0));
    std::vector<uint8_t> unpacked(2 * 2 * 4, 0);
    ImageReference back(kTexFormatRGBA32, 2, 2, 8, unpacked.data());
    back.BlitImage(rgba4444, kBlitClip);
    // Checks the last pixel, (1, 1). A full 4-bit channel may widen to 240 or to 255 depending on
    // how the low bits are filled, and the tolerance of 15 accepts both.
    ExpectNear({unpacked[12], unpacked[13], unpacked[14], unpacked[15]}, {240, 0, 0, 240}, 15);

    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(floatSurface);
    Device().DestroyRenderSurface(multisampled);
}

// Tries two destinations that must be refused with a report, then grabs from a multisampled target
// and from the display into the same plain destination.
TEST_F(GLES30DeviceTest, GrabChecksFormatsAndResolvesMultisampledSources)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc plain;
    RenderSurfaceHandle destination = Device().CreateRenderColorSurface(texture, 4, 4, plain);
    {
        ConsoleCapture console;
        RenderSurfaceDesc msaa;
        msaa.samples = 4;
        RenderSurfaceHandle multisampledDestination = Device().CreateRenderColorSurface(0, 4, 4, msaa);
        Device().GrabIntoRenderTexture(multisampledDestination, nullptr, 0, 0, 4, 4);
        EXPECT_TRUE(console.HasReport("GrabIntoRenderTexture(): Grabbing to MSAA RenderSurfaces is not supported"));
        RenderSurfaceDesc integer;
        integer.format = 17;
        const TextureID integerTexture = GfxDevice::CreateTextureID();
        RenderSurfaceHandle integerDestination = Device().CreateRenderColorSurface(integerTexture, 4, 4, integer);
        Device().GrabIntoRenderTexture(integerDestination, nullptr, 0, 0, 4, 4);
        EXPECT_TRUE(console.HasReport(
            "GrabIntoRenderTexture(): Conversion between integer and non-integer RenderSurfaces is not supported"));
        Device().DestroyRenderSurface(multisampledDestination);
        Device().DestroyRenderSurface(integerDestination);
    }

    // From a multisampled target at (1, 0): resolved first, then copied.
    RenderSurfaceDesc msaa;
    msaa.samples = 4;
    RenderSurfaceHandle source = Device().CreateRenderColorSurface(0, 16, 16, msaa);
    Device().SetRenderTargets(1, &source, nullptr, 0, -1);
    Device().SetViewport(0, 0, 16, 16);
    DisableTextures(); // making a render texture bound its texture on unit 0
    ClearTo(0, 0, 1, 1);
    DrawQuad(-1, -1, -0.5f, 1, 0, kRed); // columns 0-3 red
    // Takes columns 1 to 4, of which 1 to 3 are red and 4 is blue. Texel (3, 3) is therefore blue;
    // if the x offset were ignored it would show column 3 and be red.
    Device().GrabIntoRenderTexture(destination, nullptr, 1, 0, 4, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    ExpectNear(TexturePixel(texture, 0, 0), {255, 0, 0, 255});
    ExpectNear(TexturePixel(texture, 3, 3), {0, 0, 255, 255});

    // From the display: copied directly.
    Device().SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 1, 0, 1);
    // The destination still holds red and blue from the grab above, so green shows that this
    // second grab replaced its contents.
    Device().GrabIntoRenderTexture(destination, nullptr, 0, 0, 4, 4);
    ExpectNear(TexturePixel(texture, 2, 2), {0, 255, 0, 255});
    Device().DestroyRenderSurface(source);
    Device().DestroyRenderSurface(destination);
}

// Uploads a small volume, checks that it lands on the 3D target of unit 1 and reads one slice back
// through a framebuffer.
TEST_F(GLES30DeviceTest, VolumeTexturesUploadAndBindTo3D)
{
    EXPECT_TRUE(gGraphicsCaps.has3DTexture);
    // 2 x 2 x 2 RGBA: slice 0 red, slice 1 blue.
    std::vector<uint8_t> texels;
    for (int slice = 0; slice < 2; ++slice)
        for (int i = 0; i < 4; ++i)
            texels.insert(texels.end(), {uint8_t(slice == 0 ? 255 : 0), 0, uint8_t(slice == 1 ? 255 : 0), 255});
    const TextureID texture = GfxDevice::CreateTextureID();
    Device().UploadTexture3D(texture, texels.data(), int(texels.size()), 2, 2, 2, kTexFormatRGBA32, 1, 0);
    Device().SetTextureParams(texture, kTexDim3D, 0, 1, 1, false, 0);
    Device().SetTexture(kShaderFragment, 1, 1, texture, kTexDim3D, 0.0f);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(GLuint(bound), GLTextureName(texture));
    // Unit 1 was selected just for the query, so unit 0 is made active again before the test goes
    // on.
    glActiveTexture(GL_TEXTURE0);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Attaches mip level 0, layer 1, which is the blue slice. Reading the second slice shows that
    // the upload went past the first, and the tolerance of 0 holds because the 8-bit texels are
    // stored unchanged.
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLTextureName(texture), 0, 1);
    uint8_t rgba[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    ExpectNear({rgba[0], rgba[1], rgba[2], rgba[3]}, {0, 0, 255, 255}, 0);

    // Data shorter than the volume is refused.
    ConsoleCapture console;
    // Offers 16 bytes for a volume that needs 2 x 2 x 2 x 4 = 32.
    Device().UploadTexture3D(texture, texels.data(), 16, 2, 2, 2, kTexFormatRGBA32, 1, 0);
    EXPECT_TRUE(console.HasReport("Texture upload: the data is smaller than its levels"));
    // Clears the slot on unit 1 before the texture is deleted, so the device is not left with a
    // deleted texture set there.
    Device().SetTexture(kShaderFragment, 1, 1, 0, kTexDim3D, 0.0f);
    Device().DeleteTexture(texture);
}

// Draws a red quad under two stencil functions. Zero must reject the whole quad and leave black.
// The pass with kFuncAlways shows that the rest of the stencil setup lets fragments through, so
// the black result is due to the function.
TEST_F(GLES30DeviceTest, StencilFunctionZeroFailsEveryFragment)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc desc;
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 8, 8, desc);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    // The stencil bits come with this surface. GL lets every fragment pass when the framebuffer
    // has no stencil buffer, and the zero case would then come out red.
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, depthDesc);
    Device().SetRenderTargets(1, &color, depth, 0, -1);
    Device().SetViewport(0, 0, 8, 8);
    DisableTextures();
    for (const auto& [func, expected] : {std::pair{0, 0}, std::pair{int(kFuncAlways), 255}})
    {
        SCOPED_TRACE(func);
        ClearTo(0, 0, 0, 1);
        GfxStencilState stencil;
        stencil.enabled = true;
        stencil.funcFront = stencil.funcBack = uint8_t(func);
        Device().SetStencilState(Device().CreateStencilState(stencil), 0);
        DrawFullQuad(kRed);
        Device().SetStencilState(Device().CreateStencilState(GfxStencilState()), 0);
        ExpectNear(TexturePixel(texture, 4, 4), {expected, 0, 0, 255});
    }
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
}

// Follows the world matrix from the device into a uniform block: first the reflected layout of the
// program, then two draws with different matrices through the same program.
TEST_F(GLES30DeviceTest, BuiltinMatricesInAUniformBlockReachTheBlocksBuffer)
{
    GpuProgramOutput output;
    const std::unique_ptr<GlslGpuProgramGLES> built =
        Build("layout(std140) uniform PerDraw { highp mat4 glstate_matrix_mvp; };\n",
              "in highp vec4 _glesVertex;\nvoid main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n",
              "uniform lowp vec4 _Tint;\nout lowp vec4 color;\nvoid main() { color = _Tint; }\n", output);
    ASSERT_TRUE(built->IsSupported());
    GlslGpuProgramGLES& program = *built;
    GpuProgramParameters& params = *output.parameters;
    params.MakeReady();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    // A mat4 takes four 16-byte columns in std140, so 64 bytes. It is the only member of the only
    // block, hence buffer 0 and offset 0 below.
    EXPECT_EQ(params.GetConstantBuffers()[0].size, 64);
    EXPECT_EQ(params.GetBuiltinParams().matrices[0].constantBuffer, 0);
    EXPECT_EQ(params.GetBuiltinParams().matrices[0].location, 0);

    // The pass announces its block; the world matrix moves the quad into the right half.
    Device().SetConstantBufferInfo(FastPropertyName("PerDraw").GetId(), 64);
    EXPECT_EQ(static_cast<GfxDeviceGLES30&>(Device()).GetUniformBuffers().GetBufferCount(), 1);
    std::vector<uint8_t> values(size_t(params.GetValueSize()), 0);
    const float tint[4] = {1, 0, 1, 1};
    // _Tint is the only uniform outside the block, so its four floats go to the start of the value
    // buffer.
    std::memcpy(values.data(), tint, sizeof(tint));
    // The right half, then the left half: the second draw's matrix must reach the buffer again.
    struct Case
    {
        float offset;
        int lit, dark;
    };
    for (const Case c : {Case{0.5f, 24, 8}, Case{-0.5f, 8, 24}})
    {
        Matrix4x4f world;
        world.SetIdentity();
        world.Get(0, 0) = 0.5f;
        // Row 0, column 3 is the x translation. With the scale of 0.5, x from -1 to 1 becomes 0 to
        // 1 for an offset of 0.5 and -1 to 0 for -0.5, so the lit and dark pixels swap between the
        // cases.
        world.Get(0, 3) = c.offset;
        Device().SetWorldMatrix(world);
        BindProgram(program, params, values.data());
        ClearTo(0, 0, 0, 1);
        DrawFullQuad(kWhite);
        // The quad is drawn white, but the fragment shader writes _Tint alone, so magenta also
        // shows that the value buffer was applied.
        ExpectNear(Pixel(c.lit, 16), {255, 0, 255, 255});
        ExpectNear(Pixel(c.dark, 16), {0, 0, 0, 255});
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    UnbindPrograms();
}

// Blocks become constant buffers in block order, each bound at its index; members take the names GL
// reports (with the block's name in front for a block with an instance name).
TEST_F(GLES30DeviceTest, UniformBlockMembersKeepTheNamesGLReports)
{
    GpuProgramOutput output;
    const std::unique_ptr<GlslGpuProgramGLES> program =
        Build("layout(std140) uniform Plain { highp vec4 _Near; };\n"
              "layout(std140) uniform Named { highp vec4 _Far; highp vec4 _Steps[2]; } named;\n",
              "in highp vec4 _glesVertex;\n"
              "void main() { gl_Position = _glesVertex + _Near + named._Far + named._Steps[1]; }\n",
              "out lowp vec4 color;\nvoid main() { color = vec4(1.0); }\n", output);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = *output.parameters;
    ASSERT_EQ(params.GetConstantBuffers().size(), 2u);
    // Keyed by name so that the checks do not depend on the order in which the members are listed.
    std::map<std::string, std::pair<int, int>> members; // name: (buffer, offset)
    for (size_t buffer = 0; buffer < 2; ++buffer)
        for (const auto& value : params.GetConstantBuffers()[buffer].values)
            members[value.name.GetName()] = {int(buffer), value.location};
    GLint bindings[2] = {-1, -1};
    for (GLuint block = 0; block < 2; ++block)
        glGetActiveUniformBlockiv(program->GetGLProgram(0), block, GL_UNIFORM_BLOCK_BINDING, &bindings[block]);
    EXPECT_EQ(bindings[0], 0);
    EXPECT_EQ(bindings[1], 1);
    const std::string plain = params.GetConstantBuffers()[0].name.GetName();
    // GL may number the two blocks either way round. The first buffer's name tells which order was
    // chosen, and 1 - nearBuffer is then the index of the other block.
    const int nearBuffer = plain == "Plain" ? 0 : 1;
    EXPECT_EQ(members["_Near"], std::make_pair(nearBuffer, 0));
    EXPECT_EQ(members["Named._Far"], std::make_pair(1 - nearBuffer, 0));
    // In std140 each vec4 takes 16 bytes: _Far at 0 and the array elements at 16 and 32. Elements
    // are listed one by one, with the index added to the name without brackets.
    EXPECT_EQ(members["Named._Steps0"], std::make_pair(1 - nearBuffer, 16));
    EXPECT_EQ(members["Named._Steps1"], std::make_pair(1 - nearBuffer, 32));
    EXPECT_EQ(members.count("_Far"), 0u);
}

// Runs the same half-quad check without a test program bound, so the matrix has to travel through
// the device's own program.
TEST_F(GLES30DeviceTest, FixedFunctionDrawsTakeTheirMatricesFromUniformBlocks)
{
    // The device's own fixed-function programs are GLSL ES 3.00 with the transform in a uniform block.
    struct Case
    {
        float offset;
        int lit, dark;
    };
    for (const Case c : {Case{0.5f, 24, 8}, Case{-0.5f, 8, 24}})
    {
        Matrix4x4f world;
        world.SetIdentity();
        world.Get(0, 0) = 0.5f;
        world.Get(0, 3) = c.offset;
        Device().SetWorldMatrix(world);
        ClearTo(0, 0, 0, 1);
        DrawFullQuad(kRed);
        ExpectNear(Pixel(c.lit, 16), {255, 0, 0, 255});
        ExpectNear(Pixel(c.dark, 16), {0, 0, 0, 255});
    }
    GLint program = 0;
    // The program used by the last draw is still current, so the block can be looked up in the
    // very program that drew the quads.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    EXPECT_NE(glGetUniformBlockIndex(GLuint(program), "_ffTransform"), GL_INVALID_INDEX);
    EXPECT_GE(static_cast<GfxDeviceGLES30&>(Device()).GetUniformBuffers().GetBufferCount(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Looks at the generated text alone and needs no device. The arguments are the channel mask, the
// bones per vertex and the size of the bone array.
TEST(TransformFeedbackSkinningShader, InputsFollowTheChannelsAndBonesPerVertex)
{
    const std::string oneBone = GenerateTFSkinningVertexShader(1, 1, 8);
    // A single bone needs a plain int index and no weights. Mask 1 asks for positions only, so
    // there is no normal output either.
    EXPECT_NE(oneBone.find("in int in_boneIndices;"), std::string::npos);
    EXPECT_EQ(oneBone.find("in_boneWeights"), std::string::npos);
    EXPECT_EQ(oneBone.find("out_normal"), std::string::npos);
    EXPECT_NE(oneBone.find("const int max_bone_count = 8;"), std::string::npos);
    // Four bones per vertex turn the index into an ivec4 and bring in the weights, read up to the
    // fourth. The wider mask adds the tangent output.
    const std::string full = GenerateTFSkinningVertexShader(1 | 2 | 32, 4, 16);
    EXPECT_NE(full.find("in ivec4 in_boneIndices;"), std::string::npos);
    EXPECT_NE(full.find("out vec4 out_tangent;"), std::string::npos);
    EXPECT_NE(full.find("in_boneWeights[3]"), std::string::npos);
}

// Puts the OpenGL ES capability record back when the test ends.
struct CapsRestore
{
    // Copies the whole record at construction. The destructor also runs when an ASSERT leaves the
    // test early, so changed limits do not leak into later tests.
    GraphicsCapsGLES saved = gGraphicsCapsGLES;
    ~CapsRestore() { gGraphicsCapsGLES = saved; }
};

// Skins one scene on the CPU as the reference, then on the GPU once for each way of passing the
// bones, and compares positions and normals vertex by vertex. The capability limits are altered to
// force each method in turn.
TEST_F(GLES30DeviceTest, TransformFeedbackSkinningMatchesTheCpuKernelWithEveryBoneMethod)
{
    constexpr int kVertexCount = SkinningScene::kVertexCount;
    constexpr int kBoneCount = SkinningScene::kBoneCount;
    const SkinningScene scene;
    const std::vector<SkinVertex>& source = scene.source;
    const std::vector<TwoBoneRecord>& records = scene.influences;
    const std::vector<Matrix4x4f>& bones = scene.bones;
    const std::vector<SkinVertex> expected = scene.SkinOnCPU();

    // Plain uniforms while they fit; then the uniform block; then the float texture.
    struct Case
    {
        int uniformComponents;
        bool uniformBlock;
        TFMethod::Kind kind;
    };
    const CapsRestore restore;
    // By the formula (components / 4 - 10) / 3, 1024 components hold 82 bones and 64 hold just 2,
    // too few for the scene's bones. The second and third cases therefore leave plain uniforms,
    // and the block flag decides between the buffer and the texture.
    for (const Case method : {Case{1024, true, TFMethod::kUniforms}, Case{64, true, TFMethod::kUniformBuffer},
                              Case{64, false, TFMethod::kTexture}})
    {
        SCOPED_TRACE(int(method.kind));
        gGraphicsCapsGLES.maxVertexUniformComponents = method.uniformComponents;
        gGraphicsCapsGLES.hasUniformBufferSkinning = method.uniformBlock;
        // The destination: a vertex buffer of skinned positions and normals.
        std::vector<SkinVertex> zeros(kVertexCount);
        VBO* destination = Device().CreateVBO();
        // The destination starts out as zeros, so matching values can only come from the skinning
        // pass.
        destination->SetVertexData(SkinnedStreamLayout(zeros));

        GPUSkinningInfo* info = Device().CreateGPUSkinningInfo();
        ASSERT_NE(info, nullptr);
        info->SetDestVBO(destination);
        info->SetVertexCount(kVertexCount);
        info->SetChannelMap((1u << kChannelVertex) | (1u << kChannelNormal));
        info->SetStride(sizeof(SkinVertex));
        info->SetBonesPerVertex(2);
        auto* skin = static_cast<TransformFeedbackSkinningInfo*>(info);
        skin->UpdateSourceData(source.data(), records.data(), true);
        // The limits, channel map, stride and bones per vertex are all set by now. The bone upload
        // is what picks the method, so a limit changed later would come too late for it.
        Device().UpdateSkinBonePoses(info, kBoneCount, bones.data());
        EXPECT_EQ(skin->GetBoneCount(), 8);
        ASSERT_TRUE(skin->HasProgram());
        Device().SkinOnGPU(info, false);
        Device().SkinOnGPU(info, true);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_NE(skin->GetMethod(), nullptr);
        EXPECT_EQ(skin->GetMethod()->GetKind(), method.kind);
        // A second pass with the bones uploaded again: the buffer and texture methods take fresh storage.
        Device().UpdateSkinBonePoses(info, kBoneCount, bones.data());
        Device().SkinOnGPU(info, true);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        auto* buffer = static_cast<GLES3VBO*>(destination);
        glBindBuffer(GL_ARRAY_BUFFER, buffer->GetStreamBufferName(0));
        // Mapping without the unsynchronized flag makes GL finish the pending transform feedback
        // writes first. The pointer is valid until the unmap below, so the comparison happens in
        // between.
        const auto* skinned = static_cast<const SkinVertex*>(
            glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(kVertexCount * sizeof(SkinVertex)), GL_MAP_READ_BIT));
        ASSERT_NE(skinned, nullptr);
        for (int i = 0; i < kVertexCount; ++i)
        {
            const SkinVertex& e = expected[size_t(i)];
            // The shader writes unit normals while the CPU result keeps its blended length, so the
            // expected normal is divided by that length here. The scene must not produce a zero
            // normal, as the division has no guard.
            const float length = std::sqrt(e.normal[0] * e.normal[0] + e.normal[1] * e.normal[1] + e.normal[2] * e.normal[2]);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(skinned[i].position[k], e.position[k], 1e-4f) << "vertex " << i << " axis " << k;
                EXPECT_NEAR(skinned[i].normal[k], e.normal[k] / length, 1e-4f) << "vertex " << i << " axis " << k;
            }
        }
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        // The skinning record refers to the destination buffer, so the record is deleted first.
        Device().DeleteGPUSkinningInfo(info);
        Device().DeleteVBO(destination);
    }
}

// Uses three records to separate two rules: a new record takes the first method that fits its
// bones, while an existing one changes method only when its current one is too small.
TEST_F(GLES30DeviceTest, BoneMethodFollowsTheBoneCountAndSurvivesWhileItFits)
{
    const CapsRestore restore;
    gGraphicsCapsGLES.maxVertexUniformComponents = 1024; // (1024 / 4 - 10) / 3 = 82 bones in uniforms
    gGraphicsCapsGLES.hasUniformBufferSkinning = true;
    // 88 matrices cover the largest count used below; the helper must not be asked for more than
    // that, since it passes the raw pointer.
    std::vector<Matrix4x4f> bones(88);
    for (Matrix4x4f& bone : bones)
        bone.SetIdentity();
    // Uploads the first count bones and returns the kind of method the record holds afterwards.
    // The upload has to come first, as a new record has no method before it.
    const auto kindFor = [&](GPUSkinningInfo* info, int count) {
        Device().UpdateSkinBonePoses(info, count, bones.data());
        return static_cast<TransformFeedbackSkinningInfo*>(info)->GetMethod()->GetKind();
    };
    GPUSkinningInfo* first = Device().CreateGPUSkinningInfo();
    first->SetChannelMap(1);
    // Twelve bytes are three floats, a position and nothing else, which matches channel map 1.
    first->SetStride(12);
    EXPECT_EQ(kindFor(first, 80), TFMethod::kUniforms);
    GPUSkinningInfo* second = Device().CreateGPUSkinningInfo();
    second->SetChannelMap(1);
    second->SetStride(12);
    // 88 bones are more than the 82 that fit in uniforms, so this record starts with the uniform
    // block.
    EXPECT_EQ(kindFor(second, 88), TFMethod::kUniformBuffer);
    EXPECT_EQ(kindFor(second, 16), TFMethod::kUniformBuffer); // still fits: kept
    GPUSkinningInfo* third = Device().CreateGPUSkinningInfo();
    third->SetChannelMap(1);
    third->SetStride(12);
    // A new record with the same 16 bones gets uniforms. That shows the second record kept its
    // block because it already had one, not because of the count.
    EXPECT_EQ(kindFor(third, 16), TFMethod::kUniforms);
    EXPECT_EQ(kindFor(first, 88), TFMethod::kUniformBuffer); // uniforms no longer fit: replaced
    for (GPUSkinningInfo* info : {first, second, third})
        Device().DeleteGPUSkinningInfo(info);
}
} // namespace
