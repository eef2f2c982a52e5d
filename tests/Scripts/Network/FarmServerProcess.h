#pragma once

// The local game server started for a test on a free loopback port: tools/farmserver itself, or the
// test peer farmserver_peer.py with one way of misbehaving. The process ends with the object.

#include <string>
#include <sys/types.h>
#include <vector>

namespace nettest
{
class FarmServerProcess
{
public:
    // "server" runs python3 -m tools.farmserver without growth (the given options after its own may ask
    // for it); any other mode runs the test peer in that mode, without growth.
    explicit FarmServerProcess(const std::string& mode = "server", const std::vector<std::string>& serverOptions = {});
    ~FarmServerProcess();
    FarmServerProcess(const FarmServerProcess&) = delete;
    FarmServerProcess& operator=(const FarmServerProcess&) = delete;

    int Port() const { return m_Port; }  // 0 when the server did not start
    int PhotoPort() const { return m_PhotoPort; }  // its photo store's HTTP port; 0 for the test peer
    // Ends the process now (its connections close with it); the port stays as it was.
    void Stop();

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
    int m_PhotoPort = 0;
};
}  // namespace nettest
