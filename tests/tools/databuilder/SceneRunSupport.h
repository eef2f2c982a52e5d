#pragma once

// Runs the bundle builder or the player as the scene tests do: one shell command line, whose standard output
// and standard error are collected together.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct SceneRun
{
    int exitCode = -1;   // -1 when the command could not be started or did not exit by itself
    std::string output;
};

inline SceneRun RunSceneCommand(const std::string& command)
{
    SceneRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
