#pragma once

// A small managed image for the scripting bridge's tests: the engine assembly's classes that the bridge
// looks up by name ("VornaEngine.dll": StackTraceUtility, UnhandledExceptionHandler, VornaException and a
// slice of the engine-object classes) and a game assembly with methods to invoke.

#include "Platform/Dorvan/Runtime.h"

#include <cstdint>
#include <string>

namespace scriptingtest
{
using dorvan::Object;
using dorvan::String;

// What the managed stand-ins do, set by the tests (plain C++ state, no managed references).
struct StackTraceBehaviour
{
    std::string currentStackTrace;  // what ExtractStackTrace answers
    bool failExtractString = false;
    bool failPostprocess = false;
    bool failExtractStackTrace = false;
    int setProjectFolderCalls = 0;
    std::string projectFolder;
    int registerCatcherCalls = 0;
};
StackTraceBehaviour& Behaviour();

class EngineObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(EngineObject)
};
class EngineComponent : public EngineObject
{
    DORVAN_CLASS(EngineComponent)
};
class EngineTransform : public EngineComponent
{
    DORVAN_CLASS(EngineTransform)
};
// Named like an engine class but not an engine object.
class NotAnEngineMesh : public Object
{
    DORVAN_CLASS(NotAnEngineMesh)
};

class StackTraceUtility : public Object
{
    DORVAN_CLASS(StackTraceUtility)
public:
    static String* ExtractStackTrace();
    static void ExtractStringFromExceptionInternal(Object* exception, String*& message, String*& stackTrace);
    static String* PostprocessStacktrace(String* stackTrace, bool stripEngineInternalInformation);
    static void SetProjectFolder(String* folder);
};

class UnhandledExceptionHandler : public Object
{
    DORVAN_CLASS(UnhandledExceptionHandler)
public:
    static void RegisterUECatcher();
};

class VornaException : public dorvan::Exception
{
    DORVAN_CLASS(VornaException)
};

class Farmer : public Object
{
    DORVAN_CLASS(Farmer)
public:
    static int s_Calls;
    int32_t Add(int32_t a, int32_t b);
    String* Greet(String* name);
    void Harvest();  // raises ArgumentException "no crops"
    bool IsRipe(bool ripe);
    int32_t Count();
    void Rest();
    Object* Nothing();
    int32_t Sum(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i,
                int32_t j);
    void Update();
};

class Gardener : public Farmer
{
    DORVAN_CLASS(Gardener)
public:
    void UpdateWith(int32_t steps);
};

// A class named like the core library's list, outside the core library.
class FakeList : public Object
{
    DORVAN_CLASS(FakeList)
public:
    Object* m_First;
    Object* m_Second;
};

// Registers the classes so that they are found by name.
void RegisterScriptingTestImage();
}  // namespace scriptingtest
