/*
 * Collects the variants of one program, each stored beside its keyword mask, and picks the best
 * scoring one for a given set of keywords. A score is worked out once per set and then served from
 * a hash table. Adding a variant does not reset that table, so variants are to be added before the
 * first lookup. The channel mask and the shadow flag are gathered over the kept variants.
 */
#include "Runtime/Shaders/Prismel/PrismelProgram.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <bit>

namespace Prismel
{
    namespace
    {
        constexpr uint64_t kAllKeywords = ~uint64_t(0);
        constexpr int kMissingKeywordPenalty = 16;
    }

    size_t Program::KeywordSetHash::operator()(uint64_t keywords) const
    {
        const uint64_t mixed = keywords * 4097 + 0x7ED55D16;
        return size_t(((mixed ^ (mixed >> 19) ^ 0xC761C23C) * 33) + 0x165667B1);
    }

    Program::Program(int expectedCount, int stage) : m_Stage(stage)
    {
        // dense_hash_map needs its empty key before any find or insert, and an entry with that key
        // can never be stored.
        m_VariantCache.set_empty_key(kAllKeywords);
        m_SubPrograms.reserve(size_t(expectedCount));
        m_KeywordMasks.reserve(size_t(expectedCount));
    }

    Program::~Program()
    {
        const bool devicePresent = IsGfxDevicePresent();
        for (SubProgram* subProgram : m_SubPrograms)
        {
            if (devicePresent)
                GetGfxDevice().DestroySubProgram(subProgram);
            else
                delete subProgram;
        }
    }

    void Program::AddSubProgram(SubProgram* subProgram, ShaderKeywordSet keywords)
    {
        if (subProgram == nullptr)
            return;
        m_ReceivedVariants = true;
        const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
        // Without a device, or with the null renderer, even a variant without a GPU program is
        // kept.
        const bool judged = IsGfxDevicePresent() && GetGfxDevice().GetRenderer() != kGfxRendererNull;
        if ((gpuProgram != nullptr && gpuProgram->IsSupported()) || !judged)
        {
            m_SubPrograms.push_back(subProgram);
            m_KeywordMasks.push_back(keywords.GetMask());
            return;
        }
        // One rejected variant is enough: IsSupported stays false however many others were kept.
        m_UnsupportedVariant = true;
        delete subProgram;
    }

    SubProgram* Program::FindSubProgram(ShaderKeywordSet keywords)
    {
        if (m_GpuProgramId == -1 && m_SubPrograms.empty())
            return nullptr;
        const uint64_t enabled = keywords.GetMask();
        if (enabled == kAllKeywords)
        {
            if (m_AllKeywordsCached)
                return m_AllKeywordsVariant;
        }
        else if (auto cached = m_VariantCache.find(enabled); cached != m_VariantCache.end())
            return cached->second;

        SubProgram* best = nullptr;
        int bestScore = 0;
        for (size_t index = 0; index < m_SubPrograms.size(); ++index)
        {
            const uint64_t needed = m_KeywordMasks[index];
            // With keywords 0111 on, a variant needing 0011 scores 2, one needing none scores 0,
            // and one needing 1111 scores 3 - 16 = -13.
            const int score = std::popcount(enabled & needed) - kMissingKeywordPenalty * std::popcount(needed & ~enabled);
            // The null test lets the first variant in even with a negative score, which would lose
            // against the initial 0.
            if (best == nullptr || score > bestScore)
            {
                best = m_SubPrograms[index];
                bestScore = score;
            }
        }
        if (enabled == kAllKeywords)
        {
            m_AllKeywordsVariant = best;
            m_AllKeywordsCached = true;
        }
        else
            m_VariantCache.insert(VariantCache::value_type(enabled, best));
        return best;
    }

    void Program::UpdateHasShadowVariants()
    {
        ShaderKeywordSet shadows;
        shadows.Enable(kKeywordShadowsDepth);
        shadows.Enable(kKeywordShadowsScreen);
        shadows.Enable(kKeywordShadowsCube);
        m_HasShadowVariants = false;
        for (uint64_t needed : m_KeywordMasks)
            if ((needed & shadows.GetMask()) != 0)
                m_HasShadowVariants = true;
    }

    uint32_t Program::GetUsedChannelsMask()
    {
        // Refreshes the shadow flag as a side effect, so HasShadowVariants is current once the
        // mask has been asked for.
        UpdateHasShadowVariants();
        uint32_t mask = 0;
        for (const SubProgram* subProgram : m_SubPrograms)
            mask |= subProgram->GetChannels().GetSourceMask();
        return mask;
    }
}
