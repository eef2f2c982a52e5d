#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class TerrainData;

// The materials one terrain renderer draws its splats with: one per pass of four splats (first pass, then
// add passes) and one for the base map. Shaders come from the terrain's material template when it names
// them, else by name. Main thread only.
class SplatMaterials
{
public:
    static constexpr int kMaxPasses = 32;
    static constexpr int kSplatsPerPass = 4;

    explicit SplatMaterials(int32_t terrainDataInstanceID);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // Finds the three shaders again when the template changed (which discards every material).
    void LoadSplatShaders(Material* materialTemplate);
    Material* GetSplatBaseMaterial(Material* materialTemplate);
    // The pass materials with the splat textures, alpha textures and base map set; passCount gets how many
    // are in use. A pass shader without the tag "SplatCount" = "4" stops after its first pass. Splats past
    // the 32nd pass are not drawn (reported once).
    Material** GetMaterials(Material* materialTemplate, int& passCount);
    // Sets slot's splat texture (tiled over the terrain) and, when asked, its normal map; a splat index past
    // the last splat clears them. Properties the material lacks are left alone.
    void SetSplatTextures(Material& material, int slot, int splatIndex, bool setNormals);
    void Cleanup();

    Shader* GetBaseMapShader() const { return m_BaseMapShader; }
    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }

private:
    TerrainData* ResolveTerrainData() const;

    int32_t m_TerrainData;
    // Held by reference: an object destroyed elsewhere reads as absent and is made again.
    PPtr<Shader> m_BaseMapShader;
    PPtr<Shader> m_FirstPassShader;
    PPtr<Shader> m_AddPassShader;
    PPtr<Material> m_Materials[kMaxPasses];
    PPtr<Material> m_BaseMapMaterial;
    // This call's pass materials, as GetMaterials answers them.
    Material* m_Resolved[kMaxPasses] = {};
    PPtr<Material> m_Template;
    bool m_ReportedTooManySplats = false;
    bool m_ReportedMissingShaders = false;

    FastPropertyName m_MainTex;
    FastPropertyName m_Control;
    FastPropertyName m_Splat[kSplatsPerPass];
    FastPropertyName m_Normal[kSplatsPerPass];
};
