#include "Runtime/Scripting/DebugInternalCalls.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace
{
// Script entries carry no source position of their own: the managed stack trace locates them.
constexpr uint32_t kScriptLogMode = kLogModeLogAlt | kLogModeDontAddFileLine;
constexpr uint32_t kScriptWarningMode = kLogModeWarning | kLogModeDontAddFileLine;
constexpr uint32_t kScriptErrorMode = kLogModeScriptError | kLogModeDontAddFileLine;
}  // namespace

void Debug_CUSTOM_Internal_Log(int32_t level, DorvanString* message, DorvanObject* context)
{
    const uint32_t mode = level == 0 ? kScriptLogMode : level == 1 ? kScriptWarningMode : kScriptErrorMode;
    // The context is not resolved: its wrapper's instance ID is taken as it stands.
    const int instanceID = context != nullptr ? static_cast<dorvan::EngineObjectWrapper*>(context)->m_InstanceID : 0;
    const std::string text = dorvan::ToUtf8(message);
    LogDiagnostic(text.c_str(), 0, "", 0, mode, instanceID, 0);
}
