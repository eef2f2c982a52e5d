#pragma once

// Managed classes for the script component tests: the engine's coroutine and yield classes, and a
// recorder script that logs every callback it gets and runs the action a test sets for it.

#include "tests/Runtime/Scripting/ScriptTestClasses.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class ScriptBehaviour;

namespace scriptingtest
{
// VornaEngine.Coroutine: the native record in its first field; its finaliser releases the record.
class EngineCoroutine : public Object
{
    DORVAN_CLASS(EngineCoroutine)
public:
    void* m_Ptr;
    void Finalize();
};
class EngineWaitForSeconds : public Object
{
    DORVAN_CLASS(EngineWaitForSeconds)
public:
    float m_Seconds;
};
// VornaEngine.AsyncOperation and VornaEngine.WWW: the native operation or request in the first field.
class EngineAsyncOperation : public Object
{
    DORVAN_CLASS(EngineAsyncOperation)
public:
    void* m_Ptr;
};
class EngineWWW : public Object
{
    DORVAN_CLASS(EngineWWW)
public:
    void* m_Ptr;
};
class EngineWaitForFixedUpdate : public Object
{
    DORVAN_CLASS(EngineWaitForFixedUpdate)
};
class EngineWaitForEndOfFrame : public Object
{
    DORVAN_CLASS(EngineWaitForEndOfFrame)
};
// VornaEngine.SetupCoroutine: the reflection call for arguments without a direct form.
class EngineSetupCoroutine : public Object
{
    DORVAN_CLASS(EngineSetupCoroutine)
public:
    static Object* InvokeMember(Object* target, String* name, Object* argument);
};

// VornaEngine.AttributeHelperEngine: answers a class's required components as the class itself, twice,
// unless a test sets its own answers; no type disallows multiple inclusion unless a test says so.
class EngineAttributeHelper : public Object
{
    DORVAN_CLASS(EngineAttributeHelper)
public:
    static Array<Object*>* GetRequiredComponents(Object* type);
    static Object* GetParentTypeDisallowingMultipleInclusion(Object* type);

    // By managed class: the required classes, and the type that disallows multiple inclusion.
    static std::map<const dorvan::Class*, std::vector<const dorvan::Class*>>& RequiredClasses();
    static std::map<const dorvan::Class*, const dorvan::Class*>& DisallowingClasses();
};

// An enumerator that yields the elements of its array in turn, logging "<tag>:<step>" at each step.
class Steps : public Object
{
    DORVAN_CLASS(Steps)
public:
    int32_t m_Tag;
    int32_t m_Step;
    Array<Object*>* m_Yields;
    Object* m_Current;
    bool MoveNext();
    Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

// What the recorder does: every callback appends its name (with its argument) to Log() and then runs
// the action set for that name, if any.
std::vector<std::string>& Log();
std::map<std::string, std::function<void(ScriptBehaviour&)>>& Actions();

class Recorder : public EngineScriptBehaviour
{
    DORVAN_CLASS(Recorder)
public:
    Object* m_Next;  // what the enumerator-returning methods return
    void Ctor() { Record("ctor"); }
    void Awake() { Record("Awake"); }
    void OnEnable() { Record("OnEnable"); }
    Object* Start();  // returns IEnumerator
    void Update() { Record("Update"); }
    void FixedUpdate() { Record("FixedUpdate"); }
    void LateUpdate() { Record("LateUpdate"); }
    void OnDisable() { Record("OnDisable"); }
    void OnDestroy() { Record("OnDestroy"); }
    void OnBecameVisible() { Record("OnBecameVisible"); }
    void OnWillRenderObject() { Record("OnWillRenderObject"); }
    void OnLevelWasLoaded(int32_t level) { Record("OnLevelWasLoaded " + std::to_string(level)); }
    Object* OnApplicationPause(bool paused);  // returns IEnumerator
    void OnControllerColliderHit(Farmer*) { Record("OnControllerColliderHit"); }
    void TakeFloat(float value) { Record("TakeFloat " + std::to_string(value)); }
    void TakeInt(int32_t value) { Record("TakeInt " + std::to_string(value)); }
    void TakeString(String* value);
    void TakeObject(Object*) { Record("TakeObject"); }
    void TakeTwo(int32_t, int32_t) { Record("TakeTwo"); }
    void Reset() { Record("Reset"); }
    Object* Routine() { Record("Routine"); return m_Next; }  // returns IEnumerator

private:
    void Record(const std::string& entry);
};

// Derives from Recorder without Start: only Awake and the per-frame methods come from the base.
class StartOnly : public EngineScriptBehaviour
{
    DORVAN_CLASS(StartOnly)
public:
    void Start();
};

class ThrowingConstructor : public EngineScriptBehaviour
{
    DORVAN_CLASS(ThrowingConstructor)
public:
    void Construct();
};

// VornaEngine.GUIUtility: the calls around a GUI pass, logged. EndGUIFromException answers s_Handled.
class EngineGUIUtility : public Object
{
    DORVAN_CLASS(EngineGUIUtility)
public:
    static bool s_Handled;
    static void BeginGUI(int32_t second, int32_t instanceID, int32_t first);
    static void EndGUI(int32_t first);
    static bool EndGUIFromException(Object* exception);
};
class EngineImageEffectOpaque : public Object
{
    DORVAN_CLASS(EngineImageEffectOpaque)
};

// A script with the GUI and render callbacks; OnGUI throws when s_Throw is set.
class Painter : public EngineScriptBehaviour
{
    DORVAN_CLASS(Painter)
public:
    static bool s_Throw;
    void Start() { Log().push_back("Start"); }
    void OnGUI();
    void OnRenderObject() { Log().push_back("OnRenderObject"); }
    void OnRenderImage(Object* source, Object* destination);
};

void RegisterBehaviourTestScripts();
// The yield objects a coroutine test builds its steps from.
Steps* NewSteps(int32_t tag, std::initializer_list<Object*> yields);
Object* NewWaitForSeconds(float seconds);
}  // namespace scriptingtest
