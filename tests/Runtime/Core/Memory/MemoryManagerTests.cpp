/*
 * Exercises a memory manager private to each test through its whole life: the fallback heap before
 * initialisation, label routing once ThreadInitialize has run, and the fallback again after
 * shutdown. Blocks are allocated under a label, but release and reallocation find the owner from
 * the pointer, so many tests release under a different label on purpose. Leaks show up as non-zero
 * allocator counters; after initialisation the default allocator keeps one permanent entry, the
 * main thread's StackAllocator object. Threads that want a temporary stack call ThreadInitialize
 * first and ThreadCleanup last.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // Far beyond what any allocator can serve, but within what the header of every allocator accepts.
    const size_t kImpossibleSize = size_t(1) << 50;

    // Fixture whose manager starts uninitialised, so a test decides itself when to call Initialize
    // and can allocate before that.
    class MemoryManagerTest : public LocalMemoryManager
    {
    protected:
        // The first call on a manager builds the default allocators as well as the calling
        // thread's stack; later calls from other threads only add a stack for that thread.
        void Initialize() { m_Manager->ThreadInitialize(0); }

        // Gives "none" for an unowned pointer, so a string comparison fails with a readable
        // message instead of dereferencing null.
        const char* OwnerName(const void* block) const
        {
            BaseAllocator* owner = m_Manager->GetAllocatorContainingPtr(block);
            return owner != nullptr ? owner->GetName() : "none";
        }
    };
}

TEST(MemoryLabels, NamesCoverTheBuiltInLabelsAndCustomOnes)
{
    EXPECT_STREQ(GetMemoryLabelName(kMemDefault), "Default");
    EXPECT_STREQ(GetMemoryLabelName(kMemNewDelete), "NewDelete");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempOverflow), "TempOverflow");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempAlloc), "TempAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemWinRTTLS), "WinRTTLS");
    // Pins the numeric value of the label: inserting or removing a label ahead of it shifts the
    // number and fails here.
    EXPECT_EQ(kMemWinRTTLS, 86);
    EXPECT_STREQ(GetMemoryLabelName(100), "Custom");
}

TEST_F(MemoryManagerTest, BeforeInitialisationTheFallbackServesEveryLabel)
{
    // The set mixes ordinary labels with the temporary one and with 100, which lies beyond the
    // built-in labels, because none of them may need an initialised manager.
    for (MemoryLabel label : {MemoryLabel(kMemDefault), MemoryLabel(kMemNewDelete), MemoryLabel(kMemTexture), MemoryLabel(kMemTempAlloc), MemoryLabel(100)})
    {
        void* block = m_Manager->Allocate(32, 16, label);
        EXPECT_STREQ(OwnerName(block), "ALLOC_FALLBACK") << label;
        m_Manager->Deallocate(block, label);
    }
    EXPECT_EQ(m_Manager->GetFallbackAllocator()->GetAllocatedMemorySize(), 0u);
}

TEST_F(MemoryManagerTest, LabelsRouteToTheirAllocators)
{
    Initialize();
    struct Case { MemoryLabel label; const char* allocator; };
    // Two routes are easy to miss: kMemStaticString stays on the fallback even after
    // initialisation, and the unknown label 100 is served by the default allocator.
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"}, {kMemManager, "ALLOC_DEFAULT"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemWinRTTLS, "ALLOC_DEFAULT"}, {100, "ALLOC_DEFAULT"},
        {kMemNewDelete, "IOS new_delete"}, {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"}, {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemTexture, "ALLOC_GFX"},
        {kMemParticles, "ALLOC_DEFAULT"}, {kMemProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemStaticString, "ALLOC_FALLBACK"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    };
    for (const Case& c : cases)
    {
        void* block = m_Manager->Allocate(48, 16, c.label);
        EXPECT_STREQ(OwnerName(block), c.allocator) << c.label;
        // Allocate accepts labels past the built-in range, but GetAllocator answers null for them,
        // so the lookup is compared for built-in labels only.
        if (c.label < kMemLabelCount)
        {
            EXPECT_STREQ(m_Manager->GetAllocator(c.label)->GetName(), c.allocator) << c.label;
        }
        m_Manager->Deallocate(block, c.label);
    }
    EXPECT_EQ(m_Manager->GetAllocator(kMemLabelCount), nullptr);
    EXPECT_EQ(m_Manager->GetAllocator(100), nullptr);
}

TEST_F(MemoryManagerTest, AlignmentsAreRaisedToSixteen)
{
    Initialize();
    struct Case { int requested; int served; };
    // The served alignment is the larger of the request and 16: 4 becomes 16, while 32 stays 32.
    // The four labels reach four different allocators, so each has to keep the rule.
    for (const Case& c : {Case{1, 16}, Case{4, 16}, Case{16, 16}, Case{32, 32}, Case{256, 256}})
    {
        for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemStaticString})
        {
            void* block = m_Manager->Allocate(24, c.requested, label);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.served, 0u) << c.requested << " " << label;
            m_Manager->Deallocate(block, label);
        }
    }
}

TEST_F(MemoryManagerTest, ReleaseWithTheWrongLabelReachesTheOwner)
{
    Initialize();
    void* gfx = m_Manager->Allocate(64, 16, kMemTexture);
    void* temp = m_Manager->Allocate(64, 16, kMemTempAlloc);
    void* fallback = m_Manager->Allocate(64, 16, kMemStaticString);
    // Each block is released under a label that routes elsewhere. The three counters can only drop
    // to zero if the pointer, not the label, picks the allocator.
    m_Manager->Deallocate(gfx, kMemDefault);
    m_Manager->Deallocate(temp, kMemDefault);
    m_Manager->Deallocate(fallback, kMemTempAlloc);
    EXPECT_EQ(Registered("ALLOC_GFX")->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Manager->GetTempAllocator()->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Manager->GetFallbackAllocator()->GetAllocatedMemorySize(), 0u);
}

TEST_F(MemoryManagerTest, BlocksFromBeforeInitialisationAreReleasedByTheFallback)
{
    // Allocated while the fallback serves every label. After Initialize the same label routes to
    // another allocator, so the release has to recognise the older owner.
    void* early = m_Manager->Allocate(100, 16, kMemNewDelete);
    Initialize();
    EXPECT_STREQ(OwnerName(early), "ALLOC_FALLBACK");
    m_Manager->Deallocate(early, kMemNewDelete);
    EXPECT_EQ(m_Manager->GetFallbackAllocator()->GetAllocatedMemorySize(), 0u);
}

TEST_F(MemoryManagerTest, TemporaryMemoryOnAThreadWithoutAStackComesFromTheDefaultAllocator)
{
    Initialize();
    // This thread never calls ThreadInitialize and so has no stack; the temporary request must
    // still succeed, and its release must find the default allocator again.
    std::thread worker([this] {
        void* block = m_Manager->Allocate(100, 16, kMemTempAlloc);
        EXPECT_STREQ(OwnerName(block), "ALLOC_DEFAULT");
        m_Manager->Deallocate(block, kMemTempAlloc);
    });
    worker.join();
    EXPECT_EQ(Registered("ALLOC_DEFAULT")->GetAllocatedMemorySize(),
              static_cast<uint64_t>(sizeof(StackAllocator))); // only the main thread's stack object
}

// The manager bumps and pops the thread's stack inline for the common case; every other case (wider
// alignment, release below the top, a block that does not fit) must reach the same stack or its overflow.
TEST_F(MemoryManagerTest, TemporaryMemoryStaysOnTheThreadStackOnEveryPath)
{
    Initialize();
    StackAllocator* stack = m_Manager->GetTempAllocator()->GetThreadAllocator();
    ASSERT_NE(stack, nullptr);
    char* a = static_cast<char*>(m_Manager->Allocate(100, 16, kMemTempAlloc));
    char* b = static_cast<char*>(m_Manager->Allocate(100, 64, kMemTempAlloc));
    char* c = static_cast<char*>(m_Manager->Allocate(100, 8, kMemTempAlloc));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    // A block of 100 bytes occupies 112, the next multiple of 16, and a 16-byte header precedes
    // the following block. The request for alignment 8 is raised to 16, so no further padding
    // appears.
    EXPECT_EQ(c, b + 112 + 16);
    // The counter adds up requested sizes, 3 * 100, without headers or rounding.
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 300u);
    // 1 MiB cannot fit the 512 KiB stack, so the block is counted as overflow and the stack's own
    // figure stays at 300.
    void* overflow = m_Manager->Allocate(1024 * 1024, 16, kMemTempAlloc);
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 300u);
    EXPECT_GE(stack->GetOverflowBytes(), 1024 * 1024);
    m_Manager->Deallocate(overflow, kMemTempAlloc);
    EXPECT_EQ(stack->GetOverflowBytes(), 0);

    m_Manager->Deallocate(b, kMemTempAlloc); // below the top: only marked
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 200u);
    m_Manager->Deallocate(c, kMemTempAlloc); // reclaims c and b
    // Landing directly behind a proves that b's space, including the padding for its 64-byte
    // alignment, was reclaimed when c was released.
    EXPECT_EQ(m_Manager->Allocate(1, 16, kMemTempAlloc), a + 112 + 16);
    m_Manager->Deallocate(a + 112 + 16, kMemTempAlloc);
    m_Manager->Deallocate(a, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack->GetPeakAllocatedMemorySize(), 300u);
}

TEST_F(MemoryManagerTest, ThreadsGetTheirOwnStacks)
{
    Initialize();
    StackAllocator* mainStack = m_Manager->GetTempAllocator()->GetThreadAllocator();
    ASSERT_NE(mainStack, nullptr);
    EXPECT_EQ(mainStack->GetBlockSize(), 512u * 1024);
    std::thread worker([this, mainStack] {
        m_Manager->ThreadInitialize(0);
        StackAllocator* stack = m_Manager->GetTempAllocator()->GetThreadAllocator();
        ASSERT_NE(stack, nullptr);
        EXPECT_NE(stack, mainStack);
        EXPECT_EQ(stack->GetBlockSize(), 64u * 1024);
        EXPECT_EQ(m_Manager->GetTempAllocator()->GetReservedSizeTotal(), (512u + 64u) * 1024);
        // Resizes the calling thread's stack in place: the same object goes from 64 to 256 KiB. It
        // is done before the thread has any temporary block on it.
        m_Manager->SetTempAllocatorSize(256 * 1024);
        EXPECT_EQ(stack->GetBlockSize(), 256u * 1024);
        void* block = m_Manager->Allocate(1000, 16, kMemTempAlloc);
        EXPECT_TRUE(stack->Contains(block));
        FreeTempMemory(nullptr);
        m_Manager->Deallocate(block, kMemTempAlloc);
        // Cleanup on a worker drops only that worker's stack. The manager stays initialised and
        // the reserved total falls from 576 back to 512 KiB, unlike cleanup on the initialising
        // thread, which shuts the manager down.
        m_Manager->ThreadCleanup();
        EXPECT_EQ(m_Manager->GetTempAllocator()->GetThreadAllocator(), nullptr);
    });
    worker.join();
    EXPECT_TRUE(m_Manager->IsInitialized());
    EXPECT_EQ(m_Manager->GetTempAllocator()->GetReservedSizeTotal(), 512u * 1024);
}

TEST_F(MemoryManagerTest, ReallocationMovesBlocksBetweenAllocatorsWithTheirContents)
{
    Initialize();
    struct Case { MemoryLabel from; MemoryLabel to; };
    for (const Case& c : {Case{kMemNewDelete, kMemDefault}, Case{kMemDefault, kMemNewDelete}, Case{kMemTempAlloc, kMemTexture},
                          Case{kMemStaticString, kMemDefault}})
    {
        char* block = static_cast<char*>(m_Manager->Allocate(40, 16, c.from));
        memcpy(block, "0123456789012345678901234567890123456789", 40);
        // Only the destination label is passed, so the manager has to find the source allocator
        // from the pointer, copy the 40 old bytes and release the old block there.
        char* moved = static_cast<char*>(m_Manager->Reallocate(block, 4000, 16, c.to));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(memcmp(moved, "0123456789012345678901234567890123456789", 40), 0) << c.from << " -> " << c.to;
        EXPECT_EQ(m_Manager->GetAllocatorContainingPtr(moved), m_Manager->GetAllocator(c.to));
        m_Manager->Deallocate(moved, c.to);
    }
    // Any source block left behind by a move would show here; the default allocator may hold
    // nothing but the main thread's stack object.
    for (int i = 0; i < m_Manager->GetRegisteredAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = m_Manager->GetRegisteredAllocator(i);
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), allocator == Registered("ALLOC_DEFAULT") ? sizeof(StackAllocator) : 0u)
            << allocator->GetName();
    }
}

TEST_F(MemoryManagerTest, AFailedReallocationKeepsTheOldBlock)
{
    Initialize();
    for (MemoryLabel label : {kMemDefault, kMemTempAlloc, kMemNewDelete})
    {
        char* block = static_cast<char*>(m_Manager->Allocate(16, 16, label));
        block[0] = 42;
        // A null result does not consume the old block: it keeps its contents and its owner, and
        // the caller still has to release it.
        EXPECT_EQ(m_Manager->Reallocate(block, kImpossibleSize, 16, label, kAllocateMayFail), nullptr);
        EXPECT_EQ(block[0], 42);
        EXPECT_NE(m_Manager->GetAllocatorContainingPtr(block), nullptr);
        m_Manager->Deallocate(block, label);
    }
}

TEST_F(MemoryManagerTest, OutOfMemoryIsReportedWithTheRequestAndTheOverview)
{
    Initialize();
    ConsoleCapture console;
    // Alignment 4 and label 100 are chosen because the report shows them converted: "16 alignment"
    // after raising, and "Custom" for a label without a name of its own.
    EXPECT_EQ(m_Manager->Allocate(kImpossibleSize, 4, 100, kAllocateOptionNone, "Caller", 77), nullptr);
    const std::string expectedStart =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: " + std::to_string(kImpossibleSize) + "B with 16 alignment. MemoryLabel: Custom\n"
        "Allocation happend at: Line:77 in Caller\n"
        "Memory overview\n\n";
    // One report of a failed check; the console shows the text twice: printed plain, then as the report.
    const std::vector<ConsoleCapture::Report> reports = console.Reports();
    ASSERT_EQ(reports.size(), 1u) << console.Text();
    EXPECT_EQ(reports[0].message.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(reports[0].mode, uint32_t(kLogModeFailedCheck));
    const std::vector<std::string> lines = console.Lines();
    ASSERT_EQ(lines.size(), 2u) << console.Text();
    EXPECT_EQ(lines[0], reports[0].message);
    EXPECT_EQ(lines[1].substr(0, expectedStart.size()), expectedStart);

    // With kAllocateMayFail the caller takes over handling the null, so the same failure must
    // print nothing at all.
    ConsoleCapture quiet;
    EXPECT_EQ(m_Manager->Allocate(kImpossibleSize, 16, kMemDefault, kAllocateMayFail), nullptr);
    EXPECT_EQ(quiet.Text(), "");
}

TEST_F(MemoryManagerTest, TheOverviewListsTheRegisteredAllocatorsInOrder)
{
    Initialize();
    void* texture = m_Manager->Allocate(1000, 16, kMemTexture);
    // This block lives beside the 1000-byte one for a moment, which lifts the peak to 4000 while
    // the used figure returns to 1000. The reserved 1019 bytes are the remaining block plus 19
    // bytes of overhead.
    m_Manager->Deallocate(m_Manager->Allocate(3000, 16, kMemTexture), kMemTexture);
    TempString text;
    m_Manager->GetMemoryOverview(text);
    // Read from the allocator instead of written as a constant. The fallback and temporary
    // allocators do not appear in the expected text.
    const uint64_t defaultReserved = Registered("ALLOC_DEFAULT")->GetReservedSizeTotal();
    const std::string expected =
        "Memory overview\n\n"
        "\n[ ALLOC_DEFAULT ] used: " + std::to_string(sizeof(StackAllocator)) + "B | peak: " + std::to_string(sizeof(StackAllocator)) +
        "B | reserved: " + std::to_string(defaultReserved) + "B \n"
        "\n[ IOS new_delete ] used: 0B | peak: 0B | reserved: 0B \n"
        "\n[ ALLOC_GAMEOBJECT ] used: 0B | peak: 0B | reserved: 0B \n"
        "\n[ ALLOC_GFX ] used: 1000B | peak: 4000B | reserved: 1019B \n"
        "\n[ ALLOC_PROFILER ] used: 0B | peak: 0B | reserved: 0B \n";
    EXPECT_EQ(std::string(text.c_str()), expected);
    m_Manager->Deallocate(texture, kMemTexture);
}

TEST_F(MemoryManagerTest, ShutdownReturnsEveryLabelToTheFallback)
{
    Initialize();
    void* orphan = m_Manager->Allocate(64, 16, kMemDefault);
    // Called on the initialising thread, this tears down the whole manager while orphan is still
    // allocated, leaving a block without an owner.
    m_Manager->ThreadCleanup();
    EXPECT_FALSE(m_Manager->IsInitialized());
    EXPECT_EQ(m_Manager->GetRegisteredAllocatorCount(), 0);
    EXPECT_EQ(m_Manager->GetTempAllocator(), nullptr);

    ConsoleCapture console;
    m_Manager->Deallocate(orphan, kMemDefault);  // its allocator is gone: ignored
    EXPECT_EQ(console.Text(), "");
    void* late = m_Manager->Allocate(64, 16, kMemTexture);
    EXPECT_STREQ(OwnerName(late), "ALLOC_FALLBACK");
    m_Manager->Deallocate(late, kMemTexture);

    // The defaults are not built twice.
    m_Manager->ThreadInitialize(0);
    EXPECT_FALSE(m_Manager->IsInitialized());
    // The user pointer lies 4 + 12 + 16 = 32 bytes past the start of the raw block, and free needs
    // that start. A change to the default allocator's header or padding must be mirrored here.
    free(static_cast<char*>(orphan) - 4 - 12 - 16); // the default allocator's raw block (gap 12)
}

TEST_F(MemoryManagerTest, AnUnknownPointerIsReportedAndNotFreed)
{
    Initialize();
    // Comes straight from malloc, so no registered allocator can claim it; the manager must report
    // it and leave it alone.
    void* foreign = malloc(64);
    ConsoleCapture console;
    m_Manager->Deallocate(foreign, kMemDefault);
    EXPECT_NE(console.Text().find("no allocator owns it"), std::string::npos);
    memset(foreign, 0, 64);  // still ours: it was not passed to free
    free(foreign);
}

TEST_F(MemoryManagerTest, FrameMaintenanceGrowsTheThreadStackAfterOverflow)
{
    Initialize();
    StackAllocator* stack = m_Manager->GetTempAllocator()->GetThreadAllocator();
    void* big = m_Manager->Allocate(600 * 1024, 16, kMemTempAlloc);
    EXPECT_GT(stack->GetOverflowBytes(), 0);
    m_Manager->Deallocate(big, kMemTempAlloc);
    // The temporary allocator itself does nothing per frame; the stack grows when maintained directly.
    m_Manager->FrameMaintenance(false);
    EXPECT_EQ(stack->GetBlockSize(), 512u * 1024);
    // The stack grows although the overflowing block is already released, so a past overflow is
    // enough to trigger growth. It is empty at this point, with no live blocks to move.
    stack->FrameMaintenance(false);
    EXPECT_EQ(stack->GetBlockSize(), 2u * 1024 * 1024);
}

TEST_F(MemoryManagerTest, ThreadsShareTheHeapAllocatorsSafely)
{
    Initialize();
    const MemoryLabel labels[] = {kMemDefault, kMemNewDelete, kMemTexture, kMemBaseObject, kMemStaticString, kMemTempAlloc};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([this, t, &labels] {
            m_Manager->ThreadInitialize(0);
            std::vector<std::pair<unsigned char*, MemoryLabel>> live;
            for (int i = 0; i < 3000; ++i)
            {
                // The thread number shifts the starting label, so at the same step the four
                // threads use different allocators, while over time each thread visits all six.
                const MemoryLabel label = labels[(i + t) % 6];
                const size_t size = 1 + (i * 37 + t) % 700;
                unsigned char* block = static_cast<unsigned char*>(m_Manager->Allocate(size, 16, label));
                ASSERT_NE(block, nullptr);
                // Sizes run from 1 to 700, so the first byte always exists. It carries the thread
                // number, and a block handed to two threads at once would show a foreign value
                // when checked before release.
                block[0] = static_cast<unsigned char>(t);
                live.emplace_back(block, label);
                // One release for every two allocations lets the list grow to 1500 live blocks. At
                // i = 3 it holds three entries and index 21 % 3 = 0 is released as kMemDefault,
                // whatever its real label.
                if (i % 2 == 1)
                {
                    // Released out of order and, every third time, under the wrong label.
                    const size_t index = (i * 7) % live.size();
                    ASSERT_EQ(live[index].first[0], t);
                    m_Manager->Deallocate(live[index].first, i % 3 == 0 ? kMemDefault : live[index].second);
                    live.erase(live.begin() + index);
                }
            }
            // The rest is released before ThreadCleanup, because temporary blocks belong to this
            // thread's stack, which cleanup removes.
            for (auto& entry : live)
                m_Manager->Deallocate(entry.first, entry.second);
            m_Manager->ThreadCleanup();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Manager->GetFallbackAllocator()->GetAllocatedMemorySize(), 0u);
    for (const char* name : {"IOS new_delete", "ALLOC_GFX", "ALLOC_GAMEOBJECT"})
        EXPECT_EQ(Registered(name)->GetAllocatedMemorySize(), 0u) << name;
    // The workers' stack objects must be gone as well; only the main thread's remains.
    EXPECT_EQ(Registered("ALLOC_DEFAULT")->GetAllocatedMemorySize(), sizeof(StackAllocator));
}
