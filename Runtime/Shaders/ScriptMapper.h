#pragma once

// The global manager that knows every shader of the build by the name its text declares, and the lookups
// that find shaders by name: scripts, the default material and the shaders' own fallbacks, UsePass
// sources and dependencies.

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <map>
#include <string>
#include <vector>

class Shader;

// Orders references by instance ID.
struct PPtrInstanceIDLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

// The stored shader-to-name map and, rebuilt from it after every read, the name-to-shader index.
struct NameToObjectMap
{
    std::map<PPtr<Shader>, std::string, PPtrInstanceIDLess> m_ObjectToName;
    // By byte-wise name order; equal names in increasing instance-ID order.
    std::multimap<std::string, PPtr<Shader>> m_NameToObject;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if constexpr (TransferFunction::IsReading())
            RebuildIndex();
    }
    void RebuildIndex();
};

class ScriptMapper : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(ScriptMapper)

    explicit ScriptMapper(MemoryLabel label) : GlobalGameManager(label) {}
    ~ScriptMapper() override {}
    int GetClassID() const override { return kClassID; }
    bool IsAssetLike() const override { return true; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The shader of that name: among several, the one with the highest instance ID that is not hidden
    // (hidden ones only when nothing else resolves); a superseded built-in name is tried once under its
    // current name. Null when none.
    Shader* FindShader(const std::string& name) const;
    Shader* FindByName(const std::string& name) const;
    // Enters a shader under a name (a shader already entered keeps its first name).
    void AddShader(Shader* shader, const std::string& name);

private:
    NameToObjectMap m_Shaders;
};

// The manager of slot 4; null while the global managers are not loaded.
ScriptMapper* GetScriptMapper();

// The current name of a superseded built-in shader name, or null when the name is not an old one.
const char* FindSupersededShaderName(const std::string& oldName);

// The shader a shader's build names (its fallback, a UsePass source, a dependency): for a baked shader
// only among its dependencies, else through the ScriptMapper, recording the find in dependencies. The
// shader found is parsed when its built form was dropped. Null when none.
Shader* FindDependencyShader(const std::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked);
