/*
 * Builds shader text into a parsed form and manages the life of that form. Parse creates it,
 * looking up other shaders through DependencyLookup, and CacheShadowPasses must follow, because it
 * picks the active subshader and keeps pointers into the form. A shader whose build fails points
 * at one shared error form, which it does not own; ownership is decided purely by comparing
 * pointers with that global. A form can also be dropped and marked for parsing, and EnsureParsed
 * then builds it on demand. When the device is recreated, the forms are dropped together, the
 * shaders parsed again and the materials refreshed.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelShaderBuilder.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"

#include <memory>
#include <string>
#include <string_view>

namespace
{
    // Not an owning pointer; the destructor clears it when the shader it refers to goes away.
    Shader* gErrorShader = nullptr;
    // The error shader's built form, which every shader that failed shares; freed only at shutdown.
    Prismel::ParsedShader* gSharedErrorForm = nullptr;
    // Kept as an ID rather than a pointer, so that a destroyed clear shader is noticed and loaded
    // again.
    int gClearShaderID = 0;
    // Instance IDs of shaders to switch to the error form; a shader may stand in it more than once.
    std::vector<int, StlLabelAllocator<int, kMemShader>> gPendingShaders;

    void FreePendingShaders()
    {
        // Swapping with an empty temporary gives the storage back, which clear() would not
        // promise.
        decltype(gPendingShaders)().swap(gPendingShaders);
    }
    // The constructor of the one static instance does the registration, so it happens during
    // static initialization without any explicit call.
    struct RegisterPendingShadersShutdown
    {
        RegisterPendingShadersShutdown() { RegisterStartupAndShutdownCallbacks(this, nullptr, &FreePendingShaders, 0); }
    } gRegisterPendingShadersShutdown;

    Object* ProduceShader(MemoryLabel label, ObjectCreationMode mode)
    {
        void* storage = NewWithLabel(sizeof(Shader), label, true, alignof(Shader), "", __LINE__);
        return storage != nullptr ? new (storage) Shader(label, mode) : nullptr;
    }

    Shader* LoadBuiltinShader(const char* name)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Object* object = resources != nullptr ? resources->GetResource(Shader::kClassID, name) : nullptr;
        return static_cast<Shader*>(object);
    }

    // Returns a snapshot of plain pointers, meant to be walked at once: they do not keep the
    // shaders alive. The downcast relies on the search being made by this class ID.
    std::vector<Shader*> LoadedShaders()
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(Shader::kClassID, &objects, false);
        std::vector<Shader*> shaders;
        for (Object* object : objects)
            shaders.push_back(static_cast<Shader*>(object));
        return shaders;
    }

    std::vector<Material*> LoadedMaterials()
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(Material::kClassID, &objects, false);
        std::vector<Material*> materials;
        for (Object* object : objects)
            materials.push_back(static_cast<Material*>(object));
        return materials;
    }
}

// What a build of this shader's text finds by name: the shader's dependency lookup, where a shader that
// is being built (this one, or one further up a fallback or UsePass chain) counts as not found. A shader
// that is not baked records its dependencies afresh in each build: exactly the shaders found, each once.
class Shader::DependencyLookup : public Prismel::ShaderLookup
{
public:
    explicit DependencyLookup(Shader& shader) : m_Shader(shader) {}
    void BeginBuild() override
    {
        // A baked shader must keep its list, since that list is the only place its lookups search.
        if (!m_Shader.m_ShaderIsBaked)
            m_Shader.m_Dependencies.clear();
    }
    Prismel::ParsedShader* FindShader(const std::string& name) override
    {
        Shader* found = FindDependencyShader(name, m_Shader.m_Dependencies, m_Shader.m_ShaderIsBaked);
        // Refusing a shader under construction ends cycles. If A falls back to B and B to A,
        // building A starts building B, whose lookup of A gets null here, so B is completed
        // without A.
        if (found == nullptr || found->m_BeingBuilt)
            return nullptr;
        return found->m_ParsedForm;
    }

private:
    Shader& m_Shader;
};

// A new shader starts on the shared error form, so it has something to draw with before its text
// is parsed. That form may still be null after the initialization here, as is the case while the
// error shader itself is being created.
Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label)
{
    if (gSharedErrorForm == nullptr)
        Prismel::InitializeGlobalState();
    m_ParsedForm = gSharedErrorForm;
    if (mode != kCreateObjectFromNonMainThread)
        CacheShadowPasses();
}

Shader::~Shader()
{
    DeleteOwnParsedForm();
    if (gErrorShader == this)
        gErrorShader = nullptr;
}

void Shader::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Shader::RegisterClass, nullptr, nullptr, nullptr);
}

void Shader::RegisterClass()
{
    RegisterClassAfterBase<Shader, TextAsset>(&ProduceShader, false);
}

IMPLEMENT_OBJECT_TRANSFER(Shader)

template<class TransferFunction>
void Shader::TransferFields(TransferFunction& transfer)
{
    TextAsset::TransferFields(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    // A local copy lets the written data say baked while the object in memory keeps its own flag.
    // A shader read back from that data therefore finds others only among its stored dependencies.
    bool baked = m_ShaderIsBaked;
    if constexpr (TransferFunction::IsWriting())
        baked = true;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        m_ShaderIsBaked = baked;
}

bool Shader::OwnsParsedForm() const
{
    return m_ParsedForm != nullptr && m_ParsedForm != gSharedErrorForm;
}

// Frees the form only if it is this shader's own, but clears the pointers in either case, because
// the shadow passes may point into the form. The shader has no form afterwards until the caller
// assigns one.
void Shader::DeleteOwnParsedForm()
{
    if (OwnsParsedForm())
        delete m_ParsedForm;
    m_ParsedForm = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

// Only a form of the shader's own gives up its device resources; the shared one is still in use by
// other shaders.
bool Shader::ReleaseBeforeDestroy()
{
    if (OwnsParsedForm())
        m_ParsedForm->ReleaseDeviceResources();
    return true;
}

void Shader::PostLoad(int awakeMode)
{
    TextAsset::PostLoad(awakeMode);
    Parse(GetScriptText().data(), GetScriptText().size());
    CacheShadowPasses();
}

// Postpones the build: a shader still on the shared form lets go of it and is marked, so that
// EnsureParsed builds it at first use. A shader with a form of its own is left alone.
// ShaderSystem::Cleanup also uses this to detach shaders.
void Shader::PostLoadThreaded()
{
    if (m_ParsedForm != gSharedErrorForm)
        return;
    m_ParsedForm = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    m_NeedsParsing = true;
}

// Rebuilds at once from the new text. The result is false when the build failed and the shader
// fell back to the shared error form.
bool Shader::ReplaceScript(const std::string& text)
{
    SetScriptText(text);
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(GetScriptText().data(), GetScriptText().size());
    CacheShadowPasses();
    return IsSupported();
}

namespace
{
// The name in the text's `Shader "name"` header, read without parsing; empty when there is none.
std::string ShaderNameInText(const char* text, size_t length)
{
    // A null text is treated as an empty one. For the text Shader "Diffuse" the quotes stand at 7
    // and 15, so 7 characters are taken from position 8.
    const std::string_view source(text != nullptr ? text : "", text != nullptr ? length : 0);
    const size_t keyword = source.find("Shader");
    if (keyword == std::string_view::npos)
        return std::string();
    const size_t open = source.find('"', keyword);
    // A missing opening quote is passed on as npos, so the single test below covers both quotes.
    const size_t close = open == std::string_view::npos ? open : source.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::string();
    return std::string(source.substr(open + 1, close - open - 1));
}
} // namespace

// Replaces the current form with one built from the text. Callers run CacheShadowPasses
// afterwards, since both shadow pass pointers are null when this returns. Other shaders may be
// parsed during the build, so a caller that is itself within a build must save the current shader
// name, as EnsureParsed does.
void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the build, not after it: a dependency that looks this shader up meanwhile
    // calls EnsureParsed on it, which would otherwise start the same build again without end.
    m_NeedsParsing = false;
    DeleteOwnParsedForm();

    // Building passes makes device state objects: without a device (a tool, a test loading assets) the
    // shader is refused now and built on its first use once a device is there.
    if (!IsGfxDevicePresent())
    {
        // Nothing has been parsed yet, so on a first attempt the name for the message has to be
        // read from the header.
        std::string name = m_DeclaredName.empty() ? ShaderNameInText(text, length) : m_DeclaredName;
        ReportError(FormatToString("Shader '%s' cannot be built: no graphics device is installed", name.c_str()).c_str(),
                    __LINE__, GetInstanceID());
        m_ParsedForm = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCollectorPass = nullptr;
        // Marked again, so each later EnsureParsed makes a new attempt, and reports the error anew
        // while there is still no device.
        m_NeedsParsing = true;
        return;
    }

    const int renderer = IsGfxDevicePresent() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull);
    std::unique_ptr<Prismel::ParserShader> tree;
    ShaderErrors errors;
    DependencyLookup lookup(*this);
    // Covers exactly the time in which m_ParsedForm is null and the new form is incomplete;
    // DependencyLookup reads it on behalf of other shaders.
    m_BeingBuilt = true;
    Prismel::ParsedShader* built = Prismel::ParseAndCreateShader(text, length, renderer, lookup, tree, errors);
    m_BeingBuilt = false;
    tree.reset();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // The parser leaves the name it read in the global. This is correct only because nested builds
    // of dependencies put the global back when they finish.
    m_DeclaredName = Prismel::gCurrentShaderName;

    // Without fixed-function hardware the first subshader can be left with nothing but shadow
    // passes and would draw nothing visible. The first pass of the error shader is then put in
    // front. The block is skipped while no error form exists, as when the error shader itself is
    // built.
    if (!gGraphicsCaps.hasFixedFunction && built != nullptr && gSharedErrorForm != nullptr &&
        !gSharedErrorForm->GetSubShaders().empty())
    {
        Prismel::SubShader& first = *built->GetSubShaders()[0];
        Prismel::SubShader& errorSubShader = gSharedErrorForm->GetActiveSubShader();
        if (first.HasOnlyShadowPassesLeft() && errorSubShader.GetPassCount() > 0)
        {
            Prismel::PrintShaderSupportWarning(
                FormatToString("Unsupported: '%s' - Inserting default pass.\n", m_DeclaredName.c_str()));
            first.InsertPassAtFront(errorSubShader.GetPass(0));
        }
    }
    if (built == nullptr)
    {
        Prismel::PrintShaderSupportWarning(
            FormatToString("Unsupported: '%s' - Setting to default shader.\n", m_DeclaredName.c_str()));
        m_ParsedForm = gSharedErrorForm;
    }
    else
        m_ParsedForm = built;
}

// Must run after every change of form, because the cached passes belong to the form they were
// found in. The active subshader is selected before the search. With no form or no subshaders both
// pointers become null.
void Shader::CacheShadowPasses()
{
    if (m_ParsedForm == nullptr || m_ParsedForm->GetSubShaders().empty())
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCollectorPass = nullptr;
        return;
    }
    m_ParsedForm->SelectActiveSubShader();
    m_ShadowCasterPass = m_ParsedForm->FindFirstPassWithLightMode(Prismel::kLightModeShadowCaster);
    m_ShadowCollectorPass = m_ParsedForm->FindFirstPassWithLightMode(Prismel::kLightModeShadowCollector);
}

void Shader::EnsureParsed()
{
    if (!m_NeedsParsing)
        return;
    // This can run in the middle of another shader's build, which still needs its own name in the
    // global afterwards.
    const std::string current = Prismel::gCurrentShaderName;
    Parse(GetScriptText().data(), GetScriptText().size());
    CacheShadowPasses();
    Prismel::gCurrentShaderName = current;
}

// Tests only whether the shader is on the shared error form. One whose form was dropped and awaits
// parsing is not on it, so call EnsureParsed first when the answer must reflect the text.
bool Shader::IsSupported() const
{
    return m_ParsedForm != gSharedErrorForm;
}

Prismel::Pass* Shader::GetShadowCasterPass(int subShader) const
{
    if (m_ParsedForm == nullptr || subShader < 0 || size_t(subShader) >= m_ParsedForm->GetSubShaders().size())
        return nullptr;
    const Prismel::SubShader& record = *m_ParsedForm->GetSubShaders()[size_t(subShader)];
    if (!record.CastsShadows())
        return nullptr;
    const int index = record.GetShadowCasterPassIndex();
    // A negative index means the subshader has no caster pass of its own; the pass cached for the
    // whole shader stands in.
    return index >= 0 ? record.GetPass(size_t(index)) : m_ShadowCasterPass;
}

// Works like the caster lookup, but without asking whether the subshader casts shadows.
Prismel::Pass* Shader::GetShadowCollectorPass(int subShader) const
{
    if (m_ParsedForm == nullptr || subShader < 0 || size_t(subShader) >= m_ParsedForm->GetSubShaders().size())
        return nullptr;
    const Prismel::SubShader& record = *m_ParsedForm->GetSubShaders()[size_t(subShader)];
    const int index = record.GetShadowCollectorPassIndex();
    return index >= 0 ? record.GetPass(size_t(index)) : m_ShadowCollectorPass;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->GetActiveSubShaderIndex() : 0;
}

Prismel::PropertySheet* Shader::CreatePropertySheet() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->CreatePropertySheet() : nullptr;
}

// Both indices are checked here, so an index out of range or a missing form gives null and applies
// nothing.
const ChannelAssignments* Shader::ApplyPass(int subShader, int pass, int32_t stateKey,
                                            const Prismel::PropertySheet* sheet)
{
    if (m_ParsedForm == nullptr || subShader < 0 || size_t(subShader) >= m_ParsedForm->GetSubShaders().size())
        return nullptr;
    const Prismel::SubShader& record = *m_ParsedForm->GetSubShaders()[size_t(subShader)];
    if (pass < 0 || size_t(pass) >= record.GetPassCount())
        return nullptr;
    return record.GetPass(size_t(pass))->Apply(stateKey, sheet, this);
}

// Returns the first subshader, in order, whose tag has exactly this value. A subshader without the
// tag is no match, and -1 also stands for a shader without a form.
int Shader::FindSubShaderWithTagValue(int32_t tag, int32_t value) const
{
    if (m_ParsedForm == nullptr)
        return -1;
    const std::vector<Prismel::SubShader*>& subShaders = m_ParsedForm->GetSubShaders();
    for (size_t i = 0; i < subShaders.size(); ++i)
    {
        const auto found = subShaders[i]->GetTags().find(tag);
        if (found != subShaders[i]->GetTags().end() && found->second == value)
            return int(i);
    }
    return -1;
}

// The first entry with this dependency name decides: if its shader name is empty the result is
// null and later entries are not tried. On a shader that is not baked, a successful call also
// records the find in m_Dependencies.
Shader* Shader::GetDependency(const std::string& name)
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    for (const auto& [dependency, shaderName] : m_ParsedForm->GetDependencies())
        if (dependency == name)
            return shaderName.empty() ? nullptr : FindDependencyShader(shaderName, m_Dependencies, m_ShaderIsBaked);
    return nullptr;
}

// Loads the error shader on first need. A failed load is not remembered, so the next call tries
// again.
Shader* Shader::GetDefault()
{
    if (gErrorShader == nullptr)
        if (Shader* loaded = LoadBuiltinShader("Internal-ErrorShader.shader"))
            SetErrorShader(loaded);
    return gErrorShader;
}

void Shader::InitDefaultShader()
{
    // A device that was made again (after a reset) has lost every program: all shaders are built again.
    gRecreateAllShaders.Install(&Shader::RecreateAllShaders);
    GetDefault();
}

Shader* Shader::GetClearShader()
{
    if (Shader* cached = PPtr<Shader>::Resolve(gClearShaderID))
        return cached;
    Shader* loaded = LoadBuiltinShader("Internal-Clear.shader");
    gClearShaderID = loaded != nullptr ? loaded->GetInstanceID() : 0;
    return loaded;
}

void Shader::SetErrorShader(Shader* shader)
{
    gErrorShader = shader;
    if (shader == nullptr)
        return;
    // The first error shader hands its form over to be shared. From then on OwnsParsedForm is
    // false for it, so destroying that shader leaves the form alive for the others.
    if (gSharedErrorForm == nullptr)
        gSharedErrorForm = shader->m_ParsedForm;
    else if (shader->m_ParsedForm != gSharedErrorForm)
    {
        // A reloaded error shader joins the form that the failed shaders already share.
        shader->DeleteOwnParsedForm();
        shader->m_ParsedForm = gSharedErrorForm;
    }
    shader->CacheShadowPasses();
}

Prismel::ParsedShader* Shader::GetSharedErrorForm()
{
    return gSharedErrorForm;
}

// The ID is recorded before the ownership test, so shaders on the shared error form are listed too
// and get another build. The ones that lose their form are marked, so that a dependency lookup can
// build them before their own turn comes. Cached pass data of the materials is released because
// the forms are gone.
void Shader::DeleteAllParsed(std::vector<int>& ids)
{
    for (Shader* shader : LoadedShaders())
    {
        ids.push_back(shader->GetInstanceID());
        if (!shader->OwnsParsedForm())
            continue;
        shader->DeleteOwnParsedForm();
        shader->m_NeedsParsing = true;
    }
    InvalidateAllMaterialPassCaches();
}

void Shader::ReparseAllAndRefreshMaterials(const std::vector<int>& ids)
{
    for (int id : ids)
    {
        Shader* shader = PPtr<Shader>::Resolve(id);
        // Shaders destroyed in the meantime resolve to null. The error shader is left out because
        // parsing it would give it a form of its own, apart from the one the failed shaders share.
        if (shader == nullptr || shader == gErrorShader)
            continue;
        // Parse is called directly because shaders that stood on the shared error form were not
        // marked by DeleteAllParsed, and EnsureParsed would pass over them.
        shader->Parse(shader->GetScriptText().data(), shader->GetScriptText().size());
        shader->CacheShadowPasses();
    }
    // Done once every listed shader has been handled, so the hashes are computed against the new
    // forms.
    for (Material* material : LoadedMaterials())
        material->UpdateHashes();
}

void Shader::RecreateAllShaders()
{
    std::vector<int> ids;
    DeleteAllParsed(ids);
    ReparseAllAndRefreshMaterials(ids);
}

// Only records the ID; the switch happens in ReleasePendingShaders. A shader destroyed before then
// simply no longer resolves.
void Shader::AddPendingShader(const Shader* shader)
{
    if (shader != nullptr)
        gPendingShaders.push_back(shader->GetInstanceID());
}

size_t Shader::GetPendingShaderCount()
{
    return gPendingShaders.size();
}

void Shader::ReleasePendingShaders()
{
    if (gPendingShaders.empty())
        return;
    for (int id : gPendingShaders)
    {
        Shader* shader = PPtr<Shader>::Resolve(id);
        // Also takes care of duplicates: at its second entry a shader is already on the shared
        // form and is skipped.
        if (shader == nullptr || shader->m_ParsedForm == gSharedErrorForm)
            continue;
        shader->DeleteOwnParsedForm();
        shader->m_ParsedForm = gSharedErrorForm;
    }
    decltype(gPendingShaders)().swap(gPendingShaders);
    // Materials may still hold pass data from the forms just deleted.
    InvalidateAllMaterialPassCaches();
}

void InvalidateAllMaterialPassCaches()
{
    for (Material* material : LoadedMaterials())
        material->ReleaseCachedPassData();
}

// Order matters here. Shaders are detached while the global still identifies the shared form; once
// it is null, OwnsParsedForm would take a leftover pointer for the shader's own and delete it a
// second time.
void ShaderSystem::Cleanup()
{
    // Shaders still on the shared form must not free it later, nor keep pointing at it.
    for (Shader* shader : LoadedShaders())
        if (shader->GetParsedForm() == gSharedErrorForm)
            shader->PostLoadThreaded();
    delete gSharedErrorForm;
    gSharedErrorForm = nullptr;
    decltype(gPendingShaders)().swap(gPendingShaders);
    // The hook is removed only if it is still the one installed by InitDefaultShader, so another
    // callback set since then stays in place.
    if (gRecreateAllShaders.Get() == &Shader::RecreateAllShaders)
        gRecreateAllShaders.Install(nullptr);
    Prismel::CleanupGlobalState();
}
