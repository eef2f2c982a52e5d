/*
 * Runs posted tasks and timers in turns on the thread that created the loop. Other threads may
 * post or request a stop, under the mutex; timers have no lock and belong to the loop thread. Run
 * repeats turns while they find work, then tries to advance the clock to the earliest due time,
 * and otherwise sleeps until that time, a post or a stop.
 */
#include "Platform/Host/RunLoop.h"

#include "Platform/Host/Clock.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <limits>
#include <vector>

namespace host
{
RunLoop::RunLoop(Clock& clock) : m_Clock(clock), m_Thread(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

void RunLoop::Post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Posted.push_back(std::move(task));
    }
    m_Wake.notify_one();
}

RunLoop::TimerID RunLoop::AddTimer(double delay, double interval, Task task)
{
    assert(IsLoopThread());
    const TimerID id = m_NextTimerID++;
    m_Timers.emplace(id, Timer{m_Clock.Now() + std::max(delay, 0.0), std::max(interval, 0.0), std::move(task)});
    return id;
}

void RunLoop::CancelTimer(TimerID timer)
{
    assert(IsLoopThread());
    m_Timers.erase(timer);
}

size_t RunLoop::RunOneTurn()
{
    assert(IsLoopThread());
    // Taken out of the queue under the lock; an empty turn allocates nothing.
    std::vector<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Posted.empty())
        {
            tasks.reserve(m_Posted.size());
            for (Task& task : m_Posted)
                tasks.push_back(std::move(task));
            // Tasks posted from now on wait for the next turn, so a task that posts itself again
            // cannot keep the timers from running.
            m_Posted.clear();
        }
    }
    const double now = m_Clock.Now();
    std::vector<std::pair<double, TimerID>> due;
    for (const auto& [id, timer] : m_Timers)
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
    // Orders by due time, then by id, so timers due at the same moment fire in the order they were
    // added.
    std::sort(due.begin(), due.end());

    size_t ran = 0;
    for (Task& task : tasks)
    {
        task();
        ++ran;
    }
    for (const auto& entry : due)
    {
        auto it = m_Timers.find(entry.second);
        if (it == m_Timers.end())
            continue;   // cancelled by an earlier callback of this turn
        Task task = it->second.task;   // the callback may cancel its own timer
        // Rescheduled before the callback and from the old due time, to keep the rhythm: with
        // interval 1 and due 10, a turn at 10.2 gives 11. A turn at 13.5 gives 13.5, not 11, so a
        // late timer does not fire once for each missed period.
        if (it->second.interval > 0.0)
            it->second.due = std::max(it->second.due + it->second.interval, now);
        else
            m_Timers.erase(it);
        task();
        ++ran;
    }
    return ran;
}

void RunLoop::Run()
{
    assert(IsLoopThread());
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_StopRequested)
            {
                // Cleared so that Run can be called again. A stop requested before Run makes it
                // return without a turn.
                m_StopRequested = false;
                return;
            }
        }
        if (RunOneTurn() > 0)
            continue;

        double nextDue = std::numeric_limits<double>::infinity();
        for (const auto& entry : m_Timers)
            nextDue = std::min(nextDue, entry.second.due);
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Work may have been posted since the turn ended; it has to run before the clock moves on.
        if (!m_Posted.empty() || m_StopRequested)
            continue;
        if (nextDue != std::numeric_limits<double>::infinity() && m_Clock.AdvanceTo(nextDue))
            continue;
        auto ready = [this] { return !m_Posted.empty() || m_StopRequested; };
        // With no timers the wait is untimed, as an infinite duration cannot be converted to clock
        // ticks.
        if (nextDue == std::numeric_limits<double>::infinity())
            m_Wake.wait(lock, ready);
        else
            m_Wake.wait_for(lock, std::chrono::duration<double>(std::max(nextDue - m_Clock.Now(), 0.0)), ready);
    }
}

void RunLoop::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = true;
    }
    m_Wake.notify_one();
}
namespace
{
std::mutex gMainMutex;
RunLoop* gMainRunLoop = nullptr;
} // namespace

RunLoop& MainRunLoop()
{
    std::lock_guard<std::mutex> lock(gMainMutex);
    if (gMainRunLoop == nullptr)
    {
        static RealClock clock;
        // The loop takes the thread of this first call as its own.
        static RunLoop loop(clock);
        gMainRunLoop = &loop;
    }
    return *gMainRunLoop;
}

void SetMainRunLoop(RunLoop* loop)
{
    std::lock_guard<std::mutex> lock(gMainMutex);
    gMainRunLoop = loop;
}

bool PostToMainRunLoop(RunLoop::Task task)
{
    // Held across the post, so that SetMainRunLoop cannot swap the loop out between the null check
    // and its use.
    std::lock_guard<std::mutex> lock(gMainMutex);
    if (gMainRunLoop == nullptr)
        return false;
    gMainRunLoop->Post(std::move(task));
    return true;
}
} // namespace host
