#pragma once

// Logging from scripts: every entry goes through the engine's log call to its error report, at a level
// (0 message, 1 warning, 2 error) and with the instance ID of an optional context object.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
class Object;

class Debug : public dorvan::Object
{
    DORVAN_CLASS(Debug)
public:
    static constexpr int32_t kLevelLog = 0;
    static constexpr int32_t kLevelWarning = 1;
    static constexpr int32_t kLevelError = 2;

    // A null message logs a fixed text instead.
    // A message's text: texts as they are, boxed numbers formatted as the base library does, any other
    // object through its own ToString, else its class name.
    static dorvan::String* MessageText(dorvan::Object* message);
    static void Log(dorvan::Object* message);
    // Level 2 (error).
    static void LogLevel2(dorvan::Object* message);
    // A null message raises NullReferenceException and nothing is logged.
    static void LogLevel2(dorvan::Object* message, VornaEngine::Object* context);
    // Level 1 (warning); a null message raises.
    static void LogLevel1(dorvan::Object* message);
    static void LogLevel1(dorvan::Object* message, VornaEngine::Object* context);
    static void InternalLog(int32_t level, dorvan::String* message, VornaEngine::Object* context);
    static void LogException(dorvan::Exception* exception);
    static void LogException(dorvan::Exception* exception, VornaEngine::Object* context);
    // Has no visible effect in this player.
    static void DrawLine(Vector3 start, Vector3 end, Color color);
};

// The engine hands log entries to scripts through this: (message, stack trace, log kind).
using LogCallback = dorvan::DelegateOf<void(dorvan::String*, dorvan::String*, int32_t)>;
}  // namespace VornaEngine
