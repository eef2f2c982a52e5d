#include "tests/Scripts/Network/FarmServerProcess.h"
#include "VornaTestPaths.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nettest
{
FarmServerProcess::FarmServerProcess(const std::string& mode, const std::vector<std::string>& serverOptions)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    const std::string root = VORNA_SOURCE_DIR;
    const std::string peer = root + "/tests/Scripts/Network/farmserver_peer.py";
    std::vector<std::string> arguments = {"python3"};
    if (mode == "server")
    {
        // Nothing grows unless the options ask for it (a later option wins), so amounts stay as planted.
        // Its photo store on a free port too, so that servers of tests run side by side do not meet.
        arguments.insert(arguments.end(), {"-m", "tools.farmserver", "--port", "0", "--photo-port", "0", "--growth-rate", "0"});
        arguments.insert(arguments.end(), serverOptions.begin(), serverOptions.end());
    }
    else
        arguments.insert(arguments.end(), {peer, mode});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Spawned rather than forked: the test process runs the collector's threads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The server's log goes to its standard error; shown only when asked for.
    if (!std::getenv("VORNA_FARMSERVER_LOG"))
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    const int spawned = posix_spawnp(&m_Pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        m_Pid = -1;
        close(pipeEnds[0]);
        return;
    }
    FILE* output = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    if (output && std::fgets(line, sizeof(line), output))
    {
        const std::string text(line);
        const size_t colon = text.rfind(':');
        if (text.rfind("farmserver listening on", 0) == 0 && colon != std::string::npos)
            m_Port = std::atoi(text.c_str() + colon + 1);
        // The server's second line names its photo store (the test peer prints none).
        const std::string store = "farmserver photo store on http://127.0.0.1:";
        if (m_Port != 0 && mode == "server" && std::fgets(line, sizeof(line), output) &&
            std::string(line).rfind(store, 0) == 0)
            m_PhotoPort = std::atoi(line + store.size());
    }
    if (output)
        std::fclose(output);
}

FarmServerProcess::~FarmServerProcess()
{
    Stop();
}

void FarmServerProcess::Stop()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
}
}  // namespace nettest
