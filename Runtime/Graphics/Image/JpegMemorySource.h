#pragma once

#include <cstddef>

struct jpeg_decompress_struct;

// Makes the decompressor read from a block of memory (not copied: it must stay valid and unchanged until
// the decompressor is finished or destroyed). Running out of bytes is not an error here: the decoder gets
// a premature-end warning and an end-of-image marker, so a truncated file decodes the rows it holds. A
// decompressor that already has this source reuses its record.
void SetupJpegMemorySource(jpeg_decompress_struct* decompressor, const void* data, size_t byteCount);
