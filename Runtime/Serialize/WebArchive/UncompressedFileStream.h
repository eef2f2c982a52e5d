#pragma once

// Kind 2: a plain ("VornaRaw") archive body kept in memory blocks; also the base of the plain
// disk-cache kind. The expected size is set by the web-archive stream when it creates the stream.

#include "Runtime/Serialize/WebArchive/FileStream.h"

class UncompressedFileStream : public FileStream
{
public:
    UncompressedFileStream(uint64_t expectedSize, uint32_t expectedCRC)
        : FileStream(expectedCRC), m_ExpectedSize(expectedSize)
    {
    }

    // Lists an entry only once its data is stored.
    bool AddFile(const std::string& name, uint64_t start, uint64_t end) override;
    void DownloadFinished() override;
    void Abort() override {}
    // Bytes past the expected size are dropped with a report, but still counted, so that the final
    // length check fails.
    void FeedDownloadedData(const uint8_t* data, size_t size) override;
    FileStreamKind GetKind() const override { return kUncompressedFileStream; }
    uint64_t GetTotalSize() const override { return m_ExpectedSize; }
    uint64_t GetProcessedSize() const override { return m_BytesReceived.load(std::memory_order_acquire); }

protected:
    const uint8_t* GetFirstBlock(size_t& storedBytes) const override;

    uint64_t m_ExpectedSize;
    // Written by the worker after the bytes are stored, read by the main thread's update.
    std::atomic<uint64_t> m_BytesReceived{0};

private:
    FileStreamBlocks m_Blocks;
};
