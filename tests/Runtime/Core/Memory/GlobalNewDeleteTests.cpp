/*
 * Checks that the global new and delete operators obtain their memory from the process-wide memory
 * manager, by asking the manager which allocator owns each returned pointer. It covers zero-size,
 * over-aligned, array, throwing and nothrow requests, then runs string churn on four threads. The
 * first two tests skip themselves when the system heap serves the operators.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// These run on the process-wide manager in whatever state the test program left it (normally not
// initialised: the fallback heap serves the operators).

TEST(GlobalNewDelete, EveryFormGoesThroughTheManager)
{
#if VORNA_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the memory manager routes to the system heap in this build";
#endif
    MemoryManager& manager = GetMemoryManager();
    void* zero = operator new(0);
    BaseAllocator* owner = manager.GetAllocatorContainingPtr(zero);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetPtrSize(zero), 4u);  // size 0 allocates 4 bytes
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 16, 0u);
    operator delete(zero);

    // Unlike the throwing form above, the nothrow form passes size 0 through unchanged, so the
    // owner reports 0 bytes, yet the pointer is still non-null and must be deleted.
    void* nothrowZero = operator new(0, std::nothrow);
    ASSERT_NE(nothrowZero, nullptr);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(nothrowZero)->GetPtrSize(nothrowZero), 0u);
    operator delete(nothrowZero, std::nothrow);

    struct alignas(128) Wide { char bytes[128]; };
    std::unique_ptr<Wide> wide(new Wide());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 128, 0u);
    EXPECT_NE(manager.GetAllocatorContainingPtr(wide.get()), nullptr);

    std::unique_ptr<int[]> array(new int[1000]);
    EXPECT_NE(manager.GetAllocatorContainingPtr(array.get()), nullptr);
}

TEST(GlobalNewDelete, TheThrowingFormReportsAndThrowsInsteadOfReturningNull)
{
#if VORNA_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the memory manager routes to the system heap in this build";
#endif
    ConsoleCapture console;
    EXPECT_THROW((void)operator new(size_t(1) << 50), std::bad_alloc);
    EXPECT_EQ(operator new(size_t(1) << 50, std::nothrow), nullptr);
    EXPECT_THROW((void)operator new[](size_t(1) << 50), std::bad_alloc);
    // Uninitialised, the fallback heap serves the request and the manager passes the null on; once
    // initialised, the report names the operator.
    if (GetMemoryManager().IsInitialized())
    {
        EXPECT_NE(console.Text().find("Allocation happend at: Line:0 in Overloaded New\n"), std::string::npos);
    }
}

TEST(GlobalNewDelete, ManyThreadsAllocateAndReleaseConcurrently)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t] {
            std::vector<std::string> strings;
            for (int i = 0; i < 2000; ++i)
            {
                // Lengths run from 16 to 315 characters, so most strings need a heap block and
                // sizes differ between neighbours; thread 1 at i = 2 gets 16 + 15 = 31.
                strings.emplace_back(std::string(16 + (i * 7 + t) % 300, static_cast<char>('a' + t)));
                // Erasing from the middle releases blocks in another order than they were
                // allocated.
                if (i % 3 == 0)
                    strings.erase(strings.begin() + strings.size() / 2);
            }
            for (const std::string& s : strings)
                ASSERT_EQ(s[0], static_cast<char>('a' + t));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}
