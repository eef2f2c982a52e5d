#pragma once

// A material: a shader, the values its user chose for the shader's properties and a list of shader
// keywords. The saved properties hold what is stored (colours as given, in gamma space); the run-time
// property sheet, built from the shader and the saved properties, holds what is drawn. Main thread only.

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersClassList.h"
#include "Runtime/Shaders/VornaPropertySheet.h"

#include <cstdint>
#include <string>
#include <vector>

class ChannelAssignments;
class Shader;
class Texture;
class ThreadSharedObject;
namespace Prismel
{
    class Pass;
    class PropertySheet;
}

class Material : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Material)

    // Display lists recorded for one pass, each held by one reference.
    struct CachedPassRecord
    {
        std::vector<ThreadSharedObject*> entries;
        ThreadSharedObject* lists[2] = {nullptr, nullptr};
    };

    explicit Material(MemoryLabel label);
    ~Material() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    // "m_Name", "m_Shader", "m_ShaderKeywords", "m_CustomRenderQueue", "m_SavedProperties" (version 3).
    // Writing first adds the shader's missing properties when there is no sheet yet.
    DECLARE_OBJECT_TRANSFER()

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    size_t GetRuntimeMemorySize() const override;

    // The shader, or the error shader when the reference does not resolve.
    Shader* GetShader() const;
    int GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    // Null only forgets the reference; the sheet and saved properties stay.
    void SetShader(Shader* shader);

    // Makes the sheet anew from the shader's defaults and the saved properties; none when the shader has
    // no built form.
    void BuildProperties();
    void InvalidateProperties();
    void BuildShaderKeywordSet();
    void SetShaderKeywords(const std::vector<std::string>& keywords);
    // Appends a keyword not in the list yet.
    void EnableKeyword(const std::string& keyword);
    const std::vector<std::string>& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetShaderKeywordSet() const { return m_ShaderKeywordSet; }

    // The custom queue when 0 or more, else the shader's.
    int GetActualRenderQueue() const;
    // The same for a caller that holds GetShader()'s result already.
    int GetActualRenderQueue(const Shader* shader) const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }

    void UpdateHashes();
    void UpdateHashesForProperty(FastPropertyName id);
    int32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    int32_t GetShadowCollectorHash() const { return m_ShadowCollectorHash; }
    int32_t GetStateHash() const { return m_StateHash; }

    void ReleaseCachedPassData();
    std::vector<CachedPassRecord>& GetCachedPassData() { return m_CachedPassData; }
    bool ArePropertiesChanged() const { return m_PropertiesChanged; }
    void SetPropertiesChanged() { m_PropertiesChanged = true; }

    Prismel::PropertySheet* GetPropertySheet() const { return m_Sheet; }
    VornaPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const VornaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    int GetOwnerRendererID() const { return m_OwnerRendererID; }

    // Creation; each material is owned by the object model.
    static Material* CreateObjectFromCode();
    // Named after the shader, which must not be null.
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    // The source's name, shader and saved properties; no keywords, no custom queue.
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    void CopyPropertiesFromMaterial(Material& source);
    // A hidden material with the shader "Diffuse" (else the error shader), made again when destroyed.
    static Material* GetDefaultMaterial();
    // A hidden material without a shader, kept for the life of the process.
    static Material* GetEmptyDefault();
    // The renderer's own copy of material (the default material for null), made on first use.
    static Material* GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet);
    static Material* AfterCreateHook(Material* material) { return material; }

    // Property values. A setter changes the saved value only when the record has the name, so values of
    // properties the shader does not declare are not stored.
    void SetFloat(FastPropertyName id, float value);
    void SetColor(FastPropertyName id, const Vector4f& color);
    void SetColorComponent(FastPropertyName id, int index, float value);
    // 16 floats, column-major; not saved.
    void SetMatrix(FastPropertyName id, const float values[16]);
    void SetTexture(FastPropertyName id, Texture* texture);
    void SetTextureOffset(FastPropertyName id, float x, float y);
    void SetTextureScale(FastPropertyName id, float x, float y);
    // 0 tiling x, 1 tiling y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(FastPropertyName id, int index, float value);
    float GetFloat(FastPropertyName id);
    // In gamma space.
    Vector4f GetColor(FastPropertyName id);
    // The saved texture, not the sheet's.
    Texture* GetTexture(FastPropertyName id) const;
    bool HasProperty(FastPropertyName id);

    // Pass activation with the material's keywords added to the global set for the call. Null, with
    // nothing applied, when there is no pass or no sheet.
    const ChannelAssignments* SetPass(int pass, int subShader);
    const ChannelAssignments* SetPassWithShader(int pass, Shader* shader, int subShader);
    const ChannelAssignments* SetShadowCasterPass(int subShader);
    const ChannelAssignments* SetShadowCasterPassWithShader(Shader* shader, int subShader);
    const ChannelAssignments* SetShadowCollectorPass(int subShader);
    const ChannelAssignments* SetShadowCollectorPassWithShader(Shader* shader, int subShader);
    int GetPassCount() const;
    // The value of a tag of the shader (active subshader, or the first that has it), else defaultValue.
    std::string GetTag(const std::string& tag, bool searchAll, const std::string& defaultValue) const;

    // Also run for every material still there when the engine shuts down.
    void ReleaseSheet();

private:
    // The shader reference resolved, without the error shader in its place.
    Shader* GetResolvedShader() const;
    void EnsureSheet();
    // The saved texture environment of id, or null.
    VornaTexEnv* FindSavedTexEnv(FastPropertyName id);
    const ChannelAssignments* ApplyWithKeywords(Prismel::Pass* pass, Shader* shader);

    PPtr<Shader> m_Shader;
    Prismel::PropertySheet* m_Sheet = nullptr;
    bool m_PropertiesChanged = false;
    std::vector<CachedPassRecord> m_CachedPassData;
    int m_CustomRenderQueue = -1;
    int m_OwnerRendererID = 0;
    VornaPropertySheet m_SavedProperties;
    std::vector<std::string> m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    int32_t m_ShadowCollectorHash = 0;
    int32_t m_ShadowCasterHash = 0;
    int32_t m_StateHash = 0;
};
