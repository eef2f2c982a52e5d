#pragma once

#include <cstdint>
#include <string>

// Block sources and sinks of the serialization streams. A source or sink shows its bytes as numbered
// blocks of one fixed size (a multiple of 4); a stream pins the block holding its position, copies in
// and out of it, and releases it when it moves on. Block n covers [n x size, min((n + 1) x size,
// length)), so the last block of a source may be short.
//
// Positions and sizes are 64-bit byte counts. A read that cannot deliver every byte it was asked for
// (the source is shorter than it was when opened, or the system's read fails) reports it through the
// engine's error report, leaves zeros where the bytes are missing and answers false, so that no caller
// parses a partial source as if it were whole.
//
// None of the implementations locks: a cacher belongs to one stream at a time.

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes from byte position of the source, bypassing the blocks where it can; false when
    // not all of them could be read.
    [[nodiscard]] virtual bool DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
    // Pins the block and returns its first byte and one past its last valid byte; false when those
    // bytes could not all be read (the block is pinned all the same).
    [[nodiscard]] virtual bool LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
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

// Copies [position, position + size) of any source block by block, locking each block once; false when
// not all of it could be read, also when the range passes the source's end.
[[nodiscard]] bool ReadFromCacher(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size);

// The end of every read of a source that got count of the size bytes it asked for at position: true
// when it got them all; otherwise zeros the rest of the destination, reports the short read under the
// source's name and answers false.
bool ZeroFillShortRead(void* destination, uint64_t size, uint64_t count, const std::string& sourceName,
                       uint64_t position);
// The same without the report, for a read whose failure was reported already.
bool ZeroFillRest(void* destination, uint64_t size, uint64_t count);
