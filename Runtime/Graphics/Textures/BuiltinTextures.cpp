/*
 * Builds a fixed set of small hidden textures in code and hands them out on request.
 * CreateBuiltinTextures runs a fill function over each texture's pixel memory, then records the
 * objects' instance IDs in one global and the device texture IDs by dimension in another. The
 * getters look objects up again from the instance IDs, while GetBuiltinTextureByIndex reads the
 * stored device IDs directly. Until creation has run, or after ForgetBuiltinTextures, the getters
 * yield null and the dimension table yields 0.
 */
#include "Runtime/Graphics/Textures/BuiltinTextures.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Kept by instance ID: the objects are resolved on each use, so a destroyed texture reads as null.
struct BuiltinTextureIDs
{
    // 0 stands for "no texture", which Resolve turns into null without a lookup.
    // CreateBuiltinTextures fills this struct by position, so the order here must match its
    // initialiser.
    int bump = 0, white = 0, black = 0, randomRotation = 0, red = 0, gray = 0, ramp = 0, falloff = 0,
        lightAttenuation = 0, grey2D = 0, grey3D = 0, greyCube = 0, ditherMask = 0;
};
BuiltinTextureIDs gBuiltinTextureIDs;
bool gBuiltinTexturesCreated = false;
// Indexed by dimension code. These are device IDs copied at creation, so unlike the instance IDs
// they do not turn to 0 when a texture is destroyed; only ForgetBuiltinTextures clears them.
TextureID gDefaultTextureOfDimension[6] = {};

// The process-wide xorshift-128 generator behind the random rotation texture, seeded at program start.
struct XorShift128
{
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;

    // Shifts the four state words along by one and mixes the oldest with the newest. The state
    // must not become all zero, since every later result would then be 0.
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
XorShift128 gRandom;

// Maps [-1, 1] to [0, 255] with rounding and clamps what lies outside: -1 gives 0, 0 gives 128 and
// 1 gives 255.
uint8_t SignedToByte(float v)
{
    v = std::max(v * 0.5f + 0.5f, 0.0f);
    return v > 1.0f ? 255 : uint8_t(v * 255.0f + 0.5f);
}

// Fills pixel by pixel: rows from the first, each left to right.
template<class Fill>
void FillPixels(uint8_t* data, int width, int height, int bytesPerPixel, Fill fill)
{
    // Rows are taken as tightly packed, with no padding between them. The order matters to fills
    // that keep state, such as the random rotation, which draws one number per pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(data + (int64_t(y) * width + x) * bytesPerPixel, x, y, width, height);
}

// The cast is unchecked, so T::kClassID must name T itself. Defaults are applied first so that the
// flags, name and aniso value set afterwards stay in force.
template<class T>
T* ProduceHidden(const char* name)
{
    T* texture = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    return texture;
}

// Returns null if the object could not be produced, but a texture whose InitTexture failed is
// still returned, unfilled. The pixel size comes from the byte length of a one-pixel row.
template<class Fill>
Texture2D* Make2D(const char* name, int width, int height, uint32_t format, bool mips, int wrapMode, Fill fill)
{
    Texture2D* texture = ProduceHidden<Texture2D>(name);
    if (texture == nullptr || !texture->InitTexture(width, height, format, mips ? 1 : 0, 1))
        return texture;
    FillPixels(texture->GetImageData(), width, height, int(CalculateImageRowBytes(1, format)), fill);
    texture->GetSettings().m_WrapMode = wrapMode;
    texture->UpdateImageData();
    return texture;
}

// Captures the colour by value because the returned function outlives this call. It writes four
// bytes per pixel, so it suits only four-byte formats.
auto Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return [=](uint8_t* p, int, int, int, int) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    };
}

// Slice s sets s of its 16 texels and slice 15 - s is its exact complement. For s = 3, thresholds
// 0, 1 and 2 pass, so slice 3 has 3 texels set and slice 12 the other 13. The 9s never pass in the
// lower half, as s stops at 7.
void FillDitherMask(uint8_t* data)
{
    static const int kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int s = 0; s < 8; ++s)
        for (int j = 0; j < 16; ++j)
        {
            data[s * 16 + j] = kThresholds[j] < s ? 255 : 0;
            data[(15 - s) * 16 + j] = kThresholds[j] >= s ? 255 : 0;
        }
}
} // namespace

float ComputeLightAttenuation(float d)
{
    // The fade stays clamped at 1 up to d = 0.64. At d = 0.82 it is 0.5, so the result is 0.5 /
    // 21.5, about 0.023.
    const float fade = std::clamp((1.0f - d) / (1.0f - 0.64f), 0.0f, 1.0f);
    return 1.0f / (1.0f + 25.0f * d) * fade;
}

void CreateBuiltinTextures()
{
    if (gBuiltinTexturesCreated)
        return;
    // Set before any texture is made, so a texture that fails is not retried until
    // ForgetBuiltinTextures clears the flag.
    gBuiltinTexturesCreated = true;
    BuiltinTextures t;
    t.bump = Make2D("bump", 4, 4, kTexFormatRGBA32, false, 0, Solid(127, 127, 255, 127));
    t.white = Make2D("white", 4, 4, kTexFormatRGBA32, false, 0, Solid(255, 255, 255, 255));
    t.black = Make2D("black", 4, 4, kTexFormatRGBA32, false, 0, Solid(0, 0, 0, 0));
    t.randomRotation = Make2D("vorna_RandomRotation16", 16, 16, kTexFormatRGBA32, false, 0,
                              [](uint8_t* p, int, int, int, int) {
                                  // The low 23 bits scaled by 2^-23 give a fraction in [0, 1),
                                  // hence an angle below a full turn. The four channels hold the
                                  // 2x2 rotation matrix row by row: cos, -sin, sin, cos.
                                  const float a = float(gRandom.Next() & 0x7FFFFF) * 1.192093e-7f * 6.2831855f;
                                  const float c = std::cos(a), s = std::sin(a);
                                  p[0] = SignedToByte(c);
                                  p[1] = SignedToByte(-s);
                                  p[2] = SignedToByte(s);
                                  p[3] = SignedToByte(c);
                              });
    t.red = Make2D("red", 4, 4, kTexFormatRGBA32, true, 0, Solid(255, 0, 0, 0));
    t.gray = Make2D("gray", 4, 4, kTexFormatRGBA32, false, 0, Solid(127, 127, 127, 127));
    // The width of 256 makes x itself the byte value, written to all four channels.
    t.ramp = Make2D("grayscaleRamp", 256, 2, kTexFormatRGBA32, false, 1, [](uint8_t* p, int x, int, int, int) {
        std::memset(p, x, 4);
    });
    t.falloff = Make2D("falloff", 64, 64, kTexFormatAlpha8, false, 1, [](uint8_t* p, int x, int y, int w, int h) {
        // The centre is texel (32, 32), with value 255. At (48, 32) u is 0.5 and g is 0.25, giving
        // 191; outside the unit circle the value is 0.
        const int hx = w / 2, hy = h / 2;
        const float u = float(x - hx) / float(hx), v = float(y - hy) / float(hy);
        const float g = u * u + v * v;
        p[0] = g > 1.0f ? 0 : uint8_t(std::floor((1.0f - g) * 255.0f + 0.5f));
    });
    // The fill must write the same pixel size as the chosen format: two bytes with 16-bit support,
    // otherwise one.
    const bool sixteenBit = gGraphicsCaps.supportsTextureFormat[kTexFormatAlphaLum16];
    t.lightAttenuation =
        Make2D("_LightTextureB0", 1024, 1, sixteenBit ? kTexFormatAlphaLum16 : kTexFormatAlpha8, false, 1,
               [sixteenBit](uint8_t* p, int x, int, int, int) {
                   // x / 1024 is the squared distance, so no square root is needed at lookup.
                   // Texel 512 gives 1 / 13.5, stored as 4854 in 16 bits or 19 in 8.
                   const float value = ComputeLightAttenuation(float(x) / 1024.0f);
                   if (sixteenBit)
                   {
                       const uint16_t word = uint16_t(value * 65535.0f + 0.5f);
                       std::memcpy(p, &word, 2);
                   }
                   else
                       p[0] = uint8_t(value * 255.0f + 0.5f);
               });
    t.grey2D = Make2D("grey2D", 16, 16, kTexFormatRGBA32, false, 0, Solid(128, 128, 128, 128));
    if (gGraphicsCaps.has3DTexture)
    {
        t.grey3D = ProduceHidden<Texture3D>("grey3D");
        if (t.grey3D != nullptr && t.grey3D->Init3D(1, 1, 1, kTexFormatRGBA32, false))
        {
            std::memset(t.grey3D->GetImageData(), 128, 4);
            t.grey3D->Apply3D(false);
        }
    }
    t.greyCube = ProduceHidden<Cubemap>("greyCube");
    if (t.greyCube != nullptr && t.greyCube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6))
    {
        // One four-byte pixel for each of the six faces, laid out one after another.
        std::memset(t.greyCube->GetImageData(), 128, 6 * 4);
        t.greyCube->UpdateImageData();
    }
    if (gGraphicsCaps.has3DTexture)
    {
        t.ditherMask = ProduceHidden<Texture3D>("_DitherMaskLOD");
        if (t.ditherMask != nullptr && t.ditherMask->Init3D(4, 4, 16, kTexFormatAlpha8, false))
        {
            FillDitherMask(t.ditherMask->GetImageData());
            t.ditherMask->GetSettings().m_FilterMode = 0;
            t.ditherMask->ApplySettings();
            t.ditherMask->Apply3D(false);
        }
    }
    gDefaultTextureOfDimension[kTexDim2D] = t.grey2D != nullptr ? t.grey2D->GetTextureID() : 0;
    gDefaultTextureOfDimension[kTexDim3D] = t.grey3D != nullptr ? t.grey3D->GetTextureID() : 0;
    gDefaultTextureOfDimension[kTexDimCube] = t.greyCube != nullptr ? t.greyCube->GetTextureID() : 0;
    // Code 5 shares the 2D default; codes 0 and 1 are left at 0.
    gDefaultTextureOfDimension[5] = gDefaultTextureOfDimension[kTexDim2D];

    auto id = [](const Object* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; };
    // Positional: swapping two IDs would still compile and silently exchange the textures.
    gBuiltinTextureIDs = BuiltinTextureIDs{id(t.bump), id(t.white), id(t.black), id(t.randomRotation), id(t.red),
                                           id(t.gray), id(t.ramp), id(t.falloff), id(t.lightAttenuation),
                                           id(t.grey2D), id(t.grey3D), id(t.greyCube), id(t.ditherMask)};
}

namespace
{
// The cast is unchecked, so T must be the class the ID was recorded for.
template<class T>
T* Resolve(int instanceID)
{
    return instanceID != 0 ? static_cast<T*>(FindObjectInRegistry(instanceID)) : nullptr;
}
} // namespace

BuiltinTextures GetBuiltinTextures()
{
    const BuiltinTextureIDs& i = gBuiltinTextureIDs;
    return BuiltinTextures{Resolve<Texture2D>(i.bump), Resolve<Texture2D>(i.white), Resolve<Texture2D>(i.black),
                           Resolve<Texture2D>(i.randomRotation), Resolve<Texture2D>(i.red),
                           Resolve<Texture2D>(i.gray), Resolve<Texture2D>(i.ramp), Resolve<Texture2D>(i.falloff),
                           Resolve<Texture2D>(i.lightAttenuation), Resolve<Texture2D>(i.grey2D),
                           Resolve<Texture3D>(i.grey3D), Resolve<Cubemap>(i.greyCube),
                           Resolve<Texture3D>(i.ditherMask)};
}

void ForgetBuiltinTextures()
{
    // Drops the references only and destroys nothing. The random generator is not rewound, so a
    // rebuilt rotation texture gets different angles.
    gBuiltinTextureIDs = BuiltinTextureIDs();
    std::fill(std::begin(gDefaultTextureOfDimension), std::end(gDefaultTextureOfDimension), TextureID(0));
    gBuiltinTexturesCreated = false;
}

Texture2D* GetWhiteTexture()
{
    return Resolve<Texture2D>(gBuiltinTextureIDs.white);
}

// The 4x4 black texture, whose alpha is 0 as well.
Texture2D* GetBuiltinTexture4x4B()
{
    return Resolve<Texture2D>(gBuiltinTextureIDs.black);
}

const uint8_t* GetBuiltinTexture4x4BData()
{
    Texture2D* black = GetBuiltinTexture4x4B();
    return black != nullptr ? black->GetImageData() : nullptr;
}

Texture2D* GetLightAttenuationTexture()
{
    return Resolve<Texture2D>(gBuiltinTextureIDs.lightAttenuation);
}

// The 64x64 radial falloff texture, one alpha byte per pixel.
Texture2D* GetBuiltinTexture64()
{
    return Resolve<Texture2D>(gBuiltinTextureIDs.falloff);
}

TextureID GetBuiltinTextureByIndex(int dimension)
{
    return dimension >= 0 && dimension < 6 ? gDefaultTextureOfDimension[dimension] : 0;
}
