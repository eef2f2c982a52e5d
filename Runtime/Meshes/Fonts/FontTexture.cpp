// The dynamic font texture: characters rendered on demand are packed into free cells of the font's
// Alpha8 texture; a full texture is cleared and refilled with the characters of the current frame, and
// grows when even those do not fit.
#include "Runtime/Meshes/Fonts/Font.h"

#include "Platform/Unicode/Unicode.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// Rebuilds raised while text meshes are being rebuilt notify scripts once, for the outermost font.
int gFontRebuildNesting = 0;

// Largest clear served from the stack: a 32 x 32 texture needs 1024 bytes and fits, a 64 x 64 one
// needs 4096 and goes to the heap.
constexpr size_t kStackClearBytes = 1984;

// Selects how pixels reach the device. When true, glyphs are written to the texture's image in
// memory and the whole image is uploaded once at the end of a request; when false, each glyph is
// uploaded as its own rectangle, if there is a device.
bool KeepsCPUImage()
{
    return gGraphicsCaps.fontTextureKeepsCPUImage;
}

// The texture's stored colour space counts only while linear colour space is active; otherwise
// uploads get 0.
int DeviceColorSpaceOf(const Texture2D& texture)
{
    return GetActiveColorSpace() == kLinearColorSpace ? texture.GetStoredColorSpace() : 0;
}

// A request's character beyond the caller's ones: a character of the current frame kept across a rebuild.
struct KeptCharacter
{
    unsigned code;
    int size;
    int style;
};

// Style and size in force at one nesting level. An opening format change pushes a copy of the
// level around it with its own flags applied, so bold inside italic gives both.
struct FormatState
{
    int style;
    int size;
};
} // namespace

// Empties the current area, leaving its corner as the one candidate. areaIndex is left alone
// because Place advances it just before calling this; a full reset has to zero it separately.
void DynamicFontPacking::Restart()
{
    candidates.assign(1, Point{0, 0});
    currentCandidate = 0;
    usedCells.clear();
    // No longer matches areaSize, which makes the next UpdateOccupancy rebuild the bitmap.
    occupancySide = 0;
}

// Keeps a bitmap of the area, one bit per pixel, with each row starting on a new 64-bit word. It
// is rebuilt from usedCells only when the area size changed or Restart ran; otherwise MarkOccupied
// keeps it current. An area of 256 takes (256 + 63) / 64 = 4 words a row, 1024 in all.
void DynamicFontPacking::UpdateOccupancy()
{
    if (occupancySide == areaSize && !occupancy.empty())
        return;
    occupancyWords = (size_t(areaSize) + 63) / 64;
    occupancy.assign(occupancyWords * areaSize, 0);
    occupancySide = areaSize;
    for (const Cell& cell : usedCells)
        MarkOccupied(cell);
}

void DynamicFontPacking::MarkOccupied(const Cell& cell)
{
    // Cells lie inside the area (they passed the free test).
    const int64_t right = std::min<int64_t>(int64_t(cell.x) + cell.width, areaSize);
    const int64_t bottom = std::min<int64_t>(int64_t(cell.y) + cell.height, areaSize);
    for (int64_t row = std::max(cell.y, 0); row < bottom; ++row)
    {
        uint64_t* words = occupancy.data() + size_t(row) * occupancyWords;
        for (int64_t column = std::max(cell.x, 0); column < right;)
        {
            // Sets up to one word per step. For x = 60 and width 10, the first step sets bits 60
            // to 63 of word 0 and the second bits 0 to 5 of word 1.
            const int64_t bit = column & 63;
            const int64_t count = std::min<int64_t>(64 - bit, right - column);
            // A full word is handled apart because shifting a 64-bit value by 64 is undefined.
            const uint64_t mask = (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
            words[column >> 6] |= mask;
            column += count;
        }
    }
}

// Has no bounds check: the row and the range must lie inside the area, and the bitmap must be
// built. An empty range counts as empty.
bool DynamicFontPacking::RowRangeIsEmpty(int32_t row, int32_t x, int32_t width) const
{
    const uint64_t* words = occupancy.data() + size_t(row) * occupancyWords;
    for (int64_t column = x, right = int64_t(x) + width; column < right;)
    {
        const int64_t bit = column & 63;
        const int64_t count = std::min<int64_t>(64 - bit, right - column);
        const uint64_t mask = (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
        if ((words[column >> 6] & mask) != 0)
            return false;
        column += count;
    }
    return true;
}

bool DynamicFontPacking::IsFree(const Cell& r) const
{
    const int64_t area = areaSize;
    // Added in 64 bits so that a large cell cannot overflow past the test. This also guards the
    // bitmap reads below, which do not check their range.
    if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > area || int64_t(r.y) + r.height > area)
        return false;
    if (occupancySide == areaSize && !occupancy.empty())
    {
        for (int32_t row = r.y; row < r.y + r.height; ++row)
            if (!RowRangeIsEmpty(row, r.x, r.width))
                return false;
        return true;
    }
    // Without a current bitmap the cell is compared with each used one. The strict comparisons let
    // cells share an edge: one ending at x = 10 does not collide with one starting there.
    for (const Cell& u : usedCells)
        if (r.x < u.x + u.width && u.x < r.x + r.width && r.y < u.y + u.height && u.y < r.y + r.height)
            return false;
    return true;
}

// Keeps the candidates sorted and free of duplicates, which the binary search relies on.
void DynamicFontPacking::AddCandidate(Point point)
{
    const auto place = std::lower_bound(candidates.begin(), candidates.end(), point);
    if (place != candidates.end() && !(point < *place))
        return;
    const size_t index = size_t(place - candidates.begin());
    candidates.insert(place, point);
    // An insertion at or before the scan position shifts the entry there by one. Following it
    // keeps the scan on the same point; the new point is then tried only after the scan wraps
    // round to the start.
    if (index <= currentCandidate)
        ++currentCandidate;
}

// Finds a free cell by trying the candidate points of the current area, resuming where the last
// placement left off. If that fails, the points before the resume position get their turn, and
// then the next area is opened. Areas already left are not revisited until the texture is reset.
// On success x and y are texture coordinates; on failure they are untouched.
bool DynamicFontPacking::Place(int cellWidth, int cellHeight, uint32_t textureWidth, uint32_t textureHeight, int& x,
                               int& y)
{
    // A cell larger than an area fits nowhere.
    if (areaSize == 0 || cellWidth < 0 || cellHeight < 0 || uint32_t(cellWidth) > areaSize ||
        uint32_t(cellHeight) > areaSize)
        return false;
    const uint64_t areaCount = uint64_t(textureHeight / areaSize) * uint64_t(textureWidth / areaSize);
    bool startedAtFirst = currentCandidate == 0;
    for (;;)
    {
        UpdateOccupancy();
        for (size_t candidate = currentCandidate; candidate < candidates.size(); ++candidate)
        {
            Cell cell{candidates[candidate].x, candidates[candidate].y, cellWidth, cellHeight};
            if (!IsFree(cell))
                continue;
            // Sliding one pixel at a time while the cell stays free ends next to the nearest occupied
            // pixel in its way (the cell is free where it starts), or at 1.
            if (cell.x > 1 && cell.height > 0)
            {
                // Each row can only raise stop, so the cell ends clear of the obstacle furthest
                // right among its rows. Words lying wholly left of stop are skipped, since they
                // cannot change it.
                int32_t stop = 1;
                for (int32_t row = cell.y; row < cell.y + cell.height; ++row)
                {
                    const uint64_t* words = occupancy.data() + size_t(row) * occupancyWords;
                    for (int32_t word = (cell.x - 1) >> 6; word >= (stop >> 6); --word)
                    {
                        uint64_t bits = words[word];
                        const int32_t last = cell.x - 1 - word * 64;   // highest bit to look at
                        if (last < 63)
                            bits &= (uint64_t(1) << (last + 1)) - 1;
                        if (bits != 0)
                        {
                            // With cell.x = 70 and pixel 66 taken, word 1 is masked to bits 0 to
                            // 5, its highest set bit is 2, and stop becomes 64 + 2 + 1 = 67.
                            stop = std::max(stop, word * 64 + (63 - __builtin_clzll(bits)) + 1);
                            break;
                        }
                    }
                }
                cell.x = stop;
            }
            if (cell.y > 1 && cell.width > 0)
            {
                // Runs after the leftward slide and so tests the columns the cell finally covers.
                // From y = 10 with row 4 as the first occupied one, the cell ends at y = 5.
                int32_t row = cell.y - 1;
                while (row >= 1 && RowRangeIsEmpty(row, cell.x, cell.width))
                    --row;
                cell.y = row >= 1 ? row + 1 : 1;
            }
            usedCells.push_back(cell);
            MarkOccupied(cell);
            // Erased before the two new points go in: candidate is an index, and an insertion
            // ahead of it would make it name another point.
            candidates.erase(candidates.begin() + std::ptrdiff_t(candidate));
            currentCandidate = candidate;
            // The new cell offers its top right and bottom left corners as starting points for
            // later cells.
            AddCandidate(Point{cell.x + cell.width, cell.y});
            AddCandidate(Point{cell.x, cell.y + cell.height});
            // Areas are numbered row by row across the texture. With width 512 and area size 256,
            // area 3 has offset 768, giving x = 768 % 512 = 256 and y = 256 * (768 / 512) = 256.
            const uint64_t areaOffset = uint64_t(areaIndex) * areaSize;
            x = cell.x + int(areaOffset % textureWidth);
            y = cell.y + int(uint64_t(areaSize) * (areaOffset / textureWidth));
            return true;
        }
        // The scan began part way through the list, so it runs once more from the start before
        // this area is given up.
        if (!startedAtFirst)
        {
            currentCandidate = 0;
            startedAtFirst = true;
            continue;
        }
        if (uint64_t(areaIndex) + 1 >= areaCount)
            return false;
        ++areaIndex;
        Restart();
    }
}

// Writes a width x height image as height columns by width rows, swapping the axes and reversing
// both. That mirrors the image across a diagonal rather than merely turning it, so texture
// coordinates for flipped glyphs must match. In a 3 x 2 image, pixel (0,0) goes to index 2 * 2 + 1
// = 5 and pixel (2,1) to index 0.
void RotateGlyphImage(const uint8_t* source, int width, int height, int pitch, uint8_t* destination)
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = source + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x)
            destination[size_t(width - 1 - x) * size_t(height) + size_t(height - 1 - y)] = row[x];
    }
}

// Forgets all characters and clears the texture at the size in m_TexWidth and m_TexHeight,
// recreating it if its size or format differs. The character tables are emptied before any check
// can fail, so after a false result no old entry points into the texture. Fonts that are not
// dynamic are left alone and report success.
bool Font::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterTables();

    const uint32_t limit = uint32_t(std::clamp(gGraphicsCaps.maxTextureSize, 1, kMaximumTextureSize));
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ReportError("Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
                    "single texture. Try using less text or a smaller font size.",
                    __LINE__, GetInstanceID());
        // Brought back to the limit so that a later reset passes this check instead of failing on
        // the same size again.
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture* resolved = m_Texture;
    if (resolved == nullptr || resolved->GetClassID() != Texture2D::kClassID)
        return false;
    auto* texture = static_cast<Texture2D*>(resolved);
    const bool keepImage = KeepsCPUImage();
    texture->SetIsReadable(keepImage);

    const int width = int(m_TexWidth), height = int(m_TexHeight);
    const bool sized = texture->GetDataWidth() == width && texture->GetDataHeight() == height &&
                       texture->GetTextureFormat() == kTexFormatAlpha8;
    // Without a device nothing is ever uploaded; a texture of the right size with its image is made.
    const bool made = sized && (IsGfxDevicePresent() ? texture->IsUploaded() : texture->GetImageData() != nullptr);
    if (!made)
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1))
            return false;
        texture->UploadTexture(true);
    }

    const size_t bytes = size_t(width) * size_t(height);
    uint8_t stackZeros[kStackClearBytes];
    std::unique_ptr<uint8_t[]> heapZeros;
    uint8_t* zeros = stackZeros;
    if (bytes > kStackClearBytes)
    {
        heapZeros.reset(new uint8_t[bytes]);
        zeros = heapZeros.get();
    }
    std::memset(zeros, 0, bytes);
    if (keepImage)
    {
        // This branch also runs for a texture that was already made, whose image still holds the
        // old glyphs.
        if (texture->GetImageData() != nullptr)
            std::memcpy(texture->GetImageData(), zeros, bytes);
        texture->UploadTexture(false);
    }
    else if (IsGfxDevicePresent())
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), zeros, int(bytes), 0, 0, 0, width, height,
                                              kTexFormatAlpha8, DeviceColorSpaceOf(*texture));
    else if (texture->GetImageData() != nullptr)
        std::memcpy(texture->GetImageData(), zeros, bytes);

    m_Packing.Restart();
    m_Packing.areaIndex = 0;
    const uint64_t p8 = m_FontSize > 0 ? NextPowerOfTwoNotBelow(uint64_t(m_FontSize) * 8) : 0;
    // The area only ever grows here, up to the texture's width. Taking the maximum preserves a
    // larger area chosen by GrowDynamicTexture just before the reset.
    m_Packing.areaSize = uint32_t(std::min<uint64_t>(m_TexWidth, std::max<uint64_t>(m_Packing.areaSize, p8)));
    return true;
}

// Only changes the numbers; the caller must run ResetDynamicTexture for the texture to follow. The
// smaller side is doubled, or the height when both are equal: 256 x 256 becomes 256 x 512, then
// 512 x 512. The area is raised for the largest size requested so far, since a cell larger than an
// area can never be placed.
void Font::GrowDynamicTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth = uint32_t(std::min<uint64_t>(uint64_t(m_TexWidth) * 2, 0x80000000u));
    else
        m_TexHeight = uint32_t(std::min<uint64_t>(uint64_t(m_TexHeight) * 2, 0x80000000u));
    const uint64_t p4 = largestSize > 0 ? NextPowerOfTwoNotBelow(uint64_t(largestSize) * 4) : 0;
    m_Packing.areaSize = uint32_t(std::min<uint64_t>(m_TexWidth, std::max<uint64_t>(m_Packing.areaSize, p4)));
}

// Renders one character, finds it a cell, stores its pixels and records its rectangles. False
// tells the caller that no entry was made, which it answers by rebuilding the texture.
bool Font::AddCharacterToTexture(unsigned character, int size, int style)
{
    Texture* resolved = m_Texture;
    if (resolved == nullptr || resolved->GetClassID() != Texture2D::kClassID)
        return false;
    auto* texture = static_cast<Texture2D*>(resolved);

    RenderedGlyph glyph;
    // A failed render goes on with a default glyph instead of returning false, which would make
    // the caller rebuild the texture in vain.
    if (!RenderGlyph(character, size, style | int(m_DefaultStyle), glyph))
        glyph = RenderedGlyph();
    int width = glyph.width, height = glyph.rows;
    const uint8_t* image = glyph.image;
    // A size without pixels cannot be copied, so the glyph is treated as empty and does not
    // advance the pen.
    if (image == nullptr && width * height != 0)
    {
        width = height = 0;
        glyph.advance = 0;
    }
    bool flipped = false;
    if (image != nullptr && glyph.pitch < width)
    {
        // Rows stored bottom up (negative pitch) are not made by the renderers used here.
        image = nullptr;
        width = height = 0;
    }
    // Wide glyphs are stored on their side, so stored images are never wider than high. The
    // flipped flag goes into the character's entry to undo this when drawing.
    if (image != nullptr && width > height)
    {
        // Rotated into a tight buffer: height columns, width rows.
        m_GlyphScratch.resize(size_t(width) * size_t(height));
        RotateGlyphImage(image, width, height, glyph.pitch, m_GlyphScratch.data());
        image = m_GlyphScratch.data();
        flipped = true;
        std::swap(width, height);
    }
    else if (image != nullptr && glyph.pitch > width)
    {
        // Both the copy into the image and the device upload take rows of exactly width bytes, so
        // the spare bytes at the end of each row are dropped.
        m_GlyphScratch.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(m_GlyphScratch.data() + size_t(y) * size_t(width), image + size_t(y) * size_t(glyph.pitch),
                        size_t(width));
        image = m_GlyphScratch.data();
    }

    const int p = m_CharacterPadding, s = m_CharacterSpacing;
    Rectf vert = glyph.vert;
    // Widens the quad by the padding on every side: y rises by p, and y + height ends p lower
    // because height drops by 2p.
    vert.x -= float(p);
    vert.y += float(p);
    // Stored padding may be any number: doubled as a float, it cannot overflow.
    vert.width += 2.0f * float(p);
    vert.height -= 2.0f * float(p);

    // Computed in 64 bits because stored padding and spacing are arbitrary; the result must fit an
    // int before it goes to Place.
    const int64_t cellWidth = int64_t(width) + 2 * int64_t(p) + s, cellHeight = int64_t(height) + 2 * int64_t(p) + s;
    if (cellWidth < 0 || cellHeight < 0 || cellWidth > INT32_MAX || cellHeight > INT32_MAX)
        return false;
    const int W = int(m_TexWidth), H = int(m_TexHeight);
    int X = 0, Y = 0;
    if (!m_Packing.Place(int(cellWidth), int(cellHeight), m_TexWidth, m_TexHeight, X, Y))
        return false;
    // Stored padding and spacing may be negative: an image that would leave the texture is not written.
    const bool inside = int64_t(X) + p >= 0 && int64_t(Y) + p >= 0 && int64_t(X) + p + width <= W &&
                        int64_t(Y) + p + height <= H;
    if (image != nullptr && inside)
    {
        // Only memory is changed here. RequestCharactersInTexture uploads the image after its last
        // pass, once for all new characters.
        if (KeepsCPUImage())
        {
            if (uint8_t* pixels = texture->GetImageData();
                pixels != nullptr && texture->GetDataWidth() == W && texture->GetDataHeight() == H)
                for (int y = 0; y < height; ++y)
                    std::memcpy(pixels + size_t(Y + p + y) * size_t(W) + size_t(X + p),
                                image + size_t(y) * size_t(width), size_t(width));
        }
        else if (IsGfxDevicePresent())
            GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), image, width * height, 0, X + p,
                                                  Y + p, width, height, kTexFormatAlpha8,
                                                  DeviceColorSpaceOf(*texture));
    }
    // The coordinates cover the glyph and its padding but not the spacing. v starts at the cell's
    // far edge and runs back: with Y = 20, height 16, p = 1 and H = 256, it starts at 38/256 with
    // height -18/256.
    const int64_t padding = 2 * int64_t(p);
    const Rectf uv(float(X) / float(W), float(int64_t(Y) + height + padding) / float(H),
                   float(int64_t(width) + padding) / float(W), -float(int64_t(height) + padding) / float(H));
    AddCharacterInfo(uv, vert, character, flipped, size, style, float(glyph.advance));
    return true;
}

// Makes sure that every requested character is in the texture, and stamps those found with the
// current frame. The first character that does not fit causes a clear and refill at the same size;
// each further failure enlarges the texture. The loop ends when a pass completes or
// ResetDynamicTexture refuses the size.
bool Font::RequestCharactersInTexture(const uint16_t* characters, int count, int size, int style,
                                      const FormatChange* formatChanges, int formatChangeCount)
{
    if (!IsDynamic())
        return true;
    if (m_Texture.IsNull() && !ResetDynamicTexture())
        return false;
    if (characters == nullptr || count < 0)
        count = 0;
    if (formatChanges == nullptr || formatChangeCount < 0)
        formatChangeCount = 0;

    const int frame = gFontFrameSource.Get()();
    if (formatChangeCount == 0 && style == 0 && (size == 0 || size == m_FontSize))
    {
        // Text at the font's own size and style whose characters are all in the direct table: marked
        // used, nothing else to do. The first one missing leaves it to the full pass below.
        int i = 0;
        for (; i < count; ++i)
        {
            // Unsigned on purpose: a character below the start offset wraps to a huge index and
            // fails the 256 test.
            const uint32_t index = uint32_t(characters[i]) - uint32_t(m_AsciiStartOffset);
            if (characters[i] < 32)
                continue;
            if (index >= 256 || m_DirectTable[index].width == 0.0f)
                break;
            m_DirectTable[index].lastUsedFrame = frame;
        }
        if (i == count)
            return true;
    }

    std::vector<KeptCharacter> kept;
    // Without format changes the stack never holds more than its first entry: no allocation.
    FormatState single{style, size};
    std::vector<FormatState> stack;
    if (formatChangeCount != 0)
        stack.reserve(4);
    bool failedBefore = false;
    bool rebuilt = false;
    bool added = false;
    for (bool complete = false; !complete;)
    {
        // One pass over the characters; a rebuild starts another.
        if (formatChangeCount != 0)
            stack.assign(1, FormatState{style, size});
        int largestSize = 0;
        int change = 0;
        // Additions from an abandoned pass were wiped by the reset, so only those of the current
        // pass count.
        added = false;
        complete = true;
        // Kept characters are numbered after the caller's own, so one loop handles both.
        const int total = count + int(kept.size());
        for (int i = 0;; ++i)
        {
            // Format changes must come in ascending position, as a single cursor walks them. In
            // "a<b>c</b>" the opening change at 1 with length 3 moves i to 4, the letter c; the
            // closing one at 5 with length 4 moves it to 9, the end.
            while (change < formatChangeCount && formatChanges[change].position <= i)
            {
                const FormatChange& run = formatChanges[change++];
                i += std::max(run.length, 0);
                if ((run.flags & FormatChange::kClose) != 0)
                {
                    // The base entry stays even after an unmatched close, so stack.back() is
                    // always valid.
                    if (stack.size() > 1)
                        stack.pop_back();
                    continue;
                }
                FormatState next = stack.back();
                if ((run.flags & FormatChange::kBold) != 0)
                    next.style |= kStyleBold;
                if ((run.flags & FormatChange::kItalic) != 0)
                    next.style |= kStyleItalic;
                if ((run.flags & FormatChange::kSize) != 0)
                    next.size = run.size;
                stack.push_back(next);
            }
            if (i >= total)
                break;
            unsigned code;
            int charSize, charStyle;
            if (i < count)
            {
                const FormatState& top = formatChangeCount != 0 ? stack.back() : single;
                code = characters[i];
                // A surrogate pair is one character, rendered and kept under its code point.
                const unicode::Decoded pair = unicode::DecodeUtf16(
                    std::u16string_view(reinterpret_cast<const char16_t*>(characters) + i, size_t(count - i)));
                if (pair.valid && pair.length == 2)
                {
                    code = pair.codePoint;
                    // Steps over the second unit of the pair: D83D DE00 is handled once, as code
                    // point 1F600.
                    ++i;
                }
                charSize = top.size;
                charStyle = top.style;
            }
            else
            {
                const KeptCharacter& keep = kept[size_t(i - count)];
                code = keep.code;
                charSize = keep.size;
                charStyle = keep.style;
            }
            // Size 0 stands for the font's own size; resolving it here lets such requests match
            // the direct table.
            if (charSize == 0)
                charSize = m_FontSize;
            largestSize = std::max(largestSize, charSize);
            if (code < 32)
                continue;
            // The common case inline: a character of the direct table (dynamic fonts convert no case).
            const uint32_t index = code - uint32_t(m_AsciiStartOffset);
            // An empty direct table entry already proves the character missing, so it goes
            // straight to rendering without the slower lookup.
            if (index < 256 && charStyle == 0 && charSize == m_FontSize)
            {
                CharacterInfo& entry = m_DirectTable[index];
                if (entry.width != 0.0f)
                {
                    entry.lastUsedFrame = frame;
                    continue;
                }
            }
            else if (HasCharacterWithStyle(code, charSize, charStyle, frame))
                continue;
            if (AddCharacterToTexture(code, charSize, charStyle))
            {
                added = true;
                continue;
            }
            if (!failedBefore)
            {
                failedBefore = true;
                // Must run before the reset below, which clears m_CharacterRects. Characters used
                // earlier in this frame, possibly by other texts, would otherwise vanish from the
                // texture. The list is gathered once and serves all later passes.
                for (const CharacterInfo& info : m_CharacterRects)
                    if (info.lastUsedFrame == frame)
                        kept.push_back(KeptCharacter{info.index, info.size, info.style});
            }
            else
                GrowDynamicTexture(largestSize);
            rebuilt = true;
            if (!ResetDynamicTexture())
                return false;
            complete = false;
            break;
        }
    }

    if (added && KeepsCPUImage())
        if (Texture* texture = m_Texture; texture != nullptr && texture->GetClassID() == Texture2D::kClassID)
            static_cast<Texture2D*>(texture)->UploadTexture(false);

    if (rebuilt)
    {
        // A rebuild moves characters, so cached layouts are dropped before the text meshes are
        // refreshed from them. Refreshing may request characters and rebuild again; that inner
        // call brings the counter from 2 back to 1 and stays silent, leaving the notification to
        // the outermost one.
        ++gFontRebuildNesting;
        if (FontRebuildHook* flush = gFlushTextLayoutCache.Get())
            flush();
        RefreshAllTextMeshes();
        if (--gFontRebuildNesting == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Tells scripts that this font's texture coordinates have changed. Without a script manager, the
// method or a wrapper object there is nobody to tell, and it returns quietly.
void Font::InvokeTextureRebuilt()
{
    DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return;
    ScriptingMethodPtr method = manager->GetCommonScriptingClasses().fontInvokeTextureRebuiltInternal;
    if (method.IsNull())
        return;
    ScriptingObjectPtr object = GetOrCreateScriptingWrapper(this);
    if (object == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(object);
    invocation.logContext = GetInstanceID();
    invocation.Invoke(nullptr);
}
