#pragma once
#include <cstddef>

// The one place where the image code takes and returns memory. Every allocation names its memory
// label as a plain int so that routing it through the engine's labelled memory manager later changes
// only ImageMemory.cpp.
enum ImageMemoryLabel
{
    kImageMemLabelImage = 0,    // pixels owned by an Image
    kImageMemLabelTemp = 1,     // scratch buffers that live for one call
    kImageMemLabelNewDelete = 2 // temporary blit images (array new/delete in the engine's terms)
};

// Returns memory of at least size bytes aligned to alignment (a power of two), or null after
// reporting the failure through the error report. A size of 0 returns null without a report.
void* AllocateImageMemory(size_t size, size_t alignment, int label);
// Returns a block from AllocateImageMemory under the same label; null is ignored.
void FreeImageMemory(void* memory, int label);
