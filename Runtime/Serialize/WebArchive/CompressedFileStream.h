#pragma once

// File streams of LZMA-compressed ("VornaWeb") archive bodies. The body starts with the 13-byte LZMA
// header (5 property bytes, then the uncompressed size as 8 bytes little-endian, of which the low 4 are
// used); what follows is decoded through one output buffer and handed to StoreDecompressed.

#include "Runtime/Serialize/WebArchive/FileStream.h"
#include "Runtime/Serialize/WebArchive/LzmaDecoder.h"

constexpr size_t kLzmaHeaderSize = 13;
constexpr size_t kDecompressOutputBufferSize = 262144;

class CompressedFileStream : public FileStream
{
public:
    explicit CompressedFileStream(uint32_t expectedCRC) : FileStream(expectedCRC) {}
    ~CompressedFileStream() override;

    // Ignored once the stream has an error or its decoder has been freed.
    void FeedDownloadedData(const uint8_t* data, size_t size) override;
    void Abort() override { FreeDecoder(); }
    uint64_t GetTotalSize() const override { return m_TotalSize; }
    uint64_t GetProcessedSize() const override { return m_Produced.load(std::memory_order_acquire); }

    bool UsesSharedDictionary() const { return m_Decoder.UsesSharedDictionary(); }

protected:
    // Stores the next n decoded bytes from the output buffer at offset GetProcessedSize(); reports a
    // failure by setting the error message.
    virtual void StoreDecompressed(size_t n) = 0;
    const uint8_t* GetOutputBuffer() const { return m_OutputBuffer; }
    void FreeDecoder();

private:
    [[nodiscard]] bool ReadLzmaHeader(const uint8_t*& data, size_t& size);

    bool m_DecoderReady = false;
    bool m_DecoderFreed = false;
    LzmaDecoder m_Decoder;
    uint64_t m_TotalSize = 0;
    // Written by the worker after the bytes are stored, read by the main thread's update.
    std::atomic<uint64_t> m_Produced{0};
    uint8_t* m_OutputBuffer = nullptr;
};

// Kind 0: the decoded data is kept in memory blocks.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    explicit CompressedFileStreamMemory(uint32_t expectedCRC) : CompressedFileStream(expectedCRC) {}

    // Lists an entry only once its data is stored.
    bool AddFile(const std::string& name, uint64_t start, uint64_t end) override;
    void DownloadFinished() override;
    FileStreamKind GetKind() const override { return kCompressedFileStreamMemory; }

protected:
    void StoreDecompressed(size_t n) override;
    const uint8_t* GetFirstBlock(size_t& storedBytes) const override;

private:
    FileStreamBlocks m_Blocks;
};
