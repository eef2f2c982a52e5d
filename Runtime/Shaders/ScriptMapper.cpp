/*
 * Turns shader names into shader objects. The mapper stores the name each shader was entered under
 * and searches a name-ordered index derived from it; a name that finds nothing is translated once
 * through the table of superseded names and searched again. FindDependencyShader serves shaders
 * that name other shaders: it searches either the given dependency list or the mapper, has the
 * find parsed if that is still due, and extends the list when the shader is not baked. The name of
 * the shader being parsed is global state, so it is saved and restored around that search.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>

namespace
{
    struct SupersededName
    {
        const char* oldName;
        const char* currentName;
    };

    // Old names of built-in shaders and what they are called now; the leading blanks are part of the names.
    const SupersededName kSupersededShaderNames[] = {
        {" VertexLit", "VertexLit"},
        {" Diffuse", "Diffuse"},
        {" Glossy", "Specular"},
        {" Bumped", "Bumped Diffuse"},
        {" BumpedSpecular", "Bumped Specular"},
        {"ParallaxBump/Diffuse", "Parallax Diffuse"},
        {"ParallaxBump/Specular", "Parallax Specular"},
        {"Alpha/VertexLit", "Transparent/VertexLit"},
        {"Alpha/Diffuse", "Transparent/Diffuse"},
        {"Alpha/Glossy", "Transparent/Specular"},
        {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Reflective/Specular"},
        {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
        {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
        {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    };
    // Pins the number of rows: adding or removing one fails to compile until the count here is
    // changed with it.
    static_assert(sizeof(kSupersededShaderNames) / sizeof(kSupersededShaderNames[0]) == 37);

    // Hide flags that together keep a shader out of the choice while an unhidden one resolves.
    constexpr int kHiddenFlags = 1 | 4 | 8;
}

void NameToObjectMap::RebuildIndex()
{
    // Without this, every rebuild would add a second entry for each shader, since a multimap
    // accepts equal keys.
    m_NameToObject.clear();
    // Entries of one name follow in instance-ID order, the order of the stored map.
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

void ScriptMapper::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ScriptMapper::RegisterClass, nullptr, nullptr, nullptr);
}

void ScriptMapper::RegisterClass()
{
    RegisterClassAfterBase<ScriptMapper, GlobalGameManager>(&ProduceObjectOfClass<ScriptMapper>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ScriptMapper)

template<class TransferFunction>
void ScriptMapper::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Shaders, "m_Shaders");
}

// Walks the equal names in rising instance-ID order. The first shader that resolves is taken
// whatever its flags, and any later one that is not fully hidden replaces it. With IDs 10 and 20
// visible and 30 hidden the result goes 10, 20 and stays 20; with 10 and 20 both hidden it stays
// 10.
Shader* ScriptMapper::FindByName(const std::string& name) const
{
    Shader* candidate = nullptr;
    const auto range = m_Shaders.m_NameToObject.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        Shader* shader = entry->second;
        if (shader == nullptr)
            continue;
        // All three bits must be set to count as hidden: the mask is 13, so flags of 5 still leave
        // a shader eligible.
        if (candidate == nullptr || (shader->GetHideFlags() & kHiddenFlags) != kHiddenFlags)
            candidate = shader;
    }
    return candidate;
}

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    // The exact name goes first, so a shader that really is entered under an old name wins over
    // the renamed built-in.
    if (Shader* shader = FindByName(name))
        return shader;
    // Calls FindByName rather than itself, which limits the translation to one step.
    if (const char* current = FindSupersededShaderName(name))
        return FindByName(current);
    return nullptr;
}

// The whole index is rebuilt instead of adding one entry, because an entry added at the end of its
// equal names would break the instance-ID order that FindByName relies on when the new shader has
// a lower ID. The cost grows with the number of stored shaders.
void ScriptMapper::AddShader(Shader* shader, const std::string& name)
{
    m_Shaders.m_ObjectToName.emplace(PPtr<Shader>(shader), name);
    m_Shaders.RebuildIndex();
}

ScriptMapper* GetScriptMapper()
{
    return GetManagerOfClass<ScriptMapper>(kScriptMapper);
}

// Compares whole strings exactly, leading blank included: " Glossy" gives "Specular", while
// "Glossy" gives null. The pointer returned refers to a string literal, so it stays valid and must
// not be freed.
const char* FindSupersededShaderName(const std::string& oldName)
{
    for (const SupersededName& entry : kSupersededShaderNames)
        if (oldName == entry.oldName)
            return entry.currentName;
    return nullptr;
}

Shader* FindDependencyShader(const std::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked)
{
    // Finding may parse another shader, which names itself the current shader.
    const std::string current = Prismel::gCurrentShaderName;
    Shader* result = nullptr;
    if (baked)
    {
        const char* currentName = FindSupersededShaderName(name);
        // A copy: parsing a dependency never changes this list, but the walk must not depend on it.
        const std::vector<PPtr<Shader>> candidates = dependencies;
        // The first match in list order wins, whether by the given or the current name; unlike
        // FindShader, an exact match further down gets no preference.
        for (const PPtr<Shader>& reference : candidates)
        {
            Shader* shader = reference;
            if (shader == nullptr)
                continue;
            // The declared name is set by parsing, so it can be compared only after this call.
            shader->EnsureParsed();
            const std::string& declared = shader->GetDeclaredName();
            if (declared == name || (currentName != nullptr && declared == currentName))
            {
                result = shader;
                break;
            }
        }
    }
    else if (const ScriptMapper* mapper = GetScriptMapper())
        result = mapper->FindShader(name);
    // Restored before the early return below, so a failed search leaves the global name as it was
    // too.
    Prismel::gCurrentShaderName = current;
    if (result == nullptr)
        return nullptr;
    result->EnsureParsed();
    // Compared by instance ID, so asking for the same shader twice, or under its old and its
    // current name, leaves one entry.
    if (!baked && std::none_of(dependencies.begin(), dependencies.end(), [result](const PPtr<Shader>& reference) {
            return reference.GetInstanceID() == result->GetInstanceID();
        }))
        dependencies.push_back(PPtr<Shader>(result));
    return result;
}
