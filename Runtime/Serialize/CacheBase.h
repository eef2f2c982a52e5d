#pragma once

#include <cstdint>
#include <string>

// Block sources and sinks of the serialization streams. A source or sink shows its bytes as numbered
// blocks of one fixed size (a multiple of 4); a stream pins the block holding its position, copies in
// and out of it, and releases it when it moves on. Block n covers [n x size, min((n + 1) x size,
// length)), so the last block of a source may be short.
//
// None of the implementations locks: a cacher belongs to one stream at a time.

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes from byte position of the source, bypassing the blocks where it can.
    virtual void DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
    // Pins the block and returns its first byte and one past its last valid byte.
    virtual void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The whole data when it lies in one piece in memory; otherwise reports and returns null.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // Called once when writing ends, with the final length in bytes.
    virtual bool CompleteWriting(uint64_t size) = 0;
    virtual bool WriteDirect(const void* source, uint64_t position, uint64_t size) = 0;
    // Makes the block writable; the end is always begin + the block size.
    virtual void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies [position, position + size) of any source block by block, locking each block once.
void ReadFromCacher(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size);
