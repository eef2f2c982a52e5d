/*
 * Turns a script's log call into a level, a text and an optional context object, and passes the
 * three to the engine. The entry points differ in level and in how they treat null: two put a
 * fixed text in its place, while the other LogLevel forms raise through LogWithText. MessageText
 * derives the text from the message's class before InternalLog makes the call. Exceptions and
 * debug lines skip the text and go to engine calls of their own.
 */
#include "Scripts/Engine/Diagnostics/Debug.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
// What a null message of the forms that accept one logs.
constexpr const char* kNullMessageText = "Null";

void LogWithText(int32_t level, dorvan::Object* message, VornaEngine::Object* context)
{
    // The null check has to come first, because MessageText reads the message's class without a
    // check of its own.
    Debug::InternalLog(level, Debug::MessageText(dorvan::NullCheck(message)), context);
}
}  // namespace

dorvan::String* Debug::MessageText(dorvan::Object* message)
{
    dorvan::Class* klass = message->GetClass();
    // These are exact class comparisons, so a boxed byte, for example, matches none of them and
    // goes on to the ToString lookup.
    if (klass == dorvan::ClassOf<dorvan::String>())
        return static_cast<dorvan::String*>(message);
    if (klass == dorvan::ClassOfValue<int32_t>())
        return dorvan::ToString(dorvan::UnboxValue<int32_t>(message));
    if (klass == dorvan::ClassOfValue<int64_t>())
        return dorvan::ToString(dorvan::UnboxValue<int64_t>(message));
    if (klass == dorvan::ClassOfValue<float>())
        return dorvan::ToString(dorvan::UnboxValue<float>(message));
    if (klass == dorvan::ClassOfValue<double>())
        return dorvan::ToString(dorvan::UnboxValue<double>(message));
    if (klass == dorvan::ClassOfValue<bool>())
        return dorvan::NewStringUtf8(dorvan::UnboxValue<bool>(message) ? "True" : "False");
    if (const dorvan::Method* toString = dorvan::FindMethod(klass, "ToString", 0, dorvan::kSearchInstanceOnly))
    {
        void* target = message;
        // A boxed value's method works on the value itself, so the target skips the object header;
        // an instance of a reference class is passed as it is.
        if (klass->valueType)
            target = reinterpret_cast<char*>(message) + dorvan::kObjectHeaderSize;
        // When no string comes back, control falls through to the class name, so the log still
        // gets a text.
        if (dorvan::String* text = dorvan::As<dorvan::String>(dorvan::Invoke(toString, target, nullptr)))
            return text;
    }
    return dorvan::NewStringUtf8(klass->FullName());
}

void Debug::InternalLog(int32_t level, dorvan::String* message, VornaEngine::Object* context)
{
    // The static is built once, on first use. Its C++ parameter types must agree with the managed
    // signature in the string.
    static InternalCall<void(int32_t, dorvan::String*, VornaEngine::Object*)> s_Call(
        "VornaEngine.Debug::Internal_Log(System.Int32,System.String,VornaEngine.Object)");
    s_Call(level, message, context);
}

void Debug::Log(dorvan::Object* message)
{
    // Null is handled here because MessageText must not receive it.
    InternalLog(kLevelLog, message ? MessageText(message) : dorvan::NewStringUtf8(kNullMessageText), nullptr);
}

void Debug::LogLevel2(dorvan::Object* message)
{
    InternalLog(kLevelError, message ? MessageText(message) : dorvan::NewStringUtf8(kNullMessageText), nullptr);
}

void Debug::LogLevel2(dorvan::Object* message, VornaEngine::Object* context)
{
    LogWithText(kLevelError, message, context);
}

void Debug::LogLevel1(dorvan::Object* message)
{
    LogWithText(kLevelWarning, message, nullptr);
}

void Debug::LogLevel1(dorvan::Object* message, VornaEngine::Object* context)
{
    LogWithText(kLevelWarning, message, context);
}

void Debug::LogException(dorvan::Exception* exception)
{
    LogException(exception, nullptr);
}

void Debug::LogException(dorvan::Exception* exception, VornaEngine::Object* context)
{
    static InternalCall<void(dorvan::Exception*, VornaEngine::Object*)> s_Call(
        "VornaEngine.Debug::Internal_LogException(System.Exception,VornaEngine.Object)");
    s_Call(exception, context);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color)
{
    // The & in the signature marks by-reference parameters, hence the pointers to local copies;
    // the Boolean travels as an int32_t, where 1 is true.
    static InternalCall<void(Vector3*, Vector3*, Color*, float, int32_t)> s_Call(
        "VornaEngine.Debug::INTERNAL_CALL_DrawLine(VornaEngine.Vector3&,VornaEngine.Vector3&,VornaEngine.Color&,"
        "System.Single,System.Boolean)");
    Vector3 startCopy = start;
    Vector3 endCopy = end;
    Color colorCopy = color;
    s_Call(&startCopy, &endCopy, &colorCopy, 0.0f, 1);
}

DORVAN_DEFINE_CLASS(Debug, "VornaEngine", "Debug", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&Debug::Log>("Log");
    // LogLevel2 and LogLevel1 are overloaded, so a cast picks the function each entry means; the
    // managed overloads share a name and differ in parameters.
    c.Method<static_cast<void (*)(dorvan::Object*)>(&Debug::LogLevel2)>("LogLevel2");
    c.Method<static_cast<void (*)(dorvan::Object*, VornaEngine::Object*)>(&Debug::LogLevel2)>("LogLevel2");
    c.Method<static_cast<void (*)(dorvan::Object*)>(&Debug::LogLevel1)>("LogLevel1");
    c.Method<static_cast<void (*)(dorvan::Object*, VornaEngine::Object*)>(&Debug::LogLevel1)>("LogLevel1");
    c.Method<&Debug::InternalLog>("Internal_Log");
    c.Method<static_cast<void (*)(dorvan::Exception*)>(&Debug::LogException)>("LogException");
    c.Method<static_cast<void (*)(dorvan::Exception*, VornaEngine::Object*)>(&Debug::LogException)>("LogException");
    c.Method<&Debug::DrawLine>("DrawLine");
}
}  // namespace VornaEngine
