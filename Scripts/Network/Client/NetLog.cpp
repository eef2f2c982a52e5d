/*
 * Turns UTF-8 text into a managed string and passes it to the engine's debug log, with one
 * function for each of three log levels.
 */
#include "Scripts/Network/Client/NetLog.h"

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Diagnostics/Debug.h"

namespace GameNet
{
namespace NetLog
{
void Info(const std::string& text)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(text));
}

void Warning(const std::string& text)
{
    VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(text));
}

void Error(const std::string& text)
{
    VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(text));
}
}  // namespace NetLog
}  // namespace GameNet
