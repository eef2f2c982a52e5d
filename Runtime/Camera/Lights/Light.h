#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

class Texture;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

struct ShadowSettings
{
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A spot, directional, point or area light. While enabled on an active game object it sits in the
// light manager's ring, which cameras cull into their active lights.
class Light : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Light)

    explicit Light(MemoryLabel label);
    ~Light() override;

    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    int GetType() const { return m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool value);
    // The light's entry in the level's halo manager; 0 for none.
    int GetHaloHandle() const { return m_HaloHandle; }
    // Keeps the light's halo entry in step with the light, or removes it when no halo is drawn.
    void UpdateHalo();
    void SetFlare(PPtr<Object> flare);
    // The light's entry in the flare manager; -1 for none.
    int GetFlareHandle() const { return m_FlareHandle; }
    // Keeps the light's flare entry in step with the light, or removes it without a flare.
    void UpdateFlare();
    float GetRange() const { return m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float degrees);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    int GetLightmapping() const { return m_Lightmapping; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    // The stored shadow resolution, or the current quality level's when it is -1.
    int GetShadowResolution() const;
    int GetShadowType() const { return m_Shadows.m_Type; }
    void SetShadowType(int type) { m_Shadows.m_Type = type; }
    void SetShadowSettings(const ShadowSettings& settings) { m_Shadows = settings; }
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    void SetCookie(Texture* cookie);
    bool HasCookie() const;

    // Cached world data and derived values.
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLight; }
    // The light's direction of local +z in the world.
    Vector3f GetWorldDirection() const;
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }

    // What the shaders get for this light: the texture as "_LightTexture0" (cookie, attenuation ramp or
    // default spot cookie; null for a directional light without cookie), the kind of "_LightMatrix0" and
    // the light keyword (0 SPOT, 1 DIRECTIONAL, 2 DIRECTIONAL_COOKIE, 3 POINT, 4 POINT_COOKIE).
    enum LightMatrixKind
    {
        kMatrixSpot = 0,
        kMatrixPoint = 1,
        kMatrixDirectionalCookie = 2,
        kMatrixDirectional = 3,
    };
    Texture* GetLightTexture() const;
    int GetLightMatrixKind() const { return m_MatrixKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    // "_LightMatrix0" from the world-to-light matrix; false (nothing written) for a directional light
    // without cookie.
    bool ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& result) const;
    // Turns the five light keywords off in the global keyword set and this light's on.
    void SetLightKeyword() const;
    // "_LightColor0" = final colour x fade; the light texture becomes the global "_LightTexture0".
    void SetLightColorAndTexture(float fade) const;
    // The record the device's fixed-function light slots take; "Unsupported light type" for a type
    // outside 0-3.
    const GfxVertexLight& GetVertexLightRecord();
    // Fills the record when stale, scales its colour by fade and hands it to the device's slot.
    void SetupVertexLight(int slot, float fade);

    // 1 / (1 + 25 d^2 / range^2) for the squared distance d^2.
    float GetAttenuation(float squaredDistance) const;
    bool IsValidToRender() const;
    void Precalc();

    // The light manager's ring links.
    Light* m_RingPrevious = nullptr;
    Light* m_RingNext = nullptr;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void CacheWorldData();
    static void RegisterMessages();
    static void OnTransformChanged(Object* receiver, int messageIndex, MessageData& data);

    int m_Type = kLightPoint;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo = false;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
    bool m_ActuallyLightmapped = false;
    PPtr<Object> m_Flare;
    int m_RenderMode = kLightRenderAuto;
    uint32_t m_CullingMask = 0xffffffffu;
    int m_Lightmapping = 1;

    Matrix4x4f m_WorldToLight;
    Vector3f m_WorldPosition{0.0f, 0.0f, 0.0f};
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int m_LightTexture = 0;
    int m_MatrixKind = kMatrixPoint;
    int m_LightKeyword = 3;
    GfxVertexLight m_VertexLight;
    bool m_VertexLightValid = false;
};

// Converts one sRGB-encoded channel to linear.
float GammaToLinearChannel(float value);
