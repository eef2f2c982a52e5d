#pragma once

// 32-bit atomic operations with a full barrier, for counters shared between threads.

// Adds delta and returns the new value.
inline int AtomicAdd32(volatile int* value, int delta)
{
    return __atomic_add_fetch(value, delta, __ATOMIC_SEQ_CST);
}

// Stores newValue when the value equals expected; true when it did.
inline bool AtomicCompareExchange32(volatile int* value, int newValue, int expected)
{
    return __atomic_compare_exchange_n(value, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

inline void AtomicMemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// A pause inside a spin-wait: lets the other hardware thread of the core run and saves power.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
