#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace host
{
class Clock;

// The main run loop. Work runs in turns on the loop's own thread (the thread that made it): a turn
// runs the tasks that were posted before it began, then the timers that were due when it began.
// Anything posted or scheduled during a turn, also by a task of that turn for "the next turn", waits
// for a later turn, so a callback never runs inside the one that asked for it.
class RunLoop
{
public:
    using Task = std::function<void()>;
    using TimerID = uint64_t;

    explicit RunLoop(Clock& clock);
    ~RunLoop();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Any thread.
    void Post(Task task);

    // Loop thread. Fires `delay` seconds from now, then every `interval` seconds when interval > 0.
    TimerID AddTimer(double delay, double interval, Task task);
    void CancelTimer(TimerID timer);

    // Loop thread. Runs one turn; answers how many tasks and timers ran.
    size_t RunOneTurn();
    // Loop thread. Runs turns until Stop(); between turns waits for a post or the next timer (a
    // virtual clock is moved to the next timer instead of waiting).
    void Run();
    // Any thread: Run() returns after the current turn.
    void Stop();

    bool IsLoopThread() const { return std::this_thread::get_id() == m_Thread; }
    Clock& GetClock() const { return m_Clock; }

private:
    struct Timer
    {
        double due;
        double interval;
        Task task;
    };

    Clock& m_Clock;
    std::thread::id m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Task> m_Posted;
    bool m_StopRequested = false;
    // Timers are touched on the loop thread only.
    std::map<TimerID, Timer> m_Timers;
    TimerID m_NextTimerID = 1;
};
// The process's main run loop. Made on first use, on the calling thread (which must be the main
// thread), with a real clock, unless the host installed its own first (the headless host's runs on a
// virtual clock). The installed loop must outlive its use.
RunLoop& MainRunLoop();
void SetMainRunLoop(RunLoop* loop);
// Any thread: posts the task to the main run loop when one is made or installed, without making one (a
// loop is made on the thread that first asks for it); false, and the task dropped, when there is none.
bool PostToMainRunLoop(RunLoop::Task task);
} // namespace host
