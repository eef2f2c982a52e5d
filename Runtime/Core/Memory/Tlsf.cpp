/*
 * Serves blocks of varying size from one region supplied by the caller. A size maps to a free list
 * by two indices, and bitmaps record which lists hold blocks, so finding a block takes a few bit
 * operations. tlsf_malloc takes the head of a fitting list and gives the surplus back; tlsf_free
 * merges a block with its free neighbours before listing it, so two free blocks are never
 * adjacent. Neighbours are reached forward through the size and backward through prevPhysical, so
 * both flag bits and that pointer must follow every change. Nothing here locks: callers must
 * serialise calls on one heap.
 */
#include "Runtime/Core/Memory/Tlsf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
    const int kAlignSizeLog2 = 3;
    const size_t kAlignSize = size_t(1) << kAlignSizeLog2;
    const int kSecondLevelCountLog2 = 5;
    const int kSecondLevelCount = 1 << kSecondLevelCountLog2;
    const int kFirstLevelMax = 32;
    // 5 + 3 = 8, so class 0 ends at 1 << 8 = 256 bytes, and there are 32 - 8 + 1 = 25 classes,
    // which fit a 32-bit bitmap.
    const int kFirstLevelShift = kSecondLevelCountLog2 + kAlignSizeLog2;
    const int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
    const size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

    // A block's header. prevPhysical lives in the last word of the previous block and is valid only
    // while that block is free; nextFree and prevFree exist only in free blocks. The size is a
    // multiple of 8, its two low bits flag "this block is free" and "the previous block is free".
    struct BlockHeader
    {
        BlockHeader* prevPhysical;
        size_t size;
        BlockHeader* nextFree;
        BlockHeader* prevFree;
    };

    const size_t kFreeBit = 1;
    const size_t kPrevFreeBit = 2;
    const size_t kBlockOverhead = sizeof(size_t);
    const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
    // 32 - 8 = 24 bytes: once freed, a block must hold its two list links and, in its last word,
    // the next block's prevPhysical.
    const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
    const size_t kBlockSizeMax = size_t(1) << kFirstLevelMax;
    // The first block's header starts one word before the pool; the closing sentinel takes one word.
    const size_t kPoolOverhead = 2 * kBlockOverhead;

    // Bit fl of firstLevelBitmap is set exactly when secondLevelBitmap[fl] is not 0, and bit sl of
    // the latter exactly when blocks[fl][sl] is not nullBlock. The search relies on both.
    struct Control
    {
        BlockHeader nullBlock;  // every empty free list points here
        uint32_t firstLevelBitmap;
        uint32_t secondLevelBitmap[kFirstLevelCount];
        BlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
    };
    // With 8-byte pointers: 32 for nullBlock, 4 + 25 * 4 for the bitmaps and 25 * 32 * 8 for the
    // list heads make 6536.
    static_assert(sizeof(Control) == kTlsfControlSize, "control structure layout");
    static_assert(kTlsfMinimumRegion == kTlsfControlSize + kPoolOverhead + kBlockSizeMin, "minimum region");

    // Both bit searches need a nonzero argument, since the builtins are undefined for 0.
    inline int FindFirstSet(uint32_t word) { return __builtin_ctz(word); }
    inline int FindLastSet(size_t size) { return 63 - __builtin_clzll(size); }

    inline size_t BlockSize(const BlockHeader* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
    inline void SetBlockSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kFreeBit | kPrevFreeBit)); }
    inline bool IsLast(const BlockHeader* b) { return BlockSize(b) == 0; }
    inline bool IsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
    inline void SetFree(BlockHeader* b) { b->size |= kFreeBit; }
    inline void SetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
    inline bool IsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
    inline void SetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
    inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

    inline BlockHeader* BlockFromPointer(const void* p)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset);
    }
    inline void* BlockToPointer(const BlockHeader* b)
    {
        return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset;
    }
    inline BlockHeader* OffsetToBlock(const void* p, ptrdiff_t offset)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
    }
    // The next header starts one word before this payload ends, because its prevPhysical overlaps
    // that word. A header at offset 0 with size 24 has its payload at 16 and the next header at 16
    // + 24 - 8 = 32.
    inline BlockHeader* NextBlock(const BlockHeader* b)
    {
        return OffsetToBlock(BlockToPointer(b), static_cast<ptrdiff_t>(BlockSize(b) - kBlockOverhead));
    }
    inline BlockHeader* LinkNext(BlockHeader* b)
    {
        BlockHeader* next = NextBlock(b);
        next->prevPhysical = b;
        return next;
    }
    inline void MarkAsFree(BlockHeader* b)
    {
        SetPrevFree(LinkNext(b));
        SetFree(b);
    }
    inline void MarkAsUsed(BlockHeader* b)
    {
        // From now on the next block's prevPhysical word belongs to b's user data, so the bit that
        // declares it valid must go.
        SetPrevUsed(NextBlock(b));
        SetUsed(b);
    }

    // Both roundings need a power of two as align.
    inline size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
    inline size_t AlignDown(size_t x, size_t align) { return x & ~(align - 1); }

    // 0 for requests that cannot be served (0 bytes, 4 GiB or more).
    inline size_t AdjustRequestSize(size_t size)
    {
        if (size == 0 || size >= kBlockSizeMax)
            return 0;
        // Requests of 1 to 24 bytes become 24, and 25 becomes 32. The limit above also keeps
        // AlignUp from wrapping.
        return std::max(AlignUp(size, kAlignSize), kBlockSizeMin);
    }

    // Finds the list a block of this size belongs in. Size 40 goes to class 0, list 40 / 8 = 5.
    // For 1000 the highest bit is f = 9, 1000 >> 4 = 62, and 62 ^ 32 gives list 30 of class 9 - 7
    // = 2, whose lists are 16 bytes apart.
    inline void MappingInsert(size_t size, int* fl, int* sl)
    {
        if (size < kSmallBlockSize)
        {
            *fl = 0;
            *sl = static_cast<int>(size / (kSmallBlockSize / kSecondLevelCount));
        }
        else
        {
            const int f = FindLastSet(size);
            *sl = static_cast<int>(size >> (f - kSecondLevelCountLog2)) ^ kSecondLevelCount;
            *fl = f - (kFirstLevelShift - 1);
        }
    }

    // Rounds up to the next list boundary first, so that any block of the found list fits.
    inline void MappingSearch(size_t size, int* fl, int* sl)
    {
        // Size 1000 becomes 1015 and maps to list 31, which starts at 1008; list 30 starts at 992,
        // so its head could be too small. Below 256 at most 3 bytes are added, and a multiple of 8
        // keeps its list.
        if (size >= kSecondLevelCount)
            size += (size_t(1) << (FindLastSet(size) - kSecondLevelCountLog2)) - 1;
        MappingInsert(size, fl, sl);
    }

    inline BlockHeader* SearchSuitableBlock(Control* control, int* fl, int* sl)
    {
        // Masks out the lists below sl. If the class has nothing left, any block of a higher class
        // is large enough, so the lowest set bits give the closest list. fl and sl are updated to
        // the list found, which the caller needs to unlink the block.
        uint32_t secondMap = control->secondLevelBitmap[*fl] & (~0u << *sl);
        if (secondMap == 0)
        {
            // A shift by 32 would be undefined, hence the test.
            const uint32_t firstMap = *fl + 1 < 32 ? control->firstLevelBitmap & (~0u << (*fl + 1)) : 0;
            if (firstMap == 0)
                return nullptr;
            *fl = FindFirstSet(firstMap);
            secondMap = control->secondLevelBitmap[*fl];
        }
        *sl = FindFirstSet(secondMap);
        return control->blocks[*fl][*sl];
    }

    inline void RemoveFreeBlock(Control* control, BlockHeader* b, int fl, int sl)
    {
        BlockHeader* prev = b->prevFree;
        BlockHeader* next = b->nextFree;
        // No null tests are needed: at either end of the list these writes land in nullBlock.
        next->prevFree = prev;
        prev->nextFree = next;
        if (control->blocks[fl][sl] == b)
        {
            control->blocks[fl][sl] = next;
            // The bits are cleared once the list, and then the whole class, has run empty; a stale
            // bit would lead the search to nullBlock.
            if (next == &control->nullBlock)
            {
                control->secondLevelBitmap[fl] &= ~(1u << sl);
                if (control->secondLevelBitmap[fl] == 0)
                    control->firstLevelBitmap &= ~(1u << fl);
            }
        }
    }

    inline void InsertFreeBlock(Control* control, BlockHeader* b, int fl, int sl)
    {
        // Pushing at the head keeps insertion constant-time and makes the block listed last the
        // first to be reused.
        BlockHeader* current = control->blocks[fl][sl];
        b->nextFree = current;
        b->prevFree = &control->nullBlock;
        current->prevFree = b;
        control->blocks[fl][sl] = b;
        control->firstLevelBitmap |= 1u << fl;
        control->secondLevelBitmap[fl] |= 1u << sl;
    }

    inline void RemoveBlock(Control* control, BlockHeader* b)
    {
        int fl, sl;
        // The list is derived from the current size, so a block must be removed before its size
        // changes.
        MappingInsert(BlockSize(b), &fl, &sl);
        RemoveFreeBlock(control, b, fl, sl);
    }

    inline void InsertBlock(Control* control, BlockHeader* b)
    {
        int fl, sl;
        MappingInsert(BlockSize(b), &fl, &sl);
        InsertFreeBlock(control, b, fl, sl);
    }

    // The remainder needs 8 bytes for its size word and 24 of payload. A 64-byte block can be
    // split for 32 bytes, but not for 40.
    inline bool CanSplit(const BlockHeader* b, size_t size) { return BlockSize(b) >= sizeof(BlockHeader) + size; }

    inline BlockHeader* Split(BlockHeader* b, size_t size)
    {
        BlockHeader* remaining = OffsetToBlock(BlockToPointer(b), static_cast<ptrdiff_t>(size - kBlockOverhead));
        const size_t remainingSize = BlockSize(b) - (size + kBlockOverhead);
        // The new header lies in old payload, so its flag bits are arbitrary here. MarkAsFree
        // below settles the free bit, and the caller must settle the previous-free bit and list
        // the block.
        SetBlockSize(remaining, remainingSize);
        SetBlockSize(b, size);
        MarkAsFree(remaining);
        return remaining;
    }

    inline BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
    {
        // b's size word turns into payload, hence the extra 8 bytes. The sum added is a multiple
        // of 8, so prev's flag bits survive.
        prev->size += BlockSize(b) + kBlockOverhead;
        LinkNext(prev);
        return prev;
    }

    inline BlockHeader* MergePrev(Control* control, BlockHeader* b)
    {
        if (IsPrevFree(b))
        {
            // prevPhysical may be read only under this flag; otherwise the word is user data of
            // the previous block. prev leaves its list before it grows, while its size still names
            // that list.
            BlockHeader* prev = b->prevPhysical;
            RemoveBlock(control, prev);
            b = Absorb(prev, b);
        }
        return b;
    }

    inline BlockHeader* MergeNext(Control* control, BlockHeader* b)
    {
        BlockHeader* next = NextBlock(b);
        if (IsFree(next))
        {
            RemoveBlock(control, next);
            b = Absorb(b, next);
        }
        return b;
    }

    // Puts b into the free lists in place of old, a free block that b was split from or absorbed: the
    // same as removing old and inserting b, but when old heads the list b belongs in, b simply takes
    // its place there and the bitmaps stay as they are (the common case: a large free block shrinks
    // or grows a little). old's list links must still be intact; fl and sl are old's list.
    inline void ReplaceFreeBlock(Control* control, BlockHeader* old, int fl, int sl, BlockHeader* b)
    {
        int bfl, bsl;
        MappingInsert(BlockSize(b), &bfl, &bsl);
        if (bfl == fl && bsl == sl && control->blocks[fl][sl] == old)
        {
            BlockHeader* next = old->nextFree;
            b->nextFree = next;
            b->prevFree = &control->nullBlock;
            next->prevFree = b;
            control->blocks[fl][sl] = b;
            return;
        }
        RemoveFreeBlock(control, old, fl, sl);
        InsertFreeBlock(control, b, bfl, bsl);
    }

    // Merges the free block b with the next block when that is free too, and lists the result; a next
    // block in use learns that b before it is free.
    inline void MergeNextAndInsert(Control* control, BlockHeader* b)
    {
        BlockHeader* next = NextBlock(b);
        // The sentinel is flagged used, so merging stops at the end of the pool.
        if (!IsFree(next))
        {
            next->prevPhysical = b;
            SetPrevFree(next);
            InsertBlock(control, b);
            return;
        }
        int fl, sl;
        MappingInsert(BlockSize(next), &fl, &sl);
        Absorb(b, next);
        ReplaceFreeBlock(control, next, fl, sl, b);
    }

    // Cuts the used block b down to size and returns the tail to the free lists. A tail too small
    // to form a block stays with b.
    void TrimUsed(Control* control, BlockHeader* b, size_t size)
    {
        if (CanSplit(b, size))
        {
            BlockHeader* remaining = Split(b, size);
            SetPrevUsed(remaining);
            MergeNextAndInsert(control, remaining);
        }
    }

    inline Control* ControlOf(tlsf_t tlsf) { return static_cast<Control*>(tlsf); }

    inline BlockHeader* FirstBlock(tlsf_t tlsf)
    {
        // The prevPhysical word of this header coincides with the last list head in the control
        // structure. It must not be touched, which is why tlsf_create marks the block before as
        // used.
        return OffsetToBlock(static_cast<char*>(tlsf) + kTlsfControlSize, -static_cast<ptrdiff_t>(kBlockOverhead));
    }

    void PrintBlock(void* pointer, size_t size, int used, void*)
    {
        printf("\t%p %s size: %x (%p)\n", pointer, used ? "used" : "free", static_cast<unsigned>(size),
               static_cast<void*>(BlockFromPointer(pointer)));
    }
}

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    const size_t fixed = kTlsfControlSize + kPoolOverhead;
    // A region of 10000 bytes leaves 10000 - 6552 = 3448 for the first block. The comparison keeps
    // a smaller region from wrapping to a huge size.
    const size_t poolBytes = bytes > fixed ? AlignDown(bytes - fixed, kAlignSize) : 0;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinimumRegion));
        return nullptr;
    }

    Control* control = static_cast<Control*>(memory);
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.prevFree = &control->nullBlock;
    control->firstLevelBitmap = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        control->secondLevelBitmap[i] = 0;
        for (int j = 0; j < kSecondLevelCount; ++j)
            control->blocks[i][j] = &control->nullBlock;
    }

    // The pool starts as one free block covering all of it. Its size must be set before
    // InsertBlock and LinkNext, which both work from it.
    BlockHeader* block = FirstBlock(memory);
    block->size = poolBytes;
    SetFree(block);
    SetPrevUsed(block);
    InsertBlock(control, block);

    // Size 0 ends tlsf_walk_heap, and the used flag keeps the last real block from merging past
    // the pool.
    BlockHeader* sentinel = LinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return memory;
}

// The heap owns nothing outside the caller's region, so there is nothing to release.
void tlsf_destroy(tlsf_t)
{
}

void* tlsf_malloc(tlsf_t tlsf, size_t bytes)
{
    const size_t adjusted = AdjustRequestSize(bytes);
    if (adjusted == 0)
        return nullptr;
    Control* control = ControlOf(tlsf);
    int fl = 0, sl = 0;
    MappingSearch(adjusted, &fl, &sl);
    // Rounding up can carry a size just under 4 GiB into class 25, past the end of the tables.
    if (fl >= kFirstLevelCount)
        return nullptr;
    // The head of the first list whose every block fits.
    BlockHeader* b = SearchSuitableBlock(control, &fl, &sl);
    if (b == nullptr || b == &control->nullBlock)
        return nullptr;
    // A surplus under 32 bytes cannot form a block, so the caller gets the whole of b.
    if (!CanSplit(b, adjusted))
    {
        RemoveFreeBlock(control, b, fl, sl);
        MarkAsUsed(b);
        return BlockToPointer(b);
    }
    // Split, with every header written once: the remainder is free and follows a used block, the
    // block after it already knows its predecessor is free, and b keeps its previous-free bit.
    BlockHeader* remaining = OffsetToBlock(BlockToPointer(b), static_cast<ptrdiff_t>(adjusted - kBlockOverhead));
    // Taking 48 bytes from a free block of 1000 leaves 1000 - (48 + 8) = 944.
    remaining->size = (BlockSize(b) - (adjusted + kBlockOverhead)) | kFreeBit;
    // This writes the last word of b's payload. The payload is at least 24 bytes and b's links
    // fill its first 16, so they are still intact for ReplaceFreeBlock.
    remaining->prevPhysical = b;
    SetPrevFree(LinkNext(remaining));
    b->size = adjusted | (b->size & kPrevFreeBit);
    ReplaceFreeBlock(control, b, fl, sl, remaining);
    return BlockToPointer(b);
}

void tlsf_free(tlsf_t tlsf, void* pointer)
{
    if (pointer == nullptr)
        return;
    Control* control = ControlOf(tlsf);
    BlockHeader* b = BlockFromPointer(pointer);
    // pointer must be the start of a block in use. The flag is set first because
    // MergeNextAndInsert expects a free block that is not listed yet; after MergePrev the block
    // may start at the previous header.
    SetFree(b);
    b = MergePrev(control, b);
    MergeNextAndInsert(control, b);
}

void* tlsf_realloc(tlsf_t tlsf, void* pointer, size_t bytes)
{
    if (pointer == nullptr)
        return tlsf_malloc(tlsf, bytes);
    if (bytes == 0)
    {
        tlsf_free(tlsf, pointer);
        return nullptr;
    }
    const size_t adjusted = AdjustRequestSize(bytes);
    if (adjusted == 0)
        return nullptr;

    Control* control = ControlOf(tlsf);
    BlockHeader* b = BlockFromPointer(pointer);
    BlockHeader* next = NextBlock(b);
    const size_t current = BlockSize(b);
    // Absorbing the next block also gains its size word.
    const size_t combined = current + BlockSize(next) + kBlockOverhead;
    // Growth in place needs a free next block that is large enough; otherwise the data moves. If
    // no new block is found, null is returned and the old one stays valid.
    if (adjusted > current && (!IsFree(next) || adjusted > combined))
    {
        void* moved = tlsf_malloc(tlsf, bytes);
        if (moved != nullptr)
        {
            memcpy(moved, pointer, std::min(current, bytes));
            tlsf_free(tlsf, pointer);
        }
        return moved;
    }
    if (adjusted > current)
    {
        // The block after the absorbed one still has its previous-free bit set, which MarkAsUsed
        // clears.
        MergeNext(control, b);
        MarkAsUsed(b);
    }
    // Gives back the excess after shrinking or merging. From 200 bytes to 100, adjusted is 104 and
    // the tail is 200 - 104 - 8 = 88.
    TrimUsed(control, b, adjusted);
    return pointer;
}

// Reports the block's capacity, not the size requested: at least 24 for a request of 10.
size_t tlsf_block_size(void* pointer)
{
    return pointer != nullptr ? BlockSize(BlockFromPointer(pointer)) : 0;
}

void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = PrintBlock;
    // The next block is found from b's size after the walker returns, so the walker must not
    // change the heap.
    for (BlockHeader* b = FirstBlock(tlsf); b != nullptr && !IsLast(b); b = NextBlock(b))
        walker(BlockToPointer(b), BlockSize(b), !IsFree(b), user);
}

// Walks the free lists, so a used block is examined just as the neighbour of a free one. Each
// failed condition lowers the status by one.
int tlsf_check(tlsf_t tlsf)
{
    Control* control = ControlOf(tlsf);
    int status = 0;
    auto expect = [&status](bool condition) { if (!condition) --status; };

    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        for (int j = 0; j < kSecondLevelCount; ++j)
        {
            const bool firstListed = (control->firstLevelBitmap & (1u << i)) != 0;
            const bool secondListed = (control->secondLevelBitmap[i] & (1u << j)) != 0;
            BlockHeader* b = control->blocks[i][j];
            expect(firstListed || control->secondLevelBitmap[i] == 0);
            if (!secondListed)
            {
                expect(b == &control->nullBlock);
                continue;
            }
            expect(b != &control->nullBlock);
            for (; b != &control->nullBlock; b = b->nextFree)
            {
                expect(IsFree(b));
                expect(!IsPrevFree(b));               // free neighbours are always merged
                expect(!IsFree(NextBlock(b)));
                expect(IsPrevFree(NextBlock(b)));
                expect(BlockSize(b) >= kBlockSizeMin);
                int fl, sl;
                MappingInsert(BlockSize(b), &fl, &sl);
                expect(fl == i && sl == j);
            }
        }
    }
    return status;
}
