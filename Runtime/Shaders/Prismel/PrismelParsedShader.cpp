#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    // The render-path bit each light mode's passes serve; -1 for none.
    constexpr int kRenderPathOfLightMode[Prismel::kLightModeCount] = {
        -1, Prismel::kRenderPathVertex, Prismel::kRenderPathVertexLightmaps, Prismel::kRenderPathVertexLightmaps,
        Prismel::kRenderPathForward, -1, Prismel::kRenderPathDeferred, Prismel::kRenderPathDeferred, -1, -1,
    };
    // A subshader of only always-drawn passes serves vertex-lit and forward rendering.
    constexpr uint32_t kAlwaysRenderPaths = (1u << Prismel::kRenderPathVertex) | (1u << Prismel::kRenderPathForward);

    bool IsShadowPass(const Prismel::Pass& pass)
    {
        return pass.HasLightModeTag(Prismel::kLightModeShadowCaster) ||
               pass.HasLightModeTag(Prismel::kLightModeShadowCollector);
    }

    // The value text of the tag, or null.
    const char* TagValue(const Prismel::TagMap& tags, const char* tag)
    {
        auto found = tags.find(GetShaderTagID(tag));
        return found != tags.end() ? GetShaderTagName(found->second) : nullptr;
    }

    bool TagIsTrue(const Prismel::TagMap& tags, const char* tag)
    {
        auto found = tags.find(GetShaderTagID(tag));
        return found != tags.end() && found->second == GetShaderTagID("true");
    }

    void ReportUndefinedQueue(const char* value)
    {
        ReportError((std::string("Undefined Queue: '") + value + "'").c_str(), __LINE__);
    }
}

bool ParseRenderQueue(const std::string& text, int& queue)
{
    static const struct
    {
        const char* name;
        int base;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    for (const auto& candidate : kQueues)
    {
        const size_t length = std::strlen(candidate.name);
        if (upper.compare(0, length, candidate.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = candidate.base;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        if (end != rest)
        {
            queue = candidate.base + int(offset);
            return true;
        }
    }
    return false;
}

namespace Prismel
{
    SubShader::SubShader(size_t expectedPasses)
    {
        m_Passes.reserve(expectedPasses);
    }

    SubShader::~SubShader()
    {
        for (Pass* pass : m_Passes)
            pass->Release();
    }

    SubShader* SubShader::CreateCopy() const
    {
        SubShader* copy = new SubShader(m_Passes.size());
        for (Pass* pass : m_Passes)
        {
            pass->Retain();
            copy->m_Passes.push_back(pass);
        }
        copy->m_RenderingPassCount = int(m_Passes.size());
        copy->m_Tags = m_Tags;
        copy->m_RequiredChannels = m_RequiredChannels;
        copy->m_LOD = m_LOD;
        copy->m_CastsShadows = m_CastsShadows;
        copy->m_ShadowCasterPass = m_ShadowCasterPass;
        copy->m_ShadowCollectorPass = m_ShadowCollectorPass;
        return copy;
    }

    void SubShader::AddPass(Pass* pass)
    {
        m_Passes.push_back(pass);
        ++m_RenderingPassCount;
    }

    void SubShader::InsertPassAtFront(Pass* pass)
    {
        pass->Retain();
        m_Passes.insert(m_Passes.begin(), pass);
        ++m_RenderingPassCount;
    }

    void SubShader::CollectPassesByName(const std::string& name, std::vector<Pass*>& out) const
    {
        for (Pass* pass : m_Passes)
            if (pass->GetName() == name)
            {
                pass->Retain();
                out.push_back(pass);
            }
    }

    void SubShader::ComputeRequiredChannels(const PropertySheet* sheet)
    {
        m_RequiredChannels = 0;
        for (Pass* pass : m_Passes)
            m_RequiredChannels |= pass->GetChannels(sheet);
    }

    void SubShader::ReleasePassDeviceResources()
    {
        for (Pass* pass : m_Passes)
            pass->ReleaseDeviceResources();
    }

    void SubShader::RemovePassAt(size_t index)
    {
        m_Passes[index]->Release();
        m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(index));
        --m_RenderingPassCount;
    }

    bool SubShader::RemoveUnsupportedPasses(const PropertySheet* sheet)
    {
        if (m_Passes.empty())
            return true;
        const char* shaderName = gCurrentShaderName.c_str();
        bool removedWithWarning = false;
        for (size_t index = 0; index < m_Passes.size();)
        {
            Pass& pass = *m_Passes[index];
            if (pass.IsSupported(sheet))
            {
                ++index;
                continue;
            }
            if (IsShadowPass(pass))
            {
                // Kept, so that the pass indices of the shadow passes stay, but not drawn.
                --m_RenderingPassCount;
                ++index;
                continue;
            }
            if (gGraphicsCaps.hasFixedFunction)
            {
                if (pass.HasLightModeTag(kLightModeVertexLMRGBM))
                {
                    RemovePassAt(index);
                    continue;
                }
                return false;
            }
            PrintShaderSupportWarning(
                FormatToString("Unsupported: '%s' - Pass '%s' removed.\n", shaderName, pass.GetName().c_str()));
            RemovePassAt(index);
            removedWithWarning = true;
        }
        if (!removedWithWarning)
            return true;
        if (m_Passes.empty())
        {
            PrintShaderSupportWarning(FormatToString("Unsupported: '%s' - All passes removed\n", shaderName));
            return false;
        }
        if (std::all_of(m_Passes.begin(), m_Passes.end(), [](const Pass* pass) { return IsShadowPass(*pass); }))
        {
            m_OnlyShadowPassesLeft = true;
            return true;
        }
        PrintShaderSupportWarning(FormatToString("Unsupported: '%s' - Has unsupported passes\n", shaderName));
        return false;
    }

    void SubShader::EvaluatePasses()
    {
        m_RenderPathFlags = 0;
        m_ForwardAddShadows = false;
        bool hasAlwaysPass = false;
        const int32_t shadowSupport = GetShaderTagID("SHADOWSUPPORT");
        for (Pass* pass : m_Passes)
        {
            const int lightMode = pass->ProcessLightMode();
            if (kRenderPathOfLightMode[lightMode] != -1)
                m_RenderPathFlags |= 1u << kRenderPathOfLightMode[lightMode];
            else if (lightMode == kLightModeAlways)
                hasAlwaysPass = true;
            else if (lightMode == kLightModeForwardAdd)
            {
                m_HasForwardAddPass = true;
                m_ForwardAddShadows |= pass->GetState().HasShadowVariants() || pass->GetTags().count(shadowSupport) != 0;
            }
        }
        if (m_RenderPathFlags == 0 && hasAlwaysPass)
            m_RenderPathFlags = kAlwaysRenderPaths;
        m_ShadowCasterPass = FindPassByLightMode(kLightModeShadowCaster);
        m_ShadowCollectorPass = FindPassByLightMode(kLightModeShadowCollector);
        if (TagIsTrue(m_Tags, "ForceNoShadowCasting"))
            m_CastsShadows = false;
        m_Queue = -1;
        if (const char* queue = TagValue(m_Tags, "QUEUE"); queue != nullptr && !ParseRenderQueue(queue, m_Queue))
            ReportUndefinedQueue(queue);
    }

    int SubShader::FindPassByLightMode(int lightMode) const
    {
        for (int index = 0; index < m_RenderingPassCount && index < int(m_Passes.size()); ++index)
            if (m_Passes[size_t(index)]->HasLightModeTag(lightMode))
                return index;
        return -1;
    }

    ParsedShader::ParsedShader() : m_DefaultProperties(new PropertySheet()) {}

    ParsedShader::~ParsedShader()
    {
        m_DefaultProperties->Release();
        for (SubShader* subShader : m_SubShaders)
            delete subShader;
    }

    void ParsedShader::SelectActiveSubShader()
    {
        for (SubShader* subShader : m_SubShaders)
            subShader->EvaluatePasses();
        const int maximumLOD = m_MaximumLOD != -1 ? m_MaximumLOD : gGlobalMaximumShaderLOD;
        m_ActiveSubShader = -1;
        for (int path = 0; path < kRenderPathCount; ++path)
        {
            int& chosen = m_SubShaderForPath[path];
            chosen = -1;
            for (size_t index = 0; index < m_SubShaders.size(); ++index)
            {
                const SubShader& subShader = *m_SubShaders[index];
                if (subShader.GetLOD() > maximumLOD)
                    continue;
                if (m_ActiveSubShader == -1)
                    m_ActiveSubShader = int(index);
                if ((subShader.GetRenderPathFlags() & (1u << path)) != 0)
                {
                    chosen = int(index);
                    break;
                }
            }
            // Forward and deferred only take a subshader that no lower path already serves from an earlier one.
            if (path >= kRenderPathForward && chosen != -1)
                for (int lower = 0; lower < path; ++lower)
                    if (m_SubShaderForPath[lower] != -1 && m_SubShaderForPath[lower] < chosen)
                        chosen = -1;
        }
        if (m_ActiveSubShader == -1)
            m_ActiveSubShader = 0;

        m_RenderQueue = kGeometryQueue;
        m_IgnoreProjector = false;
        if (m_SubShaders.empty())
            return;
        const TagMap& tags = GetActiveSubShader().GetTags();
        if (const char* queue = TagValue(tags, "QUEUE"); queue != nullptr && !ParseRenderQueue(queue, m_RenderQueue))
            ReportUndefinedQueue(queue);
        m_IgnoreProjector = TagIsTrue(tags, "IGNOREPROJECTOR");
    }

    int32_t ParsedShader::GetTag(int32_t tag, bool activeOnly) const
    {
        if (activeOnly)
        {
            if (m_SubShaders.empty())
                return -1;
            const TagMap& tags = GetActiveSubShader().GetTags();
            auto found = tags.find(tag);
            return found != tags.end() ? found->second : -1;
        }
        for (const SubShader* subShader : m_SubShaders)
            if (auto found = subShader->GetTags().find(tag); found != subShader->GetTags().end())
                return found->second;
        return -1;
    }

    int ParsedShader::GetSubShaderQueue(size_t index) const
    {
        const int own = m_SubShaders[index]->GetQueue();
        return own != -1 ? own : m_RenderQueue;
    }

    Pass* ParsedShader::FindFirstPassWithLightMode(int lightMode) const
    {
        for (const SubShader* subShader : m_SubShaders)
            if (const int index = subShader->FindPassByLightMode(lightMode); index != -1)
                return subShader->GetPass(size_t(index));
        return nullptr;
    }

    void ParsedShader::ReleaseDeviceResources()
    {
        for (SubShader* subShader : m_SubShaders)
            subShader->ReleasePassDeviceResources();
    }

    PropertySheet* ParsedShader::CreatePropertySheet() const
    {
        return new PropertySheet(*m_DefaultProperties);
    }

    void ParsedShader::CreateDeviceStatesForHash(int32_t hash, const PropertySheet* sheet)
    {
        for (SubShader* subShader : m_SubShaders)
            for (int index = 0; index < subShader->GetRenderingPassCount(); ++index)
                subShader->GetPass(size_t(index))->GetState().CreateDeviceStates(hash, sheet);
    }
}
