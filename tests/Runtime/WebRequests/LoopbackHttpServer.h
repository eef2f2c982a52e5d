#pragma once

// What the web-request tests share: a small HTTP server on 127.0.0.1, and a way to turn the main run
// loop (which pumps the transfers) until a request has got somewhere.
//
// The server: each connection gets its own thread, which reads requests
// (head and Content-Length body) and answers each with what the test's handler writes. A handler may
// wait on the server's gate (OpenGate) to hold a response half-sent.

#include "Platform/Host/RunLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;
        std::string head;   // the request line and headers
        std::string body;

        // The value of the first header of that name, or "" when absent.
        std::string Header(const std::string& name) const
        {
            size_t lineStart = head.find("\r\n");
            while (lineStart != std::string::npos && lineStart + 2 < head.size())
            {
                const size_t begin = lineStart + 2;
                const size_t end = head.find("\r\n", begin);
                const std::string line = head.substr(begin, end - begin);
                const size_t colon = line.find(':');
                if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0)
                    return line.substr(line.find_first_not_of(' ', colon + 1));
                lineStart = end;
            }
            return std::string();
        }
        bool HasHeader(const std::string& name) const { return head.find("\r\n" + name + ":") != std::string::npos; }
    };

    class Connection
    {
    public:
        explicit Connection(int socket) : m_Socket(socket) {}
        void Send(const std::string& bytes) { ::send(m_Socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
        // Ends the connection after this response.
        void Close() { m_Close = true; }
        bool ShouldClose() const { return m_Close; }

    private:
        int m_Socket;
        bool m_Close = false;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    explicit LoopbackHttpServer(Handler handler) : m_Handler(std::move(handler))
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listener, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] { Accept(); });
    }

    ~LoopbackHttpServer()
    {
        OpenGate();
        m_Stopping = true;
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Acceptor.join();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (int socket : m_Sockets)
                ::shutdown(socket, SHUT_RDWR);
        }
        for (std::thread& thread : m_Threads)
            thread.join();
        for (int socket : m_Sockets)
            ::close(socket);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    int Port() const { return m_Port; }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

    // Handlers: blocks until the test opens the gate (or the server stops).
    void WaitAtGate()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_GateChanged.wait(lock, [this] { return m_GateOpen; });
    }
    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_GateOpen = true;
        }
        m_GateChanged.notify_all();
    }

private:
    void Accept()
    {
        for (;;)
        {
            const int socket = ::accept(m_Listener, nullptr, nullptr);
            if (socket < 0)
                return;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Stopping)
            {
                ::close(socket);
                return;
            }
            m_Sockets.push_back(socket);
            m_Threads.emplace_back([this, socket] { Serve(socket); });
        }
    }

    void Serve(int socket)
    {
        std::string buffer;
        for (;;)
        {
            size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!Receive(socket, buffer))
                    return;
            Request request;
            request.head = buffer.substr(0, headEnd + 2);
            buffer.erase(0, headEnd + 4);
            const size_t space = request.head.find(' ');
            request.method = request.head.substr(0, space);
            request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
            const size_t bodyLength = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
            while (buffer.size() < bodyLength)
                if (!Receive(socket, buffer))
                    return;
            request.body = buffer.substr(0, bodyLength);
            buffer.erase(0, bodyLength);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(request);
            }
            Connection connection(socket);
            m_Handler(request, connection);
            if (connection.ShouldClose())
            {
                ::shutdown(socket, SHUT_RDWR);
                return;
            }
        }
    }

    static bool Receive(int socket, std::string& buffer)
    {
        char chunk[4096];
        const ssize_t received = ::recv(socket, chunk, sizeof(chunk), 0);
        if (received <= 0)
            return false;
        buffer.append(chunk, size_t(received));
        return true;
    }

    Handler m_Handler;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Acceptor;
    std::mutex m_Mutex;
    std::condition_variable m_GateChanged;
    bool m_GateOpen = false;
    std::vector<int> m_Sockets;
    std::vector<std::thread> m_Threads;
    std::vector<Request> m_Requests;
};

// Turns the main run loop until the condition holds, waiting a millisecond whenever a turn had nothing
// to do. Bounded, so a fault fails the test instead of hanging it.
template <class Condition>
bool RunMainLoopUntil(Condition condition)
{
    for (int turn = 0; turn < 60000 && !condition(); ++turn)
        if (host::MainRunLoop().RunOneTurn() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}
