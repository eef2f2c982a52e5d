#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

class Material;
class Texture2D;

// The scene's global lighting values: fog, ambient light, skybox, halo and flare strengths and the
// default spot cookie. Its class hooks create and release the light manager.
class RenderSettings : public LevelGameManager
{
public:
    VORNA_ENGINE_CLASS(RenderSettings)

    explicit RenderSettings(MemoryLabel label) : LevelGameManager(label) {}
    ~RenderSettings() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Stores the effective fog mode as the global one that passes apply and writes the fog values into
    // the device's built-in values; the effective mode is 0 with fog off.
    void ApplyFog();
    // Hands the ambient colour (linear in a linear colour space) times 0.5 to the device's fixed-function
    // ambient. Fog is left alone.
    void ApplyFogAndAmbient() const;
    // "_HaloFalloff" becomes the halo texture, or the built-in 64 x 64 texture without one.
    void ApplyHaloTexture() const;
    // The scene's spot cookie, else the built-in "Soft.psd" (null when neither exists).
    Texture2D* GetDefaultSpotCookie();
    int GetEffectiveFogMode() const { return m_Fog ? m_FogMode : 0; }
    // 0 with fog off, else 1 - e^-(density^2 x^2).
    float GetFogDensityAtDistance(float distance) const;

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFog(float start, float end) { m_LinearFogStart = start; m_LinearFogEnd = end; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    PPtr<Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float value) { m_HaloStrength = value; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float value) { m_FlareStrength = value; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    PPtr<Texture2D> GetSpotCookie() const { return m_SpotCookie; }

private:
    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    int m_FogMode = 3;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientLight{0.2f, 0.2f, 0.2f, 1.0f};
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int m_BuiltinSpotCookie = 0;
};

// The fog mode the last applied render settings asked for (off before any applied).
int GetGlobalFogMode();

// The scene's render settings (manager slot 18), or null.
RenderSettings* GetRenderSettings();
