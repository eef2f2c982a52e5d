/*
 * Holds a light's stored settings and derives from them the values that rendering reads. Setters
 * write a field and then run Precalc, which picks the texture, matrix kind and keyword, works out
 * the final colour and cone values, and refreshes the halo and flare entries. The world position
 * and matrix come from the transform through CacheWorldData, which has to run before Precalc
 * because the halo and flare are placed with the cached position. Drawing code then reads these
 * caches, and the fixed-function record is rebuilt only when a flag marks it stale.
 */
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Camera/FlaresAndHalos/Halo.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kLightMetaFlags = 0x800;
constexpr uint32_t kLightmappedMetaFlags = 0x800000;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// A failed lookup becomes -1, so a caller can keep the result and test it with >= 0.
int BuiltinIndex(bool (*lookup)(const char*, int&), const char* name)
{
    int index = -1;
    return lookup(name, index) ? index : -1;
}
}

float GammaToLinearChannel(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value >= 1.0f)
        return std::pow(value, 2.4f);
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", kLightMetaFlags);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

// 24 matches the six four-byte fields that Transfer visits, so a field added there changes this
// sum too.
template<> struct SerializeTraits<ShadowSettings> : RecordSerializeTraits<ShadowSettings, 24, false> {};

Light::Light(MemoryLabel label) : Behaviour(label)
{
    // Gives the matrix a defined value until CacheWorldData first finds a transform.
    m_WorldToLight.SetIdentity();
    m_VertexLight.position = Vector3f(0.0f, 0.0f, 0.0f);
    m_VertexLight.spare0 = 1.0f;
}

Light::~Light()
{
    // The ring links lights by raw pointer, so a dying light has to leave it. The manager may
    // already be gone at shutdown, hence the pointer test.
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(*this);
}

void Light::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Light::RegisterClass, &Light::InitializeClass, nullptr, nullptr);
}

void Light::RegisterClass()
{
    RegisterClassAfterBase<Light, Behaviour>(&ProduceObjectOfClass<Light>, false);
}

int Light::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    // Without quality settings, or with an empty list, the default-constructed level supplies the
    // resolution.
    QualitySetting level;
    if (const QualitySettings* quality = GetQualitySettings(); quality != nullptr && !quality->m_QualitySettings.empty())
        level = quality->GetCurrent();
    return level.shadowResolution;
}

void Light::InitializeClass()
{
    RegisterMessages();
}

void Light::RegisterMessages()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &Light::OnTransformChanged, kMessageParameterInt);
}

// A light outside the manager only has its vertex record marked stale; AddToManager caches the new
// placement when the light is added.
void Light::OnTransformChanged(Object* receiver, int, MessageData&)
{
    auto* light = static_cast<Light*>(receiver);
    light->m_VertexLightValid = false;
    if (light->IsAddedToManager())
    {
        // The position has to be cached first, since Precalc hands it on to the halo and flare.
        light->CacheWorldData();
        light->Precalc();
    }
}

IMPLEMENT_OBJECT_TRANSFER(Light)

template<class TransferFunction>
void Light::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Type, "m_Type", kLightMetaFlags);
    SerializedColorRGBA color{m_Color};
    transfer.Transfer(color, "m_Color", kLightMetaFlags);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kLightMetaFlags);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kLightMetaFlags);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kLightMetaFlags);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", kLightmappedMetaFlags);
    // Follows the two bools, whose single bytes would otherwise leave the flare reference at an
    // unaligned offset.
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    SerializedBitField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}

void Light::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Lightmapping = 1;
    // These two match the 30 degree default cone: the cotangent of 15 degrees and 1 / cos of 15
    // degrees, as Precalc would compute them.
    m_CotanHalfSpotAngle = 3.7320508f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_RenderMode = kLightRenderAuto;
    m_DrawHalo = false;
    m_ActuallyLightmapped = false;
    m_Type = kLightPoint;
    m_CullingMask = 0xffffffffu;
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (Texture* cookie = m_Cookie)
    {
        const bool cube = cookie->GetDimension() == kTexDimCube;
        // A point light needs a cube cookie and the other types need one that is not a cube. A
        // spot light with a cube gives false != true, and a point light with a flat texture gives
        // true != false; both lose the cookie.
        if ((m_Type == kLightPoint) != cube)
        {
            m_Cookie = PPtr<Texture>();
        }
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            m_Cookie = PPtr<Texture>();
            ReportError("Spotlight cookies must be square (width and height must be equal)", __LINE__,
                        GetInstanceID());
        }
    }
    // Zero remains a legal range, which is why the matrix and vertex record code test for it
    // before dividing.
    m_Range = std::max(m_Range, 0.0f);
    // Keeps the half angle within 0.5 to 89.5 degrees, where neither the tangent nor the cosine
    // that Precalc divides by is zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    // The shadow map size shifts by 3 minus the resolution; outside -1..3 that shift is meaningless.
    m_Shadows.m_Resolution = std::clamp(m_Shadows.m_Resolution, -1, 3);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

// World data is refreshed here only when bit 0 of awakeMode is clear and the light is enabled on
// an active object. Precalc runs in either case, so loaded settings reach the derived values.
void Light::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if ((awakeMode & 1) == 0 && GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CacheWorldData();
    m_VertexLightValid = false;
    Precalc();
}

// The placement is cached before the manager gets the light, so the light never enters the ring
// with an outdated position.
void Light::AddToManager()
{
    CacheWorldData();
    GetLightManager().AddLight(*this);
    Precalc();
}

// Undoes AddToManager and also gives up the halo and flare entries. Both handles return to their
// "none" values, 0 and -1, so that a later UpdateHalo or UpdateFlare asks for a new entry and does
// not reuse a deleted one.
void Light::RemoveFromManager()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(*this);
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        FlareManager::Get().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::CacheWorldData()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the last cached placement stays in force.
    if (transform == nullptr)
        return;
    // Leaving out scale keeps light-space distances in world units, so they can be compared with
    // m_Range, and keeps the rows at unit length, which GetWorldDirection relies on.
    m_WorldToLight = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

// Reads only the rotation part, not the translation in column 3. A light turned to face world +x
// has (1, 0, 0) as its third row, and that is returned.
Vector3f Light::GetWorldDirection() const
{
    // The inverse of a rotation is its transpose: local +z in the world is the third row.
    return Vector3f(m_WorldToLight.Get(2, 0), m_WorldToLight.Get(2, 1), m_WorldToLight.Get(2, 2));
}

// Has to run after a change to the type, colour, intensity, range, spot angle or cookie, since
// readers take the derived values without checking them. It also marks the vertex record stale. An
// area light takes the default branch and keeps the texture, matrix kind and keyword set before.
void Light::Precalc()
{
    m_VertexLightValid = false;
    Texture* cookie = m_Cookie;
    switch (m_Type)
    {
        case kLightPoint:
        {
            Texture* texture = cookie != nullptr ? cookie : GetLightAttenuationTexture();
            // The texture is kept as an instance ID, with 0 for none, and GetLightTexture resolves
            // it on use, so no raw pointer is held between frames.
            m_LightTexture = texture != nullptr ? texture->GetInstanceID() : 0;
            m_MatrixKind = kMatrixPoint;
            m_LightKeyword = cookie != nullptr ? kKeywordPointCookie : kKeywordPoint;
            break;
        }
        case kLightDirectional:
            m_LightTexture = cookie != nullptr ? cookie->GetInstanceID() : 0;
            m_MatrixKind = cookie != nullptr ? kMatrixDirectionalCookie : kMatrixDirectional;
            m_LightKeyword = cookie != nullptr ? kKeywordDirectionalCookie : kKeywordDirectional;
            break;
        case kLightSpot:
        {
            Texture* texture = cookie;
            if (texture == nullptr)
                if (RenderSettings* settings = GetRenderSettings())
                    texture = settings->GetDefaultSpotCookie();
            m_LightTexture = texture != nullptr ? texture->GetInstanceID() : 0;
            m_MatrixKind = kMatrixSpot;
            m_LightKeyword = kKeywordSpot;
            break;
        }
        default:
            break;
    }
    ColorRGBAf color = m_Color;
    // Conversion comes before the intensity factor, because the curve is not linear: red 0.5 at
    // intensity 2 gives 0.214 * 2 = 0.428, while converting the product 1.0 would give 1.0. Alpha
    // is not converted.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    m_FinalColor = ColorRGBAf(color.r * m_Intensity, color.g * m_Intensity, color.b * m_Intensity,
                              color.a * m_Intensity);
    // With a spot angle of 30 the half angle is 15 degrees or 0.2618 radians, giving a cotangent
    // of 3.732 and an inverse cosine of 1.035.
    const float half = m_SpotAngle * 0.5f * kDegreesToRadians;
    m_CotanHalfSpotAngle = 1.0f / std::tan(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    // These come last because the flare takes m_FinalColor, computed above.
    UpdateHalo();
    UpdateFlare();
}

void Light::SetFlare(PPtr<Object> flare)
{
    m_Flare = flare;
    UpdateFlare();
}

// Brings the entry to one of two states: removed with the handle at -1, or present and updated. An
// entry is added only when none is held, so repeated calls keep the same handle.
void Light::UpdateFlare()
{
    Object* object = m_Flare;
    // The reference can point to any object, so the class ID is checked before the downcast; an
    // object of another class counts as no flare.
    Flare* flare = object != nullptr && object->GetClassID() == Flare::kClassID ? static_cast<Flare*>(object) : nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (flare == nullptr || !GetEnabled() || transform == nullptr || !gameObject->IsActiveInHierarchy())
    {
        if (m_FlareHandle != -1)
            FlareManager::Get().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    FlareManager& manager = FlareManager::Get();
    if (m_FlareHandle == -1)
        m_FlareHandle = manager.AddFlare();
    const bool directional = m_Type == kLightDirectional;
    // A directional light has no useful position, so the same argument carries its direction, and
    // the flag passed after it tells the manager which one it got.
    const Vector3f position = directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : m_WorldPosition;
    const RenderSettings* settings = GetRenderSettings();
    manager.UpdateFlare(m_FlareHandle, PPtr<Flare>(flare->GetInstanceID()), position, directional, m_FinalColor,
                        1u << gameObject->GetLayer(), 6, settings != nullptr ? settings->GetFlareStrength() : 1.0f,
                        settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f);
}

void Light::SetDrawHalo(bool value)
{
    m_DrawHalo = value;
    UpdateHalo();
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    // With no manager there is nothing to delete the entry from, so the handle is simply
    // forgotten.
    if (halos == nullptr)
    {
        m_HaloHandle = 0;
        return;
    }
    if (!m_DrawHalo || !GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
    {
        if (m_HaloHandle != 0)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    // AddHalo may give no entry; the handle then stays 0 and the next call tries again.
    if (m_HaloHandle == 0)
        return;
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    // The colour's alpha is part of the scale, so it enters the halo's alpha byte squared. With
    // strength 0.5, intensity 1, red 1 and alpha 0.5 the scale is 0.25, giving red 64 and alpha
    // 32. The stored colour is used here, not the linear m_FinalColor.
    const float scale = strength * m_Intensity * m_Color.a;
    auto toByte = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        // Adding 0.5 before the cast rounds to the nearest byte; the clamp above keeps bright
        // lights from overflowing it.
        return static_cast<uint8_t>(c * 255.0f + 0.5f);
    };
    const ColorRGBA32 color(toByte(m_Color.r * scale), toByte(m_Color.g * scale), toByte(m_Color.b * scale),
                            toByte(m_Color.a * scale));
    halos->UpdateHalo(m_HaloHandle, color, 1u << gameObject->GetLayer(), m_WorldPosition, strength * m_Range);
}

void Light::SetType(int type)
{
    m_Type = type;
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexLightValid = false;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = intensity;
    Precalc();
}

void Light::SetRange(float range)
{
    m_Range = range;
    Precalc();
}

void Light::SetSpotAngle(float degrees)
{
    m_SpotAngle = degrees;
    Precalc();
}

// The cookie decides the texture, the keyword for point and directional lights, and the
// directional matrix kind, so the derived values are worked out again.
void Light::SetCookie(Texture* cookie)
{
    m_Cookie = PPtr<Texture>(cookie);
    Precalc();
}

// The light falls to half at a fifth of its range: with range 10 and distance 2, 1 / (1 + 25 * 4 /
// 100) = 0.5. At the full range it is still 1/26, not zero. The range must not be zero.
float Light::GetAttenuation(float squaredDistance) const
{
    return 1.0f / (1.0f + 25.0f * squaredDistance / (m_Range * m_Range));
}

// Turns away point and spot lights whose range or cone is too small to divide by sensibly. Other
// types pass, as neither value is tested for them.
bool Light::IsValidToRender() const
{
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    return true;
}

bool Light::HasCookie() const
{
    return !m_Cookie.IsNull();
}

Texture* Light::GetLightTexture() const
{
    return PPtr<Texture>::Resolve(m_LightTexture);
}

bool Light::ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& result) const
{
    const float invRange = m_Range != 0.0f ? 1.0f / m_Range : 0.0f;
    Matrix4x4f scale;
    switch (m_MatrixKind)
    {
        case kMatrixDirectionalCookie:
        {
            // Maps the cookie's width onto 0..1 with the light's axis at 0.5. With size 10, a
            // point 5 units to the side gives 5 * 0.1 + 0.5 = 1, the texture's edge. The zero at
            // (2, 2) drops depth, so the cookie is the same at every distance.
            const float invSize = m_CookieSize != 0.0f ? 1.0f / m_CookieSize : 0.0f;
            Matrix4x4f toTexture;
            toTexture.SetIdentity();
            toTexture.Get(0, 0) = invSize;
            toTexture.Get(1, 1) = invSize;
            toTexture.Get(2, 2) = 0.0f;
            toTexture.Get(0, 3) = 0.5f;
            toTexture.Get(1, 3) = 0.5f;
            MultiplyMatrices4x4(toTexture, worldToLight, result);
            return true;
        }
        case kMatrixPoint:
            // Dividing by the range makes the transformed vector's length 1 at the edge of the
            // light's reach.
            scale.SetScale(Vector3f(invRange, invRange, invRange));
            MultiplyMatrices4x4(scale, worldToLight, result);
            return true;
        case kMatrixSpot:
        {
            scale.SetScale(Vector3f(invRange, invRange, invRange));
            Matrix4x4f projection;
            projection.SetIdentity();
            // Makes w = 2 * z * tan(half angle), so dividing by w puts the cone's edge at 0.5 from
            // the centre. For a 90 degree spot the cotangent is 1 and w = 2z; at the edge x = z,
            // so x / w = 0.5.
            projection.Get(3, 2) = m_CotanHalfSpotAngle != 0.0f ? 2.0f / m_CotanHalfSpotAngle : 0.0f;
            projection.Get(3, 3) = 0.0f;
            Matrix4x4f scaled;
            // The scale is applied first and the projection last, so w is built from the depth
            // already divided by the range.
            MultiplyMatrices4x4(scale, worldToLight, scaled);
            MultiplyMatrices4x4(projection, scaled, result);
            return true;
        }
        default:
            return false;
    }
}

void Light::SetLightKeyword() const
{
    // Relies on the five keyword constants being consecutive. Clearing them all first keeps an
    // earlier light's keyword from staying on beside this one's.
    for (int keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        g_ShaderKeywords.Disable(keyword);
    g_ShaderKeywords.Enable(m_LightKeyword);
}

void Light::SetLightColorAndTexture(float fade) const
{
    // Looked up once, on the first call, and kept for all lights; a failed lookup is kept as well,
    // and the colour is then skipped.
    static const int kLightColor0 = BuiltinIndex(&GetBuiltinParamIndexByName, "_LightColor0");
    if (IsGfxDevicePresent() && kLightColor0 >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(
            kLightColor0, Vector4f(m_FinalColor.r * fade, m_FinalColor.g * fade, m_FinalColor.b * fade,
                                   m_FinalColor.a * fade));
    Texture* texture = GetLightTexture();
    Prismel::PropertySheet* globals = Prismel::FindGlobalProperties();
    // A light without a texture leaves the global texture as an earlier light set it.
    if (texture != nullptr && globals != nullptr)
    {
        const FastPropertyName kLightTexture0("_LightTexture0");
        globals->SetTexture(kLightTexture0, texture);
    }
}

// Refills the cached record on each call, with the unfaded final colour, and leaves the valid flag
// to SetupVertexLight. spare0 is 1 where position holds a point and 0 where it holds a direction;
// a spotAngle of -1 marks a light without a cone.
const GfxVertexLight& Light::GetVertexLightRecord()
{
    GfxVertexLight& record = m_VertexLight;
    const Vector3f direction = GetWorldDirection();
    switch (m_Type)
    {
        case kLightSpot:
            record.position = m_WorldPosition;
            record.spare0 = 1.0f;
            record.spotDirection = direction;
            record.spare1 = 0.0f;
            record.spotAngle = m_SpotAngle;
            // The same falloff as GetAttenuation in the form of a factor on squared distance:
            // range 10 gives 25 / 100 = 0.25. A zero range gives 0, which means no falloff.
            record.quadAtten = m_Range != 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
            break;
        case kLightDirectional:
            record.position = direction;
            record.spare0 = 0.0f;
            record.spotDirection = Vector3f(1.0f, 0.0f, 0.0f);
            record.spare1 = 0.0f;
            record.quadAtten = 0.0f;
            record.spotAngle = -1.0f;
            break;
        case kLightPoint:
            record.position = m_WorldPosition;
            record.spare0 = 1.0f;
            record.spotDirection = Vector3f(1.0f, 0.0f, 0.0f);
            record.spare1 = 0.0f;
            record.quadAtten = m_Range != 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
            record.spotAngle = -1.0f;
            break;
        // An area light keeps the placement fields already in the record; only the shared fields
        // below are refreshed.
        case kLightArea:
            break;
        default:
            ReportError("Unsupported light type", __LINE__, GetInstanceID());
            break;
    }
    record.color[0] = m_FinalColor.r;
    record.color[1] = m_FinalColor.g;
    record.color[2] = m_FinalColor.b;
    record.color[3] = m_FinalColor.a;
    record.range = m_Range;
    record.type = m_Type;
    return record;
}

void Light::SetupVertexLight(int slot, float fade)
{
    if (!m_VertexLightValid)
    {
        GetVertexLightRecord();
        m_VertexLightValid = true;
    }
    // The fade goes into a copy, so the cached record keeps the full colour for later calls with
    // another fade. Alpha is left unfaded here, unlike in SetLightColorAndTexture.
    GfxVertexLight record = m_VertexLight;
    record.color[0] = m_FinalColor.r * fade;
    record.color[1] = m_FinalColor.g * fade;
    record.color[2] = m_FinalColor.b * fade;
    if (IsGfxDevicePresent())
        GetGfxDevice().SetLight(slot, record);
}
