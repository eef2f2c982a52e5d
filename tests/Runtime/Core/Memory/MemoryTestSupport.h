#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A memory manager of the test's own, with the calling thread recorded as the main thread, so that a
// test can initialise and shut it down without touching the process-wide one.
class LocalMemoryManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if VORNA_SYSTEM_ALLOCATOR
        GTEST_SKIP() << "the memory manager routes to the system heap in this build";
#endif
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        m_Area = aligned_alloc(16, MemoryManager::GetPlacementAreaSize());
        m_Manager = MemoryManager::CreateInArea(m_Area);
    }

    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        if (m_Manager->IsInitialized())
            m_Manager->ThreadCleanup();
        m_Manager->~MemoryManager();
        free(m_Area);
    }

    BaseAllocator* Registered(const char* name) const
    {
        for (int i = 0; i < m_Manager->GetRegisteredAllocatorCount(); ++i)
            if (std::string(m_Manager->GetRegisteredAllocator(i)->GetName()) == name)
                return m_Manager->GetRegisteredAllocator(i);
        return nullptr;
    }

    void* m_Area = nullptr;
    MemoryManager* m_Manager = nullptr;
};
