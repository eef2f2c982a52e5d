/*
 * Writes the light state that a draw reads: built-in shader vectors and the light matrix, shader
 * keywords, a global light texture, and the device's fixed-function lights, ambient and scissor. A
 * base pass gets its harmonics, up to four vertex lights and one main light from
 * SetupForwardBaseLights; an additive pass gets its single light from SetupForwardAddLight through
 * the same helper. Both use the same "_WorldSpaceLightPos0" and "_LightColor0" slots, so a later
 * call overwrites an earlier one and has to come right before the draw it is meant for.
 */
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMaxVertexLightSlots = 8;
constexpr int kForwardVertexLights = 4;

int VectorIndex(const char* name)
{
    // -1 stands for a name the built-in tables do not know; SetVector accepts it and then writes
    // nothing.
    int index = -1;
    return GetBuiltinParamIndexByName(name, index) ? index : -1;
}

void SetVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    SetVector(device, VectorIndex(name), value);
}

ColorRGBAf LinearColor(const ColorRGBAf& color)
{
    if (!IsLinearColorSpace())
        return color;
    // Alpha is not a colour value and passes through unconverted in either colour space.
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// "_LightMatrix0": the light's own matrix (range, spot projection and cookie from the light); nothing for
// a directional light without a cookie.
void SetLightMatrix(GfxDevice& device, const Light& light)
{
    // The built-in names' indices come from fixed tables: the same for the life of the process.
    static const int index = [] {
        int found = -1;
        return GetBuiltinMatrixParamIndexByName("_LightMatrix0", found) ? found : -1;
    }();
    // Without a slot for the name, or for an area light, the matrix set before stays in place.
    if (index < 0 || light.GetType() == kLightArea)
        return;
    Matrix4x4f result;
    if (light.ComputeLightMatrix(light.GetWorldToLightMatrix(), result))
        device.GetBuiltinParamValues().SetMatrixParam(index, result);
}

void SetLightPassValues(GfxDevice& device, const Light& light, float fade, bool directionOnly)
{
    static const int positionIndex = VectorIndex("_WorldSpaceLightPos0");
    static const int colorIndex = VectorIndex("_LightColor0");
    const Vector3f towards = -light.GetWorldDirection();
    // The fourth component tells the two cases apart: 0 marks a direction towards the light, 1 a
    // world position. The direction is negated because the light's own one points the way it
    // shines.
    if (directionOnly || light.GetType() == kLightDirectional)
        SetVector(device, positionIndex, Vector4f(towards.x, towards.y, towards.z, 0.0f));
    else
    {
        const Vector3f& p = light.GetWorldPosition();
        SetVector(device, positionIndex, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    SetLightMatrix(device, light);
    light.SetLightKeyword();
    const ColorRGBAf& c = light.GetFinalColor();
    // The fade scales alpha as well: at 0.25 a final colour of (1, 0.8, 0.4, 1) is set as (0.25,
    // 0.2, 0.1, 0.25).
    SetVector(device, colorIndex, Vector4f(c.r * fade, c.g * fade, c.b * fade, c.a * fade));
    // The light's texture (cookie, attenuation ramp or spot cookie) as the global "_LightTexture0".
    if (Texture* texture = light.GetLightTexture())
        if (Prismel::PropertySheet* globals = Prismel::FindGlobalProperties())
            globals->SetTexture(FastPropertyName("_LightTexture0"), texture);
}

}

void SetSHConstants(const float sh[27], GfxDevice& device)
{
    // Square root of pi, the common factor of the harmonics' normalisation. It gives c0 of about
    // 0.282, c1 of 0.326, b of 0.079 and c3 of 0.273.
    const float s = 1.7724539f;
    const float c1 = std::sqrt(3.0f) / (3.0f * s);
    const float c0 = 1.0f / (2.0f * s);
    const float b = std::sqrt(5.0f) / (16.0f * s);
    const float c3 = std::sqrt(15.0f) / (8.0f * s);
    const float c4 = c3 / 2.0f;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    static const int indicesA[3] = {VectorIndex("vorna_SHAr"), VectorIndex("vorna_SHAg"), VectorIndex("vorna_SHAb")};
    static const int indicesB[3] = {VectorIndex("vorna_SHBr"), VectorIndex("vorna_SHBg"), VectorIndex("vorna_SHBb")};
    static const int shc = VectorIndex("vorna_SHC");
    for (int c = 0; c < 3; ++c)
    {
        // Coefficient k of the current channel: for green (c = 1), k(3) reads sh[10].
        auto k = [&](int coefficient) { return sh[coefficient * 3 + c]; };
        const int a = indicesA[c];
        // Coefficient 6 belongs to b * (3z² - 1). Its constant part, -b, is folded into w here,
        // and its squared part, 3b, goes into the third component of the B vector below; changing
        // one without the other breaks the pair.
        if (a >= 0)
            values.SetVectorParam(a, Vector4f(-c1 * k(3), -c1 * k(1), c1 * k(2), c0 * k(0) - b * k(6)));
        const int bIndex = indicesB[c];
        if (bIndex >= 0)
            values.SetVectorParam(bIndex, Vector4f(c3 * k(4), -c3 * k(5), 3.0f * b * k(6), -c3 * k(7)));
    }
    // Coefficient 8 is the last one left over, so its three channels share a single vector.
    if (shc >= 0)
        values.SetVectorParam(shc, Vector4f(c4 * sh[8 * 3 + 0], c4 * sh[8 * 3 + 1], c4 * sh[8 * 3 + 2], 1.0f));
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, GfxDevice& device)
{
    SetSHConstants(block.sh, device);
    const int vertexCount = std::min(block.vertexLightCount, kForwardVertexLights);
    if (vertexCount > 0)
    {
        // The positions are stored transposed, one vector for the four x values, one for y and one
        // for z. Slots without a light keep position 0, attenuation 1 and a black colour, so they
        // add nothing.
        float x[4] = {}, y[4] = {}, z[4] = {}, attenuation[4] = {1, 1, 1, 1};
        const char* const colorNames[4] = {"vorna_LightColor0", "vorna_LightColor1", "vorna_LightColor2",
                                           "vorna_LightColor3"};
        for (int j = 0; j < kForwardVertexLights; ++j)
        {
            Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
            if (j < vertexCount)
            {
                // Vertex lights follow the pixel lights in the block's list: with two pixel
                // lights, vertex light 0 is lights[2].
                const ActiveLight* active = block.lights[size_t(block.pixelLightCount + j)];
                const Light& light = *active->light;
                float w = 2.0f * light.GetIntensity();
                // While the last pixel light fades out, the first vertex light takes up the rest:
                // a pixel fade of 0.7 leaves it 0.3 of its weight. The final vertex light is
                // scaled by its own fade instead, unless it is also the first and this case has
                // already applied.
                if (j == 0 && block.lastPixelLightFade != 1.0f)
                    w *= 1.0f - block.lastPixelLightFade;
                else if (j == vertexCount - 1)
                    w *= block.lastVertexLightFade;
                const Vector3f& p = light.GetWorldPosition();
                x[j] = p.x;
                y[j] = p.y;
                z[j] = p.z;
                // Falls with the square of the range: a range of 5 gives 1, a range of 10 gives
                // 0.25. A range of 0 or less would divide by zero or mean nothing, so it gets 1.
                attenuation[j] = light.GetRange() > 0.0f ? 25.0f / (light.GetRange() * light.GetRange()) : 1.0f;
                const ColorRGBAf c = LinearColor(light.GetColor());
                color = Vector4f(c.r * w, c.g * w, c.b * w, c.a * w);
            }
            SetVector(device, colorNames[j], color);
        }
        SetVector(device, "vorna_4LightPosX0", Vector4f(x[0], x[1], x[2], x[3]));
        SetVector(device, "vorna_4LightPosY0", Vector4f(y[0], y[1], y[2], y[3]));
        SetVector(device, "vorna_4LightPosZ0", Vector4f(z[0], z[1], z[2], z[3]));
        SetVector(device, "vorna_4LightAtten0",
                  Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        g_ShaderKeywords.Enable(kKeywordVertexLightOn);
    }
    else
    {
        // The position and colour vectors keep their old values here; the keyword alone keeps
        // shaders from using them.
        g_ShaderKeywords.Disable(kKeywordVertexLightOn);
    }
    // The main light is passed as a direction whatever its type, and unfaded. Without one only the
    // colour is cleared, which is enough to make its term zero whatever direction was left behind.
    if (block.mainLight != nullptr && block.mainLight->light != nullptr)
        SetLightPassValues(device, *block.mainLight->light, 1.0f, true);
    else
        SetVector(device, "_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void SetupForwardAddLight(const ActiveLight& light, float fade, GfxDevice& device)
{
    if (light.light != nullptr)
        SetLightPassValues(device, *light.light, fade, false);
}

void SetupVertexLights(int count, const ActiveLight* const* lights, GfxDevice& device)
{
    // The smallest of the three limits wins: ten lights on a device that takes four fill four
    // slots.
    const int slots = std::min(std::min(count, kMaxVertexLightSlots), gGraphicsCaps.maxLights);
    for (int i = 0; i < slots; ++i)
        if (lights[i] != nullptr && lights[i]->light != nullptr)
            lights[i]->light->SetupVertexLight(i, lights[i]->fade);
    device.DisableLights(slots);
}

void SetClipRectScissor(const Rectf& rect, const int viewport[4], bool relative, GfxDevice& device)
{
    float x = rect.x * float(viewport[2]);
    float y = rect.y * float(viewport[3]);
    const float w = rect.width * float(viewport[2]);
    const float h = rect.height * float(viewport[3]);
    if (!relative)
    {
        x += float(viewport[0]);
        y += float(viewport[1]);
    }
    // The edges are rounded, not the size, so that neighbouring rectangles share an edge. In a
    // viewport 101 wide, a left half ends at floor(50.5 + 0.5) = 51 and the right half starts at
    // 51, with no gap or overlap.
    const int left = int(std::floor(x + 0.5f));
    const int bottom = int(std::floor(y + 0.5f));
    const int right = int(std::floor(x + w + 0.5f));
    const int top = int(std::floor(y + h + 0.5f));
    // The devices of this system keep the origin at the bottom left, as the rectangle does.
    device.SetScissorRect(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
}

void SetScissorOrDisable(bool enabled, const int rect[4], GfxDevice& device)
{
    if (enabled)
        device.SetScissorRect(rect[0], rect[1], rect[2], rect[3]);
    else
        device.DisableScissor();
}

void SetNoShadowKeywords()
{
    // Keywords are global and outlast a draw, so each shadow keyword is set explicitly; one left
    // on by a shadowed pass would carry over to the next.
    g_ShaderKeywords.Enable(kKeywordShadowsOff);
    g_ShaderKeywords.Disable(kKeywordShadowsDepth);
    g_ShaderKeywords.Disable(kKeywordShadowsScreen);
    g_ShaderKeywords.Disable(kKeywordShadowsCube);
    g_ShaderKeywords.Disable(kKeywordShadowsSoft);
    g_ShaderKeywords.Disable(kKeywordShadowsSplitSpheres);
    g_ShaderKeywords.Disable(kKeywordShadowsNative);
}

bool GetDeviceAmbientLight(float ambient[4])
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return false;
    const ColorRGBAf c = LinearColor(settings->GetAmbientLight());
    ambient[0] = c.r * 0.5f;
    ambient[1] = c.g * 0.5f;
    ambient[2] = c.b * 0.5f;
    ambient[3] = c.a * 0.5f;
    return true;
}

void ApplyAmbientLight(GfxDevice& device)
{
    // Uninitialised until the call below succeeds, so its result has to be checked before the
    // values are used.
    float ambient[4];
    if (GetDeviceAmbientLight(ambient))
        device.SetAmbient(ambient);
}
