/*
 * Wraps the POSIX semaphore and builds a lock on it: an atomic count decides whether a thread may
 * enter at once, and the semaphore hands the lock over when threads compete.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

#include "Runtime/Core/Threads/AtomicOps.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
// The reported line numbers are fixed: tools that read the log match on them.
void ReportSemaphoreFailure(const char* verb, int result, int line)
{
    ReportError(FormatToString("Failed to %s a semaphore (errno:%d)\n", verb, result).c_str(), line);
}
}

Semaphore::Semaphore()
{
    m_Valid = sem_init(&m_Semaphore, 0, 0) == 0;
    if (!m_Valid)
        ReportSemaphoreFailure("open", errno, 36);
}

Semaphore::~Semaphore()
{
    if (m_Valid && sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno, 46);
}

bool Semaphore::WaitForSignal()
{
    for (;;)
    {
        if (sem_wait(&m_Semaphore) == 0)
            return true;
        if (errno != EINTR)
            break;
    }
    ReportSemaphoreFailure("wait on", errno, 56);
    return false;
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno, 66);
}

void SemaphoreMutex::Lock()
{
    // The count is the holder plus the waiters. A locks (1), B locks (2) and waits; A unlocks (1)
    // and signals, so B wakes as the holder without changing the count.
    if (AtomicAdd32(&m_Count, 1) == 1)
        return;
    m_Semaphore.WaitForSignal();
}

void SemaphoreMutex::Unlock()
{
    if (AtomicAdd32(&m_Count, -1) == 0)
        return;
    m_Semaphore.Signal();
}
