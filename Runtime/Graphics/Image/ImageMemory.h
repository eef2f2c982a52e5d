#pragma once
#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>

// The one place where the image code takes and returns memory, under the memory label of each use.
enum ImageMemoryLabel : MemoryLabel
{
    kImageMemLabelImage = kMemTexture,       // pixels owned by an Image
    kImageMemLabelTemp = kMemTempAlloc,      // scratch buffers that live for one call
    kImageMemLabelNewDelete = kMemNewDelete, // temporary blit images
};

// Returns memory of at least size bytes aligned to alignment (a power of two), or null after the
// memory manager reported the failure. A size of 0 returns null.
void* AllocateImageMemory(size_t size, size_t alignment, MemoryLabel label);
// Returns a block from AllocateImageMemory under the same label; null is ignored.
void FreeImageMemory(void* memory, MemoryLabel label);
