/*
 * Keeps a material's saved values and its run-time property sheet in step, and activates shader
 * passes with them. A setter writes the saved record when that already has the name, then the
 * sheet, then refreshes the hashes computed from the sheet. The sheet can be dropped at any time
 * and is built again on demand from the shader and the saved record, so code that needs it calls
 * EnsureSheet and still tests for null. m_PropertiesChanged marks recorded display lists as out of
 * date, and SetPass releases them before it applies a pass.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/HeldClassIDs.h"
#include "Runtime/Shaders/MaterialInstancing.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <algorithm>

// Called through a slot, so the copier can be installed from elsewhere; while none is installed,
// GetInstantiatedMaterial returns null for a procedural material. Constant initialisation means
// that no dynamic initialiser can run before the slot is ready.
constinit InstallSlot<ProceduralMaterialCopy> gCopyProceduralMaterial;

namespace
{
    constexpr int kHiddenMaterialFlags = 13;
    // Instance IDs rather than pointers, so that a destroyed material resolves to null and is made
    // again instead of leaving a dangling pointer. 0 until the first request.
    int gDefaultMaterialID = 0;
    int gEmptyDefaultMaterialID = 0;

    // Adds a material's keywords to the global set for one pass and puts the set back afterwards.
    class ScopedMaterialKeywords
    {
    public:
        // Must outlive the pass activation it is meant for. With global keywords {A} and material
        // keywords {B}, the pass is chosen under {A, B}, and {A} is back once the scope ends.
        explicit ScopedMaterialKeywords(ShaderKeywordSet keywords) : m_Saved(g_ShaderKeywords)
        {
            g_ShaderKeywords |= keywords;
        }
        // Puts back the whole saved set, so changes made to the global keywords inside the scope
        // are lost as well.
        ~ScopedMaterialKeywords() { g_ShaderKeywords = m_Saved; }
        ScopedMaterialKeywords(const ScopedMaterialKeywords&) = delete;
        ScopedMaterialKeywords& operator=(const ScopedMaterialKeywords&) = delete;

    private:
        ShaderKeywordSet m_Saved;
    };

    // Takes the pointer by reference in order to null the caller's own slot; a second call on the
    // same slot then does nothing.
    void ReleaseReference(ThreadSharedObject*& object)
    {
        if (object != nullptr)
            object->Release();
        object = nullptr;
    }

    // Alpha is passed through unchanged, since it is coverage and not a gamma-encoded colour: an
    // alpha of 0.5 stays 0.5.
    Vector4f ToLinear(const Vector4f& color)
    {
        return Vector4f(GammaToLinearSpace(color.x), GammaToLinearSpace(color.y), GammaToLinearSpace(color.z),
                        color.w);
    }
}

Material::Material(MemoryLabel label) : NamedObject(label) {}

// The sheet and the recorded display lists are reference counted, so the material gives back its
// own references here instead of deleting them.
Material::~Material()
{
    ReleaseSheet();
    ReleaseCachedPassData();
}

void Material::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr);
}

void Material::RegisterClass()
{
    RegisterClassAfterBase<Material, NamedObject>(&ProduceObjectOfClass<Material>, false);
}

IMPLEMENT_OBJECT_TRANSFER(Material)

template<class TransferFunction>
void Material::TransferFields(TransferFunction& transfer)
{
    // Compiled only into writing transfers, so reading never adds defaults. A sheet made by
    // BuildProperties has had the same merge done on the way, which is why only a material without
    // one needs it here.
    if constexpr (TransferFunction::IsWriting())
    {
        // A written material lists every property of its shader.
        if (m_Sheet == nullptr)
            if (Shader* shader = GetResolvedShader(); shader != nullptr && shader->GetParsedForm() != nullptr)
                m_SavedProperties.AddDefaultsFromShader(shader->GetParsedForm()->GetDefaultProperties());
    }
    // The sheet, the keyword set and the hashes are not stored. They derive from the fields below,
    // and PostLoad computes them again after reading.
    transfer.SetVersion(3);
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

void Material::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    // Has to come before BuildProperties, which ends by hashing the shadow passes' values with
    // this keyword set.
    BuildShaderKeywordSet();
    ReleaseSheet();
    // Makes the next SetPass release display lists recorded with the values from before the load.
    m_PropertiesChanged = true;
    BuildProperties();
}

void Material::ResetToDefaults()
{
    // -1 stands for no custom queue, so the shader's queue applies. The shader reference and the
    // keyword names are left as they are.
    m_CustomRenderQueue = -1;
    ReleaseSheet();
    m_PropertiesChanged = true;
    m_SavedProperties.Clear();
    // With neither an own nor a default shader there is nothing to build a sheet from; the
    // material stays without one until a later EnsureSheet succeeds.
    if (GetResolvedShader() == nullptr && Shader::GetDefault() == nullptr)
        return;
    BuildShaderKeywordSet();
    BuildProperties();
}

size_t Material::GetRuntimeMemorySize() const
{
    return NamedObject::GetRuntimeMemorySize() + (m_Sheet != nullptr ? m_Sheet->GetMemorySize() : 0);
}

Shader* Material::GetResolvedShader() const
{
    return m_Shader;
}

Shader* Material::GetShader() const
{
    if (Shader* shader = GetResolvedShader())
        return shader;
    return Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    // Saved values of the previous shader are not cleared, so they are still there if that shader
    // is set again.
    m_Shader = PPtr<Shader>(shader);
    if (shader == nullptr)
        return;
    BuildProperties();
    // The recorded lists belong to the old shader's passes. Releasing them also clears
    // m_PropertiesChanged, so the next SetPass does not repeat the work.
    ReleaseCachedPassData();
}

void Material::ReleaseSheet()
{
    if (m_Sheet == nullptr)
        return;
    m_Sheet->Release();
    m_Sheet = nullptr;
}

void Material::BuildProperties()
{
    // The old sheet goes first, even if no new one can be made. Pointers to the sheet obtained
    // earlier must not be used after this call unless their holder has its own reference.
    ReleaseSheet();
    // Falls back to the default shader, so a material whose reference does not resolve can still
    // get a sheet and be drawn.
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    m_Sheet = shader->CreatePropertySheet();
    m_Sheet->SetOwner(this);
    // Defaults are merged into the saved record before it is applied, so that the sheet also
    // receives properties this material had not stored yet.
    m_SavedProperties.AddDefaultsFromShader(shader->GetParsedForm()->GetDefaultProperties());
    m_SavedProperties.ApplyTo(*m_Sheet);
    UpdateHashes();
}

// May leave m_Sheet null, when there is no shader or it has no parsed form; callers have to test
// it afterwards.
void Material::EnsureSheet()
{
    if (m_Sheet == nullptr)
        BuildProperties();
}

// Only drops the sheet. The rebuild waits for the next EnsureSheet, so several invalidations in a
// row cost one build.
void Material::InvalidateProperties()
{
    ReleaseSheet();
    m_PropertiesChanged = true;
}

void Material::BuildShaderKeywordSet()
{
    m_ShaderKeywordSet = ShaderKeywordSet::FromNames(m_ShaderKeywords);
}

void Material::SetShaderKeywords(const std::vector<std::string>& keywords)
{
    m_ShaderKeywords = keywords;
    BuildShaderKeywordSet();
    // The shadow hashes take the keyword set as input, so a keyword change alters them even when
    // no property value has changed.
    UpdateHashes();
}

void Material::EnableKeyword(const std::string& keyword)
{
    // Keeps the list free of repeated names and skips the hash update when nothing changes.
    if (std::find(m_ShaderKeywords.begin(), m_ShaderKeywords.end(), keyword) != m_ShaderKeywords.end())
        return;
    m_ShaderKeywords.push_back(keyword);
    BuildShaderKeywordSet();
    UpdateHashes();
}

int Material::GetActualRenderQueue() const
{
    // With a custom queue the shader is not needed, so the reference is not resolved. A custom
    // queue of 3000 returns 3000 whatever the shader says; -1 asks the shader.
    return GetActualRenderQueue(m_CustomRenderQueue >= 0 ? nullptr : GetShader());
}

int Material::GetActualRenderQueue(const Shader* shader) const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return Prismel::kGeometryQueue;
    return shader->GetParsedForm()->GetRenderQueue();
}

void Material::UpdateHashes()
{
    // Zeroed first, so that a missing shader, sheet or shadow pass leaves 0 instead of an old
    // hash. The resolved reference is used here, not the fallback: a material drawn with the
    // default shader in place of its own has all three hashes at 0.
    m_ShadowCollectorHash = m_ShadowCasterHash = m_StateHash = 0;
    Shader* shader = GetResolvedShader();
    if (shader == nullptr || m_Sheet == nullptr || shader->GetParsedForm() == nullptr)
        return;
    if (const Prismel::Pass* caster = shader->GetShadowCasterPass())
        m_ShadowCasterHash = int32_t(Prismel::PassValuesHash(*caster, m_ShaderKeywordSet, m_Sheet));
    if (const Prismel::Pass* collector = shader->GetShadowCollectorPass())
        m_ShadowCollectorHash = int32_t(Prismel::PassValuesHash(*collector, m_ShaderKeywordSet, m_Sheet));
    Prismel::ParsedShader& form = *shader->GetParsedForm();
    m_StateHash = int32_t(Prismel::StatePropertiesHash(form.GetStatePropertyIds(), m_Sheet));
    // The hash made here is the one SetPass later hands to ApplyPass, so the device states are
    // created under it as soon as it changes.
    form.CreateDeviceStatesForHash(m_StateHash, m_Sheet);
}

// The cheaper form of UpdateHashes for one changed value: a hash is computed again only if its
// pass or state reads the property. A property read by the caster pass alone updates
// m_ShadowCasterHash and then returns at the state test. The sheet must already hold the new
// value.
void Material::UpdateHashesForProperty(FastPropertyName id)
{
    Shader* shader = GetResolvedShader();
    if (shader == nullptr || m_Sheet == nullptr || shader->GetParsedForm() == nullptr)
        return;
    if (const Prismel::Pass* caster = shader->GetShadowCasterPass())
        if (caster->GetUsedProperties().names.count(id) != 0)
            m_ShadowCasterHash = int32_t(Prismel::PassValuesHash(*caster, m_ShaderKeywordSet, m_Sheet));
    if (const Prismel::Pass* collector = shader->GetShadowCollectorPass())
        if (collector->GetUsedProperties().names.count(id) != 0)
            m_ShadowCollectorHash = int32_t(Prismel::PassValuesHash(*collector, m_ShaderKeywordSet, m_Sheet));
    Prismel::ParsedShader& form = *shader->GetParsedForm();
    const Prismel::PropertyIdList& stateIds = form.GetStatePropertyIds();
    if (std::find(stateIds.begin(), stateIds.end(), id.GetId()) == stateIds.end())
        return;
    m_StateHash = int32_t(Prismel::StatePropertiesHash(stateIds, m_Sheet));
    form.CreateDeviceStatesForHash(m_StateHash, m_Sheet);
}

void Material::ReleaseCachedPassData()
{
    // The records and their slots stay in place with null pointers, so code that walks them must
    // expect nulls.
    for (CachedPassRecord& record : m_CachedPassData)
    {
        for (ThreadSharedObject*& entry : record.entries)
            ReleaseReference(entry);
        ReleaseReference(record.lists[0]);
        ReleaseReference(record.lists[1]);
    }
    // No list recorded with old values is left, so the mark can be cleared.
    m_PropertiesChanged = false;
}

Material* Material::CreateObjectFromCode()
{
    Object* object = ProduceObject(kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Material* material = static_cast<Material*>(object);
    // The material has no shader yet, so the sheet built here comes from the default shader if
    // there is one. CreateMaterial and CreateMaterialCopy build again once they have set theirs.
    material->ResetToDefaults();
    material->PostLoad(4);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateObjectFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader->GetName());
    // Set directly instead of through SetShader, as a new material has no recorded lists to
    // release; BuildProperties then replaces the sheet made during creation.
    material->m_Shader = PPtr<Shader>(shader);
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = CreateObjectFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    // Copies the reference and not the resolved pointer, so a shader that does not resolve at
    // present is still remembered by the copy.
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    return material;
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    if (&source == this)
        return;
    m_SavedProperties = source.m_SavedProperties;
    ReleaseSheet();
    // The source may not have built its sheet yet; doing so changes it, which is why it is not
    // const.
    source.EnsureSheet();
    if (source.m_Sheet != nullptr)
    {
        // Copying the sheet instead of building one from the saved record keeps values that exist
        // only in the sheet, such as those from SetMatrix.
        m_Sheet = new Prismel::PropertySheet(*source.m_Sheet);
        m_Sheet->SetOwner(this);
    }
    m_PropertiesChanged = true;
    // This material keeps its own shader and keywords, so the hashes are computed for its own
    // passes over the copied values.
    UpdateHashes();
}

Material* Material::GetDefaultMaterial()
{
    // Resolves to null once the material has been destroyed, and the code below then makes
    // another.
    if (Material* material = PPtr<Material>::Resolve(gDefaultMaterialID))
        return material;
    Shader* shader = nullptr;
    if (const ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader("Diffuse");
    if (shader == nullptr)
        shader = Shader::GetDefault();
    if (shader == nullptr)
        return nullptr;
    Material* material = CreateMaterial(shader, kHiddenMaterialFlags);
    gDefaultMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* Material::GetEmptyDefault()
{
    if (Material* material = PPtr<Material>::Resolve(gEmptyDefaultMaterialID))
        return material;
    Material* material = CreateObjectFromCode();
    if (material == nullptr)
        return nullptr;
    // No shader is assigned, so GetShader returns the default one for this material.
    material->SetHideFlags(kHiddenMaterialFlags);
    gEmptyDefaultMaterialID = material->GetInstanceID();
    return material;
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    const int rendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
    // Already this renderer's own copy, so repeated calls return the same object. A null renderer
    // counts as ID 0, which is also the owner of a material never instantiated, so such a material
    // is returned as it is.
    if (material->m_OwnerRendererID == rendererID)
        return material;
    if (!quiet && !IsPlayMode())
        ReportError("Instantiating material due to calling renderer.material during edit mode. This will leak "
                    "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                    __LINE__, rendererID);
    Material* copy = nullptr;
    // A procedural material needs an object of its own class, which the installed function makes;
    // a plain Material would not do.
    if (material->GetClassID() == kHeldClassIDProceduralMaterial)
    {
        if (ProceduralMaterialCopy* copyProcedural = gCopyProceduralMaterial.Get())
            copy = copyProcedural(*material);
    }
    else
        copy = CreateObjectFromCode();
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRendererID = rendererID;
    if (material->m_Sheet != nullptr)
    {
        // Creation may already have built a sheet, whose reference has to be given back before the
        // pointer is overwritten.
        copy->ReleaseSheet();
        copy->m_Sheet = new Prismel::PropertySheet(*material->m_Sheet);
        copy->m_Sheet->SetOwner(copy);
    }
    copy->m_CustomRenderQueue = material->m_CustomRenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    copy->m_ShaderKeywords = material->m_ShaderKeywords;
    copy->m_ShaderKeywordSet = material->m_ShaderKeywordSet;
    // The hashes are copied instead of computed, since shader, keywords and sheet values come from
    // the same source.
    copy->m_ShadowCasterHash = material->m_ShadowCasterHash;
    copy->m_ShadowCollectorHash = material->m_ShadowCollectorHash;
    copy->m_StateHash = material->m_StateHash;
    return copy;
}

VornaTexEnv* Material::FindSavedTexEnv(FastPropertyName id)
{
    auto found = m_SavedProperties.GetTexEnvs().find(id);
    return found != m_SavedProperties.GetTexEnvs().end() ? &found->second : nullptr;
}

void Material::SetFloat(FastPropertyName id, float value)
{
    // An unknown name is not added to the saved record, so that value lives in the sheet alone and
    // is gone when the sheet is rebuilt.
    if (auto saved = m_SavedProperties.GetFloats().find(id); saved != m_SavedProperties.GetFloats().end())
        saved->second = value;
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetFloat(id, value);
    // Has to follow the write to the sheet, since the hashes are read from there.
    UpdateHashesForProperty(id);
}

void Material::SetColor(FastPropertyName id, const Vector4f& color)
{
    // The saved colour stays as given, in gamma space. Only the sheet's copy is converted, and
    // only for a property marked as a colour in a linear project, so a plain vector reaches the
    // shader unchanged.
    if (auto saved = m_SavedProperties.GetColors().find(id); saved != m_SavedProperties.GetColors().end())
        saved->second = SavedColor{color.x, color.y, color.z, color.w};
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetVector(id, IsLinearColorSpace() && m_Sheet->IsColorProperty(id) ? ToLinear(color) : color);
    UpdateHashesForProperty(id);
}

void Material::SetColorComponent(FastPropertyName id, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    // Indexes from r, which relies on the four components lying next to each other as floats:
    // index 2 writes b.
    if (auto saved = m_SavedProperties.GetColors().find(id); saved != m_SavedProperties.GetColors().end())
        (&saved->second.r)[index] = value;
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetVectorComponent(id, index,
                                    IsLinearColorSpace() && m_Sheet->IsColorProperty(id) ? GammaToLinearSpace(value)
                                                                                         : value);
    UpdateHashesForProperty(id);
}

void Material::SetMatrix(FastPropertyName id, const float values[16])
{
    // There is no saved counterpart, so a matrix is lost when the sheet is rebuilt, for example
    // after InvalidateProperties, and has to be set again.
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetArray(id, 16, values);
    UpdateHashesForProperty(id);
}

void Material::SetTexture(FastPropertyName id, Texture* texture)
{
    if (VornaTexEnv* saved = FindSavedTexEnv(id))
        saved->m_Texture = PPtr<Texture>(texture);
    const Shader* shader = GetResolvedShader();
    // Without a resolved, parsed shader only the saved reference changes; the sheet picks it up
    // when BuildProperties next runs.
    if (shader != nullptr && shader->GetParsedForm() != nullptr)
    {
        EnsureSheet();
        m_PropertiesChanged = true;
        if (m_Sheet != nullptr)
            m_Sheet->SetTexture(id, texture);
    }
    UpdateHashesForProperty(id);
}

void Material::SetTextureOffset(FastPropertyName id, float x, float y)
{
    if (VornaTexEnv* saved = FindSavedTexEnv(id))
        saved->m_Offset = {x, y};
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureOffset(id, x, y);
    UpdateHashesForProperty(id);
}

void Material::SetTextureScale(FastPropertyName id, float x, float y)
{
    if (VornaTexEnv* saved = FindSavedTexEnv(id))
        saved->m_Scale = {x, y};
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureScale(id, x, y);
    UpdateHashesForProperty(id);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName id, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    if (VornaTexEnv* saved = FindSavedTexEnv(id))
    {
        // Maps the index to its field, tiling before offset: index 2 writes m_Offset.x.
        float* elements[4] = {&saved->m_Scale.x, &saved->m_Scale.y, &saved->m_Offset.x, &saved->m_Offset.y};
        *elements[index] = value;
    }
    EnsureSheet();
    m_PropertiesChanged = true;
    if (m_Sheet != nullptr)
        m_Sheet->SetTextureScaleOffsetComponent(id, index, value);
    UpdateHashesForProperty(id);
}

float Material::GetFloat(FastPropertyName id)
{
    EnsureSheet();
    // Read from the sheet, so values that were never saved are found too; 0 when the property is
    // missing.
    return m_Sheet != nullptr && m_Sheet->HasFloat(id) ? *m_Sheet->GetFloatPointer(id) : 0.0f;
}

Vector4f Material::GetColor(FastPropertyName id)
{
    EnsureSheet();
    if (m_Sheet == nullptr || m_Sheet->GetVectors().count(id) == 0)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f value = *m_Sheet->GetVectorPointer(id);
    // Undoes the conversion made by SetColor, so that a caller gets back the gamma-space colour it
    // set, up to rounding.
    if (!IsLinearColorSpace() || !m_Sheet->IsColorProperty(id))
        return value;
    return Vector4f(LinearToGammaSpace(value.x), LinearToGammaSpace(value.y), LinearToGammaSpace(value.z), value.w);
}

Texture* Material::GetTexture(FastPropertyName id) const
{
    // Reads the saved record, so this can stay const and never builds a sheet. A texture set under
    // a name the record lacks gives null here.
    const auto found = m_SavedProperties.GetTexEnvs().find(id);
    return found != m_SavedProperties.GetTexEnvs().end() ? static_cast<Texture*>(found->second.m_Texture) : nullptr;
}

bool Material::HasProperty(FastPropertyName id)
{
    EnsureSheet();
    return m_Sheet != nullptr && m_Sheet->HasProperty(id);
}

const ChannelAssignments* Material::ApplyWithKeywords(Prismel::Pass* pass, Shader* shader)
{
    // Tested before EnsureSheet, so a shader without the wanted shadow pass does not cause a sheet
    // to be built. The caller holds the keyword scope while this runs.
    if (pass == nullptr)
        return nullptr;
    EnsureSheet();
    if (m_Sheet == nullptr)
        return nullptr;
    return pass->Apply(m_StateHash, m_Sheet, shader);
}

const ChannelAssignments* Material::SetPass(int pass, int subShader)
{
    // Lives until the function returns, so ApplyPass below runs with the material's keywords in
    // the global set.
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    Shader* shader = GetShader();
    EnsureSheet();
    // Lists recorded with earlier values would replay those values, so they are dropped before
    // drawing goes on.
    if (m_PropertiesChanged)
        ReleaseCachedPassData();
    EnsureSheet();
    if (shader == nullptr || m_Sheet == nullptr)
        return nullptr;
    return shader->ApplyPass(subShader, pass, m_StateHash, m_Sheet);
}

const ChannelAssignments* Material::SetPassWithShader(int pass, Shader* shader, int subShader)
{
    // The material's own shader takes the SetPass path, which also releases outdated lists. Null
    // matches a reference that does not resolve, and SetPass then draws with the default shader.
    if (shader == GetResolvedShader())
        return SetPass(pass, subShader);
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    EnsureSheet();
    if (shader == nullptr || m_Sheet == nullptr)
        return nullptr;
    // The pass comes from the given shader, while the state hash and the values remain the
    // material's own.
    return shader->ApplyPass(subShader, pass, m_StateHash, m_Sheet);
}

const ChannelAssignments* Material::SetShadowCasterPass(int subShader)
{
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    Shader* shader = GetShader();
    return ApplyWithKeywords(shader != nullptr ? shader->GetShadowCasterPass(subShader) : nullptr, shader);
}

const ChannelAssignments* Material::SetShadowCasterPassWithShader(Shader* shader, int subShader)
{
    // Compared before a keyword scope is opened, as SetShadowCasterPass opens its own.
    if (shader == GetResolvedShader())
        return SetShadowCasterPass(subShader);
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    return ApplyWithKeywords(shader != nullptr ? shader->GetShadowCasterPass(subShader) : nullptr, shader);
}

const ChannelAssignments* Material::SetShadowCollectorPass(int subShader)
{
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    Shader* shader = GetShader();
    return ApplyWithKeywords(shader != nullptr ? shader->GetShadowCollectorPass(subShader) : nullptr, shader);
}

const ChannelAssignments* Material::SetShadowCollectorPassWithShader(Shader* shader, int subShader)
{
    if (shader == GetResolvedShader())
        return SetShadowCollectorPass(subShader);
    ScopedMaterialKeywords keywords(m_ShaderKeywordSet);
    return ApplyWithKeywords(shader != nullptr ? shader->GetShadowCollectorPass(subShader) : nullptr, shader);
}

int Material::GetPassCount() const
{
    const Shader* shader = GetShader();
    // Asking for the active subshader needs at least one to exist, so a shader without any counts
    // as 0 passes.
    if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaders().empty())
        return 0;
    return int(shader->GetParsedForm()->GetActiveSubShader().GetPassCount());
}

std::string Material::GetTag(const std::string& tag, bool searchAll, const std::string& defaultValue) const
{
    // Uses no fallback shader, unlike GetPassCount: a reference that does not resolve gives
    // defaultValue, not a tag of the default shader.
    const Shader* shader = GetResolvedShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaders().empty())
        return defaultValue;
    const int32_t value = shader->GetParsedForm()->GetTag(GetShaderTagID(tag.c_str()), !searchAll);
    // A negative value means the tag was not found; 0 is a valid tag value and is turned back into
    // its name.
    return value >= 0 ? GetShaderTagName(value) : defaultValue;
}
