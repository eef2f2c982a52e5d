/*
 * Records which mesh channel feeds each vertex input slot of a program, as a byte per slot plus
 * bit masks of the bound slots and the used channels. Alongside it keeps a flag telling whether
 * the bindings match the mesh's own layout; Bind narrows that flag step by step, while Unbind
 * recomputes it from the slots that remain.
 */
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Indexed by channel number, in the order of kDefaultSlotOfChannel; upper case, because the
// comparison folds just the other string.
const char* const kChannelNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};

// The slot each channel occupies in a mesh's own layout.
const int kDefaultSlotOfChannel[kShaderChannelCount] = {
    kVertexCompVertex, kVertexCompNormal, kVertexCompColor, kVertexCompTexCoord0, kVertexCompTexCoord1, kVertexCompTexCoord2,
};

bool IsDefaultPair(int channel, int slot)
{
    return channel >= 0 && channel < kShaderChannelCount && kDefaultSlotOfChannel[channel] == slot;
}

char ToUpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsUpperASCII(const char* text, const char* upper)
{
    for (; *text != '\0' && *upper != '\0'; ++text, ++upper)
    {
        if (ToUpperASCII(*text) != *upper)
            return false;
    }
    // Equal here only if both strings ended together, so TEXCOORD does not match TEXCOORD1.
    return *text == *upper;
}
} // namespace

int GetVertexComponentFromName(const char* name)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (EqualsUpperASCII(name, kChannelNames[channel]))
            return channel;
    }
    return kShaderChannelNone;
}

void ChannelAssignments::Init()
{
    m_TargetMask = 0;
    m_SourceMask = 0;
    // memset works because the entries are single bytes.
    std::memset(m_Sources, kNoSource, sizeof(m_Sources));
    m_Direct = true;
}

void ChannelAssignments::Bind(int channel, int slot)
{
    // Both masks are 32 bits wide; a program's reflection may name anything.
    if (channel < 0 || channel >= 32 || slot < 0 || slot >= kVertexCompCount)
    {
        ReportError("Invalid vertex channel binding", __LINE__);
        return;
    }
    if (slot != kVertexCompNone)
    {
        m_Sources[slot] = static_cast<uint8_t>(channel);
        m_TargetMask |= 1u << slot;
    }
    m_SourceMask |= 1u << channel;
    // Channels 6 to 31 pass the range check but have no default slot, so they clear the flag.
    m_Direct = m_Direct && IsDefaultPair(channel, slot);
}

void ChannelAssignments::Unbind(int slot)
{
    if (slot < 0 || slot >= kVertexCompCount)
    {
        ReportError("Invalid vertex channel binding", __LINE__);
        return;
    }
    m_TargetMask &= ~(1u << slot);
    m_Sources[slot] = kNoSource;
    // Removing the one remapped slot can make the rest direct again.
    RecalculateIsDirect();
}

void ChannelAssignments::RecalculateIsDirect()
{
    m_Direct = true;
    for (int slot = 0; slot < kVertexCompCount && m_Direct; ++slot)
    {
        if (m_Sources[slot] != kNoSource)
            m_Direct = IsDefaultPair(m_Sources[slot], slot);
    }
}
