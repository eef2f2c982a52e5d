#pragma once

// Plain value records of the engine API and the layer mask.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"

#include <cstdint>
#include <string>

namespace VornaEngine
{
// Four weights and the four bones they apply to.
struct BoneWeight
{
    DORVAN_CLASS(BoneWeight)
public:
    float weight0 = 0.0f, weight1 = 0.0f, weight2 = 0.0f, weight3 = 0.0f;
    int32_t boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;

    Vector4 Weights() const { return Vector4(weight0, weight1, weight2, weight3); }
    int32_t GetHashCode() const;
    // Exact: equal bone indices and exactly equal weights; false for null and other classes.
    bool Equals(const dorvan::Object* other) const;
    // Equal bone indices and approximately equal weights (Vector4's ==).
    bool operator==(const BoneWeight& other) const;
    bool operator!=(const BoneWeight& other) const { return !(*this == other); }
};

struct Particle
{
    DORVAN_CLASS(Particle)
public:
    Vector3 position;
    Vector3 velocity;
    float size = 0.0f, rotation = 0.0f, angularVelocity = 0.0f, energy = 0.0f, startEnergy = 0.0f;
    Color color;
};

// One entry of the download cache's index: the name of a cached download, the bytes it takes and when it
// expires (seconds since 1970).
struct CacheIndex
{
    DORVAN_CLASS(CacheIndex)
public:
    dorvan::String* name = nullptr;
    int32_t bytesUsed = 0;
    int32_t expires = 0;
};

struct Resolution
{
    DORVAN_CLASS(Resolution)
public:
    int32_t width = 0, height = 0, refreshRate = 0;
};

struct WebCamDevice
{
    DORVAN_CLASS(WebCamDevice)
public:
    dorvan::String* m_Name = nullptr;
    int32_t m_Flags = 0;

    dorvan::String* name() const { return m_Name; }
    bool isFrontFacing() const { return (m_Flags & 1) != 0; }
};

// WebCamDevice as native code sees it: the name as 8-bit text of its own.
struct WebCamDeviceNative
{
    char* name = nullptr;
    int32_t flags = 0;

    static WebCamDeviceNative ToNative(const WebCamDevice& device);
    static WebCamDevice FromNative(const WebCamDeviceNative& device);
    // Frees the name and clears the pointer.
    void CleanUp();
};

// A set of layers: bit n stands for layer n.
struct LayerMask
{
    DORVAN_CLASS(LayerMask)
public:
    int32_t m_Mask = 0;

    operator int32_t() const { return m_Mask; }
    static LayerMask FromInt(int32_t mask) { return LayerMask{mask}; }
    static dorvan::String* LayerToName(int32_t layer);
    // -1 for a name without a layer.
    static int32_t NameToLayer(dorvan::String* layerName);
    // The mask of the named layers; names without a layer add nothing; a null array raises.
    static int32_t MaskFromLayerNames(dorvan::Array<dorvan::String*>* layerNames);
};
}  // namespace VornaEngine
