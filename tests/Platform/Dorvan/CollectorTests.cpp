/*
 * Exercises garbage collection through the runtime's native interface: thread attachment, strong
 * and weak handles, finalisers, collection during allocation on other threads, and liveness walks.
 * Stacks are scanned conservatively, so the tests that expect an object to be freed create it and
 * look at it inside RunOnFreshStack, and carry only handles and marks across collections.
 * Finalisation takes a fixed order of steps: a collection finds the object unreachable, the main
 * thread's pump runs the finaliser, and a later collection can then free the memory.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/Platform/Dorvan/FreshStack.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace dorvan;
using namespace dorvantest;

namespace
{
// Collects from a stack of its own, so leftovers of the calling test's work are less likely to be
// taken for references.
void CollectOnFreshStack()
{
    RunOnFreshStack([] { dorvan_collect_garbage(0); });
}

TEST(Collector, AnAttachedThreadIsCurrentUntilItDetaches)
{
    // A new std::thread starts unattached, which the main thread can't show. A failed ASSERT
    // inside the lambda leaves only the lambda, so the join still happens.
    std::thread([] {
        EXPECT_EQ(dorvan_thread_current(), nullptr);
        DorvanThread* thread = dorvan_thread_attach(dorvan_current_domain());
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(dorvan_thread_current(), thread);
        dorvan_thread_detach(thread);
        EXPECT_EQ(dorvan_thread_current(), nullptr);
    }).join();
}

TEST(Collector, StrongHandleKeepsItsObjectAndWeakHandleReadsNullAfter)
{
    if (!HeapCollects())
        GTEST_SKIP() << "the arena back end never frees";
    // Handles are plain numbers, so keeping them in this frame does not keep the objects alive as
    // pointers would.
    uint32_t strong = 0, weakToKept = 0, weakToLost = 0;
    RunOnFreshStack([&] {
        Node* kept = New<Node>();
        kept->m_Value = 17;
        kept->m_Next = New<Node>();  // reachable only through the kept node
        kept->m_Next->m_Value = 18;
        strong = dorvan_gc_handle_new(kept, true);
        weakToKept = dorvan_gc_handle_new_weakref(kept, false);
        weakToLost = dorvan_gc_handle_new_weakref(New<Node>(), false);
    });
    CollectOnFreshStack();
    Node* kept = static_cast<Node*>(dorvan_gc_handle_target(strong));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_Value, 17);
    EXPECT_EQ(kept->m_Next->m_Value, 18);
    EXPECT_EQ(dorvan_gc_handle_target(weakToKept), kept);
    EXPECT_EQ(dorvan_gc_handle_target(weakToLost), nullptr);
    kept = nullptr;

    // The strong handle was what held the node through the collection. The weak handles need
    // freeing as well, although one of them already reads null.
    dorvan_gc_handle_free(strong);
    EXPECT_EQ(dorvan_gc_handle_target(strong), nullptr) << "a freed handle reads null";
    dorvan_gc_handle_free(weakToKept);
    dorvan_gc_handle_free(weakToLost);
}

TEST(Collector, HandlesAreReusedAndBadHandlesAreHarmless)
{
    StatusRecorder recorder;
    Plant* plant = New<Plant>();
    uint32_t handle = dorvan_gc_handle_new(plant, true);
    EXPECT_NE(handle, 0u);
    dorvan_gc_handle_free(handle);
    // Had the second call put the slot on the free list twice, the next two allocations would both
    // return it. The check that first and second differ would catch that.
    dorvan_gc_handle_free(handle);  // twice: reported, the free list stays intact
    EXPECT_EQ(recorder.Count(), 1u);
    uint32_t first = dorvan_gc_handle_new(plant, true);
    uint32_t second = dorvan_gc_handle_new(plant, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(dorvan_gc_handle_target(0), nullptr);
    EXPECT_EQ(dorvan_gc_handle_target(0xFFFFFFF2u), nullptr);
    dorvan_gc_handle_free(first);
    dorvan_gc_handle_free(second);
}

// A finalisable object with a mark no other object of the program has.
Finalizable* NewMarkedFinalizable()
{
    // Counts on across tests and is not reset, because the finalisers of all tests add to the same
    // gFinalizedMarks list.
    static int lastMark = 0;
    Finalizable* object = New<Finalizable>();
    object->m_Mark = ++lastMark;
    return object;
}

// The marks among the given ones whose finalisers have run, in order, once per run.
std::vector<int> FinalizedAmong(const std::vector<int>& marks)
{
    // The filter is needed because a pump may also run finalisers of objects left over from other
    // tests.
    std::vector<int> ran;
    for (int mark : gFinalizedMarks)
        if (std::find(marks.begin(), marks.end(), mark) != marks.end())
            ran.push_back(mark);
    return ran;
}

TEST(Collector, FinalisersRunOnlyAtTheMainThreadPump)
{
    if (!HeapCollects())
        GTEST_SKIP() << "the arena back end never frees";
    // Filled in step with weak: the mark and the handle at one index belong to the same object.
    std::vector<int> marks;
    std::vector<uint32_t> weak;
    RunOnFreshStack([&] {
        for (int i = 0; i < 3; ++i)
        {
            Finalizable* object = NewMarkedFinalizable();
            marks.push_back(object->m_Mark);
            weak.push_back(dorvan_gc_handle_new_weakref(object, false));
        }
    });
    CollectOnFreshStack();
    // The collection scans stacks conservatively, so a stale slot may keep one of the objects: the test
    // follows those it freed (their short weak handles read null once they await their finalisers).
    std::vector<int> freed;
    // Reading a live target yields its address, so this too runs on a separate stack. Going by
    // index also leaves freed in ascending order, as marks are handed out in rising numbers.
    RunOnFreshStack([&] {
        for (size_t i = 0; i < weak.size(); ++i)
            if (dorvan_gc_handle_target(weak[i]) == nullptr)
                freed.push_back(marks[i]);
    });
    ASSERT_FALSE(freed.empty()) << "the collection freed none of three unreachable objects";
    EXPECT_TRUE(FinalizedAmong(marks).empty()) << "collection itself runs no finaliser";
    // Made only now, so its count covers nothing but the refused pump on the other thread.
    StatusRecorder refusals;
    std::thread([] {
        DorvanThread* thread = dorvan_thread_attach(dorvan_current_domain());
        EXPECT_EQ(dorvan_gc_run_finalizers(), 0) << "another thread's pump runs nothing";
        dorvan_thread_detach(thread);
    }).join();
    EXPECT_EQ(refusals.Count(), 1u);
    EXPECT_TRUE(FinalizedAmong(marks).empty());
    dorvan_gc_run_finalizers();
    std::vector<int> ran = FinalizedAmong(marks);
    // The test relies on no order among finalisers, so the marks are sorted to match freed, which
    // is already ascending.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, freed);
    dorvan_gc_run_finalizers();
    EXPECT_EQ(FinalizedAmong(marks).size(), freed.size()) << "each finaliser runs once";
    for (uint32_t handle : weak)
        dorvan_gc_handle_free(handle);
}

// Follows one object through both stages. The short weak handle clears as soon as the object is
// found unreachable, while the long one holds on until the finaliser has run and another
// collection has passed.
TEST(Collector, WeakHandleTrackingResurrectionClearsAfterTheFinaliser)
{
    if (!HeapCollects())
        GTEST_SKIP() << "the arena back end never frees";
    int mark = 0;
    uint32_t shortWeak = 0, longWeak = 0;
    RunOnFreshStack([&] {
        Finalizable* object = NewMarkedFinalizable();
        mark = object->m_Mark;
        shortWeak = dorvan_gc_handle_new_weakref(object, false);
        longWeak = dorvan_gc_handle_new_weakref(object, true);
    });
    CollectOnFreshStack();
    // Each flag starts at the opposite of what is expected, so a check that did not run would fail
    // the test.
    bool shortCleared = false, longCleared = true;
    RunOnFreshStack([&] {
        shortCleared = dorvan_gc_handle_target(shortWeak) == nullptr;
        longCleared = dorvan_gc_handle_target(longWeak) == nullptr;
    });
    EXPECT_TRUE(shortCleared);
    EXPECT_FALSE(longCleared) << "kept for its pending finaliser";
    // The pump runs only on the main thread, and the finaliser leaves the object's address below this
    // frame.
    dorvan_gc_run_finalizers();
    EXPECT_EQ(FinalizedAmong({mark}), std::vector<int>{mark});
    // Wipes the address the finaliser left behind, which the conservative scan could otherwise
    // take for a reference and so keep the object for another round.
    ScrubStackBelowCaller();
    CollectOnFreshStack();
    RunOnFreshStack([&] { longCleared = dorvan_gc_handle_target(longWeak) == nullptr; });
    EXPECT_TRUE(longCleared);
    dorvan_gc_handle_free(shortWeak);
    dorvan_gc_handle_free(longWeak);
}

TEST(Collector, AttachedThreadsAllocateWhileTheMainThreadCollects)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 3000;
    std::atomic<int> running{kThreads};
    std::atomic<int> corrupted{0};
    std::atomic<int> collections{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            DorvanThread* thread = dorvan_thread_attach(dorvan_current_domain());
            // The counter rises after the first collection has finished, so the lists are built
            // while the main thread goes on to the later ones.
            while (collections.load() == 0)  // allocate once the main thread is collecting
                std::this_thread::yield();
            for (int round = 0; round < 3; ++round)
            {
                // The list is held only by this thread's stack.
                Node* head = nullptr;
                for (int i = 0; i < kNodes; ++i)
                {
                    Node* node = New<Node>();
                    // Values differ across threads and positions, so a node that was freed and
                    // reused shows up as a wrong number. Thread 1 writes 3000 to 5999.
                    node->m_Value = t * kNodes + i;
                    node->m_Next = head;
                    head = node;
                    if (i % 500 == 0)
                        NewArrayOf<int32_t>(1000);  // garbage
                }
                // New nodes go in at the head, so the walk meets the values in falling order:
                // thread 1 starts at 5999.
                int expected = t * kNodes + kNodes - 1;
                for (Node* node = head; node; node = node->m_Next, --expected)
                    if (node->m_Value != expected)
                        ++corrupted;
            }
            dorvan_thread_detach(thread);
            // Comes after the detach, so the main thread keeps collecting until no worker is
            // attached and only then blocks in join.
            --running;
        });
    }
    // Has to run before the joins: the workers spin until a first collection is counted, so
    // joining first would wait forever.
    do
    {
        dorvan_collect_garbage(0);
        ++collections;
    } while (running.load() > 0);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_GE(collections.load(), 1);
}

// Gathers the results of one liveness walk and is passed to Collect as its user data.
struct Found
{
    std::vector<Object*> objects;
    int batches = 0;
};

void Collect(DorvanObject** objects, int count, void* userData)
{
    Found* found = static_cast<Found*>(userData);
    // Appends, since one walk may call this several times with a part of the result each time.
    found->objects.insert(found->objects.end(), objects, objects + count);
    ++found->batches;
}

bool Contains(const Found& found, Object* object)
{
    return std::find(found.objects.begin(), found.objects.end(), object) != found.objects.end();
}

TEST(Liveness, ReportsWhatStaticsReachButNotWhatOnlyAHandleHolds)
{
    AssetHolder* holder = New<AssetHolder>();
    holder->m_Asset = New<Asset>();
    // Elements 0 and 2 stay null, so the walk must step over them. That leaves two assets to find
    // from the static: m_Asset and element 1.
    holder->m_More = NewArrayOf<Asset*>(3);
    (*holder->m_More)[1] = New<Asset>();
    AssetHolder::s_Current = holder;
    Asset* handled = New<Asset>();
    uint32_t handle = NewHandle(handled);

    // Static because the lambdas passed below capture nothing. They are reset on the next line
    // since their values would outlast a repeated run of the test.
    static int worldStops = 0, worldStarts = 0;
    worldStops = worldStarts = 0;
    Found found;
    // A maximum of 1 object per batch makes the two assets arrive in two calls.
    DorvanLivenessState* state = dorvan_liveness_begin(
        Asset::StaticClass(), 1, &Collect, &found, [] { ++worldStops; }, [] { ++worldStarts; });
    EXPECT_EQ(worldStops, 1);
    dorvan_liveness_from_statics(state);
    dorvan_liveness_end(state);
    EXPECT_EQ(worldStarts, 1);

    EXPECT_TRUE(Contains(found, holder->m_Asset));
    EXPECT_TRUE(Contains(found, (*holder->m_More)[1])) << "array elements are followed";
    EXPECT_FALSE(Contains(found, handled)) << "GC handles are no roots";
    EXPECT_FALSE(Contains(found, holder)) << "only the filter class is reported";
    EXPECT_EQ(found.objects.size(), 2u);
    EXPECT_EQ(found.batches, 2) << "batches hold at most the maximum count";

    Found fromRoot;
    // No filter class and no world callbacks: null is accepted for all three. The limit of 100 is
    // far above the single object expected.
    state = dorvan_liveness_begin(nullptr, 100, &Collect, &fromRoot, nullptr, nullptr);
    dorvan_liveness_from_root(handled, state);
    dorvan_liveness_end(state);
    EXPECT_EQ(fromRoot.objects, std::vector<Object*>{handled}) << "a given root is scanned; no filter reports all";

    // A static is a root, so leaving it set would keep the holder and its assets alive for the
    // tests that follow.
    AssetHolder::s_Current = nullptr;
    FreeHandle(handle);
}
}  // namespace
