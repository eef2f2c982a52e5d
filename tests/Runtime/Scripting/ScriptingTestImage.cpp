/*
 * Provides the managed side of the bridge tests: classes written in C++ and published to the
 * runtime under managed names. The trace and handler classes take their answers and failures from
 * the shared Behaviour() object and record calls in it, while Farmer's methods count theirs in
 * s_Calls. Each class definition ties managed method names to C++ functions, and the bridge can
 * find them by name once RegisterScriptingTestImage has run.
 */
#include "tests/Runtime/Scripting/ScriptingTestImage.h"

namespace scriptingtest
{
// The function-local static is built on first use, so there is one object whichever file asks
// first. Returning a reference lets the fixture reset everything by assigning a fresh value.
StackTraceBehaviour& Behaviour()
{
    static StackTraceBehaviour behaviour;
    return behaviour;
}

String* StackTraceUtility::ExtractStackTrace()
{
    if (Behaviour().failExtractStackTrace)
        dorvan::Raise<dorvan::InvalidOperationException>("no stack");
    return dorvan::NewStringUtf8(Behaviour().currentStackTrace);
}

// The results go out through the reference parameters, which stay untouched when the failure is
// raised. The trace is a constant, whatever exception comes in.
void StackTraceUtility::ExtractStringFromExceptionInternal(Object* exception, String*& message, String*& stackTrace)
{
    if (Behaviour().failExtractString)
        dorvan::Raise<dorvan::NotSupportedException>("cannot read it");
    dorvan::Exception* thrown = dorvan::Cast<dorvan::Exception>(exception);
    message = thrown->GetMessage();
    stackTrace = dorvan::NewStringUtf8("Farmer.Harvest ()");
}

// The prefix marks text that has passed through here: "trace" becomes "processed: trace". The flag
// is ignored.
String* StackTraceUtility::PostprocessStacktrace(String* stackTrace, bool)
{
    if (Behaviour().failPostprocess)
        dorvan::Raise<dorvan::InvalidOperationException>("cannot postprocess");
    return dorvan::NewStringUtf8("processed: " + dorvan::ToUtf8(stackTrace));
}

// The folder is converted to a native string, so the shared state holds no managed reference.
void StackTraceUtility::SetProjectFolder(String* folder)
{
    ++Behaviour().setProjectFolderCalls;
    Behaviour().projectFolder = dorvan::ToUtf8(folder);
}

void UnhandledExceptionHandler::RegisterUECatcher()
{
    ++Behaviour().registerCatcherCalls;
}

// One counter serves all Farmer objects and Gardener as well, so it has to be zeroed between
// tests.
int Farmer::s_Calls = 0;

int32_t Farmer::Add(int32_t a, int32_t b)
{
    ++s_Calls;
    return a + b;
}

String* Farmer::Greet(String* name)
{
    ++s_Calls;
    return dorvan::NewStringUtf8("Hello " + dorvan::ToUtf8(name));
}

// The call is counted before the raise, so a throwing call still shows as made.
void Farmer::Harvest()
{
    ++s_Calls;
    dorvan::Raise<dorvan::ArgumentException>("no crops");
}

bool Farmer::IsRipe(bool ripe)
{
    ++s_Calls;
    return ripe;
}

int32_t Farmer::Count()
{
    ++s_Calls;
    return 1;
}

void Farmer::Rest()
{
    ++s_Calls;
}

// Gives a null result without an exception; the counter is what tells it from a call that was
// skipped.
Object* Farmer::Nothing()
{
    ++s_Calls;
    return nullptr;
}

int32_t Farmer::Sum(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i,
                    int32_t j)
{
    ++s_Calls;
    return a + b + c + d + e + f + g + h + i + j;
}

void Farmer::Update()
{
    ++s_Calls;
}

// Published below under the managed name "Update", not under its C++ name.
void Gardener::UpdateWith(int32_t)
{
    ++s_Calls;
}

// The last argument names the parent, which gives the chain Object, Component, Transform. The
// empty bodies publish no methods or fields.
DORVAN_DEFINE_CLASS(EngineObject, "VornaEngine", "Object", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(EngineComponent, "VornaEngine", "Component", "VornaEngine", EngineObject) {}
DORVAN_DEFINE_CLASS(EngineTransform, "VornaEngine", "Transform", "VornaEngine", EngineComponent) {}
// The parent is the plain Object, so the class shares the engine's namespace without descending
// from EngineObject.
DORVAN_DEFINE_CLASS(NotAnEngineMesh, "VornaEngine", "Mesh", "VornaEngine", Object) {}

DORVAN_DEFINE_CLASS(StackTraceUtility, "VornaEngine", "StackTraceUtility", "VornaEngine", Object)
{
    c.Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace");
    c.Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal");
    c.Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace");
    c.Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder");
}

DORVAN_DEFINE_CLASS(UnhandledExceptionHandler, "VornaEngine", "UnhandledExceptionHandler", "VornaEngine", Object)
{
    c.Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher");
}

DORVAN_DEFINE_CLASS(VornaException, "VornaEngine", "VornaException", "VornaEngine", dorvan::Exception) {}

DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", "Game", Object)
{
    c.Method<&Farmer::Add>("Add");
    c.Method<&Farmer::Greet>("Greet");
    c.Method<&Farmer::Harvest>("Harvest");
    c.Method<&Farmer::IsRipe>("IsRipe");
    c.Method<&Farmer::Count>("Count");
    c.Method<&Farmer::Rest>("Rest");
    c.Method<&Farmer::Nothing>("Nothing");
    c.Method<&Farmer::Sum>("Sum");
    c.Method<&Farmer::Update>("Update");
}

// Farmer's "Update" takes no argument and this one takes an integer, so the name alone does not
// tell the two apart along the parent chain.
DORVAN_DEFINE_CLASS(Gardener, "Game", "Gardener", "Game", Farmer)
{
    c.Method<&Gardener::UpdateWith>("Update");
}

// The name follows the managed convention for a generic type with one parameter, but the class is
// an ordinary one with two reference fields.
DORVAN_DEFINE_CLASS(FakeList, "Game", "List`1", "Game", Object)
{
    c.Field("m_First", &FakeList::m_First);
    c.Field("m_Second", &FakeList::m_Second);
}

// Passes the StaticClass functions themselves, not their results. A class newly defined above has
// to be added here as well to be registered.
void RegisterScriptingTestImage()
{
    dorvan::RegisterClasses({&EngineObject::StaticClass, &EngineComponent::StaticClass, &EngineTransform::StaticClass,
                             &NotAnEngineMesh::StaticClass, &StackTraceUtility::StaticClass,
                             &UnhandledExceptionHandler::StaticClass, &VornaException::StaticClass,
                             &Farmer::StaticClass, &Gardener::StaticClass, &FakeList::StaticClass});
}
}  // namespace scriptingtest
