#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavStatus.h"

// One search node per visited polygon. The state word packs the parent (node index + 1, 0 = none)
// with the open and closed bits.
struct dtSearchNode
{
    Vector3f position;  // where the search enters the polygon
    float cost;
    float total;  // cost plus the heuristic estimate; the heap's key
    uint32_t state;
    dtPolyHandle handle;

    static constexpr uint32_t kParentMask = 0x3fffffffu;
    static constexpr uint32_t kOpen = 0x40000000u;
    static constexpr uint32_t kClosed = 0x80000000u;

    uint32_t parent() const { return state & kParentMask; }
    void setParent(uint32_t parentIndexPlusOne) { state = (state & ~kParentMask) | (parentIndexPlusOne & kParentMask); }
    bool isOpen() const { return (state & kOpen) != 0; }
    bool isClosed() const { return (state & kClosed) != 0; }
};

// Fixed-size node storage with a hash from polygon handle to node; 16-bit indices, so at most 65535
// nodes. Allocated once; searches only clear it.
class dtSearchNodePool
{
public:
    dtSearchNodePool(int maxNodes, int bucketCount);
    ~dtSearchNodePool();
    dtSearchNodePool(const dtSearchNodePool&) = delete;
    dtSearchNodePool& operator=(const dtSearchNodePool&) = delete;

    bool isValid() const { return m_Nodes && m_Buckets && m_Next; }
    void clear();
    dtSearchNode* find(dtPolyHandle handle);
    dtSearchNode* acquire(dtPolyHandle handle);

    uint32_t indexOf(const dtSearchNode* node) const { return uint32_t(node - m_Nodes); }
    dtSearchNode* nodeAt(uint32_t index) { return &m_Nodes[index]; }
    const dtSearchNode* nodeAt(uint32_t index) const { return &m_Nodes[index]; }
    int maxNodes() const { return m_MaxNodes; }
    int nodeCount() const { return m_NodeCount; }
    int bucketCount() const { return m_BucketCount; }
    uint16_t bucketHead(int bucket) const { return m_Buckets[bucket]; }
    uint16_t nextInChain(int node) const { return m_Next[node]; }

    static uint32_t hashHandle(dtPolyHandle handle);

    // Reverses the parent chain that ends at last and writes its handles from the start; reaching
    // maxPath adds NAV_BUFFER_FULL to details and cuts the list. Returns the count written.
    int writeChainFromStart(dtSearchNode* last, dtPolyHandle* path, int maxPath, NavStatus& details);

private:
    dtSearchNode* m_Nodes;
    uint16_t* m_Buckets;
    uint16_t* m_Next;
    int32_t m_MaxNodes;
    int32_t m_BucketCount;
    int32_t m_NodeCount;
};

// Binary min-heap of node pointers keyed on total cost. Equal totals never pass each other.
class dtSearchHeap
{
public:
    explicit dtSearchHeap(int capacity);
    ~dtSearchHeap();
    dtSearchHeap(const dtSearchHeap&) = delete;
    dtSearchHeap& operator=(const dtSearchHeap&) = delete;

    bool isValid() const { return m_Items != nullptr; }
    void clear() { m_Size = 0; }
    bool empty() const { return m_Size == 0; }
    int size() const { return m_Size; }
    int capacity() const { return m_Capacity; }
    void push(dtSearchNode* node);
    dtSearchNode* pop();
    void update(dtSearchNode* node);  // after the node's total fell
    void siftUp(int index, dtSearchNode* node);
    void siftDown(int index, dtSearchNode* node);

private:
    dtSearchNode** m_Items;  // capacity + 1 entries
    int32_t m_Capacity;
    int32_t m_Size;
};
