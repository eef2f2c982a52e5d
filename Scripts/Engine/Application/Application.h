#pragma once

// The running application as scripts see it: platform, paths, the loaded level, quitting and level
// loads, the user-authorisation reply, and the engine's hand-over of log entries.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Diagnostics/Debug.h"

namespace VornaEngine
{
class AsyncOperation;

class Application : public dorvan::Object
{
    DORVAN_CLASS(Application)
public:
    // The value of this system's iOS player.
    static constexpr int32_t kPlatformIPhonePlayer = 8;

    static void Quit();
    static dorvan::String* GetLoadedLevelName();
    // Finished before the next frame runs; a level not in the build is reported and nothing happens.
    static void LoadLevel(dorvan::String* name);
    // Runs in the background; null for a level not in the build.
    static AsyncOperation* LoadLevelAsync(dorvan::String* name);
    static AsyncOperation* LoadLevelAsync(dorvan::String* name, int32_t index, bool additive, bool mustCompleteNextFrame);
    static bool GetIsPlaying();
    static bool GetIsEditor();
    static int32_t GetPlatform();
    static dorvan::String* GetDataPath();
    static dorvan::String* GetPersistentDataPath();
    static void ReplyToUserAuthorizationRequest(bool reply, bool remember);
    static void ReplyToUserAuthorizationRequest(bool reply) { ReplyToUserAuthorizationRequest(reply, false); }
    static int32_t GetUserAuthorizationRequestMode();

    // Called by the engine by name: hands the entry to the log handler when one is set.
    static void CallLogCallback(dorvan::String* message, dorvan::String* stackTrace, int32_t kind);

    // Read with a full barrier on every call; nothing in this system fills it.
    static LogCallback* s_LogCallbackHandler;
};
}  // namespace VornaEngine
