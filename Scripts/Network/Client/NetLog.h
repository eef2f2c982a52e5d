#pragma once

// The network code's lines in the engine's debug log (plain, warning and error levels). Any thread
// that runs managed code may log.

#include <string>

namespace GameNet
{
namespace NetLog
{
void Info(const std::string& text);
void Warning(const std::string& text);
void Error(const std::string& text);
}  // namespace NetLog
}  // namespace GameNet
