// The Metal device against the OpenGL ES 3.0 device: the same drawing on each (both on Mesa, headless)
// must read back the same pixels within a small tolerance per channel.

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/Runtime/GfxDevice/Metal/ClearPassesMetal.h"
#include "tests/support/ConsoleCapture.h"

#include <array>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace
{
constexpr int kSide = 32;
constexpr int kTolerance = 3;

struct LitVertexMetal
{
    float x, y, z;
    float nx, ny, nz;
    uint8_t r, g, b, a;
};

void ClearColour(GfxDevice& device, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1};
    device.Clear(kGfxClearAll, color, 1.0f, 0);
}

void ColouredQuad(GfxDevice& device, float x0, float y0, float x1, float y1, float r, float g, float b, float a,
                  float z = 0.0f)
{
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(r, g, b, a);
    device.ImmediateTexCoordAll(0, 0, 0);
    device.ImmediateVertex(x0, y0, z);
    device.ImmediateTexCoordAll(0, 1, 0);
    device.ImmediateVertex(x0, y1, z);
    device.ImmediateTexCoordAll(1, 1, 0);
    device.ImmediateVertex(x1, y1, z);
    device.ImmediateTexCoordAll(1, 0, 0);
    device.ImmediateVertex(x1, y0, z);
    device.ImmediateEnd();
}

void NoUnits(GfxDevice& device)
{
    DeviceTextureCombiners* none = device.CreateTextureCombiners(0, nullptr, nullptr, false, false);
    device.SetTextureCombiners(none, nullptr);
    device.DeleteTextureCombiners(none);
}

void SetBlend(GfxDevice& device, const GfxBlendState& state, float reference = 0.0f)
{
    device.SetBlendState(device.CreateBlendState(state), reference);
}

// One texture unit sampling a 2 x 2 texture (red, green / blue, white) through the combiner words, over a
// quad whose vertex colour is (1, 0.5, 1, 1).
void TexturedQuad(GfxDevice& device, uint32_t colourCombiner, uint32_t alphaCombiner, bool constant)
{
    const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureID texture = GfxDevice::CreateTextureID();
    device.UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 1, 0, 0, 0);
    device.SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
    Prismel::PropertySheet sheet;
    const FastPropertyName property("_MainTex");
    // Texel size, then the coordinates' scale: (1, 1) shows the whole texture.
    sheet.SetTextureWithScaleOffset(property, texture, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    Prismel::TextureStage stage;
    stage.textureProperty = property.GetId();
    stage.colorCombiner = colourCombiner;
    stage.alphaCombiner = alphaCombiner;
    if (constant)
    {
        stage.constantColor = Prismel::VectorVal::Literal(0.5f, 1.0f, 0.25f, 1.0f);
        stage.hasConstantColor = true;
    }
    DeviceTextureCombiners* combiners = device.CreateTextureCombiners(1, &stage, &sheet, false, false);
    device.SetTextureCombiners(combiners, &sheet);
    device.DeleteTextureCombiners(combiners);
    ClearColour(device, 0, 0, 0);
    ColouredQuad(device, -1, -1, 1, 1, 1, 0.5f, 1, 1);
    NoUnits(device);
    device.DeleteTexture(texture);
}

// A combiner word of two colour operands.
constexpr uint32_t Combiner(uint32_t operation, uint32_t source0, uint32_t source1)
{
    return (1u << 24) | (source0 << 16) | (operation << 8) | source1;
}

// One fixed-function unit drawing the texture of the sheet's property as it is, its coordinate transform
// the texture's texel size.
void OneUnitOfTexture(GfxDevice& device, Prismel::PropertySheet& sheet, const char* name, TextureID texture,
                      int width, int height)
{
    const FastPropertyName property(name);
    sheet.SetTextureWithScaleOffset(property, texture, width, height, 1.0f / float(width), 1.0f / float(height), 1.0f,
                                    1.0f);
    Prismel::TextureStage stage;
    stage.textureProperty = property.GetId();
    stage.colorCombiner = Combiner(0, 1, 0);
    stage.alphaCombiner = Combiner(0, 1, 0);
    DeviceTextureCombiners* combiners = device.CreateTextureCombiners(1, &stage, &sheet, false, false);
    device.SetTextureCombiners(combiners, &sheet);
    device.DeleteTextureCombiners(combiners);
}

// A quad showing the texture (a render texture's too) as it is, point-sampled unless a filter is given;
// upside down, its coordinates run from the top.
void ShowTexture(GfxDevice& device, TextureID texture, int width, int height, float x0, float y0, float x1, float y1,
                 int filter = 0, bool mipmapped = false, bool upsideDown = false)
{
    device.SetTextureParams(texture, kTexDim2D, filter, 1, 1, mipmapped, 0);
    Prismel::PropertySheet sheet;
    OneUnitOfTexture(device, sheet, "_MainTex", texture, width, height);
    if (upsideDown)
    {
        // v' = 1 - v.
        float flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
        device.SetTextureTransform(0, kTexDim2D, 0, false, flip);
    }
    ColouredQuad(device, x0, y0, x1, y1, 1, 1, 1, 1);
    NoUnits(device);
}

// Render textures are drawn into as the engine activates them: with the projection inverted, which turns
// them upright on a device whose textures' rows run from the top (the OpenGL ES devices ignore it).
void IntoRenderTexture(GfxDevice& device, RenderSurfaceHandle colour, RenderSurfaceHandle depth, int side)
{
    device.SetRenderTargets(1, &colour, depth, 0, 0);
    device.SetViewport(0, 0, side, side);
    device.SetInvertProjectionMatrix(true);
}

void BackToTheBackBuffer(GfxDevice& device)
{
    RenderSurfaceHandle backColour = device.GetBackBufferColorSurface();
    device.SetRenderTargets(1, &backColour, device.GetBackBufferDepthSurface(), 0, 0);
    device.SetViewport(0, 0, kSide, kSide);
    device.SetInvertProjectionMatrix(false);
}

// A 16 x 16 render texture with the samples asked for: cyan with a magenta triangle, shown over the lower
// left quarter of the back buffer (after a resolve into a plain one when multisampled).
void RenderTextureShown(GfxDevice& device, int samples)
{
    RenderSurfaceDesc desc;
    desc.samples = samples;
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle colour = device.CreateRenderColorSurface(texture, 16, 16, desc);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 16, 16, desc);
    IntoRenderTexture(device, colour, depth, 16);
    ClearColour(device, 0, 1, 1);
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateColor(1, 0, 1, 1);
    device.ImmediateVertex(-0.9f, -0.8f, 0);
    device.ImmediateVertex(0.3f, 0.9f, 0);
    device.ImmediateVertex(0.8f, -0.6f, 0);
    device.ImmediateEnd();
    TextureID shown = texture;
    RenderSurfaceHandle resolved = nullptr;
    if (samples > 1)
    {
        RenderSurfaceDesc plain;
        shown = GfxDevice::CreateTextureID();
        resolved = device.CreateRenderColorSurface(shown, 16, 16, plain);
        device.ResolveColorSurface(colour, resolved);
    }
    BackToTheBackBuffer(device);
    ClearColour(device, 0.5f, 0, 0);
    ShowTexture(device, shown, 16, 16, -1, -1, 0, 0);
    device.DestroyRenderSurface(colour);
    device.DestroyRenderSurface(depth);
    if (resolved != nullptr)
        device.DestroyRenderSurface(resolved);
}

// A 32 x 32 render texture of 8 x 8 blocks, each its own colour, made with a mip chain where the device
// makes render-texture mips (Metal; the engine asks for them only there), and shown bilinearly at a half
// and a quarter of its size. At those sizes the mip levels' texels are whole blocks, so a device
// sampling levels 1 and 2 must show the colours of a device sampling level 0: a chain that was not
// generated, or whose levels were sampled in the wrong place, shows otherwise.
void MipmappedRenderTextureShown(GfxDevice& device)
{
    constexpr uint32_t kMipmapsGeneratedOnLeave = 0x82;
    const bool mips = device.GetRenderer() == kGfxRendererMetal;
    RenderSurfaceDesc desc;
    desc.flags = mips ? kMipmapsGeneratedOnLeave : 0;
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle colour = device.CreateRenderColorSurface(texture, 32, 32, desc);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 32, 32, RenderSurfaceDesc());
    IntoRenderTexture(device, colour, depth, 32);
    ClearColour(device, 0, 0, 0);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const float x0 = -1 + column * 0.5f, y0 = -1 + row * 0.5f;
            ColouredQuad(device, x0, y0, x0 + 0.5f, y0 + 0.5f, float(column) / 3, float(row) / 3,
                         float((row + column) % 2), 1);
        }
    BackToTheBackBuffer(device);
    ClearColour(device, 0.5f, 0.5f, 0.5f);
    // 16 x 16 pixels (level 1) at the lower left, 8 x 8 (level 2) at the upper right.
    ShowTexture(device, texture, 32, 32, -1, -1, 0, 0, 1, mips);
    ShowTexture(device, texture, 32, 32, 0.5f, 0.5f, 1, 1, 1, mips);
    device.DestroyRenderSurface(colour);
    device.DestroyRenderSurface(depth);
}

// A grab of part of the back buffer into a 32 x 32 render texture of the format, shown over the whole
// back buffer. The region (x 4, y 6, 20 x 14 pixels, from the bottom left) lands at the texture's bottom
// left and the rest keeps the texture's clear colour. A device whose textures' rows run from the top
// keeps the grabbed rows so too, and the texture is shown with its coordinates from the top, as the
// engine's grab pass maps it there. The grabbed picture is made of differently coloured quarters and a
// small square, so a region taken or placed upside down or out of place shows.
void GrabShown(GfxDevice& device, int destinationFormat)
{
    RenderSurfaceDesc desc;
    desc.format = destinationFormat;
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle grabbed = device.CreateRenderColorSurface(texture, 32, 32, desc);
    RenderSurfaceHandle grabbedDepth = device.CreateRenderDepthSurface(0, 32, 32, RenderSurfaceDesc());
    IntoRenderTexture(device, grabbed, grabbedDepth, 32);
    ClearColour(device, 1, 1, 0);

    BackToTheBackBuffer(device);
    ClearColour(device, 0, 0, 0);
    ColouredQuad(device, -1, -1, 0, 0, 1, 0, 0, 1);
    ColouredQuad(device, -1, 0, 0, 1, 0, 1, 0, 1);
    ColouredQuad(device, 0, -1, 1, 0, 0, 0, 1, 1);
    ColouredQuad(device, 0, 0, 1, 1, 1, 0, 1, 1);
    ColouredQuad(device, -0.5f, -0.5f, -0.25f, -0.125f, 1, 1, 1, 1);
    device.GrabIntoRenderTexture(grabbed, nullptr, 4, 6, 20, 14);

    ClearColour(device, 0, 0, 0);
    ShowTexture(device, texture, 32, 32, -1, -1, 1, 1, 0, false, device.GetRenderer() == kGfxRendererMetal);
    device.DestroyRenderSurface(grabbed);
    device.DestroyRenderSurface(grabbedDepth);
}

// Four texture units, each sampling its own 2 x 2 texture through its own coordinate set of one immediate
// quad: unit 0 as given, unit 1 with u and v swapped, unit 2 mirrored in u, unit 3 mirrored in v. Red,
// green and blue come from units 0-2, unit 3 scales the sum, so a unit reading another unit's set shows.
void ImmediateFourCoordinateSets(GfxDevice& device)
{
    const uint8_t texels[4][16] = {
        {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255},
        {0, 255, 0, 255, 0, 128, 0, 255, 0, 0, 0, 255, 0, 64, 0, 255},
        {0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 128, 255, 0, 0, 255, 255},
        {255, 255, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255, 192, 192, 192, 255}};
    const char* const names[4] = {"_UnitTex0", "_UnitTex1", "_UnitTex2", "_UnitTex3"};
    const uint32_t colourCombiners[4] = {Combiner(0, 1, 0), Combiner(2, 1, 0),
                                         Combiner(2, 1, 0), Combiner(1, 1, 0)};
    Prismel::PropertySheet sheet;
    Prismel::TextureStage stages[4];
    TextureID textures[4];
    for (int unit = 0; unit < 4; ++unit)
    {
        textures[unit] = GfxDevice::CreateTextureID();
        device.UploadTexture2D(textures[unit], kTexDim2D, texels[unit], 16, 2, 2, 4, 1, 1, 0, 0, 0);
        device.SetTextureParams(textures[unit], kTexDim2D, 0, 1, 1, false, 0);
        const FastPropertyName property(names[unit]);
        sheet.SetTextureWithScaleOffset(property, textures[unit], 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
        stages[unit].textureProperty = property.GetId();
        stages[unit].colorCombiner = colourCombiners[unit];
        stages[unit].alphaCombiner = Combiner(0, unit == 0 ? 1 : 0, 0);
    }
    DeviceTextureCombiners* combiners = device.CreateTextureCombiners(4, stages, &sheet, false, false);
    device.SetTextureCombiners(combiners, &sheet);
    device.DeleteTextureCombiners(combiners);
    ClearColour(device, 0, 0, 0);
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1, 1, 1, 1);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
    {
        const float u = corner[0], v = corner[1];
        device.ImmediateTexCoord(0, u, v, 0);
        device.ImmediateTexCoord(1, v, u, 0);
        device.ImmediateTexCoord(2, 1 - u, v, 0);
        device.ImmediateTexCoord(3, u, 1 - v, 0);
        device.ImmediateVertex(u * 2 - 1, v * 2 - 1, 0);
    }
    device.ImmediateEnd();
    NoUnits(device);
    for (TextureID texture : textures)
        device.DeleteTexture(texture);
}

// The material and lights the lit scenes share: a reddish material, a directional light from the front
// and a bluish one from the side, the other lights off.
void SetMaterialAndTwoLights(GfxDevice& device)
{
    const float ambient[4] = {0.1f, 0.1f, 0.2f, 1};
    const float diffuse[4] = {0.9f, 0.3f, 0.2f, 1};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1};
    const float emission[4] = {0.05f, 0, 0, 1};
    device.SetMaterial(ambient, diffuse, specular, emission, 0.3f);
    const float modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    device.SetAmbient(modelAmbient);
    GfxVertexLight front;
    front.type = GfxVertexLight::kDirectional;
    front.position = Vector3f(0, 0, 1);
    front.color[0] = 0.8f, front.color[1] = 0.8f, front.color[2] = 0.7f, front.color[3] = 1;
    device.SetLight(0, front);
    GfxVertexLight side = front;
    side.position = Vector3f(-1, 0, 0);
    side.color[0] = 0.2f, side.color[1] = 0.4f, side.color[2] = 0.9f;
    device.SetLight(1, side);
    device.DisableLights(2);
}

// Immediate quads lit by a directional light from the front and one from the side, their normals given
// per vertex: the left one with colour material (the vertex colour and the normal both reach the light
// set-up), the right one with the material's colours (the normal only).
void ImmediateLitQuads(GfxDevice& device)
{
    SetMaterialAndTwoLights(device);
    ClearColour(device, 0, 0, 0);
    const float normals[4][3] = {{0, 0, -1}, {-0.6f, 0, -0.8f}, {0, 0.6f, -0.8f}, {-0.8f, -0.6f, 0}};
    for (int half = 0; half < 2; ++half)
    {
        device.SetFixedFunctionLighting(true, false, half == 0 ? 2 : 0);
        const float x0 = half == 0 ? -0.9f : 0.1f;
        const float corners[4][2] = {{x0, -0.9f}, {x0, 0.9f}, {x0 + 0.8f, 0.9f}, {x0 + 0.8f, -0.9f}};
        device.ImmediateBegin(kPrimitiveQuads);
        for (int corner = 0; corner < 4; ++corner)
        {
            device.ImmediateColor(0.2f + 0.2f * corner, 0.8f - 0.2f * corner, 0.5f, 1);
            device.ImmediateNormal(normals[corner][0], normals[corner][1], normals[corner][2]);
            device.ImmediateVertex(corners[corner][0], corners[corner][1], 0);
        }
        device.ImmediateEnd();
    }
    device.SetFixedFunctionLighting(false, false, 0);
}

// A lit square: normals facing the viewer, a directional light from the front and one from the side.
void LitSquare(GfxDevice& device, int colourMaterial, bool specular)
{
    const std::vector<LitVertexMetal> vertices = {{-0.8f, -0.8f, 0, 0, 0, -1, 40, 200, 40, 255},
                                                  {-0.8f, 0.8f, 0, 0, 0.6f, -0.8f, 40, 200, 40, 255},
                                                  {0.8f, 0.8f, 0, 0.6f, 0, -0.8f, 40, 200, 40, 255},
                                                  {0.8f, -0.8f, 0, 0, 0, -1, 40, 200, 40, 255}};
    VertexBufferData data;
    data.channels[kChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    data.channels[kChannelColor] = {0, 24, kChannelFormatColor, 1};
    data.streams[0] = {(1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor), 0, 0,
                       uint8_t(sizeof(LitVertexMetal)), 0};
    data.data = reinterpret_cast<const uint8_t*>(vertices.data());
    data.dataSize = uint32_t(vertices.size() * sizeof(LitVertexMetal));
    data.vertexCount = 4;
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    VBO* buffer = device.CreateVBO();
    buffer->SetVertexData(data);
    buffer->SetIndexData({indices, 6, 1});

    device.SetFixedFunctionLighting(true, specular, colourMaterial);
    SetMaterialAndTwoLights(device);
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelNormal, kVertexCompNormal);
    channels.Bind(kChannelColor, kVertexCompColor);
    ClearColour(device, 0, 0, 0);
    buffer->Draw(channels, 0, 6, kPrimitiveTriangles, 0, 4);
    device.SetFixedFunctionLighting(false, false, 0);
    device.DeleteVBO(buffer);
}

// Two quads at eye depths 3 and 7 through a perspective projection, in fog of the mode.
void FoggedQuads(GfxDevice& device, int mode, float density)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.01f, 100.0f);
    device.SetProjectionMatrix(projection);
    GfxFogParams fog;
    fog.mode = FogMode(mode);
    fog.color[0] = 0.0f, fog.color[1] = 0.2f, fog.color[2] = 1.0f, fog.color[3] = 1.0f;
    fog.start = 1.0f;
    fog.end = 10.0f;
    fog.density = density;
    device.EnableFog(fog);
    ClearColour(device, 0, 0, 0);
    ColouredQuad(device, -10, -10, 0, 10, 1, 0, 0, 1, -3.0f);
    ColouredQuad(device, 0, -10, 10, 10, 1, 1, 0, 1, -7.0f);
    device.DisableFog();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
}

// The same program on either device: the position through the model-view-projection matrix, the vertex
// colour times the material's "_Tint". OpenGL ES takes it as GLSL, Metal in the translated form, whose
// parameters (the uniform block's members at their offsets) are the shader asset's to give.
const char* const kTintedGLSL = "uniform lowp vec4 _Tint;\n"
                                "varying lowp vec4 xlv_COLOR;\n"
                                "#ifdef VERTEX\n"
                                "attribute highp vec4 _glesVertex;\n"
                                "attribute lowp vec4 _glesColor;\n"
                                "uniform highp mat4 glstate_matrix_mvp;\n"
                                "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_COLOR = _glesColor * _Tint; }\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "void main() { gl_FragColor = xlv_COLOR; }\n"
                                "#endif\n";
// A translated vertex text with a position input and the given further inputs, the mvp and the given
// further uniforms, whose colour output is the given expression; further function parameters follow the
// uniforms' (each starting with ", ").
std::string PositionVertexMetal(const char* inputs, const char* uniforms, const char* colour,
                                const char* parameters = "")
{
    return std::string("metal_vs\n"
                       "#include <metal_stdlib>\n"
                       "using namespace metal;\n"
                       "struct xlatMtlShaderInput {\n"
                       "  float4 _glesVertex [[attribute(0)]];\n") +
           inputs +
           "};\n"
           "struct xlatMtlShaderOutput {\n"
           "  float4 gl_Position [[position]];\n"
           "  float4 xlv_COLOR;\n"
           "};\n"
           "struct xlatMtlShaderUniform {\n"
           "  float4x4 glstate_matrix_mvp;\n" +
           uniforms +
           "};\n"
           "vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
           "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]" +
           parameters +
           ")\n"
           "{\n"
           "  xlatMtlShaderOutput _mtl_o;\n"
           "  _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);\n"
           "  _mtl_o.xlv_COLOR = " +
           colour +
           ";\n"
           "  return _mtl_o;\n"
           "}\n";
}

const std::string kTintedVertexMetal = PositionVertexMetal("  float4 _glesColor [[attribute(1)]];\n", "  float4 _Tint;\n",
                                                         "(_mtl_i._glesColor * _mtl_u._Tint)");
// A translated fragment text whose colour is the given expression (of the interpolated colour); further
// function parameters follow the uniforms' (each starting with ", ").
std::string ColourFragmentMetal(const std::string& colour, const char* parameters = "")
{
    return std::string("metal_fs\n"
                       "#include <metal_stdlib>\n"
                       "using namespace metal;\n"
                       "struct xlatMtlShaderInput {\n"
                       "  float4 xlv_COLOR;\n"
                       "};\n"
                       "struct xlatMtlShaderOutput {\n"
                       "  half4 _glesFragData_0 [[color(0)]];\n"
                       "};\n"
                       "struct xlatMtlShaderUniform {\n"
                       "  float4 _Unused;\n"
                       "};\n"
                       "fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
                       "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]") +
           parameters +
           ")\n"
           "{\n"
           "  xlatMtlShaderOutput _mtl_o;\n"
           "  _mtl_o._glesFragData_0 = " +
           colour +
           ";\n"
           "  return _mtl_o;\n"
           "}\n";
}

const std::string kTintedFragmentMetal = ColourFragmentMetal("half4(_mtl_i.xlv_COLOR)");

// The programs of every draw stay: a device may still hold a draw of them until it reads back, and a
// pipeline made of one is found by its address.
std::vector<Prismel::SubProgram*>& KeptSubProgramsMetal()
{
    static auto* kept = new std::vector<Prismel::SubProgram*>();
    return *kept;
}

// Sets the tinted program for the device's kind, through the material code's entry.
void SetTintedProgram(GfxDevice& device, const Prismel::PropertySheet& sheet)
{
    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    if (device.GetRenderer() == kGfxRendererMetal)
    {
        auto* vertex = new Prismel::SubProgram(false);
        vertex->SetGpuProgram(CreateGpuProgramMetal(kTintedVertexMetal.c_str()));
        GpuProgramParameters& parameters = vertex->GetParameters(0);
        const int buffer = parameters.AddConstantBuffer("xlatMtlShaderUniform", 80, 0);
        parameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, buffer, nullptr);
        parameters.AddVectorParam(64, 0, 4, "_Tint", buffer, nullptr);
        parameters.MakeReady();
        auto* fragment = new Prismel::SubProgram(false);
        fragment->SetGpuProgram(CreateGpuProgramMetal(kTintedFragmentMetal.c_str()));
        fragment->GetParameters(0).MakeReady();
        stages[kShaderVertex] = vertex;
        stages[kShaderFragment] = fragment;
    }
    else
    {
        // GLSL programs link once per fog mode, each with its own parameter set.
        auto* program = new Prismel::SubProgram(true);
        GpuProgramOutput output;
        program->SetGpuProgram(new GlslGpuProgramGLES(kTintedGLSL, output));
        if (output.parameters != nullptr)
            program->GetParameters(0) = std::move(*output.parameters);
        program->GetParameters(0).MakeReady();
        stages[kShaderVertex] = program;
    }
    for (Prismel::SubProgram* stage : stages)
        if (stage != nullptr)
            KeptSubProgramsMetal().push_back(stage);
    GraphicsHelper::SetShaders(device, stages, &sheet);
}

void NoProgram(GfxDevice& device)
{
    Prismel::SubProgram* none[kShaderTypeCount] = {};
    GraphicsHelper::SetShaders(device, none, nullptr);
}

struct SceneMetal
{
    const char* name;
    std::function<void(GfxDevice&)> draw;
};

const std::vector<SceneMetal>& ScenesMetal()
{
    static const std::vector<SceneMetal> scenes = {
        {"a program of a shader with a material colour, under a perspective",
         [](GfxDevice& d) {
             ClearColour(d, 0.1f, 0.1f, 0.1f);
             Matrix4x4f projection;
             projection.SetPerspective(60.0f, 1.0f, 0.5f, 10.0f);
             d.SetProjectionMatrix(projection);
             Matrix4x4f world;
             world.SetTranslate(Vector3f(0.2f, -0.1f, -2.0f));
             d.SetWorldMatrix(world);
             Prismel::PropertySheet sheet;
             sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
             SetTintedProgram(d, sheet);
             ColouredQuad(d, -1, -1, 1, 1, 1, 1, 1, 1);
             ColouredQuad(d, -0.5f, -0.5f, 0.2f, 0.6f, 0.5f, 1, 1, 1, 0.1f);
             NoProgram(d);
             // Fixed function again after the program.
             ColouredQuad(d, 0.6f, 0.6f, 0.9f, 0.9f, 0, 0, 1, 1);
         }},
        // The clear of part of the target is drawn on Metal: it must not go through the program the draw
        // before it left set.
        {"a clear under a scissor after a program's draw",
         [](GfxDevice& d) {
             ClearColour(d, 0.1f, 0.1f, 0.1f);
             Prismel::PropertySheet sheet;
             sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
             SetTintedProgram(d, sheet);
             ColouredQuad(d, -1, -1, 1, 1, 1, 1, 1, 1);
             d.SetScissorRect(8, 4, 12, 20);
             ClearColour(d, 0, 0.5f, 1);
             d.DisableScissor();
             NoProgram(d);
         }},
        {"immediate mode",
         [](GfxDevice& d) {
             ClearColour(d, 0.2f, 0.4f, 0.6f);
             ColouredQuad(d, -1, -1, 0, 1, 1, 0, 0, 1);
             d.ImmediateBegin(kPrimitiveTriangles);
             d.ImmediateColor(0, 1, 0, 1);
             d.ImmediateVertex(0, -1, 0);
             d.ImmediateVertex(0.5f, 1, 0);
             d.ImmediateVertex(1, -1, 0);
             d.ImmediateEnd();
         }},
        {"immediate mode, four texture units with a coordinate set each", ImmediateFourCoordinateSets},
        {"immediate mode, lit with normals per vertex", ImmediateLitQuads},
        {"lighting, two directional lights", [](GfxDevice& d) { LitSquare(d, 0, false); }},
        {"lighting with specular", [](GfxDevice& d) { LitSquare(d, 0, true); }},
        {"lighting, colour material ambient and diffuse", [](GfxDevice& d) { LitSquare(d, 2, false); }},
        // Fog through a perspective projection, where both devices' fog distances follow the eye depth.
        {"linear fog",
         [](GfxDevice& d) {
             FoggedQuads(d, 1, 0.0f);
         }},
        {"exponential fog",
         [](GfxDevice& d) {
             FoggedQuads(d, 2, 0.15f);
         }},
        {"exponential squared fog",
         [](GfxDevice& d) {
             FoggedQuads(d, 3, 0.15f);
         }},
        // A program's fog variant: the fog code patched into the program where the device's fog mode asks.
        {"a program of a shader in linear fog",
         [](GfxDevice& d) {
             Prismel::PropertySheet sheet;
             sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
             Matrix4x4f projection;
             projection.SetPerspective(90.0f, 1.0f, 0.01f, 100.0f);
             d.SetProjectionMatrix(projection);
             GfxFogParams fog;
             fog.mode = kFogLinear;
             fog.color[0] = 0.0f, fog.color[1] = 0.2f, fog.color[2] = 1.0f, fog.color[3] = 1.0f;
             fog.start = 1.0f;
             fog.end = 10.0f;
             d.EnableFog(fog);
             ClearColour(d, 0, 0, 0);
             SetTintedProgram(d, sheet);
             ColouredQuad(d, -10, -10, 0, 10, 1, 0, 0, 1, -3.0f);
             ColouredQuad(d, 0, -10, 10, 10, 1, 1, 0, 1, -7.0f);
             NoProgram(d);
             d.DisableFog();
         }},
        {"texture replacing the colour",
         [](GfxDevice& d) { TexturedQuad(d, Combiner(0, 1, 0), Combiner(0, 1, 0), false); }},
        {"vertex colour through the combiner",
         [](GfxDevice& d) { TexturedQuad(d, Combiner(0, 3, 0), Combiner(0, 3, 0), false); }},
        {"texture times the vertex colour",
         [](GfxDevice& d) { TexturedQuad(d, Combiner(1, 1, 3), Combiner(1, 1, 3), false); }},
        {"texture times the constant colour",
         [](GfxDevice& d) { TexturedQuad(d, Combiner(1, 1, 2), Combiner(0, 1, 0), true); }},
        {"alpha blending",
         [](GfxDevice& d) {
             ClearColour(d, 0, 0, 1);
             GfxBlendState blend;
             blend.srcBlend = blend.srcBlendAlpha = 5;
             blend.dstBlend = blend.dstBlendAlpha = 10;
             SetBlend(d, blend);
             ColouredQuad(d, -1, -1, 1, 0.5f, 1, 1, 0, 0.25f);
             SetBlend(d, GfxBlendState());
         }},
        {"alpha test",
         [](GfxDevice& d) {
             ClearColour(d, 0, 0, 0);
             GfxBlendState test;
             test.alphaTest = kFuncGreater;
             SetBlend(d, test, 0.5f);
             ColouredQuad(d, -1, -1, 0, 1, 1, 0, 0, 0.4f);
             ColouredQuad(d, 0, -1, 1, 1, 0, 1, 0, 0.6f);
             SetBlend(d, GfxBlendState());
         }},
        {"depth test",
         [](GfxDevice& d) {
             // A clear may change the depth state: it is set after.
             ClearColour(d, 0, 0, 0);
             GfxDepthState depth;
             depth.depthFunc = kFuncLess;
             d.SetDepthState(d.CreateDepthState(depth));
             ColouredQuad(d, -1, -1, 0.5f, 0.5f, 1, 0, 0, 1, -0.5f);
             ColouredQuad(d, -0.5f, -0.5f, 1, 1, 0, 1, 0, 1, 0.5f);
             GfxDepthState off;
             off.depthFunc = kFuncDisabled;
             off.depthWrite = false;
             d.SetDepthState(d.CreateDepthState(off));
         }},
        {"render texture sampled", [](GfxDevice& d) { RenderTextureShown(d, 1); }},
        {"multisampled render texture resolved and sampled", [](GfxDevice& d) { RenderTextureShown(d, 4); }},
        {"stencil",
         [](GfxDevice& d) {
             ClearColour(d, 0, 0, 0);
             GfxStencilState write;
             write.enabled = true;
             write.passFront = write.passBack = 2;   // replace
             d.SetStencilState(d.CreateStencilState(write), 1);
             ColouredQuad(d, -1, -1, 0, 1, 1, 0, 0, 1);
             GfxStencilState equal;
             equal.enabled = true;
             equal.funcFront = equal.funcBack = kFuncEqual;
             d.SetStencilState(d.CreateStencilState(equal), 1);
             ColouredQuad(d, -1, -0.5f, 1, 0.5f, 0, 1, 0, 1);
             d.SetStencilState(d.CreateStencilState(GfxStencilState()), 0);
         }},
        {"vertex buffer and dynamic chunk",
         [](GfxDevice& d) {
             struct Vertex
             {
                 float x, y, z;
                 uint8_t r, g, b, a;
             };
             const std::vector<Vertex> vertices = {{-1, -1, 0, 255, 0, 0, 255}, {-1, 1, 0, 0, 255, 0, 255},
                                                   {0, 1, 0, 0, 0, 255, 255},   {0, -1, 0, 255, 255, 255, 255}};
             VertexBufferData data;
             data.channels[kChannelVertex] = {0, 0, kChannelFormatFloat, 3};
             data.channels[kChannelColor] = {0, 12, kChannelFormatColor, 1};
             data.streams[0] = {(1u << kChannelVertex) | (1u << kChannelColor), 0, 0, uint8_t(sizeof(Vertex)), 0};
             data.data = reinterpret_cast<const uint8_t*>(vertices.data());
             data.dataSize = uint32_t(vertices.size() * sizeof(Vertex));
             data.vertexCount = 4;
             const uint16_t quad[] = {0, 1, 2, 3};
             VBO* buffer = d.CreateVBO();
             buffer->SetVertexData(data);
             buffer->SetIndexData({quad, 4, 1u << kPrimitiveQuads});
             ChannelAssignments channels;
             channels.Bind(kChannelVertex, kVertexCompVertex);
             channels.Bind(kChannelColor, kVertexCompColor);
             ClearColour(d, 0, 0, 0);
             buffer->Draw(channels, 0, 4, kPrimitiveQuads, 0, 4);
             d.DeleteVBO(buffer);
             DynamicVBO& chunks = d.GetDynamicVBO();
             void* chunkVertices = nullptr;
             void* chunkIndices = nullptr;
             const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
             ASSERT_TRUE(chunks.BeginChunk(mask, 3, 3, kPrimitiveTriangles, &chunkVertices, &chunkIndices));
             const Vertex triangle[3] = {{0.1f, -0.9f, 0, 255, 255, 0, 255}, {0.5f, 0.9f, 0, 0, 255, 255, 255},
                                         {0.9f, -0.9f, 0, 255, 0, 255, 255}};
             std::memcpy(chunkVertices, triangle, sizeof(triangle));
             const uint16_t order[3] = {0, 1, 2};
             std::memcpy(chunkIndices, order, sizeof(order));
             chunks.EndChunk(3, 3);
             chunks.DrawChunk(channels);
         }},
        {"render texture with mipmaps, shown at a half and a quarter", MipmappedRenderTextureShown},
        // Format 0 is the back buffer's on both devices; format 7 is another on Metal (the other channel
        // order), so both of the device's grab paths are taken.
        {"grab into a render texture of the back buffer's format", [](GfxDevice& d) { GrabShown(d, 0); }},
        {"grab into a render texture of another format", [](GfxDevice& d) { GrabShown(d, 7); }},
        // The far quads are hidden where the near one's depth stayed: the scissored clear clears depth
        // only inside the scissor (on Metal it is drawn, and leaves its own depth state, so the draw after
        // it sets its state again as a material's pass would).
        {"depth cleared under a scissor",
         [](GfxDevice& d) {
             GfxDepthState testAndWrite;
             testAndWrite.depthFunc = kFuncLEqual;
             d.SetDepthState(d.CreateDepthState(testAndWrite));
             ClearColour(d, 0, 0, 0);
             ColouredQuad(d, -1, -1, 1, 1, 1, 0, 0, 1, 0.0f);
             ColouredQuad(d, -1, -1, 1, 1, 0, 1, 0, 1, 0.5f);
             d.SetScissorRect(0, 0, kSide / 2, kSide);
             ClearColour(d, 0, 0, 1);
             d.DisableScissor();
             d.SetDepthState(d.CreateDepthState(testAndWrite));
             ColouredQuad(d, -1, -1, 1, 1, 1, 1, 0, 1, 0.5f);
         }},
        {"render texture drawn back",
         [](GfxDevice& d) {
             const TextureID texture = GfxDevice::CreateTextureID();
             RenderSurfaceDesc desc;
             desc.format = 0;
             RenderSurfaceHandle colour = d.CreateRenderColorSurface(texture, 16, 16, desc);
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(0, 16, 16, desc);
             d.SetRenderTargets(1, &colour, depth, 0, 0);
             d.SetViewport(0, 0, 16, 16);
             ClearColour(d, 0, 1, 1);
             ColouredQuad(d, -1, -1, 0, 0, 1, 0, 1, 1);
             RenderSurfaceHandle backColour = d.GetBackBufferColorSurface();
             d.SetRenderTargets(1, &backColour, d.GetBackBufferDepthSurface(), 0, 0);
             d.SetViewport(0, 0, kSide, kSide);
             ClearColour(d, 0.5f, 0, 0);
             ColouredQuad(d, -1, -1, 0, 0, 0, 0, 1, 1);
             d.DestroyRenderSurface(colour);
             d.DestroyRenderSurface(depth);
         }},
    };
    return scenes;
}

// Identity matrices, no culling, no depth test, opaque, no texture units.
void PrepareDevice(GfxDevice& device)
{
    device.SetViewport(0, 0, kSide, kSide);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(noCull));
    GfxDepthState noDepth;
    noDepth.depthFunc = kFuncDisabled;
    noDepth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(noDepth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    NoUnits(device);
}

std::vector<uint8_t> DrawOnGLES30(const SceneMetal& scene)
{
    host::GLContextParams params;
    params.version = host::GLESVersion::kGLES3;
    params.width = kSide;
    params.height = kSide;
    platform::Status error;
    std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, &error);
    if (!context)
        return {};
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES30());
    if (!device)
        return {};
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0);
    {
        ScopedGfxDevice installed(device.get());
        PrepareDevice(*device);
        scene.draw(*device);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
    }
    device.reset();
    return pixels;
}

std::vector<uint8_t> DrawOnMetal(const SceneMetal& scene)
{
    auto device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0);
    const ClearPassesMetal clears(*device);
    PrepareDevice(*device);
    scene.draw(*device);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    return pixels;
}

// The device through the factory's slot for renderer 16, directly or behind the threaded client whose
// render thread owns it.
std::vector<uint8_t> DrawOnMetalThrough(const SceneMetal& scene, uint32_t clientFlags)
{
    std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererMetal, clientFlags));
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
        return {};
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0);
    {
        ScopedGfxDevice installed(device.get());
        PrepareDevice(*device);
        scene.draw(*device);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
    }
    device.reset();
    return pixels;
}

TEST(MetalAgainstGLES30, ScenesReadBackTheSamePixelsWithinTolerance)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    for (const SceneMetal& scene : ScenesMetal())
    {
        SCOPED_TRACE(scene.name);
        const std::vector<uint8_t> expected = DrawOnGLES30(scene);
        if (expected.empty())
            GTEST_SKIP() << "no headless OpenGL ES 3.0 context";
        const std::vector<uint8_t> actual = DrawOnMetal(scene);
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            if (std::abs(int(actual[i]) - int(expected[i])) > kTolerance)
            {
                if (differing++ == 0)
                    first = i;
            }
        }
        EXPECT_EQ(differing, 0) << "first at pixel " << first / 4 % kSide << ", " << first / 4 / kSide << " channel "
                                << first % 4 << ": Metal " << int(actual[first]) << ", ES 3.0 " << int(expected[first]);
        // Something was drawn.
        bool coloured = false;
        for (size_t i = 0; i < expected.size(); i += 4)
            coloured = coloured || expected[i] != 0 || expected[i + 1] != 0 || expected[i + 2] != 0;
        EXPECT_TRUE(coloured);
    }
}

// The program scene really draws through the programs: its nearer quad shows the vertex colour times the
// material's tint, which no fixed-function state of the scene gives.
TEST(MetalAgainstGLES30, ProgramsOfShadersDrawWithTheirMaterialValues)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const SceneMetal& scene = ScenesMetal().front();
    const std::vector<uint8_t> pixels = DrawOnMetal(scene);
    const uint8_t* centre = &pixels[4 * (kSide / 2 * kSide + kSide / 2)];
    EXPECT_NEAR(centre[0], 128, kTolerance);
    EXPECT_NEAR(centre[1], 128, kTolerance);
    EXPECT_NEAR(centre[2], 64, kTolerance);

    // In linear fog from 1 to 10, the red quad at eye depth 3 keeps 7/9 of its colour.
    for (const SceneMetal& fogged : ScenesMetal())
    {
        if (std::string(fogged.name) != "a program of a shader in linear fog")
            continue;
        const std::vector<uint8_t> fog = DrawOnMetal(fogged);
        const uint8_t* left = &fog[4 * (kSide / 2 * kSide + kSide / 4)];
        EXPECT_NEAR(left[0], 198, 4);
        EXPECT_NEAR(left[1], 11, 4);
        EXPECT_NEAR(left[2], 57, 4);
    }
}

// Immediate vertices reach a program through the channels its sub-program binds: here position, normal
// and the second coordinate set as its inputs 0-2 (the first set holds other values).
TEST(MetalAgainstGLES30, ImmediateVerticesReachAProgramThroughItsChannels)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const std::string vertexSource =
        PositionVertexMetal("  float3 _glesNormal [[attribute(1)]];\n  float4 _glesMultiTexCoord1 [[attribute(2)]];\n", "",
                            "float4(_mtl_i._glesNormal.xy, _mtl_i._glesMultiTexCoord1.x, 1.0)");
    auto device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
    ScopedGfxDevice installed(device.get());
    PrepareDevice(*device);
    auto* vertex = new Prismel::SubProgram(false);
    vertex->SetGpuProgram(CreateGpuProgramMetal(vertexSource.c_str()));
    GpuProgramParameters& parameters = vertex->GetParameters(0);
    const int buffer = parameters.AddConstantBuffer("xlatMtlShaderUniform", 64, 0);
    parameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, buffer, nullptr);
    parameters.MakeReady();
    vertex->GetChannels().Bind(kChannelVertex, kVertexCompVertex);
    vertex->GetChannels().Bind(kChannelNormal, kVertexCompNormal);
    vertex->GetChannels().Bind(kChannelTexCoord1, kVertexCompTexCoord1);
    auto* fragment = new Prismel::SubProgram(false);
    fragment->SetGpuProgram(CreateGpuProgramMetal(kTintedFragmentMetal.c_str()));
    fragment->GetParameters(0).MakeReady();
    KeptSubProgramsMetal().push_back(vertex);
    KeptSubProgramsMetal().push_back(fragment);
    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    stages[kShaderVertex] = vertex;
    stages[kShaderFragment] = fragment;
    Prismel::PropertySheet sheet;
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    ClearColour(*device, 0, 0, 0);
    device->ImmediateBegin(kPrimitiveTriangles);
    device->ImmediateColor(0, 0, 0, 1);
    device->ImmediateNormal(1.0f, 0.5f, 0.0f);
    device->ImmediateTexCoordAll(0.9f, 0.9f, 0.9f);
    device->ImmediateTexCoord(1, 0.25f, 0.0f, 0.0f);
    device->ImmediateVertex(-1, -1, 0);
    device->ImmediateVertex(-1, 3, 0);
    device->ImmediateVertex(3, -1, 0);
    device->ImmediateEnd();
    NoProgram(*device);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(device->CaptureScreenshot(kSide / 2, kSide / 2, 1, 1, pixel));
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    EXPECT_NEAR(pixel[0], 255, kTolerance);
    EXPECT_NEAR(pixel[1], 128, kTolerance);
    EXPECT_NEAR(pixel[2], 64, kTolerance);
}

// Sub-programs of the two texts, kept for the process and set as the stages' programs: the vertex one
// with the mvp and the named further member (a vector, or a matrix of 4 rows; none when null) in its block,
// and the fragment one, each with the 2D texture parameter named (or none) on unit 0.
void ProgramPairMetal(const std::string& vertexSource, const char* member, int memberRows, const char* vertexTexture,
                      const std::string& fragmentSource, const char* fragmentTexture,
                      Prismel::SubProgram* stages[kShaderTypeCount])
{
    auto* vertex = new Prismel::SubProgram(false);
    vertex->SetGpuProgram(CreateGpuProgramMetal(vertexSource.c_str()));
    GpuProgramParameters& parameters = vertex->GetParameters(0);
    const int size = member != nullptr ? 64 + 16 * memberRows : 64;
    const int buffer = parameters.AddConstantBuffer("xlatMtlShaderUniform", size, 0);
    parameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, buffer, nullptr);
    if (member != nullptr && memberRows == 4)
        parameters.AddMatrixParam(64, 0, member, 4, 4, buffer, nullptr);
    else if (member != nullptr)
        parameters.AddVectorParam(64, 0, 4, member, buffer, nullptr);
    if (vertexTexture != nullptr)
        parameters.AddTextureParam(0, 0, vertexTexture, kTexDim2D, nullptr);
    parameters.MakeReady();
    auto* fragment = new Prismel::SubProgram(false);
    fragment->SetGpuProgram(CreateGpuProgramMetal(fragmentSource.c_str()));
    if (fragmentTexture != nullptr)
        fragment->GetParameters(0).AddTextureParam(0, 0, fragmentTexture, kTexDim2D, nullptr);
    fragment->GetParameters(0).MakeReady();
    ASSERT_TRUE(vertex->GetGpuProgram()->IsSupported());
    ASSERT_TRUE(fragment->GetGpuProgram()->IsSupported());
    KeptSubProgramsMetal().push_back(vertex);
    KeptSubProgramsMetal().push_back(fragment);
    stages[kShaderVertex] = vertex;
    stages[kShaderFragment] = fragment;
}

// A 2 x 2 texture of one colour.
TextureID SolidTextureMetal(GfxDevice& device, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4; ++i)
        texels.insert(texels.end(), {r, g, b, 255});
    const TextureID texture = GfxDevice::CreateTextureID();
    device.UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 1, 0, 0, 0);
    return texture;
}

std::array<int, 3> PixelMetal(GfxDevice& device, int x, int y)
{
    std::array<int, 3> rgb{};
    uint8_t pixel[4] = {};
    EXPECT_TRUE(device.CaptureScreenshot(x, y, 1, 1, pixel));
    for (int c = 0; c < 3; ++c)
        rgb[c] = pixel[c];
    return rgb;
}

// A fragment program's texture on unit 0 sets that unit's coordinate transform, which the vertex
// program's texture matrix of unit 0 then is: here the texture's offset (0.25, 0.5) as the colour.
TEST(MetalAgainstGLES30, AFragmentProgramsTextureSetsItsUnitsTransform)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const std::string vertexSource = PositionVertexMetal("", "  float4x4 glstate_matrix_texture0;\n",
                                                         "(_mtl_u.glstate_matrix_texture0 * float4(0.0, 0.0, 0.0, 1.0))");
    auto device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
    ScopedGfxDevice installed(device.get());
    PrepareDevice(*device);
    const std::vector<uint8_t> texels(2 * 2 * 4, 255);
    const TextureID texture = GfxDevice::CreateTextureID();
    device->UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 1, 0, 0, 0);
    Prismel::PropertySheet sheet;
    OneUnitOfTexture(*device, sheet, "_UnitTex", texture, 2, 2);

    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    ProgramPairMetal(vertexSource, "glstate_matrix_texture0", 4, nullptr, kTintedFragmentMetal, "_MainTex", stages);
    const FastPropertyName programProperty("_MainTex");
    sheet.SetTextureWithScaleOffset(programProperty, texture, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    sheet.SetTextureOffset(programProperty, 0.25f, 0.5f);
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    ClearColour(*device, 0, 0, 1);
    ColouredQuad(*device, -1, -1, 1, 1, 1, 1, 1, 1);
    NoProgram(*device);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(device->CaptureScreenshot(kSide / 2, kSide / 2, 1, 1, pixel));
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    EXPECT_NEAR(pixel[0], 64, kTolerance);
    EXPECT_NEAR(pixel[1], 128, kTolerance);
    EXPECT_NEAR(pixel[2], 0, kTolerance);
    NoUnits(*device);
    device->DeleteTexture(texture);
}

// A vertex program's texture is recorded for the vertex stage: the fragment unit of the same number keeps
// the texture the generated programs draw with. A green unit texture is drawn on the right after a
// program pair whose vertex program has a red texture on unit 0.
TEST(MetalAgainstGLES30, AVertexProgramsTextureLeavesTheFragmentUnitAlone)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const std::string vertexSource = PositionVertexMetal("", "", "float4(0.0, 0.0, 1.0, 1.0)");
    auto device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
    ScopedGfxDevice installed(device.get());
    PrepareDevice(*device);
    const TextureID green = SolidTextureMetal(*device, 0, 255, 0);
    const TextureID red = SolidTextureMetal(*device, 255, 0, 0);
    Prismel::PropertySheet sheet;
    OneUnitOfTexture(*device, sheet, "_UnitTex", green, 2, 2);

    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    ProgramPairMetal(vertexSource, nullptr, 0, "_VertexTex", kTintedFragmentMetal, nullptr, stages);
    sheet.SetTextureWithScaleOffset(FastPropertyName("_VertexTex"), red, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    ClearColour(*device, 0, 0, 0);
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    ColouredQuad(*device, -1, -1, 0, 1, 1, 1, 1, 1);
    NoProgram(*device);
    ColouredQuad(*device, 0, -1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    EXPECT_EQ(PixelMetal(*device, kSide / 4, kSide / 2), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(PixelMetal(*device, 3 * kSide / 4, kSide / 2), (std::array<int, 3>{0, 255, 0}));
    NoUnits(*device);
    device->DeleteTexture(green);
    device->DeleteTexture(red);
}

// A translated fragment text whose colour is the interpolated colour combined (the operator given) with
// its texture "_MainTex" sampled at the centre.
std::string TexturedFragmentMetal(const char* combine)
{
    return ColourFragmentMetal(std::string("half4(_mtl_i.xlv_COLOR) ") + combine +
                                   " _MainTex.sample(_mtlsmp__MainTex, float2(0.5, 0.5))",
                               ", texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]]");
}

// A Metal device installed as the device, prepared as PrepareDevice does (skipped without a GPU stand-in).
class MetalDeviceDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
        installed.emplace(*device);
        PrepareDevice(*device);
    }

    std::unique_ptr<GfxDeviceMetal> device;
    std::optional<ClearPassesMetal> installed;
};

// A white quad over the left half, the pass ended (as at a present), a depth clear (drawn, which begins
// the next pass on the same targets, loading the colour), the step given and a white quad over the right
// half: both halves show the colour. The clear's pass writes no colour; the blend state is set again
// after it, as a material's pass would.
void HalvesAroundADepthClearMetal(GfxDeviceMetal& device, const std::array<int, 3>& colour,
                                  const std::function<void()>& step)
{
    ColouredQuad(device, -1, -1, 0, 1, 1, 1, 1, 1);
    device.EndMetalBlitAndGenerateMips();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearDepth, black, 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    step();
    ColouredQuad(device, 0, -1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(PixelMetal(device, kSide / 4, kSide / 2), colour);
    EXPECT_EQ(PixelMetal(device, 3 * kSide / 4, kSide / 2), colour);
}

// Applying a program pair writes its material values into the stages' slices of the constant block and
// binds its texture on the open pass, before any draw. Applied again with the same texture nothing is
// bound again; after a clear has begun the next pass it is bound anew, and both draws sample it.
TEST_F(MetalDeviceDrawing, ProgramsWriteTheirConstantsAndBindTheirTexturesWhenApplied)
{
    const TextureID green = SolidTextureMetal(*device, 0, 255, 0);
    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    ProgramPairMetal(kTintedVertexMetal, "_Tint", 1, nullptr, TexturedFragmentMetal("*"), "_MainTex", stages);
    Prismel::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
    sheet.SetTextureWithScaleOffset(FastPropertyName("_MainTex"), green, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    const mtl::TexturePtr texture = FindMetalTextureForID(green);
    ASSERT_NE(texture, nullptr);
    const auto bindings = [&] {
        int count = 0;
        for (const mtl::Command& command : device->GetRenderPasses().GetCurrentCommandBuffer()->GetCommands())
            count += command.kind == mtl::Command::kSetFragmentTexture && command.index == 0 &&
                     command.texture == texture;
        return count;
    };

    ClearColour(*device, 0, 0, 0);
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    float tint[4] = {};
    std::memcpy(tint, device->GetConstantRing().GetStageData(1) + 64, sizeof(tint));
    EXPECT_EQ(tint[0], 1.0f);
    EXPECT_EQ(tint[1], 0.5f);
    EXPECT_EQ(tint[2], 0.25f);
    EXPECT_EQ(tint[3], 1.0f);
    EXPECT_EQ(bindings(), 1);
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    EXPECT_EQ(bindings(), 1);
    HalvesAroundADepthClearMetal(*device, {0, 128, 0}, [&] {
        GraphicsHelper::SetShaders(*device, stages, &sheet);
        EXPECT_EQ(bindings(), 2);
    });
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    NoProgram(*device);
    device->DeleteTexture(green);
}

// A vertex program's texture is bound for the vertex stage, where its function samples it (red) for the
// colour; the fragment function's texture of the same slot (blue) is added on top: magenta.
TEST_F(MetalDeviceDrawing, AVertexProgramsTextureIsSampledInTheVertexStage)
{
    const std::string vertexSource =
        PositionVertexMetal("", "", "_VertexTex.sample(_mtlsmp__VertexTex, float2(0.5, 0.5), level(0.0))",
                            ", texture2d<float> _VertexTex [[texture(0)]], sampler _mtlsmp__VertexTex [[sampler(0)]]");
    const TextureID red = SolidTextureMetal(*device, 255, 0, 0);
    const TextureID blue = SolidTextureMetal(*device, 0, 0, 255);
    Prismel::SubProgram* stages[kShaderTypeCount] = {};
    ProgramPairMetal(vertexSource, nullptr, 0, "_VertexTex", TexturedFragmentMetal("+"), "_MainTex", stages);
    Prismel::PropertySheet sheet;
    sheet.SetTextureWithScaleOffset(FastPropertyName("_VertexTex"), red, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    sheet.SetTextureWithScaleOffset(FastPropertyName("_MainTex"), blue, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
    ClearColour(*device, 0, 0, 0);
    GraphicsHelper::SetShaders(*device, stages, &sheet);
    ColouredQuad(*device, -1, -1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(device->GetSkippedDrawCount(), 0);
    EXPECT_EQ(PixelMetal(*device, kSide / 2, kSide / 2), (std::array<int, 3>{255, 0, 255}));
    NoProgram(*device);
    device->DeleteTexture(red);
    device->DeleteTexture(blue);
}

// A clear that begins the next pass in the middle of drawing leaves no texture behind: the generated
// programs' unit texture is bound again on the new pass.
TEST_F(MetalDeviceDrawing, AUnitsTextureIsBoundAgainAfterAClearBeganAnotherPass)
{
    const TextureID green = SolidTextureMetal(*device, 0, 255, 0);
    Prismel::PropertySheet sheet;
    OneUnitOfTexture(*device, sheet, "_UnitTex", green, 2, 2);
    ClearColour(*device, 0, 0, 0);
    HalvesAroundADepthClearMetal(*device, {0, 255, 0}, [] {});
    NoUnits(*device);
    device->DeleteTexture(green);
}

// The back ends take programs only through the shader set-up entry, which packs the values first.
TEST(MetalAgainstGLES30, BackEndsRefuseProgramsSetPastTheShaderSetUpEntry)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const SceneMetal scene{"refused", [](GfxDevice& device) {
                               Prismel::PropertySheet sheet;
                               sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
                               SetTintedProgram(device, sheet);
                               ConsoleCapture console;
                               Prismel::SubProgram* none[kShaderTypeCount] = {};
                               device.SetShadersMainThread(none, nullptr);
                               EXPECT_EQ(console.LinesContaining("Don't call SetShadersMainThread on threadable "
                                                                 "device! Use GraphicsHelper instead"),
                                         1)
                                   << device.GetRenderer();
                               EXPECT_TRUE(device.IsShaderActive(kShaderVertex)) << device.GetRenderer();
                               NoProgram(device);
                           }};
    EXPECT_FALSE(DrawOnGLES30(scene).empty());
    DrawOnMetal(scene);
}

// A destroyed program leaves the draws and takes its pipelines along: another program may come at its
// address and must not find them.
TEST(MetalAgainstGLES30, ADestroyedProgramTakesItsPipelinesAlong)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    auto device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSide, kSide);
    ScopedGfxDevice installed(device.get());
    PrepareDevice(*device);
    Prismel::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetTintedProgram(*device, sheet);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    ColouredQuad(*device, -1, -1, 1, 1, 1, 1, 1, 1);
    const size_t pipelines = device->GetStateCaches().GetPipelineCount();
    std::vector<Prismel::SubProgram*>& kept = KeptSubProgramsMetal();
    ASSERT_GE(kept.size(), 2u);
    Prismel::SubProgram* fragment = kept.back();
    kept.pop_back();
    Prismel::SubProgram* vertex = kept.back();
    kept.pop_back();
    device->DestroySubProgram(vertex);
    EXPECT_EQ(device->GetStateCaches().GetPipelineCount(), pipelines - 1);
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex)) << "the program being destroyed is drawn with no more";
    EXPECT_FALSE(device->IsShaderActive(kShaderFragment)) << "both stages or neither";
    device->DestroySubProgram(fragment);
    // Fixed function draws on.
    ColouredQuad(*device, -1, -1, 1, 1, 0, 1, 0, 1);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(device->CaptureScreenshot(kSide / 2, kSide / 2, 1, 1, pixel));
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
}

// The factory makes the device only while the shell holds a Metal device; the threaded client over it
// reads back exactly the pixels of the device used directly.
TEST(MetalAgainstGLES30, ThreadedClientGivesTheSamePixels)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    // The factory fills the process's capability record; the OpenGL ES tests after this one keep theirs.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    InstallGfxDeviceMetal();
    SetShellMetalDevice(nullptr, 0, 0);
    EXPECT_EQ(CreateGfxDevice(kGfxRendererMetal), nullptr);
    SetShellMetalDevice(std::make_shared<mtl::Device>(), kSide, kSide);
    for (const SceneMetal& scene : ScenesMetal())
    {
        SCOPED_TRACE(scene.name);
        const std::vector<uint8_t> direct = DrawOnMetalThrough(scene, kClientGfxDeviceRealOnly);
        const std::vector<uint8_t> threaded = DrawOnMetalThrough(scene, kClientGfxDeviceThreaded);
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(threaded, direct);
    }
    SetShellMetalDevice(nullptr, 0, 0);
    gGraphicsCaps = savedCaps;
}
} // namespace
