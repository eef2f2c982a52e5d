/*
 * Pushes a level's fog, ambient, halo and light attenuation settings into the graphics device and
 * the global shader properties. PostLoad applies the fog and the textures and then refreshes the
 * lights, while ambient light goes out through ApplyFogAndAmbient, which PostLoad does not call
 * itself. The fog mode lives in one file-level variable that ApplyFog writes and that other code
 * reads through a function or an installed callback. Device work is skipped when no device is
 * present, and texture work when there is no global property sheet.
 */
#include "Runtime/Camera/Settings/RenderSettings.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kRenderSettingsMetaFlags = 0x800;
// One value for the whole process, not one per settings object: the last ApplyFog call decides it.
FogMode s_GlobalFogMode = kFogDisabled;

FogMode CurrentGlobalFogMode()
{
    return s_GlobalFogMode;
}

// Treats the stored color as gamma values and converts it only when linear color space is active.
// Alpha is passed through unchanged in both cases.
ColorRGBAf ToActiveColorSpace(ColorRGBAf color)
{
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    return color;
}

// Searches by exact name on each call. Null names are skipped because strcmp must not be given
// one; -1 means that no parameter matches.
int BuiltinVectorIndex(const char* name)
{
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        const char* candidate = GetBuiltinShaderParamNameB(i);
        if (candidate != nullptr && std::strcmp(candidate, name) == 0)
            return i;
    }
    return -1;
}

// A name that is not among the built-in vector parameters is ignored without an error.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    const int index = BuiltinVectorIndex(name);
    if (index >= 0)
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}
}

int GetGlobalFogMode()
{
    return s_GlobalFogMode;
}

RenderSettings* GetRenderSettings()
{
    return GetManagerOfClass<RenderSettings>(kRenderSettings);
}

void RenderSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr,
                           &RenderSettings::CleanupClass);
}

void RenderSettings::RegisterClass()
{
    RegisterClassAfterBase<RenderSettings, LevelGameManager>(&ProduceObjectOfClass<RenderSettings>, false);
}

void RenderSettings::InitializeClass()
{
    // Links the name m_Ambient to m_AmbientLight, the name under which TransferFields handles the
    // ambient color.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    CreateLightManager();
    s_GlobalFogMode = kFogDisabled;
    gGlobalFogMode.Install(&CurrentGlobalFogMode);
}

void RenderSettings::CleanupClass()
{
    // The callback is removed before the mode is reset and the light manager released, so nothing
    // asks for the fog mode through it during the rest of the cleanup.
    gGlobalFogMode.Install(nullptr);
    s_GlobalFogMode = kFogDisabled;
    ReleaseLightManager();
}

IMPLEMENT_OBJECT_TRANSFER(RenderSettings)

template<class TransferFunction>
void RenderSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Fog, "m_Fog", kRenderSettingsMetaFlags);
    // Pads after the bool so that the fog color starts aligned.
    transfer.Align();
    SerializedColorRGBA fogColor{m_FogColor};
    transfer.Transfer(fogColor, "m_FogColor", kRenderSettingsMetaFlags);
    transfer.Transfer(m_FogMode, "m_FogMode", kRenderSettingsMetaFlags);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kRenderSettingsMetaFlags);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kRenderSettingsMetaFlags);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kRenderSettingsMetaFlags);
    SerializedColorRGBA ambient{m_AmbientLight};
    transfer.Transfer(ambient, "m_AmbientLight", kRenderSettingsMetaFlags);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kRenderSettingsMetaFlags);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
}

// Resets the numbers, colors and fog switch only. The skybox material, halo texture and spot
// cookie keep their references, and nothing is sent to the device here.
void RenderSettings::ResetToDefaults()
{
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = 3;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
}

void RenderSettings::CheckConsistency()
{
    // Limits density and halo strength to 0 to 1, so a stored 1.5 becomes 1. The linear fog range
    // and the flare values are left as they are.
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::PostLoad(int awakeMode)
{
    LevelGameManager::PostLoad(awakeMode);
    Texture2D* attenuation = GetLightAttenuationTexture();
    Prismel::PropertySheet* globals = Prismel::FindGlobalProperties();
    // If either one is missing, the global property keeps whatever it held before.
    if (attenuation != nullptr && globals != nullptr)
    {
        const FastPropertyName kLightTextureB0("_LightTextureB0");
        globals->SetTexture(kLightTextureB0, attenuation);
    }
    ApplyFog();
    ApplyHaloTexture();
    if (IsGfxDevicePresent())
        GetGfxDevice().DisableLights(0);
    // Halos and flares take their strengths from these settings: every light brings its own up to date.
    if ((awakeMode & 1) == 0)
    {
        std::vector<Object*> lights;
        FindObjectsOfClass(Light::kClassID, &lights, false);
        for (Object* light : lights)
        {
            // The cast relies on the search above having asked for Light's class ID.
            static_cast<Light*>(light)->UpdateHalo();
            static_cast<Light*>(light)->UpdateFlare();
        }
    }
}

void RenderSettings::ApplyFogAndAmbient() const
{
    if (!IsGfxDevicePresent())
        return;
    const ColorRGBAf color = ToActiveColorSpace(m_AmbientLight);
    // The device gets half of each channel, alpha included, after the color space conversion. In
    // gamma space the default 0.2 is sent as 0.1 and the alpha of 1 as 0.5.
    const float ambient[4] = {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f};
    GetGfxDevice().SetAmbient(ambient);
}

void RenderSettings::ApplyHaloTexture() const
{
    const FastPropertyName kHaloFalloff("_HaloFalloff");
    Texture2D* texture = m_HaloTexture;
    // Without a texture of its own the level falls back to a built-in one, so the previous level's
    // halo texture does not stay in the global property.
    if (texture == nullptr)
        texture = GetBuiltinTexture64();
    Prismel::PropertySheet* globals = Prismel::FindGlobalProperties();
    if (texture != nullptr && globals != nullptr)
        globals->SetTexture(kHaloFalloff, texture);
}

Texture2D* RenderSettings::GetDefaultSpotCookie()
{
    if (Texture2D* cookie = m_SpotCookie)
        return cookie;
    // Looks the built-in cookie up only while no ID is cached. A failed lookup leaves 0, so the
    // next call tries again. Keeping the instance ID rather than a pointer means the texture is
    // resolved anew on each call.
    if (m_BuiltinSpotCookie == 0)
        if (BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr())
            if (Object* found = resources->GetResource(Texture2D::kClassID, "Soft.psd"))
                m_BuiltinSpotCookie = found->GetInstanceID();
    return PPtr<Texture2D>::Resolve(m_BuiltinSpotCookie);
}

void RenderSettings::ApplyFog()
{
    const int mode = GetEffectiveFogMode();
    // A mode outside the range from linear to exp2 is published as disabled. This comes before the
    // device check, so the global mode is right even without a device.
    s_GlobalFogMode = mode >= kFogLinear && mode <= kFogExp2 ? FogMode(mode) : kFogDisabled;
    if (!IsGfxDevicePresent())
        return;
    GfxDevice& device = GetGfxDevice();
    // Mode 0 still writes all the constants, so no values from earlier fog remain: the linear
    // range moves out to 10000 to 20000 and the density becomes 0.
    const float start = mode == 0 ? 10000.0f : m_LinearFogStart;
    const float end = mode == 0 ? 20000.0f : m_LinearFogEnd;
    const float density = mode == 0 ? 0.0f : m_FogDensity;
    SetBuiltinVector(device, "vorna_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVector(device, "vorna_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVector(device, "vorna_FogDensity", Vector4f(density, density, density, density));
    const ColorRGBAf color = ToActiveColorSpace(m_FogColor);
    SetBuiltinVector(device, "vorna_FogColor", Vector4f(color.r, color.g, color.b, color.a));
}

float RenderSettings::GetFogDensityAtDistance(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // Squared exponential falloff, from 0 at the camera towards 1. With density 0.01 and distance
    // 100 the exponent is -1, which gives about 0.63. The fog mode and the linear range play no
    // part.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance * distance));
}
