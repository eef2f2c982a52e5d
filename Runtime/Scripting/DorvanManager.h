#pragma once

// The scripting manager (global manager 5): the script assemblies of the player and what the engine looks
// up in them once after they are opened. Filled on the main thread while the global managers load and
// read without a lock afterwards from any thread attached to the runtime.

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedFieldServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A reference to one of the player's script assets, kept as its instance ID; serialized as
// "PPtr<ScriptAsset>".
class ScriptAssetReference
{
public:
    ScriptAssetReference() = default;
    explicit ScriptAssetReference(int instanceID) : m_InstanceID(instanceID) {}
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool operator<(const ScriptAssetReference& other) const { return m_InstanceID < other.m_InstanceID; }
    static const char* GetTypeString() { return "PPtr<ScriptAsset>"; }

private:
    int m_InstanceID = 0;
};

template<>
struct SerializeTraits<ScriptAssetReference> : ReferenceSerializeTraits<ScriptAssetReference>
{
};

class ScriptAsset;
class ScriptMethodCache;

class ScriptingManager : public GlobalGameManager
{
public:
    explicit ScriptingManager(MemoryLabel label) : GlobalGameManager(label) {}
    // Drops the map's reference of every shared script cache.
    ~ScriptingManager() override;

    // Maps every registered native class to the managed class of the same name in "VornaEngine" (else
    // "VornaEngine.Audio") that derives from VornaEngine.Object, or to its nearest native base's.
    virtual void RebuildClassIDToScriptingClass();
    // Null for an ID outside the table.
    ScriptingClassPtr GetScriptingClassForClassID(int classID) const;
    // -1 for a class that stands for no native class of its own.
    int GetClassIDForScriptingClass(ScriptingClassPtr klass) const;
    // No constructor runs; null for a null class.
    static ScriptingObjectPtr NewObjectOfClass(ScriptingClassPtr klass);

    // The shared script method caches, one per class key text; the map holds one reference of each. The
    // loading thread and the main thread both acquire and release caches: every change of the map, and
    // every release of a registered cache, happens under one lock. Classes whose key texts hash alike
    // keep caches of their own.
    //
    // The registered cache of the key text with one more reference, or null.
    ScriptMethodCache* FindAndRetainScriptCache(uint32_t key, const std::string& keyText);
    // Registers a cache fresh from the build (its one reference becomes the map's) and answers it with a
    // reference for the caller; when a cache of the same key text is registered already, answers that
    // one with a reference for the caller and leaves the new one to the caller.
    ScriptMethodCache* RegisterScriptCache(ScriptMethodCache* built);
    // Removes one reference; when only the map still holds the cache, the entry goes and the cache is
    // destroyed.
    void ReleaseScriptCache(ScriptMethodCache* cache);
    size_t GetScriptCacheCount() const;

protected:
    std::vector<ScriptingClassPtr> m_ClassIDToScriptingClass;
    std::vector<std::pair<ScriptingClassPtr, int>> m_ScriptingClassToClassID;  // sorted by class

private:
    std::multimap<uint32_t, ScriptMethodCache*>::iterator FindScriptCacheEntry(uint32_t key,
                                                                               const std::string& keyText);

    mutable std::mutex m_ScriptCacheMutex;
    std::multimap<uint32_t, ScriptMethodCache*> m_ScriptCaches;
};

class DorvanManager : public ScriptingManager
{
public:
    VORNA_ENGINE_CLASS(DorvanManager)

    explicit DorvanManager(MemoryLabel label) : ScriptingManager(label) {}
    // Removes the log stack-trace hook and the script-field services.
    ~DorvanManager() override;
    int GetClassID() const override { return kClassID; }
    const char* GetName() const override { return GetClassStringStatic(); }

    static void AddToClassRegistry();
    static void RegisterClass();

    // Version 2: the script assets, then the assembly names.
    DECLARE_OBJECT_TRANSFER()

    // Opens the assemblies, runs the managed unhandled-exception catcher's registration, looks up the
    // common classes, rebuilds the class table and installs the log stack-trace hook and the services
    // that the transfer of script fields calls.
    void PostLoad(int awakeMode) override;

    // File names of the script assemblies; index 0 is the engine's assembly "VornaEngine.dll".
    void SetAssemblyNames(std::vector<std::string> names) { m_AssemblyNames = std::move(names); }
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const std::set<ScriptAssetReference>& GetScripts() const { return m_Scripts; }
    // Adds the script to the set (once).
    void RegisterScriptAsset(const ScriptAsset& script);
    // Walk the set in ascending instance ID, resolving each script (loading it when it is not in memory)
    // and dropping the entries that no longer resolve: the first script of the class name (whole name,
    // byte for byte) or of the class; null when none is, and for a null class.
    ScriptAsset* FindScriptAssetByName(const std::string& className);
    ScriptAsset* FindScriptAssetForClass(ScriptingClassPtr klass);
    // -1 for an image that is not in the list.
    int GetAssemblyIndex(ScriptingImagePtr image) const;
    // Null for an empty name, an assembly that was not found, or an index outside the list.
    ScriptingImagePtr GetAssemblyImage(int index) const;
    // Only in the engine's assembly; a missing class that is not optional is reported.
    ScriptingClassPtr FindEngineClass(const char* nameSpace, const char* name, bool optional) const;
    // The same in "VornaEngine".
    ScriptingClassPtr FindEngineClass(const char* name, bool optional) const
    {
        return FindEngineClass("VornaEngine", name, optional);
    }
    // The core library first, then the assemblies in list order; the assembly name is not consulted.
    ScriptingClassPtr FindClassInAssemblies(const char* assemblyName, const char* nameSpace, const char* name) const;

    // Fills the record in the fixed lookup order; each failed required lookup reports itself and leaves
    // its entry null, and the rest go on.
    void SetupCommonScriptingClasses(CommonScriptingClasses& classes) const;
    const CommonScriptingClasses& GetCommonScriptingClasses() const { return m_CommonClasses; }
    // True for the first caller only: the project folder is handed to the managed stack-trace code once.
    bool TakeProjectFolderHandOver() { return !m_ProjectFolderHandedOver.exchange(true); }

private:
    void LoadAssemblies();
    template<class Matches>
    ScriptAsset* FindScriptAsset(Matches matches);

    std::set<ScriptAssetReference> m_Scripts;
    std::vector<std::string> m_AssemblyNames;
    std::vector<ScriptingImagePtr> m_AssemblyImages;  // parallel to m_AssemblyNames
    CommonScriptingClasses m_CommonClasses;
    bool m_InstalledLogHook = false;
    std::unique_ptr<ScriptFieldServices> m_FieldServices;
    std::atomic<bool> m_ProjectFolderHandedOver{false};
};

// Global manager 5; null before it is loaded.
DorvanManager* GetDorvanManager();
inline ScriptingManager* GetScriptingManager()
{
    return GetDorvanManager();
}
// DorvanManager::FindClass of the loaded manager; the core library only before that.
ScriptingClassPtr FindClassInAssemblies(const char* nameSpace, const char* name);
