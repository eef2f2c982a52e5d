#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The block layout shared by the default allocator and the dynamic heap allocator. Inside a raw area:
//
//   [ alignment gap | header word | user data ]
//
// gap = (alignment - 1) - ((raw + 3) mod alignment), so the user address raw + 4 + gap is a multiple
// of the alignment. When the gap is not zero its last 4 bytes hold the gap size. Header word: bit 0 set
// when the gap is not zero, bits 1-31 the requested size, so blocks must stay below 2 GiB.
namespace AllocationHeader
{
    const size_t kMaxBlockSize = 0x7FFFFFFF;

    // The raw bytes a block of size bytes with this alignment needs; 0 when the request is too large
    // for the header word (the caller refuses it).
    inline size_t RawSize(size_t size, int alignment)
    {
        if (size > kMaxBlockSize)
            return 0;
        return size + static_cast<size_t>(alignment) - 1 + 4;
    }

    // The raw bytes a resized block needs: its new size, and at least enough to keep the bytes that
    // are moved to their new place after the resize (the old gap can be wider than the new one).
    inline size_t ResizedRawSize(size_t rawSize, size_t oldGap, size_t keptBytes)
    {
        const size_t keep = 4 + oldGap + keptBytes;
        return rawSize > keep ? rawSize : keep;
    }

    inline size_t GapFor(const void* raw, int alignment)
    {
        const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
        return mask - ((reinterpret_cast<uintptr_t>(raw) + 3) & mask);
    }

    inline void WriteHeader(char* user, size_t size, size_t gap)
    {
        const uint32_t gapWord = static_cast<uint32_t>(gap);
        if (gap != 0)
            memcpy(user - 8, &gapWord, 4);
        const uint32_t header = (static_cast<uint32_t>(size) << 1) | (gap != 0 ? 1u : 0u);
        memcpy(user - 4, &header, 4);
    }

    // Lays the header out in raw and returns the user address.
    inline void* Place(void* raw, size_t size, int alignment)
    {
        const size_t gap = GapFor(raw, alignment);
        char* user = static_cast<char*>(raw) + 4 + gap;
        WriteHeader(user, size, gap);
        return user;
    }

    // After a resize moved or grew the raw area: places the header for the raw area's new address,
    // moving the kept bytes from where the old gap left them, and returns the user address.
    inline void* Relocate(void* newRaw, size_t oldGap, size_t keptBytes, size_t size, int alignment)
    {
        const size_t gap = GapFor(newRaw, alignment);
        char* user = static_cast<char*>(newRaw) + 4 + gap;
        if (gap != oldGap)
            memmove(user, static_cast<char*>(newRaw) + 4 + oldGap, keptBytes);
        WriteHeader(user, size, gap);
        return user;
    }

    inline uint32_t HeaderWord(const void* user)
    {
        uint32_t header;
        memcpy(&header, static_cast<const char*>(user) - 4, 4);
        return header;
    }

    inline size_t Size(const void* user) { return HeaderWord(user) >> 1; }

    inline size_t Gap(const void* user)
    {
        if ((HeaderWord(user) & 1u) == 0)
            return 0;
        uint32_t gap;
        memcpy(&gap, static_cast<const char*>(user) - 8, 4);
        return gap;
    }

    inline void* Raw(const void* user)
    {
        return const_cast<char*>(static_cast<const char*>(user)) - 4 - Gap(user);
    }
}
