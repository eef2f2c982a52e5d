#pragma once
#include "Runtime/Graphics/Image/BlitImage.h"

#include <cstdint>

// The engine-wide view of a block of pixels typed by a texture format; it never owns them. The view
// carries data only for pixel-addressable formats with positive sizes; otherwise it is empty and
// every operation on it does nothing.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(uint32_t format, int32_t width, int32_t height, int32_t rowBytes, void* data);
    void Init(uint32_t format, int32_t width, int32_t height, int32_t rowBytes, void* data);

    uint32_t GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    bool IsEmpty() const { return m_Data == nullptr; }

    // The view as the blitter sees it.
    ::BlitImage ToBlitImage() const;

    // Copies, converts and scales source into this view.
    void BlitImage(const ImageReference& source, BlitMode mode) const;
    // A view of the part of this image inside the rectangle; sizes never negative.
    ImageReference ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) const;
    void FlipImageY() const;
    // Replaces the channels selected by flags (ClearImageFlags) with the colour given as R, G, B, A.
    void ClearImage(const uint8_t colourRGBA[4], int flags) const;

protected:
    uint32_t m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// Draws the whole source with its top-left corner at (x, y) of destination, clipped and converted.
void BlitImageRegion(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source);

// An image that owns its pixels: rows of width x bytes per pixel, 16-byte aligned, with 16 spare
// bytes at the end. Compressed formats and empty sizes have no pixels.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int32_t width, int32_t height, uint32_t format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Takes the new shape; keeps the memory when it is large enough (or, with exact, exactly as
    // large), otherwise replaces it with fresh, uninitialised memory. Pixels are not converted.
    void Reformat(int32_t width, int32_t height, uint32_t format, bool exact = false);
    // Replaces the pixels with source blitted into the new shape; source may be this image.
    void ReformatImage(const ImageReference& source, int32_t width, int32_t height, uint32_t format,
                       BlitMode mode = kBlitBilinearScale);
    // ReformatImage from itself when the width, height or format differs.
    void ReformatIfChanged(int32_t width, int32_t height, uint32_t format, BlitMode mode = kBlitBilinearScale);

private:
    // Sets the shape and owned memory, applying the validity rule to the view.
    void Adopt(int32_t width, int32_t height, uint32_t format, uint8_t* memory);
    static uint8_t* AllocatePixels(int32_t width, int32_t height, uint32_t format);

    uint8_t* m_Owned = nullptr;
};
