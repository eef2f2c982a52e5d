/*
 * Checks that the node pool returns one node per handle until it is full, and that the heap pops
 * the lowest total first, with ties in push order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Core/NodePool.h"

TEST(NodePool, AcquireFindsOrCreatesUntilFull)
{
    dtSearchNodePool pool(64, 32);
    dtSearchNode* first = pool.acquire(1234);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, pool.acquire(1234));
    EXPECT_EQ(1, pool.nodeCount());
    // Adds 63 handles to the one already present. None equals 1234, which is not a multiple of
    // 7919, so the pool ends at exactly 64.
    for (dtPolyHandle h = 1; h < 64; ++h)
        ASSERT_NE(nullptr, pool.acquire(h * 7919u));
    EXPECT_EQ(64, pool.nodeCount());
    EXPECT_EQ(nullptr, pool.acquire(99999));
    EXPECT_EQ(first, pool.find(1234));
    pool.clear();
    EXPECT_EQ(nullptr, pool.find(1234));
    EXPECT_EQ(0, pool.nodeCount());
}

TEST(NodePool, HeapPopsByTotalAndKeepsEqualTotalsInOrder)
{
    dtSearchHeap heap(16);
    dtSearchNode nodes[5] = {};
    const float totals[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        nodes[i].total = totals[i];
        heap.push(&nodes[i]);
    }
    EXPECT_EQ(1.0f, heap.pop()->total);
    EXPECT_EQ(2.0f, heap.pop()->total);
    EXPECT_EQ(3.0f, heap.pop()->total);
    EXPECT_TRUE(heap.empty());

    nodes[3].total = nodes[4].total = 5;
    heap.push(&nodes[3]);
    heap.push(&nodes[4]);
    EXPECT_EQ(&nodes[3], heap.pop());

    // Lowering a total moves the node above larger totals only.
    heap.clear();
    dtSearchNode a = {}, b = {}, c = {};
    a.total = 1;
    b.total = 4;
    c.total = 6;
    heap.push(&a);
    heap.push(&b);
    heap.push(&c);
    c.total = 2;
    // The heap does not notice a changed total by itself. Going from 6 to 2, c must pass b at 4
    // but stay behind a at 1.
    heap.update(&c);
    EXPECT_EQ(&a, heap.pop());
    EXPECT_EQ(&c, heap.pop());
    EXPECT_EQ(&b, heap.pop());
}
