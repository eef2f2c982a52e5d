#pragma once

#include <semaphore.h>

// A counting semaphore of the operating system, starting at 0. Failing system calls are reported and the
// operation returns.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits until signalled. An interrupted wait is resumed, so it never counts as a signal; false only
    // when the system refuses the wait altogether (reported).
    bool WaitForSignal();
    void Signal();

private:
    sem_t m_Semaphore;
    bool m_Valid;
};

// A non-recursive lock that enters the kernel only under contention: uncontended, a lock and an unlock
// cost one atomic add each. A thread that locks it twice waits for itself.
class SemaphoreMutex
{
public:
    void Lock();
    void Unlock();

private:
    volatile int m_Count = 0;
    Semaphore m_Semaphore;
};
