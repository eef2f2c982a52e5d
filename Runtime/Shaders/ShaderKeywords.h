#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shader keywords ("SPOT", "LIGHTMAP_ON", and keywords shaders and materials name themselves) mapped
// once to small indices, so that a set of keywords is a 64-bit mask. Names are case-sensitive. Main
// thread only, no lock.

constexpr int kMaxShaderKeywords = 64;

// The built-in keywords, registered first in this order so that their indices never change.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional,
    kKeywordDirectionalCookie,
    kKeywordPoint,
    kKeywordPointCookie,
    kKeywordShadowsOff,
    kKeywordShadowsDepth,
    kKeywordShadowsScreen,
    kKeywordShadowsCube,
    kKeywordShadowsSoft,
    kKeywordShadowsSplitSpheres,
    kKeywordShadowsNative,
    kKeywordLightmapOff,
    kKeywordLightmapOn,
    kKeywordDirLightmapOff,
    kKeywordDirLightmapOn,
    kKeywordVertexLightOn,
    kKeywordSoftParticlesOn,
    kKeywordHdrLightPrepassOn,
    kBuiltinShaderKeywordCount
};

// The five light-type keywords (indices 0 to 4), which the light code clears together before it sets
// the one of the current light.
constexpr uint64_t kLightTypeKeywordMask = 0x1F;

namespace ShaderKeywordMap
{
    // The index of a keyword, registering it when new (the built-ins first, on first use). When 64 names
    // are registered a new name is not, and the answer is 64: an index that no keyword set has a bit for.
    int Create(const char* name);
    // Frees the map (shutdown of the shader system); the next Create registers the built-ins again.
    void Cleanup();
}

// A set of keywords: bit i is set when the keyword of index i is on. An index of 64 or more has no bit,
// so changing it changes nothing and it is never enabled.
class ShaderKeywordSet
{
public:
    constexpr ShaderKeywordSet() = default;
    constexpr explicit ShaderKeywordSet(uint64_t mask) : m_Mask(mask) {}
    // Each name through ShaderKeywordMap::Create, its bit enabled.
    static ShaderKeywordSet FromNames(const std::vector<std::string>& names);

    void Enable(int index)
    {
        if (HasBit(index))
            m_Mask |= Bit(index);
    }
    void Disable(int index)
    {
        if (HasBit(index))
            m_Mask &= ~Bit(index);
    }
    bool IsEnabled(int index) const { return HasBit(index) && (m_Mask & Bit(index)) != 0; }

    ShaderKeywordSet& operator|=(ShaderKeywordSet other)
    {
        m_Mask |= other.m_Mask;
        return *this;
    }
    friend ShaderKeywordSet operator|(ShaderKeywordSet a, ShaderKeywordSet b) { return a |= b; }
    friend bool operator==(ShaderKeywordSet a, ShaderKeywordSet b) { return a.m_Mask == b.m_Mask; }

    uint64_t GetMask() const { return m_Mask; }
    void SetMask(uint64_t mask) { m_Mask = mask; }
    bool IsEmpty() const { return m_Mask == 0; }

private:
    static bool HasBit(int index) { return index >= 0 && index < kMaxShaderKeywords; }
    static uint64_t Bit(int index) { return uint64_t(1) << index; }

    uint64_t m_Mask = 0;
};

// The keywords on now: the render loops switch lights, shadows and lightmaps in it, a material ORs its
// own set in for one pass, and the choice of a program variant reads it.
extern ShaderKeywordSet g_ShaderKeywords;
