/*
 * Turns batch numbers into view IDs: batch n covers the batch-size IDs starting at n * batch size.
 * Allocation uses up the resulting ranges front to back, and ownership is found by dividing an ID
 * by the batch size. Clear sets that size and drops all batches together, since ranges cut with
 * another size would no longer match.
 */
#include "Runtime/Networking/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Clear(uint32_t batchSize, uint32_t minimumAvailable, int serverPlayer, int ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    pendingBatchRequests = 0;
    m_OwnerTable.clear();
    m_OwnBatches.clear();
    m_AvailableRanges.clear();
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int player)
{
    // Records the owner only; the IDs become allocatable here once the batch is also added as a
    // range.
    m_OwnerTable.push_back(player);
    return static_cast<uint32_t>(m_OwnerTable.size() - 1);
}

void NetworkViewIDAllocator::FeedAvailableBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    m_AvailableRanges.emplace_back(batch * m_BatchSize, m_BatchSize);
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.type == NetworkViewID::kSceneID)
        return m_ServerPlayer;
    uint32_t batch = m_BatchSize ? viewID.id / m_BatchSize : 0;
    // A peer that was fed no batches answers from the owner table; otherwise an ID outside its own
    // batches counts as the server's. With size 50, ID 120 falls in batch 2.
    if (m_OwnBatches.empty())
        return batch < m_OwnerTable.size() ? m_OwnerTable[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer
                                                                                         : m_ServerPlayer;
}

void NetworkViewIDAllocator::AddAvailableRange(uint32_t batch)
{
    m_AvailableRanges.emplace_back(batch * m_BatchSize, m_BatchSize);
}

bool NetworkViewIDAllocator::AllocateViewID(NetworkViewID& viewID)
{
    while (!m_AvailableRanges.empty())
    {
        std::pair<uint32_t, uint32_t>& range = m_AvailableRanges.front();
        if (range.second == 0)
        {
            m_AvailableRanges.erase(m_AvailableRanges.begin());
            continue;
        }
        const uint32_t id = range.first++;
        --range.second;
        // Batch 0 of size 50 starts as (0, 50); taking 0 leaves (1, 49), and the next pass returns
        // 1.
        if (id == 0)
            continue;
        viewID = NetworkViewID();
        viewID.SetAllocatedID(id);
        return true;
    }
    return false;
}

uint64_t NetworkViewIDAllocator::GetAvailableCount() const
{
    uint64_t count = 0;
    for (const std::pair<uint32_t, uint32_t>& range : m_AvailableRanges)
        count += range.second - (range.first == 0 && range.second != 0 ? 1 : 0);
    return count;
}
