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
    if (m_OwnBatches.empty())
        return batch < m_OwnerTable.size() ? m_OwnerTable[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer
                                                                                         : m_ServerPlayer;
}
