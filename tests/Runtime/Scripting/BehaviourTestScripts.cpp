/*
 * Implements the managed test classes and describes them to the runtime, so that engine code can
 * find their fields and methods by name. Callbacks append text to one shared log, and Recorder
 * also looks up an action under the same text and runs it on the native component. Tests steer the
 * classes through shared static state: the log, the actions, the attribute answers and two flags.
 * That state outlives a single test, so whoever changes it has to put it back.
 * RegisterBehaviourTestScripts must run before objects of these classes are created.
 */
#include "tests/Runtime/Scripting/BehaviourTestScripts.h"

#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

namespace scriptingtest
{
using dorvan::IEnumerator;

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::map<std::string, std::function<void(ScriptBehaviour&)>>& Actions()
{
    static std::map<std::string, std::function<void(ScriptBehaviour&)>> actions;
    return actions;
}

// Runs when the collector finalises the managed object, and passes the native record to Coroutine,
// which decides what releasing it means.
void EngineCoroutine::Finalize()
{
    Coroutine::ReleaseFromManagedHandle(static_cast<Coroutine*>(m_Ptr));
}

// Neither calls the member nor looks at the target or argument. The log entry alone shows that the
// engine took the reflection route.
Object* EngineSetupCoroutine::InvokeMember(Object*, String* name, Object*)
{
    Log().push_back("InvokeMember " + dorvan::ToUtf8(name));
    return nullptr;
}

std::map<const dorvan::Class*, std::vector<const dorvan::Class*>>& EngineAttributeHelper::RequiredClasses()
{
    static std::map<const dorvan::Class*, std::vector<const dorvan::Class*>> classes;
    return classes;
}

std::map<const dorvan::Class*, const dorvan::Class*>& EngineAttributeHelper::DisallowingClasses()
{
    static std::map<const dorvan::Class*, const dorvan::Class*> classes;
    return classes;
}

// There are three outcomes. A class without an entry gets itself twice, an entry with an empty
// list gives null instead of an empty array, and any other entry gives an array in the listed
// order. Null classes in the list stay as null elements, so a test can present gaps to the caller.
Array<Object*>* EngineAttributeHelper::GetRequiredComponents(Object* type)
{
    const dorvan::Class* klass = dorvan_class_from_system_type(static_cast<DorvanReflectionType*>(type));
    auto found = RequiredClasses().find(klass);
    if (found == RequiredClasses().end())
    {
        // The same type in both slots makes the default answer contain a duplicate, which the
        // caller has to cope with.
        Array<Object*>* required = dorvan::NewArrayOf<Object*>(2);
        (*required)[0] = (*required)[1] = type;
        return required;
    }
    if (found->second.empty())
        return nullptr;
    Array<Object*>* required = dorvan::NewArrayOf<Object*>(found->second.size());
    for (size_t i = 0; i < found->second.size(); ++i)
        (*required)[i] = found->second[i] != nullptr
                             ? dorvan::GetReflectionType(const_cast<dorvan::Class*>(found->second[i]))
                             : nullptr;
    return required;
}

Object* EngineAttributeHelper::GetParentTypeDisallowingMultipleInclusion(Object* type)
{
    const dorvan::Class* klass = dorvan_class_from_system_type(static_cast<DorvanReflectionType*>(type));
    auto found = DisallowingClasses().find(klass);
    return found != DisallowingClasses().end() ? dorvan::GetReflectionType(const_cast<dorvan::Class*>(found->second))
                                               : nullptr;
}

bool Steps::MoveNext()
{
    // Logged before the end is tested, so the final call that returns false leaves an entry too.
    // With tag 7 and two yields the log reads "7:0", "7:1", "7:2".
    Log().push_back(std::to_string(m_Tag) + ":" + std::to_string(m_Step));
    // The step does not advance past the end, so further calls repeat the last entry, and
    // m_Current keeps the last element yielded.
    if (m_Yields == nullptr || static_cast<size_t>(m_Step) >= m_Yields->Length())
        return false;
    m_Current = (*m_Yields)[static_cast<size_t>(m_Step)];
    ++m_Step;
    return true;
}

// The key is the whole entry including its argument, so an action for a pause must be stored under
// "OnApplicationPause true", not under the bare method name.
void Recorder::Record(const std::string& entry)
{
    // Logged before the action runs, so whatever the action causes appears after the callback that
    // triggered it.
    Log().push_back(entry);
    auto action = Actions().find(entry);
    // Without a native component there is nothing to hand to the action, so an entry recorded
    // while m_CachedPtr is null is logged and its action skipped. The function is run in place in
    // the map, so an action must not erase its own entry.
    if (action != Actions().end() && m_CachedPtr != nullptr)
        action->second(*static_cast<ScriptBehaviour*>(m_CachedPtr));
}

Object* Recorder::Start()
{
    Record("Start");
    // Read after the action has run, so an action can still choose what is returned. Null means
    // there is no enumerator to run.
    return m_Next;
}

Object* Recorder::OnApplicationPause(bool paused)
{
    Record(std::string("OnApplicationPause ") + (paused ? "true" : "false"));
    return m_Next;
}

void Recorder::TakeString(String* value)
{
    Record("TakeString " + dorvan::ToUtf8(value));
}

void StartOnly::Start()
{
    Log().push_back("StartOnly.Start");
}

// The entry is written before the exception is raised, so a test can tell a constructor that ran
// and failed from one that was never called.
void ThrowingConstructor::Construct()
{
    Log().push_back("ThrowingConstructor.ctor");
    dorvan::Raise<dorvan::InvalidOperationException>("not now");
}

DORVAN_DEFINE_CLASS(EngineCoroutine, "VornaEngine", "Coroutine", "VornaEngine", Object)
{
    // Fields are registered under the names the engine knows them by, so renaming the C++ member
    // alone does not change what a lookup finds.
    c.Field("m_Ptr", &EngineCoroutine::m_Ptr);
    c.Finalizer<&EngineCoroutine::Finalize>();
}
DORVAN_DEFINE_CLASS(EngineWaitForSeconds, "VornaEngine", "WaitForSeconds", "VornaEngine", Object)
{
    c.Field("m_Seconds", &EngineWaitForSeconds::m_Seconds);
}
DORVAN_DEFINE_CLASS(EngineAsyncOperation, "VornaEngine", "AsyncOperation", "VornaEngine", Object)
{
    c.Field("m_Ptr", &EngineAsyncOperation::m_Ptr);
}
DORVAN_DEFINE_CLASS(EngineWWW, "VornaEngine", "WWW", "VornaEngine", Object)
{
    c.Field("m_Ptr", &EngineWWW::m_Ptr);
}
DORVAN_DEFINE_CLASS(EngineWaitForFixedUpdate, "VornaEngine", "WaitForFixedUpdate", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(EngineWaitForEndOfFrame, "VornaEngine", "WaitForEndOfFrame", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(EngineSetupCoroutine, "VornaEngine", "SetupCoroutine", "VornaEngine", Object)
{
    c.Method<&EngineSetupCoroutine::InvokeMember>("InvokeMember");
}

DORVAN_DEFINE_CLASS(EngineAttributeHelper, "VornaEngine", "AttributeHelperEngine", "VornaEngine", Object)
{
    c.Method<&EngineAttributeHelper::GetRequiredComponents>("GetRequiredComponents");
    c.Method<&EngineAttributeHelper::GetParentTypeDisallowingMultipleInclusion>(
        "GetParentTypeDisallowingMultipleInclusion");
}

DORVAN_DEFINE_CLASS(Steps, "Game", "Steps", "Game", Object)
{
    // The interface and the virtual methods below belong together: a caller that knows only
    // IEnumerator reaches MoveNext and get_Current by virtual dispatch.
    c.Implements<IEnumerator>();
    c.Field("m_Tag", &Steps::m_Tag);
    c.Field("m_Step", &Steps::m_Step);
    c.Field("m_Yields", &Steps::m_Yields);
    c.Field("m_Current", &Steps::m_Current);
    c.Method<&Steps::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&Steps::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&Steps::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Recorder, "Game", "Recorder", "Game", EngineScriptBehaviour)
{
    c.Field("m_Next", &Recorder::m_Next);
    c.Constructor<&Recorder::Ctor>();
    c.Method<&Recorder::Awake>("Awake");
    c.Method<&Recorder::OnEnable>("OnEnable");
    // The C++ function returns plain Object*, so the managed return type has to be given
    // separately. It is what marks Start, OnApplicationPause and Routine as methods returning an
    // enumerator.
    c.MethodReturning<&Recorder::Start, IEnumerator>("Start");
    c.Method<&Recorder::Update>("Update");
    c.Method<&Recorder::FixedUpdate>("FixedUpdate");
    c.Method<&Recorder::LateUpdate>("LateUpdate");
    c.Method<&Recorder::OnDisable>("OnDisable");
    c.Method<&Recorder::OnDestroy>("OnDestroy");
    c.Method<&Recorder::OnBecameVisible>("OnBecameVisible");
    c.Method<&Recorder::OnWillRenderObject>("OnWillRenderObject");
    c.Method<&Recorder::OnLevelWasLoaded>("OnLevelWasLoaded");
    c.MethodReturning<&Recorder::OnApplicationPause, IEnumerator>("OnApplicationPause");
    c.Method<&Recorder::OnControllerColliderHit>("OnControllerColliderHit");
    c.Method<&Recorder::TakeFloat>("TakeFloat");
    c.Method<&Recorder::TakeInt>("TakeInt");
    c.Method<&Recorder::TakeString>("TakeString");
    c.Method<&Recorder::TakeObject>("TakeObject");
    c.Method<&Recorder::TakeTwo>("TakeTwo");
    c.Method<&Recorder::Reset>("Reset");
    c.MethodReturning<&Recorder::Routine, IEnumerator>("Routine");
}

DORVAN_DEFINE_CLASS(StartOnly, "Game", "StartOnly", "Game", EngineScriptBehaviour)
{
    c.Method<&StartOnly::Start>("Start");
}

DORVAN_DEFINE_CLASS(ThrowingConstructor, "Game", "ThrowingConstructor", "Game", EngineScriptBehaviour)
{
    c.Constructor<&ThrowingConstructor::Construct>();
}

// Both flags are static and keep their value between tests. A test that sets one has to clear it
// again.
bool EngineGUIUtility::s_Handled = false;
bool Painter::s_Throw = false;

// Logs `second` before `first`, in parameter order, and leaves out the instance ID, which is not a
// fixed number. BeginGUI(1, 42, 0) gives "BeginGUI 1 0".
void EngineGUIUtility::BeginGUI(int32_t second, int32_t, int32_t first)
{
    Log().push_back("BeginGUI " + std::to_string(second) + " " + std::to_string(first));
}

void EngineGUIUtility::EndGUI(int32_t first)
{
    Log().push_back("EndGUI " + std::to_string(first));
}

// The answer tells the engine whether the exception counts as handled, and s_Handled lets a test
// take either path.
bool EngineGUIUtility::EndGUIFromException(Object*)
{
    Log().push_back("EndGUIFromException");
    return s_Handled;
}

void Painter::OnGUI()
{
    Log().push_back("OnGUI");
    if (s_Throw)
        dorvan::Raise<dorvan::InvalidOperationException>("bad layout");
}

// Records identity rather than content: passing the script itself as source and null as
// destination gives "OnRenderImage self null", which shows that the arguments arrived in the right
// order.
void Painter::OnRenderImage(Object* source, Object* destination)
{
    Log().push_back(std::string("OnRenderImage ") + (source == this ? "self" : "other") + " " +
                    (destination == nullptr ? "null" : "set"));
}

DORVAN_DEFINE_CLASS(EngineGUIUtility, "VornaEngine", "GUIUtility", "VornaEngine", Object)
{
    c.Method<&EngineGUIUtility::BeginGUI>("BeginGUI");
    c.Method<&EngineGUIUtility::EndGUI>("EndGUI");
    c.Method<&EngineGUIUtility::EndGUIFromException>("EndGUIFromException");
}
DORVAN_DEFINE_CLASS(EngineImageEffectOpaque, "VornaEngine", "ImageEffectOpaque", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(Painter, "Game", "Painter", "Game", EngineScriptBehaviour)
{
    c.Method<&Painter::Start>("Start");
    c.Method<&Painter::OnGUI>("OnGUI");
    c.Method<&Painter::OnRenderObject>("OnRenderObject");
    // The attribute sits on the method and not on the class, so the engine has to look for it on
    // OnRenderImage itself.
    c.Method<&Painter::OnRenderImage>("OnRenderImage").Attribute<EngineImageEffectOpaque>();
}

// A class added to this file has to be listed here as well, as defining it does not register it.
void RegisterBehaviourTestScripts()
{
    dorvan::RegisterClasses({&EngineCoroutine::StaticClass, &EngineWaitForSeconds::StaticClass,
                             &EngineAsyncOperation::StaticClass, &EngineWWW::StaticClass,
                             &EngineGUIUtility::StaticClass, &EngineImageEffectOpaque::StaticClass, &Painter::StaticClass,
                             &EngineWaitForFixedUpdate::StaticClass, &EngineWaitForEndOfFrame::StaticClass,
                             &EngineSetupCoroutine::StaticClass, &EngineAttributeHelper::StaticClass, &Steps::StaticClass, &Recorder::StaticClass,
                             &StartOnly::StaticClass, &ThrowingConstructor::StaticClass});
}

// Copies the yields into a managed array in the order given. An empty list gives an array of
// length zero, so the first MoveNext logs one entry and returns false.
Steps* NewSteps(int32_t tag, std::initializer_list<Object*> yields)
{
    Steps* steps = dorvan::New<Steps>();
    steps->m_Tag = tag;
    steps->m_Yields = dorvan::NewArrayOf<Object*>(yields.size());
    size_t i = 0;
    for (Object* yielded : yields)
        (*steps->m_Yields)[i++] = yielded;
    return steps;
}

Object* NewWaitForSeconds(float seconds)
{
    auto* wait = dorvan::New<EngineWaitForSeconds>();
    wait->m_Seconds = seconds;
    return wait;
}
}  // namespace scriptingtest
