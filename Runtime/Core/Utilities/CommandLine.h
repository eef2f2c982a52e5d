#pragma once

// The process's command line: options are "-" followed by a name, then the values that follow until the
// next argument starting with "-". Names compare without regard to ASCII letter case. Set up once on the
// main thread before other engine threads exist; only read afterwards.

#include <string>
#include <vector>

// Keeps the vector itself (not a copy): it must outlive every query, as the process's own argv does.
void SetupCommandLine(int argc, const char* const* argv);

bool HasCommandLineArgument(const char* name);
// The values after the first occurrence of the option; empty when absent or without values.
std::vector<std::string> GetCommandLineValues(const char* name);
// The first value, or the empty text.
std::string GetCommandLineValue(const char* name);

// False when the run was started with "-batchmode" or "-automated".
bool IsInteractiveSession();
