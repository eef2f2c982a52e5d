/*
 * Opens the player's script assemblies and answers lookups between native class IDs, managed
 * classes and script assets. PostLoad drives the set-up: it opens the images, looks up the common
 * classes and rebuilds the class tables, then installs the log hook and the field services, which
 * the destructor takes out again. The free FindClassInAssemblies falls back on s_LoadingManager
 * while PostLoad makes its lookups. The shared script method caches stand apart from this: they
 * are reference-counted and have a mutex of their own.
 */
#include "Runtime/Scripting/DorvanManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/LogHooks.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedFieldServices.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <algorithm>
#include <utility>

namespace
{
const char* const kEngineNamespace = "VornaEngine";
// The manager whose PostLoad runs: it is not in its slot yet, but the lookups it makes search its
// assemblies.
const DorvanManager* s_LoadingManager = nullptr;

// Compares the class pointers only, so entries of one class count as equal whatever their IDs.
// std::less orders unrelated pointers totally, which the built-in < does not promise.
bool ClassLess(const std::pair<ScriptingClassPtr, int>& left, const std::pair<ScriptingClassPtr, int>& right)
{
    return std::less<ScriptingClassPtr>()(left.first, right.first);
}

// The managed class of the native class's own name, when it derives from VornaEngine.Object.
ScriptingClassPtr FindEngineClassForClassID(int classID, ScriptingClassPtr engineObject)
{
    const char* name = ClassIDToString(classID);
    ScriptingClassPtr klass = ScriptingClassFromName(kEngineAssembly, kEngineNamespace, name);
    // The audio namespace is tried only when the first has no class of this name, not when the
    // derivation test below fails.
    if (klass == nullptr)
        klass = ScriptingClassFromName(kEngineAssembly, "VornaEngine.Audio", name);
    // A class of the right name outside the VornaEngine.Object hierarchy counts as missing, which
    // sends the rebuild on to the native base.
    return klass != nullptr && ScriptingClassIsSubclassOf(klass, engineObject) ? klass : nullptr;
}
}  // namespace

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<int> classIDs;
    FindAllDerivedClasses(kClassIDObject, classIDs, false);
    // The table is indexed by the ID itself: a highest ID of 20 gives 21 slots, and IDs that no
    // class uses stay null.
    int tableSize = 1;
    for (int classID : classIDs)
        tableSize = std::max(tableSize, classID + 1);
    m_ClassIDToScriptingClass.assign(static_cast<size_t>(tableSize), nullptr);
    m_ScriptingClassToClassID.clear();

    ScriptingClassPtr engineObject = ScriptingClassFromName(kEngineAssembly, kEngineNamespace, "Object");
    for (int classID : classIDs)
    {
        ScriptingClassPtr own = FindEngineClassForClassID(classID, engineObject);
        ScriptingClassPtr klass = own;
        // Climbs one native base at a time until a managed class turns up. The end test comes
        // before the step, so kClassIDObject itself is still looked up before the loop gives up
        // and leaves null.
        for (int base = classID; klass == nullptr && base != kClassIDObject;)
        {
            base = GetSuperClassID(base);
            klass = FindEngineClassForClassID(base, engineObject);
        }
        m_ClassIDToScriptingClass[static_cast<size_t>(classID)] = klass;
        // Only a class's own match goes into the reverse table. An inherited one would let a
        // managed base class answer with the ID of some derived native class.
        if (own != nullptr)
            m_ScriptingClassToClassID.emplace_back(own, classID);
    }
    // The stable sort keeps entries of one class in the order of classIDs, so the erase below
    // retains the first ID found for it. The order by class is also what the binary search in
    // GetClassIDForScriptingClass needs.
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), ClassLess);
    auto sameClass = [](const auto& left, const auto& right) { return left.first == right.first; };
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), sameClass),
        m_ScriptingClassToClassID.end());
}

ScriptingClassPtr ScriptingManager::GetScriptingClassForClassID(int classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDToScriptingClass.size())
        return nullptr;
    return m_ClassIDToScriptingClass[static_cast<size_t>(classID)];
}

int ScriptingManager::GetClassIDForScriptingClass(ScriptingClassPtr klass) const
{
    // The 0 is only filler, as ClassLess ignores the ID. lower_bound may stop at the next greater
    // class, hence the equality test below.
    auto found = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                                  std::make_pair(klass, 0), ClassLess);
    return found != m_ScriptingClassToClassID.end() && found->first == klass ? found->second : -1;
}

ScriptingObjectPtr ScriptingManager::NewObjectOfClass(ScriptingClassPtr klass)
{
    return ScriptingObjectNew(klass);
}

ScriptingManager::~ScriptingManager()
{
    // A cache that still has another holder outlives the manager: it only loses the map's
    // reference here.
    for (auto& [key, cache] : m_ScriptCaches)
        if (cache->DropReference())
            delete cache;
}

// The caller must hold m_ScriptCacheMutex. Several texts can share one key, so the text decides
// among the entries of the key.
std::multimap<uint32_t, ScriptMethodCache*>::iterator ScriptingManager::FindScriptCacheEntry(
    uint32_t key, const std::string& keyText)
{
    auto [first, last] = m_ScriptCaches.equal_range(key);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second->GetKeyText() == keyText)
            return entry;
    return m_ScriptCaches.end();
}

ScriptMethodCache* ScriptingManager::FindAndRetainScriptCache(uint32_t key, const std::string& keyText)
{
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    auto entry = FindScriptCacheEntry(key, keyText);
    if (entry == m_ScriptCaches.end())
        return nullptr;
    // Retained before the lock is released; otherwise a concurrent ReleaseScriptCache could see
    // the map as the last holder and delete the cache.
    entry->second->Retain();
    return entry->second;
}

ScriptMethodCache* ScriptingManager::RegisterScriptCache(ScriptMethodCache* built)
{
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    auto entry = FindScriptCacheEntry(built->GetKey(), built->GetKeyText());
    // Two threads may build a cache for the same key text at once. The first to register wins, and
    // the other must compare the answer with its own pointer to learn that its cache was not
    // taken.
    ScriptMethodCache* registered = entry != m_ScriptCaches.end() ? entry->second : built;
    if (registered == built)
        m_ScriptCaches.emplace(built->GetKey(), built);
    // A fresh cache goes from one reference, now the map's, to two.
    registered->Retain();
    return registered;
}

// With the map and one caller holding the cache, the count goes from 2 to 1, the entry is erased,
// and the map's own reference is dropped as well, which leads to the delete.
void ScriptingManager::ReleaseScriptCache(ScriptMethodCache* cache)
{
    bool destroy = false;
    {
        std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
        destroy = cache->DropReference();
        if (!destroy && cache->GetReferenceCount() == 1)
        {
            auto entry = FindScriptCacheEntry(cache->GetKey(), cache->GetKeyText());
            // A cache that lost the race in RegisterScriptCache can have the same key text as the
            // registered one; the pointer test keeps it from removing the other's entry.
            if (entry != m_ScriptCaches.end() && entry->second == cache)
            {
                m_ScriptCaches.erase(entry);
                destroy = cache->DropReference();
            }
        }
    }
    // Deleted after the lock is released, so the cache's destructor does not run under the mutex.
    // The erased entry can no longer hand it out.
    if (destroy)
        delete cache;
}

size_t ScriptingManager::GetScriptCacheCount() const
{
    std::lock_guard<std::mutex> lock(m_ScriptCacheMutex);
    return m_ScriptCaches.size();
}

DorvanManager::~DorvanManager()
{
    if (m_InstalledLogHook)
        SetLogEntryCallback(nullptr);
    // The bridge holds a plain pointer to services this manager owns, so it must be cleared before
    // they are freed. Services that another manager has installed since are left in place.
    if (m_FieldServices != nullptr && gScriptSerializationBridge.Get() == m_FieldServices.get())
        gScriptSerializationBridge.Install(nullptr);
}

namespace
{
// The managed runtime runs its finalisers only when asked, on the main thread: without this the objects
// collections find dead, and all they hold, are kept for the life of the player.
void RunPendingFinalizers()
{
    ScriptingRunPendingFinalizers();
}
} // namespace

void DorvanManager::AddToClassRegistry()
{
    gPlayerLoopHooks.RunPendingFinalizers.Install(&RunPendingFinalizers);
    RegisterClassCallbacks(kClassID, &DorvanManager::RegisterClass, nullptr, nullptr, nullptr);
}

void DorvanManager::RegisterClass()
{
    RegisterClassAfterBase<DorvanManager, GlobalGameManager>(&ProduceObjectOfClass<DorvanManager>, false);
}

IMPLEMENT_OBJECT_TRANSFER(DorvanManager)

template<class TransferFunction>
void DorvanManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

void DorvanManager::PostLoad(int awakeMode)
{
    ScriptingManager::PostLoad(awakeMode);
    LoadAssemblies();
    // Set only once the images are open, since lookups through this pointer read them. The former
    // value is put back afterwards.
    const DorvanManager* previousLoading = std::exchange(s_LoadingManager, this);
    ScriptingInvocation registerCatcher(kEngineAssembly, kEngineNamespace, "UnhandledExceptionHandler",
                                        "RegisterUECatcher");
    registerCatcher.InvokeNoExceptionOut();
    SetupCommonScriptingClasses(m_CommonClasses);
    RebuildClassIDToScriptingClass();
    s_LoadingManager = previousLoading;
    SetLogEntryCallback(&ExtractStackTraceForLog);
    m_InstalledLogHook = true;
    m_FieldServices = std::make_unique<ScriptFieldServices>(*this);
    gScriptSerializationBridge.Install(m_FieldServices.get());
}

void DorvanManager::LoadAssemblies()
{
    // An empty name or a failed open leaves its slot null instead of shortening the list, so
    // indices match m_AssemblyNames: with the second of three names empty, the third image is
    // still at index 2.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        DorvanAssembly* assembly = dorvan_open_assembly(ScriptingGetDomain(), m_AssemblyNames[i].c_str());
        m_AssemblyImages[i] = assembly != nullptr ? dorvan_assembly_image(assembly) : nullptr;
    }
}

int DorvanManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<int>(i);
    return -1;
}

ScriptingImagePtr DorvanManager::GetAssemblyImage(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[static_cast<size_t>(index)];
}

ScriptingClassPtr DorvanManager::FindEngineClass(const char* nameSpace, const char* name, bool optional) const
{
    // Relies on the engine's assembly being first in the list. If it did not open, each required
    // lookup is reported and answers null.
    ScriptingImagePtr engineImage = GetAssemblyImage(0);
    ScriptingClassPtr klass = engineImage != nullptr ? dorvan_class_from_name(engineImage, nameSpace, name) : nullptr;
    if (klass == nullptr && !optional)
    {
        const std::string message =
            FormatToString("Dorvan Class %s couldn't be found! This might lead to random crashes later on!", name);
        ReportError(message.c_str(), 0);
    }
    return klass;
}

ScriptingClassPtr DorvanManager::FindClassInAssemblies(const char*, const char* nameSpace, const char* name) const
{
    // A core library class hides a script class of the same namespace and name; among the
    // assemblies, the earliest in the list wins.
    if (ScriptingClassPtr klass = dorvan_class_from_name(ScriptingGetCorlibImage(), nameSpace, name))
        return klass;
    for (ScriptingImagePtr image : m_AssemblyImages)
        if (image != nullptr)
            if (ScriptingClassPtr klass = dorvan_class_from_name(image, nameSpace, name))
                return klass;
    return nullptr;
}

void DorvanManager::RegisterScriptAsset(const ScriptAsset& script)
{
    m_Scripts.insert(ScriptAssetReference(script.GetInstanceID()));
}

template<class Matches>
ScriptAsset* DorvanManager::FindScriptAsset(Matches matches)
{
    // The search changes m_Scripts and takes no lock, so it must not overlap another use of the
    // set. It stops at the first match, so dead entries behind that one stay until a later search
    // reaches them.
    for (auto entry = m_Scripts.begin(); entry != m_Scripts.end();)
    {
        ScriptAsset* script = PPtr<ScriptAsset>::Resolve(entry->GetInstanceID());
        if (script == nullptr)
        {
            entry = m_Scripts.erase(entry);
            continue;
        }
        if (matches(*script))
            return script;
        ++entry;
    }
    return nullptr;
}

ScriptAsset* DorvanManager::FindScriptAssetByName(const std::string& className)
{
    return FindScriptAsset([&](const ScriptAsset& script) { return script.GetScriptClassName() == className; });
}

ScriptAsset* DorvanManager::FindScriptAssetForClass(ScriptingClassPtr klass)
{
    // Without this test, null would match a script whose GetClass answers null.
    if (klass == nullptr)
        return nullptr;
    return FindScriptAsset([&](const ScriptAsset& script) { return script.GetClass() == klass; });
}

DorvanManager* GetDorvanManager()
{
    return dynamic_cast<DorvanManager*>(GetManagerPtrFromContext(kDorvanManager));
}

// Tries the manager in the slot, then the one whose PostLoad is under way, then the core library
// alone, so it can be called at any stage of loading.
ScriptingClassPtr FindClassInAssemblies(const char* nameSpace, const char* name)
{
    if (DorvanManager* manager = GetDorvanManager())
        return manager->FindClassInAssemblies(nullptr, nameSpace, name);
    if (s_LoadingManager != nullptr)
        return s_LoadingManager->FindClassInAssemblies(nullptr, nameSpace, name);
    return dorvan_class_from_name(ScriptingGetCorlibImage(), nameSpace, name);
}
