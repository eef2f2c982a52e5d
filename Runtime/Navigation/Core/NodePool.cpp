/*
 * Provides the bookkeeping for graph searches: a fixed pool that finds or creates one node per
 * polygon handle, and a binary heap that hands out the node with the lowest total. The pool chains
 * nodes by index through hash buckets and never moves them, so node pointers hold until clear()
 * reuses the slots. The heap stores only pointers to nodes, and neither push nor pop checks its
 * bounds.
 */
#include "Runtime/Navigation/Core/NodePool.h"

#include <cstring>

#include "Runtime/Navigation/Core/NavMemory.h"

namespace
{
const uint16_t kNone = 0xffff;
}

uint32_t dtSearchNodePool::hashHandle(dtPolyHandle handle)
{
    uint32_t h = handle;
    h = ~(h << 15) + h;
    h = h ^ (h >> 10);
    h = h + (h << 3);
    h = h ^ (h >> 6);
    h = h + ~(h << 11);
    h = h ^ (h >> 16);
    return h;
}

// bucketCount must be a power of two, because buckets are chosen with a mask of bucketCount - 1.
// Filling with 0xff bytes sets every entry to kNone.
dtSearchNodePool::dtSearchNodePool(int maxNodes, int bucketCount)
    : m_Nodes(navAllocateArray<dtSearchNode>(size_t(maxNodes))), m_Buckets(navAllocateArray<uint16_t>(size_t(bucketCount))),
      m_Next(navAllocateArray<uint16_t>(size_t(maxNodes))), m_MaxNodes(maxNodes), m_BucketCount(bucketCount), m_NodeCount(0)
{
    if (m_Buckets)
        std::memset(m_Buckets, 0xff, sizeof(uint16_t) * size_t(bucketCount));
    if (m_Next)
        std::memset(m_Next, 0xff, sizeof(uint16_t) * size_t(maxNodes));
}

dtSearchNodePool::~dtSearchNodePool()
{
    navFree(m_Nodes);
    navFree(m_Buckets);
    navFree(m_Next);
}

void dtSearchNodePool::clear()
{
    // m_Next needs no reset, since acquire writes a node's entry before linking it.
    std::memset(m_Buckets, 0xff, sizeof(uint16_t) * size_t(m_BucketCount));
    m_NodeCount = 0;
}

dtSearchNode* dtSearchNodePool::find(dtPolyHandle handle)
{
    for (uint16_t i = m_Buckets[hashHandle(handle) & uint32_t(m_BucketCount - 1)]; i != kNone; i = m_Next[i])
        if (m_Nodes[i].handle == handle)
            return &m_Nodes[i];
    return nullptr;
}

// Returns the existing node with its search state, or a new one with state 0; null when the pool
// is used up.
dtSearchNode* dtSearchNodePool::acquire(dtPolyHandle handle)
{
    const uint32_t bucket = hashHandle(handle) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_Buckets[bucket]; i != kNone; i = m_Next[i])
        if (m_Nodes[i].handle == handle)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t index = uint16_t(m_NodeCount++);
    dtSearchNode& node = m_Nodes[index];
    node.cost = 0;
    node.total = 0;
    node.state = 0;
    node.handle = handle;
    m_Next[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
    return &node;
}

// Reversing destroys the parent links, so a chain can be written only once. For nodes 0, 3, 7 the
// stored parents 0, 1, 4 become 4, 8, 0. A chain that exactly fills path also sets
// NAV_BUFFER_FULL.
int dtSearchNodePool::writeChainFromStart(dtSearchNode* last, dtPolyHandle* path, int maxPath, NavStatus& details)
{
    if (maxPath <= 0)
    {
        details |= NAV_BUFFER_FULL;
        return 0;
    }
    // Reverse the parent chain in place so it can be walked from the start.
    dtSearchNode* node = last;
    uint32_t previous = 0;
    for (;;)
    {
        const uint32_t next = node->parent();
        node->setParent(previous);
        previous = indexOf(node) + 1;
        if (next == 0)
            break;
        node = nodeAt(next - 1);
    }
    int n = 0;
    for (;;)
    {
        path[n++] = node->handle;
        if (n >= maxPath)
        {
            details |= NAV_BUFFER_FULL;
            break;
        }
        if (node->parent() == 0)
            break;
        node = nodeAt(node->parent() - 1);
    }
    return n;
}

dtSearchHeap::dtSearchHeap(int capacity)
    : m_Items(navAllocateArray<dtSearchNode*>(size_t(capacity) + 1)), m_Capacity(capacity), m_Size(0)
{
}

dtSearchHeap::~dtSearchHeap() { navFree(m_Items); }

void dtSearchHeap::push(dtSearchNode* node)
{
    const int index = m_Size++;
    siftUp(index, node);
}

dtSearchNode* dtSearchHeap::pop()
{
    dtSearchNode* top = m_Items[0];
    --m_Size;
    siftDown(0, m_Items[m_Size]);
    return top;
}

// Only moves the node up, so it is valid only after its total has dropped.
void dtSearchHeap::update(dtSearchNode* node)
{
    for (int i = 0; i < m_Size; ++i)
        if (m_Items[i] == node)
        {
            siftUp(i, node);
            return;
        }
}

void dtSearchHeap::siftUp(int index, dtSearchNode* node)
{
    while (index > 0)
    {
        const int parent = (index - 1) / 2;
        if (!(node->total < m_Items[parent]->total))
            break;
        m_Items[index] = m_Items[parent];
        index = parent;
    }
    m_Items[index] = node;
}

void dtSearchHeap::siftDown(int index, dtSearchNode* node)
{
    int child = index * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Items[child]->total > m_Items[child + 1]->total)
            ++child;
        m_Items[index] = m_Items[child];
        index = child;
        child = index * 2 + 1;
    }
    // The hole went down to a leaf without comparing against node, so node may have to climb back.
    siftUp(index, node);
}
