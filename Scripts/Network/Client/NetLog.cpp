#include "Scripts/Network/Client/NetLog.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
namespace NetLog
{
namespace
{
void Log(int32_t level, const std::string& text)
{
    static dorvan::InternalCall<void(int32_t, dorvan::String*, dorvan::Object*)> s_Log("VornaEngine.Debug::Internal_Log");
    s_Log(level, dorvan::NewStringUtf8(text), nullptr);
}
}  // namespace

void Info(const std::string& text)
{
    Log(0, text);
}

void Warning(const std::string& text)
{
    Log(1, text);
}

void Error(const std::string& text)
{
    Log(2, text);
}
}  // namespace NetLog
}  // namespace GameNet
