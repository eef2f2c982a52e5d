#pragma once

// The shader asset: a Prismel text and, at run time, the form built from it. A shader whose text does not
// build draws with the built form of the engine's error shader, shared by every such shader and never
// freed through them.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Prismel
{
    class ParsedShader;
    class Pass;
    class PropertySheet;
}
class ChannelAssignments;

class Shader : public TextAsset
{
public:
    VORNA_ENGINE_CLASS(Shader)

    explicit Shader(MemoryLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~Shader() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    // "m_Name", "m_Script", "m_PathName", then "m_Dependencies" and "m_ShaderIsBaked" (written as true
    // whatever the field holds: a shader the engine writes is stored with the dependencies it recorded).
    DECLARE_OBJECT_TRANSFER()

    bool ReleaseBeforeDestroy() override;
    // Parses the text and caches the shadow passes.
    void PostLoad(int awakeMode) override;
    // On the loading thread: lets go of the shared error form, so the main thread's parse builds anew.
    void PostLoadThreaded() override;
    // The name the text declares, not the object's name.
    const char* GetName() const override { return m_DeclaredName.c_str(); }

    // Replaces the text and builds it; answers IsSupported.
    bool ReplaceScript(const std::string& text) override;
    const std::string& GetDeclaredName() const { return m_DeclaredName; }
    const std::string& GetScriptClassName() const override { return m_DeclaredName; }

    // Builds the text into a new form; on failure the shader takes the shared error form.
    void Parse(const char* text, size_t length);
    // Chooses the active subshader and finds the first shadow-caster and shadow-collector passes.
    void CacheShadowPasses();
    // Parses the text when its built form was dropped.
    void EnsureParsed();
    bool IsSupported() const;

    Prismel::ParsedShader* GetParsedForm() const { return m_ParsedForm; }
    Prismel::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Prismel::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    // The pass of a subshader; null when that subshader casts no shadows.
    Prismel::Pass* GetShadowCasterPass(int subShader) const;
    Prismel::Pass* GetShadowCollectorPass(int subShader) const;
    int GetActiveSubShaderIndex() const;
    // A new sheet with the default values (one reference for the caller), or null without a built form.
    Prismel::PropertySheet* CreatePropertySheet() const;
    const ChannelAssignments* ApplyPass(int subShader, int pass, int32_t stateKey, const Prismel::PropertySheet* sheet);
    int FindSubShaderWithTagValue(int32_t tag, int32_t value) const;
    // The shader a "Dependency" entry of the text names, or null.
    Shader* GetDependency(const std::string& name);

    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool NeedsParsing() const { return m_NeedsParsing; }

    // The error shader, loaded from the built-in resources on first use; null while it is missing.
    static Shader* GetDefault();
    static void InitDefaultShader();
    // The shader the graphics core clears with; null while it is missing.
    static Shader* GetClearShader();
    // Makes shader the error shader and its built form the shared error form (a form kept before is freed).
    static void SetErrorShader(Shader* shader);
    static Prismel::ParsedShader* GetSharedErrorForm();

    // Drops every shader's own built form (after a device reset); ids gets every loaded shader.
    static void DeleteAllParsed(std::vector<int>& ids);
    static void ReparseAllAndRefreshMaterials(const std::vector<int>& ids);
    static void RecreateAllShaders();
    // Queues a shader that drew with the error shader's programs; ReleasePendingShaders switches it to the
    // error form.
    static void AddPendingShader(const Shader* shader);
    static void ReleasePendingShaders();
    static size_t GetPendingShaderCount();

private:
    class DependencyLookup;

    bool OwnsParsedForm() const;
    void DeleteOwnParsedForm();

    Prismel::ParsedShader* m_ParsedForm = nullptr;
    Prismel::Pass* m_ShadowCasterPass = nullptr;
    Prismel::Pass* m_ShadowCollectorPass = nullptr;
    std::string m_DeclaredName;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
    // Set while the text is built: a fallback or UsePass cycle that comes back here finds no form.
    bool m_BeingBuilt = false;
};

// Every loaded material drops its cached pass data.
void InvalidateAllMaterialPassCaches();

namespace ShaderSystem
{
    // Engine shutdown: frees the shared error form, then the Prismel global state.
    void Cleanup();
}
