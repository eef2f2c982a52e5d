#include "Runtime/Graphics/Compression/PVRTCDecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
struct Grid
{
    int blocksAcross;
    int blocksDown;
    int blockWidth; // 8 or 4 pixels; every block is 4 pixels high
    int interleavedBits; // bits of each block index that are interleaved
    bool twoBits;
};

Grid MakeGrid(int width, int height, bool twoBits)
{
    Grid grid;
    grid.twoBits = twoBits;
    grid.blockWidth = twoBits ? 8 : 4;
    GetPVRTCBlockGrid(width, height, twoBits, grid.blocksAcross, grid.blocksDown);
    const int smaller = std::min(grid.blocksAcross, grid.blocksDown);
    int bits = 0;
    while ((1 << bits) < smaller)
        ++bits;
    grid.interleavedBits = bits;
    return grid;
}

// Block (column, row) -> its index in the twiddled order: row bits at even positions, column bits at
// odd ones, the larger side's remaining bits above.
uint64_t TwiddledIndex(const Grid& grid, uint32_t column, uint32_t row)
{
    uint64_t index = 0;
    for (int i = 0; i < grid.interleavedBits; ++i)
    {
        index |= uint64_t((row >> i) & 1) << (2 * i);
        index |= uint64_t((column >> i) & 1) << (2 * i + 1);
    }
    const uint32_t rest = grid.blocksAcross > grid.blocksDown ? column : row;
    index |= uint64_t(rest >> grid.interleavedBits) << (2 * grid.interleavedBits);
    return index;
}

struct Block
{
    uint32_t modulation;
    uint32_t colour;
};

// Colour channels r, g, b (5 bits) and a (4 bits).
struct Colour
{
    int r, g, b, a;
};

Colour UnpackColourA(uint32_t word)
{
    const uint32_t w = word & 0xFFFF;
    if (w & 0x8000)
        return {int((w >> 10) & 0x1F), int((w >> 5) & 0x1F), int((w & 0x1E) | ((w >> 4) & 1)), 15};
    return {int(((w >> 7) & 0x1E) | ((w >> 11) & 1)), int(((w >> 3) & 0x1E) | ((w >> 7) & 1)),
            int(((w << 1) & 0x1C) | ((w >> 2) & 3)), int((w >> 11) & 0xE)};
}

Colour UnpackColourB(uint32_t word)
{
    const uint32_t w = word >> 16;
    if (w & 0x8000)
        return {int((w >> 10) & 0x1F), int((w >> 5) & 0x1F), int(w & 0x1F), 15};
    return {int(((w >> 7) & 0x1E) | ((w >> 11) & 1)), int(((w >> 3) & 0x1E) | ((w >> 7) & 1)),
            int(((w << 1) & 0x1E) | ((w >> 3) & 1)), int((w >> 11) & 0xE)};
}

class Decoder
{
public:
    Decoder(const Grid& grid, const uint8_t* source) : m_Grid(grid), m_Source(source) {}

    void DecodePixel(int x, int y, uint8_t* out)
    {
        const int w = m_Grid.blockWidth;
        // The pixel's offset from the centre of the top-left block of the four around it.
        const int gx = x - w / 2, gy = y - 2;
        const int quadX = FloorDiv(gx, w), quadY = FloorDiv(gy, 4);
        const int u = gx - quadX * w, v = gy - quadY * 4;
        LoadQuad(quadX, quadY);

        const int weights[4] = {(w - u) * (4 - v), u * (4 - v), (w - u) * v, u * v};
        int a[4] = {}, b[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            a[0] += m_A[i].r * weights[i], a[1] += m_A[i].g * weights[i], a[2] += m_A[i].b * weights[i];
            a[3] += m_A[i].a * weights[i];
            b[0] += m_B[i].r * weights[i], b[1] += m_B[i].g * weights[i], b[2] += m_B[i].b * weights[i];
            b[3] += m_B[i].a * weights[i];
        }
        // The weights add up to 16 (4 bits per pixel) or 32: scale to the 8-bit range of 5-bit colour
        // (v = c * 8) and 4-bit alpha (v = a * 16), then fill the low bits.
        const int colourShift = m_Grid.twoBits ? 2 : 1, alphaShift = m_Grid.twoBits ? 1 : 0;
        int colourA[4], colourB[4];
        for (int c = 0; c < 3; ++c)
        {
            const int va = a[c] >> colourShift, vb = b[c] >> colourShift;
            colourA[c] = va + (va >> 5);
            colourB[c] = vb + (vb >> 5);
        }
        const int va = a[3] >> alphaShift, vb = b[3] >> alphaShift;
        colourA[3] = va + (va >> 4);
        colourB[3] = vb + (vb >> 4);

        bool transparent = false;
        const int weight = ModulationWeight(x, y, transparent);
        for (int c = 0; c < 4; ++c)
            out[c] = uint8_t((colourA[c] * 8 + (colourB[c] - colourA[c]) * weight) >> 3);
        if (transparent)
            out[3] = 0;
    }

private:
    static int FloorDiv(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }
    static int Wrap(int value, int count) { return ((value % count) + count) % count; }

    Block ReadBlock(int column, int row) const
    {
        const uint64_t index =
            TwiddledIndex(m_Grid, uint32_t(Wrap(column, m_Grid.blocksAcross)), uint32_t(Wrap(row, m_Grid.blocksDown)));
        Block block;
        const uint8_t* p = m_Source + index * 8;
        block.modulation = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        block.colour = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        return block;
    }

    // The colours of the four blocks around a quad stay cached while neighbouring pixels use them.
    void LoadQuad(int quadX, int quadY)
    {
        if (m_HaveQuad && quadX == m_QuadX && quadY == m_QuadY)
            return;
        m_HaveQuad = true;
        m_QuadX = quadX;
        m_QuadY = quadY;
        for (int i = 0; i < 4; ++i)
        {
            const Block block = ReadBlock(quadX + (i & 1), quadY + (i >> 1));
            m_A[i] = UnpackColourA(block.colour);
            m_B[i] = UnpackColourB(block.colour);
        }
    }

    // 2 bits per pixel with the mode bit set: pixels with (x + y) even carry a 2-bit value; the others
    // are interpolated from their neighbours as the block's flags choose.
    enum InterpolationMode
    {
        kBothNeighbours,
        kHorizontalNeighbours,
        kVerticalNeighbours,
    };

    // The weight (0 to 8) of a pixel that carries its own value: every pixel of a 4-bit or a direct
    // 2-bit block, the even pixels of an interpolated 2-bit block.
    int StoredWeight(const Block& block, int px, int py, bool& transparent) const
    {
        if (!m_Grid.twoBits)
        {
            const int value = int((block.modulation >> (2 * (py * 4 + px))) & 3);
            if (block.colour & 1)
            {
                transparent = value == 2;
                static const int kPunchThrough[4] = {0, 4, 4, 8};
                return kPunchThrough[value];
            }
            static const int kStandard[4] = {0, 3, 5, 8};
            return kStandard[value];
        }
        if ((block.colour & 1) == 0)
            return ((block.modulation >> (py * 8 + px)) & 1) ? 8 : 0;
        // The low bit of value 0 is always a flag, that of value 10 only when value 0's flag is set;
        // their high bits stand in for them.
        uint32_t bits = block.modulation;
        if (bits & 1)
            bits = (bits & ~(1u << 20)) | ((bits >> 21) & 1) << 20;
        bits = (bits & ~1u) | ((bits >> 1) & 1);
        const int index = (py * 8 + px) / 2;
        static const int kStandard[4] = {0, 3, 5, 8};
        return kStandard[(bits >> (2 * index)) & 3];
    }

    int ModulationWeight(int x, int y, bool& transparent) const
    {
        const int gridWidth = m_Grid.blocksAcross * m_Grid.blockWidth, gridHeight = m_Grid.blocksDown * 4;
        const int column = x / m_Grid.blockWidth, row = y / 4;
        const int px = x % m_Grid.blockWidth, py = y % 4;
        const Block block = ReadBlock(column, row);
        if (!m_Grid.twoBits || (block.colour & 1) == 0 || ((px ^ py) & 1) == 0)
            return StoredWeight(block, px, py, transparent);

        InterpolationMode mode = kBothNeighbours;
        if (block.modulation & 1)
            mode = (block.modulation & (1u << 20)) ? kVerticalNeighbours : kHorizontalNeighbours;
        auto neighbour = [&](int nx, int ny) {
            nx = Wrap(nx, gridWidth);
            ny = Wrap(ny, gridHeight);
            bool unused = false;
            return StoredWeight(ReadBlock(nx / m_Grid.blockWidth, ny / 4), nx % m_Grid.blockWidth, ny % 4, unused);
        };
        const int horizontal = neighbour(x - 1, y) + neighbour(x + 1, y);
        if (mode == kHorizontalNeighbours)
            return (horizontal + 1) >> 1;
        const int vertical = neighbour(x, y - 1) + neighbour(x, y + 1);
        if (mode == kVerticalNeighbours)
            return (vertical + 1) >> 1;
        return (horizontal + vertical + 2) >> 2;
    }

    const Grid m_Grid;
    const uint8_t* const m_Source;
    bool m_HaveQuad = false;
    int m_QuadX = 0, m_QuadY = 0;
    Colour m_A[4] = {}, m_B[4] = {};
};
} // namespace

void GetPVRTCBlockGrid(int width, int height, bool twoBitsPerPixel, int& blocksAcross, int& blocksDown)
{
    blocksAcross = std::max(std::max(width, 0) / (twoBitsPerPixel ? 8 : 4), 2);
    blocksDown = std::max(std::max(height, 0) / 4, 2);
}

size_t GetPVRTCSourceSize(int width, int height, bool twoBitsPerPixel)
{
    const Grid grid = MakeGrid(width, height, twoBitsPerPixel);
    // Spreading bits keeps their order, so the last block has the highest index.
    const uint64_t highest = TwiddledIndex(grid, uint32_t(grid.blocksAcross - 1), uint32_t(grid.blocksDown - 1));
    return size_t(highest + 1) * 8;
}

bool DecompressPVRTC(const uint8_t* source, size_t sourceSize, int width, int height, bool twoBitsPerPixel,
                     uint8_t* destination, int destinationRowLength)
{
    if (width <= 0 || height <= 0 || destinationRowLength < width || source == nullptr || destination == nullptr)
        return false;
    if (sourceSize < GetPVRTCSourceSize(width, height, twoBitsPerPixel))
        return false;
    Decoder decoder(MakeGrid(width, height, twoBitsPerPixel), source);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = destination + size_t(y) * size_t(destinationRowLength) * 4;
        for (int x = 0; x < width; ++x)
            decoder.DecodePixel(x, y, row + size_t(x) * 4);
    }
    return true;
}
