/*
 * Builds and caches the materials that draw a terrain's splats: one per pass of four splats, plus
 * a single base map material showing the baked basemap. Both material getters first settle the
 * shaders for the given template, then create what is missing and refresh textures from the
 * terrain data, which is looked up by instance ID at each use. A change of template destroys every
 * cached material, because each was made from the earlier template's shaders. The materials belong
 * to this object, so callers must not destroy them.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>

namespace
{
Shader* FindShaderByName(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

// Copies the template's properties and keywords into a material the terrain owns.
void ApplyTemplate(Material& material, Material& materialTemplate)
{
    material.CopyPropertiesFromMaterial(materialTemplate);
    material.SetShaderKeywords(materialTemplate.GetShaderKeywords());
}
}

SplatMaterials::SplatMaterials(int32_t terrainDataInstanceID) : m_TerrainData(terrainDataInstanceID)
{
    m_MainTex.Init("_MainTex");
    m_Control.Init("_Control");
    static const char* const kSplatNames[kSplatsPerPass] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
    static const char* const kNormalNames[kSplatsPerPass] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
    for (int i = 0; i < kSplatsPerPass; ++i)
    {
        m_Splat[i].Init(kSplatNames[i]);
        m_Normal[i].Init(kNormalNames[i]);
    }
}

SplatMaterials::~SplatMaterials()
{
    Cleanup();
}

TerrainData* SplatMaterials::ResolveTerrainData() const
{
    return PPtr<TerrainData>::Resolve(m_TerrainData);
}

void SplatMaterials::Cleanup()
{
    // Emptying the base map shader also makes the next LoadSplatShaders look all three up again,
    // since its early return needs that reference set.
    m_BaseMapShader = PPtr<Shader>();
    m_FirstPassShader = PPtr<Shader>();
    m_AddPassShader = PPtr<Shader>();
    for (int i = 0; i < kMaxPasses; ++i)
    {
        if (Material* material = m_Materials[i])
            DestroySingleObject(material);
        m_Materials[i] = PPtr<Material>();
        // The raw pointers handed out by GetMaterials must go together with the materials they
        // point to.
        m_Resolved[i] = nullptr;
    }
    if (Material* material = m_BaseMapMaterial)
        DestroySingleObject(material);
    m_BaseMapMaterial = PPtr<Material>();
    m_Template = PPtr<Material>();
}

void SplatMaterials::LoadSplatShaders(Material* materialTemplate)
{
    const PPtr<Material> templateRef(materialTemplate);
    // Once a base map shader is held, calls with the same template end here; until then the
    // lookups run again on each call.
    if (!m_BaseMapShader.IsNull() && templateRef == m_Template)
        return;
    if (templateRef != m_Template)
    {
        Cleanup();
        // Must follow Cleanup, which resets the stored template.
        m_Template = templateRef;
    }

    Shader* firstPass = nullptr;
    Shader* addPass = nullptr;
    Shader* baseMap = nullptr;
    if (materialTemplate != nullptr)
    {
        if (Shader* shader = materialTemplate->GetShader())
        {
            // The template's own shader draws the first pass and names the other two as
            // dependencies. Each one left null falls back separately to a built-in name below.
            firstPass = shader;
            addPass = shader->GetDependency("AddPassShader");
            baseMap = shader->GetDependency("BaseMapShader");
        }
    }
    if (baseMap == nullptr)
        baseMap = FindShaderByName("Diffuse");
    if (firstPass == nullptr)
        firstPass = FindShaderByName("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
    if (addPass == nullptr)
        addPass = FindShaderByName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass");
    if (firstPass == nullptr || addPass == nullptr)
    {
        Shader* diffuse = FindShaderByName("Diffuse");
        if (firstPass == nullptr)
            firstPass = diffuse;
        if (addPass == nullptr)
            addPass = diffuse;
        // Reported once in this object's lifetime: Cleanup leaves the flag set, so switching
        // templates does not repeat the error.
        if (!m_ReportedMissingShaders)
        {
            m_ReportedMissingShaders = true;
            ReportError("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                        "shader in Graphics settings.", __LINE__);
        }
    }
    m_BaseMapShader = baseMap;
    m_FirstPassShader = firstPass;
    m_AddPassShader = addPass;
}

Material* SplatMaterials::GetSplatBaseMaterial(Material* materialTemplate)
{
    LoadSplatShaders(materialTemplate);
    TerrainData* data = ResolveTerrainData();
    Texture2D* basemap = data != nullptr ? data->GetSplatDatabase().GetBasemap() : nullptr;

    Material* material = m_BaseMapMaterial;
    // Without a template, an existing material keeps the texture it was created with. Rebuilding
    // it when that texture is null lets a material made before the basemap existed pick it up
    // later.
    if (material == nullptr || material->GetTexture(m_MainTex) == nullptr)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
        m_BaseMapMaterial = PPtr<Material>();
        Shader* shader = m_BaseMapShader;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
        material->SetTexture(m_MainTex, basemap);
        m_BaseMapMaterial = material;
    }
    if (materialTemplate != nullptr)
    {
        ApplyTemplate(*material, *materialTemplate);
        // Set again after the template copy, which would otherwise decide the main texture.
        material->SetTexture(m_MainTex, basemap);
    }
    return material;
}

Material** SplatMaterials::GetMaterials(Material* materialTemplate, int& passCount)
{
    passCount = 0;
    TerrainData* data = ResolveTerrainData();
    LoadSplatShaders(materialTemplate);
    // The pass count is still 0 here, so callers must go by it and not by the array, which is
    // never null.
    if (data == nullptr)
        return m_Resolved;
    SplatDatabase& splats = data->GetSplatDatabase();
    const int splatCount = int(std::min<size_t>(splats.m_Splats.size(), INT32_MAX));
    // A terrain without splats still gets its first pass, with the control map and splat slot 0
    // cleared.
    int count = std::max(splatCount, 1);
    if (count > kMaxPasses * kSplatsPerPass)
    {
        if (!m_ReportedTooManySplats)
        {
            m_ReportedTooManySplats = true;
            ReportError(FormatToString("Terrain has %d splats; only the first %d are drawn.", splatCount,
                                       kMaxPasses * kSplatsPerPass).c_str(), __LINE__, m_TerrainData);
        }
        count = kMaxPasses * kSplatsPerPass;
    }

    Material* material = nullptr;
    int pass = -1;
    for (int i = 0; i < count; ++i)
    {
        // Splat 6 gives pass 1, slot 2. Material set-up runs only when the pass number changes, so
        // five splats set up two materials.
        const int d = i / kSplatsPerPass;
        const int slot = i - d * kSplatsPerPass;
        if (d != pass)
        {
            pass = d;
            material = m_Materials[d];
            if (material == nullptr)
            {
                Shader* shader = d == 0 ? m_FirstPassShader : m_AddPassShader;
                if (shader == nullptr)
                {
                    // Steps back so that only passes with a material are counted: with six splats
                    // and no add pass shader, the result is 1; with no first pass shader it is 0.
                    pass = d - 1;
                    break;
                }
                material = Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
                // Each later pass is queued one step further back, so that it draws over the
                // passes before it; pass 0 keeps its shader's queue.
                material->SetCustomRenderQueue(material->GetActualRenderQueue() + d);
                m_Materials[d] = material;
            }
            m_Resolved[d] = material;
            if (materialTemplate != nullptr)
                ApplyTemplate(*material, *materialTemplate);
            if (material->HasProperty(m_MainTex))
                material->SetTexture(m_MainTex, splats.GetBasemap());
            // A shader not tagged for four splats gets no control or splat textures and ends the
            // loop. Its pass still counts, so a plain fallback shader draws the terrain once, with
            // the basemap if it has a main texture.
            if (material->GetTag("SplatCount", false, "") != "4")
                break;
        }
        Texture2D* control = nullptr;
        // Alpha texture d holds the weights of splats 4d to 4d + 3, the same four that this pass
        // draws. A pass beyond the alpha textures gets a null control map.
        if (splatCount > 0 && size_t(d) < splats.m_AlphaTextures.size())
            control = PPtr<Texture2D>::Resolve(splats.m_AlphaTextures[size_t(d)].GetInstanceID());
        material->SetTexture(m_Control, control);
        SetSplatTextures(*material, slot, i, true);
    }
    passCount = pass + 1;
    return m_Resolved;
}

void SplatMaterials::SetSplatTextures(Material& material, int slot, int splatIndex, bool setNormals)
{
    if (slot < 0 || slot >= kSplatsPerPass)
        return;
    const FastPropertyName splat = m_Splat[slot];
    const FastPropertyName normal = m_Normal[slot];
    const bool hasSplat = material.HasProperty(splat);
    const bool hasNormal = setNormals && material.HasProperty(normal);
    TerrainData* data = ResolveTerrainData();
    // A missing terrain or an index past the splats clears the slot, so no texture from an earlier
    // call remains in it.
    if (data == nullptr || splatIndex < 0 || size_t(splatIndex) >= data->GetSplatDatabase().m_Splats.size())
    {
        if (hasSplat)
            material.SetTexture(splat, nullptr);
        if (hasNormal)
            material.SetTexture(normal, nullptr);
        return;
    }
    const SplatPrototype& prototype = data->GetSplatDatabase().m_Splats[size_t(splatIndex)];
    const Vector3f size = data->GetHeightmap().GetSize();
    if (hasSplat)
    {
        material.SetTexture(splat, prototype.texture);
        // The scale is the number of repeats across the terrain: a size of 1000 with tiles of 10
        // gives 100. The tile's y runs along the terrain's z. The offset is in tiles, so 5 units
        // become 0.5.
        material.SetTextureScale(splat, size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
        material.SetTextureOffset(splat, prototype.tileOffset.x / prototype.tileSize.x,
                                  prototype.tileOffset.y / prototype.tileSize.y);
    }
    if (hasNormal)
        material.SetTexture(normal, prototype.normalMap);
}
