/*
 * Logs the refusal of a repeated release, so the pool templates in the header need no logging
 * code.
 */
#include "Scripts/UI/Utility/InstancePool.h"

#include "Scripts/Engine/Diagnostics/Debug.h"

namespace VornaEngine::UI
{
void LogDoubleRelease()
{
    Debug::LogLevel2(dorvan::NewStringUtf8(
        "Internal error. Trying to release an object to the pool that is already released; the second release is refused."));
}
}  // namespace VornaEngine::UI
