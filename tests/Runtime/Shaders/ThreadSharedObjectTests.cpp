/*
 * Checks reference counting on ThreadSharedObject, first with plain releases racing on several
 * threads, then with labelled releases of an object placed in labelled storage. Both tests count
 * destructor calls through Counted, so a missing or repeated delete shows in the number.
 */
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

namespace
{
    class Counted : public ThreadSharedObject
    {
    public:
        explicit Counted(int& destroyed) : m_Destroyed(destroyed) {}
        ~Counted() override { ++m_Destroyed; }

    private:
        int& m_Destroyed;
    };
}

TEST(ThreadSharedObjectTest, TheLastReleaseFromAnyThreadDeletesOnce)
{
    int destroyed = 0;
    Counted* object = new Counted(destroyed);
    EXPECT_EQ(object->GetRefCount(), 1) << "the creator holds the first reference";
    constexpr int kThreads = 4, kReferences = 1000;
    // The references are taken before the threads start, so 4 * 1000 releases bring the count from
    // 4001 back to 1 and no thread can reach zero.
    for (int i = 0; i < kThreads * kReferences; ++i)
        object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < kReferences; ++i)
                object->Release();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(ThreadSharedObjectTest, TheLabelledReleaseDestroysAndFreesUnderTheLabelAtTheLastReference)
{
    int destroyed = 0;
    // The storage is allocated under kMemShader, the same label that the releases below pass.
    void* storage = NewWithLabel(sizeof(Counted), kMemShader, true, alignof(Counted), "", __LINE__);
    Counted* object = new (storage) Counted(destroyed);
    object->AddRef();
    object->Release(kMemShader);
    EXPECT_EQ(destroyed, 0);
    object->Release(kMemShader);
    EXPECT_EQ(destroyed, 1) << "the sanitizer build reports the storage if it was not freed";
}
