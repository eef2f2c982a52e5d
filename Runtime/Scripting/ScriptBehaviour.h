#pragma once

// The component that carries a script: a Behaviour that names a ScriptAsset, holds the managed instance
// of the script's class (its scripting object) and turns the engine's lifecycle and frame events into
// calls of the script's methods. The same class carries scriptable objects (scripts without a game
// object).
//
// Every callback reads the class's shared method cache: nothing is looked up by name on the per-frame
// path, and a behaviour joins only the update lists whose methods its script defines. Every step that
// follows a managed call first checks that the instance is still bound (the script may have destroyed its
// own behaviour); such a step reads the instance it kept, never the behaviour.
//
// Script calls run on the main thread. The read pass (and with it SetScript) may run on the loading
// thread: the script asset is then resolved thread-safely and the instance is bound under the object
// registry lock. A script's constructor then runs on the loading thread too, before the serialized
// fields are read into the instance: constructors must not touch engine state (objects, managers,
// other scripts); Awake is where a script reaches the engine.

#include "Runtime/Player/Behaviour.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassList.h"

#include <string>
#include <vector>

class AudioCustomFilter;
class ScriptAsset;
class ScriptMethodCache;
struct MessageData;
namespace audio
{
class DSP;
}

class ScriptBehaviour : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(ScriptBehaviour)

    explicit ScriptBehaviour(MemoryLabel label);
    ~ScriptBehaviour() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    // Registers the class's message handler, the field names of older data and the animation binding
    // of "m_Enabled".
    static void InitializeClass();
    static void CleanupClass();

    // The Behaviour fields, the script reference, the name (aligned), then the script's fields when an
    // instance exists. Reading binds the script when the reference changed.
    DECLARE_OBJECT_TRANSFER()

    bool ReleaseBeforeDestroy() override;
    void PostLoad(int awakeMode) override;
    // The game object's name, or the behaviour's own name without one (scriptable objects).
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }
    bool IsScriptComponent() const override { return true; }
    uint32_t GetCallbackMask() const override;
    void WillDestroyComponent() override;
    // Stops the coroutines unless the operation is 1.
    void Deactivate(int operation) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    // Runs the per-frame method of the index (update, late update or fixed update), after the start
    // methods when they have not run yet.
    void CallUpdateMethod(int methodIndex);
    // The render manager's call after the cameras rendered.
    void InvokeRenderObjectCallback();
    // The GUI manager's call for one GUI event: OnGUI between the managed GUI begin and end calls. True
    // when a control used the event.
    bool DoGUI(int first, int second);
    // Whether the GUI manager runs its layout pass for this behaviour.
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    // The behaviour's GUI record (layout cache, place among the GUI scripts); null without a GUI host.
    void* GetOrCreateGUIState();
    // A camera's image filter: OnRenderImage with the managed wrappers of the two render textures.
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);

    ScriptingObjectPtr GetInstance() const { return GetScriptingObject(); }
    ScriptingClassPtr GetClass() const;
    // The cache's script kind; -1 without a cache.
    int GetScriptType() const;
    ScriptMethodCache* GetMethodCache() const { return m_Cache; }
    // The entry of the script method table; the null method without an instance.
    ScriptingMethodPtr GetMethod(int index) const;
    int GetScriptInstanceID() const { return m_Script; }
    // Its script's execution order; 0 without a script.
    int GetExecutionOrder() const;
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const override;
    // An instance method of the script class or its bases; the null method without an instance.
    ScriptingMethodPtr FindMethod(const char* name) const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }

    // Script binding.
    // Rebinds only when the ID differs from the current one.
    void SetScript(int scriptInstanceID, ScriptingObjectPtr instance);
    void ReplaceScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, ScriptAsset* script);
    // Through the class's script asset when it has a usable one; otherwise straight from the class,
    // keeping the script reference.
    void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    // A clone's script: the original's script reference, with an instance of the original's class.
    void CopyScriptFromOriginal(const ScriptBehaviour& original);
    void ReleaseScriptInstance();
    void ReportMissingScript();

    // After a script object was created from code: reset, then the after-load step (mode 4).
    void AwakeCreatedScriptObject();
    // Before the collector unloads a scriptable object: OnDisable and OnDisableINTERNAL for scriptable
    // kinds. True when the instance is still bound afterwards (or there was none).
    bool WillUnloadScriptableObject();

    // Audio filter of a script with OnAudioFilterRead, through the audio module.
    audio::DSP* GetOrCreateAudioCustomFilter();
    audio::DSP* GetAudioCustomFilterDSP();
    // Null while the behaviour has none.
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioFilter; }
    void SetAudioFilterBypass(bool bypass);

    // Calls by name and with one argument.
    // The result, or null; a managed exception goes to *exception. A parameterless method ignores the
    // argument; an argument the parameter cannot take directly goes through the managed reflection call.
    ScriptingObjectPtr InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                ScriptingExceptionPtr* exception);
    // Calls the method and starts a returned enumerator as a coroutine; an exception is logged.
    Coroutine* CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    // A parameterless method of the name (static or instance); the result is not inspected. True when a
    // method was found.
    bool CallMethodByName(const char* name);
    // Parameterless, its argument list checked; true when no exception occurred.
    bool CallMethod(ScriptingMethodPtr method);

    // Coroutines.
    Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr creatingMethod);
    ScriptingObjectPtr StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    Coroutine* StartCoroutineByNameImpl(const char* name, ScriptingObjectPtr argument);
    Coroutine* StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr returned);
    void StopCoroutine(Coroutine* coroutine);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopAllCoroutines();
    bool HasCoroutines() const { return !m_Coroutines.IsEmpty(); }
    // The managed objects through which the behaviour holds others: its instance (when it has one), then
    // the enumerator of each running coroutine.
    std::vector<ScriptingObjectPtr> GetManagedRoots() const;

    // The delayed call that runs the start methods.
    static void DelayedStartCall(Object* object, void* userData);
    static void HandleNotifyMessage(Object* receiver, int messageIndex, MessageData& data);
    static bool CanHandleNotifyMessage(Object* receiver, int messageIndex, MessageData& data);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend class Coroutine;

    // Awake; a throwing Awake disables the behaviour.
    void CallAwake();
    // Main, then Start, once. False when they ran now and the instance is no longer bound.
    bool CallLazyStart();
    void AddToUpdateLists();
    // The camera image filter and the audio filter of an enabled behaviour.
    void EnableFilters();
    void UnlinkListNodes();
    void DestroyGUIState();
    // Frees the audio filter through the audio module (its unit is released first).
    void DestroyAudioCustomFilter();
    bool EnsureScriptCache(ScriptingClassPtr klass, ScriptAsset* script);
    // Parameterless call with exceptions logged against this behaviour; answers the result.
    ScriptingObjectPtr InvokeLogged(ScriptingMethodPtr method);
    bool IsGameObjectActive() const;

    // What an update call reads comes first, so that it shares the cache lines of the Behaviour fields
    // (the update walk touches ten thousands of behaviours per frame).
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_IsDestroying = false;
    // The cache whose table the callbacks read; set only while an instance exists.
    ScriptMethodCache* m_MethodTable = nullptr;
    BehaviourListNode m_UpdateNode{this};
    BehaviourListNode m_FixedUpdateNode{this};
    BehaviourListNode m_LateUpdateNode{this};
    int m_Script = 0;
    std::string m_Name;
    ScriptMethodCache* m_Cache = nullptr;
    IntrusiveList<Coroutine> m_Coroutines;
    BehaviourListNode m_RenderObjectNode{this};
    void* m_GUIState = nullptr;
    bool m_UseGUILayout = true;
    AudioCustomFilter* m_AudioFilter = nullptr;
};

// True while the wrapper still names a live engine object (destroying it unbinds the wrapper).
bool IsScriptInstanceBound(ScriptingObjectPtr instance);
// The required components of a script class, from the managed attribute helper.
ScriptingArrayPtr GetRequiredComponentsOfScript(ScriptingClassPtr klass);
