#pragma once

// The view-ID batches of one peer. The server hands out batches of consecutive allocated IDs and records who
// owns each; a client records the batches it was given.

#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>
#include <utility>
#include <vector>

class NetworkViewIDAllocator
{
public:
    void Clear(uint32_t batchSize, uint32_t minimumAvailable, int serverPlayer, int ownPlayer);
    // Server: gives the next batch to the player; its index.
    uint32_t AllocateBatch(int player);
    // Takes a batch handed to this peer.
    void FeedAvailableBatch(uint32_t batch);
    // Server: makes a batch allocated for this peer a source of its own IDs, without listing it as handed
    // over (the server answers owners from its owner table).
    void AddAvailableRange(uint32_t batch);
    // The next unused ID of this peer's ranges; false when none is left. The all-zero ID (which means no
    // view) is skipped.
    bool AllocateViewID(NetworkViewID& viewID);
    uint64_t GetAvailableCount() const;
    // The player owning the view ID: scene IDs are the server's; -1 on the server for a batch never handed out.
    int FindOwner(const NetworkViewID& viewID) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    int GetOwnPlayer() const { return m_OwnPlayer; }
    int GetServerPlayer() const { return m_ServerPlayer; }
    const std::vector<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
    const std::vector<int>& GetOwnerTable() const { return m_OwnerTable; }
    const std::vector<std::pair<uint32_t, uint32_t>>& GetAvailableRanges() const { return m_AvailableRanges; }
    int pendingBatchRequests = 0;

private:
    std::vector<int> m_OwnerTable;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<std::pair<uint32_t, uint32_t>> m_AvailableRanges;    // (first ID, count)
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumAvailable = 100;
    int m_OwnPlayer = -1;
    int m_ServerPlayer = 0;
};
