/*
 * Runs a callable on a thread with its own mapped stack and wipes dead stack space, so that
 * conservative scans meet no stale addresses.
 */
#include "tests/Platform/Dorvan/FreshStack.h"

#include "Platform/Dorvan/DorvanApi.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <pthread.h>
#include <sys/mman.h>

namespace dorvantest
{
void RunOnFreshStack(const std::function<void()>& body)
{
    constexpr size_t kStackSize = 1 << 20;
    void* stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, kStackSize);
    auto run = [](void* argument) -> void* {
        DorvanThread* thread = dorvan_thread_attach(dorvan_current_domain());
        (*static_cast<const std::function<void()>*>(argument))();
        dorvan_thread_detach(thread);
        return nullptr;
    };
    pthread_t thread;
    // Passing the address of body is enough, because the join below keeps the caller here until
    // the thread has finished with it.
    const int created = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (created == 0)
        pthread_join(thread, nullptr);
    munmap(stack, kStackSize);
    // Checked last because a failed ASSERT returns at once and would leave the stack mapped.
    ASSERT_EQ(created, 0);
}

[[gnu::noinline]] void ScrubStackBelowCaller()
{
    // Volatile keeps the compiler from dropping stores that nothing reads.
    volatile char frames[64 * 1024];
    for (size_t i = 0; i < sizeof(frames); ++i)
        frames[i] = 0;
}
}  // namespace dorvantest
