/*
 * Builds a table for each script class that maps engine events and messages to the method to call.
 * AcquireScriptMethodCache looks for a registered cache by key and builds and registers one on a
 * miss. BuildScriptMethodCache first decides the kind of the class, then collects its methods by
 * name, and last fills the table, fixed entries before messages. A method whose signature does not
 * fit leaves a null entry, usually with an error in the log. Caches are shared by reference count,
 * and the manager, while there is one, handles both registration and release.
 */
#include "Runtime/Scripting/ScriptMethodCache.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cstring>

// Initialised at compile time, so a hook installed by another file's static initialiser is not
// overwritten later.
constinit InstallSlot<RPCMethodRegistrationHook> gRPCMethodRegistrationHook;

namespace
{
const char* const kSourceName = "Runtime/Scripting/ScriptMethodCache";
constexpr uint32_t kScriptCacheKeySeed = 0xd00dd00d;

// Lines printed with each kind of report.
enum ReportLine : int
{
    kLineParameterCount = 133,
    kLineParameterTypes = 161,
    kLineMessageParameterCount = 202,
    kLineMessageWithoutParameter = 215,
    kLineMessageParameterType = 284,
    kLineCanNotTakeParameters = 391,
    kLineCanNotBeCoroutine = 401,
};

// Null while there is no manager; callers have to cope with that.
const CommonScriptingClasses* GetCommonClasses()
{
    const DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
}

void ReportScriptError(const std::string& message, int line, int errorInstanceID)
{
    const DorvanManager* manager = GetDorvanManager();
    LogDiagnostic(message.c_str(), 0, kSourceName, line, kLogModeScriptCache, errorInstanceID,
                  manager != nullptr ? manager->GetInstanceID() : 0);
}

// The index must be below the method's parameter count, which is why callers check the count
// first.
ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    return ScriptingTypeGetClass(ScriptingMethodGetParameterType(method, index));
}

// The system Object class accepts every class; otherwise the expected class must be or derive from the
// parameter's class.
bool ParameterAccepts(ScriptingClassPtr parameterClass, ScriptingClassPtr expected, const CommonScriptingClasses& common)
{
    if (parameterClass == nullptr)
        return false;
    // Tested before the expected class is looked at, so a parameter of the system Object class is
    // accepted even when the expected class is unknown (null).
    if (parameterClass == common.systemObject)
        return true;
    return expected != nullptr && ScriptingClassIsSubclassOf(expected, parameterClass);
}

bool ReturnsEnumerator(ScriptingMethodPtr method, const CommonScriptingClasses& common)
{
    // The comparison is exact: a method counts as a coroutine only if its declared return type is
    // the enumerator interface itself, not a class that implements it.
    return common.systemIEnumerator != nullptr &&
           ScriptingTypeGetClass(ScriptingMethodGetReturnType(method)) == common.systemIEnumerator;
}

int DecideScriptType(ScriptingClassPtr klass, const CommonScriptingClasses& common)
{
    if (klass == nullptr)
        return kScriptTypeMissing;
    // Abstract and generic are tested before the base classes, so an abstract class derived from
    // ScriptBehaviour is reported as abstract and gets no method table.
    if (ScriptingClassIsAbstract(klass))
        return kScriptTypeAbstract;
    if (ScriptingClassIsGeneric(klass))
        return kScriptTypeGeneric;
    if (common.scriptBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, common.scriptBehaviour))
        return kScriptTypeBehaviour;
    if (common.scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, common.scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeNotDerived;
}

struct FixedMethod
{
    const char* name;
    bool mayBeCoroutine;        // entries 10 and 11
    bool dropsCoroutineSilently;  // entries 4 and 5
};

// The row number is also the index into m_Methods, so the rows must keep the order of the
// kScriptMethod constants. Start and Main appear twice: the early rows accept only the plain form,
// the later ones also the coroutine form. A plain Start fills both of its entries, while a Start
// that returns an enumerator fills only entry 10.
const FixedMethod kFixedMethods[kScriptMethodFirstMessage] = {
    {"Update", false, false},        {"LateUpdate", false, false},
    {"FixedUpdate", false, false},   {"Awake", false, false},
    {"Start", false, true},          {"Main", false, true},
    {"OnRenderObject", false, false}, {"OnEnable", false, false},
    {"OnDisable", false, false},     {"OnDisableINTERNAL", false, false},
    {"Start", true, false},          {"Main", true, false},
    {"OnRenderImage", false, false}, {"OnDrawGizmos", false, false},
    {"OnGUI", false, false},         {"OnValidate", false, false},
    {"OnSerializeNetworkView", false, false}, {"OnNetworkInstantiate", false, false},
    {"OnDestroy", false, false},     {"OnAudioFilterRead", false, false},
    {"OnDidApplyAnimationProperties", false, false},
};

// The entries whose parameters are checked against expected classes.
bool CheckSignatureOfFixedEntry(int index, ScriptingMethodPtr method, ScriptingClassPtr klass,
                                const CommonScriptingClasses& common, int errorInstanceID)
{
    switch (index)
    {
        case kScriptMethodOnRenderImage:
        {
            const ScriptingClassPtr expected[] = {common.renderTexture, common.renderTexture};
            return CheckMethodSignature(method, klass, expected, 2, errorInstanceID);
        }
        case kScriptMethodOnSerializeNetworkView:
        {
            const ScriptingClassPtr expected[] = {common.bitStream, common.networkMessageInfo};
            // The second parameter may be left out. A method with one parameter is checked against
            // the bit stream alone; any other count is checked against two, so a method with none
            // or three is refused with an error that asks for two.
            const int count = ScriptingMethodGetParameterCount(method) == 1 ? 1 : 2;
            return CheckMethodSignature(method, klass, expected, count, errorInstanceID);
        }
        case kScriptMethodOnNetworkInstantiate:
        {
            const ScriptingClassPtr expected[] = {common.networkMessageInfo};
            return CheckMethodSignature(method, klass, expected, 1, errorInstanceID);
        }
        case kScriptMethodOnAudioFilterRead:
        {
            const ScriptingClassPtr expected[] = {common.singleArray, common.systemInt32};
            return CheckMethodSignature(method, klass, expected, 2, errorInstanceID);
        }
        default:
            return true;
    }
}

ScriptingMethodPtr FixedEntry(int index, ScriptingMethodPtr method, ScriptingClassPtr klass,
                              const CommonScriptingClasses& common, int errorInstanceID)
{
    const FixedMethod& fixed = kFixedMethods[index];
    // These four receive arguments, so they have to return before the rule below that refuses any
    // parameter.
    switch (index)
    {
        case kScriptMethodOnRenderImage:
        case kScriptMethodOnSerializeNetworkView:
        case kScriptMethodOnNetworkInstantiate:
        case kScriptMethodOnAudioFilterRead:
            return CheckSignatureOfFixedEntry(index, method, klass, common, errorInstanceID) ? method
                                                                                             : kScriptingNullMethod;
        default:
            break;
    }
    const std::string prefix = std::string("Script error (") + ScriptingClassGetName(klass) + "): " + fixed.name;
    if (ScriptingMethodGetParameterCount(method) != 0)
    {
        ReportScriptError(prefix + "() can not take parameters.", kLineCanNotTakeParameters, errorInstanceID);
        return kScriptingNullMethod;
    }
    if (!fixed.mayBeCoroutine && ReturnsEnumerator(method, common))
    {
        // A coroutine Start is normal and is held by its later entry, so dropping it from the
        // early one is not an error. An Update that returns an enumerator has no such second entry
        // and is reported.
        if (!fixed.dropsCoroutineSilently)
            ReportScriptError(prefix + "() can not be a coroutine.", kLineCanNotBeCoroutine, errorInstanceID);
        return kScriptingNullMethod;
    }
    return method;
}

// Tests from the general to the specific: parameter count, messages without a value, a class given
// by name, the system Object class, collision and native classes, and last the simple types. The
// first match accepts the method; falling through them all logs the expected type and gives null.
ScriptingMethodPtr MessageEntry(const MessageIdentifier& message, ScriptingMethodPtr method,
                                const CommonScriptingClasses& common, int errorInstanceID)
{
    const std::string prefix = std::string("Script error: ") + message.name + "\n";
    const char* const suffix = "The message will be ignored.";
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount >= 2)
    {
        ReportScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix, kLineMessageParameterCount,
                          errorInstanceID);
        return kScriptingNullMethod;
    }
    // A method without parameters may handle any message, including one that carries a value.
    if (parameterCount == 0)
        return method;
    const int parameterType = message.parameterType;
    if (parameterType == kMessageParameterNone)
    {
        ReportScriptError(prefix + "The message may not have any parameters.\n" + suffix,
                          kLineMessageWithoutParameter, errorInstanceID);
        return kScriptingNullMethod;
    }

    // The name in expected serves only the error text at the end; a later case may replace it.
    const ScriptingClassPtr parameter = ParameterClass(method, 0);
    std::string expected;
    if (message.managedParameterClassName != nullptr)
    {
        expected = message.managedParameterClassName;
        // The named class is looked up in the image that holds the engine's own Object class, and
        // the parameter must be exactly that class. If the lookup fails, the tests below still
        // decide.
        const ScriptingClassPtr named = common.object != nullptr
                                            ? ScriptingClassFromImageAndName(ScriptingClassGetImage(common.object),
                                                                             "VornaEngine", expected.c_str())
                                            : nullptr;
        if (named != nullptr && parameter == named)
            return method;
    }
    if (parameter != nullptr && parameter == common.systemObject)
        return method;
    if (parameterType == kMessageParameterCollision2D)
    {
        expected = "Collision2D";
        if (parameter != nullptr && parameter == common.collision2D)
            return method;
    }
    else if (parameterType == kMessageParameterCollision)
    {
        expected = "Collision";
        if (parameter != nullptr && parameter == common.collision)
            return method;
    }
    else if (parameterType >= 0 && GetClassInfo(parameterType) != nullptr)
    {
        // The direction is the reverse of ParameterAccepts: the parameter's native class must be
        // the message's class or derive from it, so a parameter of a base class does not match
        // here.
        const int nativeClassID = ScriptingClassToClassID(parameter);
        if (nativeClassID >= 0 && IsDerivedFromClassID(nativeClassID, parameterType))
            return method;
        expected = ClassIDToString(parameterType);
    }
    // Any single parameter is accepted for this kind, whatever its class.
    if (parameterType == kMessageParameterManagedObject)
        return method;
    // Each simple type matches only itself. An Int32 parameter is refused for a float message, as
    // no conversion is made.
    if (parameter != nullptr && ((parameter == common.systemBoolean && parameterType == kMessageParameterBool) ||
                                 (parameter == common.systemInt32 && parameterType == kMessageParameterInt) ||
                                 (parameter == common.systemSingle && parameterType == kMessageParameterFloat)))
        return method;
    ReportScriptError(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix,
                      kLineMessageParameterType, errorInstanceID);
    return kScriptingNullMethod;
}

}  // namespace

bool IsValidScriptType(int kind)
{
    // DecideScriptType does not produce kScriptTypeValid; it is accepted here for kinds that come
    // from elsewhere.
    return kind == kScriptTypeBehaviour || kind == kScriptTypeScriptableObject || kind == kScriptTypeValid;
}

std::string FormatScriptTypeError(int kind, const std::string& className)
{
    const char* format = nullptr;
    // Kinds that need no class name return from inside the switch, so format is set whenever the
    // code after it runs. Kinds without an error give an empty string.
    switch (kind)
    {
        case kScriptTypeNotInitialized: format = "The class named '%s' is not yet initialized!"; break;
        case kScriptTypeNotDerived:
            format = "The class named '%s' is not derived from ScriptBehaviour or ScriptableObject!";
            break;
        case kScriptTypeClassDoesNotExist: format = "The class named '%s' does not exist!"; break;
        case kScriptTypeAbstract: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
        case kScriptTypeInterface:
            format = "The class named '%s' is an interface. The script can't be an interface!";
            break;
        case kScriptTypeGeneric:
            format = "The class named '%s' is generic. Generic ScriptBehaviours are not supported!";
            break;
        case kScriptTypeMissing: return "The referenced script on this Behaviour is missing!";
        default: return "";
    }
    return FormatToString(format, className.empty() ? "Unknown" : className.c_str());
}

std::string MakeScriptCacheKey(ScriptingClassPtr klass)
{
    // All missing classes share this key. It has no colon, while the key of a real class has at
    // least two, so they cannot collide.
    if (klass == nullptr)
        return "ClassNotFound";
    // The runtime names its assemblies without their file extension.
    const char* assembly = ScriptingClassGetAssemblyName(klass);
    // Class Enemy in namespace Game of assembly Scripts gives "Scripts:Game:Enemy"; with an empty
    // namespace it is "Scripts::Enemy". The assembly keeps classes of equal name in different
    // assemblies apart.
    return std::string(assembly != nullptr ? assembly : "") + ":" + ScriptingClassGetNamespace(klass) + ":" +
           ScriptingClassGetName(klass);
}

// Different texts can share a 32-bit hash, so the lookup in AcquireScriptMethodCache passes the
// text along with it.
uint32_t HashScriptCacheKey(const std::string& keyText)
{
    return MurmurHash2A(keyText.data(), keyText.size(), kScriptCacheKeySeed);
}

// The hash is taken from the member because the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so m_KeyText must stay declared before m_Key.
ScriptMethodCache::ScriptMethodCache(ScriptingClassPtr klass, std::string keyText)
    : m_Class(klass), m_KeyText(std::move(keyText)), m_Key(HashScriptCacheKey(m_KeyText))
{
    m_FieldCache.klass = klass;
}

ScriptingMethodPtr ScriptMethodCache::FindMethodByName(const char* name) const
{
    auto found = m_MethodsByName.find(name);
    return found != m_MethodsByName.end() ? found->second : kScriptingNullMethod;
}

void ScriptMethodCache::Retain()
{
    // Relaxed order is enough for an increment: the caller must already hold a live cache, and
    // nothing is published through the count.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void ScriptMethodCache::Release()
{
    // Registered caches are handed out again by key, so the manager has to take part in the
    // release. Without a manager the last holder deletes the cache here; in both cases the caller
    // must not use it afterwards.
    if (ScriptingManager* manager = GetDorvanManager())
    {
        manager->ReleaseScriptCache(this);
        return;
    }
    if (DropReference())
        delete this;
}

bool CheckMethodSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                          int count, int errorInstanceID)
{
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    // The count is compared first so that the loop below reads only parameters that exist. The
    // expected array must hold at least count classes.
    if (ScriptingMethodGetParameterCount(method) != count)
    {
        ReportScriptError(FormatToString("Script error (%s): %s.\n", className, methodName) +
                              FormatToString("The function must have exactly %i parameters.\n", count) +
                              "The function will be ignored.",
                          kLineParameterCount, errorInstanceID);
        return false;
    }
    const CommonScriptingClasses* common = GetCommonClasses();
    for (int i = 0; i < count; ++i)
    {
        // Without a manager there are no common classes, and any method with parameters is
        // refused. The first parameter that does not fit ends the check, so a method gets at most
        // one report here.
        if (common != nullptr && ParameterAccepts(ParameterClass(method, i), expected[i], *common))
            continue;
        std::string message = FormatToString("Script error(%s): %s.\n", className, methodName) +
                              "The function parameters have to be of type: ";
        // Lists all expected classes, not only the one that failed: for two classes A and B the
        // text ends in "A and B."
        for (int e = 0; e < count; ++e)
        {
            message += expected[e] != nullptr ? ScriptingClassGetName(expected[e]) : "Unknown";
            message += e + 1 < count ? " and " : ".";
        }
        ReportScriptError(message + "\nThe function will be ignored.", kLineParameterTypes, errorInstanceID);
        return false;
    }
    return true;
}

ScriptMethodCache* BuildScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID)
{
    ScriptMethodCache* cache = new ScriptMethodCache(klass, MakeScriptCacheKey(klass));
    // Stands in when there is no manager, so that the reference is valid. It offers no base
    // classes, so no class is then recognised as a behaviour or scriptable object and the build
    // stops at the kind check.
    static const CommonScriptingClasses kNoClasses;
    const CommonScriptingClasses* found = GetCommonClasses();
    const CommonScriptingClasses& common = found != nullptr ? *found : kNoClasses;
    cache->m_ScriptType = DecideScriptType(klass, common);
    // For other kinds both the name map and m_Methods stay empty, so a table index is valid only
    // for these two.
    if (cache->m_ScriptType != kScriptTypeBehaviour && cache->m_ScriptType != kScriptTypeScriptableObject)
        return cache;

    // Only instance methods are collected, so a static method named Update does not fill an entry.
    for (ScriptingMethodPtr method : GetScriptingMethodRegistry().AllMethodsInClass(klass, kScriptingMethodInstanceOnly))
        cache->m_MethodsByName.emplace(ScriptingMethodGetName(method), method);

    const MessageHandler& messages = GetMessageHandlerTable();
    const int messageCount = messages.GetMessageCount();
    // Message m has its slot at kScriptMethodFirstMessage + m. The size is fixed here, so a
    // message added to the handler table later has no slot in this cache.
    cache->m_Methods.assign(kScriptMethodFirstMessage + static_cast<size_t>(messageCount), kScriptingNullMethod);
    for (int index = 0; index < kScriptMethodFirstMessage; ++index)
    {
        const ScriptingMethodPtr method = cache->FindMethodByName(kFixedMethods[index].name);
        if (!method.IsNull())
            cache->m_Methods[static_cast<size_t>(index)] = FixedEntry(index, method, klass, common, errorInstanceID);
    }
    for (int m = 0; m < messageCount; ++m)
    {
        const MessageIdentifier* message = messages.GetMessageIdentifier(m);
        // A message not meant for scripts keeps its null slot, so that the slots after it still
        // line up with the message numbers.
        if (message == nullptr || (message->options & kMessageSendToScripts) == 0)
            continue;
        const ScriptingMethodPtr method = cache->FindMethodByName(message->name);
        if (!method.IsNull())
            cache->m_Methods[kScriptMethodFirstMessage + static_cast<size_t>(m)] =
                MessageEntry(*message, method, common, errorInstanceID);
    }

    // Runs on each build, so the hook can receive the same name more than once, from different
    // classes or from two threads building the same class.
    RPCMethodRegistrationHook* registerRPC = gRPCMethodRegistrationHook.Get();
    if (registerRPC != nullptr && common.rpc != nullptr)
        for (const auto& [name, method] : cache->m_MethodsByName)
            if (ScriptingMethodHasAttribute(method, common.rpc))
                registerRPC(name.c_str());
    return cache;
}

ScriptMethodCache* AcquireScriptMethodCache(ScriptingClassPtr klass, int errorInstanceID)
{
    ScriptingManager* manager = GetDorvanManager();
    if (manager != nullptr)
    {
        const std::string keyText = MakeScriptCacheKey(klass);
        // A hit also skips the signature checks. Their errors are therefore logged when a cache is
        // built, against the instance ID given to that build, and not for each component of the
        // class.
        if (ScriptMethodCache* registered = manager->FindAndRetainScriptCache(HashScriptCacheKey(keyText), keyText))
            return registered;
    }
    ScriptMethodCache* built = BuildScriptMethodCache(klass, errorInstanceID);
    // Without a manager nothing is shared: each call builds a new cache, which goes to the caller.
    if (manager == nullptr)
        return built;
    // Another thread may have registered the same class while this one built: the first one stays.
    ScriptMethodCache* registered = manager->RegisterScriptCache(built);
    // The cache that lost was never handed out, so it is deleted directly and not through Release.
    if (registered != built)
        delete built;
    return registered;
}
