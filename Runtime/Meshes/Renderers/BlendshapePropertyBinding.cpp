#include "Runtime/Meshes/Renderers/BlendshapePropertyBinding.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"

#include <array>
#include <cctype>
#include <cstring>

namespace
{
    BlendshapePropertyBinding* gBlendshapeBinding = nullptr;
    constexpr char kBlendShapePrefix[] = "blendShape.";
    constexpr char kWeightsPathPrefix[] = "m_BlendShapeWeights.Array.data[";

    constexpr std::array<uint32_t, 256> MakeCrcTable()
    {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            table[i] = value;
        }
        return table;
    }
    constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
}

uint32_t ComputeBlendShapeNameHash(const char* text, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = kCrcTable[(crc ^ static_cast<uint8_t>(text[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void BlendshapePropertyBinding::Register()
{
    AnimationBindings::RegisterSingleBinding(SkinnedMeshRenderer::kClassID, gBlendshapeBinding);
}

void BlendshapePropertyBinding::Unregister()
{
    AnimationBindings::UnregisterSingleBinding(gBlendshapeBinding);
}

float BlendshapePropertyBinding::GetFloatValue(const BoundTarget& bound) const
{
    return static_cast<SkinnedMeshRenderer*>(bound.targetObject)
        ->GetBlendShapeWeight(static_cast<uint32_t>(bound.GetBoundIndex()));
}

void BlendshapePropertyBinding::SetFloatValue(const BoundTarget& bound, float value) const
{
    static_cast<SkinnedMeshRenderer*>(bound.targetObject)
        ->SetBlendShapeWeight(static_cast<uint32_t>(bound.GetBoundIndex()), value);
}

bool BlendshapePropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                GenericBinding& binding) const
{
    const size_t prefixLength = sizeof(kBlendShapePrefix) - 1;
    if (isObjectReference || attribute == nullptr || std::strncmp(attribute, kBlendShapePrefix, prefixLength) != 0)
        return false;
    const char* name = attribute + prefixLength;
    binding.attribute = ComputeBlendShapeNameHash(name, std::strlen(name));
    return true;
}

int BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundTarget& bound) const
{
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh == nullptr)
        return kNotBound;
    const int index = mesh->GetBlendShapeData().GetChannelIndexByHash(binding.attribute);
    if (index < 0)
        return kNotBound;
    bound.SetBoundIndex(index);
    return kFloatValue;
}

std::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    const size_t prefixLength = sizeof(kWeightsPathPrefix) - 1;
    if (path == nullptr || std::strncmp(path, kWeightsPathPrefix, prefixLength) != 0)
        return "";
    // An optional sign and the leading digits; none read as 0. Digits beyond the range of an int
    // cannot name a channel.
    const char* p = path + prefixLength;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0 && n <= (1LL << 40))
        n = n * 10 + (*p++ - '0');
    if (negative)
        n = -n;
    if (!IsDerivedFromClassID(target.GetClassID(), SkinnedMeshRenderer::kClassID))
        return "";
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh == nullptr || n < 0 || n >= static_cast<long long>(mesh->GetBlendShapeChannelCount()))
        return "";
    return std::string(kBlendShapePrefix) + mesh->GetBlendShapeData().GetChannelName(static_cast<int>(n));
}

std::string BlendshapePropertyBinding::CurveAttributeToSerializedPropertyPath(const BoundTarget& bound) const
{
    return std::string(kWeightsPathPrefix) + std::to_string(bound.GetBoundIndex()) + "]";
}
