#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Image;
class ImageReference;
class Texture2D;

// PNG and JPEG bytes into textures and images into PNG and JPEG bytes. Files store their top row first,
// textures their bottom row first: decoders fill the texture from its last row up, encoders hand over the
// image's last row first. Every routine keeps its state per call and may run on any thread.
//
// There is no texture compressor here: the decoders always produce uncompressed pixels.

// Decodes a JPEG (1 or 3 components) into the texture as RGB24, re-initialising it to the file's size
// unless it already matches. False, with the texture's pixels possibly partly written, when the bytes are
// not a decodable JPEG or the texture cannot take the size.
[[nodiscard]] bool LoadJPEGIntoTexture(Texture2D& texture, const void* bytes, size_t size);
// Decodes a JPEG as LoadJPEGIntoTexture does, into the image as RGB24, bottom row first.
[[nodiscard]] bool DecodeJPEGToImage(Image& image, const void* bytes, size_t size);
// Decodes a PNG into the texture as ARGB32 (grey, palette and low bit depths expanded; a gamma chunk
// corrected for screen gamma 2.0), re-initialising it unless it already matches. False as for JPEG.
[[nodiscard]] bool LoadPNGIntoTexture(Texture2D& texture, const void* bytes, size_t size);

// Appends the image as PNG: RGB for RGB24, BGR24 and RGB565 images, RGBA for every other format. True when
// bytes were produced.
bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& output);
// Appends the image as a baseline JPEG of the quality (0..100).
bool EncodeImageToJPG(const ImageReference& image, std::vector<uint8_t>& output, int quality);
// Encodes as PNG and writes the bytes as a new file at path.
bool SaveImageAsPNG(const ImageReference& image, const std::string& path);

// The 8 x 8 RGB24 image that stands for bytes no decoder accepts (a red question mark on white), texture
// row 0 first.
extern const uint8_t kUndecodableImageRGB24[8 * 8 * 3];
