#pragma once

#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/ShaderMemory.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Prismel
{
    class Pass;
    class PropertySheet;

    // Render paths a subshader serves, as bits of its render-path flags.
    enum RenderPath
    {
        kRenderPathVertex = 0,
        kRenderPathVertexLightmaps = 1,
        kRenderPathForward = 2,
        kRenderPathDeferred = 3,
        kRenderPathCount = 4,
    };

    // The shader's queue when the text names none.
    constexpr int kGeometryQueue = 2000;

    // One runtime subshader: its passes (each held by one reference), tags and what its passes serve.
    class SubShader : public AllocatedAsShader
    {
    public:
        explicit SubShader(size_t expectedPasses);
        ~SubShader();
        SubShader(const SubShader&) = delete;
        SubShader& operator=(const SubShader&) = delete;

        // A copy for a fallback: the same passes (each with a new reference), tags, channels, LOD and
        // shadow facts; everything the evaluation finds starts afresh.
        SubShader* CreateCopy() const;

        // Takes over the caller's reference; counted for rendering.
        void AddPass(Pass* pass);
        // Takes a reference.
        void InsertPassAtFront(Pass* pass);
        // Appends each pass of that name (byte for byte), each with a new reference.
        void CollectPassesByName(const std::string& name, std::vector<Pass*>& out) const;
        void ComputeRequiredChannels(const PropertySheet* sheet);
        void ReleasePassDeviceResources();

        // Drops or stops counting the passes the device cannot draw; false when the subshader cannot run.
        bool RemoveUnsupportedPasses(const PropertySheet* sheet);
        // Render paths, forward-add and shadow facts, shadow passes and the queue the tags ask for.
        void EvaluatePasses();
        // The first counted pass whose LIGHTMODE tag names that light mode, or -1.
        int FindPassByLightMode(int lightMode) const;

        size_t GetPassCount() const { return m_Passes.size(); }
        Pass* GetPass(size_t index) const { return m_Passes[index]; }
        int GetRenderingPassCount() const { return m_RenderingPassCount; }
        void AddRenderingPasses(int count) { m_RenderingPassCount += count; }
        TagMap& GetTags() { return m_Tags; }
        const TagMap& GetTags() const { return m_Tags; }
        uint32_t GetRequiredChannels() const { return m_RequiredChannels; }
        int GetLOD() const { return m_LOD; }
        void SetLOD(int lod) { m_LOD = lod; }
        uint32_t GetRenderPathFlags() const { return m_RenderPathFlags; }
        bool HasForwardAddPass() const { return m_HasForwardAddPass; }
        bool ForwardAddHasShadows() const { return m_ForwardAddShadows; }
        bool HasOnlyShadowPassesLeft() const { return m_OnlyShadowPassesLeft; }
        bool CastsShadows() const { return m_CastsShadows; }
        int GetShadowCasterPassIndex() const { return m_ShadowCasterPass; }
        int GetShadowCollectorPassIndex() const { return m_ShadowCollectorPass; }
        // -1 when the shader's queue applies.
        int GetQueue() const { return m_Queue; }

    private:
        void RemovePassAt(size_t index);

        std::vector<Pass*> m_Passes;
        int m_RenderingPassCount = 0;
        TagMap m_Tags;
        uint32_t m_RequiredChannels = 0;
        int m_LOD = 0;
        uint32_t m_RenderPathFlags = 0;
        bool m_HasForwardAddPass = false;
        bool m_ForwardAddShadows = false;
        bool m_OnlyShadowPassesLeft = false;
        bool m_CastsShadows = true;
        int m_ShadowCasterPass = -1;
        int m_ShadowCollectorPass = -1;
        int m_Queue = -1;
    };

    // The runtime form of a shader: its subshaders (its own, then its fallback's), which of them is
    // active and serves each render path, its queue and its default property values.
    class ParsedShader : public AllocatedAsShader
    {
    public:
        ParsedShader();
        ~ParsedShader();
        ParsedShader(const ParsedShader&) = delete;
        ParsedShader& operator=(const ParsedShader&) = delete;

        // Evaluates the subshaders and chooses the active one and one per render path; reads the active
        // one's QUEUE and IGNOREPROJECTOR tags.
        void SelectActiveSubShader();
        // The tag's value id in the active subshader, or (activeOnly false) in the first that has it; -1.
        int32_t GetTag(int32_t tag, bool activeOnly) const;
        int GetSubShaderQueue(size_t index) const;
        // The first counted pass of any subshader whose LIGHTMODE tag names that light mode.
        Pass* FindFirstPassWithLightMode(int lightMode) const;
        void ReleaseDeviceResources();
        // A new sheet with the default values, holding one reference for the caller.
        PropertySheet* CreatePropertySheet() const;
        void CreateDeviceStatesForHash(int32_t hash, const PropertySheet* sheet);

        std::vector<SubShader*>& GetSubShaders() { return m_SubShaders; }
        const std::vector<SubShader*>& GetSubShaders() const { return m_SubShaders; }
        int GetSubShaderIndexForRenderPath(int path) const { return m_SubShaderForPath[path]; }
        int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
        SubShader& GetActiveSubShader() const { return *m_SubShaders[size_t(m_ActiveSubShader)]; }
        int GetRenderQueue() const { return m_RenderQueue; }
        int GetMaximumLOD() const { return m_MaximumLOD; }
        void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
        bool IgnoresProjector() const { return m_IgnoreProjector; }
        PropertyIdList& GetStatePropertyIds() { return m_StatePropertyIds; }
        const PropertyIdList& GetStatePropertyIds() const { return m_StatePropertyIds; }
        PropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
        std::string& GetCustomEditorName() { return m_CustomEditorName; }
        std::string& GetFallbackName() { return m_FallbackName; }
        const std::string& GetFallbackName() const { return m_FallbackName; }
        std::vector<std::pair<std::string, std::string>>& GetDependencies() { return m_Dependencies; }

    private:
        std::vector<SubShader*> m_SubShaders;
        int m_SubShaderForPath[kRenderPathCount] = {-1, -1, -1, -1};
        int m_ActiveSubShader = 0;
        int m_RenderQueue = kGeometryQueue;
        int m_MaximumLOD = -1;  // -1: the global maximum applies
        bool m_IgnoreProjector = false;
        PropertyIdList m_StatePropertyIds;
        PropertySheet* m_DefaultProperties;
        std::string m_CustomEditorName;
        std::string m_FallbackName;
        std::vector<std::pair<std::string, std::string>> m_Dependencies;
    };
}

// The queue a QUEUE tag names: a queue name (Background, Geometry, AlphaTest, Transparent, Overlay; any
// letter case) alone or followed by a number added to its base. False, queue unchanged, otherwise.
bool ParseRenderQueue(const std::string& text, int& queue);
