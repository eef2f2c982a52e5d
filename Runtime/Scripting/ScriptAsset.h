#pragma once

// The serialized asset that names a managed script class (assembly, namespace, class name) and carries
// the execution order of its behaviours. Once loaded it finds its class in the loaded assemblies and
// holds the class's shared method cache; script components refer to it by instance ID.

#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/TextAsset.h"

#include <cstdint>
#include <string>

class ScriptMethodCache;

class ScriptAsset : public TextAsset
{
public:
    VORNA_ENGINE_CLASS(ScriptAsset)

    explicit ScriptAsset(MemoryLabel label) : TextAsset(label) {}
    // Releases the method cache.
    ~ScriptAsset() override;
    int GetClassID() const override { return kClassID; }
    bool IsAssetLike() const override { return true; }

    static void AddToClassRegistry();
    static void RegisterClass();

    // Version 4: "m_Name", the execution order, the properties hash, the three names and the editor flag;
    // the text of a plain text asset is not part of it.
    DECLARE_OBJECT_TRANSFER()

    // Resolves the class on the main thread unless the loading thread did (mode bit 2).
    void PostLoad(int awakeMode) override;
    // On the loading thread: resolves the class and builds its cache there.
    void PostLoadThreaded() override;

    const std::string& GetScriptClassName() const override { return m_ClassName; }
    // "Namespace.Class", or the class name alone without a namespace.
    std::string GetScriptFullClassName() const;
    const std::string& GetNamespace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    uint32_t GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // The cache's class and kind; null and -1 without a cache.
    ScriptingClassPtr GetClass() const;
    int GetScriptType() const;
    ScriptMethodCache* GetMethodCache() const { return m_Cache; }

    // Finds the class by the three names (null when absent) and rebuilds the cache from it.
    void FindClassAndRebuild();
    // Replaces the cache by the class's shared one; a missing class gives a cache of the missing kind.
    void RebuildFromClass(ScriptingClassPtr klass);
    // Sets the text and the names, and registers the script with the scripting manager.
    void Init(const std::string& text, const std::string& className, const std::string& nameSpace,
              const std::string& assemblyName, bool isEditorScript);
    // Init from a class: its name, namespace and assembly name with ".dll".
    void InitFromClass(ScriptingClassPtr klass);

private:
    int32_t m_ExecutionOrder = 0;
    uint32_t m_PropertiesHash = 0;
    ScriptMethodCache* m_Cache = nullptr;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

// A new script asset with a run-time instance ID for a class that no saved script names (a component
// added from a managed type), registered with the scripting manager, its class resolved and its cache
// built.
ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass);
