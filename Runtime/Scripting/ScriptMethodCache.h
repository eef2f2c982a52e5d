#pragma once

// What the engine needs to call one managed script class without looking anything up by name at run
// time: the class, its kind, a name-to-method map of its instance methods and the script method table
// (the engine's fixed callbacks, then one entry per registered engine message). Methods whose signature
// the engine cannot call are reported once, when the cache is built, and left out of the table.
//
// Caches are shared per class: the scripting manager keeps one per class key and every script asset and
// script component of the class holds a reference; the last release destroys the cache. Acquire and
// release may run on the loading thread and the main thread at once: the reference count is atomic and
// the scripting manager's map is changed under its lock.

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Kinds of script class.
enum ScriptType : int
{
    kScriptTypeValid = 2,  // valid; no build in this program assigns it
    kScriptTypeScriptableObject = 1,
    kScriptTypeBehaviour = 0,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeMissing = -7,
};

// Fixed entries of the script method table; entry kScriptMethodFirstMessage + m belongs to registered
// engine message m.
enum ScriptMethodIndex : int
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate = 1,
    kScriptMethodFixedUpdate = 2,
    kScriptMethodAwake = 3,
    kScriptMethodStart = 4,  // never a coroutine
    kScriptMethodMain = 5,   // never a coroutine
    kScriptMethodOnRenderObject = 6,
    kScriptMethodOnEnable = 7,
    kScriptMethodOnDisable = 8,
    kScriptMethodOnDisableInternal = 9,
    kScriptMethodCoroutineStart = 10,  // may return an enumerator
    kScriptMethodCoroutineMain = 11,   // may return an enumerator
    kScriptMethodOnRenderImage = 12,
    kScriptMethodOnDrawGizmos = 13,
    kScriptMethodOnGUI = 14,
    kScriptMethodOnValidate = 15,
    kScriptMethodOnSerializeNetworkView = 16,
    kScriptMethodOnNetworkInstantiate = 17,
    kScriptMethodOnDestroy = 18,
    kScriptMethodOnAudioFilterRead = 19,
    kScriptMethodOnDidApplyAnimationProperties = 20,
    kScriptMethodFirstMessage = 21,
};

bool IsValidScriptType(int kind);
// The text users report for an invalid kind (an empty class name reads "Unknown"); empty for a valid
// kind.
std::string FormatScriptTypeError(int kind, const std::string& className);
// "assembly:namespace:name", the assembly without its extension; "ClassNotFound" for no class.
std::string MakeScriptCacheKey(ScriptingClassPtr klass);
uint32_t HashScriptCacheKey(const std::string& keyText);

class ScriptMethodCache
{
public:
    ScriptingClassPtr GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    uint32_t GetKey() const { return m_Key; }
    const std::string& GetKeyText() const { return m_KeyText; }
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    // The table's size: the fixed entries plus one per registered message; 0 for an invalid kind.
    size_t GetMethodCount() const { return m_Methods.size(); }
    // The null method outside the table.
    ScriptingMethodPtr GetMethod(size_t index) const
    {
        return index < m_Methods.size() ? m_Methods[index] : kScriptingNullMethod;
    }
    bool HasMethod(size_t index) const { return !GetMethod(index).IsNull(); }
    const ScriptingMethodPtr* GetMethodTable() const { return m_Methods.data(); }
    // What the script-field transfer keeps per class (its command lists), alive as long as the cache.
    ScriptFieldCache* GetFieldCache() { return &m_FieldCache; }
    // An instance method of the class or its bases by name (the most derived wins).
    ScriptingMethodPtr FindMethodByName(const char* name) const;

    // Adds one reference; registers the cache with the scripting manager unless a cache of the same key
    // text is registered.
    void Retain();
    // Removes one reference; drops the scripting manager's entry when only the map still holds it; the
    // last reference destroys the cache.
    void Release();

private:
    friend class ScriptingManager;
    friend ScriptMethodCache* BuildScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID);
    friend ScriptMethodCache* AcquireScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID);

    ScriptMethodCache(ScriptingClassPtr klass, std::string keyText);
    ~ScriptMethodCache() = default;
    // True when the count reached zero.
    bool DropReference() { return m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    std::atomic<int> m_ReferenceCount{1};
    ScriptingClassPtr m_Class;
    std::vector<ScriptingMethodPtr> m_Methods;
    std::map<std::string, ScriptingMethodPtr> m_MethodsByName;
    int m_ScriptType = kScriptTypeNotInitialized;
    std::string m_KeyText;
    uint32_t m_Key;
    ScriptFieldCache m_FieldCache;
};

// A new cache with one reference, not yet registered (its kind decided, its table built and every
// signature problem reported with the error object's instance ID). Callers that share caches use
// AcquireScriptMethodCache.
ScriptMethodCache* BuildScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID);
// The cache registered for the class, or a new one built and registered, with one reference for the
// caller (release it with ScriptMethodCache::Release). Finding a registered cache and taking the
// reference happen under the scripting manager's lock, so a cache found here cannot be destroyed by a
// release on another thread before the caller holds it.
ScriptMethodCache* AcquireScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID);

// True when the method takes exactly count parameters, each accepting the expected class (the system
// Object class accepts every class); otherwise reports the problem and answers false.
bool CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                          int count, int errorInstanceID);

// Installed by the legacy networking module: called with the name of every method carrying the RPC
// attribute when a cache is built.
using RPCMethodRegistrationHook = void(const char* methodName);
extern InstallSlot<RPCMethodRegistrationHook> gRPCMethodRegistrationHook;
inline void SetRPCMethodRegistrationHook(RPCMethodRegistrationHook* hook)
{
    gRPCMethodRegistrationHook.Install(hook);
}
