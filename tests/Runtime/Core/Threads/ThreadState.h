#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Lets a test wait until another thread has really gone to sleep in a blocking call, instead of sleeping
// for a while and hoping it got there. Threads publish their kernel id with gettid().

// The thread's state letter in /proc ('S' while it sleeps interruptibly: in a futex, a semaphore, a read),
// or 0 once the thread has ended.
inline char ThreadState(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) state ...": the name may hold spaces and parentheses, so look after the last ')'.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// Waits until the thread has published its id (non-zero) and is asleep. False when it ends without
// sleeping, or after a generous minute, so that a thread that never blocks fails the test instead of
// hanging it.
inline bool WaitUntilAsleep(const std::atomic<pid_t>& thread)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        if (thread.load() != 0)
        {
            const char state = ThreadState(thread.load());
            if (state == 'S')
                return true;
            if (state == 0 || state == 'Z' || state == 'X')
                return false;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
