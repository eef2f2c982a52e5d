/*
 * Implements hashing and comparison of bone weights, conversion of webcam records to and from a
 * native form, and layer lookups by name or number. The layer lookups go to the engine through
 * internal calls, while the mask is put together here from their results. The definition blocks at
 * the end expose the records to the runtime, often under managed names that differ from the C++
 * members.
 */
#include "Scripts/Engine/Records/ValueRecords.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <cstdlib>
#include <cstring>

namespace VornaEngine
{
namespace
{
int32_t FloatBits(float value)
{
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would. 1.0f gives 0x3F800000, not 1.
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Arithmetic shifts of the hash, done on the unsigned value for the left ones.
int32_t Left(int32_t value, int bits)
{
    // Left-shifting a negative or overflowing signed value was undefined before C++20. Left(1, 31)
    // gives -2147483648; bits must stay within 0 to 31.
    return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
}
}  // namespace

int32_t BoneWeight::GetHashCode() const
{
    // Each member is shifted differently so that swapping two values tends to change the result.
    // With indices 1, 2, 0, 0 and zero weights the hash is 1 ^ 8 = 9. Right shifts act on signed
    // values and keep the sign.
    return boneIndex0 ^ Left(boneIndex1, 2) ^ (boneIndex2 >> 2) ^ (boneIndex3 >> 1) ^ Left(FloatBits(weight0), 5) ^
           Left(FloatBits(weight1), 4) ^ (FloatBits(weight2) >> 4) ^ (FloatBits(weight3) >> 3);
}

bool BoneWeight::Equals(const dorvan::Object* other) const
{
    // The class test must come before the unboxing, which reads the object's contents as a
    // BoneWeight.
    if (other == nullptr || other->GetClass() != StaticClass())
        return false;
    const BoneWeight that = dorvan::UnboxValue<BoneWeight>(const_cast<dorvan::Object*>(other));
    if (boneIndex0 != that.boneIndex0 || boneIndex1 != that.boneIndex1 || boneIndex2 != that.boneIndex2 ||
        boneIndex3 != that.boneIndex3)
        return false;
    return Weights().Equals(that.Weights());
}

bool BoneWeight::operator==(const BoneWeight& other) const
{
    return boneIndex0 == other.boneIndex0 && boneIndex1 == other.boneIndex1 && boneIndex2 == other.boneIndex2 &&
           boneIndex3 == other.boneIndex3 && Weights() == other.Weights();
}

WebCamDeviceNative WebCamDeviceNative::ToNative(const WebCamDevice& device)
{
    WebCamDeviceNative native;
    const std::string name = dorvan::ToUtf8(device.m_Name);
    // The extra byte holds the terminator: a three-byte name takes four. The caller owns this
    // buffer and releases it with CleanUp, which uses the matching free.
    native.name = static_cast<char*>(std::malloc(name.size() + 1));
    std::memcpy(native.name, name.c_str(), name.size() + 1);
    native.flags = device.m_Flags;
    return native;
}

WebCamDevice WebCamDeviceNative::FromNative(const WebCamDeviceNative& native)
{
    WebCamDevice device;
    // A null native name becomes an empty string. The native buffer is only read, so its owner
    // still has to free it.
    device.m_Name = dorvan::NewStringUtf8(native.name != nullptr ? native.name : "");
    device.m_Flags = native.flags;
    return device;
}

void WebCamDeviceNative::CleanUp()
{
    std::free(name);
    // Clearing the pointer makes a second CleanUp on the same record harmless. Copies of the
    // record share the buffer, so only one of them may be cleaned up.
    name = nullptr;
}

dorvan::String* LayerMask::LayerToName(int32_t layer)
{
    static dorvan::InternalCall<dorvan::String*(int32_t)> s_Call("VornaEngine.LayerMask::LayerToName(System.Int32)");
    return s_Call(layer);
}

int32_t LayerMask::NameToLayer(dorvan::String* layerName)
{
    static dorvan::InternalCall<int32_t(dorvan::String*)> s_Call("VornaEngine.LayerMask::NameToLayer(System.String)");
    return s_Call(layerName);
}

int32_t LayerMask::MaskFromLayerNames(dorvan::Array<dorvan::String*>* layerNames)
{
    dorvan::NullCheck(layerNames);
    int32_t mask = 0;
    for (size_t i = 0; i < layerNames->Length(); ++i)
    {
        const int32_t layer = NameToLayer((*layerNames)[i]);
        // The remainder brings the shift count into 0 to 31: 33 becomes 1 and -2 becomes 30.
        // Layers 0 and 8 give 1 | 256 = 257, layer 31 makes the mask negative, and an empty array
        // leaves it 0.
        if (layer != -1)
            mask |= Left(1, ((layer % 32) + 32) % 32);
    }
    return mask;
}

// The managed names carry an m_ prefix and a capital that the C++ members lack; lookups by name
// must use the managed spelling.
DORVAN_DEFINE_VALUE_TYPE(BoneWeight, "VornaEngine", "BoneWeight", kEngineAssemblyName)
{
    c.Field("m_Weight0", &BoneWeight::weight0);
    c.Field("m_Weight1", &BoneWeight::weight1);
    c.Field("m_Weight2", &BoneWeight::weight2);
    c.Field("m_Weight3", &BoneWeight::weight3);
    c.Field("m_BoneIndex0", &BoneWeight::boneIndex0);
    c.Field("m_BoneIndex1", &BoneWeight::boneIndex1);
    c.Field("m_BoneIndex2", &BoneWeight::boneIndex2);
    c.Field("m_BoneIndex3", &BoneWeight::boneIndex3);
    c.Method<&BoneWeight::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_VALUE_TYPE(Particle, "VornaEngine", "Particle", kEngineAssemblyName)
{
    c.Field("m_Position", &Particle::position);
    c.Field("m_Velocity", &Particle::velocity);
    c.Field("m_Size", &Particle::size);
    c.Field("m_Rotation", &Particle::rotation);
    c.Field("m_AngularVelocity", &Particle::angularVelocity);
    c.Field("m_Energy", &Particle::energy);
    c.Field("m_StartEnergy", &Particle::startEnergy);
    c.Field("m_Color", &Particle::color);
}
DORVAN_DEFINE_VALUE_TYPE(CacheIndex, "VornaEngine", "CacheIndex", kEngineAssemblyName)
{
    c.Field("name", &CacheIndex::name);
    c.Field("bytesUsed", &CacheIndex::bytesUsed);
    c.Field("expires", &CacheIndex::expires);
}
DORVAN_DEFINE_VALUE_TYPE(Resolution, "VornaEngine", "Resolution", kEngineAssemblyName)
{
    c.Field("m_Width", &Resolution::width);
    c.Field("m_Height", &Resolution::height);
    c.Field("m_RefreshRate", &Resolution::refreshRate);
}
DORVAN_DEFINE_VALUE_TYPE(WebCamDevice, "VornaEngine", "WebCamDevice", kEngineAssemblyName)
{
    c.Field("m_Name", &WebCamDevice::m_Name);
    c.Field("m_Flags", &WebCamDevice::m_Flags);
}
// Only the mask field and the three static methods are registered; FromInt and the int32_t
// conversion are not in this list.
DORVAN_DEFINE_VALUE_TYPE(LayerMask, "VornaEngine", "LayerMask", kEngineAssemblyName)
{
    c.Field("m_Mask", &LayerMask::m_Mask);
    c.Method<&LayerMask::LayerToName>("LayerToName");
    c.Method<&LayerMask::NameToLayer>("NameToLayer");
    c.Method<&LayerMask::MaskFromLayerNames>("MaskFromLayerNames");
}
}  // namespace VornaEngine
