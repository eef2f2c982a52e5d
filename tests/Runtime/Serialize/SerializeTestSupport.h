/*
 * Passes each cache reader call on to a wrapped source and records the reads and block locks on
 * the way. Direct reads are kept as ranges, locks and unlocks as block numbers in call order. The
 * source is held by reference, so it must outlive the wrapper.
 */
#pragma once

#include "Runtime/Serialize/CacheBase.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Wraps a source and counts what the streams ask of it.
class CountingReader : public CacheReaderBase
{
public:
    explicit CountingReader(CacheReaderBase& inner) : inner(inner) {}

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override
    {
        directReads.push_back({position, size});
        return inner.DirectRead(destination, position, size);
    }
    bool LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override
    {
        locks.push_back(block);
        // Counted before the source answers, so a lock that returns false raises it too. Paired
        // locks and unlocks bring it back to 0.
        ++pinned;
        return inner.LockCacheBlock(block, begin, end);
    }
    void UnlockCacheBlock(int block) override
    {
        unlocks.push_back(block);
        --pinned;
        inner.UnlockCacheBlock(block);
    }
    uint64_t GetCacheSize() const override { return inner.GetCacheSize(); }
    std::string GetPathName() const override { return inner.GetPathName(); }
    uint64_t GetFileLength() const override { return inner.GetFileLength(); }

    struct Range
    {
        uint64_t position, size;
    };
    CacheReaderBase& inner;
    std::vector<Range> directReads;
    std::vector<int> locks;
    std::vector<int> unlocks;
    int pinned = 0;
};
