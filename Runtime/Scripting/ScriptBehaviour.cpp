/*
 * Ties a native component or scriptable object to a managed script instance and runs that script's
 * methods. SetScript or RebuildScriptInstance picks the class, CreateScriptInstance takes a method
 * cache and binds an instance, AddToManager lists, awakes and enables it, and RemoveFromManager
 * undoes that. Methods are found by index in the cache's table, which gives the null method while
 * there is no table or instance. Script code can destroy the behaviour that called it, so callers
 * keep the instance in a local and test IsScriptInstanceBound after a call before going on.
 */
#include "Runtime/Scripting/ScriptBehaviour.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/HeldClassIDs.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviourHost.h"
#include "Runtime/Scripting/ScriptGUIHost.h"
#include "Runtime/Scripting/ScriptBehaviourPropertyBinding.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"

namespace
{
// Start methods run from a delayed call in the first pass that serves any of these points.
constexpr int kDelayedStartMode =
    DelayedCallManager::kAfterFixedStep | DelayedCallManager::kAfterUpdateLists | DelayedCallManager::kAtFrameStart;
constexpr float kDelayedStartDelay = -10.0f;

void Report(const std::string& message, int line, uint32_t mode, int instanceID)
{
    LogDiagnostic(message.c_str(), 0, "", line, mode, instanceID, 0);
}

// Tells which kinds have awake, enable and disable methods called outside the manager path, as
// PostLoad, WillDestroyComponent and WillUnloadScriptableObject do.
bool IsScriptableKind(int kind)
{
    return kind == kScriptTypeScriptableObject || kind == kScriptTypeValid;
}

// Binds the instance to the behaviour unless the behaviour already has one (under the registry lock).
void BindScriptInstance(ScriptBehaviour& behaviour, ScriptingObjectPtr instance)
{
    ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(instance), behaviour);
}
}  // namespace

// Constant initialization means both slots are ready before dynamic initializers run, whatever
// their order. Get can give null while no host is installed, so the code below tests it at each
// use.
constinit InstallSlot<ScriptBehaviourHost> gScriptBehaviourHost;
constinit InstallSlot<ScriptGUIHost> gScriptGUIHost;

// Reads the link from the managed side only, without touching the behaviour. That is why it can
// still be asked after a script call that may have destroyed the native object: the cached pointer
// is null once the link is cut.
bool IsScriptInstanceBound(ScriptingObjectPtr instance)
{
    return instance != nullptr && ScriptingWrapperGetCachedPtr(instance) != nullptr;
}

ScriptBehaviour::ScriptBehaviour(MemoryLabel label) : Behaviour(label) {}

ScriptBehaviour::~ScriptBehaviour()
{
    // First: the mixer may be running the filter's script on this behaviour's instance.
    DestroyAudioCustomFilter();
    // Binding an instance happens under the registry lock too, so cutting the link here cannot
    // interleave with it.
    LockObjectRegistry();
    ReleaseScriptInstance();
    StopAllCoroutines();
    UnlockObjectRegistry();
    DestroyGUIState();
    // The nodes are members of this object and must leave their lists before its memory goes.
    // DestroyGUIState has already cleared m_GUIState, so the GUI host is not asked to remove a
    // state that it has destroyed.
    UnlinkListNodes();
}

// Called on disable, before destruction and from the destructor, so it has to work on nodes that
// are already out of their lists. The GUI state is only taken off the host's list, not freed, and
// the next enable uses it again.
void ScriptBehaviour::UnlinkListNodes()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_RenderObjectNode.Unlink();
    if (m_GUIState != nullptr)
        if (ScriptGUIHost* guiHost = gScriptGUIHost.Get())
            guiHost->RemoveGUIScript(m_GUIState);
}

// Creates the state on first use and keeps it until DestroyGUIState. Without a host the result is
// null, and a later call tries again.
void* ScriptBehaviour::GetOrCreateGUIState()
{
    ScriptGUIHost* host = gScriptGUIHost.Get();
    if (m_GUIState == nullptr && host != nullptr)
        m_GUIState = host->CreateGUIState(*this);
    return m_GUIState;
}

void ScriptBehaviour::DestroyGUIState()
{
    if (m_GUIState == nullptr)
        return;
    if (ScriptGUIHost* host = gScriptGUIHost.Get())
        host->DestroyGUIState(m_GUIState);
    m_GUIState = nullptr;
}

void ScriptBehaviour::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ScriptBehaviour::RegisterClass, &ScriptBehaviour::InitializeClass, nullptr,
                           &ScriptBehaviour::CleanupClass);
}

void ScriptBehaviour::RegisterClass()
{
    RegisterClassAfterBase<ScriptBehaviour, Behaviour>(&ProduceObjectOfClass<ScriptBehaviour>, false);
}

void ScriptBehaviour::InitializeClass()
{
    // The message system gets two functions that look in the same method table slot: one tells
    // whether the script has a method for the message, the other calls it.
    SetClassMessageFunctions(kClassID, &ScriptBehaviour::HandleNotifyMessage, &ScriptBehaviour::CanHandleNotifyMessage);
    // Field names of older data.
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("ScriptBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    ScriptBehaviourPropertyBinding::Register();
    // With the managed heap included, the unused-asset collector follows the game object and the
    // script, then what the managed scan reaches from the instance.
    RegisterUnusedAssetReferenceReader(kClassID, [](Object& object, UnusedAssetMarkFunction* mark, void* collector) {
        // The reader is registered under this class's ID, which is what makes the downcast valid.
        const ScriptBehaviour& behaviour = static_cast<const ScriptBehaviour&>(object);
        mark(collector, behaviour.GetGameObjectInstanceID());
        mark(collector, behaviour.GetScriptInstanceID());
    });
}

void ScriptBehaviour::CleanupClass()
{
    ScriptBehaviourPropertyBinding::Unregister();
}

bool ScriptBehaviour::ReleaseBeforeDestroy()
{
    UnlinkListNodes();
    DestroyAudioCustomFilter();
    if (m_Cache != nullptr)
    {
        // The table is the same object as the cache but holds no reference of its own, so it is
        // cleared before the release. From here on GetMethod finds nothing, and the destructor's
        // ReleaseScriptInstance sees a null cache and does not release it a second time.
        m_MethodTable = nullptr;
        m_Cache->Release();
        m_Cache = nullptr;
    }
    Behaviour::ReleaseBeforeDestroy();
    return true;
}

// A component answers with its game object's name. Without a game object, as for a scriptable
// object, the name is the behaviour's own m_Name.
const char* ScriptBehaviour::GetName() const
{
    return GetGameObjectPtr() != nullptr ? Behaviour::GetName() : m_Name.c_str();
}

void ScriptBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        Behaviour::SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

ScriptingClassPtr ScriptBehaviour::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->GetClass() : nullptr;
}

int ScriptBehaviour::GetScriptType() const
{
    return m_Cache != nullptr ? m_Cache->GetScriptType() : kScriptTypeNotInitialized;
}

// Needs both a table and an instance, so callers can test the result with IsNull alone. The index
// is not range checked: it must be a kScriptMethod constant, or kScriptMethodFirstMessage plus a
// message index, so that message 3 reads slot kScriptMethodFirstMessage + 3.
ScriptingMethodPtr ScriptBehaviour::GetMethod(int index) const
{
    return m_MethodTable != nullptr && GetInstance() != nullptr ? m_MethodTable->GetMethod(static_cast<size_t>(index))
                                                                 : kScriptingNullMethod;
}

// The asset is asked first because it knows the name even when its class did not resolve, which
// lets the warning in CreateScriptInstance still say which script it concerns. The class serves
// only where no asset is found.
std::string ScriptBehaviour::GetScriptClassName() const
{
    if (auto* script = dynamic_cast<ScriptAsset*>(FindObjectInRegistry(m_Script)))
        return script->GetScriptClassName();
    ScriptingClassPtr klass = GetClass();
    return klass != nullptr ? ScriptingClassGetName(klass) : "";
}

std::string ScriptBehaviour::GetScriptFullClassName() const
{
    if (auto* script = dynamic_cast<ScriptAsset*>(FindObjectInRegistry(m_Script)))
        return script->GetScriptFullClassName();
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return "";
    const std::string nameSpace = ScriptingClassGetNamespace(klass);
    return nameSpace.empty() ? ScriptingClassGetName(klass) : nameSpace + "." + ScriptingClassGetName(klass);
}

// Searches the class and its bases by name on each call, for methods that have no slot in the
// table. GetMethod is the indexed way for those that do.
ScriptingMethodPtr ScriptBehaviour::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return kScriptingNullMethod;
    return ScriptingFindMethodInHierarchy(GetClass(), name, kScriptingMethodInstanceOnly);
}

bool ScriptBehaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// A behaviour bound directly to a class, with no script asset behind it, gets order 0.
int ScriptBehaviour::GetExecutionOrder() const
{
    ScriptAsset* script = PPtr<ScriptAsset>::Resolve(m_Script);
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// The method must not be null and must take no parameters. An exception is logged against this
// behaviour and gives null, which the caller cannot tell from a method that returned nothing. A
// returned enumerator is not started as a coroutine.
ScriptingObjectPtr ScriptBehaviour::InvokeLogged(ScriptingMethodPtr method)
{
    // The per-frame path: a parameterless call needs no argument block.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = dorvan_runtime_invoke(method.method, GetInstance(), nullptr, &exception);
    if (exception == nullptr)
        return result;
    LogScriptingException(exception, GetInstanceID(), "");
    return nullptr;
}

bool ScriptBehaviour::CallLazyStart()
{
    if (m_DidStart)
        return true;
    // Set before the calls, so that a start method which leads back here, for example through a
    // GUI pass, does not run a second time.
    m_DidStart = true;
    ScriptingObjectPtr instance = GetInstance();
    for (int index : {kScriptMethodCoroutineMain, kScriptMethodCoroutineStart})
    {
        ScriptingMethodPtr method = GetMethod(index);
        if (!method.IsNull())
        {
            CallMethodOrCoroutine(method, nullptr);
            // False tells the caller that the behaviour was destroyed by its own start method and
            // must not be touched. The test follows each call, so the second method is not looked
            // up on a destroyed behaviour.
            if (!IsScriptInstanceBound(instance))
                return false;
        }
    }
    return true;
}

void ScriptBehaviour::CallAwake()
{
    // Set even when the script has no Awake method, because RemoveFromManager and
    // WillDestroyComponent read it to decide whether the disable and destroy methods are due.
    m_DidAwake = true;
    ScriptingMethodPtr awake = GetMethod(kScriptMethodAwake);
    if (awake.IsNull())
        return;
    ScriptingObjectPtr instance = GetInstance();
    // A failed Awake switches the behaviour off, and AddToManager sees that through GetEnabled and
    // does not go on to OnEnable. The bound test comes first because Awake may have destroyed the
    // behaviour, leaving nothing to disable.
    if (!CallMethod(awake) && IsScriptInstanceBound(instance))
        SetEnabled(false);
}

// Joins only the lists for which the script has a method, so a script without Update costs nothing
// per frame. The three update managers sort by execution order; the render object list takes no
// order, and a node pushed to its front comes before those already there.
void ScriptBehaviour::AddToUpdateLists()
{
    const int order = GetExecutionOrder();
    if (!GetMethod(kScriptMethodUpdate).IsNull())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (!GetMethod(kScriptMethodFixedUpdate).IsNull())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (!GetMethod(kScriptMethodLateUpdate).IsNull())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    ScriptBehaviourHost* host = gScriptBehaviourHost.Get();
    if (host != nullptr && !GetMethod(kScriptMethodOnRenderObject).IsNull())
        host->GetRenderObjectList().PushFront(m_RenderObjectNode);
    if (ScriptGUIHost* guiHost = gScriptGUIHost.Get(); guiHost != nullptr && !GetMethod(kScriptMethodOnGUI).IsNull())
        if (void* state = GetOrCreateGUIState())
            guiHost->AddGUIScript(state);
}

void ScriptBehaviour::EnableFilters()
{
    ScriptingMethodPtr onRenderImage = GetMethod(kScriptMethodOnRenderImage);
    ScriptBehaviourHost* host = gScriptBehaviourHost.Get();
    GameObject* gameObject = GetGameObjectPtr();
    if (!onRenderImage.IsNull() && host != nullptr && gameObject != nullptr)
        // Image filters go to a component of exactly the camera class.
        if (Component* camera = gameObject->FindComponentOfExactClass(kHeldClassIDCamera))
        {
            const DorvanManager* manager = GetDorvanManager();
            const CommonScriptingClasses* common = manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
            // A null attribute class counts as not carried, so both flags fall back to false when
            // the manager or its classes are not available.
            auto carries = [&](ScriptingClassPtr attribute) {
                return attribute != nullptr && ScriptingMethodHasAttribute(onRenderImage, attribute);
            };
            host->AddImageFilter(*camera, *this, &ScriptBehaviour::RenderImageFilter,
                                 common != nullptr && carries(common->imageEffectTransformsToLDR),
                                 common != nullptr && carries(common->imageEffectOpaque));
        }
    // This also creates the filter: SetAudioFilterBypass goes through
    // GetOrCreateAudioCustomFilter, which makes one for a script that has OnAudioFilterRead on an
    // active game object.
    SetAudioFilterBypass(false);
}

void ScriptBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // The start call is queued and the lists are joined before any script code runs. If Awake or
    // OnEnable then disables the behaviour, RemoveFromManager finds both in place and can take
    // them back; queued afterwards, they would outlive the disable.
    const bool hasStart = !GetMethod(kScriptMethodCoroutineStart).IsNull() || !GetMethod(kScriptMethodCoroutineMain).IsNull();
    if (hasStart)
        if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
            delayedCalls->CallDelayed(&ScriptBehaviour::DelayedStartCall, this, nullptr, nullptr, kDelayedStartMode,
                                      kDelayedStartDelay, 0.0f);
    AddToUpdateLists();

    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may have destroyed or disabled the behaviour. Going on would call OnEnable on a
        // script that is already off, with no OnDisable to follow it.
        if (!IsScriptInstanceBound(instance) || !GetEnabled())
            return;
    }
    ScriptingMethodPtr onEnable = GetMethod(kScriptMethodOnEnable);
    // Activity is asked again at this point because Awake may have deactivated the game object.
    if (!onEnable.IsNull() && IsGameObjectActive())
    {
        InvokeLogged(onEnable);
        if (!IsScriptInstanceBound(instance) || !GetEnabled())
            return;
    }
    // Last, so that the image and audio callbacks are switched on only after OnEnable has returned
    // with the behaviour still enabled.
    EnableFilters();
}

void ScriptBehaviour::RemoveFromManager()
{
    // Before the instance test, so that the nodes leave their lists even when there is no script
    // instance.
    UnlinkListNodes();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    ScriptBehaviourHost* host = gScriptBehaviourHost.Get();
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetMethod(kScriptMethodOnRenderImage).IsNull() && host != nullptr && gameObject != nullptr)
        if (Component* camera = gameObject->FindComponentOfExactClass(kHeldClassIDCamera))
            host->RemoveImageFilter(*camera, *this, &ScriptBehaviour::RenderImageFilter);
    for (int index : {kScriptMethodOnDisable, kScriptMethodOnDisableInternal})
    {
        ScriptingMethodPtr method = GetMethod(index);
        // OnDisable is due only after Awake. The bound test is made again for each method because
        // the first one may destroy the behaviour.
        if (IsScriptInstanceBound(instance) && m_DidAwake && !method.IsNull())
            CallMethod(method);
    }
    if (!IsScriptInstanceBound(instance))
        return;
    const bool hasStart = !GetMethod(kScriptMethodCoroutineStart).IsNull() || !GetMethod(kScriptMethodCoroutineMain).IsNull();
    // The condition mirrors the one in AddToManager, so a start that has not run yet is withdrawn.
    // It is queued again on the next enable, and m_DidStart keeps a start that did run from
    // repeating.
    if (hasStart)
        if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
            delayedCalls->CancelCallDelayed(GetInstanceID(), &ScriptBehaviour::DelayedStartCall, nullptr, nullptr);
    // The filter is bypassed rather than destroyed, and EnableFilters lifts the bypass on the next
    // enable.
    SetAudioFilterBypass(true);
}

// Operation 1 leaves the coroutines running; any other value stops them before the base class
// deactivates the behaviour.
void ScriptBehaviour::Deactivate(int operation)
{
    if (operation != 1)
        StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

void ScriptBehaviour::WillDestroyComponent()
{
    // Stops a script that destroys its own game object from within OnDisable or OnDestroy from
    // entering this a second time. The flag is set before those methods are called.
    if (m_IsDestroying)
    {
        Report("DestroyImmediate should not be called on the same game object when destroying a ScriptBehaviour", 286,
               kLogModeError, 0);
        return;
    }
    m_IsDestroying = true;
    ScriptingObjectPtr instance = GetInstance();
    // A script that was not awakened gets neither its disable methods nor OnDestroy.
    if (instance == nullptr || !m_DidAwake)
        return;
    // Scriptable kinds are enabled by PostLoad rather than AddToManager, so their disable methods
    // are called here; for other kinds that is the work of RemoveFromManager.
    if (IsScriptableKind(GetScriptType()))
        for (int index : {kScriptMethodOnDisable, kScriptMethodOnDisableInternal})
        {
            ScriptingMethodPtr method = GetMethod(index);
            if (IsScriptInstanceBound(instance) && !method.IsNull())
                CallMethod(method);
        }
    ScriptingMethodPtr onDestroy = GetMethod(kScriptMethodOnDestroy);
    if (IsScriptInstanceBound(instance) && !onDestroy.IsNull())
        CallMethod(onDestroy);
}

void ScriptBehaviour::PostLoad(int awakeMode)
{
    // The mask from GetCallbackMask depends on the instance and the method table, both of which
    // loading may have replaced, so the game object refreshes it before anything else.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateCallbackMask();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::PostLoad(awakeMode);
        return;
    }
    const bool active = IsGameObjectActive();
    ScriptingMethodPtr animated = GetMethod(kScriptMethodOnDidApplyAnimationProperties);
    if ((awakeMode & 0x10) != 0 && active && !animated.IsNull())
    {
        InvokeLogged(animated);
        // When the callback has destroyed the behaviour, not even the base class's PostLoad may
        // run on it.
        if (!IsScriptInstanceBound(instance))
            return;
    }
    // Awake is not called here for an enabled behaviour on an active object. AddToManager does it,
    // after it has queued the start call and joined the update lists.
    if (GetEnabled() && active)
    {
        Behaviour::PostLoad(awakeMode);
        return;
    }
    // Both flags are computed before CallAwake, which sets m_DidAwake. A disabled component of a
    // non-scriptable kind on an active object has wake true and scriptable false: it gets Awake
    // but not OnEnable. A scriptable object without a game object has wake false and scriptable
    // true: it gets Awake and then OnEnable.
    const bool wake = !m_DidAwake && active;
    const bool scriptable = !m_DidAwake && IsScriptableKind(GetScriptType());
    if (wake || scriptable)
    {
        CallAwake();
        if (!IsScriptInstanceBound(instance))
            return;
    }
    ScriptingMethodPtr onEnable = GetMethod(kScriptMethodOnEnable);
    if (scriptable && !onEnable.IsNull())
    {
        // Happens once at most, as scriptable requires that the script was not awake when PostLoad
        // began.
        CallMethod(onEnable);
        if (!IsScriptInstanceBound(instance))
            return;
    }
    Behaviour::PostLoad(awakeMode);
}

void ScriptBehaviour::Update()
{
    CallUpdateMethod(kScriptMethodUpdate);
}

void ScriptBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptMethodFixedUpdate);
}

void ScriptBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptMethodLateUpdate);
}

// Shared body of the three updates. Whichever comes first, an update or the delayed call, runs the
// start methods, so they precede the script's first update either way.
void ScriptBehaviour::CallUpdateMethod(int methodIndex)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // The table is tested after the start methods, not before, because they may have changed the
    // script. The method is then read straight from the table, the instance having been checked
    // already.
    if ((!m_DidStart && !CallLazyStart()) || !IsScriptInstanceBound(instance) || m_MethodTable == nullptr)
        return;
    ScriptingMethodPtr method = m_MethodTable->GetMethod(static_cast<size_t>(methodIndex));
    // The start methods may have deactivated the game object, in which case this update is
    // dropped.
    if (method.IsNull() || !IsGameObjectActive())
        return;
    InvokeLogged(method);
}

void ScriptBehaviour::InvokeRenderObjectCallback()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !CallLazyStart() || !IsScriptInstanceBound(instance))
        return;
    ScriptingMethodPtr method = GetMethod(kScriptMethodOnRenderObject);
    if (!method.IsNull() && IsGameObjectActive())
        InvokeLogged(method);
}

// Runs one GUI pass for the script and tells whether the current event was used. A pass opened by
// BeginGUIPass is closed once, by EndGUIPass after a normal return or by AbortGUIPass after an
// exception.
bool ScriptBehaviour::DoGUI(int first, int second)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptGUIHost* host = gScriptGUIHost.Get();
    ScriptingMethodPtr onGUI = GetMethod(kScriptMethodOnGUI);
    const DorvanManager* manager = GetDorvanManager();
    if (instance == nullptr || onGUI.IsNull() || host == nullptr || manager == nullptr)
        return false;
    if (!CallLazyStart() || !IsScriptInstanceBound(instance))
        return false;
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    host->BeginGUIPass(GetOrCreateGUIState());
    {
        ScriptingInvocation begin(common.guiUtilityBeginGUI);
        // The managed side takes the arguments in the order second, instance ID, first; the end
        // call below takes first alone.
        begin.arguments.AddInt(second);
        begin.arguments.AddInt(GetInstanceID());
        begin.arguments.AddInt(first);
        begin.InvokeNoExceptionOut();
    }
    ScriptingInvocation call(onGUI);
    call.object = instance;
    call.logContext = GetInstanceID();
    // Not every exception from OnGUI is an error, so it is not logged by the call.
    // EndGUIFromException decides below, and only an exception that it does not accept reaches the
    // log.
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception == nullptr)
    {
        ScriptingInvocation end(common.guiUtilityEndGUI);
        end.arguments.AddInt(first);
        end.InvokeNoExceptionOut();
        host->EndGUIPass();
        return host->IsCurrentEventUsed();
    }
    ScriptingInvocation fromException(ScriptingFindMethodInClass("VornaEngine.dll", "VornaEngine", "GUIUtility",
                                                                 "EndGUIFromException", kScriptingMethodStaticOnly));
    fromException.arguments.AddObject(exception);
    // A missing managed method counts as not handled, so the exception is then logged rather than
    // lost.
    const bool handled = !fromException.method.IsNull() && fromException.InvokeReturnsBool();
    host->AbortGUIPass();
    if (handled)
        return host->IsCurrentEventUsed();
    LogScriptingException(exception, GetInstanceID(), "");
    return false;
}

// Registered with the host by EnableFilters, which passes this behaviour as the object, so the
// downcast holds. When the script cannot run, the function returns without writing anything to the
// destination.
void ScriptBehaviour::RenderImageFilter(Object* object, Object* source, Object* destination)
{
    auto* behaviour = static_cast<ScriptBehaviour*>(object);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (instance == nullptr || !behaviour->CallLazyStart() || !IsScriptInstanceBound(instance))
        return;
    ScriptingMethodPtr method = behaviour->GetMethod(kScriptMethodOnRenderImage);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    // The log context ties an exception from the script to this behaviour; the exception received
    // below needs no further handling.
    invocation.logContext = behaviour->GetInstanceID();
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(source));
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(destination));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Does nothing if an update or another callback has already started the script. The result can be
// ignored because the behaviour is not used afterwards.
void ScriptBehaviour::DelayedStartCall(Object* object, void*)
{
    auto* behaviour = static_cast<ScriptBehaviour*>(object);
    if (behaviour->GetInstance() != nullptr)
        behaviour->CallLazyStart();
}

void ScriptBehaviour::HandleNotifyMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto* behaviour = static_cast<ScriptBehaviour*>(receiver);
    ScriptingMethodPtr method = behaviour->GetMethod(kScriptMethodFirstMessage + messageIndex);
    if (method.IsNull())
        return;
    const MessageIdentifier* message = GetMessageHandlerTable().GetMessageIdentifier(messageIndex);
    // A disabled behaviour still receives messages by default. Only those marked
    // kMessageDontSendToDisabled are held back.
    if (!behaviour->GetEnabled() && message != nullptr && (message->options & kMessageDontSendToDisabled) != 0)
        return;

    ScriptingInvocation invocation(method);
    invocation.object = behaviour->GetInstance();
    invocation.logContext = behaviour->GetInstanceID();
    switch (data.type)
    {
        case kMessageParameterNone:
            break;
        case kMessageParameterInt:
            invocation.arguments.AddInt(data.GetInt());
            break;
        case kMessageParameterBool:
            // A bool travels as an int, so any nonzero value arrives as true.
            invocation.arguments.AddBoolean(data.GetInt() != 0);
            break;
        case kMessageParameterFloat:
            invocation.arguments.AddFloat(data.GetFloat());
            break;
        case kMessageParameterManagedObject:
        {
            ScriptingObjectPtr object = data.managedObject;
            ScriptingClassPtr expected = ScriptingTypeGetClass(ScriptingMethodGetParameterType(method, 0));
            // Null is accepted for any parameter type, and an object of a derived class passes.
            // Where the parameter is a Texture and the object a Material, say, the mismatch is
            // logged and the method is not called, since its argument would not have the type it
            // was compiled for.
            if (object != nullptr && expected != nullptr &&
                !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), expected))
            {
                Report(FormatToString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                      ScriptingMethodGetName(method), ScriptingClassGetName(expected),
                                      ScriptingClassGetName(ScriptingObjectGetClass(object))),
                       1282, kLogModeError, behaviour->GetInstanceID());
                return;
            }
            invocation.arguments.AddObject(object);
            break;
        }
        case kMessageParameterCollision:
        {
            IPhysics* physics = GetIPhysics();
            Collision* collision = data.GetPointer<Collision>();
            // The managed collision object is made here, so only scripts that have a method for
            // the message pay for it. Without the physics module or a record the script receives
            // null.
            invocation.arguments.AddObject(physics != nullptr && collision != nullptr
                                               ? physics->CreateScriptingCollision(*collision)
                                               : nullptr);
            break;
        }
        case kMessageParameterCollision2D:
        {
            IPhysics2D* physics2D = GetIPhysics2D();
            ContactPair2D* record = data.GetPointer<ContactPair2D>();
            invocation.arguments.AddObject(physics2D != nullptr && record != nullptr
                                               ? physics2D->CreateScriptingCollision2D(*record)
                                               : nullptr);
            break;
        }
        default:
            // Any type not listed above is taken to be a pointer to a native Object and is passed
            // as its managed wrapper.
            invocation.arguments.AddObject(GetOrCreateScriptingWrapper(data.GetPointer<Object>()));
            break;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A message method may be written as a coroutine: a returned enumerator is started on the
    // behaviour, provided the call did not destroy it.
    if (exception == nullptr && result != nullptr && IsScriptInstanceBound(invocation.object))
        behaviour->StartCoroutineIfEnumerator(method, result);
}

// Looks only at whether the method exists. A disabled behaviour can therefore answer true here and
// still have the message held back by HandleNotifyMessage.
bool ScriptBehaviour::CanHandleNotifyMessage(Object* receiver, int messageIndex, MessageData&)
{
    auto* behaviour = static_cast<ScriptBehaviour*>(receiver);
    return !behaviour->GetMethod(kScriptMethodFirstMessage + messageIndex).IsNull();
}

uint32_t ScriptBehaviour::GetCallbackMask() const
{
    if (GetInstance() == nullptr || m_MethodTable == nullptr)
        return 0;
    const MessageHandler& messages = GetMessageHandlerTable();
    auto has = [&](const char* name) {
        // An unknown name gives a negative index, which must be refused before the addition: -1
        // would land on the slot just before the messages and find an unrelated method.
        const int index = messages.GetMessageIndex(name);
        return index >= 0 && !GetMethod(kScriptMethodFirstMessage + index).IsNull();
    };
    // Each bit stands for a group of messages. A script with OnCollisionEnter and OnCollisionStay
    // gives 2 | 1 = 3; adding OnCollisionExit changes nothing, as it shares bit 2 with
    // OnCollisionEnter.
    uint32_t mask = 0;
    if (has("OnCollisionEnter") || has("OnCollisionExit"))
        mask |= 2;
    if (has("OnCollisionStay"))
        mask |= 1;
    if (has("OnWillRenderObject"))
        mask |= 16;
    if (has("OnAnimatorMove"))
        mask |= 64;
    if (has("OnAnimatorIK"))
        mask |= 128;
    if (has("OnCollisionEnter2D") || has("OnCollisionExit2D") || has("OnCollisionStay2D"))
        mask |= 256;
    return mask;
}

void ScriptBehaviour::AwakeCreatedScriptObject()
{
    ResetToDefaults();
    ResetFromContext();
    // Last, because it runs the script's Awake and OnEnable, which should find the state already
    // reset.
    PostLoad(kInstantiateOrReplaceAwake);
}

// Calls the disable methods of a scriptable object that is about to be unloaded. True means the
// object is still there, which includes the cases where there was nothing to call; false means a
// disable method destroyed it.
bool ScriptBehaviour::WillUnloadScriptableObject()
{
    if (PPtr<ScriptAsset>::Resolve(m_Script) == nullptr)
        return true;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !IsScriptableKind(GetScriptType()))
        return true;
    for (int index : {kScriptMethodOnDisable, kScriptMethodOnDisableInternal})
    {
        ScriptingMethodPtr method = GetMethod(index);
        if (IsScriptInstanceBound(instance) && !method.IsNull())
            CallMethod(method);
    }
    return IsScriptInstanceBound(instance);
}

audio::DSP* ScriptBehaviour::GetOrCreateAudioCustomFilter()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioFilter == nullptr)
    {
        // These conditions apply to creation only. A filter that exists is returned even while the
        // game object is inactive, which is how RemoveFromManager can still bypass it.
        if (GetMethod(kScriptMethodOnAudioFilterRead).IsNull() || !IsGameObjectActive())
            return nullptr;
        m_AudioFilter = audio->CreateAudioCustomFilter(this);
        if (m_AudioFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateCustomFilterDSP(m_AudioFilter);
}

void ScriptBehaviour::DestroyAudioCustomFilter()
{
    // Forgotten first: what the filter's release stops must not find it through this behaviour.
    AudioCustomFilter* filter = m_AudioFilter;
    m_AudioFilter = nullptr;
    if (filter != nullptr)
        if (IAudio* audio = GetIAudio())
            audio->DestroyAudioCustomFilter(filter);
}

// Unlike GetOrCreateAudioCustomFilter this creates no filter, so a caller can ask without side
// effects on m_AudioFilter.
audio::DSP* ScriptBehaviour::GetAudioCustomFilterDSP()
{
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetCustomFilterDSP(m_AudioFilter) : nullptr;
}

void ScriptBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    if (audio::DSP* dsp = GetOrCreateAudioCustomFilter())
        audio->SetDSPBypass(dsp, bypass);
}

ScriptingArrayPtr GetRequiredComponentsOfScript(ScriptingClassPtr klass)
{
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr || klass == nullptr)
        return nullptr;
    // A managed helper reads the attributes, so the class is passed as its reflection type. The
    // result is null without a manager or a class.
    ScriptingInvocation invocation(manager->GetCommonScriptingClasses().attributeHelperEngineGetRequiredComponents);
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(klass));
    return ScriptingObjectToArray(invocation.InvokeNoExceptionOut());
}

// Script binding.

void ScriptBehaviour::SetScript(int scriptInstanceID, ScriptingObjectPtr instance)
{
    // The same ID keeps the present instance along with its field values and references, and an
    // instance passed in is not bound. Reading data into an existing behaviour relies on this.
    if (scriptInstanceID == m_Script)
    {
        ReportMissingScript();
        return;
    }
    // Stored before the replacement, because ReplaceScriptInstance finds the asset again through
    // m_Script.
    m_Script = scriptInstanceID;
    auto* script = dynamic_cast<ScriptAsset*>(GetObjectThreadSafe(scriptInstanceID));
    ReplaceScriptInstance(script != nullptr ? script->GetClass() : nullptr, instance);
}

void ScriptBehaviour::ReplaceScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // The old script leaves the manager while its instance and table still exist, so its disable
    // methods can be called and its filter found. The second half joins the lists again according
    // to the new class's methods.
    if (IsAddedToManager())
        RemoveFromManager();
    CreateScriptInstance(klass, instance, dynamic_cast<ScriptAsset*>(GetObjectThreadSafe(m_Script)));
    if (IsAddedToManager())
        AddToManager();
}

bool ScriptBehaviour::EnsureScriptCache(ScriptingClassPtr klass, ScriptAsset* script)
{
    // A cache already held is kept, so a caller that wants another class must release first, as
    // CreateScriptInstance does. Where there is an asset, its class counts and klass is ignored.
    if (m_Cache == nullptr)
        m_Cache = AcquireScriptMethodCache(script != nullptr ? script->GetClass() : klass, GetInstanceID());
    return m_Cache != nullptr;
}

void ScriptBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, ScriptAsset* script)
{
    ReleaseScriptInstance();
    EnsureScriptCache(klass, script);
    // Needs no null test: a missing class still gives a cache, one of the missing kind, which the
    // next test turns into a warning.
    const int kind = m_Cache->GetScriptType();
    if (!IsValidScriptType(kind))
    {
        Report(FormatScriptTypeError(kind, GetScriptFullClassName()), 1612, kLogModeWarning, GetInstanceID());
        return;
    }
    // Set only for a valid kind. Otherwise the cache still answers for the class and kind, but
    // GetMethod finds nothing to call.
    m_MethodTable = m_Cache;
    if (instance != nullptr)
    {
        // The caller has already made this instance, so its constructor is not run here.
        BindScriptInstance(*this, instance);
        return;
    }
    ScriptingObjectPtr created = ScriptingObjectNew(m_Cache->GetClass());
    if (created == nullptr)
    {
        Report(FormatToString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
               1636, kLogModeWarning, GetInstanceID());
        return;
    }
    // Bound before the constructor runs, so that script code in the constructor already finds its
    // native object. An exception there is logged and the instance stays bound.
    BindScriptInstance(*this, created);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectInit(created, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, ScriptingWrapperGetInstanceID(created), nullptr);
}

void ScriptBehaviour::ReleaseScriptInstance()
{
    if (GetScriptingObject() != nullptr)
        SetScriptingObject(nullptr);
    // Cleared before the release because it points to the same object as m_Cache.
    m_MethodTable = nullptr;
    if (m_Cache != nullptr)
    {
        m_Cache->Release();
        m_Cache = nullptr;
    }
}

void ScriptBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    DorvanManager* manager = GetDorvanManager();
    // A script asset is preferred to the bare class because SetScript then records its ID in
    // m_Script, from which the name, the execution order and the serialized reference are taken.
    if (ScriptAsset* script = manager != nullptr ? manager->FindScriptAssetForClass(klass) : nullptr)
    {
        const int kind = script->GetScriptType();
        if (IsValidScriptType(kind) && script->GetClass() != nullptr)
        {
            SetScript(script->GetInstanceID(), instance);
            return;
        }
        // A script whose class did not resolve has the missing kind: it is reported as not compiled.
        const bool unresolved = IsValidScriptType(kind) || kind == kScriptTypeMissing;
        const char* format = unresolved
                                 ? "Instance of %s couldn't be created. All script needs to successfully compile first!"
                                 : "Instance of %s couldn't be created. The the script class needs to derive from "
                                   "ScriptableObject.";
        Report(FormatToString(format, ScriptingClassGetName(klass)), unresolved ? 1717 : 1711, kLogModeError, 0);
    }
    // Reached when the class has no script asset, and also after the error above.
    // CreateScriptInstance then judges the kind itself and warns if it is not valid.
    ReplaceScriptInstance(klass, instance);
}

void ScriptBehaviour::CopyScriptFromOriginal(const ScriptBehaviour& original)
{
    if (PPtr<ScriptAsset>::Resolve(original.m_Script) != nullptr)
    {
        // No instance is passed, so the copy makes one of its own and does not share the
        // original's.
        SetScript(original.m_Script, nullptr);
        return;
    }
    // The copy keeps the original's script reference even where it names no script: the original's
    // state read into the copy next carries that reference, and a reference that differs from the copy's
    // would replace the copy's instance (and lose every reference to it) with none. Looking up the
    // class's script here would differ as soon as the class got a script after the original was made.
    m_Script = original.m_Script;
    ScriptingClassPtr klass = original.GetClass();
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    ReplaceScriptInstance(klass, nullptr);
}

void ScriptBehaviour::ReportMissingScript()
{
    // Silent while a class is bound, which lets SetScript call this whenever it is given the ID it
    // already has.
    if (GetClass() != nullptr)
        return;
    Report("The referenced script on this Behaviour is missing!", 1773, kLogModeWarning, GetInstanceID());
}

// Serialized form.

IMPLEMENT_OBJECT_TRANSFER(ScriptBehaviour)

template<class TransferFunction>
void ScriptBehaviour::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    // The reference goes through a local, so m_Script keeps the old ID and the new one can be
    // compared with it below.
    ScriptAssetReference script(m_Script);
    transfer.Transfer(script, "m_Script");
    // A remap pass only changes references, and the name holds none.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Name, "m_Name", 1);
        transfer.Align();
    }
    // The script is set before its fields are read, because they are read into the instance that
    // this call creates or keeps.
    if constexpr (TransferFunction::IsReading())
        SetScript(script.GetInstanceID(), nullptr);
    // Tested here so that an unchanged ID does not reach SetScript, which would warn again about a
    // missing script.
    if constexpr (TransferFunction::IsRemapping())
        if (script.GetInstanceID() != m_Script)
            SetScript(script.GetInstanceID(), nullptr);

    // Fetched only now, because SetScript may have replaced the instance, the class and the cache.
    auto* instance = static_cast<DorvanObject*>(GetInstance());
    ScriptingClassPtr klass = GetClass();
    ScriptFieldCache* fieldCache = m_Cache != nullptr ? m_Cache->GetFieldCache() : nullptr;
    // Without an instance the transfer ends with the common fields, since the layout of the
    // script's own fields comes from its class.
    if (instance == nullptr || klass == nullptr)
        return;
    if constexpr (TransferFunction::IsRemapping())
        TransferScriptInstanceRemap(transfer, instance, klass, fieldCache);
    else if constexpr (TransferFunction::IsReading())
        TransferScriptInstanceRead(transfer, instance, klass, fieldCache);
    else if constexpr (TransferFunction::IsTypeTree())
        TransferScriptInstanceTypeTree(transfer, instance, klass, fieldCache);
    else
        TransferScriptInstanceWrite(transfer, instance, klass, fieldCache);
}
