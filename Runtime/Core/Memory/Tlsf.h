#pragma once

#include <cstddef>

// Two-level segregated fit heap over one memory region, with its control structure at the start of
// the region: constant-time allocation and release (bitmap searches, no list walks). 8-byte
// alignment; 32 second-level lists per first-level class; sizes below 256 bytes share first-level
// class 0 with one list per 8 bytes; blocks up to 4 GiB.
typedef void* tlsf_t;

// Visitor of tlsf_walk_heap: user address, size, whether the block is in use, caller data.
typedef void (*tlsf_walker)(void* pointer, size_t size, int used, void* user);

enum
{
    kTlsfControlSize = 6536,    // the control structure at the start of the region
    kTlsfMinimumRegion = 6576   // control structure, pool sentinels and one smallest block
};

// Null (after printing why) when the region cannot hold the control structure and one block.
tlsf_t tlsf_create(void* memory, size_t bytes);
void tlsf_destroy(tlsf_t tlsf);
void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void* tlsf_realloc(tlsf_t tlsf, void* pointer, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* pointer);
size_t tlsf_block_size(void* pointer);
// Without a walker every block is printed on the standard output.
void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
// 0 when the heap is consistent, else the negative number of problems found.
int tlsf_check(tlsf_t tlsf);
