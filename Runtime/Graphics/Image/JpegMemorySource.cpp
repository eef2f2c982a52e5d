/*
 * Feeds libjpeg from a caller's memory block presented as one single buffer, so that a refill
 * request means the bytes are used up and is answered with a made-up end-of-image marker.
 */
#include "Runtime/Graphics/Image/JpegMemorySource.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace
{
// pub must stay the first member: libjpeg holds only a pointer to it, and FillInputBuffer casts
// that pointer back to the whole record.
struct MemorySource
{
    jpeg_source_mgr pub;
    // The end-of-image marker handed out once the bytes are used up.
    JOCTET marker[2];
};

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor)
{
    MemorySource* source = reinterpret_cast<MemorySource*>(decompressor->src);
    WARNMS(decompressor, JWRN_JPEG_EOF);
    source->marker[0] = JOCTET(0xFF);
    source->marker[1] = JOCTET(JPEG_EOI);
    source->pub.next_input_byte = source->marker;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    // A skip past the end runs through repeated two-byte markers: with 4 bytes left, skipping 10
    // takes three refills and leaves the buffer empty.
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(decompressor);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}
} // namespace

void SetupJpegMemorySource(jpeg_decompress_struct* decompressor, const void* data, size_t byteCount)
{
    // The permanent pool keeps the record until the decompressor is destroyed, across several
    // images.
    if (decompressor->src == nullptr)
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(MemorySource)));
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = &InitSource;
    source->fill_input_buffer = &FillInputBuffer;
    source->skip_input_data = &SkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &TermSource;
    source->next_input_byte = static_cast<const JOCTET*>(data);
    source->bytes_in_buffer = byteCount;
}
