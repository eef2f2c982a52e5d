#pragma once

// Reading rendered pixels of a Metal render surface back to the CPU. The platform's rows run top to
// bottom and the engine's bottom to top: regions are given in engine coordinates (y from the bottom),
// their origin is flipped for the read, and the rows arrive top row first for the caller to flip.

#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

#include <cstdint>
#include <vector>

// The engine format of pixels read from a texture of that pixel format: RGBA16Float 17, RGBA8 (sRGB or
// not) 4, anything else 14 (BGRA32).
uint32_t GetTextureFormatFromPixelFormat(uint32_t pixelFormat);

struct SurfacePixelsMetal
{
    uint32_t format = 0;        // engine texture format
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> bytes; // top row first
};

// Reads a region of the surface (its resolve texture when it has one), after the GPU work committed so
// far. False, with nothing read, for a surface without texture or a region outside it.
bool ReadSurfacePixelsMetal(const RenderSurfaceMetal& surface, int x, int y, int width, int height,
                            SurfacePixelsMetal& pixels);
